// Screen savers: seeding, the life rule with its corner reseeding, the rain's
// drops, the update schedule, the sharing of instances by entity id and
// which crafters show one.

#include <gtest/gtest.h>

#include "view/screensaver.h"
#include "view/visible.h"
#include "working-crafter.h"

namespace {

TEST(GameOfLifeTest, SeedingMakesACellAliveForEachOddOutputInIndexOrder) {
  GameOfLife life;
  life.generate(7);
  prng expect(7);
  // The generator is drawn once per cell in index order, and the low bit of the output decides. A
  // second grid from the same seed must therefore come out identical.
  for (size_t i = 0; i < life.prev.size(); i++) ASSERT_EQ(life.prev[i], expect() % 2) << "cell " << i;
  GameOfLife again;
  again.generate(7);
  EXPECT_EQ(again.prev, life.prev);
}

TEST(GameOfLifeTest, ABlinkerInTheMiddleTurnsEachStepWhileTheCornersAreReseeded) {
  GameOfLife life;
  // Seeding comes first because it also sets up the generator that later reseeds the corners; the
  // random cells are then wiped to leave a known pattern.
  life.generate(3);
  life.prev.fill(0);
  auto at = [&](int x, int y) -> uint8_t& { return life.prev[size_t(x + 40 * y)]; };
  // Three cells in a row. The middle one has two live neighbours and survives, the ends have one
  // and die, and the cells above and below the middle have three and are born. The row thus
  // becomes a column, and the next step turns it back.
  at(19, 20) = at(20, 20) = at(21, 20) = 1;
  life.update();
  EXPECT_EQ(at(20, 19) + at(20, 20) + at(20, 21), 3);
  EXPECT_EQ(at(19, 20) + at(21, 20), 0);
  life.update();
  EXPECT_EQ(at(19, 20) + at(20, 20) + at(21, 20), 3);
  EXPECT_EQ(at(20, 19) + at(20, 21), 0);
}

TEST(GameOfLifeTest, ADeadGridIsRevivedInItsCornersOnly) {
  GameOfLife life;
  life.generate(1);
  life.prev.fill(0);
  life.update();
  int corners = 0, middle = 0;
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 40; x++) {
      bool corner = (x <= 9 || x >= 31) && (y <= 9 || y >= 31);
      // This zone is one cell wider than the corners. A cell at x = 10 or x = 30 touches a
      // reseeded corner and can be born from it, so it is counted in neither sum.
      bool near = (x <= 10 || x >= 30) && (y <= 10 || y >= 30);
      if (corner) corners += life.prev[size_t(x + 40 * y)];
      else if (!near) middle += life.prev[size_t(x + 40 * y)];
    }
  EXPECT_GT(corners, 0);
  EXPECT_EQ(middle, 0);
}

TEST(MatrixRainTest, GlyphsComeFromTheSeedAndEveryColumnStartsEmpty) {
  MatrixRain rain;
  rain.generate(4);
  prng expect(4);
  for (const MatrixRain::Cell& c : rain.cells) {
    ASSERT_EQ(c.type, int8_t(expect() % 3));
    ASSERT_EQ(c.level, 0);
  }
  // A droplet value of 20 marks a column with no drop in it.
  for (int d : rain.droplets) EXPECT_EQ(d, 20);
}

TEST(MatrixRainTest, ADropMovesDownARowAndLeavesAFadingTrail) {
  MatrixRain rain;
  rain.generate(0);
  // The drop's row and the brightness of the cell it stands in are set together, as a drop under
  // way would have them; the other columns stay empty.
  rain.droplets[3] = 0;
  rain.cells[3].level = 100;
  rain.update();
  EXPECT_EQ(rain.droplets[3], 1);
  EXPECT_EQ(rain.cells[3 + 20].level, 100);
  // A cell loses 20 in the step when the drop leaves it, from 100 to 80, and 3 in the next, from
  // 80 to 77. The cell one row down, 20 indices later, follows the same path a step behind.
  EXPECT_EQ(rain.cells[3].level, 80);
  rain.update();
  EXPECT_EQ(rain.cells[3].level, 77);
  EXPECT_EQ(rain.cells[3 + 20].level, 80);
}

TEST(MatrixRainTest, AnEmptyColumnStartsADropOnlyWhenTheGeneratorSaysSo) {
  MatrixRain rain;
  rain.generate(9);
  // Copied after seeding, which has already used up one output per cell, so that the copy
  // continues exactly where the update will.
  prng expect = rain.rng;
  rain.update();
  // Every column was empty: one draw each, in column order.
  for (int x = 0; x < 20; x++) {
    bool starts = expect() % 10 == 0;
    // A column that stays empty still has its value moved on by one, from 20 to 21, while a new
    // drop begins at row 0 with full brightness.
    EXPECT_EQ(rain.droplets[size_t(x)], starts ? 0 : 21) << "column " << x;
    EXPECT_EQ(rain.cells[size_t(x)].level, starts ? 100 : 0);
  }
}

TEST(ScreenSaverSchedule, StepsOnlyCloseInRunningAndAfterATwelfthOfASecondPerSpeed) {
  // With 1200 ticks a second a twelfth is 100 ticks, so at speed 1 a step is due at 100 and not at
  // 99. Speed 10 divides the wait to 10 ticks.
  const uint64_t hz = 1200;
  EXPECT_FALSE(screenSaversDue(50, 0, 1'000'000, 0, hz)) << "paused";
  EXPECT_FALSE(screenSaversDue(100, 1, 1'000'000, 0, hz)) << "zoomed out";
  EXPECT_TRUE(screenSaversDue(50, 1, 100, 0, hz));
  EXPECT_FALSE(screenSaversDue(50, 1, 99, 0, hz));
  EXPECT_TRUE(screenSaversDue(50, 10, 10, 0, hz));
  EXPECT_FALSE(screenSaversDue(50, 10, 9, 0, hz));
}

