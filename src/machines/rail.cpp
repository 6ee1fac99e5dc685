#include "machines/rail.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "content/spec.h"
#include "machines/route.h"
#include "world/surface.h"

namespace {

// Points closer than this are the same point: snapped and inserted ring
// points must meet their neighbours despite rounding.
constexpr fixed eps = fixed::from_raw_value(6554);
constexpr fixed radius = fixed::from_raw_value(327680);
constexpr int ringPoints = 24;
constexpr fixed towerHalf = fixed::from_raw_value(32768);
// Consecutive steps must agree this much (about 41 degrees of turn at most).
constexpr fixed minAgreement = fixed::from_raw_value(49152);
constexpr fixed probe = fixed::from_raw_value(3277);
// Buildings only touching the track do not block it.
constexpr fixed clearance = fixed::from_raw_value(6554);

// The larger of the two axis offsets, raw: a cheap lower bound of the
// distance that settles most comparisons without a square root.
long long reach(P2 a, P2 b) {
  long long dx = a.x.raw_value() - b.x.raw_value(), dy = a.y.raw_value() - b.y.raw_value();
  return std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
}

bool near(P2 a, P2 b) { return reach(a, b) <= 2 * eps.raw_value() && distance(a, b) < eps; }

fixed dot(P2 a, P2 b) { return a.x * b.x + a.y * b.y; }

// The cell of a point, nudged so that a point a hair short of a grid line
// counts as on it.
struct RailCell {
  int64_t x, y;
};
RailCell railCell(P2 p) { return {(p.x.raw_value() + eps.raw_value()) >> 16, (p.y.raw_value() + eps.raw_value()) >> 16}; }

enum class Heading { None, South, North, East, West };

Heading heading(P2 p, P2 q) {
  RailCell a = railCell(p), b = railCell(q);
  if (a.x == b.x && a.y < b.y) return Heading::South;
  if (a.x == b.x && b.y < a.y) return Heading::North;
  if (a.y == b.y && a.x < b.x) return Heading::East;
  if (a.y == b.y && b.x < a.x) return Heading::West;
  return Heading::None;
}

bool vertical(Heading h) { return h == Heading::South || h == Heading::North; }
bool horizontal(Heading h) { return h == Heading::East || h == Heading::West; }

bool straight(const Rail& r) {
  Heading d = heading(r.origin, r.depart), a = heading(r.arrive, r.target);
  if (d != a) return false;
  RailCell cd = railCell(r.depart), ca = railCell(r.arrive);
  switch (d) {
    case Heading::South: return cd.x == ca.x && cd.y < ca.y;
    case Heading::North: return cd.x == ca.x && ca.y < cd.y;
    case Heading::East: return cd.y == ca.y && cd.x < ca.x;
    case Heading::West: return cd.y == ca.y && ca.x < cd.x;
    default: return false;
  }
}

// The ring of a curve circle, the point at the rail end made exactly that end.
// Every curve has the same radius, so the offsets from the centre are worked
// out once.
std::vector<P2> ring(const Circle& c, P2 end) {
  static const std::vector<P2> offsets = Circle(P2(), radius).outline(ringPoints);
  std::vector<P2> out;
  out.reserve(ringPoints + 4);
  for (P2 o : offsets) {
    P2 p = c._c + o;
    out.push_back(near(p, end) ? end : p);
  }
  return out;
}

// The last ring point that is the same as p, or p.
P2 snap(P2 p, const std::vector<P2>& points) {
  P2 out = p;
  for (P2 q : points)
    if (near(p, q)) out = q;
  return out;
}

// Puts a tangent point into the ring between the two points it lies between.
void insertOnRing(std::vector<P2>& points, P2 p) {
  P2 prev = points.back();
  for (std::size_t i = 0; i < points.size(); ++i) {
    P2 cur = points[i];
    if (near(p, cur)) return;
    // Beyond twice the axis offset of the span, p is certainly farther than it.
    if (reach(p, cur) > 2 * reach(prev, cur) + 16) {
      prev = cur;
      continue;
    }
    fixed span = distance(prev, cur);
    if (distance(p, prev) < span && distance(p, cur) < span) {
      points.insert(points.begin() + static_cast<std::ptrdiff_t>(i), p);
      return;
    }
    prev = cur;
  }
}

// A segment whose bounds lie clear of the box cannot hit it.
bool crosses(const Line& l, const Box& b) {
  P2 p = l.seg.first, q = l.seg.second;
  if (std::max(p.x, q.x) < b.min.x || std::min(p.x, q.x) > b.max.x) return false;
  if (std::max(p.y, q.y) < b.min.y || std::min(p.y, q.y) > b.max.y) return false;
  return bool(bounceBox(l, b));
}

bool onCircle(P2 p, const Circle& c) {
  fixed off = distance(p, c._c) - c._r;
  return (off < fixed(0) ? -off : off) < eps;
}

// Drops the ring points that lie well inside the other circle.
void dropInside(std::vector<P2>& points, const Circle& other) {
  fixed limit = other._r - eps;
  std::erase_if(points, [&](P2 p) { return reach(p, other._c) < other._r.raw_value() && distance(p, other._c) < limit; });
}

}  // namespace

