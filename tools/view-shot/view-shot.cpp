// A small window program that draws a new game's ground through the world
// view at two zoom levels and checks pixels at projected positions: the
// moon's disc, the terrain and a site icon. It writes each frame as a PNG
// for a person to look at. Run under Xvfb by tests/view/ground_shot_test.sh.
//   view-shot <folder for the pictures>

#include <GL/gl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <stb_image_write.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "content/game.h"
#include "shell/folders.h"
#include "shell/ui.h"
#include "shell/images.h"
#include "view/projection.h"
#include "view/theme.h"
#include "world/query.h"
#include "world/surface.h"

namespace {

constexpr int width = 1280, height = 720;
SDL_Window* window = nullptr;
int failures = 0;

void check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
  if (!ok) failures++;
}

struct Rgb {
  int r = 0, g = 0, b = 0;
};
Rgb rgbOf(ImU32 c) { return {int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff)}; }
bool near(Rgb a, Rgb b, int tolerance = 10) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
std::string text(Rgb c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }

// The frame's pixels, top row first.
struct Shot {
  std::vector<uint8_t> rgba = std::vector<uint8_t>(size_t(width) * height * 4);
  Rgb at(ImVec2 p) const {
    int x = int(p.x), y = int(p.y);
    if (x < 0 || y < 0 || x >= width || y >= height) return {-999, -999, -999};
    const uint8_t* q = &rgba[(size_t(y) * width + size_t(x)) * 4];
    return {q[0], q[1], q[2]};
  }
};

// One frame of the world view; the pixels read back before the swap. The
// projection the frame used is pushed again so the checks can project.
Shot frame() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) ImGui_ImplSDL2_ProcessEvent(&event);
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  // A background apart from the moon's colour, so the disc's edge shows.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.2f, 0.25f, 0.4f, 1));
  ImGui::Begin("##world", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
  game->surface.render();
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
  ImGui::Render();
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  Shot shot;
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, shot.rgba.data());
  // GL rows run bottom to top.
  for (int y = 0; y < height / 2; y++)
    std::swap_ranges(shot.rgba.begin() + ptrdiff_t(y) * width * 4, shot.rgba.begin() + ptrdiff_t(y + 1) * width * 4,
                     shot.rgba.begin() + ptrdiff_t(height - 1 - y) * width * 4);
  SDL_GL_SwapWindow(window);
  return shot;
}

Box viewAt(P2 centre, float zoom) {
  float unit = float(height) / zoom;
  fixed hw(float(width) / 2 / unit), hh(float(height) / 2 / unit);
  return Box(centre - P2(hw, hh), centre + P2(hw, hh));
}

void generateChunks(const Box& view) {
  Surface& s = game->surface;
  for (ChunkCoord at : queryChunkCoords(view))
    if (at.onMoon(game->moon) || overlaps(Shape(at.box()), Shape(game->moon))) s.chunkAt(at);
}

struct Site {
  P2 pos;
  fixed inner;  // offset from pos inside the inner mark, outside the icon
  ImU32 color;  // the inner mark's colour
  fixed icon;   // icon side
  std::string kind;
};

// A site whose marks lie wholly inside the view.
std::optional<Site> siteIn(const Box& view) {
  Surface& s = game->surface;
  Game& g = *game;
  Box inner = view.grow(fixed(-5));
  for (Chunk& c : s.pools.chunks.vals()) {
    if (c.crystalSite.beam != Beam::None && contains(inner, c.crystalSite.pos))
      return Site{c.crystalSite.pos, g.crystalRadius - fixed(0.45), theme.color(c.crystalSite.beam),
                  g.crystalRadius * fixed(1.25), "crystal"};
    if (c.mineSite.item && contains(inner, c.mineSite.pos) && !c.mineSite.item->icon.empty())
      return Site{c.mineSite.pos, g.mineRadius - fixed(0.45), theme.color(*c.mineSite.item), g.mineRadius * fixed(1.25),
                  "mine of " + c.mineSite.item->name};
    if (query_detail::HasPit{}(&c) && contains(inner, c.pitSite.pos))
      return Site{c.pitSite.pos, g.pitRadius - fixed(0.45), ImGui::ImColorLinear(0x666666ff), g.pitRadius * fixed(1.25),
                  "pit"};
  }
  return std::nullopt;
}

bool underSite(P2 p) {
  Game& g = *game;
  fixed reach = std::max({g.crystalRadius, g.mineRadius, g.pitRadius}) + fixed(1);
  for (Chunk& c : game->surface.pools.chunks.vals())
    for (P2 q : {c.crystalSite.pos, c.mineSite.pos, c.pitSite.pos})
      if (q != P2() && distance(p, q) < reach) return true;
  return distance(p, P2()) < fixed(6);  // the hub
}

