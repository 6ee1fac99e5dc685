/*
 * Tests pool, which keeps elements in pages of 64 slots, with the pages listed in blocks, and
 * marks the used slots so that walks and next() can find them. The tests place elements at chosen
 * indices and check the size, the lowest free slot and the order of the walks. Others read the
 * pool's own tables to see how much storage a far index takes. Stable element addresses are
 * checked through growth and moves, and the last tests cover materialize and the calls that end
 * the program.
 */
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/handle.h"
#include "foundation/pool.h"
#include "foundation/rng.h"

using custom::ranges::materialize;

namespace {

static_assert(std::ranges::view<decltype(std::declval<const pool<int>&>().indicesUsed())>);
static_assert(std::ranges::forward_range<decltype(std::declval<pool<int>&>().vals())>);
// Iterators of a borrowed range may outlive the view object they came from, so the view can be a
// temporary.
static_assert(std::ranges::borrowed_range<decltype(std::declval<const pool<int>&>().indicesUnused())>);

std::vector<uint32_t> used(const pool<int>& p) { return materialize<uint32_t>(p.indicesUsed()); }

// Records the order in which elements die.
struct Recorded {
  // Shared by all Recorded objects, so a test must clear it before the deaths it wants to count.
  static inline std::vector<int> died;
  int id;
  explicit Recorded(int i) : id(i) {}
  // A copy logs its own death under the same id, so a stray copy made by the pool would show up as
  // an extra entry.
  Recorded(const Recorded& o) : id(o.id) {}
  ~Recorded() { died.push_back(id); }
};

struct ThrowsOnBuild {
  explicit ThrowsOnBuild(bool fail) {
    if (fail) throw std::runtime_error("no");
  }
};

TEST(Pool, EmptyPool) {
  pool<int> p;
  EXPECT_EQ(p.size(), 0u);
  // With no pages at all, next() gives 0, which equals size(): the slot it names need not have a
  // page yet.
  EXPECT_EQ(p.next(), 0u);
  EXPECT_FALSE(p.has(0));
  EXPECT_TRUE(used(p).empty());
  EXPECT_TRUE(materialize<uint32_t>(p.indicesUnused()).empty());
  EXPECT_EQ(p.begin(), p.end());
}

TEST(Pool, NextFindsLowestFreeSlot) {
  pool<int> p;
  p.emplace_at(0, 7);
  EXPECT_EQ(p.next(), 1u);
  for (uint32_t i = 1; i < 64; ++i) p.emplace_at(i, int(i));
  // The 64 elements fill page 0, so the next slot is the first of a page still to be added.
  EXPECT_EQ(p.next(), 64u);
  EXPECT_EQ(p.size(), 64u);
  p.erase(5);
  EXPECT_EQ(p.next(), 5u);
  EXPECT_FALSE(p.has(5));
  EXPECT_EQ(p[6], 6);

  // Full pages are skipped; a gap on a later page is found.
  p.emplace_at(5);
  EXPECT_EQ(p[5], 0); // value-initialised
  for (uint32_t i = 64; i < 192; ++i) p.emplace_at(i, 1);
  // 130 is slot 2 of page 2, behind two full pages.
  p.erase(130);
  EXPECT_EQ(p.next(), 130u);
  p.emplace_at(130, 1);
  EXPECT_EQ(p.next(), 192u);
}

// Random places and erasures, copies, moves and clears: next() is always
// the lowest free slot a walk from the first page finds, and filling a pool
// costs no walk over the pages already full.
TEST(Pool, NextStaysTheLowestFreeSlotThroughEveryEdit) {
  pool<int> p;
  // Needs no bound, because has() is false for indices at or past size().
  auto lowest = [](const pool<int>& q) {
    for (uint32_t i = 0;; i++)
      if (!q.has(i)) return i;
  };
  prng rng(69);
  auto roll = [&](uint64_t n) { return rng() % n; };
  for (int step = 0; step < 20'000; step++) {
    // Of 100 rolls, 60 fill the lowest free slot, 30 erase, 3 place at random, 3 copy and move
    // back, 1 clears and 3 change nothing. An erase roll on an empty pool falls through to the
    // random placement, which also keeps roll() from dividing by zero.
    uint64_t r = roll(100);
    if (r < 60) {
      p.emplace_at(p.next(), step);
    } else if (r < 90 && p.size() > 0) {
      // size() counts slots, not elements, so the chosen one may be free, and erasing a free slot
      // ends the program.
      uint32_t i = uint32_t(roll(p.size()));
      if (p.has(i)) p.erase(i);
    } else if (r < 93) {
      // Reaches up to four pages past the end, so whole empty pages can appear in between.
      uint32_t i = uint32_t(roll(p.size() + 256));
      if (!p.has(i)) p.emplace_at(i, step);
    } else if (r < 96) {
      // Copying drops trailing empty pages, so size() may shrink here while the lowest free slot
      // must stay the same.
      pool<int> copy(p);
      p = std::move(copy);
    } else if (r < 97) {
      p.clear();
    }
    ASSERT_EQ(p.next(), lowest(p)) << "step " << step;
  }
  pool<int> filled;
  for (int i = 0; i < 64 * 64; i++) filled.emplace_at(filled.next(), i);
  // 4096 elements fill 64 pages, and fullBelow has passed them all.
  EXPECT_EQ(filled.fullBelow, 64u);
}

TEST(Pool, PlacingFarAheadAddsEveryPage) {
  pool<int> p;
  p.emplace_at(200, 9);
  // Index 200 lies on page 3, so pages 0 to 3 are counted, giving 4 * 64 slots.
  EXPECT_EQ(p.size(), 256u);
  EXPECT_EQ(p.pageCount, 4u);
  EXPECT_EQ(p.next(), 0u);
  EXPECT_EQ(used(p), std::vector<uint32_t>{200});
  EXPECT_TRUE(p.has(200));
  EXPECT_FALSE(p.has(201));
  EXPECT_FALSE(p.has(256));
  EXPECT_FALSE(p.has(~0u));

  auto unused = materialize<uint32_t>(p.indicesUnused());
  ASSERT_EQ(unused.size(), 255u);
  EXPECT_EQ(unused.front(), 0u);
  EXPECT_EQ(unused[199], 199u);
  // Index 200 is used, so from there on each position holds an index one higher.
  EXPECT_EQ(unused[200], 201u);
  EXPECT_EQ(unused.back(), 255u);
}

// Whether page p has element storage.
bool stored(const pool<std::string>& p, size_t page) {
  // The high bits of the page number pick the block and the low bits the entry in it. With 1024
  // pages to a block, page 1500 is entry 476 of block 1. A block in which nothing was placed is
  // null, so it is tested before use; the page must be below pageCount.
  const auto& block = p.blocks[page >> p.blockShift];
  return block && block[page & p.blockMask].slots;
}

TEST(Pool, PagesBelowAFarIndexTakeNoStorageUntilUsed) {
  pool<std::string> p;
  p.emplace_at(64 * 1000 + 5, "far");
  // 64005 is slot 5 of page 1000, and pages 0 to 1000 make 1001.
  ASSERT_EQ(p.size(), 64u * 1001);
  for (size_t page = 0; page < 1000; page++) ASSERT_FALSE(stored(p, page)) << page;
  EXPECT_EQ(p.next(), 0u);
  p.emplace_at(p.next(), "first");
  EXPECT_TRUE(stored(p, 0));
  EXPECT_FALSE(stored(p, 1));
  EXPECT_EQ(materialize<std::string>(p.vals()), (std::vector<std::string>{"first", "far"}));
  pool<std::string> copy(p);
  EXPECT_EQ(copy[64 * 1000 + 5], "far");
  EXPECT_FALSE(stored(copy, 500));
  // Every index below it keeps the size in slots a 32-bit count.
  EXPECT_EQ(pool<int>::capacity, ((uint64_t(1) << 26) - 1) * 64);
}

// The last index a pool holds costs one pointer per block below it, one block
// and one page; the walks skip the blocks with nothing in them.
TEST(Pool, TheLastIndexTakesOneBlockAndOnePage) {
  pool<std::string> p;
  // That is index 4294967231, on page 67108862, which falls in block 65535.
  uint32_t last = uint32_t(pool<std::string>::capacity - 1);
  p.emplace_at(last, "last");
  p.emplace_at(3, "low");
  EXPECT_EQ(p.size(), pool<std::string>::capacity);
  EXPECT_EQ(p.blocks.size(), 65536u);
  // Block 0 holds index 3 and block 65535 the last index; the rest stay null.
  EXPECT_EQ(std::ranges::count_if(p.blocks, [](const auto& block) { return block != nullptr; }), 2);
  EXPECT_EQ(materialize<uint32_t>(p.indicesUsed()), (std::vector<uint32_t>{3, last}));
  EXPECT_EQ(materialize<std::string>(p.vals()), (std::vector<std::string>{"low", "last"}));
  EXPECT_TRUE(p.has(last));
  // last + 1 equals the capacity and still fits in 32 bits, so this asks about a real index past
  // the end and not about a wrapped 0.
  EXPECT_FALSE(p.has(last + 1));
  EXPECT_EQ(p.next(), 0u);
  p.erase(last);
  EXPECT_FALSE(p.has(last));
  pool<std::string> moved(std::move(p));
  EXPECT_EQ(moved[3], "low");
  EXPECT_EQ(p.size(), 0u);
}

// A small pool's table of pages is small: the first grows with the pool, up
// to a whole block, and the elements stay where they are as it grows.
TEST(Pool, TheFirstTableGrowsWithThePool) {
  pool<int> p;
  int* first = &p.emplace_at(0, 7);
  EXPECT_EQ(p.firstPages, 4u);
  for (uint32_t i = 1; i < 64 * 5; i++) p.emplace_at(i, int(i));
  // Five pages no longer fit a table of 4, so it has grown to 8.
  EXPECT_EQ(p.firstPages, 8u);
  p.emplace_at(64 * 1500, 1);  // beyond the first block: it holds all its pages
  EXPECT_EQ(p.firstPages, 1024u);
  EXPECT_EQ(&p[0], first);
  EXPECT_EQ(p[64 * 5 - 1], 64 * 5 - 1);
  // Pages 0 to 4 are full, and the lowest free slot is the start of page 5, far below the element
  // just placed.
  EXPECT_EQ(p.next(), 64u * 5);
}

TEST(Pool, ErasingLastElementOfPageKeepsPage) {
  pool<int> p;
  p.emplace_at(3, 1);
  p.emplace_at(70, 2);
  p.emplace_at(130, 3);
  p.erase(70);
  // Page 1 is now empty but still counts, since indices on page 2 depend on its place.
  EXPECT_EQ(p.size(), 192u);
  EXPECT_EQ(used(p), (std::vector<uint32_t>{3, 130}));
  EXPECT_EQ(materialize<int>(p.vals()), (std::vector<int>{1, 3}));
  EXPECT_EQ(p.next(), 0u);
}

TEST(Pool, CopyKeepsUsedIndicesButNotTrailingPages) {
  pool<std::string> src;
  src.emplace_at(70, "seventy");
  src.emplace_at(300, "gone");
  // src still has 5 pages, but the last one in use is page 1, so copies get 2 pages, or 128 slots.
  src.erase(300);

  pool<std::string> dst;
  dst.emplace_at(1, "old");
  dst = src;
  EXPECT_EQ(dst.size(), 128u);
  EXPECT_FALSE(dst.has(1));
  ASSERT_TRUE(dst.has(70));
  EXPECT_EQ(dst[70], "seventy");
  EXPECT_NE(&dst[70], &src[70]);

  pool<std::string> built(src);
  EXPECT_EQ(built.size(), 128u);
  EXPECT_EQ(built[70], "seventy");

  auto* before = &dst[70];
  auto& self = dst;
  // Assigning a pool to itself must leave it alone; clearing the target first would destroy the
  // source.
  dst = self;
  EXPECT_EQ(&dst[70], before);
  EXPECT_EQ(dst[70], "seventy");
}

TEST(Pool, MoveKeepsAddresses) {
  pool<std::string> a;
  std::string& s = a.emplace_at(65, "kept");
  pool<std::string> b(std::move(a));
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(&b[65], &s);
  pool<std::string> c;
  c.emplace_at(0, "dropped");
  c = std::move(b);
  // The element has now passed through a move construction and a move assignment without changing
  // its address.
  EXPECT_EQ(&c[65], &s);
  EXPECT_FALSE(c.has(0));
}

TEST(Pool, ClearDestroysInAscendingOrder) {
  Recorded::died.clear();
  {
    pool<Recorded> p;
    // 131077 lies two blocks on, past a block nothing was placed in.
    for (int i : {130, 131077, 2, 64, 0, 63}) p.emplace_at(uint32_t(i), i);
    // Takes the only element of page 1, so the clear below must step over an empty page as well as
    // an unused block.
    p.erase(64);
    EXPECT_EQ(Recorded::died, std::vector<int>{64});
    Recorded::died.clear();
    p.clear();
    EXPECT_EQ(Recorded::died, (std::vector<int>{0, 2, 63, 130, 131077}));
    EXPECT_EQ(p.size(), 0u);
    EXPECT_EQ(p.next(), 0u);
    EXPECT_FALSE(p.has(130));
    EXPECT_EQ(std::ranges::distance(p.indicesUsed()), 0);
    p.emplace_at(1, 1);
    p.emplace_at(131077, 2);
    // 131077 is slot 5 of page 2048, so 2049 pages are counted.
    EXPECT_EQ(p.size(), 131136u);
    Recorded::died.clear();
  }
  EXPECT_EQ(Recorded::died, (std::vector<int>{1, 2})); // the destructor clears
}

TEST(Pool, ElementsNeverMove) {
  pool<int> p;
  int* first = &p.emplace_at(10, 1);
  Handle<int> h(p[10]);
  for (uint32_t i = 11; i < 5000; i += 3) p.emplace_at(i, 2);
  // Slot 0 is still free, so this fills in before the element being watched.
  p.emplace_at(p.next(), 3);
  EXPECT_EQ(&p[10], first);
  EXPECT_EQ(h.ptr, first);
  EXPECT_EQ(*h, 1);
}

TEST(Pool, ThrowingConstructorLeavesSlotFree) {
  pool<ThrowsOnBuild> p;
  EXPECT_THROW(p.emplace_at(3, true), std::runtime_error);
  // A slot counts as used only once its element is built, so the failed attempt leaves it open for
  // the retry below.
  EXPECT_FALSE(p.has(3));
  EXPECT_EQ(p.next(), 0u);
  p.emplace_at(3, false);
  EXPECT_TRUE(p.has(3));
}

TEST(Pool, ViewsReadBitsAsTheyGo) {
  pool<int> p;
  for (uint32_t i : {1u, 5u, 9u, 70u}) p.emplace_at(i, int(i));
  // The view fixes its end at the two pages present now, but reads the used marks only on reaching
  // them. That decides which of the edits made during the loop are seen.
  auto view = p.indicesUsed();
  std::vector<uint32_t> seen;
  for (uint32_t i : view) {
    seen.push_back(i);
    if (i == 1) {
      p.erase(9);        // ahead: skipped
      p.emplace_at(7);   // ahead in an existing page: met
      p.emplace_at(130); // a page added after the view was made: not met
    }
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{1, 5, 7, 70}));
  EXPECT_EQ(used(p), (std::vector<uint32_t>{1, 5, 7, 70, 130}));
}

