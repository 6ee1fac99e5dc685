#include "geometry/geometry2D-rays.h"

#include "geometry/capsule.h"
#include "geometry/geometry2D-overlap.h"

using geometry_detail::halve;

namespace {

// Keeps the candidate nearest to the start; among equals the first offered.
struct Nearest {
  P2 start;
  Hit best;
  fixed128 bestD;

  void offer(Hit h) {
    if (!h._ok) return;
    fixed128 d = distanceSquared(start, h._at);
    if (!best._ok || d < bestD) {
      best = h;
      bestD = d;
    }
  }
};

// Edge i to i + 1 of the closed ring, the last back to the first.
template <typename Ring>
Hit bounceRing(const Line& ray, const Ring& ring) {
  Nearest n{ray.seg.first, {}, {}};
  for (std::size_t i = 0, k = std::size(ring); i < k; ++i) n.offer(bounceLine(ray, Line(ring[i], ring[(i + 1) % k])));
  return n.best;
}

Hit bounceCircle(const Line& ray, const Circle& circle) {
  P2 first = ray.seg.first, second = ray.seg.second;
  // A ray needs a direction: one whose length rounds to zero has none.
  if (distance(first, second).raw_value() == 0) return {};
  P2 c = circle._c;
  fixed r = circle._r;
  P2 dir = normalize(second - first);
  // The foot of the perpendicular from the centre on the ray's line, even
  // behind the start or past the end: the range test below keeps the ray.
  fixed proj(fixed128(c.y - first.y) * fixed128(dir.y) + fixed128(c.x - first.x) * fixed128(dir.x));
  P2 closest = first + scale(dir, proj);
  fixed a = distance(c, closest);
  if (a > r) return {};

  P2 candidates[2];
  int count = 0;
  if (a == r) {
    candidates[count++] = closest;
  } else {
    fixed h = r;
    P2 base = c;
    if (a > fixed(0)) {
      h = fpm::sqrt(r * r - a * a);
      base = closest;
    }
    candidates[count++] = base + scale(dir, h);
    candidates[count++] = base - scale(dir, h);
    if (distanceSquared(first, candidates[1]) < distanceSquared(first, candidates[0]))
      std::swap(candidates[0], candidates[1]);
  }

  Shape range = ray.boundingBox().grow(fixed::from_raw_value(1));
  for (int i = 0; i < count; ++i)
    if (contains(range, candidates[i])) return {true, candidates[i]};
  return {};
}

} // namespace

Hit bounceLine(const Line& ray1, const Line& ray2) {
  P2 p0 = ray1.seg.first, p1 = ray1.seg.second;
  P2 p2 = ray2.seg.first, p3 = ray2.seg.second;
  P2 s1 = p1 - p0, s2 = p3 - p2;
  fixed det = s1.x * s2.y - s2.x * s1.y;
  if (det.raw_value() == 0) return {};
  fixed s = (s1.x * (p0.y - p2.y) - s1.y * (p0.x - p2.x)) / det;
  fixed t = (s2.x * (p0.y - p2.y) - s2.y * (p0.x - p2.x)) / det;
  // One unsigned comparison per parameter tests 0 <= v <= 1.
  constexpr unsigned long long one = 65536;
  if (static_cast<unsigned long long>(s.raw_value()) > one || static_cast<unsigned long long>(t.raw_value()) > one)
    return {};
  return {true, p0 + P2(s1.x * t, s1.y * t)};
}

Hit bounceBox(const Line& ray, const Box& box) {
  const P2 corners[4] = {box.min, {box.max.x, box.min.y}, box.max, {box.min.x, box.max.y}};
  return bounceRing(ray, corners);
}

Hit bouncePolygon(const Line& ray, const Polygon& poly) { return bounceRing(ray, poly.outer()); }

Hit bounceShape(const Line& ray, const Shape& shape) {
  switch (shape.type.index()) {
    case 0: return bounceBox(ray, std::get<Box>(shape.type));
    case 1: return bounceCircle(ray, std::get<Circle>(shape.type));
    case 2: {
      const Triangle& t = std::get<Triangle>(shape.type);
      const P2 corners[3] = {t._p0, t._p1, t._p2};
      return bounceRing(ray, corners);
    }
    default: return bouncePolygon(ray, std::get<Polygon>(shape.type));
  }
}

// --- segment constructions -------------------------------------------------------

std::vector<Line> Circle::tangents(P2 c1, P2 c2, fixed r) {
  std::vector<Line> out;
  fixed a = distance(c1, c2);
  if (a.raw_value() == 0) return out;
  P2 unit = normalize(c2 - c1);
  P2 left = scale(rotate(unit, fixed::from_raw_value(308880)), r);   // 270 degrees
  P2 right = scale(rotate(unit, fixed::from_raw_value(102960)), r);  // 90 degrees
  out.emplace_back(c1 + left, c2 + left);
  out.emplace_back(c1 + right, c2 + right);
  if (a > r * 2) {
    fixed half = fixed::from_raw_value(halve(a.raw_value()));
    fixed w = fpm::acos(r / half);
    P2 back = rotate(unit, fixed::from_raw_value(205920));  // 180 degrees
    out.emplace_back(c1 + scale(rotate(unit, w), r), c2 + scale(rotate(back, w), r));
    out.emplace_back(c1 + scale(rotate(unit, -w), r), c2 + scale(rotate(back, -w), r));
  }
  return out;
}

Polygon Line::capsule(fixed w, int steps) const {
  std::vector<P2> ring;
  capsuleRing(seg.first, seg.second, w, ring, steps);
  return Polygon(std::move(ring));
}

void capsuleRing(P2 a, P2 b, fixed w, std::vector<P2>& ring, int steps) {
  P2 unit = normalize(b - a);
  P2 lw = scale(rotate(unit, fixed::from_raw_value(-102960)), w);
  P2 rw = scale(rotate(unit, fixed::from_raw_value(102960)), w);
  ring.clear();
  ring.reserve(static_cast<std::size_t>(2 * steps + 2));
  // Half a turn per end in `steps` equal steps; the arc at b bulges away from
  // a and the one at a away from b.
  auto arc = [&](P2 centre, P2 spoke) {
    for (int j = 0; j < steps; ++j) ring.push_back(centre + rotate(spoke, radians(fixed(180 * j) / steps)));
  };
  ring.push_back(a + lw);
  arc(b, lw);
  ring.push_back(b + rw);
  arc(a, rw);
}
