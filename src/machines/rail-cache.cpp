/*
 * Turns a request for a rail into a lookup of its shape, a path search only on a miss, and a shift
 * to the real tower. keyOf reduces the two towers to a key, hashOf mixes it, shape probes the
 * table linearly and appends what it lays, and placed moves the result. Slots refer to shapes by
 * place, so growing the table leaves earlier places valid until clear.
 */
#include "machines/rail-cache.h"

#include <bit>

namespace {

// The first slot to probe for a hash, in a table of that many slots: the
// hash's high bits, which the mixing leaves best spread.
size_t home(uint64_t h, size_t slots) { return size_t(h >> (64 - std::countr_zero(slots))); }

}  // namespace

uint64_t RailCache::hashOf(const Key& k) {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  for (int64_t v : {k.fx, k.fy, k.dx, k.dy, k.from, k.to, k.range}) {
    h ^= uint64_t(v);
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  }
  return h;
}

RailCache::Key RailCache::keyOf(Handle<Spec> from, P2 fromPos, fixed fromDir, P2 toPos, fixed toDir) {
  constexpr int64_t cell = fixed::one_raw;
  // At x = -0.25 the mask gives 0.75, and placed later shifts by -1.
  int64_t ox = fromPos.x.raw_value(), oy = fromPos.y.raw_value();
  // Floored into the cell, so that the shift is whole cells either side of 0.
  return {ox & (cell - 1),
          oy & (cell - 1),
          toPos.x.raw_value() - ox,
          toPos.y.raw_value() - oy,
          fromDir.raw_value(),
          toDir.raw_value(),
          from->monorailTower.range.raw_value()};
}

void RailCache::grow() {
  std::vector<Slot> old = std::move(slots);
  slots.assign(std::max<size_t>(64, old.size() * 2), Slot{});
  const size_t mask = slots.size() - 1;
  for (const Slot& s : old) {
    if (!s.shape) continue;
    // The tag holds only the low half of the hash and home needs the high bits, so the hash is
    // worked out again. Keys in the table are distinct, so the first empty slot will do.
    size_t i = home(hashOf(shapes[s.shape - 1].key), slots.size());
    while (slots[i].shape) i = (i + 1) & mask;
    slots[i] = s;
  }
}

void RailCache::prefetch(uint64_t hash) const {
  if (!slots.empty()) __builtin_prefetch(&slots[home(hash, slots.size())]);
}

// A wrong guess only wastes a prefetch, as shape compares whole keys.
uint32_t RailCache::guess(uint64_t hash) const {
  if (slots.empty()) return 0;
  const size_t mask = slots.size() - 1;
  for (size_t i = home(hash, slots.size()); slots[i].shape; i = (i + 1) & mask)
    if (slots[i].tag == uint32_t(hash)) return slots[i].shape;
  return 0;
}

uint32_t RailCache::shape(const Key& key, uint64_t hash, Handle<Spec> from) {
  if (slots.empty()) grow();
  const uint32_t tag = uint32_t(hash);
  const size_t mask = slots.size() - 1;
  size_t i = home(hash, slots.size());
  // A miss leaves i on the empty slot that ends the probe, where the new shape is entered.
  for (; slots[i].shape; i = (i + 1) & mask)
    if (slots[i].tag == tag && shapes[slots[i].shape - 1].key == key) {
      copied++;
      return slots[i].shape - 1;
    }
  P2 at = P2(fixed::from_raw_value(key.fx), fixed::from_raw_value(key.fy));
  P2 to = at + P2(fixed::from_raw_value(key.dx), fixed::from_raw_value(key.dy));
  Rail laid = Spec::towerRail(from, at, fixed::from_raw_value(key.from), Handle<Spec>(), to,
                              fixed::from_raw_value(key.to));
  searched++;
  // Kept whatever its state, so a failed search is not repeated either.
  shapes.push_back({key, std::move(laid)});
  slots[i] = {uint32_t(shapes.size()), tag};
  // The 33rd shape in 64 slots doubles the table; the empty slots are what end a probe.
  if (shapes.size() * 2 > slots.size()) grow();
  return uint32_t(shapes.size() - 1);
}

Rail RailCache::placed(uint32_t at, P2 fromPos) const {
  const Laid& laid = shapes[at];
  const Rail& shape = laid.rail;
  P2 shift = fromPos - P2(fixed::from_raw_value(laid.key.fx), fixed::from_raw_value(laid.key.fy));
  Rail out;
  out.origin = shape.origin + shift;
  out.depart = shape.depart + shift;
  out.arrive = shape.arrive + shift;
  out.target = shape.target + shift;
  out.path = shape.path.moved(shift);
  out.state = shape.state;
  return out;
}

Rail RailCache::rail(Handle<Spec> from, P2 fromPos, fixed fromDir, P2 toPos, fixed toDir) {
  Key key = keyOf(from, fromPos, fromDir, toPos, toDir);
  return placed(shape(key, hashOf(key), from), fromPos);
}
