// Control-panel scripts: booting a 50-line script, calling its main, how
// long an endless loop runs before the instruction budget stops it, whole
// ticks of 200 panels each running a 50-line script, and of 200 panels each
// spending its whole budget.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "content/game.h"
#include "honest-panels.h"
#include "peak-memory.h"
#include "private-folder.h"
#include "reference-factory.h"
#include "scripting/control-panel-api.h"
#include "scripting/luau-watchdog.h"
#include "scripting/luau.h"
#include "scripting/script-tick.h"
#include "unseen-work.h"
#include "windows/window-scripts.h"
#include "world/surface.h"

namespace {

// A script of 50 lines as a player might write it: a gui, some state and a
// main that walks a few tables each tick.
const char* fiftyLines = R"(
gui = {
  title = "Sorter",
  description = "Keeps a few counters and picks the fullest slot.",
  fields = {
    limit = { title = "Limit", type = "integer", default = 100, order = "a" },
    name = { title = "Signal", type = "string", default = "load", order = "b" },
    on = { title = "Enabled", type = "boolean", default = true, order = "c" },
    item = { title = "Item", type = "item", default = "ice", order = "d" },
  },
}

local slots = {}
for i = 1, 8 do
  slots[i] = { count = i * 3, name = "slot" .. i }
end

local ticks = 0
local history = {}

local function fullest()
  local best, most = nil, -1
  for i = 1, #slots do
    local s = slots[i]
    if s.count > most then
      best, most = s, s.count
    end
  end
  return best
end

local function remember(value)
  history[#history + 1] = value
  if #history > 16 then
    table.remove(history, 1)
  end
end

function main()
  ticks = ticks + 1
  for i = 1, #slots do
    local s = slots[i]
    s.count = (s.count * 7 + ticks) % 101
  end
  local best = fullest()
  remember(best.count)
  local sum = 0
  for i = 1, #history do
    sum = sum + history[i]
  end
  if sum > 400 then
    slots[1].count = 0
  end
  return best.name
end
)";

struct ScriptBench {
  ScriptBench() {
    game = std::make_unique<Game>();
    game->init();
    game->controlPanelAPI.scripts["bench.lua"] = ControlPanelAPI::Script{fiftyLines, 1, false};
  }
  ~ScriptBench() { game.reset(); }
  lua_State* L() { return game->controlPanelAPI.L; }
};

// What a panel's boot does in the state: read the gui, run the script again
// and keep references to its main and environment.
void BM_ScriptBoot50Lines(benchmark::State& state) {
  ScriptBench b;
  lua_State* L = b.L();
  for (auto _ : state) {
    Result<nlohmann::json> gui = game->controlPanelAPI.scriptGUI("bench.lua");
    benchmark::DoNotOptimize(gui.ok);
    int main = 0, env = 0;
    scriptRun(L, "bench.lua", [&]() -> Result<std::string> {
      lua_getfield(L, -1, "main");
      main = lua_ref(L, -1);
      lua_pop(L, 1);
      env = lua_ref(L, -1);
      return {true, ""};
    });
    lua_unref(L, main);
    lua_unref(L, env);
  }
}
BENCHMARK(BM_ScriptBoot50Lines)->Unit(benchmark::kMicrosecond);

// A reference to the main of the stored script, run once.
int mainOf(lua_State* L, const char* script) {
  int main = 0;
  scriptRun(L, script, [&]() -> Result<std::string> {
    lua_getfield(L, -1, "main");
    main = lua_ref(L, -1);
    lua_pop(L, 1);
    return {true, ""};
  });
  return main;
}

// One call of a booted script's main, as the panel step makes it each tick.
void BM_ScriptMainCall(benchmark::State& state) {
  ScriptBench b;
  lua_State* L = b.L();
  int main = mainOf(L, "bench.lua");
  for (auto _ : state) {
    lua_getref(L, main);
    if (scriptCall(L, 0, 0) != 0) state.SkipWithError(("main failed: " + luaText(L, -1)).c_str());
  }
  lua_unref(L, main);
}
BENCHMARK(BM_ScriptMainCall);

// How long an endless loop runs until the budget stops it: plain, and with
// every iteration raising and catching an error.
void BM_ScriptEndlessLoopStopped(benchmark::State& state) {
  ScriptBench b;
  lua_State* L = b.L();
  const char* source = state.range(0) ? "while true do pcall(error) end" : "while true do end";
  game->controlPanelAPI.scripts["spin.lua"] = ControlPanelAPI::Script{source, 1, false};
  for (auto _ : state) {
    Result<std::string> r = scriptRun(L, "spin.lua", [] { return Result<std::string>{true, ""}; });
    if (r.ok) state.SkipWithError("the loop was not stopped");
  }
}
BENCHMARK(BM_ScriptEndlessLoopStopped)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A 50-line panel script that uses the api as players do: its fields, the
// buildings beside it, and signals on both networks.
const char* fiftyLinesPanel = R"(
gui = {
  title = "Relay",
  description = "Counts what passes and tells the others.",
  fields = {
    signal = { title = "Signal", type = "string", default = "load", order = "a" },
    limit = { title = "Limit", type = "integer", default = 4, order = "b" },
    on = { title = "Enabled", type = "boolean", default = true, order = "c" },
  },
}

local seen = {}
local ticks = 0

local function count(contents)
  local n = 0
  for _, c in pairs(contents) do
    n = n + c
  end
  return n
end

local function average()
  local sum = 0
  for i = 1, #seen do
    sum = sum + seen[i]
  end
  return #seen > 0 and sum / #seen or 0
end

function main()
  ticks = ticks + 1
  local f = api.gui_fields()
  if not f.on then return end
  local here = 0
  for _, id in ipairs(api.entities_adjacent()) do
    here = here + count(api.entity_contents(id))
    if api.entity_state(id) == "occupied" then here = here + 1 end
  end
  seen[#seen + 1] = here
  if #seen > f.limit then table.remove(seen, 1) end
  api.wifi_send(f.signal, here)
  api.lan_send(f.signal, here)
  local heard = api.lan_recv(f.signal) + api.wifi_recv(f.signal)
  for name, value in pairs(api.lan_signals()) do
    heard = heard + value
  end
  api.color(math.floor(average() * 16) + heard)
end
)";

// Whole ticks of a small world with 200 panels, each beside a belt loaded
// with an item, cabled in pairs and within reach of one wifi tower; with
// scripts (range 1) or as bare network nodes (range 0).
void BM_TickTwoHundredScriptedPanels(benchmark::State& state) {
  ScriptBench b;
  Game& g = *game;
  Surface& s = g.surface;
  g.controlPanelAPI.scripts["relay.lua"] = ControlPanelAPI::Script{fiftyLinesPanel, 1, false};
  Handle<Item> ice = g.findItem("ice");
  s.create(g.getSpec("wifi_tower")).move(P2(fixed(20), fixed(-4)), fixed(0));
  ControlPanel previous;
  for (int i = 0; i < 200; i++) {
    P2 at(fixed(i % 20 * 2) + fixed(0.5), fixed(i / 20 * 3) + fixed(0.5));
    ControlPanel p = s.create(g.getSpec("control_panel")).controlPanel();
    p.move(at, fixed(0));
    if (state.range(0)) p.record->script = "relay.lua";
    if (i % 2) p.link(previous);
    previous = p;
    Entity belt = s.create(g.getSpec("belt"));
    belt.move(at + P2(fixed(0), fixed(1)), fixed(0));
    belt.belt().record->item = ice;
  }
  for (int t = 0; t < 3; t++) g.update();
  uint64_t before = luauUnitsSpent(b.L());
  for (auto _ : state) g.update();
  size_t running = 0;
  for (const ControlPanelRecord& p : s.pools.controlPanels.vals()) running += p.running ? 1 : 0;
  if (state.range(0) && running != 200) state.SkipWithError("not every panel runs its script");
  state.counters["running"] = double(running);
  // What a 50-line script spends of its budget a tick.
  state.counters["unitsPerPanel"] = double(luauUnitsSpent(b.L()) - before) / double(state.iterations()) / 200;
}
BENCHMARK(BM_TickTwoHundredScriptedPanels)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// What the tick's bound reads for each budget of a tick: the thread's
// processor time (a system call) once, the steady clock twice.
void BM_TickClockReads(benchmark::State& state) {
  for (auto _ : state) {
    if (state.range(0)) benchmark::DoNotOptimize(threadClock());
    else benchmark::DoNotOptimize(std::chrono::steady_clock::now());
  }
  state.SetLabel(state.range(0) ? "thread processor time" : "steady clock");
}
BENCHMARK(BM_TickClockReads)->Arg(0)->Arg(1);

// Ways to spend a budget: each body runs N rounds of something, N chosen so
// that one call of main spends nearly the whole budget.
struct Spender {
  const char* name;
  const char* setup;  // top level, before main
  const char* body;   // main's body
  // Work no count sees (or sees too cheaply): panels may stop by time, their
  // own call's or their tick's.
  bool unseen = false;
};

// A table constructor of 4,096 constant keys: a keyed part of 64 KiB copied
// in one instruction.
const std::string constantTable = [] {
  std::string t = "{";
  for (int i = 0; i < 4096; i++) t += "k" + std::to_string(i) + "=1,";
  return t + "}";
}();
const std::string constantTableBody =
    "for i = 1, N do local t = " + constantTable + " for j = 1, 200 do local x = z + 0 end end";
const char* const chainOf99 =
    "local t = {} top = t for i = 1, 99 do local n = {} setmetatable(t, {__index = n, __newindex = n}) t = n end";

const Spender spenders[] = {
    {"loop", "", "local x = 0 for i = 1, N do x = x + i end"},
    {"tables", "", "for i = 1, N do local t = {i, i} end"},
    {"strings", "local s = string.rep('x', 400)", "for i = 1, N do local t = s .. i end"},
    {"longest strings", "local s = string.rep('x', 512) local u = s .. ''", "for i = 1, N do local t = s .. '' end"},
    {"patterns", "local s = string.rep('a', 20)", "for i = 1, N do s:find('.-.-b') end"},
    {"errors", "", "for i = 1, N do pcall(error) end"},
    {"library", "local s = string.rep('x', 512)", "for i = 1, N do local u = s:upper() end"},
    {"varargs", "local t = {} for i = 1, 250 do t[i] = i end",
     "local function f(...) for i = 1, N do local n = select('#', ...) end end f(table.unpack(t))"},
    // As deep as a function's ... may grow.
    {"growing varargs", "local function g(n, ...) if n == 0 then return end return g(n - 1, n, ...) end",
     "for i = 1, N do g(255) end"},
    // The dearest way found for each library function.
    {"gsub replacement", "local s, r = string.rep('b', 8), string.rep('%0', 256)",
     "for i = 1, N do string.gsub(s, '', r) end"},
    {"pattern set", "local s, p = string.rep('b', 8), '[' .. string.rep('a', 510) .. ']'",
     "for i = 1, N do string.find(s, p) end"},
    {"format", "", "for i = 1, N do string.format('%99.99f', 1e308) end"},
    {"next", "local t = table.create(4000) t[4000] = true", "for i = 1, N do next(t) end"},
    {"pairs", "local t = table.create(4000) t[4000] = true", "for i = 1, N do for k in pairs(t) do end end"},
    {"table.clear", "local t = table.create(4000)", "for i = 1, N do table.clear(t) end"},
    {"tonumber", "local z = string.rep('1', 300) .. 'e-420'", "for i = 1, N do tonumber(z) end"},
    {"tonumber short", "local z = '1e-320'", "for i = 1, N do tonumber(z) end"},
    {"math.floor", "local z = '1e-320'", "for i = 1, N do math.floor(z) end"},
    {"sort", "local s = string.rep('a', 512) t = {} for i = 1, 12 do t[i] = s end", "for i = 1, N do table.sort(t) end"},
    {"string compare", "local a, b = string.rep('a', 512), string.rep('a', 511) .. 'b'",
     "for i = 1, N do local c = a < b end"},
    // Keeps 500 long strings alike but for a few bytes, makes a new one and
    // the oldest again each round: a hash that misses those bytes chains
    // them all together. Each panel's strings are its own.
    {"colliding strings",
     "local id = tostring({}) local a = string.rep('a', 500) local held, c = {}, 0\n"
     "local function make(j) return id .. a:sub(1, 200) .. string.format('%06d', j) .. a:sub(207 + #id) end",
     "for i = 1, N do c = c + 1 held[c % 500 + 1] = make(c) local again = make(c - 499) end"},
    // Starts over at 32,768 entries, so that 200 panels stay within the
    // memory cap however many ticks run.
    {"table growth", "t = {}", "local n = #t if n >= 32768 then t, n = {}, 0 end for i = n + 1, n + N do t[i] = i end"},
    // A metamethod that calls itself N deep and raises an error at the
    // bottom, caught: the error unwinds every level.
    {"metamethod recursion",
     "local t = setmetatable({}, {__index = function(t, k) if k == 0 then error('bottom') end return t[k - 1] end})\n"
     "local function descend() return t[N] end",
     "pcall(descend)"},
    // Strings at the cap made outside the shared buffer, and from it with
    // numbers written in.
    {"utf8.char at the cap", "local c = {} for i = 1, 128 do c[i] = 0x10FFFF end",
     "for i = 1, N do local s = utf8.char(table.unpack(c)) end"},
    {"numbers into a string at the cap", "local s = string.rep('x', 490)",
     "for i = 1, N do local t = s .. i .. 1.25 end"},
    // Work inside single instructions, and what counts saw too cheaply.
    {"constant tables and numerals", "local z = string.rep('5', 500) .. 'e-800'", constantTableBody.c_str(), true},
    {"tiny numeral arithmetic", "local z = '1e-320'", "local x for i = 1, N do x = z + 0 end", true},
    {"long numeral arithmetic", "local z = string.rep('5', 500) .. 'e-800'", "local x for i = 1, N do x = z + 0 end",
     true},
    {"numeral for", "local z = string.rep('5', 500) .. 'e-800'", "for i = 1, N do for j = z, z do end end", true},
    {"numeral minus", "local z = string.rep('5', 500) .. 'e-800'", "local x for i = 1, N do x = -z end", true},
    {"numeral modulo", "local z = string.rep('5', 500) .. 'e-800'", "local x for i = 1, N do x = z % 7 end", true},
    {"hex numeral arithmetic", "local z = '0x' .. string.rep('f', 510)", "local x for i = 1, N do x = z + 0 end", true},
    {"hex tonumber", "local z = '0x' .. string.rep('f', 510)", "for i = 1, N do tonumber(z) end"},
    {"index chain", chainOf99, "local x for i = 1, N do x = top.missing end", true},
    {"newindex chain", chainOf99, "for i = 1, N do top.k = i end", true},
    {"numbers joined", "local f = 1 / 3", "local s for i = 1, N do s = f .. f .. f .. f .. f .. f .. f .. f end", true},
    {"integers joined", "", "local s for i = 1, N do s = i .. i .. i .. i .. i .. i .. i .. i end", true},
    {"tiny numbers joined", "local f = 1e-300",
     "local s for i = 1, N do s = f .. f .. f .. f .. f .. f .. f .. f end", true},
    {"numbers by tostring", "local f = 1e-300", "local s for i = 1, N do s = tostring(f) end", true},
    // Numbers the library functions write as text.
    {"numbers by table.concat", "local t = {} for i = 1, 20 do t[i] = 1e-300 end",
     "for i = 1, N do local s = table.concat(t) end"},
    {"numbers by table.concat, refused", "local t = {} for i = 1, 60 do t[i] = 1e-300 end",
     "for i = 1, N do pcall(table.concat, t) end"},
    {"number separator of table.concat", "local t = {'a', 'b', 'c'}",
     "for i = 1, N do local s = table.concat(t, 1e-300) end"},
    {"string.len of a number", "local f = 1e-300", "for i = 1, N do local n = string.len(f) end"},
    {"string.upper of a number", "local f = 1e-300", "for i = 1, N do local s = string.upper(f) end"},
    {"string.rep of a number", "local f = 1e-300", "for i = 1, N do local s = string.rep(f, 20) end"},
    {"string.byte of a number", "local f = 1e-300", "for i = 1, N do local b = string.byte(f) end"},
    {"string.find of a number", "local f = 1e-300", "for i = 1, N do string.find(f, 'x', 1, true) end"},
    {"string.format %s of numbers", "local f = 1e-300",
     "for i = 1, N do local s = string.format('%s%s%s%s', f, f, f, f) end"},
    {"string.format %s of numbers by __tostring",
     "local t = setmetatable({}, {__tostring = function() return 1e-300 end})",
     "for i = 1, N do local s = string.format('%s%s%s%s', t, t, t, t) end"},
    {"string.gsub replaced by numbers", "local s, r = string.rep('x', 20), {x = 1e-300}",
     "for i = 1, N do string.gsub(s, 'x', r) end"},
    {"utf8.len of a number", "local f = 1e-300", "for i = 1, N do local n = utf8.len(f) end"},
    {"tonumber of a number in base 16", "local f = 1e-300", "for i = 1, N do local n = tonumber(f, 16) end"},
    // 2^15 entries each, so that 200 panels stay within the memory cap.
    {"rehash of an array part", "t = table.create(2^15, true) k = 0",
     "for i = 1, N do k = k + 1 t[-k] = true t[-k] = nil end", true},
};

std::string spenderScript(const Spender& sp, long n) {
  return "N = " + std::to_string(n) + "\n" + sp.setup + "\nfunction main()\n" + sp.body + "\nend\n";
}

// Units one call of main spends with n rounds, or -1 when the call fails.
long unitsOf(lua_State* L, const Spender& sp, long n) {
  game->controlPanelAPI.scripts["calibrate.lua"] = ControlPanelAPI::Script{spenderScript(sp, n), int(n), false};
  int main = mainOf(L, "calibrate.lua");
  lua_getref(L, main);
  uint64_t before = luauUnitsSpent(L);
  int status = scriptCall(L, 0, 0);
  uint64_t spent = luauUnitsSpent(L) - before;
  lua_settop(L, 0);
  lua_unref(L, main);
  return status == 0 ? long(spent) : -1;
}

// The largest round count whose call spends at most 90% of the budget (a
// call is counted in steps of the hook, so it may run a little more).
long calibrate(lua_State* L, const Spender& sp) {
  long lo = 1, hi = 1 << 20;
  while (lo < hi) {
    long mid = (lo + hi + 1) / 2;
    long units = unitsOf(L, sp, mid);
    if (units >= 0 && units <= scriptBudget * 90 / 100)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

// Whole ticks of a world of 200 panels (or one, range 1) whose scripts
// spend nearly all their budget every tick, one way of spending per run.
void BM_TickTwoHundredPanelsAtTheirBudget(benchmark::State& state) {
  ScriptBench b;
  Game& g = *game;
  Surface& s = g.surface;
  const Spender& sp = spenders[state.range(0)];
  long rounds = calibrate(b.L(), sp);
  g.controlPanelAPI.scripts["spend.lua"] = ControlPanelAPI::Script{spenderScript(sp, rounds), 1, false};
  const int panels = int(state.range(1));
  for (int i = 0; i < panels; i++) {
    ControlPanel p = s.create(g.getSpec("control_panel")).controlPanel();
    p.move(P2(fixed(i % 20 * 2) + fixed(0.5), fixed(i / 20 * 3) + fixed(0.5)), fixed(0));
    p.record->script = "spend.lua";
  }
  for (int t = 0; t < 3; t++) g.update();
  uint64_t before = luauUnitsSpent(b.L());
  // The processor time of every thread: on a busy machine the real time of
  // a tick says more about the others' work than about the scripts.
  std::clock_t cpu = std::clock();
  std::vector<double> tickMs;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    g.update();
    tickMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  cpu = std::clock() - cpu;
  size_t running = 0;
  std::string stopped;
  for (const ControlPanelRecord& p : s.pools.controlPanels.vals()) {
    running += p.running ? 1 : 0;
    if (!p.running && stopped.empty()) stopped = p.log.empty() ? "" : p.log.back().text;
  }
  if (running != size_t(panels) && !sp.unseen) state.SkipWithError(("a panel stopped: " + stopped).c_str());
  state.counters["running"] = double(running);
  // The median real time of ticks 10 to 29 (the first three ran before).
  if (tickMs.size() >= 27) {
    std::vector<double> late(tickMs.begin() + 6, tickMs.begin() + 26);
    std::nth_element(late.begin(), late.begin() + 10, late.end());
    state.counters["medianMs10to29"] = late[10];
  }
  state.counters["cpuMsPerTick"] = 1000.0 * double(cpu) / CLOCKS_PER_SEC / double(state.iterations());
  // What a tick allows each budget: twice this.
  state.counters["dearestBudgetMs"] = double(scriptDearestBudgetNanoseconds()) / 1e6;
  state.SetLabel(sp.name);
  state.counters["rounds"] = double(rounds);
  state.counters["unitsPerTick"] =
      benchmark::Counter(double(luauUnitsSpent(b.L()) - before) / double(state.iterations()));
  state.counters["ticksPerSecond"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TickTwoHundredPanelsAtTheirBudget)
    ->ArgsProduct({benchmark::CreateDenseRange(0, int(std::size(spenders)) - 1, 1), {1, 200}})
    ->Iterations(27)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A panel's recent time per counted unit, in what the dearest counted work
// takes one.
double timePerUnit(const RecentScripts& r) {
  const double units = double(r.units) + double(r.budgets) * unitsUncharged / tickParts;
  return units > 0 ? double(r.nanoseconds) * scriptBudget / units / double(scriptDearestBudgetNanoseconds()) : 0.0;
}

// A tick each iteration; the counters give the mean real time of the ticks
// from `from` on, and of their scripts' processor time.
void tickAndNoteLate(benchmark::State& state, Game& g, size_t from) {
  std::vector<double> tickMs, scriptMs;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    g.update();
    tickMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    scriptMs.push_back(double(luauTickTime(g.controlPanelAPI.L)) / 1e6);
  }
  auto meanOfLate = [from](const std::vector<double>& v) {
    if (v.size() <= from) return 0.0;
    double sum = 0;
    for (size_t t = from; t < v.size(); t++) sum += v[t];
    return sum / double(v.size() - from);
  };
  const std::string ticks = std::to_string(from) + "to" + std::to_string(tickMs.size() - 1);
  state.counters["meanMs" + ticks] = meanOfLate(tickMs);
  state.counters["scriptsMs" + ticks] = meanOfLate(scriptMs);
}

// Panels whose calls are dear only now and then: a 99-deep chain of
// __index tables walked 950 times, work no count sees, on every 2nd, 3rd or
// 7th call, or on calls picked at random (range 0), in range(1) panels, for
// 120 ticks. The tick's bound judges each by its recent cost: the mean of
// ticks 20 to 119 stays within the allowance.
const char* const dearNowAndThen[] = {"calls % 2 == 0", "calls % 3 == 0", "calls % 7 == 0", "math.random() < 0.5"};

void BM_PanelsDearNowAndThen(benchmark::State& state) {
  ScriptBench b;
  scriptSettleDearestBudget();
  Game& g = *game;
  Surface& s = g.surface;
  const char* when = dearNowAndThen[state.range(0)];
  g.controlPanelAPI.scripts["dear.lua"] = ControlPanelAPI::Script{
      std::string(chainOf99) + "\ncalls = 0\nfunction main() calls = calls + 1 if " + when +
          " then local x for i = 1, 950 do x = top.missing end end end",
      1, false};
  const int panels = int(state.range(1));
  for (int i = 0; i < panels; i++) {
    ControlPanel p = s.create(g.getSpec("control_panel")).controlPanel();
    p.move(P2(fixed(i % 20 * 2) + fixed(0.5), fixed(i / 20 * 3) + fixed(0.5)), fixed(0));
    p.record->script = "dear.lua";
  }
  tickAndNoteLate(state, g, 20);
  size_t running = 0;
  double least = 1e9;
  for (const ControlPanelRecord& p : s.pools.controlPanels.vals()) {
    running += p.running ? 1 : 0;
    least = std::min(least, timePerUnit(p.recent));
  }
  state.counters["allowanceMs"] = double(scriptTickAllowance(b.L(), size_t(panels))) / 1e6;
  state.counters["running"] = double(running);
  state.counters["leastTimePerUnit"] = least;
  state.SetLabel(when);
}
BENCHMARK(BM_PanelsDearNowAndThen)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 200}})
    ->Iterations(120)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Memory-hungry scripts in 200 panels, run until every panel has stopped:
