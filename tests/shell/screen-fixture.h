#pragma once
// The screens before play, drawn headless with a per-user folder of their
// own: frames of one screen inside the full-screen window, and what they drew.

#include <cstdlib>
#include <limits>
#include <vector>

#include "content/game.h"
#include "gui-fixture.h"
#include "shell/flow.h"
#include "shell/images.h"
#include "view/temp-folder.h"
#include "windows/widget-probe.h"

struct ScreenGui : HeadlessGui {
  TempFolder home;

  void SetUp() override {
    HeadlessGui::SetUp();
    setenv("XDG_DATA_HOME", home.path.c_str(), 1);
    flowing = Flowing{};
  }
  void TearDown() override {
    flowing = Flowing{};
    releaseImages();
    game.reset();
    HeadlessGui::TearDown();
  }

  // One frame of s with the mouse at mouse; every vertex it drew.
  std::vector<ImDrawVert> frame(Screen& s, ImVec2 mouse = ImVec2(-1, -1), bool leftDown = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = leftDown;
    begin();
    // As the frame loop does: box ids count from 0 again, so they are stable.
    ImGui::Sanity();
    s.render();
    ImGui::End();
    ImGui::Render();
    return drawnVertices();
  }

  // The box round the vertices of one colour; inverted (Min > Max) when none.
  static ImRect extent(const std::vector<ImDrawVert>& drawn, ImU32 colour) {
    const float inf = std::numeric_limits<float>::infinity();
    ImRect r(inf, inf, -inf, -inf);
    for (const ImDrawVert& v : drawn)
      if (v.col == colour) r.Add(v.pos);
    return r;
  }

  // The filled share of the waiting screens' progress bar: the green run's
  // width over the black track's; -1 when there is no bar.
  static float bar(const std::vector<ImDrawVert>& drawn) {
    ImRect green = extent(drawn, ImGui::ImColorLinear(0x009900FF));
    ImRect track = extent(drawn, ImGui::ImColorLinear(0x000000FF));
    if (green.Min.x > green.Max.x || track.GetWidth() <= 0) return -1;
    return green.GetWidth() / track.GetWidth();
  }
};
