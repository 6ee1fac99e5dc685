#pragma once
// The three integer grids of the moon's plane, all aligned with the origin:
// cells of one world unit, chunks of 32 x 32 cells, regions of 32 x 32 chunks.

#include <cstdint>
#include <iosfwd>

#include "foundation/fixed.h"
#include "geometry/geometry2D.h"

struct ChunkCoord;

// Row by row: by y, then x. The key order of every container on grid coordinates.
template <typename C>
constexpr bool rowOrderLess(C a, C b) noexcept {
  return a.y != b.y ? a.y < b.y : a.x < b.x;
}

// The cell and chunk of a world coordinate, floored towards minus infinity
// (an arithmetic shift of the raw value is a floor).
constexpr int32_t cellOf(fixed v) noexcept { return int32_t(v.raw_value() >> 16); }
constexpr int16_t chunkOf(fixed v) noexcept { return int16_t(cellOf(v) >> 5); }
constexpr int16_t regionOf(fixed v) noexcept { return int16_t(cellOf(v) >> 10); }

struct CellCoord {
  int32_t x = 0;
  int32_t y = 0;

  constexpr CellCoord() noexcept = default;
  constexpr CellCoord(int32_t x_, int32_t y_) noexcept : x(x_), y(y_) {}
  constexpr explicit CellCoord(P2 p) noexcept : x(cellOf(p.x)), y(cellOf(p.y)) {}

  constexpr ChunkCoord chunkCoord() const noexcept;
  // The unit square from (x, y) to (x + 1, y + 1).
  Box box() const;
  // Wholly inside the moon; a cell the rim crosses is not.
  bool onMoon() const;
  bool onMoon(const Circle& moon) const;

  friend constexpr bool operator==(CellCoord, CellCoord) noexcept = default;
  friend constexpr bool operator<(CellCoord a, CellCoord b) noexcept { return rowOrderLess(a, b); }
};

struct ChunkCoord {
  int16_t x = 0;
  int16_t y = 0;

  constexpr ChunkCoord() noexcept = default;
  constexpr ChunkCoord(int16_t x_, int16_t y_) noexcept : x(x_), y(y_) {}

  // The 32 x 32 cells from (32x, 32y).
  Box box() const;
  P2 centroid() const;
  bool onMoon() const;
  bool onMoon(const Circle& moon) const;

  friend constexpr bool operator==(ChunkCoord, ChunkCoord) noexcept = default;
  friend constexpr bool operator<(ChunkCoord a, ChunkCoord b) noexcept { return rowOrderLess(a, b); }
};

struct RegionCoord {
  int16_t x = 0;
  int16_t y = 0;

  constexpr RegionCoord() noexcept = default;
  constexpr RegionCoord(int16_t x_, int16_t y_) noexcept : x(x_), y(y_) {}

  // The 1024 x 1024 cells from (1024x, 1024y).
  Box box() const;
  P2 centroid() const;

  friend constexpr bool operator==(RegionCoord, RegionCoord) noexcept = default;
  friend constexpr bool operator<(RegionCoord a, RegionCoord b) noexcept { return rowOrderLess(a, b); }
};

constexpr ChunkCoord CellCoord::chunkCoord() const noexcept { return {int16_t(x >> 5), int16_t(y >> 5)}; }

// The neighbour of c one step in direction d; an invalid direction throws.
CellCoord add(CellCoord c, Cardinal d);

// Text form "x,y".
std::ostream& operator<<(std::ostream& os, CellCoord c);
std::ostream& operator<<(std::ostream& os, ChunkCoord c);
std::ostream& operator<<(std::ostream& os, RegionCoord c);
