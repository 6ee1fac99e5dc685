// The budget of script calls: the units they may spend, counted by the
// count hook and charged by library code, the watchdog's time limit over
// their calls, and the depth of library calls back into scripts.

#include "scripting/luau-sandbox.h"

#include <algorithm>
#include <cstdint>

namespace {

const char* const budgetMessage = "script stopped: it ran too long without returning";
const char* const timeMessage = scriptTimeMessage;

// The count is set when a script call starts and never restarted while it
// runs, so every instruction is counted whatever else is charged meanwhile.
constexpr long hookStep = scriptHookStep;

// Script work between two collections made for refused allocations that no
// halt preceded: about a tick of 200 panels at their budget.
constexpr uint64_t collectionGap = 200 * uint64_t(scriptBudget);

// A function holds at most scriptResultsCap values through `...`: every use
// of them (select, a call passing them on, a table made of them) copies
// them all in one instruction, which no count sees, and a coroutine can
// keep tens of thousands across calls (8 ms a call of main once). The
// function running is looked at whenever the count hook fires: a hook on
// every call would cost every honest call, and values added to `...` take
// an instruction a few at a time, so none gets far past the cap unseen.
void checkVarargs(lua_State* L) {
  lua_Debug frame;
  if (!lua_getstack(L, 0, &frame) || !lua_getlocal(L, &frame, -(scriptResultsCap + 1))) return;
  lua_pop(L, 1);
  sandbox(L).raisedInHook = true;
  scriptError(L, "script stopped: a function was given more than %d values through ...", int(scriptResultsCap));
}

}  // namespace

void setHook(Sandbox& s, int count) { watchdogSetHook(s.watch, count); }

// Brings the count hook forward to the next instruction, from inside the
// one running; the hook then counts on in whole steps.
void hookAtNextInstruction(Sandbox& s) {
  if (s.early) return;
  s.early = true;
  setHook(s, 1);
}

void budgetHook(lua_State* L, lua_Debug*) {
  Sandbox& s = sandbox(L);
  if (!running(s)) return;
  s.current = L;
  s.raisedInHook = false;
  // No move spans two instructions.
  if (s.watch.pending.load(std::memory_order_relaxed)) s.watch.pending.store(0);
  if (watchdogStopped(s.watch)) raiseStop(s, L, timeMessage);
  // A firing brought forward counts as a whole step: fewer instructions
  // ran since the last one, and the count starts over.
  if (s.left > 0) {
    s.spent += uint64_t(std::min(hookStep, s.left));
    s.left -= hookStep;
  }
  if (s.left > 0) {
    if (s.early) {
      s.early = false;
      setHook(s, int(hookStep));
    }
    checkVarargs(L);
    return;
  }
  // From now on every instruction fails, so a pcall inside the script only
  // returns to code that fails at once.
  setHook(s, 1);
  raiseStop(s, L, budgetMessage);
}

// Takes units off the budget without raising: the allocator cannot. Once
// the budget is spent the hook stops the script at its next firing.
// Returns what it counted as spent.
uint64_t charge(Sandbox& s, long units) {
  if (!running(s) || units <= 0) return 0;
  uint64_t counted = uint64_t(std::max(0L, std::min(units, s.left)));
  s.spent += counted;
  s.left -= units;
  return counted;
}

void luauSetTimeLimit(lua_State* L, long microseconds) {
  sandbox(L).watch.limit.store(microseconds);
}
uint64_t luauUnitsSpent(lua_State* L) { return sandbox(L).spent; }
bool luauStopsAtNextInstruction(lua_State* L) { return sandbox(L).watch.countdown != nullptr; }
uint64_t luauStopsSent(lua_State* L) { return sandbox(L).watch.stops.load(); }
bool luauQuestionTimed(lua_State* L) {
  const Watchdog& w = sandbox(L).watch;
  return w.timed.load() == w.asked.load();
}
uint64_t luauCallsFailedFromOutside(lua_State* L) { return sandbox(L).failedFromOutside; }
long luauTimeLimit(lua_State* L) { return sandbox(L).watch.limit.load(); }

