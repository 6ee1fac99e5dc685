// The projection of world points and the drawing primitives: project and
// unproject, the base outlines, corner cutting, the scratch buffers, the
// draw list output and the item position lists.

#include <gtest/gtest.h>

#include <vector>

#include "content/game.h"
#include "content/new-game.h"
#include "geometry/geometry-test-util.h"
#include "shell/gui-fixture.h"
#include "view/draw.h"
#include "view/projection.h"

namespace {


// These tests pin the mapping between world points and pixels, and the shapes and vertices drawn
// through it. One game serves the whole suite, so the set-up puts the cross-hair back at the
// origin and pushes a 1920 by 1080 projection at zoom 100 before each test. Points pass from
// fixed-point world units through that projection into reused pixel buffers, and from there into
// the current window's draw list. The cross-hair and the projection are shared state that the
// drawing calls read, so a test that changes either changes the later results.
struct DrawTest : HeadlessGui {
  static void SetUpTestSuite() { newGame(); }
  static void TearDownTestSuite() { game.reset(); }

  void SetUp() override {
    HeadlessGui::SetUp();
    game->crossHair = P2();
    ImGui::PushProjection(ImVec2(1920, 1080), 100);
  }

  // Vertices the current window's draw list holds.
  static int vertices() { return ImGui::GetWindowDrawList()->VtxBuffer.Size; }
};

TEST_F(DrawTest, ProjectionPutsTheCrossHairAtTheCentreAndZoomUnitsAcrossTheShortSide) {
  // The short side sets the scale: 1080 / 100 is 10.8 pixels a unit, so x = 10 lands at 960 + 108
  // = 1068.
  EXPECT_EQ(ImGui::ProjectionUnit(), 10.8f);
  ImVec2 p = project(pt(10, 0));
  EXPECT_FLOAT_EQ(p.x, 1068);
  EXPECT_FLOAT_EQ(p.y, 540);
  game->crossHair = pt(10, -5);
  p = project(pt(10, 0));
  EXPECT_FLOAT_EQ(p.x, 960);
  // With the cross-hair at y = -5, the point at y = 0 lies 5 units below the centre: 540 + 54 =
  // 594.
  EXPECT_FLOAT_EQ(p.y, 594);
  EXPECT_EQ(unproject(ImVec2(960, 540)), pt(10, -5));
  EXPECT_EQ(unproject(ImVec2(1068, 486)), pt(20, -10));
  EXPECT_FLOAT_EQ(pixelLength(fixed(2.5)), 27);
}

TEST_F(DrawTest, UnprojectRoundsHalvesAwayFromZero) {
  // With one pixel a unit and the origin at zero, the pixel value is the world value, which leaves
  // rounding as the sole effect.
  ImGui::projections.back()._unit = 1;
  ImGui::projections.back()._origin = ImVec2(0, 0);
  // 1.5 / 65536 of a unit is exactly half-way between two raw steps.
  float half = 1.5f / 65536.0f;
  // Truncating would give 1 and -1, and adding a half before flooring would turn -1.5 into -1.
  EXPECT_EQ(unproject(ImVec2(half, -half)), rawP(2, -2));
  EXPECT_EQ(unproject(ImVec2(0.25f, -0.25f)), rawP(16384, -16384));
}

TEST_F(DrawTest, BaseOutlinesOfATwoUnitBox) {
  Box b(pt(0, 0), pt(2, 2));
  // An inset of 0.05 is 3277 raw and a cut of 0.1 more is 6554, together 9831. From the far side
  // at 131072 they give 127795 and 121241.
  std::array<P2, 8> want = {rawP(3277, 9831),      rawP(9831, 3277),      rawP(121241, 3277),   rawP(127795, 9831),
                            rawP(127795, 121241),  rawP(121241, 127795),  rawP(9831, 127795),   rawP(3277, 121241)};
  EXPECT_EQ(basePoly(b), want);
  Box r = baseRect(b);
  EXPECT_EQ(r.min, rawP(3277, 3277));
  EXPECT_EQ(r.max, rawP(127795, 127795));
}

TEST_F(DrawTest, ThinBoxesTurnInsideOutAndNarrowOnesFold) {
  Box thin(pt(0, 0), pt(0.06, 2));
  Box r = baseRect(thin);
  EXPECT_LE(r.min.x, r.max.x);
  // 0.06 is 3932 raw, so the inset sides pass each other, at 3277 and 655. The rectangle comes
  // back with the smaller one as its minimum.
  EXPECT_EQ(r.min.x, fixed::from_raw_value(3932 - 3277));
  EXPECT_EQ(r.max.x, fixed::from_raw_value(3277));
  // Under 0.3 across the two cuts of the top edge cross.
  std::array<P2, 8> p = basePoly(Box(pt(0, 0), pt(0.2, 2)));
  // 0.2 is 13107 raw: the left cut ends at 9831 and the right one at 13107 - 9831 = 3276.
  EXPECT_GT(p[1].x, p[2].x);
}

TEST_F(DrawTest, ChamferCutsEveryCornerTowardsBothNeighbours) {
  Box b(pt(0, 0), pt(2, 1));
  auto view = polyChamfer(b.points(12), fixed(0.1));
  std::vector<P2> cut(view.begin(), view.end());
  // Each corner yields two points, first towards the corner before it, then towards the one after.
  std::vector<P2> want = {pt(0, 0.1), pt(0.1, 0), pt(1.9, 0), pt(2, 0.1),
                          pt(2, 0.9), pt(1.9, 1), pt(0.1, 1), pt(0, 0.9)};
  EXPECT_EQ(cut, want);
}

TEST_F(DrawTest, PixelsReuseOneBufferPerSourceType) {
  std::vector<P2> a = {pt(0, 0), pt(1, 0)};
  std::vector<P2> b = {pt(0, 1)};
  std::span<const ImVec2> first = pixels(a);
  ASSERT_EQ(first.size(), 2u);
  std::span<const ImVec2> second = pixels(b);
  EXPECT_EQ(first.data(), second.data());
  // The first span now reads b's point, 540 + 10.8. A span holds its points just until the next
  // call with the same source type, so a caller needing two outlines at once must copy one.
  EXPECT_FLOAT_EQ(first[0].y, 550.8f);
  // Another type of source has its own buffer.
  std::span<const ImVec2> box = pixels(Box(pt(0, 0), pt(1, 1)).points(12));
  EXPECT_NE(box.data(), second.data());
  EXPECT_EQ(box.size(), 4u);
}

TEST_F(DrawTest, FillsAndOutlinesSkipTooFewPointsAndTransparentColours) {
  begin();
  std::vector<P2> two = {pt(0, 0), pt(1, 0)};
  std::vector<P2> three = {pt(0, 0), pt(1, 0), pt(1, 1)};
  int before = vertices();
  // A fill needs three points and an outline two, so two points draw nothing here but do draw as
  // an outline below.
  fillPoly(two, IM_COL32_WHITE);
  fillPoly(three, IM_COL32(255, 255, 255, 0));
  drawPoly(std::vector<P2>{pt(0, 0)}, IM_COL32_WHITE, 1);
  drawPoly(three, IM_COL32(255, 255, 255, 0), 1);
  EXPECT_EQ(vertices(), before);
  fillPoly(three, IM_COL32_WHITE);
  int filled = vertices();
  EXPECT_GT(filled, before);
  drawPoly(two, IM_COL32_WHITE, 1);
  EXPECT_GT(vertices(), filled);
  int outlined = vertices();
  fillRect(Box(pt(0, 0), pt(1, 1)), IM_COL32_WHITE);
  EXPECT_EQ(vertices(), outlined + 4);
  // The pointer is taken after the fill, since adding vertices can move the buffer. Vertices 0 and
  // 2 are opposite corners.
  ImDrawVert* v = ImGui::GetWindowDrawList()->VtxBuffer.Data + outlined;
  EXPECT_FLOAT_EQ(v[0].pos.x, 960);
  EXPECT_FLOAT_EQ(v[2].pos.x, 970.8f);
  end();
}

TEST_F(DrawTest, ItemPositionsCollectByIdAndClearUpToTheHighestId) {
  Item& item = *game->items.vals().begin();
  Handle<Item> h(&item);
  pushItemPosition(h, pt(1, 2));
  pushItemPosition(h, pt(3, 4));
  pushItemPosition(Handle<Item>(), pt(5, 6));
  EXPECT_EQ(itemPositions[item.id], (std::vector<P2>{pt(1, 2), pt(3, 4)}));
  EXPECT_TRUE(itemPositions[0].empty());
  clearItemPositions();
  EXPECT_TRUE(itemPositions[item.id].empty());
  // Clearing keeps the memory for the next round of pushes; shrinking is what gives it back.
  EXPECT_GE(itemPositions[item.id].capacity(), 2u);
  shrinkItemPositions();
  EXPECT_EQ(itemPositions[item.id].capacity(), 0u);
}

TEST_F(DrawTest, PointsAroundTheOriginIgnoreTheCamera) {
  game->crossHair = pt(100, 100);
  // The offset is taken from the screen's centre, 960 + 10.8 and 540 - 10.8, although the
  // cross-hair is far away.
  std::vector<ImVec2> px = pixelsAround({pt(1, -1)});
  ASSERT_EQ(px.size(), 1u);
  EXPECT_FLOAT_EQ(px[0].x, 970.8f);
  EXPECT_FLOAT_EQ(px[0].y, 529.2f);
}

}  // namespace
