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

void workers::runner() {
  // Wait until spawn has started the whole crew.
  { std::lock_guard lock(mutex); }
  for (auto& fn : work) {
    fn();
    fn = nullptr;  // release what the job captured before counting it done
    std::lock_guard lock(mutex);
    ++completed;
    waiting.notify_all();
  }
}
