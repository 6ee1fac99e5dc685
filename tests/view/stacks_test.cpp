// Item markers and their levels of detail, inventory rings, the item passes
// and the IO chevrons.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "content/item.h"
#include "content/recipe.h"
#include "geometry/geometry-test-util.h"
#include "machines/crafter.h"
#include "machines/warehouse.h"
#include "shell/images.h"
#include "view/draw.h"
#include "view/stacks.h"
#include "view/terrain.h"
#include "world-view-fixture.h"

namespace {

struct StacksTest : WorldViewTest {
  void TearDown() override {
    // The recorded positions live outside the fixture, so a test that does not draw them away
    // would leave them to the next one.
    clearItemPositions();
    WorldViewTest::TearDown();
  }

  // Takes the first n items in the catalogue's own order, and fewer if it holds fewer. The handles
  // point into the game's items and do not own them.
  std::vector<Handle<Item>> someItems(size_t n) {
    std::vector<Handle<Item>> items;
    for (Item& item : g->items.vals()) {
      if (items.size() == n) break;
      items.push_back(Handle<Item>(&item));
    }
    return items;
  }

  // Every recorded position, in item-id order.
  static std::vector<P2> recorded() {
    std::vector<P2> out;
    // Item ids start at 1 and run up to and including maxItemId. Positions of one item keep the
    // order in which they were recorded.
    for (int id = 1; id <= int(game->maxItemId); id++) out.insert(out.end(), itemPositions[id].begin(), itemPositions[id].end());
    return out;
  }
};

TEST_F(StacksTest, ACrafterWithTwoInputsAndOneOutputRingsThreeMarkersAtHalfAUnitTheFirstAbove) {
  // The catalogue has no such recipe; the ring depends only on the counts.
  std::vector<Handle<Item>> three = someItems(3);
  // The recipe is a local object that the crafter refers to through a handle, so the handle has to
  // be cleared before this test returns.
  Recipe made;
  made.inputs = {{three[0], 1}, {three[1], 2}};
  made.outputs = {{three[2], 1}};
  Handle<Recipe> recipe(&made);
  Crafter crafter = place("washer", 10.5, 20.5).crafter();
  EXPECT_TRUE(inventoryItems(crafter).empty()) << "no recipe, no markers";

  crafter.record->recipe = recipe;
  std::span<const Handle<Item>> items = inventoryItems(crafter);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0], recipe->inputs[0].item);
  EXPECT_EQ(items[2], recipe->outputs[0].item);

  P2 centre = crafter.hentity->pos;
  pushInventoryItems(centre, items);
  P2 first = itemPositions[items[0]->id].at(0);
  EXPECT_NEAR(double(first.x), 10.5, 0.001);
  // The centre is at y = 20.5 and y grows downwards, so half a unit above it is 20.0. The inputs
  // come before the outputs in the ring, which makes the first input the topmost marker.
  EXPECT_NEAR(double(first.y), 20.0, 0.001);
  for (const Handle<Item>& item : items) {
    ASSERT_EQ(itemPositions[item->id].size(), 1u);
    EXPECT_NEAR(double(distance(itemPositions[item->id][0], centre)), 0.5, 0.001);
  }
  crafter.record->recipe = Handle<Recipe>();  // the recipe is this test's own
}

TEST_F(StacksTest, RingsWidenWithTheNumberOfKinds) {
  // The radius goes up in steps: none for a single kind, 0.5 from two, 0.75 from four, 1 from
  // seven and 1.25 from nine, where it stays even for 20.
  const std::pair<size_t, double> cases[] = {{0, 0}, {1, 0}, {2, 0.5}, {3, 0.5}, {4, 0.75}, {6, 0.75},
                                             {7, 1.0}, {8, 1.0}, {9, 1.25}, {20, 1.25}};
  for (auto [n, r] : cases) EXPECT_EQ(ringRadius(n), fixed(r)) << n << " kinds";
}

TEST_F(StacksTest, AWarehouseShowsOneKindOnItsCentreAndNineOnARingOfOneAndAQuarter) {
  Warehouse w = place("warehouse", 0.5, 0.5).warehouse();
  std::vector<Handle<Item>> nine = someItems(9);
  ASSERT_EQ(nine.size(), 9u);
  w.record->stacks.insert(nine[0]).count = 5;
  pushInventoryItems(w.hentity->pos, inventoryItems(w));
  // A ring of one has radius 0, so the marker falls exactly on the centre and can be compared
  // without a tolerance.
  EXPECT_EQ(recorded(), std::vector<P2>{w.hentity->pos});
  // Without this the single marker above would be counted along with the nine below.
  clearItemPositions();

  // A kind whose count is 0 still has an entry in the stacks and so keeps its place in the ring.
  for (size_t i = 1; i < 9; i++) w.record->stacks.insert(nine[i]).count = 0;  // counts do not matter
  ASSERT_EQ(inventoryItems(w).size(), 9u);
  pushInventoryItems(w.hentity->pos, inventoryItems(w));
  std::vector<P2> at = recorded();
  ASSERT_EQ(at.size(), 9u);
  for (const P2& p : at) EXPECT_NEAR(double(distance(p, w.hentity->pos)), 1.25, 0.001);
}

