// The screen flow: flowTo, render and start.
#include "shell/flow.h"

#include <filesystem>
#include <stdexcept>

#include <SDL2/SDL_timer.h>

#include "foundation/concat.h"
#include "foundation/print.h"
#include "foundation/trace.h"
#include "shell/die.h"
#include "shell/file-picker.h"
#include "shell/folders.h"
#include "shell/imgui-compat.h"
#include "shell/ui.h"

std::unique_ptr<Screen> screen;
Flowing flowing;

std::string_view flowName(Flow flow) {
  switch (flow) {
    case Flow::Starting: return "Starting";
    case Flow::MainMenu: return "MainMenu";
    case Flow::Creating: return "Creating";
    case Flow::Loading: return "Loading";
    case Flow::Playing: return "Playing";
  }
  throw std::runtime_error(stackTrace());
}

void flowTo(Flow flow) { flowing.events.push_back(flow); }

void render() {
  TraceGuard _trace;
  // Requests made while these are applied wait for the next frame.
  flowing.process = std::move(flowing.events);
  flowing.events.clear();
  for (Flow flow : std::vector<Flow>(flowing.process)) {
    print() << "Flow::" + std::string(flowName(flow));
    // A picker's callback belongs to the screen that opened it.
    closePickers();
    // The next screen may replace the game: nothing may still run on it.
    if (screen) screen->leave();
    std::unique_ptr<Screen> next = makeScreen(flow);
    // The new screen is whole before the old one goes.
    std::swap(screen, next);
    next.reset();
  }

  ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize, ImGuiCond_Always);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
                                 ImGuiWindowFlags_NoBringToFrontOnFocus;
  bool begun = ImGui::Begin("##app", nullptr, flags);
  ImGui::PopStyleVar(2);
  if (!begun) die(cat(' ') << "\"app\"" << __LINE__ << "render" << "(abort)");

  if (screen) screen->render();
  ImGui::End();
  ImGui::Sanity();
  if (screen) screen->overlay();
  ImGui::Sanity();
  if (screen) screen->interim();
}

void start() {
  print() << "installed" << std::filesystem::path(installed());
  print() << "mounted" << std::filesystem::path(mounted());
  print() << SDL_GetPerformanceFrequency();
  std::unique_ptr<Screen> next = makeScreen(Flow::Starting);
  std::swap(screen, next);
}
