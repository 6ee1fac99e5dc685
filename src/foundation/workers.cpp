// The worker crew: start, queue, run and join; offered jobs, shared-out
// work and single crew jobs.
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
    c.run(c.offered.load(std::memory_order_acquire));
  });
}

bool claimable::run(uint64_t r) {
  if (!claim(r)) return false;
  struct End {
    claimable& c;
    uint64_t r;
    ~End() { c.finish(r); }
  } end{*this, r};
  fn();
  return true;
}

// A round somebody else claimed is already running, so a short spin usually
// sees it end without putting this thread to sleep.
void claimable::await(uint64_t r) {
  for (int spin = 0; spin < 2000; spin++) {
    if (finished.load(std::memory_order_acquire) == r) return;
    spinPause();
  }
  for (uint64_t seen; (seen = finished.load(std::memory_order_acquire)) != r;) finished.wait(seen);
}

void workers::take(size_t slot) {
  claimable& c = offers[slot];
  if (!c.run(c.round)) c.await(c.round);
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

void shareOut(workers* crew, int count, std::function<void(int)> body) {
  // Crew jobs may start after the last item was taken, even after this
  // returned: they hold the shared state and find nothing left to do.
  struct Shared {
    std::function<void(int)> body;
    int count = 0;
    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    int done = 0;

    void run() {
      for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
        body(i);
        std::lock_guard lock(mutex);
        if (++done == count) finished.notify_all();
      }
    }
  };
  if (count <= 0) return;
  auto shared = std::make_shared<Shared>();
  shared->body = std::move(body);
  shared->count = count;
  if (crew) {
    size_t threads;
    {
      std::lock_guard lock(crew->mutex);
      threads = crew->threads.size();
    }
    size_t helpers = std::min(threads, size_t(count - 1));
    for (size_t i = 0; i < helpers; ++i) crew->job([shared] { shared->run(); });
  }
  shared->run();
  std::unique_lock lock(shared->mutex);
  shared->finished.wait(lock, [&] { return shared->done == shared->count; });
}

CrewJob::CrewJob(workers* crew, std::function<void()> work) : once(std::make_shared<claimable>()) {
  once->fn = std::move(work);
  // Its only round is round 1: whoever claims it first runs it.
  if (crew) crew->job([c = once] { c->run(1); });
}

void CrewJob::wait() {
  if (!once->run(1)) once->await(1);
}
