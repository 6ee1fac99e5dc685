#pragma once
// The track of one monorail link: leaves the first tower straight ahead,
// enters the second straight along its heading.

#include <cstdint>
#include <vector>

#include "geometry/geometry2D.h"

struct Surface;

struct Rail {
  enum State : uint32_t {
    Valid = 0,
    TooLong = 1,     // longer than the first tower's range
    Obstructed = 2,  // set on build-tool previews only
    NoPath = 3,      // what a rail starts with
  };

  // Result of the path search: the polyline, plus the two curve point rings
  // kept for drawing construction guides.
  struct Path {
    std::vector<P2> points;
    std::vector<P2> pointsD;
    std::vector<P2> pointsA;
  };

  P2 origin;  // the first tower's position
  P2 depart;  // where the rail leaves the first tower
  P2 arrive;  // where it reaches the second tower
  P2 target;  // the second tower's position
  std::vector<P2> path;
  State state = NoPath;

  // False when two neighbours of origin, depart, arrive, target, origin are equal.
  bool valid() const;

  // Searches a way from depart to arrive; points is empty when there is none.
  Path findPath() const;

  // The circle of radius 5 the track bends on after leaving depart, chosen
  // from the two headings and how far apart the ends are. Its centre is
  // depart itself when no bend can work, which leaves no way round it.
  static Circle offsetCircle(P2 origin, P2 depart, P2 arrive, P2 target);

  // Whether a tower other than the two it joins stands across the track.
  // The straight runs out of and into the end towers are not checked.
  bool obstructed(const Surface& surface) const;
  // The same test against one planned building's shape.
  bool wouldBeObstructed(const Shape& shape) const;
};
