#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <condition_variable>
#include <stdexcept>
#include <latch>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "foundation/channel.h"
#include "foundation/workers.h"

namespace {

TEST(Workers, TwoEndsHandOutEveryChunkOnceFromEitherEnd) {
  struct Case {
    uint32_t n;
    std::vector<bool> back;  // which end each claim comes from
    std::vector<uint32_t> want;
  };
  const Case cases[] = {
      {5, {false, true, false, true, true, false}, {0, 4, 1, 3, 2, 5}},
      {3, {true, true, true, true}, {2, 1, 0, 3}},
      {1, {false, true}, {0, 1}},
      {0, {true, false}, {0, 0}},
  };
  for (const Case& c : cases) {
    twoends ends;
    ends.taken = 12345;  // left over from the last job
    ends.reset();
    for (size_t i = 0; i < c.back.size(); i++) EXPECT_EQ(ends.next(c.n, c.back[i]), c.want[i]) << c.n << " claim " << i;
  }

  // Takers at both ends at once still claim each chunk once.
  constexpr uint32_t chunks = 20000;
  std::vector<std::atomic<int>> claims(chunks);
  twoends ends;
  std::vector<std::thread> takers;
  for (int t = 0; t < 4; t++)
    takers.emplace_back([&, back = t % 2 == 1] {
      for (uint32_t k; (k = ends.next(chunks, back)) < chunks;) ++claims[k];
    });
  for (auto& t : takers) t.join();
  for (uint32_t k = 0; k < chunks; k++) ASSERT_EQ(claims[k], 1) << k;
}

TEST(Workers, StartsNoThreadUntilSpawned) {
  std::atomic<int> ran = 0;
  {
    workers w;
    EXPECT_TRUE(w.threads.empty());
    EXPECT_TRUE(w.job([&] { ++ran; }));
    EXPECT_EQ(ran, 0);
    w.spawn(2);
    w.spawn(1);  // never shrinks
    EXPECT_EQ(w.threads.size(), 2u);
    std::unique_lock lock(w.mutex);
    w.waiting.wait(lock, [&] { return w.completed == 1; });
    EXPECT_EQ(w.submitted, 1u);
  }
  EXPECT_EQ(ran, 1);
}

TEST(Workers, RunsEveryJobExactlyOnceAcrossThreads) {
  constexpr int jobs = 5000;
  std::vector<std::atomic<int>> runs(jobs);
  std::mutex idsMutex;
  std::set<std::thread::id> ids;
  std::latch together(4);
  {
    workers w;
    w.spawn(4);
    // The first four jobs meet, so all four threads must be working at once.
    for (int i = 0; i < 4; ++i)
      w.job([&] {
        together.arrive_and_wait();
        std::lock_guard lock(idsMutex);
        ids.insert(std::this_thread::get_id());
      });
    for (int i = 0; i < jobs; ++i) w.job([&runs, i] { ++runs[i]; });
  }
  EXPECT_EQ(ids.size(), 4u);
  for (int i = 0; i < jobs; ++i) ASSERT_EQ(runs[i], 1) << i;
}

TEST(Workers, DestructionRunsQueuedJobsInOrderAndJoins) {
  std::vector<int> order;
  std::latch gate(1);
  auto w = std::make_unique<workers>();
  w->spawn(1);
  w->job([&] { gate.wait(); });
  for (int i = 0; i < 100; ++i) w->job([&order, i] { order.push_back(i); });
  gate.count_down();
  w.reset();
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(Workers, ClosedQueueDropsJobsUntilRespawn) {
  std::atomic<int> ran = 0;
  {
    workers w;
    w.work.close();
    EXPECT_FALSE(w.job([&] { ran += 1; }));
    EXPECT_EQ(w.submitted, 1u);
    w.spawn(1);
    EXPECT_TRUE(w.job([&] { ran += 10; }));
    EXPECT_EQ(w.submitted, 2u);
  }
  EXPECT_EQ(ran, 10);
}

// The tick's shape: one job forks two and waits for both.
TEST(Workers, TwoThreadsFinishAJobThatWaitsForTwoForkedJobs) {
  workers w;
  w.spawn(2);
  channel<bool, 1> reported;
  std::atomic<int> forkedRuns = 0;
  for (int round = 0; round < 50; ++round) {
    w.job([&] {
      channel<bool, 2> done;
      for (int k = 0; k < 2; ++k)
        w.job([&] {
          ++forkedRuns;
          done.send(true);
        });
      EXPECT_EQ(done.recv(), true);
      EXPECT_EQ(done.recv(), true);
      reported.send(true);
    });
    ASSERT_EQ(reported.recv(), true);
  }
  EXPECT_EQ(forkedRuns, 100);
}

// An offered job runs once per round, on a crew thread or on the offering
// thread, whatever the crew's size; a round taken back leaves nothing for a
// crew thread that comes to it late.
TEST(Workers, OfferedJobsRunOncePerRoundOnWhicheverThreadClaimsThem) {
  for (size_t threads : {0, 1, 4}) {
    SCOPED_TRACE(threads);
    std::atomic<int> runs[2] = {0, 0};
    std::atomic<int> onCaller = 0;
    constexpr int rounds = 300;
    {
      workers w;
      w.spawn(threads);
      const std::thread::id caller = std::this_thread::get_id();
      for (int round = 0; round < rounds; ++round) {
        for (size_t slot = 0; slot < 2; ++slot)
          w.offer(slot, [&, slot] {
            ++runs[slot];
            if (std::this_thread::get_id() == caller) ++onCaller;
          });
        w.take(0);
        w.take(1);
        // Each take returns only once its job has run.
        ASSERT_EQ(runs[0], round + 1);
        ASSERT_EQ(runs[1], round + 1);
      }
      // The late runners of rounds taken back find them claimed.
    }
    EXPECT_EQ(runs[0], rounds);
    EXPECT_EQ(runs[1], rounds);
    if (threads == 0) {
      EXPECT_EQ(onCaller, 2 * rounds);
    }
  }
}

TEST(Workers, AnOfferedJobThatThrowsOnTheCallerStillEndsItsRound) {
  workers w;  // no thread, so take runs the job here
  w.offer(0, [] { throw std::runtime_error("job failed"); });
  EXPECT_THROW(w.take(0), std::runtime_error);
  w.take(0);  // returns at once: the round counts as finished
  int runs = 0;
  w.offer(0, [&] { ++runs; });
  w.take(0);
  EXPECT_EQ(runs, 1);
}

TEST(Workers, SharedOutWorkFinishesOnTheCallerWhenTheCrewIsBusy) {
  workers crew;
  crew.spawn(2);
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> blocked{0};
  for (int i = 0; i < 2; ++i)
    crew.job([&] {
      ++blocked;
      std::unique_lock lock(m);
      cv.wait(lock, [&] { return release; });
    });
  while (blocked < 2) std::this_thread::yield();

  std::vector<int> runs(40, 0);
  shareOut(&crew, int(runs.size()), [&](int i) { ++runs[size_t(i)]; });
  EXPECT_EQ(runs, std::vector<int>(40, 1));
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
}

// Work handed to the crew runs once: on a crew thread when one is free, and
// on the waiting thread when the crew is busy or missing.
TEST(Workers, CrewJobRunsOnceWhetherTheCrewTakesItOrNot) {
  workers busy;
  busy.spawn(1);
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::atomic<bool> blocked{false};
  busy.job([&] {
    blocked = true;
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return release; });
  });
  while (!blocked) std::this_thread::yield();
  workers free;
  free.spawn(2);

  for (workers* crew : {static_cast<workers*>(nullptr), &busy, &free}) {
    std::atomic<int> runs{0};
    std::thread::id ranOn;
    {
      CrewJob job(crew, [&] {
        ranOn = std::this_thread::get_id();
        ++runs;
      });
      job.wait();
      EXPECT_EQ(runs, 1);
      if (crew != &free) {
        EXPECT_EQ(ranOn, std::this_thread::get_id());
      }
    }
    EXPECT_EQ(runs, 1);
  }
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
}

} // namespace
