// The time limit as the last line: the watchdog stops every call past its
// limit however many it stopped before, and the scripts of a tick are
// bounded together, the costliest stopping until the rest fit, while honest
// panels run on with the other cores busy.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "content/new-game.h"
#include "honest-panels.h"
#include "scripting/luau.h"
#include "scripting/script-tick.h"
#include "world/surface.h"

namespace {

// Calls whose work lies inside single instructions (a numeric string turned
// into a number), with the limit lowered far below what the budget would
// allow them: each must end stopped by time, plain or through pcall, which
// unwinds an error every round.
TEST(Watchdog, StopsEveryCallHoweverManyStopsCameBefore) {
  lua_State* L = luauNewState();
  luauSetTimeLimit(L, 20);
  const char* const sources[] = {
      "local z = '1e-320' while true do local x = z + 0 end",
      "local z = '1e-320' local function f() local x = z + 0 end while true do pcall(f) end",
  };
  int stopped = 0;
  const int calls = 2000;
  for (int i = 0; i < calls; i++) {
    const char* source = sources[i % 2];
    ASSERT_EQ(luau_load(L, "=spin", source, std::strlen(source), 0), 0);
    if (scriptCall(L, 0, 0) != 0 && luaText(L, -1) == scriptTimeMessage) stopped++;
    lua_settop(L, 0);
  }
  EXPECT_EQ(stopped, calls);
  luauClose(L);
}

struct TickCase {
  std::vector<ScriptCost> costs;
  int64_t allowance;
  std::vector<uint32_t> stopped;
};

TEST(ScriptTick, TheCostliestStopUntilTheRestFit) {
  const TickCase cases[] = {
      // Within the allowance: none.
      {{{1, 10}, {2, 20}, {3, 30}}, 60, {}},
      {{}, 0, {}},
      // The costliest first, until the rest fit.
      {{{1, 10}, {2, 50}, {3, 30}}, 60, {2}},
      {{{1, 10}, {2, 50}, {3, 30}}, 15, {2, 3}},
      {{{1, 10}, {2, 50}, {3, 30}}, 5, {2, 3, 1}},
      // Among equals, the lower id.
      {{{4, 30}, {2, 30}, {7, 30}}, 70, {2}},
      {{{4, 30}, {2, 30}, {7, 30}}, 30, {2, 4}},
  };
  for (const TickCase& c : cases) EXPECT_EQ(scriptsOverTheTick(c.costs, c.allowance), c.stopped);
}

TEST(ScriptTick, TheAllowanceGrowsWithTheBudgetsAndHasAFloor) {
  lua_State* L = luauNewState();
  luauSetTimeLimit(L, 10'000);
  EXPECT_GT(scriptDearestBudgetNanoseconds(), 0);
  EXPECT_EQ(scriptTickAllowance(L, 0), 4'000'000);
  EXPECT_EQ(scriptTickAllowance(L, 100'000), 100'000 * 2 * scriptDearestBudgetNanoseconds());
  luauClose(L);
}

struct PanelTicks : testing::Test {
  Game& g = newGame();
  Surface& s = g.surface;
  ControlPanelAPI& api = g.controlPanelAPI;

  std::vector<ControlPanel> panels(const std::vector<std::string>& scripts, int count) {
    std::vector<ControlPanel> made;
    for (int i = 0; i < count; i++) {
      Entity e = s.create(g.getSpec("control_panel"));
      e.move(P2(fixed(i % 20 * 2) + fixed(0.5), fixed(i / 20 * 2) + fixed(0.5)), fixed(0));
      made.push_back(e.controlPanel());
      made.back().record->script = scripts[size_t(i) % scripts.size()];
    }
    return made;
  }
  static std::string lastLine(const ControlPanel& p) { return p.log().empty() ? "" : p.log().back().text; }
};

// The time of the panels' scripts is their thread's processor time, which
// others' work does not lengthen.
TEST_F(PanelTicks, HonestPanelsAreNeverStoppedWithTheOtherCoresBusy) {
  std::vector<std::string> names;
  for (size_t i = 0; i < std::size(honestScripts); i++) {
    names.push_back("honest" + std::to_string(i) + ".lua");
    api.scripts[names.back()] = ControlPanelAPI::Script{honestScripts[i], 1, false};
  }
  s.create(g.getSpec("wifi_tower")).move(P2(fixed(20), fixed(-4)), fixed(0));
  std::vector<ControlPanel> made = panels(names, 200);
  BusyLoops busy;
  for (int t = 0; t < 20; t++) g.update();
  for (const ControlPanel& p : made) EXPECT_TRUE(p.record->running) << p.record->script << ": " << lastLine(p);
}

// Panels whose every call spends its time inside single instructions, no
// count seeing it, beside a calm one: they stop with the time limit's line,
// whether by the limit of their own calls or by that of their tick, and
// the calm one runs on.
TEST_F(PanelTicks, PanelsSpendingTheirTimeUnseenStopAndTheCalmOneRunsOn) {
#if defined(__SANITIZE_THREAD__)
  // The allowance is measured on counted work, which runs through our own
  // (here instrumented) library code some 25 times slower, while the
  // interpreter's numeral conversion is not instrumented: the tick's
  // allowance comes out far above what these panels take.
  GTEST_SKIP() << "the tick's allowance is measured under ThreadSanitizer";
#endif
  api.scripts["numerals.lua"] = ControlPanelAPI::Script{
      "local z = string.rep('5', 500) .. 'e-800'\nfunction main() local x = 0 for i = 1, 40 do x = z + 0 end end", 1,
      false};
  api.scripts["calm.lua"] = ControlPanelAPI::Script{"n = 0\nfunction main() n = n + 1 end", 1, false};
  luauSetTimeLimit(api.L, 3000);
  std::vector<ControlPanel> made = panels({"calm.lua", "numerals.lua", "numerals.lua", "numerals.lua"}, 40);
  for (int t = 0; t < 3; t++) g.update();
  size_t stopped = 0;
  for (size_t i = 0; i < made.size(); i++) {
    const ControlPanel& p = made[i];
    if (i % 4 == 0) {
      EXPECT_TRUE(p.record->running) << lastLine(p);
    } else if (!p.record->running) {
      stopped++;
      // Stopped by the tick's bound between calls, or by its own time
      // limit where the script was.
      const std::string stoppedInCall = std::string("error: main: [string \"numerals.lua\"]:3: ") + scriptTimeMessage;
      EXPECT_TRUE(lastLine(p) == std::string("error: main: ") + scriptTimeMessage || lastLine(p) == stoppedInCall)
          << lastLine(p);
    }
  }
  EXPECT_GT(stopped, 0u);
  EXPECT_EQ(lua_gettop(api.L), 0);
}

}  // namespace