TEST(Pool, ValuesAndPagePieces) {
  pool<int> p;
  for (uint32_t i = 64; i < 128; ++i) p.emplace_at(i, 1);
  p.emplace_at(200, 5);
  int sum = 0;
  for (int& v : p) sum += v;
  // Page 1 gives 64 ones and index 200 adds 5; the empty pages 0 and 2 add nothing.
  EXPECT_EQ(sum, 69);
  for (int& v : p.vals()) v = 2;
  const pool<int>& cp = p;
  EXPECT_EQ(cp[200], 2);
  EXPECT_EQ(materialize<int>(cp.vals()).size(), 65u);

  auto notEmpty = p.pageNotEmpty();
  auto notFull = p.pageNotFull();
  EXPECT_FALSE(notEmpty(0));
  EXPECT_TRUE(notFull(0));
  EXPECT_TRUE(notEmpty(1));
  EXPECT_FALSE(notFull(1));
  // Lists every index of page 3, used or not: 3 * 64 up to 255.
  auto indices = materialize<uint32_t>(p.pageIndices()(3));
  ASSERT_EQ(indices.size(), 64u);
  EXPECT_EQ(indices.front(), 192u);
  EXPECT_EQ(indices.back(), 255u);

  // The index views compose with the standard views.
  auto odd = p.indicesUsed() | std::views::filter([](uint32_t i) { return i % 2; });
  // The odd indices from 65 to 127 make 32, and 200 is even.
  EXPECT_EQ(materialize<uint32_t>(odd).size(), 32u);
}

