// A window over a small running factory, for the screenshot test: a belt
// line carrying items, a monorail car driving between two towers, a
// crafter's and a warehouse's item rings. Ticks the world, draws it, reads
// the picture back, writes it as a PNG and checks that the car moved and
// that belt items and the car show where they are.
//   view-harness <out.png>

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <stb_image_write.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "content/game.h"
#include "content/item.h"
#include "content/recipe.h"
#include "content/spec.h"
#include "machines/belt.h"
#include "machines/crafter.h"
#include "machines/monorail-car.h"
#include "machines/monorail-tower.h"
#include "machines/warehouse.h"
#include "shell/folders.h"
#include "shell/ui.h"
#include "shell/images.h"
#include "view/terrain.h"
#include "view/projection.h"
#include "view/theme.h"
#include "world/surface.h"

namespace {

constexpr int width = 1280, height = 720;

P2 pt(double x, double y) { return P2(fixed(x), fixed(y)); }

Entity place(const char* spec, double x, double y, double dir) {
  Entity e = game->surface.create(game->getSpec(spec));
  e.move(pt(x, y), fixed(dir));
  return e;
}

void loadIcons() {
  for (const Item& item : game->items.vals()) {
    if (item.icon.empty()) continue;
    Image& image = images[item.icon];
    image.load(installed() + "icon/" + item.icon);
    if (image.ok) image.makeTexture();
  }
}

struct Pixels {
  std::vector<unsigned char> rgba = std::vector<unsigned char>(size_t(width) * height * 4);
  // Top row first, as the PNG is written.
  void read() {
    std::vector<unsigned char> flipped(rgba.size());
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
    for (int y = 0; y < height; y++)
      std::copy_n(&flipped[size_t(height - 1 - y) * width * 4], width * 4, &rgba[size_t(y) * width * 4]);
  }
  ImU32 at(ImVec2 p) const {
    int x = int(p.x), y = int(p.y);
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const unsigned char* c = &rgba[(size_t(y) * width + x) * 4];
    return IM_COL32(c[0], c[1], c[2], 255);
  }
};

bool near(ImU32 a, ImU32 b) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > 12) return false;
  return true;
}

// Whether a pixel within r pixels of p has the colour.
bool shows(const Pixels& px, ImVec2 p, float r, ImU32 color) {
  for (float dy = -r; dy <= r; dy += 1)
    for (float dx = -r; dx <= r; dx += 1)
      if (near(px.at(ImVec2(p.x + dx, p.y + dy)), color | IM_COL32_A_MASK)) return true;
  return false;
}

void frame() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) ImGui_ImplSDL2_ProcessEvent(&event);
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(width, height));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(40, 40, 48, 255));
  ImGui::Begin("world", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  game->surface.render();
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
  ImGui::Render();
  glViewport(0, 0, width, height);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  SDL_GL_SwapWindow(SDL_GL_GetCurrentWindow());
}

// The world point's pixel, through a projection like the frame's.
ImVec2 pixelOf(P2 p) {
  ImGui::PushProjection(ImVec2(width, height), game->zoom);
  ImVec2 q = project(p);
  ImGui::PopProjection();
  return q;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: view-harness <out.png>\n");
    return 2;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_Window* window = SDL_CreateWindow("view-harness", 0, 0, width, height, SDL_WINDOW_OPENGL);
  SDL_GLContext gl = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!gl) {
    std::fprintf(stderr, "window: %s\n", SDL_GetError());
    return 1;
  }
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ImGui::StyleColorsDark();
  ImGui_ImplSDL2_InitForOpenGL(window, gl);
  ImGui_ImplOpenGL3_Init("#version 130");
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  game = std::make_unique<Game>();
  game->init();
  game->moon = Circle(P2(), fixed(300));
  theme.load();
  loadIcons();

  // A belt line running East, fed at its tail and emptied at its head.
  std::vector<Belt> line;
  for (int i = 0; i < 16; i++) line.push_back(place("belt", -9.5 + i, -3.5, 270).belt());
  Handle<Item> ice = game->findItem("ice"), ore = game->idToItem[2];
  // Two towers and a car on its way between them.
  MonorailTower a = place("monorail_tower", -12, 5, 270).monorailTower();
  MonorailTower b = place("monorail_tower", 12, 5, 270).monorailTower();
  if (!a.link(b)) {
    std::fprintf(stderr, "FAIL: the towers did not link\n");
    return 1;
  }
  MonorailCar car = place("monorail_car", -12, 5, 270).monorailCar();
  car.record->controller = a.hentity->id;
  car.record->deliver = b.hentity->id;
  car.record->stack = {ice, 50};
  a.record->car = car.hentity->id;
  b.record->shipments.insert(car.hentity->id);
  // Inventory rings.
  Warehouse store = place("warehouse", 10.5, -10.5, 0).warehouse();
  for (int id = 1; id <= 5; id++) store.record->stacks.insert(game->idToItem[id]).count = 10;
  Crafter crafter = place("washer", -10.5, -10.5, 0).crafter();
  for (Recipe& r : game->recipes.vals())
    if (r.inputs.size() + r.outputs.size() >= 3) {
      crafter.record->recipe = Handle<Recipe>(&r);
      break;
    }

  game->zoom = game->zoomTarget = 36;
  game->crossHair = pt(0, -2);
  P2 carStart = car.hentity->pos;
  for (int tick = 0; tick < 70; tick++) {
    Belt& tail = line.front();
    if (tick % 3 == 0 && !tail.record->item) tail.record->item = tick % 2 ? ice : ore;
    line.back().record->item = Handle<Item>();
    game->update();
    frame();
  }
  frame();
  Pixels px;
  px.read();
  int failures = 0;
  if (!stbi_write_png(argv[1], width, height, 4, px.rgba.data(), width * 4)) {
    std::fprintf(stderr, "FAIL: could not write %s\n", argv[1]);
    failures++;
  }
  P2 carNow = car.hentity->pos;
  double moved = double(distance(carStart, carNow));
  std::printf("car moved %.2f units\n", moved);
  if (moved < 3) {
    std::fprintf(stderr, "FAIL: the car did not move\n");
    failures++;
  }
  if (!shows(px, pixelOf(carNow), 6, theme.color(SpriteColor::MonorailCarBase2))) {
    std::fprintf(stderr, "FAIL: no car body at the car\n");
    failures++;
  }
  int items = 0, shown = 0;
  for (const Belt& belt : line) {
    if (!belt.record->item) continue;
    items++;
    if (shows(px, pixelOf(belt.payload()), 8, belt.record->item->color)) shown++;
  }
  std::printf("belt items %d, shown %d\n", items, shown);
  if (items < 3 || shown < items) {
    std::fprintf(stderr, "FAIL: belt items missing from the picture\n");
    failures++;
  }
  if (!shows(px, pixelOf(pt(0, -3.5)), 2, theme.color(SpriteColor::BeltSurface))) {
    std::fprintf(stderr, "FAIL: no belt surface under the line\n");
    failures++;
  }

  game->crew.join();
  game.reset();
  images.clear();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return failures ? 1 : 0;
}
