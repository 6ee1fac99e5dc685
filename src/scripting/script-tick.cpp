// The scripts of a tick, bounded together: the allowance, measured on this
// machine on a thread of its own, and the choice of the panels that stop.

#include "scripting/script-tick.h"

#include <alloca.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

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
static_assert(std::size(dearestWays) == scriptDearestWays);

// How the measurement runs: rounds of three runs of each way (the ways
// taking turns, the first run warming the round's memory), each round in a
// state of its own placed anew: 48 rounds within some five seconds,
// keeping each way's quickest. No rounds follow during play: one landing
// beside a panel's dear call (a big table's rehash) slowed it past its
// bound now and then. The
// quickest of 15 runs of each way in one state, in the first tick with
// panels, found 0.12 to 0.24 ms at 20 starts on one busy machine: others'
// work slows everything for seconds at a time, and some placements of a
// state's data slow some ways for their whole life.
constexpr int dearestRunsPerRound = 3;
constexpr int dearestFirstRounds = 48;
constexpr std::chrono::milliseconds dearestGap{100};
// What each budget may take until the first round is in (some
// milliseconds after the start): several times what a slow machine
// measures, so that no honest panel stops, while each call stays bounded by
// its own time limit.
constexpr int64_t provisionalDearestBudget = 1'000'000;

// The processor time of one budget spent whole running source, the run's
// stack and strings placed by `run` (some ways take twice as long with some
// placements of their data in memory); 0 when something else ended it.
int64_t budgetTime(lua_State* L, const char* source, int run) {
  lua_newuserdata(L, size_t(16 + run % 16 * 40));
  lua_State* T = lua_newthread(L);
  int64_t took = 0;
  if (luau_load(T, "=calibration", source, std::strlen(source), 0) == 0) {
    const int64_t start = threadClock();
    const int status = scriptCall(T, 0, 0);
    took = threadClock() - start;
    // Only a run the budget ended spent it whole.
    if (status == 0 || luaText(T, -1).find(scriptBudgetMessage) == std::string::npos) took = 0;
  }
  lua_settop(L, 0);
  return took;
}

// The measurement's thread and what it found so far. It touches no state
// but its own.
struct DearestMeasurement {
  std::once_flag started;
  std::atomic<int64_t> found{0};  // 0 until the first round is in
  std::mutex lock;
  std::condition_variable changed;
  bool settled = false;  // the first rounds are in
  bool closing = false;
  std::thread thread;
  pid_t process = getpid();

  // Ends the thread after the run in progress, in the process that
  // started it: one forked from it has neither the thread nor, maybe, a
  // lock it held.
  void close() {
    if (getpid() != process) return;
    {
      std::lock_guard<std::mutex> hold(lock);
      closing = true;
    }
    changed.notify_all();
    if (thread.joinable()) thread.join();
  }

  bool closed() {
    std::lock_guard<std::mutex> hold(lock);
    return closing;
  }

  // Round r in a fresh state; false when the process ends.
  bool round(int r, DearestRuns& runs) {
    // The C stack placed anew too, a little deeper each round.
    volatile char* pad = static_cast<char*>(alloca(size_t(64 + r % 16 * 1104)));
    pad[0] = 0;
    lua_State* L = luauNewState();
    bool whole = true;
    for (int run = 0; run < dearestRunsPerRound && whole; run++) {
      int64_t times[scriptDearestWays];
      for (size_t w = 0; w < scriptDearestWays && whole; w++) {
        times[w] = budgetTime(L, dearestWays[w], r * dearestRunsPerRound + run);
        whole = !closed();
      }
      if (whole) found.store(scriptDearestAfterRun(runs, times));
      // The strings of this run go, so that the next makes new ones.
      lua_gc(L, LUA_GCCOLLECT, 0);
      lua_gc(L, LUA_GCSTOP, 0);
    }
    luauClose(L);
    return whole;
  }

  void run() {
    DearestRuns runs;
    for (int r = 0; r < dearestFirstRounds; r++) {
      if (!round(r, runs)) return;
      std::unique_lock<std::mutex> hold(lock);
      if (r + 1 == dearestFirstRounds) {
        settled = true;
        changed.notify_all();
        return;
      }
      changed.notify_all();
      if (changed.wait_for(hold, dearestGap, [this] { return closing; })) return;
    }
  }
};

// Closes the measurement when the process ends.
struct DearestEnd {
  DearestMeasurement* measurement;
  ~DearestEnd() { measurement->close(); }
};

DearestMeasurement& dearestMeasurement() {
  // Never destroyed: a forked process would wait at its end for the
  // condition the thread waited on.
  static DearestMeasurement* const m = new DearestMeasurement;
  static const DearestEnd end{m};
  std::call_once(m->started, [] { m->thread = std::thread([] { m->run(); }); });
  return *m;
}

}  // namespace

int64_t scriptDearestAfterRun(DearestRuns& runs, const int64_t* times) {
  int64_t dearest = 0;
  for (size_t w = 0; w < scriptDearestWays; w++) {
    int64_t* quickest = runs.quickest[w];
    const int kept = std::min(runs.runs[w], scriptDearestKept);
    if (times[w] > 0) {
      int at = kept;
      for (; at > 0 && quickest[at - 1] > times[w]; at--)
        if (at < scriptDearestKept) quickest[at] = quickest[at - 1];
      if (at < scriptDearestKept) quickest[at] = times[w];
      runs.runs[w]++;
    }
    if (runs.runs[w] > 0) dearest = std::max(dearest, quickest[std::min(runs.runs[w] / 32, scriptDearestKept - 1)]);
  }
  return dearest;
}

void scriptMeasureDearestBudget() { dearestMeasurement(); }

int64_t scriptDearestBudgetNanoseconds() {
  const int64_t found = dearestMeasurement().found.load();
  return found > 0 ? found : provisionalDearestBudget;
}

int64_t scriptDearestBudgetSettled() {
  DearestMeasurement& m = dearestMeasurement();
  std::unique_lock<std::mutex> hold(m.lock);
  m.changed.wait(hold, [&m] { return m.settled || m.closing; });
  return scriptDearestBudgetNanoseconds();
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
