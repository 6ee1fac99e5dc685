#pragma once
// A headless GUI: an ImGui context with a built font atlas and a display,
// no window and no renderer. Each test draws inside frames it opens itself.

#include <gtest/gtest.h>

#include "shell/imgui-compat.h"
#include "shell/ui.h"

struct HeadlessGui : ::testing::Test {
  ImGuiContext* context = nullptr;

  void SetUp() override {
    context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1920, 1080);
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::GetStyle() = ImGuiStyle();
    ImGui::grids.clear();
    ImGui::iseq = 0;
  }

  void TearDown() override {
    ImGui::grids.clear();
    ImGui::projections.clear();
    ImGui::cursorStack.clear();
    ImGui::DestroyContext(context);
  }

  // Opens a frame and a plain window at the origin with no padding, so that
  // window-local and screen positions coincide.
  void begin() {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("##test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar();
  }

  void end() {
    ImGui::End();
    ImGui::EndFrame();
  }

  // Runs one frame of f with the mouse at pos and the left button as given.
  template <typename F>
  void frame(F f, ImVec2 mouse = ImVec2(-1, -1), bool leftDown = false) {
    ImGui::GetIO().MousePos = mouse;
    ImGui::GetIO().MouseDown[0] = leftDown;
    begin();
    f();
    end();
  }
};
