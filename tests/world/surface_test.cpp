/*
 * Checks how a surface starts out, how its cell grid is laid out, and how ids become entities. A
 * range of ids piped into surface.find() gives the live entities among them, and by(state) then
 * narrows these by the state in their records. Both steps run as the range is walked, so changes
 * made during a walk count for the ids still ahead. The construction case builds its own surface
 * because the others share one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ranges>
#include <span>
#include <stdexcept>
#include <vector>

#include "foundation/minivec.h"
#include "surface-fixture.h"

// Construction, on a surface of its own.
TEST(SurfaceBuild, EmptyWorldSeededCraterFieldClearSeries) {
  Game game;
  Surface surface(game, 42);

  // Slot 0 counts as used from the start, so the first id given out is 1 and id 0 can stand for no
  // entity.
  EXPECT_EQ(std::ranges::distance(surface.pools.entities.indicesUsed()), 1);
  EXPECT_TRUE(surface.pools.entities.has(0));
  EXPECT_FALSE(surface.find(0).hentity);
  EXPECT_FALSE(surface.find(1).hentity);
  EXPECT_EQ(surface.pools.entities.next(), 1u);
  EXPECT_EQ(surface.seed, 42);
  EXPECT_FALSE(surface.pools.hub);
  EXPECT_FALSE(surface.rebuild.belts || surface.rebuild.beams || surface.rebuild.monorails ||
               surface.rebuild.wifi || surface.rebuild.cables);
  int series = 0;
  surface.stats.each([&](TimeSeries<uint64_t>& s) {
    series++;
    EXPECT_EQ(s.tick, 0u);
  });
  EXPECT_EQ(series, 40);

  const CraterField& f = surface.craterField;
  EXPECT_EQ(f.minRadius, 5);
  EXPECT_EQ(f.maxRadius, 32);
  EXPECT_EQ(f.octaves, 5);
  EXPECT_EQ(f.persistence, 0.9f);
  EXPECT_EQ(f.scale, 0.7f);
  EXPECT_EQ(f.threshold, 0.45f);
  // A second generator seeded with 42 must match in its permutation table and in a sample, which
  // ties the field's noise to the surface's seed.
  OpenSimplex<fixed> same;
  same.reseed(42);
  EXPECT_TRUE(std::ranges::equal(f.noise.osn.m_perm, same.osn.m_perm));
  EXPECT_EQ(f.noise.noise(fx(3.25), fx(-7.5), fx(0), 5, fx(0.9), fx(0.7)),
            same.noise(fx(3.25), fx(-7.5), fx(0), 5, fx(0.9), fx(0.7)));
}

TEST_F(SurfaceTest, FindBeyondThePoolDoesNotGrowIt) {
  uint32_t capacity = surface.pools.entities.size();
  // These ids run from the first one past the pool up to the largest Id; a lookup that made room
  // for them would ask for billions of slots.
  for (Id id : {capacity, capacity + 1, Id(1) << 31, ~Id(0)}) EXPECT_FALSE(surface.find(id).hentity);
  EXPECT_EQ(surface.pools.entities.size(), capacity);
  EXPECT_EQ(surface.find(7).hsurface.ptr, &surface);
}

TEST_F(SurfaceTest, IndexGridCoversTheMoonRowByRow) {
  const auto& cells = surface.indexes.indexCells;
  // The grid is 2000 by 2000 cells with x running fastest, so cell (x, y) is at (y + 1000) * 2000
  // + x + 1000. Cell (-1000, -999) is therefore at 2000.
  ASSERT_EQ(cells.size(), 4000000u);
  EXPECT_EQ(surface.indexCell(CellCoord(-1000, -1000)), &cells.front());
  EXPECT_EQ(surface.indexCell(CellCoord(999, 999)), &cells.back());
  EXPECT_EQ(surface.indexCell(CellCoord(-999, -1000)), &cells[1]);
  EXPECT_EQ(surface.indexCell(CellCoord(-1000, -999)), &cells[2000]);
  EXPECT_EQ(surface.indexCell(CellCoord(1000, 0)), nullptr);
  EXPECT_EQ(surface.indexCell(CellCoord(0, -1001)), nullptr);
  EXPECT_EQ(cells[123456].entityId, 0u);
}

TEST_F(SurfaceTest, RegionsKeepTheirPixelsOffThePage) {
  EXPECT_LT(sizeof(Surface::Region), 64u);
  Surface::Region& r = surface.regions[RegionCoord(-1, 0)];
  EXPECT_EQ(r.texture, 0u);
  ASSERT_TRUE(r.pixels);
  EXPECT_EQ((*r.pixels)[0], 0u);
  EXPECT_EQ((*r.pixels)[1024 * 1024 - 1], 0u);
}

// Ids 0, a free slot and a live id through every kind of id range.
TEST_F(SurfaceTest, FindViewKeepsOnlyLiveEntities) {
  place(3, block, pt(3.5, 3.5));
  std::vector<Id> want{3};
  vset<Id> set{0, 2, 3};
  const vset<Id>& cset = set;
  std::vector<Id> vec{0, 2, 3};
  std::span<const Id> span(vec);
  EXPECT_EQ(ids(set | surface.find()), want);
  EXPECT_EQ(ids(cset | surface.find()), want);
  EXPECT_EQ(ids(vec | surface.find()), want);
  EXPECT_EQ(ids(span | surface.find()), want);
  EXPECT_EQ(ids(minivec<Id, 3>{0, 2, 3} | surface.find()), want);
  // The bare subscripts make the entries whose keys are piped below.
  surface.pools.emitters[0];
  surface.pools.emitters[2];
  surface.pools.emitters[3];
  EXPECT_EQ(ids(surface.pools.emitters.keys() | surface.find()), want);
  // In the range's order, not the pool's.
  place(5, block, pt(5.5, 5.5));
  // Id 9 is a free slot and drops out; the repeated 5 comes out twice, as the view does not remove
  // duplicates.
  EXPECT_EQ(ids(std::vector<Id>{5, 9, 3, 5} | surface.find()), (std::vector<Id>{5, 3, 5}));
}

TEST_F(SurfaceTest, ByStateSplitsMarkedFromStanding) {
  place(3, block, pt(3.5, 3.5));
  place(4, block, pt(4.5, 3.5));
  surface.find(4).hentity->state = Removing;
  vset<Id> set{3, 4};
  EXPECT_EQ(ids(set | surface.find() | by(Removing)), std::vector<Id>{4});
  EXPECT_EQ(ids(set | surface.find() | by(Extant)), std::vector<Id>{3});
  EXPECT_EQ(ids(minivec<Id, 3>{4, 3} | surface.find() | by(Extant)), std::vector<Id>{3});
  // An entity without a record is an error for the state filter.
  std::vector<Entity> bare{Entity()};
  // The vector did not pass through find(), so nothing has dropped the empty entity before the
  // filter reads its state.
  EXPECT_THROW(ids(bare | by(Extant)), std::runtime_error);
}

TEST_F(SurfaceTest, ViewsSeeStatesWhenTheyReachThem) {
  for (Id id : {3, 4, 5}) place(id, block, pt(id + 0.5, 0.5));
  std::vector<Id> list{3, 4, 5};
  std::vector<Id> seen;
  // Id 3 is already out when the changes are made. Then by(Extant) drops 4 and find() drops 5; a
  // view that judged the ids up front would still hand out both.
  for (Entity e : list | surface.find() | by(Extant)) {
    seen.push_back(e.hentity->id);
    if (seen.size() == 1) {
      surface.find(4).hentity->state = Removing;  // marked ahead of the walk
      surface.find(5).hentity->spec = Handle<Spec>();  // no longer live
    }
  }
  EXPECT_EQ(seen, std::vector<Id>{3});
}

TEST_F(SurfaceTest, ViewsAreLazyRanges) {
  place(3, block, pt(3.5, 3.5));
  vset<Id> set{3};
  auto view = set | surface.find() | by(Extant);
  static_assert(std::ranges::input_range<decltype(view)>);
  std::vector<Entity> out;
  custom::ranges::materialize(out, view);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].hentity->id, 3u);
}
