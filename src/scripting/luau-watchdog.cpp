// The watchdog's thread and the stop it sends.
//
// Nothing but the scripts' own thread may call into LuaJIT: lua_sethook
// from another thread can leave the "hook running" flag set for good (it
// writes back the byte of hook flags the script's thread changes around
// every hook call), and from a signal handler it aborts traces and rewrites
// the dispatch table in the middle of whatever LuaJIT was doing. So the
// watchdog marks the budget as stopped and sends a signal to the thread
// running it, whose handler makes one aligned store: 1 into the count
// hook's countdown, which the interpreter only decrements in place, so the
// hook fires at the next instruction and raises the stop. A store that
// LuaJIT's own reset of the countdown overwrites (the host setting the
// hook, the hook firing meanwhile) is made again: the watchdog sends at
// every look until the budget ends, and the count hook reads the mark
// whenever it fires, so no stop is lost.

#include "scripting/luau-watchdog.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <vector>

namespace {

// How long past its limit a budget must still run to be stopped, at most.
constexpr std::chrono::microseconds limitGrace{500};
// How often the watchdog looks at a budget in progress, at most.
constexpr std::chrono::microseconds watchPeriod{500};
// A budget's time held up, as the watchdog's questions show it, is left out
// of its limit up to this many limits: past that a call whose thread was
// held is stopped as any other.
constexpr int64_t heldUpLimits = 4;

// The budget running on this thread, for the signal handler.
thread_local Watchdog* runningHere = nullptr;

void onStop(int) {
  Watchdog* w = runningHere;
  if (!w) return;
  const uint64_t question = w->asked.load();
  if (w->answered.load() != question) {
    w->answeredAt.store(threadClock());
    w->answered.store(question);
  }
  if (w->hooked && w->countdown && watchdogStopped(*w)) *w->countdown = 1;
}

// The budget `round` is still in progress: under the lock, its thread is
// inside it.
bool inRound(const Watchdog& w, uint64_t round) { return w.timing.load() && w.round.load() == round; }

void installHandler() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(watchdogSignal, &action, nullptr) == 0;
  }();
  (void)installed;
}

// The watchdog's questions to the budget it times.
struct Questions {
  uint64_t open = 0;    // asked of it and not answered yet, 0 for none
  int64_t askedAt = 0;  // its thread's processor time once that one was sent
  int64_t held = 0;     // its thread's processor time between questions and their answers
};

// What the budget `round` was held up so far: the thread's processor time
// between each question and its answer, and since the question not yet
// answered; at most heldUpLimits limits. Published for the tick's count.
int64_t heldUpSoFar(Watchdog& w, uint64_t round, Questions& q, int64_t now, long limit) {
  if (q.open != 0 && w.answered.load() == q.open) {
    q.held += std::max<int64_t>(0, w.answeredAt.load() - q.askedAt);
    q.open = 0;
  }
  const int64_t waiting = q.open != 0 ? std::max<int64_t>(0, now - q.askedAt) : 0;
  const int64_t cap = heldUpLimits * int64_t(limit) * 1000;
  q.held = std::min(q.held, cap);
  {
    std::lock_guard<std::mutex> guard(w.lock);
    if (inRound(w, round)) w.heldUp.store(q.held);
  }
  return std::min(q.held + waiting, cap);
}

