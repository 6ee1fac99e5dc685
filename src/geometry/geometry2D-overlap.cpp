#include "geometry/geometry2D-overlap.h"

#include <algorithm>

using geometry_detail::square;

namespace {

using Holes = BoostPolygon::inner_container_type;

// Exact sign of the cross product (b - a) x (c - a).
int orient(P2 a, P2 b, P2 c) {
  __int128 v = __int128(b.x.raw_value() - a.x.raw_value()) * (c.y.raw_value() - a.y.raw_value()) -
               __int128(b.y.raw_value() - a.y.raw_value()) * (c.x.raw_value() - a.x.raw_value());
  return (v > 0) - (v < 0);
}

// p collinear with a and b: whether it lies between them.
bool within(P2 p, P2 a, P2 b) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

bool onSegment(P2 p, P2 a, P2 b) { return orient(a, b, p) == 0 && within(p, a, b); }

// Closed segments: touching ends count.
bool segmentsMeet(P2 a, P2 b, P2 c, P2 d) {
  int o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
  if (o1 * o2 < 0 && o3 * o4 < 0) return true;
  return (o1 == 0 && within(c, a, b)) || (o2 == 0 && within(d, a, b)) || (o3 == 0 && within(a, c, d)) ||
         (o4 == 0 && within(b, c, d));
}

enum class Where { Outside, Boundary, Inside };

// Even-odd crossings toward +x, closed from the last point to the first.
Where locate(P2 p, const std::vector<P2>& ring) {
  bool in = false;
  for (std::size_t i = 0, n = ring.size(); i < n; ++i) {
    P2 a = ring[i], b = ring[(i + 1) % n];
    if (onSegment(p, a, b)) return Where::Boundary;
    if ((a.y > p.y) != (b.y > p.y)) {
      __int128 lhs = __int128(p.x.raw_value() - a.x.raw_value()) * (b.y.raw_value() - a.y.raw_value());
      __int128 rhs = __int128(p.y.raw_value() - a.y.raw_value()) * (b.x.raw_value() - a.x.raw_value());
      if (b.y > a.y ? lhs < rhs : lhs > rhs) in = !in;
    }
  }
  return in ? Where::Inside : Where::Outside;
}

bool coveredBy(P2 p, const std::vector<P2>& outer, const Holes* holes) {
  if (outer.size() < 3) return false;
  Where w = locate(p, outer);
  if (w == Where::Outside) return false;
  if (w == Where::Boundary || !holes) return true;
  // Holes in order: the first that holds the point, edge or inside, decides.
  for (const auto& h : *holes) {
    if (h.size() < 3) continue;
    Where in = locate(p, h);
    if (in == Where::Inside) return false;
    if (in == Where::Boundary) return true;
  }
  return true;
}

bool ringEdgesMeet(const std::vector<P2>& r, const std::vector<P2>& s) {
  for (std::size_t i = 0, n = r.size(); i < n; ++i) {
    P2 a = r[i], b = r[(i + 1) % n];
    for (std::size_t j = 0, m = s.size(); j < m; ++j)
      if (segmentsMeet(a, b, s[j], s[(j + 1) % m])) return true;
  }
  return false;
}

Box pointsBox(const std::vector<P2>& r) {
  Box b(r[0], r[0]);
  for (const P2& p : r) {
    b.min = P2(std::min(b.min.x, p.x), std::min(b.min.y, p.y));
    b.max = P2(std::max(b.max.x, p.x), std::max(b.max.y, p.y));
  }
  return b;
}

bool closedBoxesMeet(const Box& a, const Box& s) {
  return a.max.x >= s.min.x && a.min.x <= s.max.x && a.max.y >= s.min.y && a.min.y <= s.max.y;
}

// Polygon a (with its holes) and ring b share no point, boundaries included.
bool disjoint(const std::vector<P2>& a, const Holes* holes, const std::vector<P2>& b) {
  if (a.empty() || b.empty()) return true;
  if (!closedBoxesMeet(pointsBox(a), pointsBox(b))) return true;
  if (ringEdgesMeet(a, b)) return false;
  if (holes)
    for (const auto& h : *holes)
      if (ringEdgesMeet(h, b)) return false;
  // No boundaries cross: one lies wholly inside the other or they are apart.
  return !coveredBy(b[0], a, holes) && !coveredBy(a[0], b, nullptr);
}

const fixed shave = fixed::from_raw_value(-66);

// The outline of b after the shave, into a reused ring.
void shavedOutline(const Shape& b, std::vector<P2>& out) {
  out.clear();
  if (const Polygon* poly = std::get_if<Polygon>(&b.type)) {
    P2 c = poly->centroid();
    for (const P2& v : poly->outer()) out.push_back(v + scale(normalize(v - c), shave));
    return;
  }
  Shape s = b.grow(shave);
  for (P2 p : s.points(12)) out.push_back(p);
}

} // namespace