// the peak of the process above where it started, and the most the script
// state held, against its cap. Range 0: scripts that keep more every tick
// within their budget; range 1: scripts that ask for gigabytes at once.
void BM_MemoryHungryPanels(benchmark::State& state) {
  ScriptBench b;
  Game& g = *game;
  Surface& s = g.surface;
  const char* keeper =
      "keep = {}\nfunction main() for i = 1, 20 do keep[#keep + 1] = string.rep('x', 900) .. api.id() .. ':' .. #keep "
      "end end";
  const char* greedy[] = {
      "function main() local a = string.rep('x', 2^30) local b = a .. 'y' end",
      "function main() t = {table.create(2^26, true), table.create(2^26, true), table.create(2^26, true)} end",
      "keep = {}\nfunction main() for i = 1, 100000 do keep[#keep + 1] = {} end end",
      "function main() print(string.rep('z', 2^24)) end",
  };
  for (int i = 0; i < 4; i++)
    g.controlPanelAPI.scripts["hungry" + std::to_string(i) + ".lua"] =
        ControlPanelAPI::Script{state.range(0) ? greedy[i] : keeper, 1, false};
  for (int i = 0; i < 200; i++) {
    ControlPanel p = s.create(g.getSpec("control_panel")).controlPanel();
    p.move(P2(fixed(i % 20 * 2) + fixed(0.5), fixed(i / 20 * 3) + fixed(0.5)), fixed(0));
    p.record->script = "hungry" + std::to_string(i % 4) + ".lua";
  }
  resetPeak();
  double start = peakMiB();
  size_t most = 0;
  int ticks = 0;
  for (auto _ : state) {
    for (bool anyRunning = true; anyRunning && ticks < 1000; ticks++) {
      g.update();
      most = std::max(most, luauMemoryUsed(b.L()));
      anyRunning = false;
      for (const ControlPanelRecord& p : s.pools.controlPanels.vals()) anyRunning |= p.running || p.firstboot;
    }
  }
  state.counters["ticks"] = ticks;
  state.counters["peakAboveStartMiB"] = peakMiB() - start;
  state.counters["stateMostMiB"] = double(most) / (1 << 20);
  state.counters["stateCapMiB"] = double(scriptMemoryCap >> 20);
  state.counters["stateAfterMiB"] = double(luauMemoryUsed(b.L())) / (1 << 20);
}
BENCHMARK(BM_MemoryHungryPanels)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One panel grows a table by 400 string keys a tick to a million: the ticks
// in all, and the slowest, the one whose keyed part moves from 524,288
// nodes to 1,048,576 (the processor time of every thread).
void BM_TableOfAMillionStringKeys(benchmark::State& state) {
  ScriptBench b;
  Game& g = *game;
  g.controlPanelAPI.scripts["keys.lua"] = ControlPanelAPI::Script{
      "t, n = {}, 0\nfunction main() for i = n + 1, n + 400 do t['key ' .. i] = i end n = n + 400 api.color(n) end",
      1, false};
  ControlPanel p = g.surface.create(g.getSpec("control_panel")).controlPanel();
  p.move(P2(fixed(0.5), fixed(0.5)), fixed(0));
  p.record->script = "keys.lua";
  double slowest = 0, total = 0;
  uint32_t slowestAt = 0;
  for (auto _ : state) {
    while (p.record->color < 1'000'000u && (p.record->running || p.record->firstboot)) {
      std::clock_t cpu = std::clock();
      g.update();
      double ms = 1000.0 * double(std::clock() - cpu) / CLOCKS_PER_SEC;
      total += ms;
      if (ms > slowest) slowest = ms, slowestAt = p.record->color;
    }
  }
  if (!p.record->running) state.SkipWithError("the panel stopped");
  state.counters["slowestTickMs"] = slowest;
  state.counters["slowestTickKeys"] = slowestAt;
  state.counters["allTicksMs"] = total;
}
BENCHMARK(BM_TableOfAMillionStringKeys)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// A gui whose fields hold one field table n times and whose one options
// table holds one 1,000-byte string n times: a read that copied everything
// would copy n x n x 1,000 bytes.
std::string hostileGui(int n) {
  auto times = [n](const std::string& name) {
    std::string list;
    for (int i = 0; i < n; i++) list += name + ",";
    return "{" + list + "}";
  };
  return "local s = string.rep('x', 1000)\n"
         "local f = {title = 'F', type = 'string', default = 'x', options = " + times("s") + "}\n"
         "gui = {title = 'Hostile', description = 'd', fields = " + times("f") + "}\nfunction main() end\n";
}

