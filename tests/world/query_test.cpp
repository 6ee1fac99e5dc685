/*
 * Checks which cells, chunks, regions, entities and sites a shape query yields, and in what order.
 * The first tests work on grid coordinates alone; the rest put entities, index cells, craters or
 * chunks on a surface and query it. Entity queries read the chunk index and skip ids with no live
 * entity, while index queries read single cells and entityAt tries the cell before the chunks.
 * Expected results are compared as ordered lists, so a change in iteration order fails these tests
 * even when the same things are found.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "foundation/materialize.h"
#include "surface-fixture.h"

using QueryTest = SurfaceTest;

// Copies a range into a vector so that its order can be compared. Coord cannot be deduced from the
// argument and must be named in the call.
template <typename Coord, typename R>
std::vector<Coord> coords(R&& r) {
  std::vector<Coord> out;
  for (Coord c : r) out.push_back(c);
  return out;
}

using Cells = std::vector<CellCoord>;
using Chunks = std::vector<ChunkCoord>;
using Regions = std::vector<RegionCoord>;

TEST(GridQuery, CellsOfAShapeTouchingIsNotOverlapping) {
  EXPECT_EQ(coords<CellCoord>(queryCellCoords(box(0, 0, 1, 1))), (Cells{{0, 0}}));
  // x runs fastest within each row of y.
  EXPECT_EQ(coords<CellCoord>(queryCellCoords(box(0.5, 0.5, 1.5, 1.5))), (Cells{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
  // Negative values round down, not towards zero: x from -1.5 to -0.75 gives cells -2 and -1.
  EXPECT_EQ(coords<CellCoord>(queryCellCoords(box(-1.5, -0.5, -0.75, 0.5))), (Cells{{-2, -1}, {-1, -1}, {-2, 0}, {-1, 0}}));
}

TEST(GridQuery, CellRectangleHasAtLeastOneCell) {
  // The second corner is exclusive, so -1 to 1 gives columns -1 and 0. An empty or reversed extent
  // still counts as one, which is why (4, 4) to (4, 2) yields a single cell.
  EXPECT_EQ(coords<CellCoord>(queryCellCoords(CellCoord(-1, 5), CellCoord(1, 7))),
            (Cells{{-1, 5}, {0, 5}, {-1, 6}, {0, 6}}));
  EXPECT_EQ(coords<CellCoord>(queryCellCoords(CellCoord(4, 4), CellCoord(4, 2))), (Cells{{4, 4}}));
}

TEST(GridQuery, ChunksAndRegionsOfAShape) {
  EXPECT_EQ(coords<ChunkCoord>(queryChunkCoords(box(0, 0, 32, 32))), (Chunks{{0, 0}}));
  EXPECT_EQ(coords<ChunkCoord>(queryChunkCoords(box(-1, -1, 1, 1))), (Chunks{{-1, -1}, {0, -1}, {-1, 0}, {0, 0}}));
  // The circle spans x from 63 to 65 and so crosses the chunk border at 64. Chunks are 32 wide and
  // regions 1024.
  EXPECT_EQ(coords<ChunkCoord>(queryChunkCoords(Shape(Circle(pt(64, 16), fx(1))))), (Chunks{{1, 0}, {2, 0}}));
  EXPECT_EQ(coords<RegionCoord>(queryRegionCoords(box(0, 0, 1024, 1024))), (Regions{{0, 0}}));
  EXPECT_EQ(coords<RegionCoord>(queryRegionCoords(box(-1, 1000, 1, 1030))),
            (Regions{{-1, 0}, {0, 0}, {-1, 1}, {0, 1}}));
}

TEST_F(QueryTest, NothingIndexedYieldsNothing) {
  EXPECT_TRUE(ids(surface.queryEntities(box(-100, -100, 100, 100))).empty());
  // This one is indexed but far from the queried box, so the second query shows that the area is
  // respected.
  place(3, block, pt(500.5, 500.5));
  EXPECT_TRUE(ids(surface.queryEntities(box(-100, -100, 100, 100))).empty());
}

TEST_F(QueryTest, EntitiesComeGroupedByChunkOnceEach) {
  place(9, wide, pt(32, 10));    // across chunks (0, 0) and (1, 0)
  place(5, block, pt(10.5, 10.5));  // chunk (0, 0)
  place(3, block, pt(40.5, 10.5));  // chunk (1, 0)
  place(7, block, pt(10.5, 40.5));  // chunk (0, 1)
  // Chunks come row by row and ids ascend within each: 5 and 9 from (0, 0), then 3 from (1, 0),
  // where 9 is not repeated, then 7 from (0, 1).
  EXPECT_EQ(ids(surface.queryEntities(box(0, 0, 64, 64))), (std::vector<Id>{5, 9, 3, 7}));
  // Only the part in chunk (1, 0) is asked for: it comes from there.
  EXPECT_EQ(ids(surface.queryEntities(box(33, 9, 50, 11))), (std::vector<Id>{3, 9}));
  EXPECT_EQ(ids(surface.queryEntities(box(31, 9, 33, 11))), std::vector<Id>{9});
}

TEST_F(QueryTest, EntityEdgesOnlyTouching) {
  place(5, block, pt(10.5, 10.5));  // box (10, 10)-(11, 11)
  EXPECT_TRUE(ids(surface.queryEntities(box(11, 10, 12, 11))).empty());
  EXPECT_TRUE(ids(surface.queryEntities(box(9, 9, 10, 10))).empty());
  EXPECT_EQ(ids(surface.queryEntities(box(10.9, 10.9, 12, 12))), std::vector<Id>{5});
}

TEST_F(QueryTest, AnEntityListedBeyondItsShapeComesAgainFromThere) {
  // Listed under chunk (0, 0) though its shape lies in (1, 0) only, as a
  // car's circle listing does.
  place(4, block, pt(40.5, 10.5));
  surface.indexes.entities[ChunkCoord(0, 0)].insert(4);
  // Repeats are not filtered by id, so a caller that must handle an entity once has to allow for
  // this. The narrower query below misses chunk (0, 0) and gets it once.
  EXPECT_EQ(ids(surface.queryEntities(box(0, 0, 64, 32))), (std::vector<Id>{4, 4}));
  EXPECT_EQ(ids(surface.queryEntities(box(33, 0, 64, 32))), std::vector<Id>{4});
}

TEST_F(QueryTest, StaleIdsInTheIndexAreSkipped) {
  place(5, block, pt(10.5, 10.5));
  surface.indexes.entities[ChunkCoord(0, 0)].insert(6);   // free slot
  surface.indexes.entities[ChunkCoord(0, 0)].insert(0);
  EXPECT_EQ(ids(surface.queryEntities(box(0, 0, 32, 32))), std::vector<Id>{5});
  // Filtering by Extant changes nothing here, since the dead ids are already gone.
  EXPECT_EQ(ids(surface.queryEntities(box(0, 0, 32, 32)) | by(Extant)), std::vector<Id>{5});
}

TEST_F(QueryTest, ControlPanelsOnly) {
  place(3, block, pt(3.5, 3.5));
  place(4, panel, pt(4.5, 3.5));
  place(5, tower, pt(5.5, 3.5));
  EXPECT_EQ(ids(surface.queryControlPanels(box(0, 0, 10, 10))), std::vector<Id>{4});
}

TEST_F(QueryTest, IndexCellsStopAtTheGridEdge) {
  std::vector<const IndexCell*> cells;
  // The box covers columns 998 to 1001, but the grid ends at 999. Addresses are compared, so the
  // query must give the surface's own cells and not copies.
  for (const IndexCell& c : surface.queryIndexCells(box(998.5, 0.25, 1001.5, 0.75))) cells.push_back(&c);
  EXPECT_EQ(cells, (std::vector<const IndexCell*>{surface.indexCell({998, 0}), surface.indexCell({999, 0})}));
  EXPECT_TRUE(ids(surface.queryIndexEntities(box(998.5, 0.25, 1001.5, 0.75))).empty());
}

TEST_F(QueryTest, IndexEntitiesAreTheLiveOnesInTheCells) {
  place(6, belt, pt(3.5, 4.5));
  place(7, belt, pt(4.5, 4.5));
  // Id 12 has no live entity; its cell lies inside the queried box, so it has to be skipped there.
  setCell({5, 4}, 12);  // stale
  EXPECT_EQ(ids(surface.queryIndexEntities(box(3.2, 4.2, 5.8, 4.8))), (std::vector<Id>{6, 7}));
}

TEST_F(QueryTest, EntityAtPrefersTheIndexCell) {
  place(5, wide, pt(10, 10));  // box (8, 8)-(12, 12)
  record(6, &belt, pt(9.5, 9.5));  // in its cell only, not in the chunk index
  setCell({9, 9}, 6);
  // Both entities cover this point. The cell names 6, so it wins although the chunk index lists 5.
  EXPECT_EQ(surface.entityAt(pt(9.25, 9.75)).hentity->id, 6u);
  EXPECT_EQ(surface.entityAt(pt(11.5, 11.5)).hentity->id, 5u);
  // A miss gives an entity with both handles null.
  Entity none = surface.entityAt(pt(20, 20));
  EXPECT_FALSE(none.hsurface);
  EXPECT_FALSE(none.hentity);
}

TEST_F(QueryTest, EntityAtBeyondTheGridAsksTheChunks) {
  place(5, block, pt(1000.5, 0.5));
  // There is no index cell at x = 1000, so the entity is found through the chunk index.
  EXPECT_EQ(surface.entityAt(pt(1000.5, 0.5)).hentity->id, 5u);
}

TEST_F(QueryTest, LinkableOnlyForTowersAndPanelsOfTheSameSpec) {
  place(3, belt, pt(3.5, 3.5));
  place(4, tower, pt(10.5, 10.5));
  place(5, panel, pt(20.5, 20.5));
  // The same spec stands there, but belts cannot be linked.
  EXPECT_FALSE(surface.linkableAt(Handle<Spec>(belt), pt(3.5, 3.5)));
  EXPECT_EQ(surface.linkableAt(Handle<Spec>(tower), pt(10.5, 10.5)).hentity->id, 4u);
  EXPECT_FALSE(surface.linkableAt(Handle<Spec>(tower2), pt(10.5, 10.5)));
  EXPECT_EQ(surface.linkableAt(Handle<Spec>(panel), pt(20.5, 20.5)).hentity->id, 5u);
  // A null spec throws where an entity is found, but on empty ground the result is simply empty.
  EXPECT_THROW(surface.linkableAt(Handle<Spec>(), pt(10.5, 10.5)), std::runtime_error);
  EXPECT_FALSE(surface.linkableAt(Handle<Spec>(), pt(50, 50)));
}

TEST_F(QueryTest, CratersInVectorOrder) {
  surface.craters = {Circle(pt(50, 0), fx(5)), Circle(pt(0, 0), fx(5)), Circle(pt(10, 0), fx(3)),
                     Circle(pt(7, 10), fx(2))};
  std::vector<P2> centres;
  for (const Circle& c : surface.queryCraters(box(-1, -1, 8, 1))) centres.push_back(c.centroid());
  EXPECT_EQ(centres, (std::vector<P2>{pt(0, 0), pt(10, 0)}));
}

TEST_F(QueryTest, SitesComeFromMadeChunksWhoseBoxesOverlap) {
  Chunk& a = surface.pools.chunks.emplace(ChunkCoord(0, 0), surface, ChunkCoord(0, 0));
  Chunk& b = surface.pools.chunks.emplace(ChunkCoord(1, 0), surface, ChunkCoord(1, 0));
  Chunk& c = surface.pools.chunks.emplace(ChunkCoord(-1, 0), surface, ChunkCoord(-1, 0));
  Item ore;
  a.mineSite = {Handle<Item>(ore), pt(31, 31), 7};  // far corner from the query
  a.crystalSite = {Beam::Green, pt(5, 5)};
  b.pitSite.pos = pt(40, 3);
  c.pitSite.pos = pt(0.05, 0.05);  // within 0.1 of the origin: none
  a.pitSite.pos = P2();            // exactly the origin: none

  // Overlaps chunk (0, 0) near its origin, far from the mine at (31, 31). The mine is still
  // returned, because the chunk's box is tested and not the site's position.
  Shape corner = box(0.5, 0.5, 1.5, 1.5);
  std::vector<const MineSite*> mines;
  for (const MineSite& m : surface.queryMineSites(corner)) mines.push_back(&m);
  EXPECT_EQ(mines, std::vector<const MineSite*>{&a.mineSite});
  std::vector<const CrystalSite*> crystals;
  for (const CrystalSite& s : surface.queryCrystalSites(box(-40, 0.5, 70, 1))) crystals.push_back(&s);
  // The other two chunks overlap the query as well but have no crystal site set, so they add
  // nothing.
  EXPECT_EQ(crystals, std::vector<const CrystalSite*>{&a.crystalSite});
  std::vector<const PitSite*> pits;
  for (const PitSite& p : surface.queryPitSites(box(-40, 0.5, 70, 1))) pits.push_back(&p);
  EXPECT_EQ(pits, std::vector<const PitSite*>{&b.pitSite});
  std::vector<Chunk*> chunks;
  for (Handle<Chunk> h : surface.queryChunks(box(-40, 0.5, 100, 1))) chunks.push_back(h.ptr);
  // Chunks come by ascending x, whatever order they were made in. The box also covers chunks -2, 2
  // and 3, which do not exist and are left out.
  EXPECT_EQ(chunks, (std::vector<Chunk*>{&c, &a, &b}));
  EXPECT_TRUE(std::ranges::empty(surface.queryMineSites(box(100, 100, 101, 101))));
}
