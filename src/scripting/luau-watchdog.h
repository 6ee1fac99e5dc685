#pragma once
// The watchdog: the last line behind the script budget, for work inside
// single instructions that no count sees. A thread of its own measures the
// processor time of the budget in progress and, past its limit, asks the
// scripts' thread to stop; only that thread ever touches the state. Used by
// luau.cpp; its processor clocks also serve the tick's bound and benchmarks.

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include <lua.hpp>

// The signal that stops a budget and asks it for its clock.
inline constexpr int watchdogSignal = SIGURG;

struct Watchdog {
  lua_State* L = nullptr;
  lua_Hook hook = nullptr;  // the budget's count hook; it stops a budget past its limit

  std::atomic<long> limit{0};         // microseconds of processor time a budget may take
  std::atomic<int64_t> allowance{0};  // nanoseconds of growth work in the budget in progress
  std::atomic<int64_t> pending{0};    // nanoseconds held for a move under way

  // The count hook's countdown in LuaJIT's global state, which the
  // interpreter decrements in place before each instruction while the hook
  // is set, firing it at zero; null when it was not found at start-up
  // (luau.cpp), and then no signal is sent: the hook reads the stop when
  // its count is up.
  volatile int32_t* countdown = nullptr;
  // Kept by the scripts' thread; the signal handler reads it on that same
  // thread, between any two of its instructions.
  volatile sig_atomic_t hooked = 0;  // a script call runs with the count hook set

  // Shared with the watchdog's thread.
  std::atomic<uint64_t> round{0};      // budgets timed so far; the one in progress while timing
  std::atomic<uint64_t> stopRound{~uint64_t(0)};  // the budget found past its limit
  std::atomic<bool> timing{false};     // a budget is in progress
  std::atomic<clockid_t> clock{};      // the processor time of the thread running it
  std::atomic<int64_t> started{0};     // that time when it began, 0 when not known
  // A budget that lasts past one look is asked, by the stop signal, for its
  // thread's processor time, at every look. What that clock ran on between
  // the question and the answer the thread could not even take a signal:
  // a virtual machine's host holding it, not script work (a script's thread
  // takes a signal within microseconds, even inside one instruction).
  std::atomic<uint64_t> asked{0};       // questions sent
  std::atomic<uint64_t> answered{0};    // the latest answered
  std::atomic<int64_t> answeredAt{0};   // its thread's processor time then
  std::atomic<int64_t> heldUp{0};       // nanoseconds the budget in progress was held so, as far as seen
  std::atomic<uint64_t> timed{0};       // the latest question whose sending time is read, for tests
  std::atomic<bool> asleep{false};     // the watchdog waits for a budget to start
  std::atomic<bool> begun{false};      // the watchdog's thread has had its first turn
  pthread_t thread{};                  // the thread running it, while timing
  std::mutex lock;                     // a budget's end against a stop sent to its thread
  std::mutex sleepLock;                // for `wake` and `closing`
  std::condition_variable wake;
  bool closing = false;
  std::thread watcher;
  std::atomic<uint64_t> stops{0};  // stops sent, for tests
};

// Finds the count hook's countdown in the global state of L, a new state
// that runs no script yet, and checks that storing 1 in it fires the hook
// at the next instruction; null when it is not found so. Leaves no hook set.
volatile int32_t* watchdogFindCountdown(lua_State* L);

// Starts and ends the watchdog's thread. Starting it does not wait for the
// thread to get its first turn, which on a busy machine may take seconds.
void watchdogStart(Watchdog& w);
void watchdogClose(Watchdog& w);

// For tests: when set as a watchdog starts, its thread calls it before its
// first look, so that a test can hold the thread back.
inline std::atomic<void (*)()> watchdogFirstTurn{nullptr};

// On the scripts' thread: a budget's first script call begins, at the
// thread's processor time `started` when known (0: from the watchdog's
// first look at it, or from now while its thread has had no turn yet); the
// budget is over.
void watchdogBegin(Watchdog& w, int64_t started);
void watchdogEnd(Watchdog& w);

// Whether the budget in progress ran past its limit.
inline bool watchdogStopped(const Watchdog& w) {
  return w.stopRound.load(std::memory_order_relaxed) == w.round.load(std::memory_order_relaxed);
}

// The host's own lua_sethook (count 0 idles the hook), on the scripts'
// thread only: past the limit the hook fires at the next instruction,
// whoever sets it.
void watchdogSetHook(Watchdog& w, int count);

// A processor-time clock in nanoseconds (0 when it cannot be read).
int64_t clockNanoseconds(clockid_t clock);
inline int64_t threadClock() { return clockNanoseconds(CLOCK_THREAD_CPUTIME_ID); }