// The tick in which panels with the hostile gui (n = 300) boot: its time and
// the process's peak memory above where it started. Range: the panels.
void BM_HostileGuiBoot(benchmark::State& state) {
  ScriptBench b;
  Game& g = *game;
  Surface& s = g.surface;
  g.controlPanelAPI.scripts["hostile-gui.lua"] = ControlPanelAPI::Script{hostileGui(300), 1, false};
  for (int i = 0; i < state.range(0); i++) {
    ControlPanel p = s.create(g.getSpec("control_panel")).controlPanel();
    p.move(P2(fixed(i % 20 * 2) + fixed(0.5), fixed(i / 20 * 3) + fixed(0.5)), fixed(0));
    p.record->script = "hostile-gui.lua";
  }
  resetPeak();
  double start = peakMiB();
  for (auto _ : state) g.update();
  state.counters["peakAboveStartMiB"] = peakMiB() - start;
  size_t running = 0;
  for (const ControlPanelRecord& p : s.pools.controlPanels.vals()) running += p.running ? 1 : 0;
  state.counters["running"] = double(running);
}
BENCHMARK(BM_HostileGuiBoot)->Arg(1)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A frame's script list of the operate and scripts windows while the store
// holds the hostile gui beside the built-in scripts.
void BM_ScriptListWithHostileGui(benchmark::State& state) {
  ScriptBench b;
  game->controlPanelAPI.scripts["hostile-gui.lua"] = ControlPanelAPI::Script{hostileGui(300), 1, false};
  resetPeak();
  double start = peakMiB();
  for (auto _ : state) benchmark::DoNotOptimize(scriptList().size());
  state.counters["peakAboveStartMiB"] = peakMiB() - start;
}
BENCHMARK(BM_ScriptListWithHostileGui)->Unit(benchmark::kMillisecond)->UseRealTime();

