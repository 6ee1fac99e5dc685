/*
 * Implements the plane figures: their outline points, centroids, bounding circles and boxes, and
 * growth. Each figure answers `count` and `index`, and `P2Gen::outline` walks those two to collect
 * a point list. Bounds and growth of polygons and triangles start from the centroid, so a change
 * there moves their circles and grown outlines too. `Shape` holds one of four figures and passes
 * each query to it, while `toPoly` turns any of them into a polygon through the shared outline.
 */
#include "geometry/geometry2D-shapes.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iostream>

#include "foundation/trace.h"

using geometry_detail::divRound;
using geometry_detail::halve;
using geometry_detail::mulRound;

namespace {

// Being `[[noreturn]]`, it lets the `index` switches end without a return value.
[[noreturn]] void badOutlineIndex(int i) {
  std::cerr << "outline index " << i << " out of range\n" << stackTrace();
  std::abort();
}

// The farthest of the points from c.
template <typename Points>
fixed farthest(P2 c, const Points& points) {
  // Starting at zero gives an empty point list a radius of 0.
  fixed r(0);
  for (const P2& p : points) r = std::max(r, distance(c, p));
  return r;
}

// Moves v by n along the line from c through v; a negative n pulls it toward c.
P2 pushFrom(P2 c, P2 v, fixed n) { return v + scale(normalize(v - c), n); }

} // namespace

std::vector<P2> P2Gen::outline(int n) const {
  std::vector<P2> out;
  // Sized by `count(n)`, not n, since a figure may fix its own number: a box asked for 12 points
  // gives 4.
  out.reserve(static_cast<std::size_t>(count(n)));
  for (int i = 0, k = count(n); i < k; ++i) out.push_back(index(i, n));
  return out;
}

// --- Box ----------------------------------------------------------------------

Box::Box(P2 p, P2 q)
    : min(std::min(p.x, q.x), std::min(p.y, q.y)), max(std::max(p.x, q.x), std::max(p.y, q.y)) {}

Box::Box(P2 centre, fixed w, fixed h) {
  if (h.raw_value() == 0) h = w;
  P2 half(fixed::from_raw_value(halve(w.raw_value())), fixed::from_raw_value(halve(h.raw_value())));
  // A negative size must still leave the corners ordered.
  *this = Box(centre - half, centre + half);
}

int Box::count(int) const { return 4; }

P2 Box::index(int i, int) const {
  switch (i) {
    case 0: return min;
    case 1: return {max.x, min.y};
    case 2: return max;
    case 3: return {min.x, max.y};
  }
  badOutlineIndex(i);
}

P2 Box::centroid() const {
  return {min.x + fixed::from_raw_value(halve((max.x - min.x).raw_value())),
          min.y + fixed::from_raw_value(halve((max.y - min.y).raw_value()))};
}

Circle Box::boundingCircle() const {
  P2 c = centroid();
  // The halving rounds, so the corners can lie a raw step apart in distance.
  fixed r(0);
  for (int i = 0; i < 4; ++i) r = std::max(r, distance(c, index(i, 4)));
  return Circle(c, r);
}

Box Box::grow(fixed n) const {
  P2 d(n, n);
  // The constructor sorts the corners again. A box from 0 to 2 grown by -3 gets 3 and -1, and so
  // ends up spanning -1 to 3.
  return Box(min - d, max + d);
}

// --- Polygon ------------------------------------------------------------------

Polygon::Polygon(std::vector<P2> outer, const std::vector<std::vector<P2>>& holes) {
  // The Boost ring derives from `std::vector`, so the cast to its base lets the points be moved
  // in, not copied.
  static_cast<std::vector<P2>&>(bpoly.outer()) = std::move(outer);
  for (const auto& h : holes) bpoly.inners().emplace_back(h.begin(), h.end());
}

int Polygon::count(int) const { return static_cast<int>(outer().size()); }

P2 Polygon::index(int i, int) const { return outer()[static_cast<std::size_t>(i)]; }

