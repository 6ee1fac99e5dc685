// The world view frame: the build bar layout, the input flags, and whole
// frames drawn headless over a busy world (the series, the projection, the
// lists, the one draw from the surface's generator, no allocation once warm).

#include <gtest/gtest.h>

#include "alloc-counter.h"
#include "content/game.h"
#include "content/new-game.h"
#include "content/spec.h"
#include "shell/gui-fixture.h"
#include "view/hud.h"
#include "view/render.h"
#include "view/visible.h"
#include "world/surface.h"

namespace {

// The numbers follow from the inputs: the width of 310 is five buttons of 54 and another 40, split
// evenly around the centre at 960 to give 805 and 1115. The bottom edge of 1072 lies the padding
// of 8 above 1080, and the top is 54 higher, at 1018.
TEST(BuildBar, FiveSpecsAtFullHdSitCentredAboveTheBottomEdge) {
  BuildBarLayout b = buildBarLayout(ImVec2(1920, 1080), 8, 4, 13, 5);
  EXPECT_EQ(b.buttons, 5);
  EXPECT_FLOAT_EQ(b.size, 54);
  EXPECT_FLOAT_EQ(b.toolbarSize.x, 310);
  EXPECT_FLOAT_EQ(b.toolbarSize.y, 54);
  EXPECT_FLOAT_EQ(b.toolbarTopLeft.x, 805);
  EXPECT_FLOAT_EQ(b.toolbarTopLeft.y, 1018);
  EXPECT_FLOAT_EQ(b.toolbarBottomRight.x, 1115);
  EXPECT_FLOAT_EQ(b.toolbarBottomRight.y, 1072);
  EXPECT_FLOAT_EQ(b.hintCenter.x, 958);
  EXPECT_FLOAT_EQ(b.hintCenter.y, 1009.5f);
}

// With no buttons the left and right edges must both fall on 960, half of 1920, so that the width
// is zero and not negative.
TEST(BuildBar, WithoutUnlockedSpecsTheBarHasNoWidthAtTheCentre) {
  BuildBarLayout b = buildBarLayout(ImVec2(1920, 1080), 8, 4, 13, 0);
  EXPECT_FLOAT_EQ(b.toolbarSize.x, 0);
  EXPECT_FLOAT_EQ(b.toolbarTopLeft.x, 960);
  EXPECT_FLOAT_EQ(b.toolbarBottomRight.x, 960);
}

TEST(InputFlagsOfAFrame, PanningAndEditingFollowTheWindowsThePointerAndTheSpeed) {
  struct Case {
    const char* what;
    bool bar, hovered, any, modal;
    int speed;
    bool world, pan, edit;
  };
  // Each row changes one condition against the first. Speed 0 takes away editing alone, a
  // non-modal window does the same, and a modal one takes away panning too. Over the bar the world
  // no longer counts as hovered, yet panning stays on.
  const Case cases[] = {
      {"over the world, running", false, true, false, false, 1, true, true, true},
      {"paused: pans but does not edit", false, true, false, false, 0, true, true, false},
      {"over the bar", true, true, false, false, 1, false, true, false},
      {"over a window", false, false, false, false, 1, false, false, false},
      {"a non-modal window open", false, true, true, false, 1, true, true, false},
      {"a modal window or a picker open", false, true, true, true, 1, true, false, false},
  };
  for (const Case& c : cases) {
    InputFlags f = inputFlags(c.bar, c.hovered, c.any, c.modal, c.speed);
    EXPECT_EQ(f.hoveringWorld, c.world) << c.what;
    EXPECT_EQ(f.worldNavigationInput, c.pan) << c.what;
    EXPECT_EQ(f.worldInteractionInput, c.edit) << c.what;
  }
}

// A busy world without generated ground: rows of every kind of building,
// belt lines, beams inside and leaving the moon.
struct FrameTest : HeadlessGui {
  void SetUp() override {
    HeadlessGui::SetUp();
    Game& g = newGame();
    // The radius of 300 holds the whole building grid, whose farthest corner at (-150, -150) is
    // about 212 from the centre.
    g.moon = Circle(P2(), fixed(300));
    Surface& s = g.surface;
    const char* kinds[] = {"washer", "warehouse", "control_panel", "wifi_tower", "computer", "monorail_tower"};
    for (int i = 0; i < 600; i++) {
      // Thirty columns by twenty rows, 10 units apart: x runs from -150 to 140 and y from -150 to
      // 40. As 30 is a multiple of 6, a column holds a single kind of building.
      int x = -150 + (i % 30) * 10, y = -150 + (i / 30) * 10;
      s.create(g.getSpec(kinds[i % 6])).move(P2(fixed(x), fixed(y)), fixed(0));
      s.create(g.getSpec("belt")).move(P2(fixed(x) + fixed(4.5), fixed(y) + fixed(0.5)), fixed(270));
    }
    // Beam i starts on the x axis and is 20 * i long, so the first has no length and those from i
    // = 15 on, which end at y = 300 or beyond, cross the edge of the moon.
    for (int i = 0; i < 50; i++)
      s.indexes.beamInstances.push_back({Beam::Red, Line(P2(fixed(i * 4 - 100), fixed(0)), P2(fixed(i * 4 - 100), fixed(i * 20)))});
  }
  void TearDown() override {
    // The game is released while the interface that its frames drew into still exists.
    game.reset();
    HeadlessGui::TearDown();
  }

