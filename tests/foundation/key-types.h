#pragma once
// Key types for the sorted-container tests, and a maker of distinct,
// ascending keys of each so searches can be checked across the size where
// scanning gives way to bisection.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/handle.h"
#include "foundation/vset.h"

// Ordered by y then x through its own keyLess, as grid coordinates are; it
// has no < at all, so the containers must find the overload.
struct GridKey {
  std::int16_t x = 0, y = 0;
  bool operator==(const GridKey&) const = default;
};
inline bool keyLess(const GridKey& a, const GridKey& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; }

// Ordered by its own <: a, then b.
struct PairKey {
  unsigned a = 0, b = 0;
  auto operator<=>(const PairKey&) const = default;
};

enum class Hue : int { Violet = -4, Red = -1, Green = 0, Blue = 7 };

// m distinct keys, ascending under keyLess.
template <typename T>
std::vector<T> ascendingKeys(int m);

template <>
inline std::vector<unsigned> ascendingKeys<unsigned>(int m) {
  std::vector<unsigned> v;
  // Include values with the top bit set: ids compare unsigned.
  for (int i = 0; i < m; ++i) v.push_back(i < m / 2 ? unsigned(i) * 3 : 0x80000000u + unsigned(i));
  return v;
}

template <>
inline std::vector<std::string> ascendingKeys<std::string>(int m) {
  std::vector<std::string> v;
  for (int i = 0; i < m; ++i) v.push_back(std::string(1 + i % 3, char('A' + (i * 7) % 60)) + std::to_string(i));
  std::sort(v.begin(), v.end(), [](auto& a, auto& b) { return keyLess(a, b); });
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

template <>
inline std::vector<GridKey> ascendingKeys<GridKey>(int m) {
  std::vector<GridKey> v;
  for (int i = 0; i < m; ++i) v.push_back({std::int16_t(i % 7 - 3), std::int16_t(i / 7 - 300)});
  std::sort(v.begin(), v.end(), [](auto& a, auto& b) { return keyLess(a, b); });
  return v;
}

template <>
inline std::vector<Handle<int>> ascendingKeys<Handle<int>>(int m) {
  // Elements of one array: their addresses ascend with the index.
  static std::vector<int> storage(100000);
  std::vector<Handle<int>> v{Handle<int>()};
  for (int i = 1; i < m; ++i) v.push_back(Handle<int>(storage[i]));
  return v;
}
