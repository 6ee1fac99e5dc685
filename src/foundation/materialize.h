#pragma once
// Turn any range (a pool's index view, a filtered view, a fixed array) into a
// vector. The two-argument form refills a long-lived scratch vector so that
// hot queries stop allocating once it is large enough.

#include <ranges>
#include <utility>
#include <vector>

namespace custom::ranges {

template <typename T, std::ranges::input_range R>
std::vector<T>& materialize(std::vector<T>& out, R&& range) {
  out.clear();
  if constexpr (std::ranges::sized_range<R>) out.reserve(std::ranges::size(range));
  for (auto&& e : range) out.emplace_back(std::forward<decltype(e)>(e));
  return out;
}

template <typename T, std::ranges::input_range R>
std::vector<T> materialize(R&& range) {
  std::vector<T> out;
  materialize<T>(out, std::forward<R>(range));
  return out;
}

} // namespace custom::ranges
