#pragma once
// Rails laid once per shape. A rail depends only on where its towers stand
// relative to each other and to the grid, on their headings and on the
// first tower's range: moved by whole cells, every point of it moves the
// same. Towers stand on the grid, so the shapes within a range are few
// however many towers link, and a load of many links lays each once.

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
  uint64_t copied = 0;                         // rails copied from one laid before

  // What Spec::towerRail lays from a tower of type `from` at fromPos to
  // one at toPos.
  Rail rail(Handle<Spec> from, P2 fromPos, fixed fromDir, P2 toPos, fixed toDir);
  // Forgets the shapes; the counts stay.
  void clear() { shapes.clear(); }
};
