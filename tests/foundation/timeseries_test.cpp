/*
 * Checks a time series that sums amounts in four rings of slots, from single ticks up to hours,
 * plus a running total. An add goes into the current slot of each ring, and update moves to the
 * next tick and zeroes the slots it enters. The tests predict slots from the tick number through
 * the rings table, then cover clearing, the oldest-first view and the scoped timer.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "foundation/timeseries.h"

namespace {

using Series = TimeSeries<unsigned long long>;

struct Ring {
  const char* name;
  uint64_t period;  // steps per slot
  uint64_t size;
  const unsigned long long* slots(const Series& s) const {
    if (period == 1) return s.ticks.data();
    if (period == 60) return s.seconds.data();
    if (period == 3600) return s.minutes.data();
    return s.hours.data();
  }
};
// Each ring spans one slot of the next: 60 * 60 = 3600 and 3600 * 60 = 216000. The hours wrap
// after 216000 * 24 = 5184000 steps.
const Ring rings[] = {{"ticks", 1, 60}, {"seconds", 60, 60}, {"minutes", 3600, 60}, {"hours", 216000, 24}};

void fill(Series& s, unsigned long long v) {
  s.ticks.fill(v);
  s.seconds.fill(v);
  s.minutes.fill(v);
  s.hours.fill(v);
}

TEST(TimeSeries, StepEntersAndZeroesTheRightSlots) {
  // Steps that cross the boundaries of each ring, the day's wrap included.
  for (uint64_t t : {1ull, 59ull, 60ull, 61ull, 3599ull, 3600ull, 215999ull, 216000ull, 5184000ull}) {
    Series s;
    s.tick = t - 1;
    // A nonzero fill tells the three outcomes apart: 0 for a slot just entered, 8 for the one
    // added to, 7 for one left alone.
    fill(s, 7);
    s.add(1);
    for (const Ring& r : rings)
      EXPECT_EQ(r.slots(s)[((t - 1) / r.period) % r.size], 8u) << r.name << " before step " << t;
    s.update();
    EXPECT_EQ(s.tick, t);
    for (const Ring& r : rings) {
      uint64_t entered = (t / r.period) % r.size;
      bool zeroes = t % r.period == 0;
      for (uint64_t i = 0; i < r.size; ++i) {
        // At t = 60 the seconds ring enters slot 1, which becomes 0, and slot 0 keeps its 8. The
        // minutes ring zeroes nothing because 60 is not a multiple of 3600.
        unsigned long long expected = (zeroes && i == entered) ? 0 : (i == ((t - 1) / r.period) % r.size ? 8 : 7);
        EXPECT_EQ(r.slots(s)[i], expected) << r.name << " slot " << i << " after step " << t;
      }
    }
    EXPECT_EQ(s.total, 1u);
  }
}

// Compares every ring with sums recomputed from the full history of adds.
TEST(TimeSeries, RingsHoldTheSumsOfTheirCurrentPeriods) {
  Series s;
  std::vector<unsigned long long> added;  // added[u]: sum added while tick was u
  unsigned long long total = 0;
  auto check = [&] {
    uint64_t t = s.tick;
    for (const Ring& r : rings)
      for (uint64_t slot = 0; slot < r.size; ++slot) {
        // The latest block at or before the current one that maps to this slot.
        uint64_t cur = t / r.period;
        unsigned long long expected = 0;
        // A slot not reached yet must be 0; the test also keeps the unsigned cur - slot from
        // wrapping.
        if (cur >= slot) {
          // With cur = 61 and 60 slots, slot 5 gives 61 - 56 = block 5, and slot 1 gives block 61.
          uint64_t block = cur - (cur - slot) % r.size;
          for (uint64_t u = block * r.period; u < (block + 1) * r.period && u <= t; ++u) expected += added[u];
        }
        ASSERT_EQ(r.slots(s)[slot], expected) << r.name << " slot " << slot << " at tick " << t;
      }
    ASSERT_EQ(s.total, total);
  };
  const std::vector<uint64_t> checkpoints = {0, 1, 59, 60, 3599, 3600, 3659, 3660, 215999, 216000, 219661};
  size_t next = 0;
  for (uint64_t t = 0; t <= checkpoints.back(); ++t) {
    unsigned long long v = (t * 2654435761u) % 17;
    s.add(v);
    if (t % 5 == 0) s.add(1);
    added.push_back(v + (t % 5 == 0));
    total += added.back();
    // The check runs before update, while added has an entry for the current tick. The loop ends
    // at the last checkpoint, so next is not read past the end.
    if (t == checkpoints[next]) {
      check();
      ++next;
    }
    s.update();
  }
}

TEST(TimeSeries, ClearKeepsTheTotal) {
  Series s;
  for (int i = 0; i < 100; ++i) {
    s.add(3);
    s.update();
  }
  s.clear();
  EXPECT_EQ(s.tick, 0u);
  EXPECT_EQ(s.total, 300u);
  for (const Ring& r : rings)
    for (uint64_t i = 0; i < r.size; ++i) EXPECT_EQ(r.slots(s)[i], 0u) << r.name;
  s.add(2);
  // Clearing returns to tick 0, so the 2 lands in slot 0 of all four rings.
  EXPECT_EQ(s.ticks[0] + s.seconds[0] + s.minutes[0] + s.hours[0], 8u);
}

TEST(TimeSeries, SecondListsOldestFirstCurrentLast) {
  Series s;
  // Each slot holds its own index, so the values listed show the order of the slots: at tick 1
  // that is 2 to 59, then 0, then 1.
  for (unsigned long long i = 0; i < 60; ++i) s.ticks[i] = i;
  s.tick = 1;
  std::vector<unsigned long long> got(s.second().begin(), s.second().end());
  ASSERT_EQ(got.size(), 60u);
  EXPECT_EQ(got.front(), 2u);
  EXPECT_EQ(got[57], 59u);
  EXPECT_EQ(got[58], 0u);
  EXPECT_EQ(got.back(), 1u);

  // After a wrap the current slot is still last.
  s.tick = 125;
  got.assign(s.second().begin(), s.second().end());
  EXPECT_EQ(got.front(), 6u);
  EXPECT_EQ(got.back(), 5u);
}

TEST(TimeSeries, CircularViewStartsAtTheOffset) {
  std::vector<uint64_t> got;
  for (uint64_t i : custom::views::circular(60, 58)) got.push_back(i);
  ASSERT_EQ(got.size(), 60u);
  EXPECT_EQ(got[0], 58u);
  EXPECT_EQ(got[1], 59u);
  EXPECT_EQ(got[2], 0u);
  EXPECT_EQ(got[59], 57u);
}

TEST(TimeSeries, TrackerAddsItsScopeToTheCurrentSlots) {
  Series s;
  // Tick 3601 falls in tick slot 1, second slot 60 % 60 = 0, minute slot 1 and hour slot 0.
  s.tick = 3601;
  {
    // The inner scope ends the timer before the checks, and the sleep makes the measured time
    // nonzero.
    TimeTracker _timer(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_GT(s.total, 0u);
  EXPECT_EQ(s.ticks[1], s.total);
  EXPECT_EQ(s.seconds[0], s.total);
  EXPECT_EQ(s.minutes[1], s.total);
  EXPECT_EQ(s.hours[0], s.total);
}

} // namespace