void watch(Watchdog& w) {
  uint64_t seen = 0;     // the round being timed
  uint64_t looked = 0;   // the round at the previous look
  int64_t from = 0;      // its thread's processor time when it began, or when first seen
  int64_t overAt = -1;   // that time when it was first seen past its limit
  Questions questions;   // asked of it
  w.begun.store(true);
  std::unique_lock<std::mutex> sleeping(w.sleepLock);
  while (!w.closing) {
    const uint64_t round = w.round.load();
    // Asleep only once a whole period passed with no budget begun: within
    // a tick's run of panels it keeps looking, so the budgets that follow
    // one another do not wake it each time.
    if (!w.timing.load() && round == looked) {
      w.asleep.store(true);
      w.wake.wait(sleeping, [&] { return w.closing || w.timing.load(); });
      w.asleep.store(false);
      // Woken by a budget: it looks for a period at least before it may
      // sleep again, short as that budget may be.
      looked = ~uint64_t(0);
      continue;
    }
    looked = round;
    const long limit = w.limit.load();
    const auto grace = std::min(limitGrace, std::chrono::microseconds(limit));
    // The time the scripts' thread ran, not the time that passed: a thread
    // the system set aside meanwhile has not overrun.
    const int64_t now = w.timing.load() ? clockNanoseconds(w.clock.load()) : 0;
    bool stop = false, ask = false;
    if (now == 0) {
      // between budgets
    } else if (round != seen) {
      seen = round;
      const int64_t started = w.started.load();
      from = started > 0 && started <= now ? started : now;
      overAt = -1;
      questions = {};
    } else if (w.stopRound.load() == round) {
      // Sent already: again, in case LuaJIT reset the countdown since.
      stop = true;
    } else if (now - from < int64_t(limit) * 1000 + w.allowance.load() + w.pending.load() +
                                heldUpSoFar(w, round, questions, now, limit)) {
      overAt = -1;
      ask = questions.open == 0;
    } else if (overAt < 0) {
      // Once past the limit, the budget must still be running a little
      // later: a thread held up once (fresh pages from the system, the
      // virtual machine it runs in) and then done is no script that
      // overran.
      overAt = now;
      ask = questions.open == 0;
    } else if (now - overAt >= int64_t(grace.count()) * 1000) {
      stop = true;
    } else {
      ask = questions.open == 0;
    }
    if (stop) {
      std::lock_guard<std::mutex> guard(w.lock);
      // Only the budget looked at is stopped: under the lock, its thread is
      // still inside it.
      if (inRound(w, round)) {
        w.stopRound.store(round);
        if (w.countdown) pthread_kill(w.thread, watchdogSignal);
        w.stops++;
      }
    } else if (ask) {
      std::lock_guard<std::mutex> guard(w.lock);
      if (inRound(w, round)) {
        questions.open = w.asked.fetch_add(1) + 1;
        pthread_kill(w.thread, watchdogSignal);
        // Read once sent: a watchdog held up before sending holds up
        // nothing of the script's.
        questions.askedAt = clockNanoseconds(w.clock.load());
        w.timed.store(questions.open);
      }
    }
    const auto period = std::min(watchPeriod, std::max(std::chrono::microseconds(limit / 4), std::chrono::microseconds(1)));
    w.wake.wait_for(sleeping, period, [&] { return w.closing; });
  }
}

// Firings of the hook while the countdown is looked for.
thread_local int probeFirings = 0;

void countProbeFiring(lua_State*, lua_Debug*) { probeFirings++; }

int storeOneInCountdown(lua_State* L) {
  *static_cast<volatile int32_t*>(lua_touserdata(L, lua_upvalueindex(1))) = 1;
  return 0;
}

int firingsSoFar(lua_State* L) {
  lua_pushinteger(L, probeFirings);
  return 1;
}

// The state's global block: LuaJIT makes it in one block with the main
// thread, just after it, and the thread points to it; it begins with the
// allocator and its data.
const char* globalState(lua_State* L, size_t span) {
  void* allocatorData = nullptr;
  const lua_Alloc allocator = lua_getallocf(L, &allocatorData);
  const char* const thread = reinterpret_cast<const char*>(L);
  for (size_t i = 0; i < 16; i++) {
    const char* p = reinterpret_cast<const char* const*>(L)[i];
    if (p <= thread || p >= thread + span) continue;
    const auto* words = reinterpret_cast<void* const*>(p);
    if (words[0] == reinterpret_cast<void*>(allocator) && words[1] == allocatorData) return p;
  }
  return nullptr;
}

// Which of a pair of int32 that lua_sethook has just set to `count` counts
// down: a few instructions run tell it from the count it restarts from.
volatile int32_t* countingOne(lua_State* L, volatile int32_t* pair, int32_t count) {
  if (lua_gethookcount(L) != count || luaL_loadstring(L, "local a = 1 return a") != 0) return nullptr;
  lua_call(L, 0, 0);
  if (pair[0] < count && pair[1] == count) return pair;
  if (pair[1] < count && pair[0] == count) return pair + 1;
  return nullptr;
}