TEST(ScreenSaverSchedule, PausedFramesAdvanceNothing) {
  createScreenSavers();
  std::vector<std::array<uint8_t, 1600>> grids;
  for (const GameOfLife& l : gamesOfLife) grids.push_back(l.prev);
  // Zero puts the last step far in the past, so that the speed of 0 is what holds the grids still.
  // The time stamp must stay untouched as well.
  screenSaversUpdated = 0;
  for (int i = 0; i < 5; i++) updateScreenSavers(20, 0);
  for (size_t i = 0; i < gamesOfLife.size(); i++) EXPECT_EQ(gamesOfLife[i].prev, grids[i]);
  EXPECT_EQ(screenSaversUpdated, 0u);
}

TEST(ScreenSaverInstances, TenOfEachSeededByIndexAndSharedByIdModuloTen) {
  createScreenSavers();
  // The sizes are asserted, not just expected, because the code below indexes into the grids.
  ASSERT_EQ(gamesOfLife.size(), 10u);
  ASSERT_EQ(matrixRains.size(), 10u);
  EXPECT_EQ(screenSaverIndex(3), 3u);
  EXPECT_EQ(screenSaverIndex(13), 3u);
  EXPECT_EQ(screenSaverIndex(23), 3u);
  EXPECT_EQ(&gamesOfLife[screenSaverIndex(13)], &gamesOfLife[screenSaverIndex(23)]);
}

using ScreenSaversOnCrafters = WorldViewTest;

TEST_F(ScreenSaversOnCrafters, OnlyCraftersAskingForOneShowItAndOnlyWhileCraftingWithPower) {
  using S = CrafterRecord::State;
  struct Case {
    const char* spec;
    S state;
    Power power;
    bool life, rain;
  };
  const Case cases[] = {
      {"chemplant", S::Crafting, Power::Lit, true, false},  {"computer", S::Crafting, Power::Lit, false, true},
      {"washer", S::Crafting, Power::Lit, false, false},    {"disassembler", S::Crafting, Power::Lit, false, false},
      {"classifier", S::Crafting, Power::Lit, false, false}, {"chemplant", S::Crafting, Power::Dark, false, false},
      {"computer", S::Crafting, Power::Dark, false, false}, {"computer", S::Crafting, Power::None, false, false},
      {"chemplant", S::Loading, Power::Lit, false, false},  {"computer", S::Unloading, Power::Lit, false, false},
      {"computer", S::Idle, Power::Lit, false, false},
  };
  // Far out each picture is one square of its colour at a quarter alpha.
  zoom(150);
  createScreenSavers();
  // The mask drops the alpha, so that a picture is recognised by its colour whatever its opacity.
  const ImU32 rgb = ~IM_COL32_A_MASK;
  const ImU32 lifeColour = ImGui::ImColorLinear(0x6666ccff) & rgb, rainColour = ImGui::ImColorLinear(0x00ff00ff) & rgb;
  for (const Case& c : cases) {
    Crafter crafter = crafterIn(*this, c.spec, c.state, c.power);
    visibleCrafters = {crafter};
    int before = vertices();
    drawScreenSavers();
    std::vector<ImU32> drawn;
    for (int i = before; i < vertices(); i++) drawn.push_back(colorAt(i) & rgb);
    std::vector<ImU32> want;
    // One square is four vertices, hence four equal colours per picture. A case that asks for
    // neither leaves the list empty, and then nothing at all may have been drawn.
    for (int i = 0; c.life && i < 4; i++) want.push_back(lifeColour);
    for (int i = 0; c.rain && i < 4; i++) want.push_back(rainColour);
    EXPECT_EQ(drawn, want) << c.spec << " state " << c.state;
    if (!want.empty()) {
      // A square 1.5 units narrower than the building.
      float side = pixelLength(crafter.shape().boundingBox().width() - fixed(1.5));
      // Vertices 0 and 2 are opposite corners of the square, so their distance in x is its side.
      EXPECT_NEAR(vertex(before + 2).x - vertex(before).x, side, 0.01f) << c.spec;
    }
    // The visible list keeps its handle to the destroyed crafter until the next case replaces it
    // or the clear after the loop drops it; nothing is drawn in between.
    s->destroy(crafter);
  }
  visibleCrafters.clear();
}

TEST_F(ScreenSaversOnCrafters, ACrafterAskingForBothShowsTheRainOverTheGrid) {
  g->getSpec("chemplant").crafter.matrixRain = true;
  zoom(150);
  createScreenSavers();
  visibleCrafters = {crafterIn(*this, "chemplant", CrafterRecord::Crafting, Power::Lit)};
  std::vector<ImU32> order = runs([] { drawScreenSavers(); });
  visibleCrafters.clear();
  const ImU32 rgb = ~IM_COL32_A_MASK;
  // Two runs of colour mean that the whole grid was drawn before the rain, and what is drawn later
  // lies on top.
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0] & rgb, ImGui::ImColorLinear(0x6666ccff) & rgb);
  EXPECT_EQ(order[1] & rgb, ImGui::ImColorLinear(0x00ff00ff) & rgb);
}

}  // namespace
