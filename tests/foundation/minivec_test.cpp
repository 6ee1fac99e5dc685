/*
 * Tests minivec, a vector of fixed capacity that holds its elements inside itself, and the default
 * state of Result. The minivec tests fill it to the limit and then return it by value into a view
 * pipeline.
 */
#include <gtest/gtest.h>

#include <ranges>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/handle.h"
#include "foundation/minivec.h"
#include "foundation/result.h"

namespace {

TEST(MiniVec, FillsInPlaceUpToCapacity) {
  minivec<unsigned, 3> v;
  EXPECT_TRUE(v.empty());
  v.push_back(4);
  v.emplace_back(9u);
  v.push_back(4);
  EXPECT_TRUE(v.full());
  EXPECT_EQ(std::vector<unsigned>(v.begin(), v.end()), (std::vector<unsigned>{4, 9, 4}));
  EXPECT_EQ(v.front(), 4u);
  EXPECT_EQ(v[1], 9u);
  EXPECT_TRUE(v.contains(9));
  EXPECT_FALSE(v.contains(5));
  // A full vector throws instead of growing, and its three elements remain.
  EXPECT_THROW(v.push_back(1), std::length_error);
  EXPECT_EQ(v.size(), 3u);
  v.pop_back();
  EXPECT_EQ(v, (minivec<unsigned, 3>{4, 9}));
  v.clear();
  EXPECT_EQ(v.size(), 0u);
  // Three 4-byte elements take 12 bytes, which leaves 4 for the count.
  static_assert(sizeof(minivec<unsigned, 3>) <= 16, "held in place");
}

TEST(MiniVec, ReturnedByValueIntoAView) {
  int a = 1, b = 2;
  auto filters = [&] { return minivec<Handle<int>, 3>{Handle<int>(a), Handle<int>(b)}; };
  std::vector<int> seen;
  // The pipeline takes in the returned minivec, so the elements live as long as the loop does.
  for (int x : filters() | std::views::transform([](Handle<int> h) { return *h * 10; })) seen.push_back(x);
  EXPECT_EQ(seen, (std::vector<int>{10, 20}));
  minivec<Handle<int>, 3> copy = filters();
  EXPECT_EQ(copy, filters());
}

TEST(Result, DefaultIsFailureWithDefaultValue) {
  Result<std::string> r;
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, "");
  Result<std::string> failed{false, "no such script"};
  EXPECT_EQ(failed.value, "no such script");
  Result<Handle<int>> none;
  EXPECT_FALSE(none.value);
}

}  // namespace
