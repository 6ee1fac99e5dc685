/*
 * The elements sit in a fixed array, and a one-byte count says how many leading slots are in use.
 * Construction and emplace_back both go through push_back, which refuses an element when no slot
 * is left. Removal resets each vacated slot to T{}, while iteration, contains and comparison stop
 * at count and so ignore the spare slots.
 */
#pragma once
// A vector of at most N elements held in place: short neighbour lists
// (cells, ids, item filters) returned by value without touching the heap.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>

template <typename T, std::size_t N>
class minivec {
  // The uint8_t count can hold at most 255, so a larger N could never be reported as full.
  static_assert(N > 0 && N < 256);
  std::array<T, N> items{};
  std::uint8_t count = 0;

 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  constexpr minivec() = default;
  constexpr minivec(std::initializer_list<T> values) {
    for (const T& v : values) push_back(v);
  }

  constexpr void push_back(const T& v) {
    // Thrown before anything is written, so the elements already held stay as they were.
    if (count == N) throw std::length_error("minivec is full");
    items[count++] = v;
  }
  template <typename... Args>
  constexpr T& emplace_back(Args&&... args) {
    push_back(T(static_cast<Args&&>(args)...));
    return items[count - 1];
  }
  constexpr void pop_back() noexcept {
    // Does nothing when empty; without the test, count would wrap from 0 to 255.
    if (count) items[--count] = T{};
  }
  constexpr void clear() noexcept {
    while (count) items[--count] = T{};
  }

  static constexpr std::size_t capacity() noexcept { return N; }
  constexpr std::size_t size() const noexcept { return count; }
  constexpr bool empty() const noexcept { return count == 0; }
  constexpr bool full() const noexcept { return count == N; }

  constexpr bool contains(const T& v) const {
    for (const T& e : *this)
      if (e == v) return true;
    return false;
  }

  constexpr T& operator[](std::size_t i) noexcept { return items[i]; }
  constexpr const T& operator[](std::size_t i) const noexcept { return items[i]; }
  constexpr T& front() noexcept { return items[0]; }
  constexpr const T& front() const noexcept { return items[0]; }
  // Needs at least one element: with count 0 the index is -1, outside the array.
  constexpr T& back() noexcept { return items[count - 1]; }
  constexpr const T& back() const noexcept { return items[count - 1]; }

  constexpr T* data() noexcept { return items.data(); }
  constexpr const T* data() const noexcept { return items.data(); }
  constexpr iterator begin() noexcept { return items.data(); }
  constexpr iterator end() noexcept { return items.data() + count; }
  constexpr const_iterator begin() const noexcept { return items.data(); }
  constexpr const_iterator end() const noexcept { return items.data() + count; }

  friend constexpr bool operator==(const minivec& a, const minivec& b) {
    if (a.count != b.count) return false;
    for (std::size_t i = 0; i < a.count; ++i)
      if (!(a.items[i] == b.items[i])) return false;
    return true;
  }
};
