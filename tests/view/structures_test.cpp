// Base plates by role and zoom, the panels' screen colours, and the sprite
// layers with their shadows.

#include <gtest/gtest.h>

#include <vector>

#include "content/color.h"
#include "machines/crafter.h"
#include "scripting/control-panel.h"
#include "view/draw.h"
#include "view/shadow.h"
#include "view/sprite.h"
#include "view/structures.h"
#include "view/visible.h"
#include "world-view-fixture.h"

namespace {

struct StructuresTest : WorldViewTest {
  void SetUp() override {
    WorldViewTest::SetUp();
    // The tests tell the parts of a picture apart by their runs of colour; two neighbouring parts
    // with the same colour would merge into a single run.
    distinctSpriteColors();
  }
  void TearDown() override {
    // The visible lists outlive a test, so they are emptied before the world whose entities they
    // refer to is torn down.
    clearVisibleLists();
    WorldViewTest::TearDown();
  }
  // Places the building and lists it as visible by hand, so that a test draws exactly what it
  // names without gathering from the view.
  Entity show(const char* spec, double x, double y, double dir = 0) {
    Entity e = place(spec, x, y, dir);
    visibleStructures.push_back(e);
    return e;
  }
  static ImU32 sprite(SpriteColor c) { return theme.color(c); }
};

TEST_F(StructuresTest, ACrafterIsTwoPlainOctagonsAt100AndTwoBoxesAt400) {
  show("washer", 40, 40);
  zoom(100);
  // Two octagons of 8 vertices make 16; from zoom 400 the two plates are boxes of 4, which makes
  // 8.
  EXPECT_EQ(added([] { renderEntitiesStructures(game->surface); }), 16);
  EXPECT_EQ(runs([] { renderEntitiesStructures(game->surface); }),
            (std::vector<ImU32>{sprite(SpriteColor::StructureBase), sprite(SpriteColor::StructureBase2)}));
  zoom(400);
  EXPECT_EQ(added([] { renderEntitiesStructures(game->surface); }), 8);
  EXPECT_EQ(runs([] { renderEntitiesStructures(game->surface); }),
            (std::vector<ImU32>{sprite(SpriteColor::StructureBase), sprite(SpriteColor::StructureBase2)}));
}

TEST_F(StructuresTest, CloseInACrafterHasAShadowAndOutlinedPlates) {
  Entity w = show("washer", 40, 40);
  // One below 100, the zoom at which the shadow and the outlines are dropped.
  zoom(99);
  ImU32 edge = sprite(SpriteColor::Edge);
  EXPECT_EQ(runs([] { renderEntitiesStructures(game->surface); }),
            (std::vector<ImU32>{shadowColor(), sprite(SpriteColor::StructureBase), edge,
                                sprite(SpriteColor::StructureBase2), edge}));
  // The shadow is the base octagon moved by the layer offset.
  int before = vertices();
  renderEntitiesStructures(game->surface);
  Box b = w.shape().boundingBox();
  ImVec2 expect = project(basePoly(b)[0] + layerOffset());
  EXPECT_NEAR(vertex(before).x, expect.x, 0.01);
  EXPECT_NEAR(vertex(before).y, expect.y, 0.01);
}

TEST_F(StructuresTest, FarOutAWifiTowerIsOneBoxAndAPanelOneOctagonInItsScreenColour) {
  zoom(400);
  show("wifi_tower", 40, 40);
  EXPECT_EQ(added([] { renderEntitiesStructures(game->surface); }), 4);
  EXPECT_EQ(runs([] { renderEntitiesStructures(game->surface); }), std::vector<ImU32>{sprite(SpriteColor::StructureBase2)});

  // Takes the wifi tower off the list, so that its box is not counted with the panel.
  clearVisibleLists();
  Entity panel = show("control_panel", 50, 40);
  EXPECT_EQ(added([] { renderEntitiesStructures(game->surface); }), 8);
  EXPECT_EQ(runs([] { renderEntitiesStructures(game->surface); }), std::vector<ImU32>{sprite(SpriteColor::ControlPanelScreen)});
  // A colour set on the panel's record replaces the theme's screen colour, after conversion to
  // linear.
  panel.controlPanel().record->color = 0x11223344;
  EXPECT_EQ(runs([] { renderEntitiesStructures(game->surface); }), std::vector<ImU32>{ImGui::ImColorLinear(0x11223344)});
}

TEST_F(StructuresTest, AnEmitterIsADiscAndAnEntityWithoutARoleNothing) {
  show("emitter", 40, 40);
  show("belt", 50, 40);
  for (float z : {50.0f, 200.0f, 500.0f}) {
    zoom(z);
    std::vector<ImU32> r = runs([] { renderEntitiesStructures(game->surface); });
    ASSERT_FALSE(r.empty());
    // The last run is compared, as other colours may come before the disc. The belt was listed
    // after the emitter, so anything drawn for it would show up here.
    EXPECT_EQ(r.back(), sprite(SpriteColor::EmitterBase)) << z;
  }
}

TEST_F(StructuresTest, ChevronsGoOnlyToStandingNeighbours) {
  Entity w = show("washer", 40, 40);
  Entity belt = place("belt", 43, 40.5, 90);
  Id id = idOf(belt);
  w.crafter().record->importers.insert(id);
  zoom(50);
  int with = added([] { renderEntitiesStructures(game->surface); });
  // The belt is marked as being removed but not destroyed, so its id still finds it and the state
  // alone has to suppress the chevron.
  belt.hentity->state = Removing;
  int without = added([] { renderEntitiesStructures(game->surface); });
  EXPECT_EQ(with - without, 3);  // one chevron triangle
  // An id that leads to no entity must be skipped, with the same result as the belt being removed.
  w.crafter().record->importers.insert(999);  // an id that names nothing
  EXPECT_EQ(added([] { renderEntitiesStructures(game->surface); }), without);
}

TEST_F(StructuresTest, SpriteShadowsFallFurtherFromWifiTowersAndAreDrawnCloseInOnly) {
  struct Case {
    const char* spec;
    P2 offset;
  };
  const Case cases[] = {{"wifi_tower", wifiOffset()}, {"washer", layerOffset()}};
  for (const Case& c : cases) {
    clearVisibleLists();
    Entity e = show(c.spec, 40, 40, 90);
    const Spec& spec = e.spec();
    // The zoom is set before the search below, because lod() decides by the current zoom which
    // components are drawn.
    zoom(50);
    const Animation::Component* first = nullptr;
    for (const Animation::Component& comp : spec.animation.components)
      if (comp.layer == RenderLayer(2) && lod(comp.lod)) {
        first = &comp;
        break;
      }
    ASSERT_NE(first, nullptr) << c.spec;
    int before = vertices();
    drawLayerShadow(RenderLayer(2));
    ASSERT_GT(vertices(), before) << c.spec;
    EXPECT_EQ(colorAt(before), shadowColor());
    // The expected vertex is the first point of the first sprite in layer 2, moved in world units
    // before projection by the offset of its kind of building.
    P2 p = *spriteGenerator(*first, e.progress(), e.hentity->pos, radians(e.hentity->dir)).begin();
    ImVec2 expect = project(p + c.offset);
    EXPECT_NEAR(vertex(before).x, expect.x, 0.01) << c.spec;
    EXPECT_NEAR(vertex(before).y, expect.y, 0.01) << c.spec;
    // At 100 the shadow pass must add nothing, although the same building is still listed.
    zoom(100);
    EXPECT_EQ(added([] { drawLayerShadow(RenderLayer(2)); }), 0) << c.spec;
  }
}

TEST_F(StructuresTest, SpriteLayersStopAt400AndShadowsComeBeforeEveryBody) {
  show("washer", 40, 40);
  show("washer", 50, 40);
  zoom(50);
  std::vector<ImU32> r = runs([] { renderEntitiesMechanisms(); });
  // With two washers, drawing shadow and body one building after the other would give four runs.
  // Two runs show that both shadows were finished before the first body, so no shadow can fall on
  // a neighbour's sprite.
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], shadowColor());
  EXPECT_EQ(r[1], sprite(SpriteColor::Mechanism1));
  // Between 100 and 400 the bodies are drawn without shadows; 399 is the last whole zoom at which
  // they appear.
  zoom(399);
  EXPECT_EQ(runs([] { renderEntitiesMechanisms(); }), std::vector<ImU32>{sprite(SpriteColor::Mechanism1)});
  zoom(400);
  EXPECT_EQ(added([] { renderEntitiesMechanisms(); }), 0);
}

}  // namespace
