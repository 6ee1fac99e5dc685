#pragma once
// What a frame of widgets showed: the text the GUI printed (through its log
// capture) and the vertices it drew, for tests that cannot look at pixels.

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "content/game.h"
#include "shell/imgui-compat.h"
#include "shell/ui.h"

// Text printed during f, as the GUI logs it (items on one line are joined
// by a space, lines by a newline). The GUI stops logging when a top-level
// window (a game window or a tooltip) ends and hands the text to the
// clipboard, which this catches; text after that end is not seen.
template <typename F>
std::string printed(F f) {
  ImGuiIO& io = ImGui::GetIO();
  std::string text;
  auto keep = io.SetClipboardTextFn;
  void* keepData = io.ClipboardUserData;
  io.ClipboardUserData = &text;
  io.SetClipboardTextFn = [](void* data, const char* t) { *static_cast<std::string*>(data) += t; };
  ImGui::LogToClipboard();
  f();
  if (ImGui::GetCurrentContext()->LogEnabled) ImGui::LogFinish();
  io.SetClipboardTextFn = keep;
  io.ClipboardUserData = keepData;
  return text;
}

// What one headless frame of draw prints, with the mouse at mouse.
template <typename F>
std::string printedFrame(ImVec2 mouse, F draw) {
  ImGui::GetIO().MousePos = mouse;
  ImGui::NewFrame();
  ImGui::Sanity();
  std::string text = printed(draw);
  ImGui::EndFrame();
  return text;
}

// Without any white space, so that only the order of the pieces counts.
inline std::string squeezed(const std::string& s) {
  std::string out;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  return out;
}

// The text between two markers of a log; empty when either is missing.
inline std::string between(const std::string& text, const std::string& from, const std::string& to) {
  size_t a = text.find(from);
  if (a == std::string::npos) return "";
  a += from.size();
  size_t b = text.find(to, a);
  if (b == std::string::npos) return "";
  return text.substr(a, b - a);
}

// Every vertex of the frame's draw data after ImGui::Render.
inline std::vector<ImDrawVert> drawnVertices() {
  std::vector<ImDrawVert> out;
  ImDrawData* data = ImGui::GetDrawData();
  for (int i = 0; data && i < data->CmdListsCount; i++) {
    const ImDrawList* list = data->CmdLists[i];
    out.insert(out.end(), list->VtxBuffer.begin(), list->VtxBuffer.end());
  }
  return out;
}

// A recipe of the test's own, added to the catalogue.
inline Handle<Recipe> testRecipe(const std::string& name, uint32_t ticks, std::vector<Stack> inputs,
                                 std::vector<Stack> outputs) {
  Recipe& r = game->recipes[name];
  r.name = name;
  r.title = name;
  r.ticks = ticks;
  r.inputs = std::move(inputs);
  r.outputs = std::move(outputs);
  return Handle<Recipe>(r);
}

inline Handle<Item> itemNamed(const std::string& name) { return Handle<Item>(game->items.at(name)); }
