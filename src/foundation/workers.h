#pragma once
// The worker crew: a fixed set of threads taking jobs from one unbounded
// queue, starting them in the order they were queued. Nothing here catches:
// a job must not let an exception escape.

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <utility>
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
  // Runs round r's job here unless somebody claimed the round first; true
  // when it ran here. The round ends even when the job throws.
  bool run(uint64_t r);
  // Returns once round r has ended.
  void await(uint64_t r);
};

// Work split for several threads: items joined into groups that must stay
// on one thread, laid out group by group in the order of each group's first
// item, each group keeping its items' order, and cut into chunks of whole
// groups. Its vectors keep their memory from one use to the next.
struct workgroups {
  std::vector<uint32_t> parent, group, sizes, first, fill;

  void reset(size_t n) {
    parent.resize(n);
    std::iota(parent.begin(), parent.end(), 0u);
  }
  // A group's root is its first item.
  uint32_t root(uint32_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  }
  void join(uint32_t a, uint32_t b) {
    a = root(a), b = root(b);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
  // Calls place(i, to) with each item's place in the layout, and fills
  // chunks with where each chunk starts, then the end: chunks of at least
  // `least` items where the groups allow.
  template <typename Place>
  void lay(size_t least, std::vector<uint32_t>& chunks, Place&& place) {
    const uint32_t n = uint32_t(parent.size());
    group.resize(n);
    sizes.clear();
    for (uint32_t i = 0; i < n; i++) {
      uint32_t r = root(i);
      if (r == i) {
        group[i] = uint32_t(sizes.size());
        sizes.push_back(0);
      } else {
        group[i] = group[r];
      }
      sizes[group[i]]++;
    }
    first.assign(sizes.size() + 1, 0);
    for (size_t k = 0; k < sizes.size(); k++) first[k + 1] = first[k] + sizes[k];
    fill.assign(first.begin(), first.end() - 1);
    for (uint32_t i = 0; i < n; i++) place(i, fill[group[i]]++);
    chunks.assign(1, 0);
    for (size_t k = 1; k <= sizes.size(); k++)
      if (first[k] - chunks.back() >= least || k == sizes.size()) chunks.push_back(first[k]);
  }
};

// Claims on the chunks of a split job, taken from both ends: the thread
// that offers the job from the front, its helper from the back. Each then
// tends to take the same chunks tick after tick and finds their memory still
// in its own cache, where taking them in turn would move most of it between
// the cores every tick.
struct twoends {
  std::atomic<uint64_t> taken{0};  // low half: chunks taken at the front; high half: at the back

  void reset() { taken.store(0, std::memory_order_relaxed); }
  // The next of n chunks for a taker at the front or the back; n when none
  // is left. Every claim counts against one word, so the two ends never
  // meet on a chunk: a claim holds while the claims before it number fewer
  // than n.
  uint32_t next(uint32_t n, bool back) {
    uint64_t was = taken.fetch_add(back ? uint64_t(1) << 32 : 1, std::memory_order_relaxed);
    uint64_t front = uint32_t(was), behind = was >> 32;
    if (front + behind >= n) return n;
    return back ? uint32_t(n - 1 - behind) : uint32_t(front);
  }
};

// Small numbers by 32-bit key, in an open-addressed table sized by the keys
// it holds, not by their values: ids may reach billions in a world of few
// buildings. Its memory is kept from one use to the next.
struct keyslots {
  static constexpr uint32_t none = UINT32_MAX;
  std::vector<std::pair<uint32_t, uint32_t>> at;
  size_t mask = 0;

  // Empty, with room for n keys.
  void reset(size_t n) {
    mask = std::bit_ceil(2 * n + 2) - 1;
    at.assign(mask + 1, {0, none});
  }
  // The slot of key, or the empty one where it would go.
  size_t slot(uint32_t key) const {
    size_t h = (uint64_t(key) * 0x9E3779B97F4A7C15ull) >> 32;
    while (at[h & mask].second != none && at[h & mask].first != key) h++;
    return h & mask;
  }
  // The number kept for key; none when it has none.
  uint32_t find(uint32_t key) const { return at[slot(key)].second; }
  // Keeps v for key; at most n keys, as reset was told.
  void set(uint32_t key, uint32_t v) { at[slot(key)] = {key, v}; }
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

// Runs body(i) for every i below count on the crew's threads and the calling
// thread, returning when all have finished. The caller works too, so this
// finishes even when every crew thread is busy. Without a crew the caller
// does it all.
void shareOut(workers* crew, int count, std::function<void(int)> body);

// Work handed to the crew at once and collected later: wait() returns once
// it has run, and runs it on the waiting thread when no crew thread has
// started it, so it finishes even without a free crew thread. The
// destructor waits too. The work must not throw.
class CrewJob {
 public:
  CrewJob(workers* crew, std::function<void()> work);
  ~CrewJob() { wait(); }
  CrewJob(const CrewJob&) = delete;
  CrewJob& operator=(const CrewJob&) = delete;
  void wait();

 private:
  // A single round, shared with the crew's job: a crew thread that comes to
  // it after wait() ran it finds the round claimed.
  std::shared_ptr<claimable> once;
};
