// The collector of a script state, which takes its steps between budgets
// only, and full collections for refused allocations.

#include "scripting/luau-sandbox.h"

#include <algorithm>
#include <cstdint>

namespace {

// The collector takes steps only here, between budgets, for what was
// allocated since its last step: at LuaJIT's own pace, a step for each KiB
// (it works through twice the bytes allocated) while a cycle is under way;
// budgets that allocate less wait for others to make up a KiB.
// It is stopped again after each step, as a step leaves it running.
// A cycle walks every live object, and a step at least one whole object:
// cycles run back to back would walk a state of large tables once every few
// KiB allocated (a tick of 200 panels growing tables spent 45 ms so). As
// LuaJIT paces itself, the next cycle begins when the heap has grown to
// twice what the last one found live, or half way from that to the cap.
// What was allocated while a cycle ran survived it, live or not: it does
// not count as live.
void cycleEnded(Sandbox& s) {
  const size_t live = s.used > s.cycleAllocated ? s.used - s.cycleAllocated : 0;
  s.cycling = false;
  s.nextCycle = live + std::min(live, (s.cap - std::min(live, s.cap)) / 2);
  s.cycleAllocated = 0;
}

}  // namespace

void collectorStep(Sandbox& s) {
  const size_t kb = s.allocatedSinceStep >> 10;
  if (kb == 0) return;
  s.allocatedSinceStep &= 1023;
  if (!s.cycling && s.used < s.nextCycle) return;
  s.cycling = true;
  s.cycleAllocated += kb << 10;
  if (lua_gc(s.L, LUA_GCSTEP, int(std::min<size_t>(kb, size_t(1) << 30)))) cycleEnded(s);
  lua_gc(s.L, LUA_GCSTOP, 0);
}

void collectAll(Sandbox& s) {
  lua_gc(s.L, LUA_GCCOLLECT, 0);
  lua_gc(s.L, LUA_GCSTOP, 0);
  s.allocatedSinceStep = 0;
  s.cycleAllocated = 0;
  cycleEnded(s);
}

uint64_t luauCollections(lua_State* L) { return sandbox(L).collections; }
void luauReleased(lua_State* L) { sandbox(L).released = true; }
