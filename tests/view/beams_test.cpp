// Beams close in and far out, and the marks round the hovered building and
// the buildings linked to it, also when a link names a building that is gone.

#include <gtest/gtest.h>

#include <vector>

#include "content/color.h"
#include "machines/belt.h"
#include "machines/monorail-tower.h"
#include "machines/network.h"
#include "scripting/control-panel.h"
#include "view/beams.h"
#include "view/shadow.h"
#include "view/visible.h"
#include "world-view-fixture.h"

namespace {

struct BeamsTest : WorldViewTest {
  void TearDown() override {
    // The lists are shared between tests, and a beam left in them would add to the next test's
    // vertex counts.
    clearVisibleLists();
    WorldViewTest::TearDown();
  }
  // Vertices of one closed 1-pixel outline of n corners, and of a rectangle.
  static int outline(int n) { return 4 * n; }
  // Four sides of four vertices. It has the same value as outline(4), but counts a box drawn round
  // a building and not the building's own outline.
  static constexpr int rect = 16;
};

TEST_F(BeamsTest, CloseInABeamIsThreeBandsAndFromZoom100TwoLines) {
  visibleBeams.push_back({Beam::Red, Line(P2(fixed(0), fixed(0)), P2(fixed(10), fixed(0)))});
  ImU32 red = theme.color(Beam::Red);
  // 99 and 100 are the two sides of the switch. Below it a beam is three bands of 8 vertices:
  // shadow, white and the half transparent beam colour. From 100 on it is two plain lines of 4,
  // shadow and colour.
  zoom(99);
  EXPECT_EQ(added([] { renderBeams(); }), 3 * 8);
  EXPECT_EQ(runs([] { renderBeams(); }), (std::vector<ImU32>{shadowColorHigh(), white(), ImGui::Translucent(red, 0.5f)}));
  zoom(100);
  EXPECT_EQ(added([] { renderBeams(); }), 2 * 4);
  EXPECT_EQ(runs([] { renderBeams(); }), (std::vector<ImU32>{shadowColorHigh(), red}));
}

TEST_F(BeamsTest, FarOutOnlyBeamsThatCrossTheViewAreDrawn) {
  zoom(400);
  struct Case { P2 a, b; int vertices; } cases[] = {
      {P2(fixed(1000), fixed(0)), P2(fixed(1010), fixed(0)), 0},     // wholly right of the view
      {P2(fixed(0), fixed(-900)), P2(fixed(5), fixed(-700)), 0},     // wholly above it
      {P2(fixed(-1000), fixed(0)), P2(fixed(1000), fixed(0)), 2 * 4},  // through it, both ends outside
      {P2(fixed(10), fixed(10)), P2(fixed(2000), fixed(10)), 2 * 4},   // from inside out
  };
  // The third case has both ends outside the view and must still be drawn, so testing the end
  // points alone would not be enough.
  for (const Case& c : cases) {
    // Replaces the previous case's beam, so the count belongs to this one only.
    visibleBeams.assign(1, {Beam::Red, Line(c.a, c.b)});
    EXPECT_EQ(added([] { renderBeams(); }), c.vertices) << c.a << c.b;
  }
}

TEST_F(BeamsTest, ShadowsOfAllBeamsComeFirstOneUnitDownAndRight) {
  visibleBeams.push_back({Beam::Red, Line(P2(fixed(0), fixed(0)), P2(fixed(10), fixed(0)))});
  visibleBeams.push_back({Beam::Blue, Line(P2(fixed(0), fixed(5)), P2(fixed(10), fixed(5)))});
  zoom(100);
  int before = vertices();
  renderBeams();
  // Lines take 4 vertices each, so the second starts at 4 and the third at 8. Were each shadow
  // drawn together with its beam, the second line would already be red.
  EXPECT_EQ(colorAt(before + 4), shadowColorHigh());
  EXPECT_EQ(colorAt(before + 8), theme.color(Beam::Red));
  // A 1-pixel line's first corners straddle its start.
  ImVec2 a = vertex(before), b = vertex(before + 3);
  // The first beam starts at the world's origin, so its shadow starts at the offset itself.
  ImVec2 expect = project(beamOffset());
  EXPECT_NEAR((a.x + b.x) / 2, expect.x, 0.6);
  EXPECT_NEAR((a.y + b.y) / 2, expect.y, 0.6);
  // 0.7071 is 1 / sqrt(2), the share of each axis in a diagonal of length 1.
  EXPECT_NEAR(double(beamOffset().x), 0.7071, 0.001);
}

TEST_F(BeamsTest, NothingHoveredMarksNothing) {
  EXPECT_EQ(added([] { drawHoverHighlights(game->surface, Entity()); }), 0);
}

TEST_F(BeamsTest, ALauncherWithoutACatcherGetsOnlyItsOutline) {
  Entity launcher = place("belt-launcher", 40.5, 40.5);
  // A catcher id of 0 means that no catcher is linked.
  launcher.beltLauncher().record->catcher = 0;
  EXPECT_EQ(runs([&] { drawHoverHighlights(game->surface, launcher); }),
            std::vector<ImU32>{theme.color(UIColor::Selection)});
  EXPECT_EQ(added([&] { drawHoverHighlights(game->surface, launcher); }), outline(4));
}

TEST_F(BeamsTest, ALaunchersCatcherIsBoxedOnlyWhileItIsAStandingCatcher) {
  Entity launcher = place("belt-launcher", 40.5, 40.5);
  Entity catcher = place("belt-catcher", 40.5, 45.5);
  Entity crafter = place("washer", 60, 60);
  // A reference into the launcher's record, so assigning to it below relinks the building in
  // place.
  auto& link = launcher.beltLauncher().record->catcher;
  struct Case {
    const char* what;
    Id catcher;
    int boxes;
  };
  link = idOf(catcher);
  // 16 vertices for the launcher's outline and 32 for two boxes.
  EXPECT_EQ(added([&] { drawHoverHighlights(game->surface, launcher); }), outline(4) + 2 * rect);
  // The stored id can outlive its building, so both the slot's contents and the kind of building
  // in it have to be checked before anything is drawn.
  const Case cases[] = {
      {"a slot with nothing in it", 900, 0},
      {"a slot reused by another kind of building", idOf(crafter), 0},
  };
  for (const Case& c : cases) {
    link = c.catcher;
    EXPECT_EQ(added([&] { drawHoverHighlights(game->surface, launcher); }), outline(4) + c.boxes * rect) << c.what;
  }
  link = idOf(catcher);
  // The catcher still fills its slot and is still the right kind, so its state alone rules it out.
  catcher.hentity->state = Removing;
  EXPECT_EQ(added([&] { drawHoverHighlights(game->surface, launcher); }), outline(4)) << "a catcher being removed";
}

TEST_F(BeamsTest, ATowerBoxesItsStandingLinkedTowers) {
  Entity tower = place("monorail_tower", 40, 40);
  Entity other = place("monorail_tower", 60, 40);
  Entity gone = place("monorail_tower", 80, 40);
  EXPECT_EQ(added([&] { drawHoverHighlights(game->surface, tower); }), outline(4));
  auto& links = tower.monorailTower().record->links;
  // Both ids go into the hovered tower's list, but only the standing tower adds a box: 16 + 16
  // vertices. The links are entered on this side only, so the hovered tower's own list is what
  // counts.
  links.insert(idOf(other));
  links.insert(idOf(gone));
  gone.hentity->state = Removing;
  EXPECT_EQ(added([&] { drawHoverHighlights(game->surface, tower); }), outline(4) + rect);
}

TEST_F(BeamsTest, APanelAloneInItsCableNetworkBoxesItselfInYellow) {
  Entity panel = place("control_panel", 40.5, 40.5);
  EXPECT_EQ(added([&] { drawHoverHighlights(game->surface, panel); }), outline(4)) << "no network";
  CableNetwork net;
  // The panel is the network's only member, so the one box expected below has to be its own.
  net.panels.insert(idOf(panel));
  panel.controlPanel().record->cableNetwork = Handle<CableNetwork>(net);
  int before = vertices();
  drawHoverHighlights(game->surface, panel);
  // An assertion, because the lines below index into the vertices counted here.
  ASSERT_EQ(vertices() - before, outline(4) + rect);
  // The outline comes first, so the box starts 16 vertices in.
  EXPECT_EQ(colorAt(before + outline(4)), ImGui::ImColorLinear(0xffff00ff));
  // The box runs round the panel's 1 x 1 square.
  Box b = panel.shape().boundingBox();
  ImVec2 lo = project(b.min), hi = project(b.max);
  // Starts inverted and far outside the screen, so that the first vertex sets both ends.
  float minX = 1e9f, maxX = -1e9f;
  for (int i = before + outline(4); i < vertices(); i++) {
    minX = std::min(minX, vertex(i).x);
    maxX = std::max(maxX, vertex(i).x);
  }
  // The line is a pixel wide and may lie to either side of the edge, hence the tolerance.
  EXPECT_NEAR(minX, lo.x, 1.01);
  EXPECT_NEAR(maxX, hi.x, 1.01);
  // The panel gives up its handle before net, a local of this test, goes out of scope.
  panel.controlPanel().record->cableNetwork = Handle<CableNetwork>();
}

}  // namespace
