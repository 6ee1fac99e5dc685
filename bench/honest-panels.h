#pragma once
// Five kinds of panel script a player writes, and two threads spinning
// beside the tick: honest panels must run on however busy the other cores
// are. Shared by the tests and the benchmarks.

#include <atomic>
#include <cstdint>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

inline const char* const honestScripts[] = {
    // A status line.
    "ticks = 0\nfunction main() ticks = ticks + 1 local line = string.format('tick %d: %s at %.1f%%', ticks, "
    "'running', ticks % 100 / 3) api.color(#line) end",
    // A history of 100 values.
    "history = {}\nfunction main() history[#history + 1] = api.tick() % 97 if #history > 100 then "
    "table.remove(history, 1) end local sum = 0 for i = 1, #history do sum = sum + history[i] end api.color(sum) end",
    // A short list sorted with a comparator.
    "function main() local list = {} for i = 1, 12 do list[i] = {name = 'item' .. i, count = (i * 37 + api.tick()) "
    "% 50} end table.sort(list, function(a, b) return a.count > b.count end) api.color(list[1].count) end",
    // A line of 80 characters.
    "function main() local parts = {} for i = 1, 10 do parts[i] = string.format('%-7s', 'v' .. (api.tick() + i) % "
    "1000) end api.color(#table.concat(parts, ' ')) end",
    // A state machine reading wifi.
    "state, waited = 'idle', 0\nfunction main() local v = api.wifi_recv('load') if state == 'idle' then if v > 3 "
    "then state, waited = 'busy', 0 end elseif state == 'busy' then waited = waited + 1 if waited > 5 then state = "
    "'cool' end elseif v <= 3 then state = 'idle' end api.wifi_send('load', api.tick() % 7) api.color(#state) end",
};

// Panels whose calls grow stacks and take blocks, which a honest call pays
// for in spikes far above its usual time: coroutines made each call, each
// resumed into a 40-deep recursion that yields, the latest 30 kept; and a
// table filled with 200 entries a call whose older half is emptied.
inline std::string coroutinesKept(int perCall) {
  return "kept, slot = {}, 0\n"
         "local function deep(n) if n == 0 then coroutine.yield(n) return 0 end return deep(n - 1) + 1 end\n"
         "function main() for i = 1, " +
         std::to_string(perCall) +
         " do local co = coroutine.create(deep) coroutine.resume(co, 40) slot = slot % 30 + 1 kept[slot] = co end "
         "end";
}
inline const char* const tablesChurned =
    "t, first, last = {}, 1, 0\nfunction main() for i = 1, 200 do last = last + 1 t[last] = {last} end "
    "for i = 1, math.floor((last - first + 1) / 2) do t[first] = nil first = first + 1 end end";

// The honest kinds in all: the five above, 2 and 6 coroutines kept a call,
// and the churned table.
inline std::vector<std::string> honestKinds() {
  std::vector<std::string> kinds(std::begin(honestScripts), std::end(honestScripts));
  kinds.push_back(coroutinesKept(2));
  kinds.push_back(coroutinesKept(6));
  kinds.push_back(tablesChurned);
  return kinds;
}

// Two threads spinning while it lives.
struct BusyLoops {
  std::atomic<bool> stop{false};
  std::thread loops[2];
  BusyLoops() {
    for (std::thread& t : loops)
      t = std::thread([this] {
        volatile uint64_t n = 0;
        while (!stop.load(std::memory_order_relaxed)) n = n + 1;
      });
  }
  ~BusyLoops() {
    stop.store(true);
    for (std::thread& t : loops) t.join();
  }
  BusyLoops(const BusyLoops&) = delete;
  BusyLoops& operator=(const BusyLoops&) = delete;
};
