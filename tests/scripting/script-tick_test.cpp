// The time limit as the last line: the watchdog stops every call past its
// limit however many it stopped before, and the scripts of a tick are
// bounded together, the costliest stopping until the rest fit, while honest
// panels run on with the other cores busy.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "content/new-game.h"
#include "honest-panels.h"
#include "scripting/luau-watchdog.h"
#include "scripting/luau.h"
#include "scripting/script-tick.h"
#include "unseen-work.h"
#include "world/surface.h"

namespace {

bool endedBy(lua_State* L, const char* message) { return luaText(L, -1).find(message) != std::string::npos; }

// A function for scripts that spends its thread's time until the watchdog
// has sent its script's budget a stop (at most a minute): one instruction
// of work no count sees, lasting however long the system holds the
// watchdog's thread back. It yields as it spins: on two busy cores a thread
// that never did kept a new watchdog's thread from its first turn for over
// a minute.
int untilStopSent(lua_State* L) {
  const uint64_t sent = luauStopsSent(L);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (luauStopsSent(L) == sent && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
  return 0;
}

// The shapes of unseen work, each of a chunk loaded just before its call,
// with the limit lowered far below what the budget would allow them: every
// call ends stopped however many stops came before, by time, or by its
// budget where the system held the watchdog's thread back until the count
// came first.
TEST(WatchdogThread, StopsEveryCallHoweverManyStopsCameBefore) {
  lua_State* L = luauNewState();
  luauSetTimeLimit(L, 20);
  int byTime = 0, byCount = 0;
  const int calls = 2000;
  for (int i = 0; i < calls; i++) {
    const char* source = unseenWork[size_t(i) % std::size(unseenWork)];
    ASSERT_EQ(luau_load(L, "=spin", source, std::strlen(source), 0), 0);
    ASSERT_NE(scriptCall(L, 0, 0), 0);
    byTime += endedBy(L, scriptTimeMessage);
    byCount += endedBy(L, "ran too long");
    lua_settop(L, 0);
  }
  EXPECT_EQ(byTime + byCount, calls);
  luauClose(L);
}

// A call of fewer instructions than the count hook's step, each slow (a
// numeric string of 505 bytes turned into a number, over 0.1 ms here), after
// one that lasts until the watchdog has sent its stop: the count hook never
// fires in it, so only the watchdog's stop, at the next instruction, can end
// it, in every shape. (Without that first one, a busy machine that kept the
// watchdog's thread from its turns for the 27 ms of the rest let about one
// call in a thousand run to its end.)
TEST(WatchdogThread, StopsACallOfFewSlowInstructionsAtTheNextOne) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer holds a signal back until the thread enters its runtime,
  // which LuaJIT's interpreter never does between two firings of the hook.
  GTEST_SKIP() << "ThreadSanitizer delays signals to the interpreter's thread";
#endif
  lua_State* L = luauNewState();
  ASSERT_TRUE(luauStopsAtNextInstruction(L));
  luauSetTimeLimit(L, 100);
  lua_pushcfunction(L, untilStopSent);
  lua_setglobal(L, "untilStopSent");
  // 160 conversions, 27 ms here, in at most some 230 instructions with
  // those of the library wrappers.
  const std::string prefix = "local s = string.rep('9', 500) .. 'e-823' ";
  std::string loop = "untilStopSent() local s = s for i = 1, 20 do local x";
  for (int i = 0; i < 8; i++) loop += " x = s + 0";
  loop += " end";
  const std::string sources[] = {
      prefix + loop,
      prefix + "pcall(function() " + loop + " end)",
      prefix + "string.gsub('a', '.', function() " + loop + " end)",
      prefix + "xpcall(function() " + loop + " end, error)",
      prefix + "coroutine.resume(coroutine.create(function() " + loop + " end))",
  };
  for (int round = 0; round < 3; round++)
    for (const std::string& source : sources) {
      SCOPED_TRACE(source);
      ASSERT_EQ(luau_load(L, "=slow", source.data(), source.size(), 0), 0);
      EXPECT_NE(scriptCall(L, 0, 0), 0);
      EXPECT_TRUE(endedBy(L, scriptTimeMessage)) << luaText(L, -1);
      lua_settop(L, 0);
    }
  luauClose(L);
}

// A state made while its watchdog's thread cannot run yet: making it does
// not wait for the thread (held back 20 s at most, after which a state made
// only then would be too late), and its first call, which lets the thread
// run and then spends its time inside one instruction until the budget is
// stopped, still ends by time.
TEST(WatchdogThread, AStateIsMadeBeforeItsWatchdogRunsAndItsFirstCallIsStopped) {
  static std::atomic<bool> released, gaveUp;
  released = false;
  gaveUp = false;
  watchdogFirstTurn.store([] {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!released.load()) {
      if (std::chrono::steady_clock::now() > giveUp) {
        gaveUp = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  lua_State* L = luauNewState();
  watchdogFirstTurn.store(nullptr);
  EXPECT_FALSE(gaveUp.load());
  luauSetTimeLimit(L, 100);
  lua_pushcfunction(L, [](lua_State* L) {
    released = true;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!scriptBudgetSpent(L) && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    return 0;
  });
  lua_setglobal(L, "release");
  const char* source = "release() while true do end";
  ASSERT_EQ(luau_load(L, "=first", source, std::strlen(source), 0), 0);
  EXPECT_NE(scriptCall(L, 0, 0), 0);
  EXPECT_TRUE(endedBy(L, scriptTimeMessage)) << luaText(L, -1);
  luauClose(L);
}

// LuaJIT holds hooks off while an error the count hook raised is handled:
// an xpcall handler must not run then, or nothing would stop it.
TEST(WatchdogThread, NoHandlerRunsForAStopTheHookRaised) {
  struct Case {
    const char* source;
    const char* message;
    bool lowLimit;  // the time limit lowered, so that the stop is by time
  };
  const Case cases[] = {
      {"local s = string.rep('5', 60) .. 'e-370' "
       "return select(2, xpcall(function() while true do x = s + 0 end end, function(e) handled = 1 return e end))",
       scriptTimeMessage, true},
      {"local function grow(n, ...) if n == 0 then while true do end end return grow(n - 1, n, ...) end "
       "return select(2, xpcall(function() grow(300) end, function(e) handled = 1 return e end))",
       "more than 256 values", false},
  };
  lua_State* L = luauNewState();
  const long usualLimit = luauTimeLimit(L);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    luauSetTimeLimit(L, c.lowLimit ? 100 : usualLimit);
    ASSERT_EQ(luau_load(L, "=handled", c.source, std::strlen(c.source), 0), 0);
    scriptCall(L, 0, 1);
    EXPECT_TRUE(endedBy(L, c.message)) << luaText(L, -1);
    lua_getglobal(L, "handled");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_settop(L, 0);
  }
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
  for (const TickCase& c : cases) {
    std::vector<ScriptCost> costs = c.costs;
    EXPECT_EQ(scriptsOverTheTick(costs, c.allowance), c.stopped);
  }
}

TEST(ScriptTick, ARecentCostIsNeverBelowTheLatestAndForgetsAnEighthATick) {
  struct Case {
    int64_t recent, spent, after;
  };
  const Case cases[] = {
      {0, 0, 0},          {0, 800, 800},     {800, 800, 800}, {800, 1600, 1600},
      {800, 0, 700},      {800, 400, 750},   {8, 0, 7},       {1, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(scriptRecentCost(c.recent, c.spent), c.after) << c.recent << " " << c.spent;
  // A panel dear every seventh tick still counts at half its dear cost and
  // more just before its next dear tick.
  int64_t recent = 0;
  for (int t = 0; t < 70; t++) {
    recent = scriptRecentCost(recent, t % 7 == 0 ? 1'000'000 : 1000);
    EXPECT_GE(recent, 400'000) << t;
  }
  // Once it is cheap, it is judged cheap within some twenty ticks.
  for (int t = 0; t < 20; t++) recent = scriptRecentCost(recent, 1000);
  EXPECT_LT(recent, 100'000);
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

// The dearest budget is measured more closely during play, a run in each
// tick with panels, until done: it only comes down.
TEST_F(PanelTicks, TheDearestBudgetIsMeasuredOnDuringPlayAndOnlyComesDown) {
  api.scripts["calm.lua"] = ControlPanelAPI::Script{"n = 0\nfunction main() n = n + 1 end", 1, false};
  panels({"calm.lua"}, 1);
  scriptDearestBudgetMeasureAgain();
  g.update();
  const int64_t first = scriptDearestBudgetNanoseconds();
  int64_t latest = first;
  for (int t = 0; t < 2000 && scriptDearestBudgetRunsLeft() > 0; t++) {
    const int64_t left = scriptDearestBudgetRunsLeft();
    g.update();
    EXPECT_EQ(scriptDearestBudgetRunsLeft(), left - 1);
    EXPECT_LE(scriptDearestBudgetNanoseconds(), latest);
    latest = scriptDearestBudgetNanoseconds();
  }
  EXPECT_EQ(scriptDearestBudgetRunsLeft(), 0);
  g.update();
  EXPECT_EQ(scriptDearestBudgetNanoseconds(), latest);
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

// The dearest budget once its measurement during play is done, so that it
// holds still through a test.
int64_t settledDearestBudget() {
  scriptDearestBudgetNanoseconds();
  while (scriptDearestBudgetRunsLeft() > 0) scriptMeasureDearestBudget();
  return scriptDearestBudgetNanoseconds();
}

// What earlier starts measured holds the dearest budget between half this
// start's figure and that figure.
TEST(ScriptTick, ARememberedFigureHoldsTheDearestBudgetBetweenHalfThisStartsAndIt) {
  const int64_t measured = settledDearestBudget();
  ASSERT_EQ(scriptDearestBudgetMeasured(), measured);
  const int64_t cases[][2] = {
      {0, measured}, {measured * 3 / 4, measured * 3 / 4}, {1, measured / 2}, {measured * 10, measured}};
  for (const auto& [remembered, dearest] : cases) {
    scriptRememberDearestBudget(remembered);
    EXPECT_EQ(scriptDearestBudgetNanoseconds(), dearest) << remembered;
  }
  scriptRememberDearestBudget(0);
}

// The processor time of one unseen conversion of `numeral` to a number,
// the quickest of a few runs (in a plain state: the same code runs it).
int64_t conversionNanoseconds(const std::string& numeral) {
  constexpr int rounds = 40;
  lua_State* P = luaL_newstate();
  const std::string source = "local s, x = '" + numeral + "' for i = 1, " + std::to_string(rounds) + " do x = s + 0 end";
  int64_t quickest = INT64_MAX;
  for (int run = 0; run < 5; run++) {
    const int64_t start = threadClock();
    EXPECT_EQ(luaL_dostring(P, source.c_str()), 0);
    quickest = std::min(quickest, threadClock() - start);
  }
  lua_close(P);
  return std::max<int64_t>(1, quickest / rounds);
}

// Panels whose calls are dear only every few calls: long numeric strings
// turned into numbers, work no count sees. All in step (they booted in the
// same tick), or each in its own phase, so that every tick holds only a
// seventh of them dear and the tick's time alone would pass: the tick's
// bound judges each by its recent cost, so dear ones stop with the time
// limit's line until the rest fit; the calm one runs on, and the scripts'
// time of the later ticks stays within what a tick allows. A dear call
// takes six budgets' worth of the dearest counted work as this build
// measures it (a sanitizer slows the counted work, not the conversions),
// and at least 3 ms, so that 40 of them a seventh dear pass the floor.
TEST(PanelTicksDear, PanelsDearEveryFewCallsStopUntilTheTickFits) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the tick's allowance is measured under ThreadSanitizer";
#endif
  struct Row {
    int every;
    bool phased;
  };
  // Some 40 us a conversion in Release, so that even a sanitizer's dear call
  // takes a few hundred, far within a budget's count.
  const std::string numeral = std::string(500, '5') + "e-800";
  const int64_t dearCall = std::max<int64_t>(6 * 2 * settledDearestBudget(), 3'000'000);
  // Sized by what this build's conversions take, however dear its counted
  // work: a sanitizer makes the dearest budget ten times a Release one's,
  // and a fixed cap on conversions left dear calls too cheap to stop.
  const int64_t conversions = std::clamp<int64_t>(dearCall / conversionNanoseconds(numeral) + 1, 20, scriptBudget / 4);
  // A dear call stays far within a call's limit; the tick's floor (two
  // fifths of that) lies between what a tick of the phased panels takes and
  // what they cost lately together.
  const int64_t limitMicroseconds = std::max<int64_t>(100'000, dearCall / 1000 * 4);
  for (Row row : {Row{2, false}, Row{3, false}, Row{7, false}, Row{7, true}}) {
    const std::string name = std::to_string(row.every) + (row.phased ? " phased" : "");
    Game& g = newGame();
    ControlPanelAPI& api = g.controlPanelAPI;
    luauSetTimeLimit(api.L, limitMicroseconds);
    api.scripts["dear.lua"] = ControlPanelAPI::Script{
        "local s = '" + numeral + "'\n"
        "calls = 0\nfunction main() calls = calls + 1 if (calls" +
            std::string(row.phased ? " + api.id()" : "") + ") % " + std::to_string(row.every) +
            " == 0 then local x for i = 1, " + std::to_string(conversions) + " do x = s + 0 end end end",
        1, false};
    api.scripts["calm.lua"] = ControlPanelAPI::Script{"n = 0\nfunction main() n = n + 1 end", 1, false};
    std::vector<ControlPanel> made;
    for (int i = 0; i < 41; i++) {
      Entity e = g.surface.create(g.getSpec("control_panel"));
      e.move(P2(fixed(i % 20 * 2) + fixed(0.5), fixed(i / 20 * 2) + fixed(0.5)), fixed(0));
      made.push_back(e.controlPanel());
      made.back().record->script = i == 0 ? "calm.lua" : "dear.lua";
    }
    const int ticks = 8 * row.every, late = 4 * row.every;
    int64_t lateTime = 0;
    for (int t = 0; t < ticks; t++) {
      g.update();
      if (t >= ticks - late) lateTime += luauTickTime(api.L);
    }
    EXPECT_TRUE(made[0].record->running) << name << ": " << PanelTicks::lastLine(made[0]);
    size_t stopped = 0;
    for (size_t i = 1; i < made.size(); i++)
      if (!made[i].record->running) {
        stopped++;
        EXPECT_EQ(PanelTicks::lastLine(made[i]), std::string("error: main: ") + scriptTimeMessage) << name;
      }
    EXPECT_GT(stopped, 0u) << "dear every " << name << ": " << conversions << " conversions a dear call, dearest budget "
                          << scriptDearestBudgetNanoseconds() << " ns";
    EXPECT_LE(lateTime / late, scriptTickAllowance(api.L, size_t(luauTickBudgets(api.L)))) << name;
    EXPECT_EQ(lua_gettop(api.L), 0);
  }
}

// Panels whose boot is dear and whose calls are cheap: the first tick, a
// boot and a call each, costs them some 2.7 dearest budgets, within the
// four it allows; in the ticks after, their costs fade no faster than the
// budgets they remember. Judged against one call's budget alone, the second
// tick stopped them all.
TEST(PanelTicksDear, ADearBootIsJudgedByTheBudgetsOfItsTick) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the tick's allowance is measured under ThreadSanitizer";
#endif
  const int64_t dearest = settledDearestBudget();
  const std::string numeral = "0." + std::string(500, '1') + "e-9";
  const auto bootScript = [&](int64_t conversions) {
    return ControlPanelAPI::Script{"local s, x = '" + numeral + "'\nfor i = 1, " + std::to_string(conversions) +
                                       " do x = s + 0 end\nfunction main() end",
                                   1, false};
  };
  const auto bootPanels = [&](int64_t conversions) {
    Game& g = newGame();
    // The tick's floor (two fifths of a call's limit) well below what the
    // panels cost, a boot far within that limit.
    luauSetTimeLimit(g.controlPanelAPI.L, long(std::max<int64_t>(20 * dearest / 1000, 1)));
    g.controlPanelAPI.scripts["boot.lua"] = bootScript(conversions);
    std::vector<ControlPanel> made;
    for (int i = 0; i < 40; i++) {
      Entity e = g.surface.create(g.getSpec("control_panel"));
      e.move(P2(fixed(i % 20 * 2) + fixed(0.5), fixed(i / 20 * 2) + fixed(0.5)), fixed(0));
      made.push_back(e.controlPanel());
      made.back().record->script = "boot.lua";
    }
    return made;
  };
  // What the conversions cost a panel's first tick, as the median panel of
  // a trial took them: the quickest one's figure, from a quiet moment of a
  // busy machine, sized the boots past what the tick allows.
  constexpr int64_t trial = 20;
  std::vector<int64_t> took;
  std::vector<ControlPanel> tried = bootPanels(trial);
  game->update();
  for (const ControlPanel& p : tried) took.push_back(p.record->recentCost);
  std::nth_element(took.begin(), took.begin() + took.size() / 2, took.end());
  const int64_t median = std::max<int64_t>(took[took.size() / 2], 1);
  const int64_t conversions = std::max<int64_t>(1, trial * dearest * 27 / 10 / median);
  ASSERT_LT(2 * conversions, scriptBudget);
  std::vector<ControlPanel> made = bootPanels(conversions);
  for (int t = 0; t < 20; t++) game->update();
  for (const ControlPanel& p : made)
    EXPECT_TRUE(p.record->running) << PanelTicks::lastLine(p) << " (" << conversions << " conversions a boot)";
}

}  // namespace
