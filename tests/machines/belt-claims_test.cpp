// Claims and neighbours after an edit, small cases: what the incremental
// rebuild leaves is what the full one of a load leaves, and the belts move
// on the same way.

#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

#include "machines/belt-fixture.h"

namespace {

struct BeltClaims : BeltTest {
  // Every belt's item, offset, claim and next.
  using State = std::map<Id, std::tuple<Handle<Item>, fixed, Id, Id>>;
  State state() {
    State out;
    for (auto [id, r] : surface.pools.belts.each()) out[id] = {r.item, r.offset, r.feeder, r.next};
    return out;
  }
  void restore(const State& st) {
    for (const auto& [id, v] : st) std::tie(rec(id).item, rec(id).offset, rec(id).feeder, rec(id).next) = v;
  }
  // The belt phase of `ticks` ticks, each belt's state after each.
  std::vector<State> play(int ticks) {
    std::vector<State> out;
    for (int t = 0; t < ticks; ++t) {
      tick();
      out.push_back(state());
    }
    return out;
  }
  // The removal phase of a tick and the rebuild after it.
  void removeMarked() {
    surface.updateRemoving();
    rebuild();
  }
};

// A splitter handing into the side of another splitter claims it; removed,
// it leaves the claim to the splitter's own feeder, whose line goes on.
TEST_F(BeltClaims, ASplitterRemovedFromAnotherSplittersSideLetsGoOfItsClaim) {
  lay(10, 0, 0, E, &splitter);  // its straight output is 20's side
  lay(20, 1, 0, S, &splitter);
  lay(21, 1, -1, S);            // 20's own feeder, behind it
  run(30, 1, 1, S, 3);          // 20's straight output
  for (Id s : {10, 20}) split(s).straightAllow = true;
  rebuild();
  carry(10, ore);
  tick(3);
  ASSERT_EQ(rec(20).feeder, 10u);

  surface.find(10).remove();
  rebuild();
  EXPECT_EQ(rec(20).feeder, 0u);
  removeMarked();
  carry(21, plate);
  tick(45);
  EXPECT_TRUE(holds(32, plate));
}

// A belt removed beside a machine while another belt is laid on its line
// before the next tick: the machine forgets it once it is destroyed, so its
// id, handed on later, never names a neighbour.
TEST_F(BeltClaims, AMachineForgetsABeltDestroyedBesideIt) {
  // Far from the origin, round which a rebuild that finds nothing rescans.
  Entity m = make(50, crafter, pt(31.5, 0.5));  // cells 30..32 across
  m.index();
  run(10, 35, 0, W, 3);  // 12 at (33, 0) hands into the crafter
  rebuild();
  CrafterRecord& c = *m.crafter().record;
  ASSERT_TRUE(c.importers.has(12));

  surface.find(12).remove();
  lay(20, 36, 0, W);  // on the same line
  rebuild();         // the tick's first rebuild
  removeMarked();    // its removal phase and the rebuild after
  EXPECT_FALSE(c.importers.has(12));
  EXPECT_FALSE(surface.find(12));
  // The id comes back as some other belt far away.
  lay(12, 40, 40, S);
  rebuild();
  EXPECT_FALSE(c.importers.has(12));
}

// A launcher line built after its catcher's: the catcher, which delivers
// round a corner, moves before the launcher in the order the incremental
// rebuild makes as in the one a load makes, and the items move alike.
TEST_F(BeltClaims, ALauncherBuiltLaterMovesAfterItsCatcherAsAfterALoad) {
  lay(10, 0, 3, S, &catcher);
  run(11, 0, 4, E, 2);  // the corner after the catcher
  lay(13, 1, 3, W);     // into the catcher's side
  rebuild();
  lay(20, 0, -1, S);
  lay(21, 0, 0, S, &launcher);
  rebuild();
  auto at = [&](Id belt) {
    for (size_t i = 0; i < surface.indexes.beltSegmentOrder.size(); i++)
      if (surface.indexes.beltSegmentOrder[i] == rec(belt).segment) return i;
    return size_t(-1);
  };
  EXPECT_LT(at(10), at(21));

  carry(10, gear);
  carry(13, plate);
  carry(21, ore);
  carry(20, ore);
  State start = state();
  std::vector<State> incremental = play(30);
  restore(start);
  surface.rebuildBelts();
  EXPECT_LT(at(10), at(21));
  EXPECT_EQ(play(30), incremental);
}

}  // namespace
