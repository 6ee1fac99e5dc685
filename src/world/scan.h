#pragma once
// The order in which the missing chunks of the moon are made: from the
// centre outwards.

#include <vector>

#include "geometry/geometry2D.h"
#include "world/coord.h"

// The chunks whose boxes overlap the moon, nearest centroid first. Chunks at
// equal distances come in no particular order among themselves.
std::vector<ChunkCoord> chunksByDistance(const Circle& moon);
