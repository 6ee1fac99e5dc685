// Links between towers and between panels when one end is destroyed.

#include <gtest/gtest.h>

#include "machines/monorail-tower.h"
#include "scripting/control-panel.h"
#include "world/building-fixture.h"

using Links = BuildingTest;

namespace {

// Destroys the entity and runs limbo out, so that its id is handed out again.
void destroyAndForget(Surface& surface, Entity e) {
  // A destroyed id is held back while the entity is in limbo. The tests assert that the next
  // building gets that very id, so these 60 passes have to outlast the wait.
  surface.destroy(e);
  for (int i = 0; i < 60; i++) surface.updateLimbo();
}

} // namespace

TEST_F(Links, ADestroyedTowersIdLeavesTheLinksSoItsSuccessorGetsNoRail) {
  Entity a = build(tower, pt(0.5, 0.5));
  Entity b = build(tower, pt(20.5, 0.5));
  a.monorailTower().link(b);
  // The id is noted while the tower still stands, because the later checks compare against it
  // after the destruction.
  Id gone = b.hentity->id;
  ASSERT_TRUE(a.monorailTower().record->links.has(gone));

  // Building and linking may have raised the flag already; clearing it here means that a true
  // afterwards comes from the destruction.
  surface.rebuild.monorails = false;
  destroyAndForget(surface, b);
  EXPECT_FALSE(a.monorailTower().record->links.has(gone));
  EXPECT_FALSE(a.monorailTower().record->rails.has(gone));
  EXPECT_TRUE(surface.rebuild.monorails);

  // An unrelated tower takes the id; relinking builds no rail to it.
  Entity c = build(tower, pt(40.5, 0.5));
  ASSERT_EQ(c.hentity->id, gone);
  // relink works from the stored links, so an id left behind there would now lay a rail to the
  // newcomer.
  a.monorailTower().relink();
  EXPECT_TRUE(a.monorailTower().record->links.empty());
  EXPECT_TRUE(a.monorailTower().record->rails.empty());
}

TEST_F(Links, ADestroyedPanelsIdLeavesTheCablesSoItsSuccessorJoinsNoNetwork) {
  Entity a = build(panel, pt(10.5, 10.5));
  Entity b = build(panel, pt(12.5, 10.5));
  a.controlPanel().link(b);
  Id gone = b.hentity->id;

  surface.rebuild.cables = false;
  destroyAndForget(surface, b);
  EXPECT_TRUE(a.controlPanel().record->links.empty());
  EXPECT_TRUE(surface.rebuild.cables);

  Entity c = build(panel, pt(30.5, 30.5));
  ASSERT_EQ(c.hentity->id, gone);
  // Networks are formed anew from the links. A stale id in the first panel would draw the new one
  // into its network, which must hold one panel only.
  surface.rebuildCables();
  EXPECT_NE(a.controlPanel().record->cableNetwork, c.controlPanel().record->cableNetwork);
  EXPECT_EQ(c.controlPanel().record->cableNetwork->panels.size(), 1u);
  surface.indexes.cableNetworks.clear();
}

TEST_F(Links, DestroyingAnUnlinkedBuildingLeavesOtherLinksAlone) {
  Entity a = build(panel, pt(10.5, 10.5));
  Entity b = build(panel, pt(12.5, 10.5));
  Entity lone = build(block, pt(20.5, 20.5));
  a.controlPanel().link(b);
  surface.rebuild.cables = false;
  // With no links to drop, the destruction must not ask for a cable rebuild either.
  surface.destroy(lone);
  EXPECT_EQ(a.controlPanel().record->links, (vset<uint32_t>{b.hentity->id}));
  EXPECT_FALSE(surface.rebuild.cables);
}
