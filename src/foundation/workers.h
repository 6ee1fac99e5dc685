#pragma once
// The worker crew: a fixed set of threads taking jobs from one unbounded
// queue, starting them in the order they were queued. Nothing here catches:
// a job must not let an exception escape.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/channel.h"

struct workers {
  std::vector<std::thread> threads;
  channel<std::function<void()>, -1> work;
  std::mutex mutex;  // guards threads, submitted, completed; taken before work's own
  uint64_t submitted = 0;
  uint64_t completed = 0;
  std::condition_variable waiting;  // notified after every finished job

  workers() = default;
  workers(const workers&) = delete;
  workers& operator=(const workers&) = delete;

  // Runs every job still queued, then joins the threads.
  ~workers();
  // The same as the destructor, for owners that must stop the crew before
  // freeing what its jobs use; spawn starts it again.
  void join();

  // Reopens the queue if it was closed and starts threads until there are n.
  void spawn(size_t n);

  // False when the queue is closed; the job is then dropped and never runs.
  bool job(std::function<void()> fn);

private:
  void runner();
};
