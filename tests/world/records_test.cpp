/*
 * Checks the small value types of the world: entity handles and their records, new chunks, terrain
 * names and the text form of an index cell. The RecordsTest cases write records straight into the
 * pools of the suite's shared surface with record() and place(), and the fixture's TearDown clears
 * them again. The bounds case instead takes its building types from a game made by newGame.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "content/game.h"
#include "content/new-game.h"
#include "content/spec.h"
#include "surface-fixture.h"
#include "world/chunk.h"
#include "world/entity.h"

using RecordsTest = SurfaceTest;

TEST(EntityValue, IsSixteenBytesAndEmptyIsNotLive) {
  static_assert(sizeof(Entity) == 16);
  Entity e;
  EXPECT_FALSE(e);
  EXPECT_THROW(e.spec(), std::runtime_error);
  EXPECT_THROW(e.shape(), std::runtime_error);
}

TEST_F(RecordsTest, LivenessNeedsAUsedSlotANonZeroIdAndASpec) {
  place(3, block, pt(3.5, 3.5));
  // Slot 4 is used and its id is non-zero, so the missing spec alone makes it not live.
  record(4, nullptr, pt(4.5, 4.5));
  EXPECT_FALSE(surface.find(0));
  EXPECT_FALSE(surface.find(2));  // free slot
  EXPECT_TRUE(surface.find(3));
  Entity bare = surface.find(4);
  EXPECT_FALSE(bare);
  ASSERT_TRUE(bare.hentity);  // the record comes back unchanged
  EXPECT_THROW(bare.spec(), std::runtime_error);
  // A record whose id field is 0 is not live even with a spec.
  record(5, &block, pt(5.5, 5.5)).id = 0;
  EXPECT_FALSE(surface.find(5));
}

TEST_F(RecordsTest, ShapeIsTheSelectOutlinePlacedAtThePosition) {
  Entity e = place(3, block, pt(3.5, 4.5));
  EXPECT_EQ(&e.spec(), &block);
  Box b = e.shape().boundingBox();
  // The outline runs from -0.5 to 0.5 on both axes, so at (3.5, 4.5) its corners are (3, 4) and
  // (4, 5).
  EXPECT_EQ(b.index(0, 4), pt(3, 4));
  EXPECT_EQ(b.index(2, 4), pt(4, 5));
}

TEST(EntityBounds, AreTheOutlinesBoundingBoxForEveryBuildingAndDirection) {
  Game& g = newGame(0);
  Surface& s = g.surface;
  for (Spec& spec : g.specs.vals()) {
    Entity e = s.create(spec);
    for (double dir : {0.0, 90.0, 180.0, 270.0, 44.6, 300.0})
      for (P2 pos : {P2(fixed(3.25), fixed(-7.5)), P2(fixed(-0.5), fixed(0.75))}) {
        e.hentity->pos = pos;
        e.hentity->dir = fixed(dir);
        Box want = e.shape().boundingBox(), got = e.bounds();
        EXPECT_EQ(got.min, want.min) << spec.name << " at " << dir;
        EXPECT_EQ(got.max, want.max) << spec.name << " at " << dir;
      }
  }
  game.reset();
}

TEST(Terrain, NamesAndOutOfRange) {
  const char* names[] = {"Land", "Crater", "Valley", "Hill", "Scar"};
  for (int t = 0; t < 5; t++) EXPECT_EQ(terrainName(Terrain(t)), names[t]);
  EXPECT_THROW(terrainName(Terrain(5)), std::runtime_error);
}

TEST_F(RecordsTest, NewChunkSitesAndTerrainIndex) {
  Chunk& c = surface.pools.chunks.emplace(ChunkCoord(-1, 0), surface, ChunkCoord(-1, 0));
  EXPECT_EQ(&c.surface, &surface);
  // Chunk (-1, 0) covers x from -32 to -1 and y from 0 to 31, so its last cell has index 31 * 32 +
  // 31 = 1023.
  EXPECT_EQ(c.terrainIndex(CellCoord(-32, 0)), 0);
  EXPECT_EQ(c.terrainIndex(CellCoord(-1, 31)), 1023);
  EXPECT_EQ(c.crystalSite.beam, Beam::None);
  EXPECT_FALSE(c.mineSite.item);
  EXPECT_EQ(c.mineSite.rate, 1);
  EXPECT_EQ(c.pitSite.pos, P2());
  EXPECT_EQ(c.terrain[500], Terrain::Land);
}

TEST(IndexCellText, IdThenEachBeamInColourOrder) {
  struct Case {
    Id id;
    uint8_t mask;
    std::string text;
  } cases[] = {
      {7, 0x41, "entityId:7\nbeam:Red\nbeam:White\n"},
      {0, 0, "entityId:0\n"},
      {12, 0x3f, "entityId:12\nbeam:Red\nbeam:Green\nbeam:Blue\nbeam:Cyan\nbeam:Magenta\nbeam:Yellow\n"},
  };
  for (const Case& c : cases) {
    IndexCell cell;
    cell.entityId = c.id;
    // Bit 0 is Red and bit 6 is White, so 0x41 prints those two, while 0x3f sets bits 0 to 5.
    cell.beams.mask = c.mask;
    std::ostringstream os;
    os << cell;
    EXPECT_EQ(os.str(), c.text);
  }
}
