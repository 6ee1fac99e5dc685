// Tower links, whether a car stands on a tower, and routes over links with
// their two cost models and the cache.

#include <array>
#include <string_view>
#include <vector>

#include "foundation/rng.h"
#include "monorail-fixture.h"

namespace {

using Ids = std::vector<Id>;
Ids ids(std::span<const Id> s) { return Ids(s.begin(), s.end()); }

TEST_F(MonorailTest, ALinkIsOneWayAndMadeOnce) {
  MonorailTower a = tower(0, 0), b = tower(20, 0);
  s.rebuild.monorails = false;
  EXPECT_TRUE(a.link(b));
  EXPECT_TRUE(s.rebuild.monorails);
  EXPECT_TRUE(a.linked(b));
  EXPECT_FALSE(b.linked(a));
  EXPECT_EQ(ids(a.links()), Ids{idOf(b)});
  ASSERT_TRUE(a.record->rails.find(idOf(b)));
  EXPECT_EQ(a.record->rails.find(idOf(b))->state, Rail::Valid);

  s.rebuild.monorails = false;
  EXPECT_FALSE(a.link(b));
  EXPECT_FALSE(s.rebuild.monorails);
  // Back the other way the rail would need a U-turn it cannot make.
  EXPECT_FALSE(b.link(a));
  EXPECT_FALSE(a.linked(Entity()));

  EXPECT_TRUE(a.unlink(b));
  EXPECT_TRUE(s.rebuild.monorails);
  EXPECT_FALSE(a.linked(b));
  EXPECT_TRUE(a.record->rails.empty());
  EXPECT_FALSE(a.unlink(b));
}

TEST_F(MonorailTest, ALinkBeyondTheRangeIsRefused) {
  MonorailTower a = tower(0, 0), far = tower(40, 0);
  EXPECT_FALSE(a.link(far));
  EXPECT_TRUE(a.record->links.empty());
  EXPECT_TRUE(a.record->rails.empty());
}

TEST_F(MonorailTest, BackedUpWhileTheCarHasNotMovedAFullStep) {
  MonorailTower a = tower(0, 0), b = tower(20, 0);
  ASSERT_TRUE(a.link(b));
  EXPECT_FALSE(a.backedUp());
  MonorailCar c = carAt(a, idOf(b));
  EXPECT_TRUE(a.backedUp());  // held: waiting, loading or unloading
  a.record->feeding = idOf(b);
  EXPECT_TRUE(a.backedUp());
  fixed speed = g.increments.monorailSpeed;
  c.move(P2(speed - fixed::from_raw_value(1), fixed(0)), fixed(east));
  EXPECT_TRUE(a.backedUp());
  // A full step as the distance reads it (its square root rounds down).
  c.move(P2(speed + fixed::from_raw_value(2), fixed(0)), fixed(east));
  EXPECT_FALSE(a.backedUp());
  // The job's own moves of this tick count before the pool shows them.
  CarPoses poses;
  poses.put(idOf(c), a.hentity->pos, fixed(east));
  EXPECT_TRUE(a.backedUp(&poses));
}

// Each tower's rails as a load lays them: one per link to a standing tower,
// built from the two towers as they stand now. Counts the rails compared.
size_t expectRailsAsALoadLays(const Surface& s) {
  size_t compared = 0;
  for (auto [id, tower] : s.pools.monorailTowers.each()) {
    const EntityRecord& from = *s.find(id).hentity;
    size_t standing = 0;
    for (Id to : tower.links) {
      Entity other = s.find(to);
      const Rail* have = tower.rails.find(to);
      if (!other || other.hentity->state != Extant) {
        EXPECT_FALSE(have) << id << " to " << to;
        continue;
      }
      standing++;
      const EntityRecord& o = *other.hentity;
      Rail want = Spec::towerRail(from.spec, from.pos, from.dir, o.spec, o.pos, o.dir);
      if (!have) {
        ADD_FAILURE() << "no rail " << id << " to " << to;
        continue;
      }
      compared++;
      EXPECT_EQ(have->state, want.state) << id << " to " << to;
      EXPECT_TRUE(have->origin == want.origin && have->depart == want.depart && have->arrive == want.arrive &&
                  have->target == want.target && have->path == want.path)
          << id << " to " << to;
    }
    EXPECT_EQ(tower.rails.size(), standing) << id;
  }
  return compared;
}

// Turning a tower lays again the rails other towers run into it, before the
// tick's cars can take them.
TEST_F(MonorailTest, TurningATowerLaysTheRailsIntoItAgain) {
  MonorailTower a = tower(0, 0, 0), b = tower(0, 16, 0);
  ASSERT_TRUE(a.link(b));
  Rail straight = *a.record->rails.find(idOf(b));
  ASSERT_EQ(straight.path.size(), 4u);
  b.rotate();
  run(1);
  const Rail* rail = a.record->rails.find(idOf(b));
  ASSERT_TRUE(rail);
  EXPECT_NE(rail->arrive, straight.arrive);
  EXPECT_EQ(expectRailsAsALoadLays(s), 1u);
}

// Towers on a grid with random headings, linked, unlinked, turned, removed
// and built again at random; in every tick's rebuild phase, before a job
// reads a rail, each tower's rails are those a load would lay.
TEST_F(MonorailTest, RailsAfterAnyEditAreThoseALoadWouldLay) {
  prng rng(43);
  constexpr int side = 4;
  std::vector<Id> at(side * side, 0);
  auto build = [&](size_t k) {
    at[k] = idOf(tower(double(k % side) * 12, double(k / side) * 12, double(rng() % 4) * 90));
  };
  for (size_t k = 0; k < at.size(); k++) build(k);
  int checked = 0;
  size_t compared = 0;
  s.hooks.phase = [&](std::string_view phase) {
    if (phase != "chunks") return;
    compared += expectRailsAsALoadLays(s);
    checked++;
  };
  int linked = 0, turned = 0, removed = 0;
  for (int step = 0; step < 400; step++) {
    // Mostly a neighbour on the grid, which a rail can reach.
    size_t k = rng() % at.size(), j = (k + std::array<size_t, 4>{1, side, at.size() - 1, at.size() - side}[rng() % 4]) % at.size();
    Entity t = s.find(at[k]), other = s.find(at[j]);
    uint64_t what = rng() % 8;
    if (!at[k]) {
      build(k);
    } else if (what < 4) {
      if (at[j] && t.monorailTower().link(other)) linked++;
    } else if (what == 4) {
      t.monorailTower().unlink(other);
    } else if (what < 7) {
      t.rotate();
      turned++;
    } else {
      t.remove();
      at[k] = 0;
      removed++;
    }
    run(1);
    if (HasFatalFailure() || HasFailure()) break;
  }
  EXPECT_EQ(checked, 400);
  EXPECT_GT(compared, 500u);
  EXPECT_GT(linked, 10);
  EXPECT_GT(turned, 50);
  EXPECT_GT(removed, 20);
  s.hooks.phase = nullptr;
}

// Routes only follow links; rails are not looked at, so links are set by hand.
struct RouteTest : MonorailTest {
  std::vector<MonorailTower> t;
  void SetUp() override {
    for (int i = 0; i < 6; i++) t.push_back(tower(i * 20, (i % 2) * 20));
  }
  void join(int from, int to) { t[from].record->links.insert(idOf(t[to])); }
  Id at(int i) const { return idOf(t[i]); }
  // 0 -> 1 -> 3 and 0 -> 2 -> 3, all four steps equally long.
  void diamond() {
    for (auto [i, x, y] : {std::tuple{0, 0, 0}, {1, 20, -20}, {2, 20, 20}, {3, 40, 0}})
      t[i].move(P2(fixed(x), fixed(y)), fixed(east));
    join(0, 1);
    join(0, 2);
    join(1, 3);
    join(2, 3);
  }
};

TEST_F(RouteTest, ARouteListsTheTowersAfterTheStart) {
  join(0, 1);
  join(1, 2);
  join(2, 3);
  EXPECT_EQ(ids(t[0].findRoute(at(3), MonorailTower::Direct)), (Ids{at(1), at(2), at(3)}));
  EXPECT_TRUE(t[0].findRoute(at(0), MonorailTower::Direct).empty());
  EXPECT_TRUE(t[3].findRoute(at(0), MonorailTower::Direct).empty());
  EXPECT_EQ(ids(t[0].findRoute(at(3), MonorailTower::Traffic)), (Ids{at(1), at(2), at(3)}));
}

TEST_F(RouteTest, DirectRoutesAreCachedEmptyOnesTooTrafficRoutesNever) {
  join(0, 1);
  EXPECT_TRUE(t[0].findRoute(at(2), MonorailTower::Direct).empty());
  const std::vector<Id>* cached = s.indexes.monorailRoutes[at(0)].find(at(2));
  ASSERT_TRUE(cached);
  EXPECT_TRUE(cached->empty());
  // A link made behind the cache's back is not seen until the cache clears.
  join(1, 2);
  EXPECT_TRUE(t[0].findRoute(at(2), MonorailTower::Direct).empty());
  EXPECT_EQ(ids(t[0].findRoute(at(2), MonorailTower::Traffic)), (Ids{at(1), at(2)}));
  EXPECT_FALSE(s.indexes.monorailRoutes[at(0)].has(at(3)));
  t[0].findRoute(at(3), MonorailTower::Traffic);
  EXPECT_FALSE(s.indexes.monorailRoutes[at(0)].has(at(3)));
  // The tick clears the cache when a link changes.
  s.rebuild.monorails = true;
  s.update();
  EXPECT_EQ(ids(t[0].findRoute(at(2), MonorailTower::Direct)), (Ids{at(1), at(2)}));
}

TEST_F(RouteTest, AJunctionCostsDoubleSoARelayIsPreferred) {
  diamond();
  join(1, 4);
  EXPECT_EQ(ids(t[0].findRoute(at(3), MonorailTower::Direct)), (Ids{at(2), at(3)}));
}

TEST_F(RouteTest, TrafficAvoidsATowerWhoseCarHasNotLeft) {
  diamond();
  // Tie on distance: the direct model keeps the first found.
  Ids direct = ids(t[0].findRoute(at(3), MonorailTower::Direct));
  ASSERT_EQ(direct.size(), 2u);
  int blocked = direct[0] == at(1) ? 1 : 2, other = 3 - blocked;
  carAt(t[blocked], at(5));
  EXPECT_EQ(ids(t[0].findRoute(at(3), MonorailTower::Traffic)), (Ids{at(other), at(3)}));
  EXPECT_EQ(ids(t[0].findRoute(at(3), MonorailTower::Direct)), direct);
}

TEST_F(RouteTest, LinksToVanishedOrReusedIdsAreNeverReadAsTowers) {
  join(0, 1);
  join(1, 2);
  // Tower 1's id goes to a belt after its limbo; tower 0 still links to it.
  Id gone = at(1);
  s.destroy(t[1]);
  s.pools.limbo.erase(gone);
  Spec& belt = g.getSpec("belt");
  Entity reused = s.create(gone, belt);
  reused.move(P2(fixed(5.5), fixed(40.5)), fixed(0));
  // Destroying takes the id out of links; one left behind all the same.
  t[0].record->links.insert(gone);
  EXPECT_TRUE(t[0].findRoute(at(2), MonorailTower::Direct).empty());
  EXPECT_TRUE(t[0].findRoute(at(2), MonorailTower::Traffic).empty());
  // The tower's tick drops the dead link and its rail.
  t[0].record->rails.emplace(gone);
  g.update();
  EXPECT_FALSE(t[0].record->links.has(gone));
  EXPECT_FALSE(t[0].record->rails.has(gone));
  EXPECT_TRUE(s.find(gone));
}

}  // namespace
