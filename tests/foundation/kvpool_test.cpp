/*
 * Tests kvpool, a map whose values sit in numbered slots while its walks go in key order. Many
 * tests create keys in an order that differs from their sorted order, so that a mix-up of slot and
 * key shows in the result. Slots are seen from outside by comparing value addresses, and
 * destruction through the log that Tracked writes to. The templated check at the end repeats
 * creation, lookup and walking for several key types and sizes.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/key-types.h"
#include "foundation/kvpool.h"

namespace {

// Records its destruction in a log the test owns.
struct Tracked {
  int value = 0;
  // Not owned, and null means deaths go unrecorded. The log must outlive the pool, so the tests
  // declare it first.
  std::vector<int>* log = nullptr;
  Tracked() = default;
  Tracked(int v, std::vector<int>* l) : value(v), log(l) {}
  Tracked(const Tracked&) = default;
  ~Tracked() {
    if (log) log->push_back(value);
  }
};

template <typename R>
auto collect(R&& r) {
  // The element type is stripped of reference and const, so the vector holds copies that stay
  // valid after the range changes.
  std::vector<std::remove_cvref_t<std::ranges::range_reference_t<R>>> v;
  for (auto&& x : r) v.push_back(x);
  return v;
}

TEST(KVPool, NewKeysTakeTheLowestFreeSlot) {
  kvpool<std::string, int> p;
  int* a = &p["a"];
  int* b = &p["b"];
  EXPECT_EQ(b, a + 1);  // slots 0 and 1 of one page
  EXPECT_EQ(*a, 0);
  p.erase("a");
  // "c" sorts after "b" yet lands in slot 0: the slot depends on what is free, not on the key.
  EXPECT_EQ(&p["c"], a);  // the freed slot is reused
  EXPECT_EQ(p.size(), 2u);
}

TEST(KVPool, WalksGoByKeyNotSlot) {
  kvpool<std::string, int> p;
  p["b"] = 2;  // slot 0
  p["a"] = 1;  // slot 1
  EXPECT_EQ(collect(p.keys()), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(collect(p.vals()), (std::vector<int>{1, 2}));
  std::vector<std::string> order;
  for (auto e : std::as_const(p).each()) order.push_back(e.key + "=" + std::to_string(e.val));
  EXPECT_EQ(order, (std::vector<std::string>{"a=1", "b=2"}));
}

TEST(KVPool, CreatingLookupsReturnThePresentValueUnchanged) {
  std::vector<int> log;
  kvpool<unsigned, Tracked> p;
  Tracked& t = p.emplace(7, 70, &log);
  EXPECT_EQ(&p[7], &t);
  // The key is present, so the new arguments are ignored and the entry keeps 70.
  EXPECT_EQ(&p.emplace(7, 1, nullptr), &t);
  EXPECT_EQ(t.value, 70);
  EXPECT_EQ(p.size(), 1u);
  EXPECT_TRUE(log.empty());  // the unused arguments built nothing that died
}

TEST(KVPool, PlainLookupsNeverCreate) {
  kvpool<unsigned, int> p;
  p[4] = 40;
  EXPECT_EQ(p.find(5), nullptr);
  EXPECT_FALSE(p.has(5));
  EXPECT_THROW(p.at(5), std::out_of_range);
  EXPECT_EQ(p.size(), 1u);
  ASSERT_NE(p.find(4), nullptr);
  EXPECT_EQ(*std::as_const(p).find(4), 40);
  EXPECT_EQ(p.at(4), 40);
}

TEST(KVPool, EraseDestroysOnce) {
  std::vector<int> log;
  kvpool<unsigned, Tracked> p;
  p.emplace(1, 10, &log);
  p.emplace(2, 20, &log);
  // Erasing an absent key does nothing, and so does the second erase of key 1 below.
  p.erase(3);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(p.size(), 2u);
  p.erase(1);
  EXPECT_EQ(log, (std::vector<int>{10}));
  EXPECT_EQ(p.find(1), nullptr);
  EXPECT_FALSE(p.has(1));
  p.erase(1);
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(p.at(2).value, 20);
}

// One pass in key order: each entry is seen once, may be changed, and goes
// when the predicate says so; its slot is free for the next key.
TEST(KVPool, EraseIfSeesEachEntryOnceInKeyOrder) {
  std::vector<int> log;
  kvpool<unsigned, Tracked> p;
  for (unsigned k : {5u, 1u, 4u, 2u, 3u}) p.emplace(k, int(k) * 10, &log);
  Tracked* kept = p.find(4);
  // Key 5 was created first and so sits in slot 0, although it is last in key order.
  Tracked* firstSlot = p.find(5);
  std::vector<unsigned> seen;
  // The value changes before the verdict is returned, so the log shows 11, 31 and 51 rather than
  // 10, 30 and 50, and the surviving key 2 ends at 21.
  EXPECT_EQ(p.erase_if([&](unsigned k, Tracked& t) {
    seen.push_back(k);
    t.value++;
    return k % 2 == 1;
  }), 3u);
  EXPECT_EQ(seen, (std::vector<unsigned>{1, 2, 3, 4, 5}));
  EXPECT_EQ(log, (std::vector<int>{11, 31, 51}));
  EXPECT_EQ(collect(p.keys()), (std::vector<unsigned>{2, 4}));
  EXPECT_EQ(p.find(4), kept);
  EXPECT_EQ(p.at(2).value, 21);
  // Slots 0, 1 and 4 were freed by keys 5, 1 and 3, and the lowest of them is taken.
  EXPECT_EQ(&p.emplace(9, 90, &log), firstSlot);
}

TEST(KVPool, ClearDestroysEverythingAndStartsOver) {
  std::vector<int> log;
  kvpool<std::string, Tracked> p;
  p.emplace("y", 1, &log);  // slot 0
  p.emplace("x", 2, &log);  // slot 1
  p.clear();
  EXPECT_EQ(log, (std::vector<int>{1, 2}));  // ascending slot order
  EXPECT_EQ(p.size(), 0u);
  EXPECT_TRUE(collect(p.keys()).empty());
  Tracked* first = &p.emplace("b", 3, &log);
  EXPECT_EQ(&p.emplace("a", 4, &log), first + 1);
  // Drops the deaths from the first clear so that the next check sees the second one alone.
  log.clear();
  p.clear();
  EXPECT_EQ(log, (std::vector<int>{3, 4}));
}

TEST(KVPool, CopyKeepsKeysAndSlots) {
  kvpool<unsigned, std::string> src;
  // One page, so slots compare by address.
  for (unsigned k = 0; k < 50; ++k) src[k * 7 % 50] = std::to_string(k);
  // Slot k holds key k * 7 % 50, which runs through all of 0 to 49 because 7 and 50 share no
  // factor. Erasing the multiples of 3 therefore scatters holes over the page, slot 0 among them,
  // since it held key 0.
  for (unsigned k = 0; k < 50; k += 3) src.erase(k);
  src[1000] = "late";  // fills the lowest hole
  kvpool<unsigned, std::string> copy;
  // Key 5 is also in src, where it holds "15", so the assignment has to replace this value.
  copy[5] = "overwritten";
  copy = src;
  kvpool<unsigned, std::string> built(src);
  for (const auto* c : {&copy, &built}) {
    EXPECT_EQ(collect(c->keys()), collect(src.keys()));
    EXPECT_EQ(collect(c->vals()), collect(src.vals()));
    const std::string* base = &c->at(1000);
    // Addresses in two pools cannot be matched directly, so each value's distance from the value
    // of key 1000 is compared instead. Equal distances mean equal slots.
    for (unsigned k : src.keys()) EXPECT_EQ(&c->at(k) - base, &src.at(k) - &src.at(1000)) << k;
  }
  copy[1] = "changed";
  EXPECT_NE(src.at(1), "changed");
  const std::string* kept = &copy.at(1);
  kvpool<unsigned, std::string> moved(std::move(copy));
  EXPECT_EQ(&moved.at(1), kept);  // a move hands over the pages themselves
  EXPECT_EQ(moved.size(), src.size());
}

TEST(KVPool, EachWritesThroughTheValueNotTheKey) {
  kvpool<std::string, int> p;
  p["one"];
  p["two"];
  for (auto e : p.each()) {
    // is_const_v is false for a reference type, so this holds only when the key member is itself
    // declared const.
    static_assert(std::is_const_v<decltype(e.key)>);
    e.val = int(e.key.size()) * 10;
  }
  EXPECT_EQ(p.at("one"), 30);
  EXPECT_EQ(p.at("two"), 30);
}

TEST(KVPool, ValuesStayPutAsKeysArrive) {
  kvpool<unsigned, unsigned> p;
  unsigned* first = &p[500];
  *first = 5;
  // Keys below 500 go in ahead of it in key order, later ones behind it, and k == 500 finds the
  // entry already there and leaves its 5 alone.
  for (unsigned k = 0; k < 1000; ++k) p[k];
  EXPECT_EQ(&p[500], first);
  EXPECT_EQ(*first, 5u);
}

template <typename K>
void checkKVPoolAcrossSizes() {
  for (int n : {1, 7, 8, 9, 64, 1000}) {
    SCOPED_TRACE(n);
    // Only the keys at odd positions are created, so the even ones are misses before, between and
    // after the present keys. With n = 1 the pool holds all[1], and all[0] and all[2] must not be
    // found. For handles, all[0] is the empty handle.
    std::vector<K> all = ascendingKeys<K>(2 * n + 1);
    kvpool<K, int> p;
    // Created from the top down, so slots run against the key order.
    for (int i = 2 * n - 1; i > 0; i -= 2) p[all[i]] = i;
    for (int i = 0; i <= 2 * n; ++i) {
      const int* v = p.find(all[i]);
      if (i % 2) {
        ASSERT_NE(v, nullptr) << i;
        EXPECT_EQ(*v, i);
      } else {
        EXPECT_EQ(v, nullptr) << i;
      }
    }
    EXPECT_EQ(p.size(), size_t(n));
    std::vector<int> expect;
    // Values equal key positions, so a walk in key order gives 1, 3, 5 and so on, although
    // creation ran downwards.
    for (int i = 1; i < 2 * n; i += 2) expect.push_back(i);
    EXPECT_EQ(collect(p.vals()), expect);
  }
}

TEST(KVPool, FindAcrossSizesIds) { checkKVPoolAcrossSizes<unsigned>(); }
TEST(KVPool, FindAcrossSizesStrings) { checkKVPoolAcrossSizes<std::string>(); }
TEST(KVPool, FindAcrossSizesHandles) { checkKVPoolAcrossSizes<Handle<int>>(); }
TEST(KVPool, FindAcrossSizesGrid) { checkKVPoolAcrossSizes<GridKey>(); }

}  // namespace