ScriptBudget::ScriptBudget(lua_State* L) : L(L) {
  Sandbox& s = sandbox(L);
  outermost = !s.armed;
  if (!outermost) return;
  s.armed = true;
  s.left = scriptBudget;
  s.refusedMemory = false;
  s.stopWhere[0] = 0;
  s.stopNoted = false;
}

ScriptBudget::~ScriptBudget() {
  if (!outermost) return;
  Sandbox& s = sandbox(L);
  s.armed = false;
  // The collections below are every script's garbage, no budget's time.
  if (s.watch.timing.load()) {
    watchdogEnd(s.watch);
    tickBudgetEnds(s);
  }
  // LuaJIT collects no garbage to make room for a refused allocation. The
  // room a halted script held comes back here at once, other garbage at
  // most once per collectionGap units of script work (a boot that never
  // fits is refused every tick), and either at most once a tick, however
  // many scripts are refused in it.
  if (s.refusedMemory && !s.collectedThisTick &&
      (s.released || s.spent - s.spentAtCollect >= collectionGap)) {
    collectAll(s);
    s.released = false;
    s.spentAtCollect = s.spent;
    s.collections++;
    s.collectedThisTick = true;
  }
  s.refusedMemory = false;
  collectorStep(s);
}

int scriptCall(lua_State* L, int nargs, int nresults) {
  ScriptBudget budget(L);
  Sandbox& s = sandbox(L);
  const bool outer = s.protectedDepth == 0;
  // In a tick, the budget's time counts from the end of the one before,
  // or from a fresh reading after the game's own work.
  if (outer && !s.watch.timing.load()) watchdogBegin(s.watch, tickBudgetBegins(s));
  if (s.left <= 0 || watchdogStopped(s.watch)) {
    if (outer && s.left > 0) s.failedFromOutside++;
    lua_pop(L, nargs + 1);
    s.explaining = true;
    lua_pushfstring(L, "%s%s", s.stopWhere, s.left <= 0 ? budgetMessage : timeMessage);
    s.explaining = false;
    return LUA_ERRRUN;
  }
  if (outer) {
    s.callDepth = 0;
    s.raisedInHook = false;
    s.refused = Refusal::none;
    s.current = L;
    setHook(s, int(hookStep));
  }
  s.protectedDepth++;
  int status = lua_pcall(L, nargs, nresults, 0);
  s.protectedDepth--;
  if (outer) {
    setHook(s, 0);
    s.early = false;
  }
  if (status != 0 && outer && (s.refusedMemory || watchdogStopped(s.watch))) s.failedFromOutside++;
  if (status != 0) explainRefusal(s, L, -1);
  return status;
}

void luauChargeInside(lua_State* L, long units) {
  Sandbox* s = sandboxOf(L);
  if (!s || !running(*s) || units <= 0) return;
  charge(*s, units);
  if (s->left <= 0) hookAtNextInstruction(*s);
}

void scriptCharge(lua_State* L, long units) {
  Sandbox& s = sandbox(L);
  if (!running(s)) return;
  charge(s, units);
  // Library loops charge as they go: they stop here past the deadline too.
  if (watchdogStopped(s.watch)) raiseStop(s, L, timeMessage);
  if (s.left > 0) return;
  raiseStop(s, L, budgetMessage);
}

ScriptCallDepth::ScriptCallDepth(lua_State* L) : L(L) {
  Sandbox& s = sandbox(L);
  if (s.callDepth >= scriptCallDepthCap)
    scriptError(L, "script stopped: library calls back into the script nested more than %d deep", scriptCallDepthCap);
  s.callers[s.callDepth++] = L;
  s.current = L;
}

// The library function returns into the script of its own thread.
ScriptCallDepth::~ScriptCallDepth() {
  Sandbox& s = sandbox(L);
  s.callDepth--;
  s.current = L;
}

bool scriptBudgetSpent(lua_State* L) {
  const Sandbox& s = sandbox(L);
  return running(s) && (s.left <= 0 || watchdogStopped(s.watch) || s.raisedInHook);
}
