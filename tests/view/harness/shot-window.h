#pragma once
// The window the world view's picture tests draw in: an SDL window with an
// OpenGL context and the GUI on it, one frame of Surface::render drawn full
// size, its pixels read back top row first, written as PNG, and the colour
// checks the tests make on them.

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/game.h"
#include "content/item.h"
#include "shell/images.h"
#include "shell/ui.h"
#include "view/projection.h"
#include "world/surface.h"

namespace shot {

constexpr int width = 1280, height = 720;

inline int failures = 0;

// Prints the check's outcome and counts a failure.
inline void check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
  if (!ok) failures++;
}

struct Rgb {
  int r = 0, g = 0, b = 0;
};
inline Rgb rgbOf(ImU32 c) { return {int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff)}; }
inline bool near(Rgb a, Rgb b, int tolerance = 10) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
inline std::string text(Rgb c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }

// A frame's pixels, top row first.
struct Picture {
  std::vector<uint8_t> rgba = std::vector<uint8_t>(size_t(width) * height * 4);
  // Off the picture: a colour no pixel has.
  Rgb at(ImVec2 p) const {
    int x = int(p.x), y = int(p.y);
    if (x < 0 || y < 0 || x >= width || y >= height) return {-999, -999, -999};
    const uint8_t* q = &rgba[(size_t(y) * width + size_t(x)) * 4];
    return {q[0], q[1], q[2]};
  }
  // Whether a pixel within r pixels of p is near the colour.
  bool shows(ImVec2 p, float r, Rgb color, int tolerance = 12) const {
    for (float dy = -r; dy <= r; dy += 1)
      for (float dx = -r; dx <= r; dx += 1)
        if (near(at(ImVec2(p.x + dx, p.y + dy)), color, tolerance)) return true;
    return false;
  }
  void write(const std::string& file) const {
    bool ok = stbi_write_png(file.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
    check(ok, "wrote " + file);
  }
};

// The window, its context and the GUI over them, for the program's life.
struct Window {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;

  // False, with a message, when there is no display or no OpenGL.
  bool open(const char* title) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
      std::printf("SDL_Init: %s\n", SDL_GetError());
      return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    window = SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_OPENGL);
    context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
      std::printf("window: %s\n", SDL_GetError());
      return false;
    }
    SDL_GL_MakeCurrent(window, context);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGui_ImplSDL2_InitForOpenGL(window, context);
    ImGui_ImplOpenGL3_Init("#version 130");
    glViewport(0, 0, width, height);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    return true;
  }

  // Ends the game (its textures first), then the GUI and the window.
  void close() {
    if (game) {
      game->crew.join();
      releaseGameTextures(*game);
      game.reset();
    }
    releaseImages();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
  }

  // One frame of the world view over the whole window on the background
  // colour, read back before the swap.
  Picture frame(ImVec4 background) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) ImGui_ImplSDL2_ProcessEvent(&event);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, height));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, background);
    ImGui::Begin("##world", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
    game->surface.render();
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    ImGui::Render();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    Picture p;
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
    // GL rows run bottom to top.
    for (int y = 0; y < height / 2; y++)
      std::swap_ranges(p.rgba.begin() + ptrdiff_t(y) * width * 4, p.rgba.begin() + ptrdiff_t(y + 1) * width * 4,
                       p.rgba.begin() + ptrdiff_t(height - 1 - y) * width * 4);
    SDL_GL_SwapWindow(window);
    return p;
  }
};

// The pixel of a world point, through a projection like the frame's.
inline ImVec2 pixelOf(P2 p) {
  ImGui::PushProjection(ImVec2(width, height), game->zoom);
  ImVec2 q = project(p);
  ImGui::PopProjection();
  return q;
}

// Every item's icon and the sites' pictures.
inline void loadIcons() {
  for (const Item& item : game->items.vals())
    if (!item.icon.empty()) loadIcon(item.icon);
  loadIcon("crystal.png");
  loadIcon("trashcan.png");
}

}  // namespace shot
