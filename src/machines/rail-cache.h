#pragma once
// Rails laid once per shape. A rail depends only on where its towers stand
// relative to each other and to the grid, on their headings and on the
// first tower's range: moved by whole cells, every point of it moves the
// same. Towers stand on the grid, so the shapes within a range are few
// however many towers link: a load of many links searches each shape once,
// and the rails of a shape share its points.

#include <cstdint>
#include <unordered_map>

#include "content/spec.h"
#include "machines/rail.h"

struct RailCache {
  struct Key {
    int64_t fx, fy;      // the first tower's place within its cell, raw
    int64_t dx, dy;      // from the first tower to the second, raw
    int64_t from, to;    // the headings, raw degrees
    int64_t range;       // the first tower's range, raw
    bool operator==(const Key&) const = default;
  };
  struct Hash {
    size_t operator()(const Key& k) const noexcept;
  };

  std::unordered_map<Key, Rail, Hash> shapes;  // each laid at the first tower's cell (0, 0)
  uint64_t searched = 0;                       // rails laid by the path search
  uint64_t copied = 0;                         // rails moved from one laid before

  // What Spec::towerRail lays from a tower of type `from` at fromPos to
  // one at toPos, its points shared with the rails of its shape.
  Rail rail(Handle<Spec> from, P2 fromPos, fixed fromDir, P2 toPos, fixed toDir);
  // Forgets the shapes; the counts stay.
  void clear() { shapes.clear(); }
};
