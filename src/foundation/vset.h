#pragma once
// Sorted-vector set: distinct values in one contiguous vector, ascending.
// Small sets (the usual case: a few neighbours, a few links) are searched by a
// linear scan, larger ones by bisection. No hashing anywhere, so every walk is
// in a stable, save-friendly order.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "foundation/handle.h"

// The key order of every sorted container. Types order by their own < and ==
// unless they overload keyLess / keyEqual; a type declared later (in any
// header) plugs in by declaring its overloads next to itself, where lookup at
// the point of use finds them.
template <typename T>
constexpr bool keyLess(const T& a, const T& b) {
  return a < b;
}

template <typename T>
constexpr bool keyEqual(const T& a, const T& b) {
  return a == b;
}

// Bytes compared as unsigned values, a proper prefix first.
inline bool keyLess(const std::string& a, const std::string& b) {
  std::size_t n = std::min(a.size(), b.size());
  int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
  return c < 0 || (c == 0 && a.size() < b.size());
}

// By address as an unsigned number, the empty handle first.
template <typename T>
bool keyLess(const Handle<T>& a, const Handle<T>& b) {
  return reinterpret_cast<std::uintptr_t>(a.ptr) < reinterpret_cast<std::uintptr_t>(b.ptr);
}

// Pointers (search nodes) by address as an unsigned number.
template <typename T>
bool keyLess(T* const& a, T* const& b) {
  return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b);
}

// Sets up to this size are scanned; above it they are bisected.
inline constexpr std::size_t linearSearchMax = 8;

// The first element whose key is not less than key. The halving step picks
// its side without a branch, so random lookups do not stall on mispredictions.
template <typename It, typename K, typename Proj>
It sortedLowerBound(It first, It last, const K& key, Proj proj) {
  auto n = last - first;
  if (n == 0) return first;
  while (n > 1) {
    auto half = n / 2;
    first = keyLess(proj(first[half]), key) ? first + half : first;
    n -= half;
  }
  return first + keyLess(proj(*first), key);
}

// The shared search rule: the element whose key (through proj) equals key, or last.
template <typename It, typename K, typename Proj>
It sortedFind(It first, It last, const K& key, Proj proj) {
  if (static_cast<std::size_t>(last - first) > linearSearchMax) {
    It it = sortedLowerBound(first, last, key, proj);
    return it != last && keyEqual(proj(*it), key) ? it : last;
  }
  for (It it = first; it != last; ++it)
    if (keyEqual(proj(*it), key)) return it;
  return last;
}


struct IdentityKey {
  template <typename T>
  constexpr const T& operator()(const T& v) const noexcept {
    return v;
  }
};

template <typename T>
class vset {
  std::vector<T> entries;

 public:
  using value_type = T;
  using iterator = typename std::vector<T>::const_iterator;
  using const_iterator = iterator;

  vset() = default;
  vset(std::initializer_list<T> values) {
    for (const T& v : values) insert(v);
  }

  void insert(const T& v) {
    auto it = sortedLowerBound(entries.cbegin(), entries.cend(), v, IdentityKey{});
    if (it != entries.cend() && keyEqual(*it, v)) return;
    entries.insert(it, v);
  }

  bool has(const T& v) const { return sortedFind(entries.cbegin(), entries.cend(), v, IdentityKey{}) != entries.cend(); }

  void erase(const T& v) {
    auto it = sortedFind(entries.cbegin(), entries.cend(), v, IdentityKey{});
    if (it != entries.cend()) entries.erase(it);
  }

  // Removes the element at pos and returns the position of the one after it,
  // so callers can prune while walking.
  iterator erase(iterator pos) { return entries.erase(pos); }

  // Batch filling: push appends unsorted; stroke restores the order once.
  void push(const T& v) { entries.push_back(v); }
  void stroke() {
    if (entries.size() < 2) return;
    std::sort(entries.begin(), entries.end(), [](const T& a, const T& b) { return keyLess(a, b); });
    auto tail = std::unique(entries.begin(), entries.end(), [](const T& a, const T& b) { return keyEqual(a, b); });
    entries.erase(tail, entries.end());
  }

  // Room for n values that the caller writes in place, ascending and
  // distinct: a large set made without growing.
  std::span<T> fill(std::size_t n) {
    entries.resize(n);
    return entries;
  }
  void clear() noexcept { entries.clear(); }
  std::size_t size() const noexcept { return entries.size(); }
  bool empty() const noexcept { return entries.empty(); }

  iterator begin() const noexcept { return entries.cbegin(); }
  iterator end() const noexcept { return entries.cend(); }
  const T& front() const { return entries.front(); }
  std::span<const T> span() const noexcept { return entries; }

  friend bool operator==(const vset& a, const vset& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const T& x, const T& y) { return keyEqual(x, y); });
  }
};
