#pragma once
// Paged storage addressed by 32-bit indices: pages of 64 slots, one used word
// per page, and the pages in blocks of 1024. Elements never move, so handles
// to them stay valid until the very element is erased or the pool is cleared.
// A block and a page get storage only when an element is first placed in
// them, so a far index costs one pointer per 65536 indices below it; the
// first block's table grows with the pool, so a small pool stays small.
// No free list, no generations, no shrinking, no lock.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <memory>
#include <new>
#include <ranges>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/materialize.h"

template <typename T>
struct pool;

namespace pool_detail {

// Walks the slots of a pool whose used bit equals Used, in ascending index,
// over the pages that existed when the walk began. Yields indices, or the
// elements when Values is set. Bits are read as the walk goes, so elements
// erased ahead are skipped and elements placed ahead in an existing page are
// met. The iterator refers to the pool, not to the view that made it.
template <typename Pool, bool Used, bool Values>
struct iterator {
  using element = std::conditional_t<std::is_const_v<Pool>, const typename Pool::value_type,
                                     typename Pool::value_type>;
  using value_type = std::conditional_t<Values, std::remove_const_t<element>, uint32_t>;
  using reference = std::conditional_t<Values, element&, uint32_t>;
  using difference_type = std::ptrdiff_t;
  using iterator_concept = std::forward_iterator_tag;
  using iterator_category = std::conditional_t<Values, std::forward_iterator_tag, std::input_iterator_tag>;

  Pool* owner = nullptr;
  uint64_t bound = 0; // one past the last index walked: pages at the start times 64
  uint64_t at = 0;    // current index; bound when done

  reference operator*() const {
    if constexpr (Values)
      return owner->slot(at);
    else
      return uint32_t(at);
  }
  element* operator->() const
    requires Values
  {
    return &**this;
  }

  iterator& operator++() {
    seek(at + 1);
    return *this;
  }
  iterator operator++(int) {
    iterator was = *this;
    seek(at + 1);
    return was;
  }
  friend bool operator==(const iterator& a, const iterator& b) { return a.at == b.at; }

  // Move to the first index at or after i that qualifies, or to the end.
  void seek(uint64_t i) {
    // A cleared pool has fewer pages than the walk started with.
    uint64_t limit = std::min<uint64_t>(bound, owner->size());
    while (i < limit) {
      size_t p = size_t(i >> 6);
      const auto& block = owner->blocks[p >> Pool::blockShift];
      if (Used && !block) {  // a whole block with nothing placed in it
        i = uint64_t((p >> Pool::blockShift) + 1) << (Pool::blockShift + 6);
        continue;
      }
      uint64_t bits = block ? block[p & Pool::blockMask].extant : 0;
      uint64_t word = Used ? bits : ~bits;
      word &= ~uint64_t(0) << (i & 63);
      if (word) {
        at = (uint64_t(p) << 6) | uint64_t(std::countr_zero(word));
        return;
      }
      i = uint64_t(p + 1) << 6;
    }
    at = bound;
  }
};

template <typename Pool, bool Used, bool Values>
struct view : std::ranges::view_interface<view<Pool, Used, Values>> {
  using iter = iterator<Pool, Used, Values>;
  Pool* owner = nullptr;
  uint64_t bound = 0;

  view() = default;
  explicit view(Pool* p) : owner(p), bound(p->size()) {}

  iter begin() const {
    iter it{owner, bound, 0};
    it.seek(0);
    return it;
  }
  iter end() const { return iter{owner, bound, bound}; }
};

} // namespace pool_detail

// The iterators outlive their views: they point at the pool.
template <typename Pool, bool Used, bool Values>
inline constexpr bool std::ranges::enable_borrowed_range<pool_detail::view<Pool, Used, Values>> = true;

template <typename T>
struct pool {
  using value_type = T;

  // The indices a pool can hold: its size in slots is a 32-bit count.
  static constexpr uint64_t capacity = (uint64_t(1) << 32) - 64;

  struct Page {
    uint64_t extant = 0;     // bit s set: slot s holds an element
    T* slots = nullptr;      // null until the page's first element is placed
  };
  static constexpr unsigned blockShift = 10;
  static constexpr size_t blockMask = (size_t(1) << blockShift) - 1;

  // Block b holds pages b * 1024 onwards; null until one of them holds an element.
  std::vector<std::unique_ptr<Page[]>> blocks;
  uint32_t pageCount = 0;  // pages below the highest page ever placed in, plus one
  uint32_t firstPages = 0;  // pages the first block holds: it grows to 1024 as needed
  // Every page below this one is full, so a search for a free slot starts
  // here instead of walking the filled pages each time.
  uint32_t fullBelow = 0;

  pool() = default;
  pool(const pool& other) {
    try {
      copyFrom(other);
    } catch (...) {
      clear();
      throw;
    }
  }
  pool& operator=(const pool& other) {
    if (this != &other) {
      clear();
      copyFrom(other);
    }
    return *this;
  }
  // Moving hands the pages over, so the elements keep their addresses.
  pool(pool&& other) noexcept
      : blocks(std::move(other.blocks)),
        pageCount(std::exchange(other.pageCount, 0)),
        firstPages(std::exchange(other.firstPages, 0)),
        fullBelow(std::exchange(other.fullBelow, 0)) {
    other.blocks.clear();
  }
  pool& operator=(pool&& other) noexcept {
    if (this != &other) {
      clear();
      blocks.swap(other.blocks);
      std::swap(pageCount, other.pageCount);
      std::swap(firstPages, other.firstPages);
      std::swap(fullBelow, other.fullBelow);
    }
    return *this;
  }
  ~pool() { clear(); }

