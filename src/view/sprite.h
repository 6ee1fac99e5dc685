#pragma once
// The outline of one sprite component of a building type, moved by the
// building's progress, turned by its direction and placed at its position;
// a lazy point sequence for the drawing primitives.

#include <ranges>

#include "content/animation.h"
#include "geometry/geometry2D.h"

// angle in radians. The component must outlive the sequence.
inline auto spriteGenerator(const Animation::Component& c, fixed progress, P2 position, fixed angle) {
  return c.shape.points(12) | std::views::transform([&c, progress](P2 p) { return c.mutate(p, progress); }) |
         PointRotation{angle} | translate(position);
}
