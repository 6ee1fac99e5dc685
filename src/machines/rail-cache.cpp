#include "machines/rail-cache.h"

size_t RailCache::Hash::operator()(const Key& k) const noexcept {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  for (int64_t v : {k.fx, k.fy, k.dx, k.dy, k.from, k.to, k.range}) {
    h ^= uint64_t(v);
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  }
  return size_t(h);
}

Rail RailCache::rail(Handle<Spec> from, P2 fromPos, fixed fromDir, P2 toPos, fixed toDir) {
  constexpr int64_t cell = fixed::one_raw;
  int64_t ox = fromPos.x.raw_value(), oy = fromPos.y.raw_value();
  // Floored into the cell, so that the shift is whole cells either side of 0.
  int64_t fx = ox & (cell - 1), fy = oy & (cell - 1);
  Key key{fx, fy, toPos.x.raw_value() - ox, toPos.y.raw_value() - oy, fromDir.raw_value(), toDir.raw_value(),
          from->monorailTower.range.raw_value()};
  auto it = shapes.find(key);
  if (it == shapes.end()) {
    P2 at = P2(fixed::from_raw_value(fx), fixed::from_raw_value(fy));
    it = shapes.emplace(key, Spec::towerRail(from, at, fromDir, Handle<Spec>(), at + (toPos - fromPos), toDir)).first;
    searched++;
  } else {
    copied++;
  }
  const Rail& shape = it->second;
  P2 shift = P2(fixed::from_raw_value(ox - fx), fixed::from_raw_value(oy - fy));
  Rail out;
  out.origin = shape.origin + shift;
  out.depart = shape.depart + shift;
  out.arrive = shape.arrive + shift;
  out.target = shape.target + shift;
  out.path = shape.path.moved(shift);
  out.state = shape.state;
  return out;
}