  // Capacity in slots, used or not.
  uint32_t size() const { return pageCount << 6; }

  // The used bits of page p; a page never placed in has none.
  uint64_t used(size_t p) const {
    if (p >= pageCount) return 0;
    const Page* block = blocks[p >> blockShift].get();
    return block ? block[p & blockMask].extant : 0;
  }

  bool has(uint32_t i) const { return used(i >> 6) >> (i & 63) & 1; }

  T& operator[](uint32_t i) {
    if (!has(i)) std::terminate();
    return slot(i);
  }
  const T& operator[](uint32_t i) const {
    if (!has(i)) std::terminate();
    return slot(i);
  }

  // Lowest free index within the existing pages, else the first index of the
  // page that would be appended.
  uint32_t next() const {
    for (size_t p = fullBelow; p < pageCount; ++p)
      if (uint64_t bits = used(p); bits != ~uint64_t(0)) return uint32_t(p << 6) + uint32_t(std::countr_one(bits));
    return size();
  }

  template <typename... Args>
  T& emplace_at(uint32_t i, Args&&... args) {
    if (i >= capacity) std::terminate();
    size_t p = i >> 6;
    if (p >= pageCount) {
      if ((p >> blockShift) >= blocks.size()) blocks.resize((p >> blockShift) + 1);
      pageCount = uint32_t(p + 1);
    }
    // Most pools are small: the first table holds every page below
    // pageCount that it may hold, and grows with them.
    uint32_t need = std::min<uint32_t>(pageCount, blockMask + 1);
    if ((blocks[0] || (p >> blockShift) == 0) && need > firstPages) {
      uint32_t n = std::max<uint32_t>(4, std::bit_ceil(need));
      auto grown = std::make_unique<Page[]>(n);
      if (blocks[0]) std::copy(blocks[0].get(), blocks[0].get() + firstPages, grown.get());
      blocks[0] = std::move(grown);
      firstPages = n;
    }
    std::unique_ptr<Page[]>& block = blocks[p >> blockShift];
    if (!block) block = std::make_unique<Page[]>(blockMask + 1);
    Page& page = block[p & blockMask];
    uint64_t mask = uint64_t(1) << (i & 63);
    if (page.extant & mask) std::terminate();
    if (!page.slots) page.slots = allocatePage();
    T* at = page.slots + (i & 63);
    ::new (static_cast<void*>(at)) T(std::forward<Args>(args)...);
    // Marked only once built, so a throwing constructor leaves the slot free.
    page.extant |= mask;
    if (p == fullBelow)
      while (fullBelow < pageCount && used(fullBelow) == ~uint64_t(0)) fullBelow++;
    return *at;
  }

  void erase(uint32_t i) {
    if (!has(i)) std::terminate();
    Page& page = blocks[i >> (6 + blockShift)][(i >> 6) & blockMask];
    std::destroy_at(page.slots + (i & 63));
    page.extant &= ~(uint64_t(1) << (i & 63));
    fullBelow = std::min(fullBelow, i >> 6);
  }

  // Frees the pages but keeps the blocks' page tables: pools that are emptied
  // and refilled every tick would otherwise allocate and zero a table each time.
  void clear() {
    for (size_t p = 0; p < pageCount; ++p) {
      Page* block = blocks[p >> blockShift].get();
      if (!block) {
        p |= blockMask;  // a block never placed in: on to the next one
        continue;
      }
      Page& page = block[p & blockMask];
      if constexpr (!std::is_trivially_destructible_v<T>) {
        while (page.extant) {
          int s = std::countr_zero(page.extant);
          page.extant &= page.extant - 1;
          std::destroy_at(page.slots + s);
        }
      }
      std::free(page.slots);
      page = Page{};
    }
    pageCount = 0;
    fullBelow = 0;
  }

  // The slot of index i, which has an element.
  T& slot(uint64_t i) { return blocks[i >> (6 + blockShift)][(i >> 6) & blockMask].slots[i & 63]; }
  const T& slot(uint64_t i) const { return blocks[i >> (6 + blockShift)][(i >> 6) & blockMask].slots[i & 63]; }

  // Predicates and maps on page numbers, the pieces the index views are made of.
  auto pageNotEmpty() const {
    return [this](uint32_t p) { return used(p) != 0; };
  }
  auto pageNotFull() const {
    return [this](uint32_t p) { return used(p) != ~uint64_t(0); };
  }
  auto pageIndices() const {
    return [](uint32_t p) { return std::views::iota(p << 6, (p << 6) + 64); };
  }

  auto indicesUsed() const { return pool_detail::view<const pool, true, false>(this); }
  auto indicesUnused() const { return pool_detail::view<const pool, false, false>(this); }
  auto vals() { return pool_detail::view<pool, true, true>(this); }
  auto vals() const { return pool_detail::view<const pool, true, true>(this); }

  auto begin() { return vals().begin(); }
  auto end() { return vals().end(); }
  auto begin() const { return vals().begin(); }
  auto end() const { return vals().end(); }

private:
  static T* allocatePage() {
    void* block;
    if constexpr (alignof(T) > alignof(std::max_align_t))
      block = std::aligned_alloc(alignof(T), 64 * sizeof(T));
    else
      block = std::malloc(64 * sizeof(T));
    if (!block) throw std::bad_alloc();
    return static_cast<T*>(block);
  }

  void copyFrom(const pool& other) {
    for (uint32_t i : other.indicesUsed()) emplace_at(i, other[i]);
  }
};
