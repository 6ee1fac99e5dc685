/*
 * Folds a running game's state byte by byte into one 64-bit value. worldHash creates the
 * accumulator and lends it to one function per kind of record; these walk a pool or index and push
 * fields through the add overloads, which all end in bytes. Since every byte is mixed into the
 * result so far, the order of fields, of calls and of iteration is part of the hash, so values
 * compare only between builds that share it.
 */
#pragma once
// One number for the state of a whole world, to compare runs: two worlds that
// hash alike agree in every field hashed here. Each kind of record has its
// own small function; hash new kinds of state by adding one and calling it
// from worldHash.

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "content/game.h"
#include "machines/belt.h"
#include "machines/crafter.h"
#include "machines/miner.h"
#include "world/surface.h"

struct WorldHash {
  uint64_t h = 0xcbf29ce484222325ull;  // 64-bit FNV-1a

  void bytes(const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    // A zero byte leaves the xor unchanged but still multiplies, so runs of zeros of different
    // length normally hash apart. Overflow wraps, as unsigned arithmetic does.
    for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 0x100000001b3ull;
  }
  // Hashes the value's bytes as they lie in memory. The constraint keeps out structs, whose
  // padding could differ between equal values.
  template <typename T>
    requires std::is_arithmetic_v<T> || std::is_enum_v<T>
  void add(T v) {
    bytes(&v, sizeof v);
  }
  void add(fixed v) { add(v.raw_value()); }
  void add(P2 p) {
    add(p.x);
    add(p.y);
  }
  // The length goes first so that neighbouring strings keep their border: "ab", "c" and "a", "bc"
  // would otherwise feed the same bytes.
  void add(const std::string& s) {
    add(s.size());
    bytes(s.data(), s.size());
  }
  // Items by name: handles are addresses, which differ between runs.
  void add(const Handle<Item>& item) { add(item ? item->name : std::string("-")); }
  void add(const Stack& s) {
    add(s.item);
    add(s.count);
  }
  // The count closes the bag. Without it, a stack moved from the end of one bag to the start of
  // the next would leave the hash unchanged.
  template <typename Bag>
  void addBag(const Bag& bag) {
    uint64_t n = 0;
    for (const Stack& s : bag) {
      add(s);
      n++;
    }
    add(n);
  }
  template <typename Ids>
  void addIds(const Ids& ids) {
    uint64_t n = 0;
    for (auto id : ids) {
      add(id);
      n++;
    }
    add(n);
  }
};

inline void hashEntities(WorldHash& w, Surface& s) {
  for (Id id : s.pools.entities.indicesUsed()) {
    const EntityRecord& r = s.pools.entities[id];
    w.add(id);
    w.add(r.spec ? r.spec->name : std::string());
    w.add(r.pos);
    w.add(r.dir);
    w.add(r.state);
  }
  w.addIds(s.pools.limbo.keys());
}

inline void hashBelts(WorldHash& w, Surface& s) {
  for (auto e : s.pools.belts.each()) {
    const BeltRecord& b = e.val;
    w.add(e.key);
    w.add(b.item);
    w.add(b.offset);
    w.add(b.next);
    w.add(b.feeder);
    w.add(b.delay);
  }
}

inline void hashInputOutput(WorldHash& w, const InputOutput& io) {
  w.addBag(io.inputs);
  w.addBag(io.outputs);
  w.addBag(io.levels);
  // Sizes separate the two lists: one claim that is only promised feeds 1, claim, 0, and one that
  // is only claimed feeds 0, 1, claim.
  for (const auto* claims : {&io.promised, &io.claimed}) {
    w.add(claims->size());
    for (const Claim& c : *claims) {
      w.add(c.eid);
      w.add(c.stack);
    }
  }
}

inline void hashCrafters(WorldHash& w, Surface& s) {
  for (auto e : s.pools.crafters.each()) {
    const CrafterRecord& c = e.val;
    w.add(e.key);
    w.add(c.recipe ? c.recipe->name : std::string());
    w.add(c.state);
    w.add(c.ticksProgress);
    w.add(c.ticksTarget);
    w.add(c.productivity);
    hashInputOutput(w, c.io);
    w.addIds(c.importers);
    w.addIds(c.exporters);
  }
}

inline void hashMiners(WorldHash& w, Surface& s) {
  for (auto e : s.pools.miners.each()) {
    w.add(e.key);
    w.add(e.val.state);
    w.add(e.val.stack);
    w.add(e.val.progress);
    w.addIds(e.val.exporters);
  }
}

// The traced pieces and the colours they light.
inline void hashBeams(WorldHash& w, Surface& s) {
  for (const BeamInstance& b : s.indexes.beamInstances) {
    w.add(b.beam);
    w.add(b.line.seg.first);
    w.add(b.line.seg.second);
    // A cell under several boxes is hashed once for each; a missing cell adds nothing.
    for (CellCoord c : queryCellCoords(Shape(b.line.boundingBox())))
      if (const IndexCell* cell = s.indexCell(c)) w.add(cell->beams.mask);
  }
}

inline void hashItems(WorldHash& w, Game& g) {
  for (const Item& item : g.items.vals()) {
    w.add(item.name);
    w.add(item.production.total);
    w.add(item.consumption.total);
  }
}

inline uint64_t worldHash(Game& g) {
  Surface& s = g.surface;
  WorldHash w;
  w.add(g.tick);
  for (uint64_t word : s.rng.state) w.add(word);
  hashEntities(w, s);
  hashBelts(w, s);
  hashCrafters(w, s);
  hashMiners(w, s);
  hashBeams(w, s);
  hashItems(w, g);
  return w.h;
}
