#pragma once
// A queue for handing values between threads: one mutex, two condition
// variables, blocking send and receive, close. N is the capacity; -1 means
// unbounded (senders never wait).

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>

// One short pause of a thread that spins while another finishes.
inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

namespace channel_detail {

// A first-in first-out ring that keeps its storage: once it has grown to
// the most values ever queued at once, sending and receiving allocate nothing.
template <typename T>
struct ring {
  std::unique_ptr<T[]> slots;  // not a vector: a vector<bool> has no references
  size_t capacity = 0;
  size_t head = 0;  // the oldest value
  size_t count = 0;

  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  T& front() { return slots[head]; }

  void push_back(T value) {
    if (count == capacity) grow();
    slots[(head + count) % capacity] = std::move(value);
    count++;
  }
  // Leaves an empty value behind, so nothing the value held outlives it.
  void pop_front() {
    slots[head] = T{};
    head = (head + 1) % capacity;
    count--;
  }

 private:
  void grow() {
    size_t bigger = std::max<size_t>(4, capacity * 2);
    std::unique_ptr<T[]> moved(new T[bigger]());
    for (size_t i = 0; i < count; i++) moved[i] = std::move(slots[(head + i) % capacity]);
    slots = std::move(moved);
    capacity = bigger;
    head = 0;
  }
};

}  // namespace channel_detail

template <typename T, long N = -1>
struct channel {
  static_assert(N == -1 || N > 0, "a channel holds at least one value or is unbounded");

  std::mutex mutex;
  std::condition_variable sendCond;  // senders wait here while full
  std::condition_variable recvCond;  // receivers wait here while empty
  channel_detail::ring<T> packets;   // oldest first
  size_t receivers = 0;              // receivers waiting in recv
  size_t senders = 0;                // senders waiting in send
  size_t pollers = 0;                // receivers polling in recv(polls)
  std::atomic<size_t> queued{0};     // packets.size(), for the pollers to read without the mutex
  std::atomic<bool> accepting = true;  // atomic for the pollers too

  channel() = default;
  channel(const channel&) = delete;
  channel& operator=(const channel&) = delete;

  // Closes, then waits until every thread still parked in send or recv has
  // woken and let go of the mutex, so none of them touches freed memory.
  ~channel() {
    std::unique_lock lock(mutex);
    closeLocked();
    while (receivers || senders || pollers) sendCond.wait(lock);
  }

  // False when the channel is closed; the value is then dropped.
  bool send(T value) {
    std::unique_lock lock(mutex);
    if constexpr (N != -1) {
      while (accepting && packets.size() >= size_t(N)) {
        ++senders;
        sendCond.wait(lock);
        --senders;
      }
      if (!accepting) {
        leaving();
        return false;
      }
    } else {
      if (!accepting) return false;
    }
    packets.push_back(std::move(value));
    queued.store(packets.size(), std::memory_order_release);
    // A poller takes the value as soon as it sees it: waking a sleeping
    // receiver as well would only cost both threads a switch.
    if (packets.size() > pollers) recvCond.notify_one();
    return true;
  }

  // Blocks while open and empty; no value once closed and drained.
  std::optional<T> recv() {
    std::unique_lock lock(mutex);
    return take(lock);
  }

  // As recv, but first looks for a value up to `polls` times without the
  // mutex or sleeping. A thread that has just handled a value and expects
  // the next soon is then back at work at once; waking from sleep can take
  // tens of microseconds, on a virtual machine especially.
  std::optional<T> recv(size_t polls) {
    {
      std::lock_guard lock(mutex);
      ++pollers;
    }
    for (size_t i = 0; i < polls && queued.load(std::memory_order_acquire) == 0 &&
                       accepting.load(std::memory_order_relaxed);
         i++)
      spinPause();
    std::unique_lock lock(mutex);
    --pollers;
    return take(lock);
  }

  std::pair<bool, T> iter_recv() {
    std::optional<T> v = recv();
    if (!v) return {false, T{}};
    return {true, std::move(*v)};
  }

  // Never waits: moves up to out.size() queued values into out, oldest first,
  // and returns the filled front part.
  std::span<T> recv_any(std::span<T> out) {
    std::lock_guard lock(mutex);
    size_t n = std::min(out.size(), packets.size());
    for (size_t i = 0; i < n; i++) {
      out[i] = std::move(packets.front());
      packets.pop_front();
    }
    queued.store(packets.size(), std::memory_order_relaxed);
    // Taking several values frees room for several blocked senders.
    if (n > 1)
      sendCond.notify_all();
    else
      sendCond.notify_one();
    return out.first(n);
  }

  void open() {
    std::lock_guard lock(mutex);
    if (!accepting) {
      accepting = true;
      sendCond.notify_all();
      recvCond.notify_all();
    }
  }

  void close() {
    std::lock_guard lock(mutex);
    closeLocked();
  }

  struct iterator {
    using value_type = T;
    using difference_type = std::ptrdiff_t;

    channel* c = nullptr;
    bool last = true;  // a receive found the channel closed and drained
    T v{};

    T& operator*() { return v; }
    iterator& operator++() {
      auto [ok, value] = c->iter_recv();
      last = !ok;
      v = std::move(value);
      return *this;
    }
    void operator++(int) { ++*this; }
    friend bool operator==(const iterator& it, std::default_sentinel_t) { return it.last; }
  };

  // Iteration takes every value ever sent and ends once closed and drained.
  iterator begin() {
    iterator it{this, false, T{}};
    return ++it;
  }
  std::default_sentinel_t end() { return {}; }

private:
  // Takes the oldest value, waiting while open and empty; none once closed
  // and drained.
  std::optional<T> take(std::unique_lock<std::mutex>& lock) {
    while (accepting && packets.empty()) {
      ++receivers;
      sendCond.notify_one();
      recvCond.wait(lock);
      --receivers;
    }
    if (packets.empty()) {
      leaving();
      return std::nullopt;
    }
    std::optional<T> value(std::move(packets.front()));
    packets.pop_front();
    queued.store(packets.size(), std::memory_order_relaxed);
    sendCond.notify_one();
    if (!packets.empty()) recvCond.notify_one();
    return value;
  }

  void closeLocked() {
    if (accepting) {
      accepting = false;
      sendCond.notify_all();
      recvCond.notify_all();
    }
  }

  // A woken waiter leaving a closed channel may be the last one a destructor
  // is waiting for.
  void leaving() {
    if (!receivers && !senders && !pollers) sendCond.notify_all();
  }
};
