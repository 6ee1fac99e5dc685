#pragma once
// Rolling statistics of one quantity at four resolutions (the last 60 steps,
// 60 seconds, 60 minutes and 24 hours at 60 steps a second) plus a running
// total, for the statistics and debug windows.

#include <array>
#include <atomic>
#include <cstdint>
#include <ranges>

namespace custom::views {

// The indices of a ring of n slots, starting at offset. Counted in 32 bits so
// the view's iterators stay usable by the classic iterator algorithms.
inline auto circular(uint32_t n, uint64_t offset) {
  return std::views::iota(uint32_t(0), n) |
         std::views::transform([n, offset](uint32_t i) { return (uint64_t(i) + offset) % n; });
}

} // namespace custom::views

template <typename T>
struct TimeSeries {
  uint64_t tick = 0;  // steps since construction or clear
  T total = 0;        // everything ever added; clear keeps it
  std::array<T, 60> ticks{};
  std::array<T, 60> seconds{};
  std::array<T, 60> minutes{};
  std::array<T, 24> hours{};

  // Each slot is zeroed by the step that enters it.
  void update() {
    uint64_t t = ++tick;
    ticks[t % 60] = 0;
    if (t % 60 == 0) seconds[(t / 60) % 60] = 0;
    if (t % 3600 == 0) minutes[(t / 3600) % 60] = 0;
    if (t % 216000 == 0) hours[(t / 216000) % 24] = 0;
  }

  void add(T v) {
    total += v;
    ticks[tick % 60] += v;
    seconds[(tick / 60) % 60] += v;
    minutes[(tick / 3600) % 60] += v;
    hours[(tick / 216000) % 24] += v;
  }
  // add for series that several threads add to at once; sums come out the
  // same in any order.
  void addShared(T v) {
    for (T* slot : {&total, &ticks[tick % 60], &seconds[(tick / 60) % 60], &minutes[(tick / 3600) % 60],
                    &hours[(tick / 216000) % 24]})
      std::atomic_ref<T>(*slot).fetch_add(v, std::memory_order_relaxed);
  }

  void clear() {
    tick = 0;
    ticks.fill(0);
    seconds.fill(0);
    minutes.fill(0);
    hours.fill(0);
  }

  // The 60 slots of ticks, oldest first and the current one last.
  auto second() const {
    return custom::views::circular(60, tick % 60) |
           std::views::transform([this](uint64_t c) -> const T& { return ticks[(c + 1) % 60]; });
  }
};

// The performance counter, in its own ticks.
uint64_t performanceCounter();

// Adds the performance-counter time of its scope to a series.
template <typename T>
struct TimeTracker {
  TimeSeries<T>& series;
  uint64_t start;

  explicit TimeTracker(TimeSeries<T>& s) : series(s), start(performanceCounter()) {}
  ~TimeTracker() { series.add(T(performanceCounter() - start)); }
  TimeTracker(const TimeTracker&) = delete;
  TimeTracker& operator=(const TimeTracker&) = delete;
};
