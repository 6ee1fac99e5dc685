#pragma once
// The moon's ground is generated, never stored: craters over the whole moon,
// then per chunk its terrain and its crystal, mine and pit sites, all pure
// functions of the seeds, the coordinates and the game's settings. These are
// the pieces that Surface::generateCraters, Surface::chunkAt and the Chunk
// generators are made of.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "foundation/fixed.h"
#include "foundation/rng.h"
#include "foundation/workers.h"
#include "geometry/geometry2D.h"
#include "world/coord.h"

struct CraterField;

// x in the low 16 bits, y in the high 16, both two's complement.
constexpr uint32_t chunkKey(ChunkCoord at) noexcept {
  return uint32_t(uint16_t(at.x)) | (uint32_t(uint16_t(at.y)) << 16);
}

// x in the low 32 bits, y in the high 32, both two's complement.
constexpr uint64_t cellKey(CellCoord c) noexcept {
  return uint64_t(uint32_t(c.x)) | (uint64_t(uint32_t(c.y)) << 32);
}

// The generator of one draw: seed x multiplier + key, wrapping at 64 bits.
constexpr prng keyedPrng(int64_t seed, uint64_t multiplier, uint64_t key) noexcept {
  return prng(uint64_t(seed) * multiplier + key);
}

// No sample of the noise on the plane z = 0 reaches this in either direction,
// whatever the seed: even with the gradients of every vertex chosen for the
// largest sum, the most is about 0.975. It bounds what octaves still to come
// can add to a crater's noise.
inline constexpr fixed planeNoiseBound = fixed::from_raw_value(65536);  // 1

// The centre of a cell: (x + 0.5, y + 0.5).
P2 cellCentre(CellCoord c);

// Squaring the drawn fraction makes small craters common; never below minRadius.
fixed craterRadius(fixed fraction, int32_t minRadius, int32_t maxRadius);

// The crater of a cell whose crater noise rose above the threshold; its
// radius depends only on the cell.
Circle craterAt(CellCoord c, int32_t minRadius, int32_t maxRadius);

// The crater noise of the cell's corner (x, y).
fixed craterNoise(const CraterField& field, CellCoord c);

// The cell of a site: a margin of `radius` whole cells from the chunk's edges,
// x drawn before y.
CellCoord siteCell(ChunkCoord at, fixed radius, prng& g);

// The cells of the area's walk (bounding box grown by one cell, row by row,
// the cells whose boxes overlap the area), as a rectangle of rows.
struct CellRows {
  CellCoord tl;
  int64_t width = 1;
  int64_t height = 1;
};
CellRows cellRows(const Circle& area);

// Every crater of the area in walking order, the rows cut into bands that the
// crew and the calling thread share; the bands are joined in row order, so
// the result is the one of a single pass. Without a crew the calling thread
// does all the bands.
std::vector<Circle> placeCraters(const CraterField& field, const Circle& area, workers* crew, int bandRows = 16);

// Craters a load starts on the crew as soon as the save names its seed, for
// the surface to take if it ends up with that seed. The job is declared
// after the list it fills, so it is waited for before the list goes.
struct EarlyCraters {
  int64_t seed = 0;
  std::vector<Circle> craters;
  std::optional<CrewJob> job;  // empty when none was started
};

// The craters near each chunk: crater indices bucketed by the chunks their
// bounding boxes reach, ascending within a bucket, so a chunk tests only its
// neighbours instead of every crater of the moon.
struct CraterIndex {
  ChunkCoord lo;  // the first chunk of the bucket grid
  int width = 0;
  int height = 0;
  std::vector<uint32_t> starts;  // width x height + 1 offsets into ids
  std::vector<uint32_t> ids;
  // What the buckets were built from, to notice a replaced crater list.
  const Circle* source = nullptr;
  size_t count = 0;

  void rebuild(const std::vector<Circle>& craters);
  bool builtFrom(const std::vector<Circle>& craters) const {
    return source == craters.data() && count == craters.size();
  }
  // The indices of the craters whose bounding boxes reach the chunk, ascending.
  std::span<const uint32_t> near(ChunkCoord at) const;
};

// The craters overlapping the chunk's box, in the order of the list: what
// Surface::queryCraters of the box yields, found through the buckets.
void cratersOverlapping(const CraterIndex& index, const std::vector<Circle>& craters, ChunkCoord at,
                        std::vector<Circle>& out);