TEST_F(StacksTest, AnEmptyItemHandleInARingRecordsNothing) {
  std::vector<Handle<Item>> items = someItems(2);
  // The empty handle is the third of three, so the ring is laid out for three but two positions
  // are recorded.
  items.push_back(Handle<Item>());
  pushInventoryItems(pt(0, 0), items);
  EXPECT_EQ(recorded().size(), 2u);
}

TEST_F(StacksTest, MarkersLoseDetailAtEachZoomThreshold) {
  Item& item = *someItems(1)[0];
  Stack stack{Handle<Item>(&item), 1};
  P2 p = pt(0, 0);
  // The zoom is raised across the thresholds at 100 and 400. The base goes from eight corners to
  // six to four, the shadow ends at 100, and the border of eight edges, 32 vertices, ends at 400.
  // The display of 4000 pixels still gives 10 pixels a unit at zoom 400, against 2.7 at a height
  // of 1080, which keeps the markers larger near that threshold.
  struct Case {
    float zoom;
    ImVec2 display;
    int shadow, base, border;
  };
  // Outlines without anti-aliasing are 4 vertices per edge.
  const Case cases[] = {
      {50, ImVec2(1920, 1080), 8, 8, 32},
      {100, ImVec2(1920, 1080), 0, 6, 32},
      {399, ImVec2(4000, 4000), 0, 6, 32},
      {400, ImVec2(4000, 4000), 0, 4, 0},
  };
  for (const Case& c : cases) {
    zoom(c.zoom, c.display);
    EXPECT_EQ(added([&] { drawStackShadow(stack, p); }), c.shadow) << "zoom " << c.zoom;
    EXPECT_EQ(added([&] { drawStackBase(stack, p); }), c.base) << "zoom " << c.zoom;
    EXPECT_EQ(added([&] { drawStackBorder(stack, p); }), c.border) << "zoom " << c.zoom;
  }
}

TEST_F(StacksTest, AMarkerUnderAPixelIsOnePixel) {
  Item& item = *someItems(1)[0];
  zoom(400);  // 2.7 pixels a unit: the marker's radius is under a pixel
  int before = vertices();
  drawStackBase({Handle<Item>(&item), 1}, pt(0, 0));
  ASSERT_EQ(vertices() - before, 4);
  // The world's origin projects to the middle of the display, (960, 540), so the square must reach
  // exactly to (961, 541).
  EXPECT_FLOAT_EQ(vertex(before).x, 960);
  EXPECT_FLOAT_EQ(vertex(before + 2).x, 961);
  EXPECT_FLOAT_EQ(vertex(before + 2).y, 541);
}

TEST_F(StacksTest, FarOutTheBasesPassGivesEveryRecordedItemItsPixelKindByKind) {
  std::vector<Handle<Item>> items = someItems(2);
  // The pass goes through the kinds by id, so sorting tells the test which kind has to be drawn
  // first.
  std::ranges::sort(items, {}, [](Handle<Item> h) { return h->id; });
  zoom(1000);
  // More than one batch of squares of the later kind, recorded first.
  pushItemPosition(items[1], pt(0, 0));
  for (int i = 0; i < 5000; i++) pushItemPosition(items[1], pt(i % 100, i / 100));
  pushItemPosition(items[0], pt(-3, -3));
  int before = vertices();
  drawItemBases();
  // One square for the first position, 5000 from the loop and one of the other kind make 5002,
  // with four vertices each.
  ASSERT_EQ(vertices() - before, 4 * 5002);
  EXPECT_EQ(colorAt(before), items[0]->color);
  EXPECT_EQ(colorAt(before + 4), items[1]->color);
  EXPECT_EQ(colorAt(before + 4 * 5002 - 1), items[1]->color);
  // The last square of the second kind: one pixel from its projected point.
  ImVec2 at = project(pt(99, 49));
  const ImDrawList& list = *ImGui::GetWindowDrawList();
  int last = list.VtxBuffer.Size - 4;
  EXPECT_FLOAT_EQ(vertex(last).x, at.x);
  EXPECT_FLOAT_EQ(vertex(last).y, at.y);
  EXPECT_FLOAT_EQ(vertex(last + 2).x, at.x + 1);
  EXPECT_FLOAT_EQ(vertex(last + 2).y, at.y + 1);
  // Two triangles over the four corners, as the draw list's own rectangles.
  const ImDrawIdx* idx = list.IdxBuffer.Data + list.IdxBuffer.Size - 6;
  // Indices are compared relative to the first one, since their absolute values depend on how much
  // the list already holds.
  ImDrawIdx i0 = idx[0];
  EXPECT_EQ((std::vector<int>{idx[1] - i0, idx[2] - i0, idx[3] - i0, idx[4] - i0, idx[5] - i0}),
            (std::vector<int>{1, 2, 0, 2, 3}));
}

