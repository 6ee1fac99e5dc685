#pragma once
// The debug window (F1): timing plots of the world view's sections and the
// tick's phases, goal and upgrade buttons, the theme colour editor, the
// world view's debug switches and single-stepping; with the GUI library's
// demo window beside it.

#include <cstdint>
#include <vector>

#include "shell/ui-plot.h"
#include "view/debug-switches.h"
#include "windows/color-editor.h"
#include "windows/window.h"
#include "world/surface.h"

struct Game;

struct WindowDebug : Window {
  ColorEdit edit;

  WindowDebug() : Window(SDL_SCANCODE_F1) {}
  void draw() override;
  // The "colors" tab: the colour editor.
  void tabColor();
};

// The debug window and the world view's debug switches; derived, not saved.
struct Debug : DebugSwitches {
  WindowDebug window;
};

// The plots' lines: the last 60 samples of each series, oldest first, in
// milliseconds at the counter's frequency (ticks per second).
std::vector<ImGui::PlotLine> renderLines(const Surface::Stats& stats, uint64_t frequency);
std::vector<ImGui::PlotLine> updateLines(const Surface::Stats& stats, uint64_t frequency);

// One tick on the main thread, leaving the game paused even when the tick
// meets a goal (which would set the speed back to 1).
void debugStep(Game& g);
// Marks every chunk for its region texture to be painted again.
void rebuildChunkTextures(Surface& s);

// The bodies of the "goals", "upgrades" and "stuff" tabs.
void debugGoalsTab(Game& g);
void debugUpgradesTab(Game& g);
void debugStuffTab(Game& g, Debug& d);
