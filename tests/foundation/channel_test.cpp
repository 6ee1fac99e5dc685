/*
 * Exercises a channel between threads: sending, receiving, iterating, polling, closing, reopening
 * and destroying it, with and without a capacity limit. Tests that need a blocked thread first
 * watch the channel's own counters under its mutex, so they do not depend on timed sleeps. Plain
 * variables written by a thread are read only after it is joined. A wait that is never released
 * makes a test hang rather than fail.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "foundation/channel.h"

namespace {

// Spins until the channel's own bookkeeping says enough threads are parked.
template <typename C>
void awaitParked(C& c, size_t receivers, size_t senders) {
  for (;;) {
    {
      // Held only for the check and released before yielding; a thread that needs this mutex in
      // order to park could otherwise hardly get it.
      std::lock_guard lock(c.mutex);
      if (c.receivers >= receivers && c.senders >= senders) return;
    }
    std::this_thread::yield();
  }
}

TEST(Channel, FifoOrderAndClosedSendsDrop) {
  channel<int> c;
  for (int i = 1; i <= 5; ++i) EXPECT_TRUE(c.send(i));
  // Closing refuses new values but keeps the queued ones: 1 to 5 still come out before nullopt.
  c.close();
  EXPECT_FALSE(c.send(6));
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(c.recv(), i);
  EXPECT_EQ(c.recv(), std::nullopt);
  EXPECT_EQ(c.iter_recv(), std::make_pair(false, 0));

  c.open();
  EXPECT_TRUE(c.send(7));
  EXPECT_EQ(c.iter_recv(), std::make_pair(true, 7));
}

TEST(Channel, RecvAnyNeverWaits) {
  channel<int> c;
  std::array<int, 2> buf{};
  EXPECT_TRUE(c.recv_any(buf).empty());
  for (int i = 1; i <= 3; ++i) c.send(i);
  auto got = c.recv_any(buf);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got.data(), buf.data());
  EXPECT_EQ(got[0], 1);
  EXPECT_EQ(got[1], 2);
  c.close();
  got = c.recv_any(buf);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], 3);
  EXPECT_TRUE(c.recv_any(buf).empty());
}

TEST(Channel, FullBoundedChannelBlocksSenderUntilReceive) {
  channel<int, 1> c;
  ASSERT_TRUE(c.send(1));
  std::atomic<bool> sent = false;
  std::thread sender([&] {
    EXPECT_TRUE(c.send(2));
    sent = true;
  });
  // Once the sender is counted as waiting, sent being false means blocked, not merely slow to
  // start.
  awaitParked(c, 0, 1);
  EXPECT_FALSE(sent);
  EXPECT_EQ(c.recv(), 1);
  // recv() can return before the sender has stored its flag, so join first.
  sender.join();
  EXPECT_TRUE(sent);
  EXPECT_EQ(c.recv(), 2);
}

TEST(Channel, CloseReleasesBlockedSenderWithoutQueueing) {
  channel<int, 1> c;
  c.send(1);
  bool result = true;
  std::thread sender([&] { result = c.send(2); });
  awaitParked(c, 0, 1);
  c.close();
  sender.join();
  EXPECT_FALSE(result);
  EXPECT_EQ(c.recv(), 1);
  EXPECT_EQ(c.recv(), std::nullopt);
}

TEST(Channel, CloseWakesEveryWaitingReceiver) {
  channel<int, 2> c;
  // Filled with 0 so that nullopt can only come from recv(). The vector must not be resized, since
  // the threads hold references into it.
  std::vector<std::optional<int>> got(3, 0);
  std::vector<std::thread> receivers;
  for (auto& g : got) receivers.emplace_back([&c, &g] { g = c.recv(); });
  awaitParked(c, 3, 0);
  c.close();
  for (auto& t : receivers) t.join();
  for (auto& g : got) EXPECT_EQ(g, std::nullopt);
}

TEST(Channel, IterationTakesEverythingSentBeforeClose) {
  channel<int, 4> c;
  std::thread producer([&] {
    for (int i = 0; i < 1000; ++i) c.send(i);
    c.close();
  });
  std::vector<int> got;
  for (int v : c) got.push_back(v);
  producer.join();
  ASSERT_EQ(got.size(), 1000u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(got[i], i);
}

TEST(Channel, ManyProducersAndConsumersKeepPerSenderOrder) {
  constexpr int producers = 4, consumers = 3, each = 2000;
  channel<int, 3> c;
  std::vector<std::vector<int>> seen(consumers);
  std::vector<std::thread> threads;
  for (int k = 0; k < consumers; ++k)
    threads.emplace_back([&c, &mine = seen[k]] {
      for (int v : c) mine.push_back(v);
    });
  std::vector<std::thread> senders;
  for (int p = 0; p < producers; ++p)
    senders.emplace_back([&c, p] {
      // Sender and position are packed in one number: 4001 is value 1 of sender 2, and v / each
      // gives the sender back.
      for (int i = 0; i < each; ++i) c.send(p * each + i);
    });
  // Closing earlier would drop values still to be sent. The consumers' loops end only once the
  // channel is closed, so they are joined last.
  for (auto& t : senders) t.join();
  c.close();
  for (auto& t : threads) t.join();

  std::vector<int> count(producers * each, 0);
  for (auto& mine : seen) {
    // Order holds per sender within one consumer; -1 lies below every value sent.
    std::vector<int> last(producers, -1);
    for (int v : mine) {
      ++count[v];
      ASSERT_GT(v, last[v / each]) << "values of one sender arrive in order";
      last[v / each] = v;
    }
  }
  for (int n : count) ASSERT_EQ(n, 1);
}

// Senders wake a sleeping receiver only for the values the pollers cannot
// take; a wake withheld wrongly leaves a value unreceived and the run hangs.
TEST(Channel, PollingAndSleepingReceiversTakeEveryValueOnce) {
  constexpr int consumers = 4, values = 4000;
  channel<int> c;
  std::vector<std::vector<int>> seen(consumers);
  std::vector<std::thread> threads;
  // Polls are 0, 300, 600 and 900, so the first receiver sleeps without polling. The loop tests
  // whether a value is there, so a received 0 does not end it.
  for (int k = 0; k < consumers; ++k)
    threads.emplace_back([&c, &mine = seen[k], polls = size_t(k) * 300] {
      while (std::optional<int> v = c.recv(polls)) mine.push_back(*v);
    });
  for (int i = 0; i < values; ++i) {
    c.send(i);
    if (i % 64 == 0) std::this_thread::yield();
  }
  c.close();
  for (auto& t : threads) t.join();
  std::vector<int> count(values, 0);
  for (auto& mine : seen)
    for (int v : mine) ++count[v];
  for (int n : count) ASSERT_EQ(n, 1);
}

// A poller that finds the channel closed stops polling, and the destructor
// waits until it has let go.
TEST(Channel, ClosingEndsAPollerAndDestructionWaitsForIt) {
  auto c = std::make_unique<channel<int>>();
  std::optional<int> got = 5;
  // Far too many polls to run out, so closing has to end the call. The raw pointer is captured
  // because reset() changes c while the thread runs.
  std::thread poller([&, ch = c.get()] { got = ch->recv(size_t(1) << 40); });
  for (;;) {
    {
      std::lock_guard lock(c->mutex);
      if (c->pollers == 1) break;
    }
    std::this_thread::yield();
  }
  c.reset();
  poller.join();
  EXPECT_EQ(got, std::nullopt);
}

// Destroying a channel must not free it under threads still parked in it.
TEST(Channel, DestructionReleasesWaitersSafely) {
  auto r = std::make_unique<channel<int>>();
  auto s = std::make_unique<channel<int, 1>>();
  // Fills the only slot, so the sender below has to park.
  s->send(0);
  std::optional<int> got = 5;
  bool sent = true;
  std::thread receiver([&, c = r.get()] { got = c->recv(); });
  std::thread sender([&, c = s.get()] { sent = c->send(1); });
  awaitParked(*r, 1, 0);
  awaitParked(*s, 0, 1);
  r.reset();
  s.reset();
  receiver.join();
  sender.join();
  EXPECT_EQ(got, std::nullopt);
  EXPECT_FALSE(sent);
}

} // namespace
