/*
 * Tests kvset, a set of structs kept in order of their first field, which serves as the key.
 * Entries are made by insert or by indexing with a key, and the caller then fills the other fields
 * through the returned reference. keysOf reads the keys back in walking order, which most of the
 * order checks rely on. The last tests run the same lookups over several sizes and pin down the
 * order of each key type.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/key-types.h"
#include "foundation/kvset.h"

namespace {

struct Count {
  // The key has to come first, because the set finds it by position and not by name.
  unsigned key;
  int count;
};

template <typename K>
struct Entry {
  K key;
  int count;
  double weight;
};

template <typename K, typename E>
std::vector<K> keysOf(const kvset<K, E>& s) {
  std::vector<K> v;
  for (const E& e : s) v.push_back(firstField(e));
  return v;
}

TEST(KVSet, EmptyFindAndZeroedInsert) {
  kvset<unsigned, Entry<unsigned>> s;
  EXPECT_EQ(s.find(4), s.end());
  EXPECT_FALSE(s.has(4));
  // A new entry gets its key from the argument, and its remaining fields start at zero.
  Entry<unsigned>& e = s.insert(4);
  EXPECT_EQ(e.key, 4u);
  EXPECT_EQ(e.count, 0);
  EXPECT_EQ(e.weight, 0.0);
  EXPECT_EQ(s.size(), 1u);
}

TEST(KVSet, InsertOfPresentKeyKeepsFields) {
  kvset<unsigned, Count> s;
  s.insert(7).count = 12;
  s[3].count = 1;
  // A second insert returns the existing entry instead of zeroing it. It is looked up afresh after
  // 3, which sorts before 7, has gone in.
  EXPECT_EQ(s.insert(7).count, 12);
  EXPECT_EQ(s[7].count, 12);
  EXPECT_EQ(s.size(), 2u);
}

TEST(KVSet, KeyOrderAndMissingKey) {
  kvset<unsigned, Count> s;
  for (unsigned k : {30u, 10u, 20u}) s.insert(k);
  EXPECT_EQ(keysOf(s), (std::vector<unsigned>{10, 20, 30}));
  EXPECT_EQ(s.find(15), s.end());
  ASSERT_NE(s.find(20), s.end());
  EXPECT_EQ(s.find(20)->key, 20u);
}

TEST(KVSet, EraseFoundEntry) {
  kvset<unsigned, Count> s;
  for (unsigned k : {1u, 2u, 3u}) s.insert(k).count = int(k);
  // erase takes an iterator, so the key must be known to be present here.
  s.erase(s.find(2));
  EXPECT_EQ(s.find(2), s.end());
  EXPECT_EQ(keysOf(s), (std::vector<unsigned>{1, 3}));
  EXPECT_EQ(s.find(3)->count, 3);
}

TEST(KVSet, ChangeValuesWhileWalking) {
  kvset<std::string, Entry<std::string>> s;
  s.insert("b");
  s.insert("a");
  // Only a field outside the key is written: the order of the set rests on the keys, so a walk
  // must leave them as they are.
  for (auto& e : s) e.count = int(e.key[0]);
  EXPECT_EQ(s.find("a")->count, 'a');
  const auto& cs = s;
  ASSERT_EQ(cs.span().size(), 2u);
  // "b" was inserted first but comes second in the span, which follows key order.
  EXPECT_EQ(cs.span()[1].count, 'b');
}

template <typename K>
void checkKVSetAcrossSizes() {
  for (int n : {1, 7, 8, 9, 64, 1000}) {
    SCOPED_TRACE(n);
    std::vector<K> all = ascendingKeys<K>(2 * n + 1);
    kvset<K, Entry<K>> s;
    // Inserts every other key, so each size is probed with hits at odd positions and misses at
    // even ones, including below the first entry and above the last.
    for (int i = 1; i < 2 * n; i += 2) s.insert(all[i]).count = i;
    ASSERT_EQ(s.size(), size_t(n));
    for (int i = 0; i <= 2 * n; ++i) {
      auto it = s.find(all[i]);
      if (i % 2) {
        ASSERT_NE(it, s.end()) << i;
        EXPECT_EQ(it->count, i);
      } else {
        EXPECT_EQ(it, s.end()) << i;
      }
      EXPECT_EQ(s.has(all[i]), i % 2 == 1);
    }
    std::vector<K> present;
    for (int i = 1; i < 2 * n; i += 2) present.push_back(all[i]);
    EXPECT_TRUE(keysOf(s) == present);
  }
}

TEST(KVSet, FindAcrossSizesIds) { checkKVSetAcrossSizes<unsigned>(); }
TEST(KVSet, FindAcrossSizesStrings) { checkKVSetAcrossSizes<std::string>(); }
TEST(KVSet, FindAcrossSizesHandles) { checkKVSetAcrossSizes<Handle<int>>(); }
TEST(KVSet, FindAcrossSizesGrid) { checkKVSetAcrossSizes<GridKey>(); }

TEST(KVSet, KeyOrders) {
  kvset<GridKey, Entry<GridKey>> grid;
  // Grid keys go by y first, so y = -1 leads despite its larger x; within y = 0, x = -3 comes
  // before 2.
  for (GridKey k : {GridKey{2, 0}, GridKey{-3, 0}, GridKey{5, -1}}) grid.insert(k);
  EXPECT_EQ(keysOf(grid), (std::vector<GridKey>{{5, -1}, {-3, 0}, {2, 0}}));

  kvset<std::string, Entry<std::string>> names;
  // Strings compare as unsigned bytes: 'B' is below 'b', "be" precedes the longer "belt", and byte
  // 0xE9 counts as 233 and goes last. As a signed char it would be negative and come first.
  for (const char* k : {"belt", "Belt", "be", "\xe9t\xe9"}) names.insert(k);
  EXPECT_EQ(keysOf(names), (std::vector<std::string>{"Belt", "be", "belt", "\xe9t\xe9"}));

  // Only the addresses are used, and the ints are never read. The empty handle sorts before both.
  int items[2];
  kvset<Handle<int>, Entry<Handle<int>>> bag;
  bag.insert(Handle<int>(items[1]));
  bag.insert(Handle<int>(items[0]));
  bag.insert(Handle<int>());
  EXPECT_EQ(keysOf(bag), (std::vector<Handle<int>>{Handle<int>(), Handle<int>(items[0]), Handle<int>(items[1])}));

  kvset<Hue, Entry<Hue>> hues;
  // The order follows the signed values -4, 0 and 7; compared as unsigned, Violet would come last.
  for (Hue h : {Hue::Blue, Hue::Violet, Hue::Green}) hues.insert(h);
  EXPECT_EQ(keysOf(hues), (std::vector<Hue>{Hue::Violet, Hue::Green, Hue::Blue}));
}

}  // namespace
