// The state's own large blocks: mapped, kept with their pages when freed,
// and reused for its next large blocks.
#include "scripting/luau-blocks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

namespace {

constexpr size_t pageBytes = 4096;

size_t pages(size_t n) { return (n + pageBytes - 1) & ~(pageBytes - 1); }

bool own(size_t n) { return n >= ownBlockFloor; }

// A block resized to `want` bytes of pages; nullptr when the system has no
// room.
void* remap(void* block, size_t mapped, size_t want) {
  void* p = mremap(block, mapped, want, MREMAP_MAYMOVE);
  return p == MAP_FAILED ? nullptr : p;
}

// A live block mapped with `mapped` bytes for `need`: a tail of more than
// `slack` bytes goes back to the system, a smaller one is held back.
void* settle(ScriptBlocks& b, void* block, size_t mapped, size_t need, size_t slack) {
  if (mapped > need + slack) {
    if (void* p = remap(block, mapped, need)) {
      block = p;
      mapped = need;
    }
  }
  b.live[block] = {mapped, need};
  b.keptBytes += mapped - need;
  return block;
}

// A new own block of `need` bytes of pages: a kept one that fits best, or
// the largest kept one grown, or fresh pages.
void* take(ScriptBlocks& b, size_t need) {
  if (!b.kept.empty()) {
    auto fits = b.kept.end(), largest = b.kept.begin();
    for (auto it = b.kept.begin(); it != b.kept.end(); ++it) {
      if (it->mapped >= need && (fits == b.kept.end() || it->mapped < fits->mapped)) fits = it;
      if (it->mapped > largest->mapped) largest = it;
    }
    auto it = fits != b.kept.end() ? fits : largest;
    ScriptBlocks::Kept k = *it;
    b.kept.erase(it);
    b.keptBytes -= k.mapped;
    if (k.mapped < need) {
      void* p = remap(k.block, k.mapped, need);
      if (!p) {
        munmap(k.block, k.mapped);
        return nullptr;
      }
      k = {p, need};
    }
    return settle(b, k.block, k.mapped, need, 0);
  }
  void* p = mmap(nullptr, need, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  b.live[p] = {need, need};
  return p;
}

// Takes a live block off the books: its mapped bytes, its tail no longer
// held back.
size_t untrack(ScriptBlocks& b, void* block) {
  auto it = b.live.find(block);
  const ScriptBlocks::Live l = it->second;
  b.live.erase(it);
  b.keptBytes -= l.mapped - l.need;
  return l.mapped;
}

}  // namespace

size_t blocksHeld(size_t n) { return own(n) ? pages(n) : n + 16; }

ScriptBlocks::~ScriptBlocks() {
  blocksRelease(*this, 0);
  for (const auto& [block, l] : live) munmap(block, l.mapped);
}

void* blocksResize(ScriptBlocks& b, void* ptr, size_t osize, size_t nsize) {
  if (!ptr) osize = 0;
  if (!own(nsize) && !own(osize)) return std::realloc(ptr, nsize);
  if (!own(osize)) {
    void* p = take(b, pages(nsize));
    if (p && ptr) {
      std::memcpy(p, ptr, osize);
      std::free(ptr);
    }
    return p;
  }
  if (!own(nsize)) {
    void* p = std::malloc(nsize);
    if (!p) return nullptr;
    std::memcpy(p, ptr, nsize);
    blocksFree(b, ptr, osize);
    return p;
  }
  // Both own: resized in place while the mapping fits, pages and all.
  const size_t mapped = untrack(b, ptr);
  const size_t need = pages(nsize);
  // A block halved (a stack the collector shrank) keeps its pages for when
  // it grows again.
  if (need <= mapped) return settle(b, ptr, mapped, need, need);
  void* p = remap(ptr, mapped, need);
  if (!p) {
    settle(b, ptr, mapped, pages(osize), mapped);
    return nullptr;
  }
  return settle(b, p, need, need, 0);
}

void blocksFree(ScriptBlocks& b, void* ptr, size_t osize) {
  if (!ptr) return;
  if (!own(osize)) {
    std::free(ptr);
    return;
  }
  const size_t mapped = untrack(b, ptr);
  b.kept.push_back({ptr, mapped});
  b.keptBytes += mapped;
}

void blocksRelease(ScriptBlocks& b, size_t keep) {
  // The largest go first: fewest calls for the room asked.
  std::sort(b.kept.begin(), b.kept.end(),
            [](const ScriptBlocks::Kept& x, const ScriptBlocks::Kept& y) { return x.mapped < y.mapped; });
  while (b.keptBytes > keep && !b.kept.empty()) {
    munmap(b.kept.back().block, b.kept.back().mapped);
    b.keptBytes -= b.kept.back().mapped;
    b.kept.pop_back();
  }
  // A tail goes back in place: the block keeps its address and contents.
  for (auto it = b.live.begin(); b.keptBytes > keep && it != b.live.end(); ++it) {
    ScriptBlocks::Live& l = it->second;
    if (l.mapped == l.need) continue;
    munmap(static_cast<char*>(it->first) + l.need, l.mapped - l.need);
    b.keptBytes -= l.mapped - l.need;
    l.mapped = l.need;
  }
}
