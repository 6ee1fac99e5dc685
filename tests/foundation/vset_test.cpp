/*
 * Checks vset, a set kept as a sorted run of elements without repeats. insert keeps that order at
 * each call, while push only appends and leaves it to a later stroke to sort and drop repeats.
 * Lookups scan small sets and bisect larger ones, so the same checks run on sizes around the
 * switch and with several key types. The last tests fix the order for strings, handles, pairs,
 * enums and pointers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/key-types.h"
#include "foundation/vset.h"

namespace {

template <typename T>
std::vector<T> contents(const vset<T>& s) {
  return std::vector<T>(s.begin(), s.end());
}

TEST(VSet, EmptySet) {
  vset<unsigned> s;
  EXPECT_FALSE(s.has(0));
  s.erase(3);
  s.stroke();
  EXPECT_EQ(s.size(), 0u);
  EXPECT_EQ(s.begin(), s.end());
}

TEST(VSet, InsertKeepsOrderAndIgnoresRepeats) {
  vset<unsigned> s;
  for (unsigned v : {5u, 1u, 3u, 1u}) s.insert(v);
  EXPECT_EQ(contents(s), (std::vector<unsigned>{1, 3, 5}));
  EXPECT_EQ(s.front(), 1u);
  EXPECT_EQ(contents(vset<unsigned>{9, 2, 9, 4}), (std::vector<unsigned>{2, 4, 9}));
  ASSERT_EQ(s.span().size(), 3u);
  EXPECT_EQ(s.span()[2], 5u);
}

TEST(VSet, EraseByValue) {
  vset<unsigned> s{1, 3};
  s.erase(2);  // absent, between two present values
  EXPECT_EQ(contents(s), (std::vector<unsigned>{1, 3}));
  s.erase(1);
  s.erase(3);
  EXPECT_EQ(s.size(), 0u);
}

TEST(VSet, PushThenStroke) {
  vset<unsigned> s{2};
  for (unsigned v : {3u, 1u, 3u, 2u}) s.push(v);
  // The pushes leave 2, 3, 1, 3, 2; stroke must come before any use that relies on order.
  s.stroke();
  EXPECT_EQ(contents(s), (std::vector<unsigned>{1, 2, 3}));
  EXPECT_TRUE(s.has(2));
}

TEST(VSet, ScansUpToEightThenBisects) {
  // Pushed in descending order the set is unordered, so only a scan finds
  // every element: the rule in use shows through.
  for (unsigned n : {8u, 9u}) {
    vset<unsigned> s;
    for (unsigned v = n; v > 0; --v) s.push(v);
    unsigned found = 0;
    for (unsigned v = 1; v <= n; ++v) found += s.has(v);
    if (n == 8)
      EXPECT_EQ(found, 8u);
    else
      EXPECT_LT(found, 9u);
  }
}

TEST(VSet, EraseWhileWalking) {
  vset<unsigned> s;
  for (unsigned i = 0; i < 20; ++i) s.insert(i * 2);
  std::vector<unsigned> seen;
  for (auto it = s.begin(); it != s.end();) {
    seen.push_back(*it);
    // Erasing shifts the later elements down, so the walk goes on from the returned iterator
    // instead of advancing; end() is read afresh on each pass.
    it = s.erase(it);
  }
  EXPECT_EQ(seen.size(), 20u);
  EXPECT_EQ(seen.back(), 38u);
  EXPECT_EQ(s.size(), 0u);
}

TEST(VSet, CopyIsIndependent) {
  vset<std::string> a{"b", "a"};
  vset<std::string> b = a;
  b.insert("c");
  a.erase("a");
  EXPECT_EQ(contents(a), (std::vector<std::string>{"b"}));
  EXPECT_EQ(contents(b), (std::vector<std::string>{"a", "b", "c"}));
}

// Keys at odd positions are present; even positions (below, between and above
// them) are absent. Scan and bisection must agree on every one.
template <typename T>
void checkVSetAcrossSizes() {
  for (int n : {1, 7, 8, 9, 64, 1000}) {
    SCOPED_TRACE(n);
    // For n present keys there are n + 1 absent ones, so each present key has an absent neighbour
    // on both sides.
    std::vector<T> all = ascendingKeys<T>(2 * n + 1);
    ASSERT_EQ(all.size(), size_t(2 * n + 1));
    vset<T> s;
    // Going from the highest key down makes each insert land at the front, the opposite of
    // appending.
    for (int i = 2 * n - 1; i > 0; i -= 2) s.insert(all[i]);
    ASSERT_EQ(s.size(), size_t(n));
    for (int i = 0; i <= 2 * n; ++i) EXPECT_EQ(s.has(all[i]), i % 2 == 1) << i;
    std::vector<T> present;
    for (int i = 1; i < 2 * n; i += 2) present.push_back(all[i]);
    EXPECT_TRUE(contents(s) == present);
    // Absent erases change nothing; present ones remove exactly one element.
    for (int i = 0; i <= 2 * n; i += 2) s.erase(all[i]);
    EXPECT_EQ(s.size(), size_t(n));
    s.erase(all[2 * n - 1]);
    s.erase(all[1]);
    EXPECT_FALSE(s.has(all[1]));
    EXPECT_FALSE(s.has(all[2 * n - 1]));
    // With n = 1 both erases name the same key and the second finds nothing, so only one element
    // goes; otherwise two go.
    EXPECT_EQ(s.size(), size_t(n - std::min(n, 2)));
  }
}

TEST(VSet, SearchAcrossSizesIds) { checkVSetAcrossSizes<unsigned>(); }
TEST(VSet, SearchAcrossSizesStrings) { checkVSetAcrossSizes<std::string>(); }
TEST(VSet, SearchAcrossSizesHandles) { checkVSetAcrossSizes<Handle<int>>(); }
TEST(VSet, SearchAcrossSizesGrid) { checkVSetAcrossSizes<GridKey>(); }

TEST(VSet, StringOrder) {
  vset<std::string> s;
  for (const char* v : {"ab", "a", "b", "B", "\xff", "abc", "", "a\x80"}) s.insert(v);
  // Bytes compare as unsigned, so \x80 sorts after b and \xff comes last. A prefix comes before
  // its longer strings, and the empty string before everything.
  EXPECT_EQ(contents(s), (std::vector<std::string>{"", "B", "a", "ab", "abc", "a\x80", "b", "\xff"}));
}

TEST(VSet, HandleOrder) {
  int objects[2] = {0, 0};
  vset<Handle<int>> s;
  s.insert(Handle<int>(objects[1]));
  s.insert(Handle<int>(&objects[1]));  // the same object: one element
  s.insert(Handle<int>());
  s.insert(Handle<int>(objects[0]));
  // The empty handle comes first, and the others follow the addresses of their objects, which rise
  // along the array.
  EXPECT_EQ(contents(s), (std::vector<Handle<int>>{Handle<int>(), Handle<int>(objects[0]), Handle<int>(objects[1])}));
}

TEST(VSet, OrdersOfOtherKeyTypes) {
  vset<PairKey> pairs{{2, 0}, {1, 6}, {1, 5}};
  EXPECT_EQ(contents(pairs), (std::vector<PairKey>{{1, 5}, {1, 6}, {2, 0}}));

  vset<GridKey> grid{{2, 0}, {-3, 0}, {5, -1}};
  // The second member is compared first: -1 puts {5, -1} ahead, then -3 comes before 2 among the
  // keys with 0.
  EXPECT_EQ(contents(grid), (std::vector<GridKey>{{5, -1}, {-3, 0}, {2, 0}}));

  vset<Hue> hues{Hue::Blue, Hue::Green, Hue::Violet, Hue::Red};
  EXPECT_EQ(contents(hues), (std::vector<Hue>{Hue::Violet, Hue::Red, Hue::Green, Hue::Blue}));

  // Only the addresses are used, so the elements need no values.
  int nodes[3];
  vset<int*> ptrs{&nodes[2], &nodes[0], &nodes[1], &nodes[0]};
  EXPECT_EQ(contents(ptrs), (std::vector<int*>{&nodes[0], &nodes[1], &nodes[2]}));
}

}  // namespace
