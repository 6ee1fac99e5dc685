/*
 * Decides how a building type sits in the world and which rail joins two monorail towers. rotmov
 * passes its position through align and its direction through orient, so callers can hand it raw
 * pointer values. towerRail sets the ends of a rail, leaves the route to a search, then judges the
 * length found.
 */
#include "content/spec.h"

#include <variant>

bool Spec::turns() const {
  bool turningModifier = modifier.has && (modifier.deflect || modifier.combine || modifier.separate || modifier.branch);
  return belt.has || emitter.has || turningModifier || monorailTower.has || monorailCar.has;
}

P2 Spec::align(P2 pos) const {
  // Cars move freely along their rails.
  if (monorailCar.has) return pos;
  Box bounds = select.boundingBox();
  // Every built-in outline but the car's is square, so the width serves both axes.
  long long width = round(bounds.max.x - bounds.min.x).raw_value() / fixed::one_raw;
  // At 3.2, an odd width gives 3.5 and an even one gives 3. The floor matters below zero: -0.2
  // goes to -1 and then to -0.5, inside its own cell.
  auto snap = [&](fixed c) {
    // Odd widths sit on a cell centre, even ones on a cell corner.
    if (width % 2 != 0) return fixed(static_cast<int32_t>(floor(c))) + fixed(0.5);
    return round(c);
  };
  return P2(snap(pos.x), snap(pos.y));
}

fixed Spec::orient(fixed dir) const {
  // Corrects by one turn at most, so dir must lie from -360 up to but not including 720.
  if (dir >= fixed(360))
    dir -= fixed(360);
  else if (dir < fixed(0))
    dir += fixed(360);
  return turns() ? dir : fixed(0);
}

Shape Spec::rotmov(const Shape& shape, P2 pos, fixed dir) const {
  P2 p = align(pos);
  fixed a = orient(dir);
  if (const Circle* c = std::get_if<Circle>(&shape.type)) return Shape(Circle(p, c->_r));
  // Cars skip this branch and become polygons, which can lie at an angle that a Box cannot
  // express.
  if (const Box* b = std::get_if<Box>(&shape.type); b && !monorailCar.has) {
    P2 m = b->min, M = b->max;
    bool square = M.x - m.x == M.y - m.y;
    if (turns() && !square) {
      m = rotate(m, radians(a));
      M = rotate(M, radians(a));
    }
    return Shape(Box(m + p, M + p));
  }
  fixed r = radians(a);
  std::vector<P2> points;
  for (int i = 0, n = shape.count(12); i < n; i++) points.push_back(rotate(shape.index(i, 12), r) + p);
  return Shape(Polygon(points));
}

Rail Spec::towerRail(Handle<Spec> from, P2 fromPos, fixed fromDir, Handle<Spec> to, P2 toPos, fixed toDir) {
  return towerRail(from, fromPos, fromDir, to, toPos, toDir, [](const Rail& rail) { return rail.findPath(); });
}

Rail Spec::towerRail(Handle<Spec> from, P2 fromPos, fixed fromDir, Handle<Spec>, P2 toPos, fixed toDir,
                     const RailSearch& search) {
  P2 h1 = rotate(South, radians(fromDir));
  P2 h2 = rotate(South, radians(toDir));
  Rail rail;
  rail.origin = fromPos;
  // Leaves the origin along its facing, while arrive lies behind the target, so the rail runs
  // through both towers in their own directions.
  rail.depart = fromPos + h1 + h1;
  rail.arrive = toPos - (h2 + h2);
  rail.target = toPos;
  rail.state = Rail::NoPath;
  // The ends must be set before this call, because the search reads them from the rail.
  rail.path = std::move(search(rail).points);
  if (rail.path.empty()) return rail;

  rail.state = Rail::Valid;
  fixed length(0);
  if (rail.valid()) {
    P2 prev = rail.origin;
    for (P2 p : rail.path) {
      length += distance(prev, p);
      prev = p;
    }
  }
  // A rail exactly as long as the range is still usable.
  if (from->monorailTower.range < length) rail.state = Rail::TooLong;
  return rail;
}
