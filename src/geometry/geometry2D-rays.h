#pragma once
// Ray casts: where a segment first meets a figure, nearest to its start.

#include "geometry/geometry2D-shapes.h"

struct Hit {
  bool _ok = false;
  P2 _at;

  explicit operator bool() const { return _ok; }
};

// Where segment ray1 crosses segment ray2, ends included; parallel segments
// never hit.
Hit bounceLine(const Line& ray1, const Line& ray2);
Hit bounceBox(const Line& ray, const Box& box);
// Against the outer ring's edges.
Hit bouncePolygon(const Line& ray, const Polygon& poly);
// The first hit on the held figure. A ray that starts inside a circle hits
// where it leaves; one wholly inside hits nothing.
Hit bounceShape(const Line& ray, const Shape& shape);