TEST_F(StacksTest, PicturesShowCloseInOnlyAndNeedANameAndATexture) {
  // This item has a colour but no icon name, so there is no picture to look up.
  Item blank;
  blank.color = IM_COL32_WHITE;
  zoom(50);
  EXPECT_EQ(added([&] { drawStackItem({Handle<Item>(&blank), 1}, pt(0, 0)); }), 0);

  Item pictured;
  pictured.icon = "stacks-test.png";
  EXPECT_EQ(added([&] { drawStackItem({Handle<Item>(&pictured), 1}, pt(0, 0)); }), 0) << "not loaded";
  // A made-up texture number is enough, because the draw list stores it and nothing is rendered
  // here. The picture is then one rectangle of four vertices.
  images[pictured.icon].texture = 77;
  EXPECT_EQ(added([&] { drawStackItem({Handle<Item>(&pictured), 1}, pt(0, 0)); }), 4);
  zoom(100);
  EXPECT_EQ(added([&] { drawStackItem({Handle<Item>(&pictured), 1}, pt(0, 0)); }), 0);
  images[pictured.icon].texture = 0;  // nothing real to delete
}

TEST_F(StacksTest, TheInventoryPassesEmptyTheItemPositions) {
  std::vector<Handle<Item>> items = someItems(3);
  pushInventoryItems(pt(3, 3), items);
  // Drawing also consumes the positions: a second pass without new ones must add no vertices.
  int drawn = added([] { drawInventoryIcons(); });
  EXPECT_GT(drawn, 0);
  EXPECT_TRUE(recorded().empty());
  EXPECT_EQ(added([] { drawInventoryIcons(); }), 0) << "the second pass finds nothing left";
}

TEST_F(StacksTest, ChevronsSitBeyondTheSideTheNeighbourTouches) {
  Entity building = place("warehouse", 10.5, 10.5);
  Box box = building.shape().boundingBox();
  // As y grows downwards, the largest y of the box is its bottom edge.
  double left = double(box.min.x), bottom = double(box.max.y);
  Entity west = place("belt", left - 0.5, 10.5, 270);
  Entity south = place("belt", 10.5, bottom + 0.5, 180);
  Entity apart = place("belt", left - 3.5, bottom + 3.5, 0);
  // The chevron is shifted from the neighbour's centre towards the building: a belt on the west
  // side moves it east, one on the south side moves it north. The third belt touches no side, and
  // for its direction of 0 the shift goes south.
  EXPECT_EQ(ioChevronPos(building, west), P2(fixed(left - 0.5), fixed(10.5)) + scale(East, fixed::from_raw_value(52429)));
  EXPECT_EQ(ioChevronPos(building, south), P2(fixed(10.5), fixed(bottom + 0.5)) + scale(North, fixed::from_raw_value(52429)));
  EXPECT_EQ(ioChevronPos(building, apart),
            P2(fixed(left - 3.5), fixed(bottom + 3.5)) + scale(South, fixed::from_raw_value(52429)));
  EXPECT_EQ(inChevronAngle(building, west), radians(fixed(270)));
}

TEST_F(StacksTest, ASplittersInputChevronPointsFromItsCentreAtTheBuildingWhateverItsDirection) {
  Entity building = place("warehouse", 10.5, 10.5);
  double bottom = double(building.shape().boundingBox().max.y);
  for (double dir : {0.0, 90.0, 180.0}) {
    Entity splitter = place("belt-splitter", 10.5, bottom + 0.5, dir);
    // The splitter stands below the building, so its chevron points up, half a turn from the
    // direction 0. The absolute value is taken because pi and -pi are the same angle.
    EXPECT_NEAR(std::abs(double(inChevronAngle(building, splitter))), M_PI, 0.001) << "direction " << dir;
    // The next direction is tried on the same spot, which has to be free again.
    s->destroy(splitter);
  }
}

}  // namespace
