#include "geometry/geometry2D-points.h"

#include <ostream>

std::ostream& operator<<(std::ostream& os, const P2& p) {
  return os << '(' << p.x.raw_value() << ", " << p.y.raw_value() << ')';
}

fixed rotation(P2 a, P2 b) noexcept {
  fixed dot = a.y * b.y + a.x * b.x;
  // Rounded unit vectors can be a step long: clamp before the arc cosine.
  if (dot > fixed::from_raw_value(65535)) return fixed(0);
  if (dot < fixed::from_raw_value(-65535)) return fixed::pi();
  fixed r = fpm::acos(dot);
  return a.y * b.x < b.y * a.x ? -r : r;
}