// Whether storing 1 in the countdown fires the hook at the next
// instruction, every time.
bool firesAtNextInstruction(lua_State* L, volatile int32_t* countdown) {
  const char* const check = R"(
local store, fired = ...
for i = 1, 8 do
  store()
  if fired() ~= i then return false end
end
return true)";
  if (luaL_loadstring(L, check) != 0) return false;
  probeFirings = 0;
  lua_pushlightuserdata(L, const_cast<int32_t*>(countdown));
  lua_pushcclosure(L, storeOneInCountdown, 1);
  lua_pushcfunction(L, firingsSoFar);
  const bool fires = lua_pcall(L, 2, 1, 0) == 0 && lua_toboolean(L, -1);
  lua_pop(L, 1);
  return fires;
}

}  // namespace

volatile int32_t* watchdogFindCountdown(lua_State* L) {
  constexpr size_t span = 1024;
  const char* global = globalState(L, span);
  if (!global) return nullptr;
  // lua_sethook sets the countdown and the count it restarts from, side by
  // side: two counts set in turn find the pair.
  auto* ints = reinterpret_cast<volatile int32_t*>(const_cast<char*>(global));
  constexpr int32_t counts[] = {0x2f6a3c15, 0x1b49e827};
  std::vector<size_t> pairs;
  for (int32_t count : counts) {
    lua_sethook(L, countProbeFiring, LUA_MASKCOUNT, count);
    auto isPair = [&](size_t i) { return ints[i] == count && ints[i + 1] == count; };
    if (count == counts[0]) {
      for (size_t i = 0; i + 1 < span / sizeof(int32_t); i++)
        if (isPair(i)) pairs.push_back(i);
    } else {
      std::erase_if(pairs, [&](size_t i) { return !isPair(i); });
    }
  }
  volatile int32_t* countdown = pairs.size() == 1 ? countingOne(L, ints + pairs[0], counts[1]) : nullptr;
  if (countdown && !firesAtNextInstruction(L, countdown)) countdown = nullptr;
  lua_sethook(L, nullptr, 0, 0);
  return countdown;
}

int64_t clockNanoseconds(clockid_t clock) {
  timespec now{};
  if (clock_gettime(clock, &now) != 0) return 0;
  return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void watchdogStart(Watchdog& w) {
  installHandler();
  // A new thread waits its first turn behind every busy one: nothing waits
  // for it. A budget that begins before then counts from its own start
  // (watchdogBegin) and is stopped once the thread looks at it.
  w.watcher = std::thread([&w, hold = watchdogFirstTurn.load()] {
    if (hold) hold();
    watch(w);
  });
}

void watchdogClose(Watchdog& w) {
  {
    std::lock_guard<std::mutex> guard(w.sleepLock);
    w.closing = true;
  }
  w.wake.notify_one();
  w.watcher.join();
}

void watchdogBegin(Watchdog& w, int64_t started) {
  clockid_t clock{};
  pthread_getcpuclockid(pthread_self(), &clock);
  w.clock.store(clock);
  w.thread = pthread_self();
  w.allowance.store(0);
  w.pending.store(0);
  w.heldUp.store(0);
  // The thread's first look may come long after the budget began.
  if (started == 0 && !w.begun.load()) started = threadClock();
  w.started.store(started);
  w.round.fetch_add(1);
  runningHere = &w;
  w.timing.store(true);
  // Seen by a watchdog that went to sleep, or it sees `timing` before it
  // sleeps: both sides store, then load, the other's flag.
  if (w.asleep.load()) {
    std::lock_guard<std::mutex> guard(w.sleepLock);
    w.wake.notify_one();
  }
}

void watchdogEnd(Watchdog& w) {
  {
    std::lock_guard<std::mutex> guard(w.lock);
    w.timing.store(false);
  }
  runningHere = nullptr;
}

void watchdogSetHook(Watchdog& w, int count) {
  if (count > 0 && watchdogStopped(w)) count = 1;
  // Between calls the hook stays in place with a count no call reaches (and
  // it does nothing outside a call): taking it off and putting it back makes
  // LuaJIT rewrite its whole dispatch table, twice a call.
  // The handler leaves the countdown alone meanwhile: idling, it would
  // make the hook fire outside a call.
  w.hooked = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  lua_sethook(w.L, w.hook, LUA_MASKCOUNT, count > 0 ? count : std::numeric_limits<int>::max());
  std::atomic_signal_fence(std::memory_order_seq_cst);
  w.hooked = count > 0;
}