TEST(Materialize, BothForms) {
  std::vector<int> none;
  EXPECT_TRUE(materialize<int>(none).empty());

  std::array<int, 3> a{1, 2, 3};
  std::vector<long> out{9, 9, 9, 9, 9};
  auto* storage = out.data();
  // The two-argument form replaces the contents of the given vector and returns that vector. Three
  // elements fit in the storage of five, so nothing is reallocated.
  auto& r = materialize<long>(out, a);
  EXPECT_EQ(&r, &out);
  EXPECT_EQ(out, (std::vector<long>{1, 2, 3}));
  EXPECT_EQ(out.data(), storage); // capacity kept
  materialize<long>(out, none);
  EXPECT_TRUE(out.empty());

  pool<int> p;
  int& x = p.emplace_at(4, 1);
  // Each handle is built from a reference to the element, so it points into the pool and not at a
  // copy.
  auto handles = materialize<Handle<int>>(p.vals());
  ASSERT_EQ(handles.size(), 1u);
  EXPECT_EQ(handles[0].ptr, &x);
}

TEST(PoolDeathTest, PreconditionsEndTheProgram) {
  pool<int> p;
  p.emplace_at(1, 1);
  // Each statement runs in a child process, so the pool here stays unchanged. The four cases are a
  // free slot on an existing page, an index past the last page, erasing a free slot and placing
  // into a used one.
  EXPECT_DEATH(p[0], "");
  EXPECT_DEATH(p[64], "");
  EXPECT_DEATH(p.erase(2), "");
  EXPECT_DEATH(p.emplace_at(1, 2), "");
}

} // namespace
