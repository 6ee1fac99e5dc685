#pragma once
// Overlap of two shapes and containment of a point, with their boundary rules.

#include "geometry/geometry2D-shapes.h"

// Whether a and b overlap by more than a touch. Only b is shaved (by raw 66)
// before the test, so the order of the arguments matters.
bool overlaps(const Shape& a, const Shape& b);

// Boxes and circles: strict interior. Triangles: edge-sign test. Polygons:
// boundary included, holes excluded.
bool contains(const Shape& a, P2 p);

// The tests above for boxes alone, without building shapes: for loops over
// thousands of boxes.
bool boxesOverlap(const Box& a, const Box& b);
bool boxContains(const Box& a, P2 p);

// Whether the circle reaches the box; touching counts.
bool collidesCircleBox(const Circle& d, const Box& b);

// Point in polygon, boundary of the outer ring and of the holes included.
bool containsPolygonPos(const Polygon& poly, P2 p);
