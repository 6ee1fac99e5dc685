// A rail copied from one of the same shape is the rail the search lays:
// compared with fresh rails over many placements, both ways round, at
// negative coordinates, off the grid and exactly at the range.

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <tuple>
#include <vector>

#include "content/spec.h"
#include "foundation/rng.h"
#include "machines/rail-cache.h"
#include "world/surface-fixture.h"

namespace {

struct RailCacheTest : ::testing::Test {
  std::deque<Spec> towers;  // one per range

  Handle<Spec> tower(fixed range) {
    Spec& s = towers.emplace_back();
    s.name = "tower";
    s.select = box(-2, -2, 2, 2);
    s.monorailTower.has = true;
    s.monorailTower.range = range;
    return Handle<Spec>(&s);
  }

  static void same(const Rail& got, const Rail& want) {
    EXPECT_EQ(got.origin, want.origin);
    EXPECT_EQ(got.depart, want.depart);
    EXPECT_EQ(got.arrive, want.arrive);
    EXPECT_EQ(got.target, want.target);
    EXPECT_EQ(got.path, want.path);
    EXPECT_EQ(got.state, want.state);
  }
};

struct Layout {
  int64_t dx, dy;  // raw, from the first tower to the second
  fixed from, to;
};

TEST_F(RailCacheTest, CopiedRailsAreTheRailsTheSearchLays) {
  prng rng(55);
  auto below = [&](uint64_t n) { return int64_t(rng() % n); };
  const fixed headings[] = {fixed(0), fixed(90), fixed(180), fixed(270), fixed(45)};
  // Whole cells within a range of 30 and a little beyond, and a few with a
  // part of a cell.
  std::vector<Layout> shapes;
  for (int i = 0; i < 600; i++) {
    int64_t dx = (below(65) - 32) << 16, dy = (below(65) - 32) << 16;
    if (i % 10 == 0) dx += below(65536);
    shapes.push_back({dx, dy, headings[below(i % 7 == 0 ? 5 : 4)], headings[below(4)]});
  }
  // Places within the cell the first tower may stand at: on the grid of an
  // even width, of an odd one, and anywhere.
  const int64_t within[] = {0, 32768, 12345};
  Handle<Spec> game = tower(fixed(30));
  RailCache cache;
  std::set<std::tuple<int64_t, int64_t, int64_t, int64_t, int64_t>> distinct;
  int usable = 0;
  for (int round = 0; round < 8; round++)
    for (const Layout& s : shapes) {
      int64_t at = within[below(3)];
      P2 a(fixed::from_raw_value(((below(2001) - 1000) << 16) + at),
           fixed::from_raw_value(((below(2001) - 1000) << 16) + at));
      P2 b = a + P2(fixed::from_raw_value(s.dx), fixed::from_raw_value(s.dy));
      // Both ways round.
      for (bool back : {false, true}) {
        P2 p = back ? b : a, q = back ? a : b;
        fixed dp = back ? s.to : s.from, dq = back ? s.from : s.to;
        Rail want = Spec::towerRail(game, p, dp, game, q, dq);
        same(cache.rail(game, p, dp, q, dq), want);
        usable += want.state == Rail::Valid;
        distinct.insert({p.x.raw_value() & 0xFFFF, p.y.raw_value() & 0xFFFF, (q - p).x.raw_value(),
                         (dp.raw_value() << 32) ^ dq.raw_value(), (q - p).y.raw_value()});
      }
    }
  EXPECT_GT(usable, 1000);
  EXPECT_EQ(cache.searched, distinct.size());
  EXPECT_EQ(cache.searched + cache.copied, 8u * 600 * 2);
  EXPECT_GT(cache.copied, cache.searched);
}

// A tower's rails laid together are the rails laid one at a time, in the
// order given, over several batches and with shapes repeated within one;
// each new shape is still searched once.
TEST_F(RailCacheTest, RailsLaidTogetherAreTheRailsLaidOneByOne) {
  prng rng(7);
  auto below = [&](uint64_t n) { return int64_t(rng() % n); };
  Handle<Spec> spec = tower(fixed(30));
  RailCache together, single;
  std::set<std::tuple<int64_t, int64_t, int64_t, int64_t>> distinct;
  for (int t = 0; t < 40; t++) {
    P2 at = pt(int(below(200)) - 100, int(below(200)) - 100) + P2(fixed(0.5), fixed(0.5));
    fixed dir = fixed(int(below(4)) * 90);
    std::vector<RailCache::End> ends;
    const Id count = Id(1 + below(100));
    for (Id id = 1; id <= count; id++)
      ends.push_back({id, at + pt(int(below(5)) * 3 - 6, int(below(5)) * 3 - 6), fixed(int(below(4)) * 90)});
    std::vector<Id> ids;
    together.rails(spec, at, dir, ends, [&](Id id, Rail&& rail) {
      ids.push_back(id);
      const RailCache::End& e = ends[ids.size() - 1];
      same(rail, single.rail(spec, at, dir, e.pos, e.dir));
      same(rail, Spec::towerRail(spec, at, dir, spec, e.pos, e.dir));
    });
    ASSERT_EQ(ids.size(), ends.size());
    for (const RailCache::End& e : ends) distinct.insert({(e.pos - at).x.raw_value(), (e.pos - at).y.raw_value(), dir.raw_value(), e.dir.raw_value()});
    for (size_t i = 0; i < ids.size(); i++) EXPECT_EQ(ids[i], ends[i].id);
  }
  EXPECT_EQ(together.searched, distinct.size());
  EXPECT_EQ(together.searched, single.searched);
  EXPECT_EQ(together.copied, single.copied);
  EXPECT_GT(together.copied, 2 * together.searched);
}

// A range exactly as long as the rail keeps it usable, one raw unit less
// makes it too long, copied or laid afresh; copies share their points.
TEST_F(RailCacheTest, TheRangeLimitHoldsForCopies) {
  Handle<Spec> far = tower(fixed(1000));
  RailCache cache;
  const P2 from = pt(-40, -40), to = pt(-29, -58);
  Rail curved = Spec::towerRail(far, from, fixed(180), far, to, fixed(90));
  ASSERT_EQ(curved.state, Rail::Valid);
  ASSERT_GT(curved.path.size(), 4u);
  fixed length(0);
  for (size_t i = 1; i < curved.path.size(); i++) length += distance(curved.path[i - 1], curved.path[i]);
  Handle<Spec> exact = tower(length), short_ = tower(fixed::from_raw_value(length.raw_value() - 1));
  for (int shift : {0, 7, -300})
    for (Handle<Spec> s : {exact, short_}) {
      P2 by = pt(shift, -shift);
      Rail want = Spec::towerRail(s, from + by, fixed(180), s, to + by, fixed(90));
      EXPECT_EQ(want.state, s == exact ? Rail::Valid : Rail::TooLong);
      same(cache.rail(s, from + by, fixed(180), to + by, fixed(90)), want);
    }
  EXPECT_EQ(cache.searched, 2u);
  EXPECT_EQ(cache.copied, 4u);
  // Copies share the points of their shape.
  Rail a = cache.rail(exact, from, fixed(180), to, fixed(90));
  Rail b = cache.rail(exact, from + pt(3, 3), fixed(180), to + pt(3, 3), fixed(90));
  EXPECT_EQ(a.path.points, b.path.points);
  EXPECT_EQ(b.path.front(), from + pt(3, 3));
}

}  // namespace