bool collidesCircleBox(const Circle& d, const Box& b) {
  P2 c = d._c;
  if (b.min.x <= c.x && c.x <= b.max.x && b.min.y <= c.y && c.y <= b.max.y) return true;
  fixed closestX = std::clamp(c.x, b.min.x, b.max.x);
  fixed closestY = std::clamp(c.y, b.min.y, b.max.y);
  long long edge = square((c.x - closestX).raw_value()) + square((c.y - closestY).raw_value());
  return edge <= square(d._r.raw_value());
}

bool boxesOverlap(const Box& a, const Box& b) { return closedBoxesMeet(a, b.grow(shave)); }

bool boxContains(const Box& b, P2 p) { return b.min.x < p.x && p.x < b.max.x && b.min.y < p.y && p.y < b.max.y; }

bool containsPolygonPos(const Polygon& poly, P2 p) { return coveredBy(p, poly.outer(), &poly.holes()); }

bool contains(const Shape& a, P2 p) {
  switch (a.type.index()) {
    case 0: return boxContains(std::get<Box>(a.type), p);
    case 1: {
      const Circle& c = std::get<Circle>(a.type);
      return distanceSquared(c._c, p).raw_value() < square(c._r.raw_value());
    }
    case 2: {
      const Triangle& t = std::get<Triangle>(a.type);
      auto side = [p](P2 a, P2 b) { return (p.x - b.x) * (a.y - b.y) - (p.y - b.y) * (a.x - b.x); };
      bool n0 = side(t._p0, t._p1) < fixed(0);
      bool n1 = side(t._p1, t._p2) < fixed(0);
      bool n2 = side(t._p2, t._p0) < fixed(0);
      return n0 == n1 && n1 == n2;
    }
    default:
      return containsPolygonPos(std::get<Polygon>(a.type), p);
  }
}

bool overlaps(const Shape& a, const Shape& b) {
  const Box* ab = std::get_if<Box>(&a.type);
  const Circle* ac = std::get_if<Circle>(&a.type);
  const Box* bb = std::get_if<Box>(&b.type);
  const Circle* bc = std::get_if<Circle>(&b.type);

  if (ab && bb) return boxesOverlap(*ab, *bb);
  if (ab && bc) return collidesCircleBox(bc->grow(shave), *ab);
  if (ac && bb) return collidesCircleBox(*ac, bb->grow(shave));
  if (ac && bc) {
    Circle s = bc->grow(shave);
    return distanceSquared(ac->_c, s._c).raw_value() < square((ac->_r + s._r).raw_value());
  }

  // The tick workers test overlaps at once: each thread has its own rings.
  thread_local std::vector<P2> ringA, ringB;
  const Polygon* ap = std::get_if<Polygon>(&a.type);
  const Polygon* bp = std::get_if<Polygon>(&b.type);
  if (!ap) {
    ringA.clear();
    for (P2 p : a.points(12)) ringA.push_back(p);
  }
  const std::vector<P2>& outerA = ap ? ap->outer() : ringA;
  if (outerA.empty()) return false;
  // Shaving moves no point farther than raw 66, so boxes apart by more than
  // that settle the question before the costlier shave.
  Box reach = (bp ? (bp->outer().empty() ? Box() : pointsBox(bp->outer())) : b.boundingBox()).grow(-shave);
  if (!closedBoxesMeet(pointsBox(outerA), reach)) return false;

  shavedOutline(b, ringB);
  if (ap && bp) return !disjoint(outerA, &ap->holes(), ringB);
  return !disjoint(outerA, nullptr, ringB);
}
