// Belt plates and joins at each level of detail, splitter gates, launcher
// wheels, cable links and the belt debug overlays.

#include <gtest/gtest.h>

#include "machines/belt.h"
#include "scripting/control-panel.h"
#include "view/belts.h"
#include "view/debug-switches.h"
#include "view/packets.h"
#include "view/visible.h"
#include "world-view-fixture.h"

namespace {

// Draws belts, launchers, cables and debug overlays for a small world and judges the result mostly
// by how many vertices a draw call adds. A test places entities, calls rebuildBelts so that
// segments exist, sets the zoom, gathers what is visible and then wraps the draw call in added().
// The visible lists and debug switches are globals shared with the drawing code, so the lists are
// emptied before each gather and at teardown, and the overlay test resets the switches itself.
struct BeltsTest : WorldViewTest {
  void TearDown() override {
    clearVisibleLists();
    WorldViewTest::TearDown();
  }
  // A belt line running East from x0, n belts long, its segments made.
  void line(double x0, double y, int n) {
    // Direction 270 is East here, and x0 is the centre of the first cell: line(-4.5, 0.5, 10) puts
    // centres at -4.5 to 4.5.
    for (int i = 0; i < n; i++) place("belt", x0 + i, y, 270);
  }
  Box around(double r) { return Box(P2(fixed(-r), fixed(-r)), P2(fixed(r), fixed(r))); }
  void gather(const Box& view) {
    clearVisibleLists();
    gatherVisible(*s, view);
  }
};

TEST_F(BeltsTest, PlatesAreOctagonsCloseInAndRectanglesFromZoomFourHundred) {
  line(-4.5, 0.5, 10);
  // Lies apart from the line, so it makes a segment of its own: ten belts in a row are one
  // segment, this is the second.
  place("belt", 0.5, 5.5, 0);
  s->rebuildBelts();
  // 399 and 400 sit on either side of the switch: two segments give 2 * 8 = 16 vertices below it
  // and 2 * 4 = 8 from it on.
  for (float z : {50.0f, 399.0f, 400.0f}) {
    zoom(z);
    gather(around(30));
    size_t segments = visibleBeltSegments.size();
    ASSERT_EQ(segments, 2u);
    int corners = z < 400 ? 8 : 4;
    EXPECT_EQ(added([] { drawBeltsBase(IM_COL32_WHITE, P2()); }), int(segments) * corners) << "zoom " << z;
  }
}

TEST_F(BeltsTest, FarOutABeltLineIsItsPlatesAloneWithoutJoinsOrParts) {
  line(-4.5, 0.5, 10);
  s->rebuildBelts();
  zoom(400);
  gather(around(30));
  // Four vertices a segment is the plate rectangle alone, so a single join or moving part would
  // break the equality.
  EXPECT_EQ(added([&] { renderEntitiesBelts(*s, around(30)); }), 4 * int(visibleBeltSegments.size()));
}

TEST_F(BeltsTest, ASegmentHandingIntoTheNextGetsOneJoinAhead) {
  // A corner: the line runs East, then a belt turns it South.
  line(0.5, 0.5, 3);
  // The change of direction ends the first segment at the belt centred on 2.5 and starts a second
  // one here.
  place("belt", 3.5, 0.5, 0);
  s->rebuildBelts();
  gather(around(30));
  ASSERT_EQ(visibleBeltSegments.size(), 2u);
  int before = vertices();
  drawBeltsJoins(*s, around(30), IM_COL32_WHITE, P2());
  ASSERT_EQ(vertices() - before, 4);
  // The square is 0.9 wide round the cell boundary ahead of the feeding head.
  ImVec2 a = vertex(before), c = vertex(before + 2);
  // The feeding head is centred at 2.5, so its front boundary is at x = 3. Vertices 0 and 2 are
  // opposite corners: their mean is the square's centre, their difference its side.
  ImVec2 centre = project(P2(fixed(3), fixed(0.5)));
  EXPECT_NEAR((a.x + c.x) / 2, centre.x, 0.01);
  EXPECT_NEAR((a.y + c.y) / 2, centre.y, 0.01);
  EXPECT_NEAR(c.x - a.x, 0.9 * ImGui::ProjectionUnit(), 0.01);
}

TEST_F(BeltsTest, SplitterGatesOpenOnlyWhileHandingOver) {
  Handle<Item> ice = g->findItem("ice");
  struct Case {
    const char* what;
    bool item;
    Id next;
    double offset;
    bool allow;
    Gate gate;
  };
  // The gate belongs to output 7. An item bound for 7 with an offset above 0 opens it whatever
  // allow says; otherwise allow picks between Closed and Blocked.
  const Case cases[] = {
      {"handing over", true, 7, 0.2, true, Gate::Open},
      {"handing over, even if not allowed now", true, 7, 0.2, false, Gate::Open},
      {"about to hand over: offset still 0", true, 7, 0, true, Gate::Closed},
      {"bound for another output", true, 8, 0.2, true, Gate::Closed},
      {"empty", false, 7, 0.2, true, Gate::Closed},
      {"not allowed", false, 0, 0, false, Gate::Blocked},
      {"about to hand over, not allowed", true, 7, 0, false, Gate::Blocked},
  };
  for (const Case& c : cases) {
    BeltRecord r;
    if (c.item) r.item = ice;
    r.next = c.next;
    r.offset = fixed(c.offset);
    EXPECT_EQ(splitterGate(r, 7, c.allow), c.gate) << c.what;
  }
}

TEST_F(BeltsTest, LauncherWheelsTurnTwelveDegreesATickOnlyWithACatcher) {
  // With a catcher the frame is the tick modulo 30, as 30 steps of 12 degrees make a full turn:
  // tick 45 gives 15. Catcher 0 holds it at 0.
  const struct {
    uint64_t tick;
    Id catcher;
    int64_t frame;
  } cases[] = {{0, 9, 0}, {1, 9, 1}, {29, 9, 29}, {30, 9, 0}, {45, 9, 15}, {45, 0, 0}, {1000, 0, 0}};
  for (auto c : cases) EXPECT_EQ(launcherFrame(c.tick, c.catcher), c.frame) << c.tick << " " << c.catcher;
  // At frame 15 the left wheel has turned back and the right on by half a turn.
  EXPECT_EQ(fixed(-12 * launcherFrame(45, 9)), fixed(-180));
  EXPECT_EQ(fixed(12 * launcherFrame(45, 9)), fixed(180));
}

TEST_F(BeltsTest, ALauncherWithoutACatcherShowsNoTrack) {
  Entity launcher = place("belt-launcher", 0.5, 0.5, 0);
  Entity catcher = place("belt-catcher", 0.5, 6.5, 0);
  s->rebuildBelts();
  gather(around(30));
  BeltLauncherRecord& r = *launcher.belt().record->beltLauncherRecord;
  // Set by hand after rebuildBelts, so that the test alone decides which catcher the launcher has.
  r.catcher = 0;
  int still = added([&] { renderEntitiesBelts(*s, around(30)); });
  r.catcher = idOf(catcher);
  // Two track lines and two pins more.
  EXPECT_EQ(added([&] { renderEntitiesBelts(*s, around(30)); }), still + 2 * 4 + 2 * 6);
  r.catcher = 999;  // gone: wheels turn, no track
  EXPECT_EQ(added([&] { renderEntitiesBelts(*s, around(30)); }), still);
}

TEST_F(BeltsTest, ALinkBetweenTwoPanelsWithSignalsGetsOnePacketAnimation) {
  Entity a = place("control_panel", 0.5, 0.5), b = place("control_panel", 5.5, 0.5);
  ControlPanel pa = a.controlPanel(), pb = b.controlPanel();
  pa.link(b);
  g->update();  // the cable rebuild
  ASSERT_TRUE(pa.record->cableNetwork);
  ASSERT_TRUE(pa.record->links.has(idOf(b)));
  // The list is filled directly instead of through gather, so just these two panels are drawn.
  visibleControlPanels.push_back(pa);
  visibleControlPanels.push_back(pb);
  fillPacketPattern();
  // Drawn from both ends: two cable lines.
  zoom(100);
  EXPECT_EQ(added([&] { renderEntitiesCables(*s); }), 8);
  zoom(50);
  EXPECT_EQ(added([&] { renderEntitiesCables(*s); }), 8) << "no signal, no packets";
  pa.record->cableNetwork->signals["x"] = 1;
  int withPackets = added([&] { renderEntitiesCables(*s); }) - 8;
  // One link, two streams of 50 slots: about half of them lit.
  EXPECT_GT(withPackets, 4 * 30);
  EXPECT_LT(withPackets, 4 * 70);
  // The signal is still set, so this shows that cables and packets both vanish this far out.
  zoom(400);
  EXPECT_EQ(added([&] { renderEntitiesCables(*s); }), 0);
}

TEST_F(BeltsTest, TheBeltFeedsOverlayFollowsTheHoveredBelt) {
  line(0.5, 0.5, 3);
  s->rebuildBelts();
  Entity middle = s->find(idOf(s->beltAt(CellCoord(1, 0))));
  ASSERT_TRUE(middle);
  EXPECT_EQ(added([&] { renderBeltDebug(*s, middle); }), 0) << "switched off";
  debugSwitches.beltFeeds = true;
  EXPECT_GT(added([&] { renderBeltDebug(*s, middle); }), 0);
  EXPECT_EQ(added([&] { renderBeltDebug(*s, Entity()); }), 0) << "moved off the belt";
  EXPECT_EQ(added([&] { renderBeltDebug(*s, place("warehouse", 10.5, 10.5)); }), 0) << "not a belt";
  debugSwitches.beltFeeds = false;
  debugSwitches.beltsAffected = true;
  // 12345 is the id of no placed entity, so the overlay must get past an id that finds nothing and
  // still draw the middle belt.
  s->rebuild.beltsAffected = {idOf(middle), 12345};
  EXPECT_GT(added([&] { renderBeltDebug(*s, Entity()); }), 0);
  debugSwitches = {};
}

}  // namespace
