// The tick's timing of script budgets: the processor time a tick's budgets
// took, with the thread's clock read only when it matters.

#include "scripting/luau-sandbox.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

void luauTickEnds(lua_State* L) {
  Sandbox& s = sandbox(L);
  s.collectedThisTick = false;
  s.tickClock = s.tickSteady = 0;
}

namespace {

// Reading the thread's processor time is a system call of one to two
// microseconds, as long as an honest budget's own work, so a budget reads
// it only when it matters:
// - a budget whose real time stays within shortBudgetNanoseconds is charged
//   that: at least its processor time and at most that much more, far below
//   what a budget may take in a tick;
// - a longer one reads it at its end and is charged the processor time since
//   the latest reading less the real time from that reading to its start,
//   which the game's own work took (a collector step, panels without
//   scripts, compiling): exact unless the thread was held up there, and
//   then short by at most markGapNanoseconds;
// - a budget that begins more than markGapNanoseconds after the latest
//   reading reads it first, which bounds how much a thread held up between
//   the two can take off the charge (some ten readings in a tick of 200
//   honest panels).
constexpr int64_t shortBudgetNanoseconds = 20'000;
constexpr int64_t markGapNanoseconds = 100'000;

int64_t steadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void tickMark(Sandbox& s) {
  s.tickClock = threadClock();
  s.tickSteady = steadyNow();
}

}  // namespace

// A budget's first call begins: the processor time it counts from.
int64_t tickBudgetBegins(Sandbox& s) {
  if (s.tickClock == 0) return 0;
  s.budgetSteady = steadyNow();
  if (s.budgetSteady - s.tickSteady > markGapNanoseconds) {
    tickMark(s);
    s.budgetSteady = s.tickSteady;
  }
  return s.tickClock;
}

// It ended: what it took, growth and its thread held up left out, is the
// tick's.
void tickBudgetEnds(Sandbox& s) {
  if (s.tickClock == 0) return;
  const int64_t now = steadyNow();
  int64_t spent = now - s.budgetSteady;
  if (spent > shortBudgetNanoseconds) {
    const int64_t clock = threadClock();
    spent = std::min(spent, clock - s.tickClock - (s.budgetSteady - s.tickSteady));
    s.tickClock = clock;
    s.tickSteady = now;
  }
  s.tickTime += std::max<int64_t>(0, spent - s.watch.allowance.load() - s.watch.heldUp.load());
  s.tickBudgets++;
}

void luauTickBegins(lua_State* L) {
  Sandbox& s = sandbox(L);
  s.tickTime = 0;
  s.tickBudgets = 0;
  tickMark(s);
}

int64_t luauTickTime(lua_State* L) { return sandbox(L).tickTime; }
int luauTickBudgets(lua_State* L) { return sandbox(L).tickBudgets; }

void luauTickSkip(lua_State* L) {
  Sandbox& s = sandbox(L);
  if (s.tickClock != 0) tickMark(s);
}
