#pragma once
// A new game drawn headless: one open frame and window, the built-in theme,
// plain (not anti-aliased) fills and lines so that a polygon of n points is
// n vertices, and a projection pushed per zoom.

#include <gtest/gtest.h>

#include "content/game.h"
#include "content/new-game.h"
#include "content/spec.h"
#include "shell/gui-fixture.h"
#include "view/projection.h"
#include "view/theme.h"
#include "world/surface.h"

struct WorldViewTest : HeadlessGui {
  Game* g = nullptr;
  Surface* s = nullptr;

  void SetUp() override {
    HeadlessGui::SetUp();
    g = &newGame();
    s = &g->surface;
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
    game.reset();
    HeadlessGui::TearDown();
  }

  // Sets the game's zoom and draws through a projection of that zoom over
  // a display of the given size, centred on the cross-hair.
  void zoom(float z, ImVec2 display = ImVec2(1920, 1080)) {
    g->zoom = z;
    ImGui::projections.clear();
    ImGui::PushProjection(display, z);
  }

  Entity place(const char* spec, double x, double y, double dir = 0) {
    Entity e = s->create(g->getSpec(spec));
    e.move(P2(fixed(x), fixed(y)), fixed(dir));
    return e;
  }
  static Id idOf(Entity e) { return e.hentity->id; }

  // Vertices on the window's draw list so far.
  static int vertices() { return ImGui::GetWindowDrawList()->VtxBuffer.Size; }
  // Vertices a call adds.
  template <typename F>
  static int added(F&& draw) {
    int before = vertices();
    draw();
    return vertices() - before;
  }
  static ImVec2 vertex(int i) { return ImGui::GetWindowDrawList()->VtxBuffer[i].pos; }
};
