#pragma once
// A GUI context without a window: the font atlas is built and the display
// has a size, so frames can be begun, drawn into and ended headless.

#include <gtest/gtest.h>

#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

struct HeadlessGui {
  ImGuiContext* context = nullptr;

  explicit HeadlessGui(ImVec2 display = ImVec2(1920, 1080)) {
    context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = display;
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ~HeadlessGui() { ImGui::DestroyContext(context); }
  HeadlessGui(const HeadlessGui&) = delete;
  HeadlessGui& operator=(const HeadlessGui&) = delete;

  void newFrame() { ImGui::NewFrame(); }
  void endFrame() { ImGui::Render(); }
};

// A fresh folder under the system's temporary folder, removed afterwards.
struct TempFolder {
  std::filesystem::path path;

  TempFolder() {
    static int serial = 0;
    path = std::filesystem::temp_directory_path() /
           ("tallowfern-view-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempFolder() { std::filesystem::remove_all(path); }

  std::filesystem::path write(const std::string& name, const std::string& text) const {
    std::ofstream(path / name, std::ios::binary) << text;
    return path / name;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};