// Resident memory once the 50k reference world, loaded on a thread of its
// own as the game loads a save, is freed again: with the scripts' state
// keeping its own large blocks and the rest of the game's memory left to
// glibc's defaults (0), and with the process-wide thresholds the scripts
// once set instead (1). Each is measured in a fresh process: a fork would
// inherit the thresholds glibc has already raised for itself.
// TALLOWFERN_MALLOC_THRESHOLDS=1 runs the benchmarks under the process-wide
// malloc thresholds the scripts once set, to compare with glibc's defaults.
[[maybe_unused]] const bool oldThresholds = std::getenv("TALLOWFERN_MALLOC_THRESHOLDS") &&
                                            mallopt(M_MMAP_THRESHOLD, 32 << 20) &&
                                            mallopt(M_TRIM_THRESHOLD, int(scriptMemoryCap));

// The measurement in the fresh process: resident memory before, after, and
// the entities loaded, written to the pipe the environment names.
void BM_ResidentProbe(benchmark::State& state) {
  for (auto _ : state) {
    double out[3] = {residentMiB(), 0, 0};
    game = std::make_unique<Game>();
    game->init();
    bool loaded = false;
    std::thread([&] { loaded = game->load(); }).join();
    out[2] = loaded ? double(game->surface.pools.entities.size()) : 0;
    game.reset();
    out[1] = residentMiB();
    if (write(std::atoi(std::getenv("TALLOWFERN_RESIDENT_FD")), out, sizeof out) != sizeof out) std::_Exit(1);
  }
}
[[maybe_unused]] const bool residentProbe =
    std::getenv("TALLOWFERN_RESIDENT_FD") && benchmark::RegisterBenchmark("BM_ResidentProbe", BM_ResidentProbe);