// The area centroid over the outer ring and the holes, with every point taken
// relative to the first outer point to keep the products small. Products and
// quotients round like fixed point; the sums are kept in 128 bits.
P2 Polygon::centroid() const {
  const auto& ring = outer();
  if (ring.empty()) return {};
  if (ring.size() == 1) return ring[0];
  // Raw 32768 is one half, so two points give their midpoint.
  if (ring.size() == 2) return ring[0] + scale(ring[1] - ring[0], fixed::from_raw_value(32768));

  const P2 origin = ring[0];
  __int128 a2 = 0, sx = 0, sy = 0;
  auto add = [&](const std::vector<P2>& r) {
    for (std::size_t i = 0, k = r.size(); i < k; ++i) {
      P2 p = r[i] - origin;
      P2 q = r[(i + 1) % k] - origin;
      __int128 x1 = p.x.raw_value(), y1 = p.y.raw_value();
      __int128 x2 = q.x.raw_value(), y2 = q.y.raw_value();
      // Twice the signed area of the triangle origin, p, q. Its centroid is (p + q) / 3, hence the
      // weights below and the factor 3 in the divisor. For a square of side 2 cornered at the
      // origin, a2 is 8 and sx is 24, so x comes out as 24 / 24 = 1.
      __int128 ai = mulRound(x1, y2) - mulRound(y1, x2);
      a2 += ai;
      sx += mulRound(ai, x1 + x2);
      sy += mulRound(ai, y1 + y2);
    }
  };
  add(ring);
  // Areas are signed, so a hole is subtracted only if it winds against the outer ring.
  for (const auto& h : holes()) add(h);
  // No area: every point on one line.
  if (a2 == 0) return ring[0];
  __int128 a3 = a2 * 3;
  return origin + P2(fixed::from_raw_value(static_cast<long long>(divRound(sx, a3))),
                     fixed::from_raw_value(static_cast<long long>(divRound(sy, a3))));
}

Circle Polygon::boundingCircle() const {
  P2 c = centroid();
  return Circle(c, farthest(c, outer()));
}

Box Polygon::boundingBox() const { return boundingCircle().boundingBox(); }

// Vertices move by n, not edges: a square grown by 1 has its sides move out by only about 0.71.
Polygon Polygon::grow(fixed n) const {
  P2 c = centroid();
  std::vector<P2> ring;
  ring.reserve(outer().size());
  for (const P2& v : outer()) ring.push_back(pushFrom(c, v, n));
  return Polygon(std::move(ring));
}

// --- Triangle -----------------------------------------------------------------

int Triangle::count(int) const { return 3; }

P2 Triangle::index(int i, int) const {
  switch (i) {
    case 0: return _p0;
    case 1: return _p1;
    case 2: return _p2;
  }
  badOutlineIndex(i);
}

P2 Triangle::centroid() const {
  P2 s = _p0 + _p1 + _p2;
  return {s.x / fixed(3), s.y / fixed(3)};
}

Circle Triangle::boundingCircle() const {
  P2 c = centroid();
  return Circle(c, farthest(c, std::array<P2, 3>{_p0, _p1, _p2}));
}

Box Triangle::boundingBox() const {
  return Box(P2(std::min({_p0.x, _p1.x, _p2.x}), std::min({_p0.y, _p1.y, _p2.y})),
             P2(std::max({_p0.x, _p1.x, _p2.x}), std::max({_p0.y, _p1.y, _p2.y})));
}

Triangle Triangle::grow(fixed n) const {
  P2 c = centroid();
  return Triangle(pushFrom(c, _p0, n), pushFrom(c, _p1, n), pushFrom(c, _p2, n));
}

// --- Line -----------------------------------------------------------------------

int Line::count(int) const { return 2; }

P2 Line::index(int i, int) const { return i == 0 ? seg.first : seg.second; }

Box Line::boundingBox() const {
  P2 pad(fixed::from_raw_value(66), fixed::from_raw_value(66));
  // Box orders the ends first, so the padding always goes outward, and a level or upright segment
  // still gets a box with area.
  Box b(seg.first, seg.second);
  return Box(b.min - pad, b.max + pad);
}

// --- Circle ---------------------------------------------------------------------

int Circle::count(int n) const { return std::max(n, 3); }

P2 Circle::index(int i, int n) const {
  // 0x1680000 is 360 degrees in raw units, so n = 12 steps by 30 degrees. The division truncates,
  // which can leave the closing gap slightly wider.
  fixed step = fixed::from_raw_value(0x1680000 / n);
  return _c + scale(rotate(South, radians(step * i)), _r);
}

Box Circle::boundingBox() const {
  P2 d(_r, _r);
  return Box(_c - d, _c + d);
}

// --- Shape ----------------------------------------------------------------------

int Shape::count(int n) const {
  return std::visit([n](const auto& s) { return s.count(n); }, type);
}

P2 Shape::index(int i, int n) const {
  return std::visit([i, n](const auto& s) { return s.index(i, n); }, type);
}

Box Shape::boundingBox() const {
  // `boundingBox` and the queries below are not virtual, so the visit is what picks the held
  // figure's own version.
  return std::visit([](const auto& s) { return s.boundingBox(); }, type);
}

Circle Shape::boundingCircle() const {
  return std::visit([](const auto& s) { return s.boundingCircle(); }, type);
}

P2 Shape::centroid() const {
  return std::visit([](const auto& s) { return s.centroid(); }, type);
}

Shape Shape::grow(fixed n) const {
  // Wrapping in Shape gives the visitor one return type for all four figures, as `std::visit`
  // requires.
  return std::visit([n](const auto& s) { return Shape(s.grow(n)); }, type);
}

// A circle becomes 12 points; a polygon keeps its outer ring but loses its holes, which the
// outline leaves out.
Polygon Shape::toPoly() const { return Polygon(outline(12)); }
