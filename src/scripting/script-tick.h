#pragma once
// The scripts of a tick, bounded together. Counting bounds what a script
// can make the state do in one call; what no count sees (work inside single
// instructions) is bounded per call by the time limit, and per tick here:
// when the panels' scripts of a tick together take more processor time
// than an allowance honest panels never reach, the costliest stop with the
// time limit's message until the rest fit.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <lua.hpp>

// The processor time one panel's scripts took in a tick.
struct ScriptCost {
  uint32_t panel;
  int64_t nanoseconds;
};

// The processor time one budget takes when spent whole on the dearest
// counted work, measured once on this machine (in a state of its own).
int64_t scriptDearestBudgetNanoseconds();

// What `budgets` budgets (a panel's boot, a call of its main) may take
// together in a tick: twice what each spent whole on the dearest counted
// work takes alone (an honest budget takes a tenth of that or less; 200
// spending theirs so miss the caches more), and never less than two fifths of the state's time limit (one
// panel that honestly walks a huge table misses the caches for a few
// milliseconds).
int64_t scriptTickAllowance(lua_State* L, size_t budgets);

// The panels to stop, costliest first (the lower id first among equals),
// until the others' time fits within the allowance; none when all fit.
std::vector<uint32_t> scriptsOverTheTick(std::vector<ScriptCost> costs, int64_t allowance);
