#pragma once
// The whole 2D geometry of the world: points, shapes, overlap, ray casts.

#include "geometry/geometry2D-points.h"
#include "geometry/geometry2D-shapes.h"
#include "geometry/geometry2D-overlap.h"
#include "geometry/geometry2D-rays.h"
