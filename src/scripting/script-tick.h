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

// The ways of spending a budget on the dearest counted work that are timed.
inline constexpr size_t scriptDearestWays = 9;
// Quickest runs of each way kept: those a way's figure may pass over.
inline constexpr int scriptDearestKept = 5;

// Each way's runs so far, of those the budget ended: how many, and the
// quickest times, quickest first.
struct DearestRuns {
  int runs[scriptDearestWays] = {};
  int64_t quickest[scriptDearestWays][scriptDearestKept];
};

// Folds a run of each way in (0 for a run the budget did not end) and gives
// the dearest budget so far, 0 before any: the dearest way's quickest time
// but for the quickest thirty-second of its runs (four at most), so that a
// clock that misread now and then cannot lower it. Runs slowed by the
// system, by others' work on the machine or by a placement that slows a
// way, however many and whenever they come, do not raise it.
int64_t scriptDearestAfterRun(DearestRuns& runs, const int64_t* times);

// Starts measuring the dearest budget, once a process, on a thread of its
// own with a state of its own: when the game starts, so that no tick waits
// for it. The first tick with panels starts it if nothing did.
void scriptMeasureDearestBudget();

// The processor time one budget takes when spent whole on the dearest
// counted work, as measured so far (rounds spread over the first five
// seconds from the start), or a provisional figure far above it before the
// first round is in. Never waits.
int64_t scriptDearestBudgetNanoseconds();

// The same once the first rounds are in (some five seconds), waiting for
// them: for tests and benchmarks that need the figure a game settles on.
int64_t scriptDearestBudgetSettled();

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
