// The scripts of a tick, bounded together: the allowance, measured on this
// machine, and the choice of the panels that stop.

#include "scripting/script-tick.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "scripting/luau-watchdog.h"
#include "scripting/luau.h"

namespace {

// The dearest ways found of spending a whole budget by count, each running
// until the budget stops it: long strings compared, made and hashed,
// numbers written in full, sorting, pattern sets and replacements, numeric
// text read, caught errors, and a function's values through ... counted.
const char* const dearestWays[] = {
    "local a, b = string.rep('a', 512), string.rep('a', 511) .. 'b' while true do local c = a < b end",
    "while true do string.format('%99.99f', 1e308) end",
    "local s = string.rep('a', 512) local t = {} for i = 1, 12 do t[i] = s end while true do table.sort(t) end",
    "local s, r = string.rep('b', 8), string.rep('%0', 256) while true do string.gsub(s, '', r) end",
    "local s, p = string.rep('b', 8), '[' .. string.rep('a', 510) .. ']' while true do string.find(s, p) end",
    "local z = string.rep('1', 300) .. 'e-420' while true do tonumber(z) end",
    "while true do pcall(error) end",
    "local s, n = string.rep('x', 400), 0 while true do n = n + 1 local t = s .. n end",
    "local t = {} for i = 1, 250 do t[i] = i end "
    "local function f(...) while true do local n = select('#', ...) end end f(unpack(t))",
};

// Runs of each way: with 3, the dearest budget measured at 40 starts on one
// busy machine spread from 0.11 to 0.21 ms.
constexpr int dearestRuns = 15;

// The processor time of one budget spent whole running source, the run's
// stack and strings placed by `run`: some ways take twice as long with some
// placements of their data in memory, which a process would otherwise keep
// for all its runs.
int64_t budgetTime(lua_State* L, const char* source, int run) {
  lua_newuserdata(L, size_t(16 + run % 16 * 40));
  lua_State* T = lua_newthread(L);
  int64_t took = 0;
  if (luau_load(T, "=calibration", source, std::strlen(source), 0) == 0) {
    const int64_t start = threadClock();
    scriptCall(T, 0, 0);
    took = threadClock() - start;
  }
  lua_settop(L, 0);
  return took;
}

}  // namespace

int64_t scriptDearestBudgetNanoseconds() {
  static const int64_t measured = [] {
    lua_State* L = luauNewState();
    // The quickest of many runs of each way: a run the system held up, or
    // slowed by others' work on the machine, says nothing about the work.
    // The ways take turns, so that each way's runs spread over the whole
    // measurement (some 20 ms) and meet its quieter moments.
    constexpr size_t ways = std::size(dearestWays);
    int64_t quickest[ways];
    std::fill_n(quickest, ways, std::numeric_limits<int64_t>::max());
    for (int run = 0; run < dearestRuns; run++) {
      for (size_t w = 0; w < ways; w++) quickest[w] = std::min(quickest[w], budgetTime(L, dearestWays[w], run));
      // The strings of this round go, so that the next makes new ones.
      lua_gc(L, LUA_GCCOLLECT, 0);
      lua_gc(L, LUA_GCSTOP, 0);
    }
    luauClose(L);
    return *std::max_element(quickest, quickest + ways);
  }();
  return measured;
}

int64_t scriptTickAllowance(lua_State* L, size_t budgets) {
  const int64_t floor = int64_t(luauTimeLimit(L)) * 1000 * 2 / 5;
  return std::max(floor, int64_t(budgets) * 2 * scriptDearestBudgetNanoseconds());
}

int64_t scriptRecentCost(int64_t recent, int64_t spent) {
  if (spent >= recent) return spent;
  return recent - (recent - spent + 7) / 8;
}

std::vector<uint32_t> scriptsOverTheTick(std::vector<ScriptCost>& costs, int64_t allowance) {
  int64_t total = 0;
  for (const ScriptCost& c : costs) total += c.nanoseconds;
  std::vector<uint32_t> stop;
  if (total <= allowance) return stop;
  std::stable_sort(costs.begin(), costs.end(), [](const ScriptCost& a, const ScriptCost& b) {
    return a.nanoseconds > b.nanoseconds || (a.nanoseconds == b.nanoseconds && a.panel < b.panel);
  });
  for (const ScriptCost& c : costs) {
    if (total <= allowance) break;
    stop.push_back(c.panel);
    total -= c.nanoseconds;
  }
  return stop;
}
