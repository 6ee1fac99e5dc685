#pragma once
// The playing screen's furniture over the world: the speed line, the "Log"
// button and the activity log, the menu, the corner image and the build bar.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/handle.h"
#include "shell/imgui-compat.h"

struct Game;
struct Spec;
struct Frame;

// A failed save's notice stays at least this many seconds of the clock,
// however fast the game runs: 300 ticks at a high speed pass in a blink.
inline constexpr double failureHold = 15;
// Failures are a light red over a dark backing of their own, which keeps
// them readable on the brightest ground.
inline constexpr ImU32 failureColor = IM_COL32(255, 140, 140, 255);
inline constexpr ImU32 failureBacking = IM_COL32(17, 17, 17, 255);

// The clock's hold on one kind of save's failed notice.
struct NoticeHold {
  uint64_t held = 0;  // the tick of the failed save held; 0 for none
  double since = -1;  // GUI time its hold began
  // Whether the notice of the save at stamp, which failed or not, is held at
  // now: it failed, its hold began when it was first seen within 300 ticks
  // of the save and has not run out, and no later save of the other kind
  // worked (laterGood).
  bool keep(bool failed, uint64_t stamp, bool laterGood, uint64_t tick, double now);
};

// State the furniture keeps across frames and games; derived, not saved.
struct Hud {
  bool showMenu = false;            // the menu is open
  std::vector<Handle<Spec>> specs;  // the build bar's cells, refilled in place every frame
  double saveFailedAt = -1;         // GUI time of the last failed menu save; -1 for none
  NoticeHold autosaveHold;
  NoticeHold quicksaveHold;
};
extern Hud hud;

// Which failed save notices the clock still holds past their 300 ticks.
struct SaveHolds {
  bool autosave = false;
  bool quicksave = false;
};
// Updates h's holds for the game at GUI time now.
SaveHolds holdSaveNotices(const Game& g, Hud& h, double now);

// The speed line: the speed, "(paused)", or a save notice for the 300 ticks
// after the save, or while a failed one is held (the autosave's before the
// quicksave's), which says whether the save failed. A failed save's notice
// shows at every zoom and over the game's windows.
struct SpeedText {
  std::string text;
  bool failed = false;  // a notice of a failed save, drawn in red on its backing
};
SpeedText speedText(const Game& g, SaveHolds holds = {});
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
