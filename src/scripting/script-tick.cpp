// The scripts of a tick, bounded together: the allowance, measured on this
// machine, and the choice of the panels that stop.

#include "scripting/script-tick.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>

#include <unistd.h>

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

// Runs of each way: at the first tick with panels, and in all. The
// quickest of 15 runs moved by a third between starts of the game on one
// busy machine; of 150 by about a tenth, but those take a tenth of a
// second, so the rest are spread over the ticks that follow, one run a
// tick (some 20 seconds of play). The figure only comes down as they go.
constexpr int firstRuns = 15;
constexpr int allRuns = 150;
constexpr size_t ways = std::size(dearestWays);

// The measurement: its own state, kept until every run is done, by the
// process that made it (a forked process has no watchdog thread for it).
struct Measurement {
  std::mutex lock;
  lua_State* L = nullptr;
  pid_t owner = 0;
  int64_t quickest[ways] = {};
  size_t runs = 0;  // single runs done, of ways * allRuns
  std::atomic<int64_t> dearest{0};
  std::atomic<int64_t> remembered{0};  // from earlier starts, 0 for none
  std::atomic<int64_t> fixed{0};       // by a test, 0 for none
};

Measurement& measurement() {
  static Measurement m;
  return m;
}

// The processor time of one budget spent whole running way w, loaded anew
// and its stack placed by the run: some ways take half again as long with
// some placements of their code or data in memory, which a process would
// otherwise keep for all its runs. Loaded by the interpreter's own loader
// (these sources need none of what luau_load adds), so that a run makes no
// allocation of the game's own: it may come in a tick.
int64_t budgetTime(Measurement& m, size_t w) {
  lua_State* L = m.L;
  const size_t round = m.runs / ways;
  lua_newuserdata(L, 16 + round % 16 * 40);
  lua_State* T = lua_newthread(L);
  int64_t took = 0;
  if (luaL_loadbufferx(T, dearestWays[w], std::strlen(dearestWays[w]), "=calibration", "t") == 0) {
    luaJIT_setmode(T, -1, LUAJIT_MODE_ALLFUNC | LUAJIT_MODE_OFF);
    const int64_t start = threadClock();
    scriptCall(T, 0, 0);
    took = threadClock() - start;
  }
  lua_settop(L, 0);
  return took;
}

// One run more; after a whole round, its strings go, so that the next
// makes new ones. Called with the lock held.
void measureOnce(Measurement& m) {
  const size_t w = m.runs % ways;
  m.quickest[w] = std::min(m.quickest[w], budgetTime(m, w));
  m.runs++;
  if (m.runs % ways == 0) {
    lua_gc(m.L, LUA_GCCOLLECT, 0);
    lua_gc(m.L, LUA_GCSTOP, 0);
  }
  if (m.runs >= ways * firstRuns) m.dearest.store(*std::max_element(m.quickest, m.quickest + ways));
  if (m.runs == ways * allRuns) {
    luauClose(m.L);
    m.L = nullptr;
  }
}

// The quickest of many runs of each way: a run the system held up, or
// slowed by others' work on the machine, says nothing about the work. The
// ways take turns, so that each way's runs spread over the whole
// measurement and meet its quieter moments.
int64_t measuredDearest(Measurement& m) {
  if (int64_t d = m.dearest.load()) return d;
  std::lock_guard<std::mutex> hold(m.lock);
  if (m.dearest.load() == 0) {
    m.L = luauNewState();
    m.owner = getpid();
    std::fill_n(m.quickest, ways, std::numeric_limits<int64_t>::max());
    while (m.runs < ways * firstRuns) measureOnce(m);
  }
  return m.dearest.load();
}

}  // namespace

int64_t scriptDearestBudgetNanoseconds() {
  Measurement& m = measurement();
  if (int64_t f = m.fixed.load()) return f;
  const int64_t measured = measuredDearest(m);
  const int64_t remembered = m.remembered.load();
  return remembered > 0 ? std::clamp(remembered, measured / 2, measured) : measured;
}

void scriptFixDearestBudget(int64_t nanoseconds) { measurement().fixed.store(std::max<int64_t>(nanoseconds, 0)); }

void scriptRememberDearestBudget(int64_t nanoseconds) { measurement().remembered.store(std::max<int64_t>(nanoseconds, 0)); }

int64_t scriptDearestBudgetMeasured() {
  Measurement& m = measurement();
  std::lock_guard<std::mutex> hold(m.lock);
  return m.runs == ways * allRuns ? m.dearest.load() : 0;
}

void scriptDearestBudgetMeasureAgain() {
  Measurement& m = measurement();
  std::lock_guard<std::mutex> hold(m.lock);
  if (m.L && m.owner == getpid()) luauClose(m.L);
  m.L = nullptr;
  m.runs = 0;
  m.dearest.store(0);
}

void scriptMeasureDearestBudget() {
  Measurement& m = measurement();
  if (m.dearest.load() == 0) return;
  std::unique_lock<std::mutex> hold(m.lock, std::try_to_lock);
  if (!hold.owns_lock() || !m.L || m.owner != getpid()) return;
  measureOnce(m);
}

int64_t scriptDearestBudgetRunsLeft() {
  Measurement& m = measurement();
  std::lock_guard<std::mutex> hold(m.lock);
  return m.dearest.load() == 0 ? int64_t(ways * allRuns) : int64_t(ways * allRuns - m.runs);
}

int64_t scriptSettleDearestBudget() {
  scriptDearestBudgetNanoseconds();
  while (scriptDearestBudgetRunsLeft() > 0) scriptMeasureDearestBudget();
  return scriptDearestBudgetNanoseconds();
}

int64_t scriptTickAllowance(lua_State* L, size_t budgets) {
  const int64_t floor = int64_t(luauTimeLimit(L)) * 1000;
  return std::max(floor, int64_t(budgets) * 2 * scriptDearestBudgetNanoseconds());
}

void scriptRecentAdd(RecentScripts& r, int64_t nanoseconds, int64_t units, int64_t budgets) {
  const auto add = [](int64_t& sum, int64_t latest) { sum += latest - sum / recentTicks; };
  add(r.nanoseconds, std::max<int64_t>(nanoseconds, 0));
  add(r.units, std::max<int64_t>(units, 0));
  add(r.budgets, budgets * tickParts);
  add(r.ticks, tickParts);
}

int64_t scriptRecentNanoseconds(const RecentScripts& r) { return r.ticks ? r.nanoseconds * tickParts / r.ticks : 0; }
int64_t scriptRecentBudgets(const RecentScripts& r) { return r.ticks ? r.budgets * tickParts / r.ticks : 0; }

// Time, units and budgets forget alike, so their sums' ratio is their
// means'.
bool scriptUnseenWork(const RecentScripts& r, int64_t dearestBudget) {
  const int64_t units = r.units + r.budgets * unitsUncharged / tickParts;
  return r.nanoseconds > 0 && r.nanoseconds * scriptBudget > unseenWorkFactor * dearestBudget * units;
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
    if (!c.unseen) continue;
    stop.push_back(c.panel);
    total -= c.nanoseconds;
  }
  return stop;
}