void BM_ResidentAfterALoadIsFreed(benchmark::State& state) {
  static const bool saved = [] {
    privateFolder();
    Game& g = reference::newWorld();
    reference::buildFactory(g, 50000);
    // Saved, each warehouse holds what one takes without upgrades, as a
    // load asks.
    const int capacity = Increments().warehouseCapacity;
    for (WarehouseRecord& w : g.surface.pools.warehouses.vals())
      for (Stack& st : w.stacks) st.count = std::min(st.count, capacity * st.item->stackSize);
    const bool written = !g.save().empty();
    game.reset();
    return written;
  }();
  if (!saved) state.SkipWithError("the world was not saved");
  double figures[3] = {0, 0, 0};  // before, after, entities
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) state.SkipWithError("no pipe");
    pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      setenv("TALLOWFERN_RESIDENT_FD", std::to_string(fds[1]).c_str(), 1);
      if (state.range(0) == 1)
        setenv("TALLOWFERN_MALLOC_THRESHOLDS", "1", 1);
      else
        unsetenv("TALLOWFERN_MALLOC_THRESHOLDS");
      if (int quiet = open("/dev/null", O_WRONLY); quiet >= 0) dup2(quiet, 1);
      execl("/proc/self/exe", "tallowfern-bench", "--benchmark_filter=^BM_ResidentProbe$", nullptr);
      std::_Exit(1);
    }
    close(fds[1]);
    if (read(fds[0], figures, sizeof figures) != sizeof figures) state.SkipWithError("the probe gave no figures");
    close(fds[0]);
    waitpid(child, nullptr, 0);
  }
  if (figures[2] == 0) state.SkipWithError("load failed");
  state.counters["residentBeforeMiB"] = figures[0];
  state.counters["residentAfterMiB"] = figures[1];
  state.counters["keptMiB"] = figures[1] - figures[0];
}
BENCHMARK(BM_ResidentAfterALoadIsFreed)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// The real watchdog with its limit lowered to 20 microseconds stops range(0)
// calls in a row, each of a chunk loaded just before it, the shapes of
// unseen work in turn: every one must end stopped, by time (or, where the
// system held the watchdog's thread back for the whole budget, by count; a
// hook LuaJIT no longer called would stop neither). Also counted: the
// processor and real time of a call, the mean and the slowest.
void BM_WatchdogStops(benchmark::State& state) {
  lua_State* L = luauNewState();
  luauSetTimeLimit(L, 20);
  uint64_t calls = 0, byTime = 0, byCount = 0;
  double cpuSum = 0, cpuMost = 0, realSum = 0, realMost = 0;
  for (auto _ : state) {
    for (long i = 0; i < state.range(0); i++) {
      const char* source = unseenWork[size_t(i) % std::size(unseenWork)];
      if (luau_load(L, "=spin", source, std::strlen(source), 0) != 0) {
        state.SkipWithError("a chunk did not load");
        break;
      }
      const int64_t cpuFrom = threadClock();
      const auto realFrom = std::chrono::steady_clock::now();
      if (scriptCall(L, 0, 0) != 0) {
        const std::string message = luaText(L, -1);
        byTime += message.find(scriptTimeMessage) != std::string::npos;
        byCount += message.find("ran too long") != std::string::npos;
      }
      const double cpu = double(threadClock() - cpuFrom) / 1e3;
      const double real = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - realFrom).count();
      cpuSum += cpu;
      realSum += real;
      cpuMost = std::max(cpuMost, cpu);
      realMost = std::max(realMost, real);
      calls++;
      lua_settop(L, 0);
    }
  }
  if (byTime + byCount != calls) state.SkipWithError("a call was not stopped");
  state.counters["calls"] = double(calls);
  state.counters["stoppedByTime"] = double(byTime);
  state.counters["stoppedByCount"] = double(byCount);
  state.counters["cpuUsMean"] = cpuSum / double(std::max<uint64_t>(calls, 1));
  state.counters["cpuUsMost"] = cpuMost;
  state.counters["realUsMean"] = realSum / double(std::max<uint64_t>(calls, 1));
  state.counters["realUsMost"] = realMost;
  luauClose(L);
}
BENCHMARK(BM_WatchdogStops)->Arg(10'000)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The processor time of calls stopped by the build's own time limit: the
// slowest and the median of 40, for numerals turned into numbers, and for
// constant tables of 4,096 keys made between them (each a 64 KiB block).
void BM_CallStoppedByTime(benchmark::State& state) {
  ScriptBench b;
  lua_State* L = b.L();
  const std::string sources[] = {
      "local z = '1e-320' while true do local x = z + 0 end",
      "local z = string.rep('5', 500) .. 'e-800' while true do local x = z + 0 end",
      "local z = string.rep('5', 500) .. 'e-800' while true do local t = " + constantTable +
          " for i = 1, 200 do local x = z + 0 end end",
  };
  const std::string& source = sources[state.range(0)];
  luau_load(L, "=slow", source.data(), source.size(), 0);
  std::vector<double> ms;
  for (auto _ : state) {
    lua_pushvalue(L, 1);
    timespec from{}, to{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &from);
    int status = scriptCall(L, 0, 0);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &to);
    if (status == 0 || luaText(L, -1) != scriptTimeMessage) state.SkipWithError(("not stopped by time: " + luaText(L, -1)).c_str());
    lua_settop(L, 1);
    ms.push_back(double(to.tv_sec - from.tv_sec) * 1e3 + double(to.tv_nsec - from.tv_nsec) / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  state.counters["slowestMs"] = ms.back();
  state.counters["medianMs"] = ms[ms.size() / 2];
  state.counters["limitMs"] = double(luauTimeLimit(L)) / 1000;
}
BENCHMARK(BM_CallStoppedByTime)->DenseRange(0, 2)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

// Making range(0) states, each timed; meant to run on two cores beside a
// busy loop on each (taskset), where a new thread may wait seconds for its
// first turn: making a state must not wait for its watchdog's thread.
void BM_NewStates(benchmark::State& state) {
  std::vector<lua_State*> made;
  std::vector<double> ms;
  for (auto _ : state)
    for (long i = 0; i < state.range(0); i++) {
      const auto from = std::chrono::steady_clock::now();
      made.push_back(luauNewState());
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count());
    }
  for (lua_State* L : made) luauClose(L);
  std::sort(ms.begin(), ms.end());
  state.counters["slowestMs"] = ms.back();
  state.counters["medianMs"] = ms[ms.size() / 2];
}
BENCHMARK(BM_NewStates)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// range(0) panels of the honest kinds (honestKinds), for 5,000 ticks, with
// two threads spinning beside them (range(1) 1) or none: none may stop.
void BM_HonestPanelsBesideBusyLoops(benchmark::State& state) {
  ScriptBench b;
  scriptSettleDearestBudget();
  Game& g = *game;
  Surface& s = g.surface;
  const std::vector<std::string> kinds = honestKinds();
  for (size_t i = 0; i < kinds.size(); i++)
    g.controlPanelAPI.scripts["honest" + std::to_string(i) + ".lua"] = ControlPanelAPI::Script{kinds[i], 1, false};
  s.create(g.getSpec("wifi_tower")).move(P2(fixed(20), fixed(-4)), fixed(0));
  const int panels = int(state.range(0));
  for (int i = 0; i < panels; i++) {
    ControlPanel p = s.create(g.getSpec("control_panel")).controlPanel();
    p.move(P2(fixed(i % 20 * 2) + fixed(0.5), fixed(i / 20 * 3) + fixed(0.5)), fixed(0));
    p.record->script = "honest" + std::to_string(size_t(i) % kinds.size()) + ".lua";
  }
  std::unique_ptr<BusyLoops> busy;
  if (state.range(1)) busy = std::make_unique<BusyLoops>();
  constexpr int ticks = 5000;
  // The most time per counted unit a panel took lately, in what the
  // dearest counted work takes one: its scripts stop at four.
  double most = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    for (int t = 0; t < ticks; t++) {
      g.update();
      for (const ControlPanelRecord& p : s.pools.controlPanels.vals()) most = std::max(most, timePerUnit(p.recent));
    }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  busy.reset();
  state.counters["mostTimePerUnit"] = most;
  size_t running = 0;
  std::string stopped;
  for (const ControlPanelRecord& p : s.pools.controlPanels.vals()) {
    running += p.running ? 1 : 0;
    if (!p.running && stopped.empty()) stopped = p.script + ": " + (p.log.empty() ? "" : p.log.back().text);
  }
  if (running != size_t(panels)) state.SkipWithError(("an honest panel stopped, " + stopped).c_str());
  state.counters["running"] = double(running);
  state.counters["msPerTick"] = ms / ticks;
  state.counters["allowanceMs"] = double(scriptTickAllowance(b.L(), size_t(panels))) / 1e6;
}
BENCHMARK(BM_HonestPanelsBesideBusyLoops)
    ->ArgsProduct({{20, 200}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// range(0) panels whose boot walks the 99-deep chain 950 times, work no
// count sees, and then spends its budget: a boot that fails is tried again
// every tick. The tick's bound stops them, and a stopped one tries no more
// until its script changes: the mean tick of ticks 20 to 219 stays within
// what the tick allows.
void BM_PanelsFailingDearBoots(benchmark::State& state) {
  ScriptBench b;
  scriptSettleDearestBudget();
  Game& g = *game;
  Surface& s = g.surface;
  g.controlPanelAPI.scripts["boot.lua"] = ControlPanelAPI::Script{
      std::string(chainOf99) + "\nlocal x for i = 1, 950 do x = top.missing end while true do end\nfunction main() end",
      1, false};
  const int panels = int(state.range(0));
  for (int i = 0; i < panels; i++) {
    ControlPanel p = s.create(g.getSpec("control_panel")).controlPanel();
    p.move(P2(fixed(i % 40 * 2) + fixed(0.5), fixed(i / 40 * 3) + fixed(0.5)), fixed(0));
    p.record->script = "boot.lua";
  }
  tickAndNoteLate(state, g, 20);
  size_t held = 0;
  for (const ControlPanelRecord& p : s.pools.controlPanels.vals()) held += p.heldVersion ? 1 : 0;
  state.counters["allowanceMs"] = double(scriptTickAllowance(b.L(), size_t(panels))) / 1e6;
  state.counters["stopped"] = double(held);
  state.counters["bootsLastTick"] = double(luauTickBudgets(b.L()));
}
BENCHMARK(BM_PanelsFailingDearBoots)->Arg(200)->Arg(1000)->Iterations(220)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
