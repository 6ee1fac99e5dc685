// The selection drawing: one outline per selected building that still
// exists, and while a box is dragged the buildings under it and the box.

#include <gtest/gtest.h>

#include "view/build-input.h"
#include "world-view-fixture.h"

namespace {

using SelectionDrawing = WorldViewTest;

// Lines are not anti-aliased here: a closed outline of n points is n
// segments of 4 vertices each.
constexpr int outline(int points) { return points * 4; }

TEST_F(SelectionDrawing, OutlinesEachSelectedBuildingThatStillExists) {
  Entity belt = place("belt", 0.5, 0.5);
  Entity panel = place("control_panel", 3.5, 0.5);
  EXPECT_EQ(added([&] { drawSelection(*s); }), 0);

  g->selected.insert(idOf(belt));
  g->selected.insert(idOf(panel));
  g->selected.insert(9999);  // gone: skipped
  EXPECT_EQ(added([&] { drawSelection(*s); }), 2 * outline(4));
}

TEST_F(SelectionDrawing, ADraggedBoxOutlinesWhatItMeetsButTheHubAndThenItself) {
  place("belt", 0.5, 0.5);
  place("belt", 20.5, 0.5);
  place("hub", -10.5, -10.5);
  g->selecting.active = true;
  g->selecting.start = P2(fixed(-6), fixed(-6));
  g->selecting.finish = P2(fixed(2), fixed(2));
  // The near belt and the box; the hub the box meets is left out.
  EXPECT_EQ(added([&] { drawSelection(*s); }), outline(4) + outline(4));
  g->selecting.active = false;
  EXPECT_EQ(added([&] { drawSelection(*s); }), 0);
}

}  // namespace
