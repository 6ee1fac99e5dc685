#pragma once
// The outline of a rounded band round a segment, written into a buffer the
// caller reuses, for drawing many bands a frame without allocating.

#include <vector>

#include "geometry/geometry2D.h"

// The ring of Line(a, b).capsule(w, steps): half-width w, each end a half
// circle of `steps` points. The segment must have a length.
void capsuleRing(P2 a, P2 b, fixed w, std::vector<P2>& ring, int steps = 3);
