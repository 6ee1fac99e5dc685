#pragma once
// The scripts of a tick, bounded together. Counting bounds what a script
// can make the state do in one call; what no count sees (work inside single
// instructions) is bounded per call by the time limit, and per tick here:
// when the panels' scripts of a tick together take more processor time
// than an allowance honest panels never reach, the costliest stop with the
// time limit's message until the rest fit. A panel is judged by its own
// recent cost, so that one dear only in some ticks cannot slip through.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <lua.hpp>

// What one panel's scripts cost lately, in nanoseconds of processor time.
struct ScriptCost {
  uint32_t panel;
  int64_t nanoseconds;
};

// A panel's recent cost after a tick whose scripts took it `spent` (0 in a
// tick it ran none): a mean that lets an eighth of the difference in each
// tick, but never less than the latest. A panel is judged by it: one that
// is dear only now and then still counts near its dear calls' cost, about
// as long as the mean takes to forget them, while one dear tick of an honest
// panel (held up by the system) fades within some twenty ticks.
int64_t scriptRecentCost(int64_t recent, int64_t spent);

// The parts of a budget in which a panel's recent budgets are kept.
inline constexpr int64_t recentBudgetUnit = 1024;

// The processor time one budget takes when spent whole on the dearest
// counted work, measured on this machine (in a state of its own): at the
// first call, then more closely by scriptMeasureDearestBudget, which only
// lowers it; held to what earlier starts measured (scriptRememberDearestBudget).
int64_t scriptDearestBudgetNanoseconds();

// One more run of the measurement, after a tick's panels, until it is done
// (a tenth of a millisecond or so, allocating nothing of the game's own);
// nothing before the first figure, in a forked process, or while another
// thread measures.
void scriptMeasureDearestBudget();
// Runs of it still to come, and a measurement started afresh, for tests.
int64_t scriptDearestBudgetRunsLeft();
void scriptDearestBudgetMeasureAgain();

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
// spending theirs so miss the caches more), and never less than two fifths of the state's time limit (one
// panel that honestly walks a huge table misses the caches for a few
// milliseconds).
int64_t scriptTickAllowance(lua_State* L, size_t budgets);

// The panels to stop, costliest first (the lower id first among equals),
// until the others' recent costs fit within the allowance; none when all
// fit. Those costs bound the tick's own time, each being at least what its
// panel took in it. Sorts costs in place, and only when some must stop:
// the tick runs it every time and must not touch the heap.
std::vector<uint32_t> scriptsOverTheTick(std::vector<ScriptCost>& costs, int64_t allowance);
