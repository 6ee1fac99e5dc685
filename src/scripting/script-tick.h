#pragma once
// The scripts of a tick, bounded together. Counting bounds what a script
// can make the state do in one call; what no count sees (work inside single
// instructions) is bounded per call by the time limit, and per tick here:
// when the panels' scripts of a tick together take more processor time
// than their budgets may, the costliest of those whose time per counted
// unit is far above what counted work costs stop with the time limit's
// message until the rest fit. A panel is judged by its own recent time and
// units, so that one dear only in some ticks cannot slip through, nor one
// honest call's spike stop it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <lua.hpp>

#include "scripting/luau.h"

// What a panel's scripts took lately: sums that forget a recentTicks-th of
// themselves each tick, and the ticks they hold (in tickParts parts), so
// that their means weigh some recentTicks ticks, the latest most, and a new
// panel's first tick counts whole. A call that meets a stack to grow, a new
// block or the collector's work costs a honest panel a spike far above its
// usual; over that many ticks such spikes average out.
inline constexpr int64_t recentTicks = 64;
inline constexpr int64_t tickParts = 1024;
struct RecentScripts {
  int64_t nanoseconds = 0;  // processor time
  int64_t units = 0;        // counted units
  int64_t budgets = 0;      // boots and calls of main, in tickParts parts
  int64_t ticks = 0;        // in tickParts parts
};

// One more tick, whose scripts took `nanoseconds` and `units` in `budgets`
// budgets (all 0 in a tick without scripts).
void scriptRecentAdd(RecentScripts& r, int64_t nanoseconds, int64_t units, int64_t budgets);
// The mean processor time of a tick, and the mean budgets (in tickParts
// parts of one).
int64_t scriptRecentNanoseconds(const RecentScripts& r);
int64_t scriptRecentBudgets(const RecentScripts& r);

// How many times what the dearest counted work costs a unit a panel's
// scripts must take a unit lately, to count as work no count sees.
inline constexpr int64_t unseenWorkFactor = 4;
// The instructions a budget may run that the count has not yet charged: it
// charges them as the count hook fires, so a call of a few instructions
// shows no units for them.
inline constexpr int64_t unitsUncharged = scriptHookStep;
// Whether they do, each budget's uncharged instructions taken as run: a
// panel below it spends its time on what the count charges, and the count
// bounds that.
bool scriptUnseenWork(const RecentScripts& r, int64_t dearestBudget);

// One panel's scripts as the tick's bound judges them.
struct ScriptCost {
  uint32_t panel;
  int64_t nanoseconds;  // the mean of a tick lately
  bool unseen;          // scriptUnseenWork
};

// The processor time one budget takes when spent whole on the dearest
// counted work, measured on this machine (in a state of its own): at the
// first call, then more closely by scriptMeasureDearestBudget, which only
// lowers it; held to what earlier starts measured (scriptRememberDearestBudget).
int64_t scriptDearestBudgetNanoseconds();
// Fixes it, for tests (0 measures again): under a sanitizer the counted
// work runs through instrumented code, the unseen work does not.
void scriptFixDearestBudget(int64_t nanoseconds);

// One more run of the measurement, after a tick's panels, until it is done
// (a tenth of a millisecond or so, allocating nothing of the game's own);
// nothing before the first figure, in a forked process, or while another
// thread measures.
void scriptMeasureDearestBudget();
// Runs of it still to come, and a measurement started afresh, for tests.
int64_t scriptDearestBudgetRunsLeft();
void scriptDearestBudgetMeasureAgain();
// Runs the measurement to its end at once and gives the figure, so that the
// allowance holds still through a test or benchmark: during play it only
// falls, a run a tick.
int64_t scriptSettleDearestBudget();

// What earlier starts of the game on this machine measured in full (the
// lowest of them; 0 for none). The machine's speed moves with what else it
// runs, so one start's figure can be half again another's: the dearest
// budget goes by the remembered figure where this start's is higher, but
// never below half of this start's, however low a hand-edited file makes
// it, nor above it.
void scriptRememberDearestBudget(int64_t nanoseconds);
// This start's own figure once every run is done; 0 before.
int64_t scriptDearestBudgetMeasured();

// What `budgets` budgets (a panel's boot, a call of its main) may take
// together in a tick: twice what each spent whole on the dearest counted
// work takes alone (an honest budget takes a tenth of that or less; 200
// spending theirs so miss the caches more), and never less than the
// state's time limit, which leaves room for a handful of honest panels
// meeting a spike together while the count bounds the rest.
int64_t scriptTickAllowance(lua_State* L, size_t budgets);

// The panels to stop: when the recent costs together pass the allowance,
// those whose work no count sees, costliest first (the lower id first among
// equals), until the others fit; a panel whose time the count bounds is
// never stopped. Those costs bound the tick's mean time. Sorts costs in
// place, and only when some must stop: the tick runs it every time and must
// not touch the heap.
std::vector<uint32_t> scriptsOverTheTick(std::vector<ScriptCost>& costs, int64_t allowance);
