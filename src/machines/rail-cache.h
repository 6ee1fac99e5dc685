#pragma once
// Rails laid once per shape. A rail depends only on where its towers stand
// relative to each other and to the grid, on their headings and on the
// first tower's range: moved by whole cells, every point of it moves the
// same. Towers stand on the grid, so the shapes within a range are few
// however many towers link: a load of many links searches each shape once,
// and the rails of a shape share its points.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "content/spec.h"
#include "machines/rail.h"
#include "world/entity.h"

struct RailCache {
  struct Key {
    int64_t fx, fy;      // the first tower's place within its cell, raw
    int64_t dx, dy;      // from the first tower to the second, raw
    int64_t from, to;    // the headings, raw degrees
    int64_t range;       // the first tower's range, raw
    bool operator==(const Key&) const = default;
  };
  struct Laid {
    Key key;
    Rail rail;  // laid at the first tower's cell (0, 0)
  };
  // A slot of the open table: which shape, and a part of its key's hash so
  // that a probe past another shape reads no shape.
  struct Slot {
    uint32_t shape = 0;  // its place in shapes plus one; 0: empty
    uint32_t tag = 0;
  };

  // A load lays millions of rails of some ten thousand shapes: the shapes
  // lie side by side, and the table that finds them is small and flat.
  std::vector<Laid> shapes;
  std::vector<Slot> slots;  // a power of two, at most half full
  uint64_t searched = 0;    // rails laid by the path search
  uint64_t copied = 0;      // rails moved from one laid before

  // What Spec::towerRail lays from a tower of type `from` at fromPos to
  // one at toPos, its points shared with the rails of its shape.
  Rail rail(Handle<Spec> from, P2 fromPos, fixed fromDir, P2 toPos, fixed toDir);

  // The far end of one of a tower's rails.
  struct End {
    Id id;
    P2 pos;
    fixed dir;
  };
  // The rails from one tower to each of ends, in order, as rail() lays
  // them, each handed to lay(id, rail). A tower's rails take shapes from
  // all over the table: their shapes are looked up a batch at a time, so
  // that the reads of a batch wait for memory together.
  template <typename Lay>
  void rails(Handle<Spec> from, P2 fromPos, fixed fromDir, std::span<const End> ends, Lay lay);
  // Forgets the shapes and frees their room; the counts stay.
  void clear() {
    std::vector<Laid>().swap(shapes);
    std::vector<Slot>().swap(slots);
  }

 private:
  static constexpr size_t batch = 32;
  static Key keyOf(Handle<Spec> from, P2 fromPos, fixed fromDir, P2 toPos, fixed toDir);
  static uint64_t hashOf(const Key& key);
  // Reads ahead the slot a hash is probed from.
  void prefetch(uint64_t hash) const;
  // The first shape on the hash's probe whose tag is the hash's, plus one,
  // or 0: most likely its shape.
  uint32_t guess(uint64_t hash) const;
  // The shape of key, laid when new: its place in shapes.
  uint32_t shape(const Key& key, uint64_t hash, Handle<Spec> from);
  // The rail of a shape, moved to a tower at fromPos.
  Rail placed(uint32_t shape, P2 fromPos) const;
  void grow();
};

template <typename Lay>
void RailCache::rails(Handle<Spec> from, P2 fromPos, fixed fromDir, std::span<const End> ends, Lay lay) {
  Key keys[batch];
  uint64_t hashes[batch];
  uint32_t laid[batch];
  for (size_t start = 0; start < ends.size(); start += batch) {
    const size_t n = std::min(batch, ends.size() - start);
    const End* e = ends.data() + start;
    for (size_t i = 0; i < n; i++) {
      keys[i] = keyOf(from, fromPos, fromDir, e[i].pos, e[i].dir);
      hashes[i] = hashOf(keys[i]);
      prefetch(hashes[i]);
    }
    for (size_t i = 0; i < n; i++)
      if (uint32_t at = guess(hashes[i]))
        for (size_t line = 0; line < sizeof(Laid); line += 64)
          __builtin_prefetch(reinterpret_cast<const char*>(&shapes[at - 1]) + line);
    for (size_t i = 0; i < n; i++) {
      laid[i] = shape(keys[i], hashes[i], from);
      // The count the copy raises lies beside the points.
      __builtin_prefetch(shapes[laid[i]].rail.path.points.get(), 1);
    }
    for (size_t i = 0; i < n; i++) lay(e[i].id, placed(laid[i], fromPos));
  }
}
