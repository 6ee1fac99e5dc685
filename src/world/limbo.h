#pragma once
// Destroyed ids waiting out their ticks before they are handed out again.
// Beside each id's countdown it keeps, per page of 64 ids, a mask of the ids
// waiting and a mark for the pages known to hold no free slot out of limbo,
// so the lowest reusable id is found a page at a time: choosing an id costs
// a few words however many ids wait.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/kvpool.h"
#include "foundation/pool.h"
#include "world/entity.h"

struct Limbo {
  kvpool<Id, int> ticks;            // id -> ticks before it may be reused
  std::vector<uint64_t> waiting;    // per page: bit s set: id page * 64 + s is in limbo
  std::vector<uint64_t> full;       // per 64 pages: bit set: no free slot out of limbo there
  uint64_t checks = 0;              // pages looked at while choosing ids

  bool has(Id id) const { return ticks.has(id); }
  int at(Id id) const { return ticks.at(id); }
  // Puts the id in limbo, or finds its count.
  int& operator[](Id id);
  void erase(Id id);
  // Together with the entity pool. The full marks hold because the pool
  // frees a slot only in destroy, which puts it here, or all at once with
  // this clear.
  void clear();
  std::size_t size() const { return ticks.size(); }
  auto keys() const { return ticks.keys(); }

  // One tick: every count drops by one, and the ids that reach 0 leave.
  void countDown();

  // The lowest slot at or after `from` that is free in `entities` and not in
  // limbo; else the first slot past the pool's pages (or `from` past them).
  template <typename T>
  Id lowestOpen(const pool<T>& entities, Id from = 0);

 private:
  uint64_t waitingIn(std::size_t page) const { return page < waiting.size() ? waiting[page] : 0; }
  void release(Id id);
  void markFull(std::size_t page);
};

template <typename T>
Id Limbo::lowestOpen(const pool<T>& entities, Id from) {
  std::size_t pages = entities.size() >> 6;
  std::size_t first = from >> 6;
  for (std::size_t p = first; p < pages; ++p) {
    // Pages marked full are passed over a word of marks at a time.
    std::size_t w = p >> 6;
    if (w < full.size()) {
      uint64_t unknown = ~full[w] & (~uint64_t(0) << (p & 63));
      if (!unknown) {
        p = ((w + 1) << 6) - 1;
        continue;
      }
      p = (w << 6) + std::size_t(std::countr_zero(unknown));
      if (p >= pages) break;
    }
    ++checks;
    uint64_t open = ~entities.used(p) & ~waitingIn(p);
    uint64_t wanted = p == first ? open & (~uint64_t(0) << (from & 63)) : open;
    if (wanted) return Id(p << 6) + Id(std::countr_zero(wanted));
    if (!open) markFull(p);
  }
  return std::max<Id>(entities.size(), from);
}
