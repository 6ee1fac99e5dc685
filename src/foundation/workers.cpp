// The worker crew: start, queue, run and join.
#include "foundation/workers.h"

workers::~workers() { join(); }

void workers::join() {
  {
    std::lock_guard lock(mutex);
    work.close();
  }
  // Not under the mutex: the runners take it after every job.
  for (std::thread& t : threads) t.join();
  std::lock_guard lock(mutex);
  threads.clear();
  submitted = 0;
  completed = 0;
}

void workers::spawn(size_t n) {
  std::lock_guard lock(mutex);
  work.open();
  while (threads.size() < n) threads.emplace_back([this] { runner(); });
}

bool workers::job(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex);
    ++submitted;
  }
  return work.send(std::move(fn));
}

void workers::offer(size_t slot, std::function<void()> fn) {
  claimable& c = offers[slot];
  c.fn = std::move(fn);
  c.offered.store(++c.round, std::memory_order_release);
  // At most one crew job per slot waits in the queue: when the offering
  // thread keeps taking its rounds back from a starved crew, stale jobs would
  // otherwise pile up and grow the queue. A waiting job runs whatever round is
  // offered when it starts.
  if (c.queued.exchange(true, std::memory_order_acq_rel)) return;
  job([&c] {
    c.queued.store(false, std::memory_order_release);
    uint64_t r = c.offered.load(std::memory_order_acquire);
    if (!c.claim(r)) return;
    c.fn();
    c.finish(r);
  });
}

namespace {

// Waits for a round a crew thread claimed. Such a round is already running,
// so a short spin usually ends it without putting this thread to sleep.
void awaitFinish(claimable& c, uint64_t r) {
  for (int spin = 0; spin < 2000; spin++) {
    if (c.finished.load(std::memory_order_acquire) == r) return;
    spinPause();
  }
  for (uint64_t seen; (seen = c.finished.load(std::memory_order_acquire)) != r;) c.finished.wait(seen);
}

}  // namespace

void workers::take(size_t slot) {
  claimable& c = offers[slot];
  if (c.claim(c.round)) {
    // Finished even when the job throws, so a later take does not wait.
    struct Finish {
      claimable& c;
      ~Finish() { c.finish(c.round); }
    } finish{c};
    c.fn();
  } else {
    awaitFinish(c, c.round);
  }
}

void workers::runner() {
  // Wait until spawn has started the whole crew.
  { std::lock_guard lock(mutex); }
  // A thread that has just run a job looks for the next a while before it
  // sleeps: the tick offers its jobs a few tens of microseconds apart, and a
  // sleeping thread can take as long as that to wake. About 0.1 ms; a count,
  // not a time.
  constexpr size_t pollsAfterJob = 8192;
  size_t polls = 0;
  while (std::optional<std::function<void()>> fn = work.recv(polls)) {
    (*fn)();
    *fn = nullptr;  // release what the job captured before counting it done
    {
      std::lock_guard lock(mutex);
      ++completed;
      waiting.notify_all();
    }
    polls = pollsAfterJob;
  }
}
