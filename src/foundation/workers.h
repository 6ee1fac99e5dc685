#pragma once
// The worker crew: a fixed set of threads taking jobs from one unbounded
// queue, starting them in the order they were queued. Nothing here catches:
// a job must not let an exception escape.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/channel.h"

// A job that a crew thread or the thread that offered it runs, whichever
// claims it first. Rounds count the offers, so a crew thread that comes to a
// job after its round was taken back finds nothing left to do.
struct claimable {
  std::function<void()> fn;            // the current round's job
  std::atomic<uint64_t> claimed{0};    // the last round somebody claimed
  std::atomic<uint64_t> finished{0};   // the last round run to its end
  std::atomic<uint64_t> offered{0};    // the last round offered, for the crew to read
  std::atomic<bool> queued{false};     // a crew job for this slot waits in the queue
  uint64_t round = 0;                  // the last round offered; the offering thread's own

  // True for the one caller that gets round r.
  bool claim(uint64_t r) {
    uint64_t before = r - 1;
    return claimed.compare_exchange_strong(before, r, std::memory_order_acq_rel);
  }
  void finish(uint64_t r) {
    finished.store(r, std::memory_order_release);
    finished.notify_all();
  }
};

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

  // Slots for offered jobs. The crew owns them so that a runner arriving
  // after its round was taken back still finds the slot alive.
  std::array<claimable, 2> offers;

  // Queues fn as the next round of offers[slot]. One thread offers and takes
  // a slot's rounds, each offer followed by its take.
  void offer(size_t slot, std::function<void()> fn);
  // Runs the offered job here if no crew thread has started it, else waits
  // until it has finished. Either way the job has run once on return.
  void take(size_t slot);

private:
  void runner();
};
