#pragma once
// A new game drawn headless: one open frame and window, the built-in theme,
// plain (not anti-aliased) fills and lines so that a polygon of n points is
// n vertices, and a projection pushed per zoom.

#include <gtest/gtest.h>

#include <vector>

#include "content/game.h"
#include "content/new-game.h"
#include "content/spec.h"
#include "shell/gui-fixture.h"
#include "view/projection.h"
#include "view/theme.h"
#include "world/surface.h"

// A new game with the GUI context up, and buildings placed by spec name.
struct NewGameGui : HeadlessGui {
  Game* g = nullptr;
  Surface* s = nullptr;

  void SetUp() override {
    HeadlessGui::SetUp();
    g = &newGame();
    s = &g->surface;
  }
  void TearDown() override {
    game.reset();
    HeadlessGui::TearDown();
  }

  Entity place(const char* spec, double x, double y, double dir = 0) {
    Entity e = s->create(g->getSpec(spec));
    e.move(P2(fixed(x), fixed(y)), fixed(dir));
    return e;
  }
  static Id idOf(Entity e) { return e.hentity->id; }
};

struct WorldViewTest : NewGameGui {
  void SetUp() override {
    NewGameGui::SetUp();
    theme.defaults();
    ImGuiStyle& style = ImGui::GetStyle();
    style.AntiAliasedFill = false;
    style.AntiAliasedLines = false;
    style.AntiAliasedLinesUseTex = false;
    begin();
    zoom(50);
  }
  void TearDown() override {
    end();
    NewGameGui::TearDown();
  }

  // Sets the game's zoom and draws through a projection of that zoom over
  // a display of the given size, centred on the cross-hair.
  void zoom(float z, ImVec2 display = ImVec2(1920, 1080)) {
    g->zoom = z;
    ImGui::projections.clear();
    ImGui::PushProjection(display, z);
  }

  // Vertices on the window's draw list so far.
  static int vertices() { return ImGui::GetWindowDrawList()->VtxBuffer.Size; }
  // Vertices a call adds.
  template <typename F>
  static int added(F&& draw) {
    int before = vertices();
    draw();
    return vertices() - before;
  }
  // The built-in theme paints every sprite colour white: tests that tell
  // them apart give each its own.
  static void distinctSpriteColors() {
    for (SpriteColor c : spriteColorValues()) theme.color(c, IM_COL32(10 + 9 * int(c), 200 - 7 * int(c), 33, 255));
  }
  static ImVec2 vertex(int i) { return ImGui::GetWindowDrawList()->VtxBuffer[i].pos; }
  static ImU32 colorAt(int i) { return ImGui::GetWindowDrawList()->VtxBuffer[i].col; }
  // The colours of the vertices a call adds, one entry per run of equal colours.
  template <typename F>
  static std::vector<ImU32> runs(F&& draw) {
    int before = vertices();
    draw();
    std::vector<ImU32> out;
    for (int i = before; i < vertices(); i++)
      if (out.empty() || out.back() != colorAt(i)) out.push_back(colorAt(i));
    return out;
  }
};
