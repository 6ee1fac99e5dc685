// The time limit as the last line: the watchdog stops every call past its
// limit however many it stopped before, and the scripts of a tick are
// bounded together, the costliest stopping until the rest fit, while honest
// panels run on with the other cores busy.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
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

// A function for scripts whose thread is held up as a virtual machine's
// host holds it: once the watchdog has sent it a question and read its
// clock (at most a minute), its processor clock runs on for `heldUp`
// milliseconds while no signal reaches it. It waits without running its
// clock, in the kernel rather than polling (a busy sanitized machine
// charged polls some 80 microseconds each), and for the watchdog's reading
// too: a watchdog set aside between sending and reading sees less of the
// hold than there was.
int heldUp(lua_State* L) {
  const int64_t nanoseconds = int64_t(luaL_checknumber(L, 1) * 1e6);
  sigset_t held, before;
  sigemptyset(&held);
  sigaddset(&held, watchdogSignal);
  pthread_sigmask(SIG_BLOCK, &held, &before);
  const timespec minute{60, 0};
  if (sigtimedwait(&held, nullptr, &minute) == watchdogSignal) {
    // Taken to wait for it: it waits again, to be answered once let through.
    pthread_kill(pthread_self(), watchdogSignal);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!luauQuestionTimed(L) && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (const int64_t until = threadClock() + nanoseconds; threadClock() < until;) {
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return 0;
}

// A call whose thread was held up past its limit where it could not take a
// signal is no script that overran: the time held is left out of its limit
// (up to four limits), and it runs to its end. Script work past the limit
// once the thread runs again, or a hold past four limits, is stopped.
TEST(WatchdogThread, TimeAThreadWasHeldWhereNoSignalReachedItIsLeftOutOfItsLimit) {
  lua_State* L = luauNewState();
  ASSERT_TRUE(luauStopsAtNextInstruction(L));
  luauSetTimeLimit(L, 5000);
  lua_pushcfunction(L, heldUp);
  lua_setglobal(L, "heldUp");
  const std::string done = "local x = 0 for i = 1, 100 do x = x + i end return x";
  struct Case {
    double heldMs;
    std::string after;
    bool stopped;
  } cases[] = {
      {15, done, false},          // three limits held, then done at once
      {15, unseenWork[0], true},  // held, then overran
      {40, done, true},           // held past four limits and the limit itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.heldMs << " ms held, then " << c.after);
    for (int i = 0; i < 3; i++) {
      const std::string source = "heldUp(" + std::to_string(c.heldMs) + ") " + c.after;
      ASSERT_EQ(luau_load(L, "=held", source.data(), source.size(), 0), 0);
      const int status = scriptCall(L, 0, 1);
      if (c.stopped) {
        EXPECT_NE(status, 0);
        EXPECT_TRUE(endedBy(L, scriptTimeMessage)) << luaText(L, -1);
      } else {
        ASSERT_EQ(status, 0) << luaText(L, -1);
        EXPECT_EQ(lua_tointeger(L, -1), 5050);
      }
      lua_settop(L, 0);
    }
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

TEST(ScriptTick, TheCostliestOfUnseenWorkStopUntilTheRestFit) {
  const TickCase cases[] = {
      // Within the allowance: none.
      {{{1, 10, true}, {2, 20, true}, {3, 30, true}}, 60, {}},
      {{}, 0, {}},
      // The costliest first, until the rest fit.
      {{{1, 10, true}, {2, 50, true}, {3, 30, true}}, 60, {2}},
      {{{1, 10, true}, {2, 50, true}, {3, 30, true}}, 15, {2, 3}},
      {{{1, 10, true}, {2, 50, true}, {3, 30, true}}, 5, {2, 3, 1}},
      // Among equals, the lower id.
      {{{4, 30, true}, {2, 30, true}, {7, 30, true}}, 70, {2}},
      {{{4, 30, true}, {2, 30, true}, {7, 30, true}}, 30, {2, 4}},
      // A panel whose time the count bounds never stops, however dear.
      {{{1, 10, true}, {2, 50, false}, {3, 30, true}}, 15, {3, 1}},
      {{{1, 50, false}, {2, 20, false}}, 10, {}},
  };
  for (const TickCase& c : cases) {
    std::vector<ScriptCost> costs = c.costs;
    EXPECT_EQ(scriptsOverTheTick(costs, c.allowance), c.stopped);
  }
}

// A new panel's first tick counts whole; later ones are a mean of some
// recentTicks ticks, in which a dear tick every few stays near its share
// and a honest call's rare spike fades.
TEST(ScriptTick, ARecentMeanCountsTheFirstTickWholeAndWeighsSomeTicks) {
  RecentScripts first;
  scriptRecentAdd(first, 5000, 100, 2);
  EXPECT_EQ(scriptRecentNanoseconds(first), 5000);
  EXPECT_EQ(scriptRecentBudgets(first), 2 * tickParts);
  scriptRecentAdd(first, 1000, 100, 1);
  EXPECT_NEAR(double(scriptRecentNanoseconds(first)), 3000, 100);
  EXPECT_NEAR(double(scriptRecentBudgets(first)), 1.5 * tickParts, 20);

  // Every seventh tick dear: some recentTicks ticks on, near a seventh.
  RecentScripts dear;
  for (int t = 0; t < 5 * recentTicks; t++) scriptRecentAdd(dear, t % 7 == 0 ? 7'000'000 : 0, 10, 1);
  EXPECT_NEAR(double(scriptRecentNanoseconds(dear)), 1e6, 2e5);
  // Cheap from then on, it is judged cheap some recentTicks ticks later.
  for (int t = 0; t < 3 * recentTicks; t++) scriptRecentAdd(dear, 1000, 10, 1);
  EXPECT_LT(scriptRecentNanoseconds(dear), 100'000);
}

// Time per counted unit against what the dearest counted work costs one:
// work no count sees is far above it from its first dear tick on, and a
// honest panel's spikes (a stack to grow, a new block) stay far below once
// they are averaged in.
TEST(ScriptTick, WorkNoCountSeesIsTimeFarAboveWhatItsUnitsCost) {
  const int64_t dearest = 130'000;  // a budget of 5,000 units: 26 ns a unit
  struct Case {
    const char* name;
    int64_t nanoseconds, units;  // a usual tick
    int64_t spikeNanoseconds;    // every spikeEvery ticks instead
    int spikeEvery, spikeFrom;
    bool unseen;
  };
  const Case cases[] = {
      {"honest, spiking every 50th tick", 30'000, 1460, 1'600'000, 50, 25, false},
      {"honest, spiking every 20th tick", 20'000, 1460, 1'600'000, 20, 20, false},
      {"counted work at its dearest", 130'000, 5000, 130'000, 1, 0, false},
      {"a failing dear boot", 2'400'000, 5000, 2'400'000, 1, 0, true},
      {"dear every 7th call, cheap between", 2'000, 5, 2'400'000, 7, 0, true},
  };
  for (const Case& c : cases) {
    RecentScripts r;
    bool ever = false, always = true;
    for (int t = 0; t < 1000; t++) {
      const bool spike = t >= c.spikeFrom && (t - c.spikeFrom) % c.spikeEvery == 0;
      scriptRecentAdd(r, spike ? c.spikeNanoseconds : c.nanoseconds, spike ? 3000 : c.units, 1);
      const bool unseen = scriptUnseenWork(r, dearest);
      ever |= unseen;
      always &= unseen;
    }
    if (c.unseen)
      EXPECT_TRUE(always) << c.name;
    else
      EXPECT_FALSE(ever) << c.name;
  }
}

TEST(ScriptTick, TheAllowanceGrowsWithTheBudgetsAndHasTheTimeLimitAsFloor) {
  lua_State* L = luauNewState();
  luauSetTimeLimit(L, 10'000);
  EXPECT_GT(scriptDearestBudgetNanoseconds(), 0);
  EXPECT_EQ(scriptTickAllowance(L, 0), 10'000'000);
  EXPECT_EQ(scriptTickAllowance(L, 100'000), 100'000 * 2 * scriptDearestBudgetNanoseconds());
  luauClose(L);
}

// The dearest budget fixed for a test's length: under a sanitizer the
// counted work the measurement runs is instrumented, the unseen work of the
// interpreter is not.
struct FixedDearestBudget {
  explicit FixedDearestBudget(int64_t nanoseconds) { scriptFixDearestBudget(nanoseconds); }
  ~FixedDearestBudget() { scriptFixDearestBudget(0); }
  FixedDearestBudget(const FixedDearestBudget&) = delete;
  FixedDearestBudget& operator=(const FixedDearestBudget&) = delete;
};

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

// `count` panels in rows of twenty, the i-th running scriptOf(i).
std::vector<ControlPanel> panelsOf(Game& g, int count, const std::function<std::string(int)>& scriptOf) {
  std::vector<ControlPanel> made;
  for (int i = 0; i < count; i++) {
    Entity e = g.surface.create(g.getSpec("control_panel"));
    e.move(P2(fixed(i % 20 * 2) + fixed(0.5), fixed(i / 20 * 2) + fixed(0.5)), fixed(0));
    made.push_back(e.controlPanel());
    made.back().record->script = scriptOf(i);
  }
  return made;
}

struct PanelTicks : testing::Test {
  Game& g = newGame();
  Surface& s = g.surface;
  ControlPanelAPI& api = g.controlPanelAPI;

  std::vector<ControlPanel> panels(const std::vector<std::string>& scripts, int count) {
    return panelsOf(g, count, [&](int i) { return scripts[size_t(i) % scripts.size()]; });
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
  // A budget's dearest counted work as dear as one conversion: forty a call
  // cost each panel twenty budgets' worth of what a tick allows.
  FixedDearestBudget fixedBudget(conversionNanoseconds(std::string(500, '5') + "e-800"));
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

// What earlier starts measured holds the dearest budget between half this
// start's figure and that figure.
TEST(ScriptTick, ARememberedFigureHoldsTheDearestBudgetBetweenHalfThisStartsAndIt) {
  const int64_t measured = scriptSettleDearestBudget();
  ASSERT_EQ(scriptDearestBudgetMeasured(), measured);
  const int64_t cases[][2] = {
      {0, measured}, {measured * 3 / 4, measured * 3 / 4}, {1, measured / 2}, {measured * 10, measured}};
  for (const auto& [remembered, dearest] : cases) {
    scriptRememberDearestBudget(remembered);
    EXPECT_EQ(scriptDearestBudgetNanoseconds(), dearest) << remembered;
  }
  scriptRememberDearestBudget(0);
}

// Panels whose calls are dear only every few calls: long numeric strings
// turned into numbers, work no count sees. All in step (they booted in the
// same tick), or each in its own phase, so that every tick holds only a
// seventh of them dear and the tick's time alone would pass: the tick's
// bound judges each by its recent time and units, so dear ones stop with
// the time limit's line until the rest fit; the calm one runs on, and the
// scripts' time of the later ticks stays within what a tick allows. A dear
// call, some 3 ms, costs its panel lately three times what a tick allows
// its budget, the dearest budget being fixed to a sixth of a dear call
// shared by `every` calls.
TEST(PanelTicksDear, PanelsDearEveryFewCallsStopUntilTheTickFits) {
  struct Row {
    int every;
    bool phased;
  };
  const std::string numeral = std::string(500, '5') + "e-800";
  const int64_t conversion = conversionNanoseconds(numeral);
  const int64_t conversions = std::clamp<int64_t>(3'000'000 / conversion + 1, 20, scriptBudget / 40);
  const int64_t dearCall = conversions * conversion;
  for (Row row : {Row{2, false}, Row{3, false}, Row{7, false}, Row{7, true}}) {
    const std::string name = std::to_string(row.every) + (row.phased ? " phased" : "");
    FixedDearestBudget fixedBudget(dearCall / (6 * row.every));
    Game& g = newGame();
    ControlPanelAPI& api = g.controlPanelAPI;
    // A dear call stays within a call's limit; the tick's floor (that
    // limit) lies below what the dear panels cost lately together.
    luauSetTimeLimit(api.L, long(dearCall * 5 / 2 / 1000));
    api.scripts["dear.lua"] = ControlPanelAPI::Script{
        "local s = '" + numeral + "'\n"
        "calls = 0\nfunction main() calls = calls + 1 if (calls" +
            std::string(row.phased ? " + api.id()" : "") + ") % " + std::to_string(row.every) +
            " == 0 then local x for i = 1, " + std::to_string(conversions) + " do x = s + 0 end end end",
        1, false};
    api.scripts["calm.lua"] = ControlPanelAPI::Script{"n = 0\nfunction main() n = n + 1 end", 1, false};
    std::vector<ControlPanel> made = panelsOf(g, 41, [](int i) { return i == 0 ? "calm.lua" : "dear.lua"; });
    const int ticks = 8 * row.every, late = 4 * row.every;
    int64_t lateTime = 0;
    for (int t = 0; t < ticks; t++) {
      g.update();
      if (t >= ticks - late) lateTime += luauTickTime(api.L);
    }
    EXPECT_TRUE(made[0].record->running) << name << ": " << PanelTicks::lastLine(made[0]);
    size_t stopped = 0;
    // Stopped by the tick's bound between calls, or by its own time limit
    // where the script was.
    const std::string byTheTick = std::string("error: main: ") + scriptTimeMessage;
    const std::string inCall = "error: main: [string \"dear.lua\"]:";
    for (size_t i = 1; i < made.size(); i++)
      if (!made[i].record->running) {
        stopped++;
        const std::string line = PanelTicks::lastLine(made[i]);
        EXPECT_TRUE(line == byTheTick || (line.starts_with(inCall) && line.ends_with(scriptTimeMessage)))
            << name << ": " << line;
      }
    EXPECT_GT(stopped, 0u) << "dear every " << name << ": " << conversions << " conversions a dear call";
    // The bound keeps the panels' recent means within the allowance; a busy
    // machine moves the ticks' own times around them a little.
    EXPECT_LE(lateTime / late, scriptTickAllowance(api.L, size_t(luauTickBudgets(api.L))) * 5 / 4) << name;
    EXPECT_EQ(lua_gettop(api.L), 0);
  }
}

// Panels whose boot is dear and whose calls are cheap: the first tick, a
// boot and a call each, costs them some 2.7 dearest budgets, within the
// four it allows; in the ticks after, their costs fade no faster than the
// budgets they remember. Judged against one call's budget alone, the second
// tick stopped them all.
TEST(PanelTicksDear, ADearBootIsJudgedByTheBudgetsOfItsTick) {
  const std::string numeral = "0." + std::string(500, '1') + "e-9";
  const int64_t dearest = 40 * conversionNanoseconds(numeral);
  FixedDearestBudget fixedBudget(dearest);
  const auto bootScript = [&](int64_t conversions) {
    return ControlPanelAPI::Script{"local s, x = '" + numeral + "'\nfor i = 1, " + std::to_string(conversions) +
                                       " do x = s + 0 end\nfunction main() end",
                                   1, false};
  };
  const auto bootPanels = [&](int64_t conversions) {
    Game& g = newGame();
    // The tick's floor (a call's limit) well below what the panels cost, a
    // boot far within that limit.
    luauSetTimeLimit(g.controlPanelAPI.L, long(std::max<int64_t>(20 * dearest / 1000, 1)));
    g.controlPanelAPI.scripts["boot.lua"] = bootScript(conversions);
    return panelsOf(g, 40, [](int) { return "boot.lua"; });
  };
  // What the conversions cost a panel's first tick, as the median panel of
  // a trial took them: the quickest one's figure, from a quiet moment of a
  // busy machine, sized the boots past what the tick allows.
  constexpr int64_t trial = 20;
  std::vector<int64_t> took;
  std::vector<ControlPanel> tried = bootPanels(trial);
  game->update();
  for (const ControlPanel& p : tried) took.push_back(scriptRecentNanoseconds(p.record->recent));
  std::nth_element(took.begin(), took.begin() + took.size() / 2, took.end());
  const int64_t median = std::max<int64_t>(took[took.size() / 2], 1);
  const int64_t conversions = std::max<int64_t>(1, trial * dearest * 27 / 10 / median);
  ASSERT_LT(2 * conversions, scriptBudget);
  std::vector<ControlPanel> made = bootPanels(conversions);
  for (int t = 0; t < 20; t++) game->update();
  for (const ControlPanel& p : made)
    EXPECT_TRUE(p.record->running) << PanelTicks::lastLine(p) << " (" << conversions << " conversions a boot)";
}

// Panels whose boot converts numerals, work no count sees, and then spends
// its budget: a boot that fails is tried every tick. The tick's bound stops
// them, each ending its log with the time limit's line; a stopped one tries
// no more, so logs nothing more and costs the tick nothing, until the player
// reboots it or the store gets a newer version of its script. The calm
// panel runs on.
TEST(PanelTicksDear, FailingDearBootsStopOnceAndCostNoMore) {
  const std::string numeral = std::string(500, '5') + "e-800";
  const int64_t conversion = conversionNanoseconds(numeral);
  const int64_t conversions = std::clamp<int64_t>(2'000'000 / conversion + 1, 20, scriptBudget / 40);
  const int64_t dearBoot = conversions * conversion;
  // Forty such boots pass ten times what a tick allows their budgets.
  FixedDearestBudget fixedBudget(dearBoot / 20);
  Game& g = newGame();
  ControlPanelAPI& api = g.controlPanelAPI;
  luauSetTimeLimit(api.L, long(dearBoot * 4 / 1000));
  api.scripts["boot.lua"] = ControlPanelAPI::Script{"local s, x = '" + numeral + "'\nfor i = 1, " +
                                                        std::to_string(conversions) +
                                                        " do x = s + 0 end\nwhile true do end\nfunction main() end",
                                                    1, false};
  api.scripts["calm.lua"] = ControlPanelAPI::Script{"n = 0\nfunction main() n = n + 1 end", 1, false};
  std::vector<ControlPanel> made = panelsOf(g, 41, [](int i) { return i == 0 ? "calm.lua" : "boot.lua"; });
  // Stopped by the tick's bound, or, where a boot took its own time limit,
  // by that first; either way its last line is the time limit's.
  const auto stoppedPanels = [&] {
    std::vector<size_t> stopped;
    for (size_t i = 1; i < made.size(); i++)
      if (made[i].record->heldVersion != 0) stopped.push_back(i);
    return stopped;
  };
  for (int t = 0; t < 10; t++) g.update();
  const std::vector<size_t> stopped = stoppedPanels();
  ASSERT_GT(stopped.size(), 20u) << PanelTicks::lastLine(made[1]);
  std::vector<size_t> lines;
  for (size_t i : stopped) lines.push_back(made[i].log().size());
  int64_t lateTime = 0;
  constexpr int late = 20;
  for (int t = 0; t < late; t++) {
    g.update();
    lateTime += luauTickTime(api.L);
  }
  for (size_t k = 0; k < stopped.size(); k++) {
    const ControlPanel& p = made[stopped[k]];
    EXPECT_TRUE(PanelTicks::lastLine(p).ends_with(scriptTimeMessage)) << stopped[k] << ": " << PanelTicks::lastLine(p);
    EXPECT_EQ(p.log().size(), lines[k]) << stopped[k] << ": " << PanelTicks::lastLine(p);
    EXPECT_FALSE(p.record->running);
  }
  // The calm panel's call and the boots of those not stopped, no more.
  EXPECT_LE(size_t(luauTickBudgets(api.L)), made.size() - stoppedPanels().size());
  EXPECT_LE(lateTime / late, scriptTickAllowance(api.L, size_t(luauTickBudgets(api.L))) * 5 / 4);
  EXPECT_TRUE(made[0].record->running) << PanelTicks::lastLine(made[0]);

  // Rebooted by the player, a stopped panel boots again.
  ControlPanel again = made[stopped[0]];
  again.reboot();
  EXPECT_EQ(again.record->heldVersion, 0);
  EXPECT_EQ(again.log()[again.log().size() - 2].text, "reboot");
  // A newer version of the script: every panel boots it.
  api.scripts["boot.lua"] = ControlPanelAPI::Script{"function main() end", 2, false};
  g.update();
  for (const ControlPanel& p : made) EXPECT_TRUE(p.record->running) << PanelTicks::lastLine(p);
  EXPECT_EQ(lua_gettop(api.L), 0);
}

// Honest panels whose calls grow coroutine stacks, take blocks and churn a
// table, with the other cores busy, for a few thousand ticks: their rare
// dear calls average out over the ticks they are judged by, and none
// stops. Their single ticks judged alone reach 20 to 30 times what the
// dearest counted work costs a unit; their means stay near 1.5 on a quiet
// machine, but a machine busy with other allocating processes slows their
// allocations (the more under the sanitizers' allocator) and took one to
// 4.5 over some 60 ticks: the means are held to twice the bound's factor.
TEST_F(PanelTicks, HonestPanelsGrowingStacksAndChurningTablesRunOnForThousandsOfTicks) {
  const std::string kinds[] = {coroutinesKept(2), coroutinesKept(6), tablesChurned};
  std::vector<std::string> names;
  for (size_t i = 0; i < std::size(kinds); i++) {
    names.push_back("churn" + std::to_string(i) + ".lua");
    api.scripts[names.back()] = ControlPanelAPI::Script{kinds[i], 1, false};
  }
  std::vector<ControlPanel> made = panels(names, 21);
  BusyLoops busy;
  for (int t = 0; t < 2000; t++) {
    g.update();
    for (const ControlPanel& p : made) {
      ASSERT_TRUE(p.record->running) << "tick " << t << ", " << p.record->script << ": " << lastLine(p);
      // Once its first dear calls are averaged in, far from what single
      // ticks would show.
      if (t >= recentTicks) {
        ASSERT_FALSE(scriptUnseenWork(p.record->recent, 2 * scriptDearestBudgetNanoseconds()))
            << "tick " << t << ", " << p.record->script << ": " << scriptRecentNanoseconds(p.record->recent)
            << " ns over " << p.record->recent.units << " units";
      }
    }
  }
}

}  // namespace