bool RailPath::operator==(const RailPath& o) const {
  if (size() != o.size()) return false;
  for (size_t i = 0; i < size(); i++)
    if ((*this)[i] != o[i]) return false;
  return true;
}

bool RailPath::operator==(const std::vector<P2>& o) const { return *this == RailPath(o); }

bool Rail::valid() const { return !(origin == depart || depart == arrive || arrive == target || target == origin); }

Circle Rail::offsetCircle(P2 origin, P2 depart, P2 arrive, P2 target) {
  Heading d = heading(origin, depart), a = heading(arrive, target);
  RailCell cd = railCell(depart), ca = railCell(arrive);
  int64_t dx = ca.x - cd.x, dy = ca.y - cd.y;
  // The reach tests compare small differences; far ones wrap like bytes.
  int8_t dx8 = static_cast<int8_t>(dx), dy8 = static_cast<int8_t>(dy);
  P2 none;
  P2 n = none;
  if (vertical(d) && vertical(a))
    n = dx < 0 ? West : dx > 0 ? East : none;
  else if (vertical(d) && a == Heading::West)
    n = dx8 <= -5 ? West : East;
  else if (vertical(d) && a == Heading::East)
    n = dx8 >= 5 ? East : West;
  else if (horizontal(d) && horizontal(a))
    n = dy < 0 ? North : dy > 0 ? South : none;
  else if (horizontal(d) && a == Heading::North)
    n = dy8 <= -5 ? North : South;
  else if (horizontal(d) && a == Heading::South)
    n = dy8 >= 5 ? South : North;
  return Circle(depart + n * radius, radius);
}