  void frames(int n) {
    for (int i = 0; i < n; i++) frame([] { game->surface.render(); }, ImVec2(700, 400));
  }
};

TEST_F(FrameTest, EachFrameAdvancesEveryRenderSeriesOnceAndLeavesNothingBehind) {
  game->zoom = 100;
  uint64_t before = game->surface.stats.renderFrame.tick;
  frames(3);
  game->surface.stats.eachRender([&](TimeSeries<uint64_t>& s) { EXPECT_EQ(s.tick, before + 3); });
  // No world update runs between the frames, so the update series must still stand at zero.
  game->surface.stats.eachUpdate([](TimeSeries<uint64_t>& s) { EXPECT_EQ(s.tick, 0u); });
  EXPECT_TRUE(ImGui::projections.empty());
  EXPECT_TRUE(visibleEntities.empty());
  EXPECT_TRUE(visibleBeams.empty());
}

TEST_F(FrameTest, EachFrameDrawsOnceFromTheSurfaceGenerator) {
  for (float zoom : {20.0f, 500.0f}) {
    game->zoom = zoom;
    // A copy, so that drawing from it leaves the surface's own generator alone. After two frames
    // the copy skips two outputs and the third must agree; a frame that drew twice or not at all
    // would put the sequences out of step.
    prng expect = game->surface.rng;
    frames(2);
    expect();
    expect();
    EXPECT_EQ(game->surface.rng(), expect());
  }
}

// The furniture over the world: what its widget grids allocate every frame,
// a fixed few blocks whatever the world holds.
uint64_t furnitureAllocations(int n) {
  Frame f;
  auto once = [&f] {
    // The bar is laid out before the call below, which reads it from the frame.
    f.bar = buildBarLayout(ImGui::GetContentRegionAvail(), ImGui::WindowPadding(), ImGui::GetStyle().ItemSpacing.y,
                           ImGui::GetFontSize(), unlockedSpecs(*game));
    drawHud(*game, f);
  };
  uint64_t before = heapAllocations.load();
  for (int i = 0; i < n; i++) {
    // The same point that frames() passes, so that both measurements are of like frames.
    ImGui::GetIO().MousePos = ImVec2(700, 400);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("##test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    once();
    ImGui::End();
    ImGui::EndFrame();
  }
  return heapAllocations.load() - before;
}

// Beyond the furniture's grids, a warm frame allocates nothing, however much
// of the world it draws.
TEST_F(FrameTest, NoHeapAllocationPerFrameOnceWarm) {
  game->zoom = 20;
  gatherVisible(game->surface, Box(P2(fixed(-20), fixed(-20)), P2(fixed(20), fixed(20))));
  ASSERT_GT(visibleEntities.size(), 10u);  // the frames below have plenty to gather
  ASSERT_GT(visibleBeams.size(), 5u);
  // The lists were filled by hand just to prove that the view is busy; they are emptied again
  // before whole frames are drawn.
  clearVisibleLists();
  for (float zoom : {20.0f, 100.0f, 400.0f}) {
    game->zoom = zoom;
    // Uncounted frames at the new zoom let the reused buffers grow to their size, first for whole
    // frames and then for the furniture alone.
    frames(3);
    furnitureAllocations(3);
    uint64_t furniture = furnitureAllocations(100);
    EXPECT_LE(furniture, 100u * 100u) << "a hundred frames of furniture alone";
    frames(3);
    uint64_t before = heapAllocations.load();
    frames(100);
    // The counts must be equal, not merely close: a single allocation for the world in each frame
    // would already add 100.
    EXPECT_EQ(heapAllocations.load() - before, furniture) << "zoom " << zoom;
  }
}

}  // namespace
