#pragma once
// A headless playing screen: a new game, its windows closed, a per-user
// folder of its own, and frames driven by synthetic mouse and keys.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>
#include <iterator>
#include <string>

#include "content/new-game.h"
#include "shell/folders.h"
#include "shell/gui-fixture.h"
#include "shell/keys.h"
#include "windows/windows.h"

// A point over the world, clear of every centred game window.
inline const ImVec2 overWorld(40, 1040);
// The centre of the display, where every centred game window lies.
inline const ImVec2 overWindow(960, 540);

struct PlayingGui : HeadlessGui {
  std::filesystem::path home;
  // Drawn after the window pass in every frame (a stand-in for other windows).
  std::function<void()> extra;

  void SetUp() override {
    HeadlessGui::SetUp();
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
    io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
    io.KeyMap[ImGuiKey_Tab] = SDL_SCANCODE_TAB;
    io.KeyMap[ImGuiKey_Backspace] = SDL_SCANCODE_BACKSPACE;
    std::string pattern = (std::filesystem::temp_directory_path() / "tallowfern-windows-XXXXXX").string();
    home = mkdtemp(pattern.data());
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    newGame();
    windowsReset();
  }

  void TearDown() override {
    windowsReset();
    HeadlessGui::TearDown();
    std::filesystem::remove_all(home);
  }

  // One frame of the playing screen: the full-screen world window ending
  // with the toggle keys, then the window pass.
  void play(ImVec2 mouse, const std::vector<SDL_Scancode>& held = {}, bool leftDown = false, bool picking = false) {
    ImGuiIO& io = ImGui::GetIO();
    for (bool& k : io.KeysDown) k = false;
    for (SDL_Scancode k : held) io.KeysDown[k] = true;
    io.KeyCtrl = io.KeysDown[SDL_SCANCODE_LCTRL] || io.KeysDown[SDL_SCANCODE_RCTRL];
    io.KeyShift = io.KeysDown[SDL_SCANCODE_LSHIFT] || io.KeysDown[SDL_SCANCODE_RSHIFT];
    io.KeyAlt = io.KeysDown[SDL_SCANCODE_LALT] || io.KeysDown[SDL_SCANCODE_RALT];
    io.MousePos = mouse;
    io.MouseDown[0] = leftDown;
    ImGui::NewFrame();
    // As the frame loop does: box ids count from 0 again, so they are stable.
    ImGui::Sanity();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##app", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    windowsToggleKeys(picking);
    ImGui::End();
    windowsOverlay(picking);
    if (extra) extra();
    ImGui::EndFrame();
  }

  // Presses and releases key while the modifiers are held, then lets go of them.
  void tap(SDL_Scancode key, ImVec2 mouse, std::vector<SDL_Scancode> mods = {}) {
    play(mouse, mods);
    std::vector<SDL_Scancode> down = mods;
    down.push_back(key);
    play(mouse, down);
    play(mouse, mods);
    play(mouse);
  }

  // A left click: pressed in one frame, released in the next.
  void click(ImVec2 mouse, const std::vector<SDL_Scancode>& held = {}) {
    play(mouse, held);
    play(mouse, held, true);
    play(mouse, held);
  }

  // Typed text goes to the focused field in the next frame.
  void type(const char* text, ImVec2 mouse) {
    for (const char* c = text; *c; c++) ImGui::GetIO().AddInputCharacter(*c);
    play(mouse);
  }

  // The screen point of the first item with this id met walking from a to b
  // in small steps; (-1, -1) when none.
  ImVec2 locate(ImGuiID id, ImVec2 a, ImVec2 b) {
    for (int i = 0; i <= 400; i++) {
      ImVec2 p = a + (b - a) * (float(i) / 400);
      play(p);
      if (ImGui::GetCurrentContext()->HoveredId == id) return p;
    }
    return ImVec2(-1, -1);
  }

  // The centre of the visible tab named label, and its id.
  static bool tabCentre(const char* label, ImVec2& centre, ImGuiID& id) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    for (int n = 0; n < g.TabBars.GetMapSize(); n++) {
      ImGuiTabBar* bar = g.TabBars.TryGetMapData(n);
      if (!bar || bar->CurrFrameVisible != g.FrameCount) continue;
      for (ImGuiTabItem& tab : bar->Tabs) {
        if (std::string(bar->GetTabName(&tab)) != label) continue;
        centre = ImVec2(bar->BarRect.Min.x + tab.Offset - bar->ScrollingAnim + tab.Width / 2, bar->BarRect.GetCenter().y);
        id = tab.ID;
        return true;
      }
    }
    return false;
  }

  // Selects a tab by clicking it; false when there is no such tab.
  bool selectTab(const char* label) {
    // Tabs are laid out a frame after they first show.
    play(overWorld);
    ImVec2 c;
    ImGuiID id = 0;
    if (!tabCentre(label, c, id)) return false;
    click(c);
    return true;
  }

  // Where the widget label, drawn directly in the open tab of that label in
  // win, is first met walking down win's inside inset from its left edge;
  // (-1, -1) when nowhere.
  ImVec2 locateInTab(ImGuiWindow* win, const char* tab, const char* label, float inset = 10) {
    ImVec2 centre;
    ImGuiID id = 0;
    if (!tabCentre(tab, centre, id)) return ImVec2(-1, -1);
    float x = win->InnerRect.Min.x + inset;
    return locate(ImHashStr(label, 0, id), ImVec2(x, win->InnerRect.Min.y), ImVec2(x, win->InnerRect.Max.y));
  }

  // The id label has when drawn directly in win: a grid box pushes its own
  // name (the child window's name less the parent path and id) after it begins.
  static ImGuiID idIn(ImGuiWindow* win, const char* label) {
    std::string name = win->Name;
    size_t slash = name.rfind('/');
    ImGuiID seed = win->ID;
    if (slash != std::string::npos && name.find("-box-", slash) != std::string::npos) {
      std::string own = name.substr(slash + 1, name.rfind('_') - slash - 1);
      seed = ImHashStr(own.c_str(), 0, win->ID);
    }
    return ImHashStr(label, 0, seed);
  }

  // The window of this title, or null.
  static ImGuiWindow* window(const char* title) { return ImGui::FindWindowByName(title); }

  static std::string read(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  static std::filesystem::path configFile() { return std::filesystem::path(mounted()) / "config.json"; }
};