Rail::Path Rail::findPath() const {
  Path out;
  if (!valid()) return out;
  if (straight(*this)) {
    out.points = {origin, depart, arrive, target};
    return out;
  }

  Circle D = offsetCircle(origin, depart, arrive, target);
  Circle A = offsetCircle(target, arrive, depart, origin);
  out.pointsD = ring(D, depart);
  out.pointsA = ring(A, arrive);

  std::vector<Line> tangents = Circle::tangents(D._c, A._c, radius);
  for (Line& t : tangents) {
    t.seg.first = snap(t.seg.first, out.pointsD);
    t.seg.second = snap(t.seg.second, out.pointsA);
  }
  for (const Line& t : tangents) {
    if (onCircle(t.seg.first, D)) insertOnRing(out.pointsD, t.seg.first);
    if (onCircle(t.seg.second, A)) insertOnRing(out.pointsA, t.seg.second);
  }
  dropInside(out.pointsD, A);
  dropInside(out.pointsA, D);

  // The track runs along ring D in its direction of travel, crosses on a
  // tangent and follows ring A into arrive.
  struct Finder : PathFinder<PNode> {
    Box boxes[2];
    std::span<const P2> pointsD;
    std::span<const P2> pointsA;
    std::span<const Line> tangents;
    std::vector<PNode> batch;

    using PathFinder<PNode>::PathFinder;

    void consider(const PNode& s, P2 q) {
      if (distance(s.pos, q) < eps) return;
      Line step(s.pos, q);
      if (crosses(step, boxes[0]) || crosses(step, boxes[1])) return;
      P2 dir = normalize(q - s.pos);
      if (dot(dir, s.dir) > minAgreement) batch.push_back({q, dir});
    }

    std::span<const PNode> getNeighbours(PNode s) override {
      batch.clear();
      std::size_t nd = pointsD.size(), na = pointsA.size();
      for (std::size_t i = 0; i < nd; ++i) {
        if (!near(pointsD[i], s.pos)) continue;
        for (const Line& t : tangents)
          if (near(t.seg.first, s.pos)) consider(s, t.seg.second);
        consider(s, pointsD[(i + nd - 1) % nd]);
        consider(s, pointsD[(i + 1) % nd]);
      }
      for (std::size_t j = 0; j < na; ++j) {
        if (!near(pointsA[j], s.pos)) continue;
        consider(s, pointsA[(j + na - 1) % na]);
        consider(s, pointsA[(j + 1) % na]);
      }
      std::sort(batch.begin(), batch.end(), [](const PNode& a, const PNode& b) { return a.pos < b.pos; });
      auto tail = std::unique(batch.begin(), batch.end(), [](const PNode& a, const PNode& b) { return a.pos == b.pos; });
      batch.erase(tail, batch.end());
      return batch;
    }

    int32_t calcCost(PNode from, PNode to) override { return stepCost(from.pos, to.pos); }
  };

  P2 half(towerHalf, towerHalf);
  Finder finder(PNode{depart, normalize(depart - origin)}, PNode{arrive, normalize(target - arrive)});
  finder.boxes[0] = Box(origin - half, origin + half);
  finder.boxes[1] = Box(target - half, target + half);
  finder.pointsD = out.pointsD;
  finder.pointsA = out.pointsA;
  finder.tangents = tangents;
  while (!finder.done) finder.update();

  if (finder.success) {
    out.points.reserve(finder.result.size() + 3);
    out.points.push_back(origin);
    out.points.push_back(depart);
    for (const PNode& n : finder.result) out.points.push_back(n.pos);
    out.points.push_back(target);
  }
  return out;
}

bool Rail::obstructed(const Surface& surface) const {
  if (!valid() || state != Valid) return false;
  auto towerAt = [&](P2 p) -> Id {
    P2 d(probe, probe);
    for (Entity e : surface.queryEntities(Shape(Box(p - d, p + d))))
      if (e.spec().monorailTower.has) return e.hentity->id;
    return 0;
  };
  Id from = towerAt(origin), to = towerAt(target);
  // The first and the last segment run inside the end towers.
  for (std::size_t i = 2; i + 2 <= path.size(); ++i) {
    Line seg(path[i - 1], path[i]);
    for (Entity e : surface.queryEntities(Shape(seg.boundingBox()))) {
      if (!e.spec().monorailTower.has) continue;
      Id id = e.hentity->id;
      // A segment grazing an end tower may still cross another one.
      if (id == from || id == to) continue;
      if (bounceShape(seg, e.shape().grow(-clearance))) return true;
    }
  }
  return false;
}

bool Rail::wouldBeObstructed(const Shape& shape) const {
  if (!valid() || state != Valid) return false;
  Shape inner = shape.grow(-clearance);
  for (std::size_t i = 2; i + 2 <= path.size(); ++i)
    if (bounceShape(Line(path[i - 1], path[i]), inner)) return true;
  return false;
}
