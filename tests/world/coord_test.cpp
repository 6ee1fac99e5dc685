/*
 * Checks how world positions map to one-unit cells, chunks of 32 cells and regions of 1024 cells,
 * and how these map back to boxes and centres. Positions are fixed point with 65536 raw steps to a
 * unit, and many inputs and results are given as raw integers so that a single step off is
 * noticed. The cases crowd around zero, negative values and borders, where rounding towards zero
 * would pick the wrong cell.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "geometry/geometry-test-util.h"
#include "world/coord.h"

namespace {

struct Corners {
  long long x0, y0, x1, y1; // whole units
};

// Compares exact raw values. The corners are long long because the largest case, 32768 * 32 units
// times 65536, is 2 to the power 36 and would overflow 32 bits.
void expectBox(const Box& b, Corners c) {
  EXPECT_EQ(b.min.x.raw_value(), c.x0 * 65536);
  EXPECT_EQ(b.min.y.raw_value(), c.y0 * 65536);
  EXPECT_EQ(b.max.x.raw_value(), c.x1 * 65536);
  EXPECT_EQ(b.max.y.raw_value(), c.y1 * 65536);
}

void expectPoint(P2 p, long long x, long long y) {
  EXPECT_EQ(p.x.raw_value(), x * 65536);
  EXPECT_EQ(p.y.raw_value(), y * 65536);
}

} // namespace

// Rounding goes down, not towards zero: raw -32768 is -0.5 and falls in cell -1, where truncation
// would give 0. Raw -65536 is exactly -1 and stays in cell -1, while one step less lands in cell
// -2.
TEST(GridCoord, CellFloorsTowardsMinusInfinity) {
  struct Case {
    long long px, py; // raw
    CellCoord want;
  };
  const Case cases[] = {
      {-32768, 196543, {-1, 2}},      // (-0.5, 2.999)
      {-65536, 0, {-1, 0}},           // (-1.0, 0.0)
      {-1, 0, {-1, 0}},               // just left of the origin
      {0, -1, {0, -1}},
      {2096496, 2097152, {31, 32}},   // (31.99, 32)
      {-65537, -131072, {-2, -2}},
      {65535, 65536, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.px << "," << c.py);
    CellCoord got(P2(raw(c.px), raw(c.py)));
    EXPECT_EQ(got, c.want);
    // The one-axis helper must agree with the constructor that takes a point.
    EXPECT_EQ(got.x, cellOf(raw(c.px)));
  }
}

// Both levels divide rounding down: cell -33 gives chunk -2 and region -1, and cell -1025 gives
// chunk -33 and region -2.
TEST(GridCoord, ChunkAndRegionOfCellsAndWorldCoordinates) {
  struct Case {
    int32_t cell;
    int16_t chunk, region;
  };
  const Case cases[] = {
      {0, 0, 0}, {31, 0, 0}, {32, 1, 0}, {-1, -1, -1}, {-32, -1, -1}, {-33, -2, -1},
      {1023, 31, 0}, {1024, 32, 1}, {-1024, -32, -1}, {-1025, -33, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    // The y axis gets the mirrored cell, so each case tests both signs: cell 32 is paired with
    // -33, and chunk 1 with chunk -2.
    EXPECT_EQ(CellCoord(c.cell, -c.cell - 1).chunkCoord(), ChunkCoord(c.chunk, int16_t(-c.chunk - 1)));
    // A world coordinate inside the cell lands in the same chunk and region.
    fixed v = raw(c.cell * 65536ll + 40000);
    // The position lies about 0.61 into the cell, so for cell -1 it is about -0.39 and must still
    // give chunk -1.
    EXPECT_EQ(chunkOf(v), c.chunk);
    EXPECT_EQ(regionOf(v), c.region);
  }
  EXPECT_EQ(CellCoord(P2(raw(2096496), fixed(32))).chunkCoord(), ChunkCoord(0, 1));
  EXPECT_EQ(chunkOf(raw(-1)), -1);
  EXPECT_EQ(regionOf(raw(-1)), -1);
}

// Rows come before columns: {5, -1} sorts ahead of {-1, 0} because its y is smaller, and x decides
// only within a row.
TEST(GridCoord, ChunkAndRegionOrderByYThenX) {
  std::vector<ChunkCoord> chunks = {{1, 0}, {-1, 1}, {0, -1}, {-1, 0}, {5, -1}, {0, 0}};
  std::sort(chunks.begin(), chunks.end());
  EXPECT_EQ(chunks, (std::vector<ChunkCoord>{{0, -1}, {5, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}}));

  std::vector<RegionCoord> regions = {{1, -1}, {-1, 0}, {0, -1}, {-2, 0}};
  std::sort(regions.begin(), regions.end());
  EXPECT_EQ(regions, (std::vector<RegionCoord>{{0, -1}, {1, -1}, {-2, 0}, {-1, 0}}));

  // A coordinate is not less than itself, which std::sort requires of its ordering.
  EXPECT_FALSE(ChunkCoord(3, 4) < ChunkCoord(3, 4));
  // The two values are 65535 apart, more than 16 bits can hold with a sign, so an ordering by
  // 16-bit subtraction would get this wrong.
  EXPECT_TRUE(ChunkCoord(-32768, 0) < ChunkCoord(32767, 0));
  EXPECT_NE(ChunkCoord(3, 4), ChunkCoord(4, 3));
  EXPECT_EQ(sizeof(ChunkCoord), 4u);
  EXPECT_EQ(sizeof(RegionCoord), 4u);
}

// A box runs from index times size to the next index times size: chunk 30 covers 960 to 992. For
// chunk 32767 the upper corner needs index 32768, which no longer fits in 16 bits, so the sum has
// to be done in a wider type.
TEST(GridCoord, BoxesAndCentroids) {
  expectBox(ChunkCoord(-1, -1).box(), {-32, -32, 0, 0});
  expectPoint(ChunkCoord(-1, -1).centroid(), -16, -16);
  expectBox(ChunkCoord(30, 0).box(), {960, 0, 992, 32});
  expectPoint(RegionCoord(0, 0).centroid(), 512, 512);
  expectPoint(RegionCoord(-1, 0).centroid(), -512, 512);
  expectBox(RegionCoord(-1, 2).box(), {-1024, 2048, 0, 3072});
  expectBox(CellCoord(-3, 7).box(), {-3, 7, -2, 8});
  // The extremes of 16 bits stay exact.
  expectBox(ChunkCoord(-32768, 32767).box(), {-32768ll * 32, 32767ll * 32, -32767ll * 32, 32768ll * 32});
}

// The cases fit a radius of 1000. Cells 999 and -1000 both count because they cover 999 to 1000
// and -1000 to -999. Cell (707, 707) starts about 999.8 from the centre but its far corner is
// about 1001.2 out, so it does not.
TEST(GridCoord, OnMoonAtTheRim) {
  struct CellCase {
    CellCoord c;
    bool on;
  };
  const CellCase cells[] = {
      {{0, 0}, true}, {{999, 0}, true}, {{1000, 0}, false}, {{-1000, 0}, true}, {{-1001, 0}, false},
      {{0, -1000}, true}, {{0, 999}, true}, {{0, 1000}, false}, {{706, 706}, true}, {{707, 707}, false},
  };
  for (const CellCase& c : cells) EXPECT_EQ(c.c.onMoon(), c.on) << c.c;

  struct ChunkCase {
    ChunkCoord c;
    bool on;
  };
  // A chunk that the rim cuts through is off the moon: chunk 31 covers 992 to 1024 and is refused
  // although it begins inside.
  const ChunkCase chunks[] = {
      {{0, 0}, true}, {{30, 0}, true}, {{31, 0}, false}, {{-31, 0}, true}, {{-32, 0}, false},
      {{0, -32}, false}, {{-1, -1}, true},
  };
  for (const ChunkCase& c : chunks) EXPECT_EQ(c.c.onMoon(), c.on) << c.c;

  // Another moon is honoured.
  const Circle small(P2(), fixed(10));
  EXPECT_TRUE(CellCoord(8, 0).onMoon(small)); // far corner (8.99, 0.99)
  EXPECT_FALSE(CellCoord(9, 0).onMoon(small)); // (9.99, 0.99) is past radius 10
  // This chunk contains the centre of the small moon but reaches out to (32, 32), well past radius
  // 10.
  EXPECT_FALSE(ChunkCoord(0, 0).onMoon(small));
}

// y grows to the south, so South adds one to y and North takes one away.
TEST(GridCoord, AddStepsToTheNeighbour) {
  const CellCoord c(5, -7);
  EXPECT_EQ(add(c, Cardinal(Cardinal::South)), CellCoord(5, -6));
  EXPECT_EQ(add(c, Cardinal(Cardinal::West)), CellCoord(4, -7));
  EXPECT_EQ(add(c, Cardinal(Cardinal::North)), CellCoord(5, -8));
  EXPECT_EQ(add(c, Cardinal(Cardinal::East)), CellCoord(6, -7));
  EXPECT_EQ(add(CellCoord(0, 0), Cardinal(Cardinal::North)), CellCoord(0, -1));

  Cardinal bad;
  // The cast makes a direction that is none of the four tested above; add() must throw instead of
  // returning some cell.
  bad.value = static_cast<Cardinal::Value>(4);
  try {
    add(c, bad);
    FAIL() << "no throw";
  } catch (const std::runtime_error& e) {
    // The exception's text has to carry the trace heading, not just a message.
    EXPECT_NE(std::string(e.what()).find("--- TRACE ---\n"), std::string::npos);
  }
}

// The form is x, a comma and y without a space. The 16-bit members must print as numbers too.
TEST(GridCoord, TextForm) {
  std::ostringstream os;
  os << CellCoord(-3, 12) << ' ' << ChunkCoord(0, -1) << ' ' << RegionCoord(7, 8);
  EXPECT_EQ(os.str(), "-3,12 0,-1 7,8");
}
