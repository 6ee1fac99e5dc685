#pragma once
// One coloured polygon of a building drawn as a preview: in the build bar,
// the game windows and under the pointer while a plan is held.

#include <cstdint>
#include <vector>

#include "geometry/geometry2D.h"

struct PSprite {
  uint32_t color = 0;     // packed GUI colour (ImU32)
  std::vector<P2> points;  // world points of the outline, in order
};