void shoot(float zoom, const std::string& file) {
  Game& g = *game;
  const fixed R = g.moon._r;
  g.zoom = g.zoomTarget = zoom;
  // Along the rim, a place whose view holds a site; the rim shows 0.3 zoom
  // above the centre.
  std::optional<Site> site;
  for (int i = 0; i < 64 && !site; i++) {
    double a = double(i) * 0.37;
    P2 rimward(fixed(std::sin(a)), fixed(-std::cos(a)));
    g.crossHair = rimward * (R - fixed(zoom * 0.3f));
    Box view = viewAt(g.crossHair, zoom);
    generateChunks(view);
    site = siteIn(view);
  }
  check(bool(site), "a site in view at zoom " + std::to_string(int(zoom)));
  if (!site) return;

  frame();
  Shot shot = frame();
  stbi_write_png(file.c_str(), width, height, 4, shot.rgba.data(), width * 4);
  std::printf("wrote %s\n", file.c_str());

  ImGui::PushProjection(ImVec2(float(width), float(height)), zoom);
  std::string z = " at zoom " + std::to_string(int(zoom));

  // The moon's disc reaches 5 units past the playable rim.
  P2 dir = normalize(g.crossHair);
  Rgb moon = rgbOf(theme.color(UIColor::Moon));
  Rgb ring = shot.at(project(dir * (R + fixed(2.5))));
  check(near(ring, moon), "moon disc past the rim" + z + " (" + text(ring) + " against " + text(moon) + ")");
  Rgb beyond = shot.at(project(dir * (R + fixed(zoom * 0.05f + 6))));
  check(!near(beyond, moon), "no disc beyond it" + z + " (" + text(beyond) + ")");

  // Terrain: the centres of some cells between the view's centre and its
  // bottom, away from sites and the hub, show their terrain's colour.
  int matched = 0, tried = 0;
  for (int k = 0; k < 40; k++) {
    P2 p = g.crossHair + P2(fixed(float(k - 20) * zoom * 0.02f), fixed(zoom * 0.2f));
    CellCoord cell(p);
    if (!cell.onMoon(g.moon) || underSite(p)) continue;
    const Chunk* c = g.surface.pools.chunks.find(cell.chunkCoord());
    if (!c) continue;
    P2 centre(fixed(cell.x) + fixed(0.5), fixed(cell.y) + fixed(0.5));
    tried++;
    if (near(shot.at(project(centre)), rgbOf(theme.color(c->terrain[size_t(c->terrainIndex(cell))])), 4)) matched++;
  }
  check(tried >= 10 && matched == tried,
        "terrain colours" + z + " (" + std::to_string(matched) + " of " + std::to_string(tried) + ")");

  // The site: its inner mark beside the icon, and the icon's dark pixels.
  Rgb mark = shot.at(project(site->pos + P2(site->inner, fixed(0))));
  check(near(mark, rgbOf(site->color)),
        site->kind + " mark" + z + " (" + text(mark) + " against " + text(rgbOf(site->color)) + ")");
  ImVec2 c = project(site->pos);
  float half = pixelLength(site->icon) / 2;
  int dark = 0, all = 0;
  for (int y = int(c.y - half) + 1; y < int(c.y + half); y++)
    for (int x = int(c.x - half) + 1; x < int(c.x + half); x++) {
      Rgb p = shot.at(ImVec2(float(x), float(y)));
      all++;
      if (p.r + p.g + p.b < 60) dark++;
    }
  check(all > 0 && dark * 20 > all,
        site->kind + " icon" + z + " (" + std::to_string(dark) + " dark of " + std::to_string(all) + " pixels)");
  ImGui::PopProjection();
}

}  // namespace

int main(int argc, char** argv) {
  std::string out = argc > 1 ? argv[1] : ".";
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
    std::printf("SDL_Init: %s\n", SDL_GetError());
    return 2;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  window = SDL_CreateWindow("view-shot", 0, 0, width, height, SDL_WINDOW_OPENGL);
  if (!window) {
    std::printf("SDL_CreateWindow: %s\n", SDL_GetError());
    return 2;
  }
  SDL_GLContext context = SDL_GL_CreateContext(window);
  SDL_GL_MakeCurrent(window, context);
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ImGui::StyleColorsDark();
  ImGui_ImplSDL2_InitForOpenGL(window, context);
  ImGui_ImplOpenGL3_Init("#version 130");
  glViewport(0, 0, width, height);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_BLEND);

  game = std::make_unique<Game>();
  game->init();
  theme.load();  // the installation's theme: its moon colour
  game->seed = game->surface.seed = 20261214;
  game->create();
  game->speed = 1;
  for (const Item& item : game->items.vals())
    if (!item.icon.empty()) loadIcon(item.icon);
  loadIcon("crystal.png");
  loadIcon("trashcan.png");

  shoot(60, out + "/ground-zoom-60.png");
  shoot(300, out + "/ground-zoom-300.png");

  game->crew.join();
  releaseGameTextures(*game);
  game.reset();
  releaseImages();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  std::printf("%s\n", failures ? "view shot failed" : "view shot passed");
  return failures ? 1 : 0;
}
