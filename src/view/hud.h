#pragma once
// The playing screen's furniture over the world: the speed line, the "Log"
// button and the activity log, the menu, the corner image and the build bar.

#include <string>
#include <vector>

#include "foundation/handle.h"
#include "shell/imgui-compat.h"

struct Game;
struct Spec;
struct Frame;

// State the furniture keeps across frames and games; derived, not saved.
struct Hud {
  bool showMenu = false;            // the menu is open
  std::vector<Handle<Spec>> specs;  // the build bar's cells, refilled in place every frame
  double saveFailedAt = -1;         // GUI time of the last failed menu save; -1 for none
};
extern Hud hud;

// The speed line: the speed, "(paused)", or a save notice for the 300 ticks
// after the save (the autosave's before the quicksave's), which says whether
// the save failed.
struct SpeedText {
  std::string text;
  bool failed = false;  // a notice of a failed save, drawn in red
};
SpeedText speedText(const Game& g);
// Where a line of this width starts to end pad short of the screen's right
// edge; never left of pad.
float rightAligned(float width, float screen, float pad);
// The "(activity)" notice shows: a log line arrived in the last 300 ticks.
bool activityNotice(const Game& g);
// The pending-lines cursor: "_" and " " in turns of 20 ticks.
const char* logCursor(uint64_t tick);
// How many of the newest log lines fit a height of lines of lineHeight.
int logLines(float height, float lineHeight);
// Rows of the open menu: one more while the tutorial runs.
int menuItems(const Game& g);
// The world is small enough on screen for the speed line, corner image and
// build bar: the zoom is not within a unit of 1.2 moon diameters.
bool furnitureVisible(const Game& g);

// The line over the build bar: the hovered cell's type, else what the plan
// places, else nothing.
std::string buildBarHint(const Game& g, Handle<Spec> hovered);
// A click on a cell: a second click on the one type in the plan empties it,
// any other replaces the plan by that type alone.
void pickFromBuildBar(Game& g, Handle<Spec> spec);
// Fills hud.specs with the unlocked types in their build bar order.
void buildBarSpecs(const Game& g);

// Every piece of furniture in order, in the world view's host window.
void drawHud(Game& g, const Frame& f);
