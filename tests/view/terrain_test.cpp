// Bevels at terrain steps: which corners get a triangle, in which colour,
// across chunk edges, at the moon's rim; and the ground section drawn headless.

#include <gtest/gtest.h>

#include "content/game.h"
#include "content/new-game.h"
#include "shell/gui-fixture.h"
#include "view/debug-switches.h"
#include "view/terrain.h"
#include "view/theme.h"
#include "world/surface.h"

namespace {

struct BevelTest : ::testing::Test {
  Game& g = newGame();
  Surface& s = g.surface;
  std::array<Bevel, 4> out;

  BevelTest() { g.moon = Circle(P2(), fixed(500)); }
  ~BevelTest() override { game.reset(); }

  Chunk& chunk(int16_t x, int16_t y) {
    Chunk& c = s.pools.chunks.emplace(ChunkCoord(x, y), s, ChunkCoord(x, y));
    c.terrain.fill(Terrain::Land);
    return c;
  }
  void set(int x, int y, Terrain t) {
    Chunk& c = *s.pools.chunks.find(CellCoord(x, y).chunkCoord());
    c.terrain[size_t(c.terrainIndex(CellCoord(x, y)))] = t;
  }
  int bevels(int x, int y) {
    const Chunk& c = *s.pools.chunks.find(CellCoord(x, y).chunkCoord());
    return cellBevels(s, c, c.terrainIndex(CellCoord(x, y)), out);
  }
};

TEST_F(BevelTest, HillUpAndRightOfALandCellGivesAHillTriangleInItsTopRightCorner) {
  chunk(0, 0);
  set(5, 4, Terrain::Hill);
  set(6, 5, Terrain::Hill);
  ASSERT_EQ(bevels(5, 5), 1);
  EXPECT_EQ(out[0].terrain, Terrain::Hill);
  // The corner (6, 5) with legs of 0.2 down and left, grown by 0.01 from the centroid.
  Triangle expect = Triangle(P2(fixed(6), fixed(5)), P2(fixed(6), fixed::from_raw_value(5 * 65536 + 13107)),
                             P2(fixed::from_raw_value(6 * 65536 - 13107), fixed(5)))
                        .grow(fixed::from_raw_value(655));
  EXPECT_EQ(out[0].triangle._p0, expect._p0);
  EXPECT_EQ(out[0].triangle._p1, expect._p1);
  EXPECT_EQ(out[0].triangle._p2, expect._p2);
  EXPECT_GT(out[0].triangle._p0.x, fixed(6));  // grown outward past the corner
}

TEST_F(BevelTest, NoTriangleUnlessBothNeighboursShareATerrainOtherThanTheCells) {
  struct Case {
    const char* what;
    Terrain cell, up, right;
    int bevels;
  };
  const Case cases[] = {
      {"only up is Hill", Terrain::Land, Terrain::Hill, Terrain::Land, 0},
      {"only right is Hill", Terrain::Land, Terrain::Land, Terrain::Hill, 0},
      // Only its bottom-left corner, where Land lies on both sides.
      {"the cell is Hill too", Terrain::Hill, Terrain::Hill, Terrain::Hill, 1},
      {"up Hill, right Valley", Terrain::Land, Terrain::Hill, Terrain::Valley, 0},
      {"both Valley", Terrain::Land, Terrain::Valley, Terrain::Valley, 1},
  };
  for (const Case& c : cases) {
    s.pools.chunks.clear();
    chunk(0, 0);
    set(5, 5, c.cell);
    set(5, 4, c.up);
    set(6, 5, c.right);
    EXPECT_EQ(bevels(5, 5), c.bevels) << c.what;
  }
}

TEST_F(BevelTest, AllFourCornersOfACellSurroundedByOneOtherTerrain) {
  chunk(0, 0);
  for (auto [x, y] : {std::pair{5, 4}, {6, 5}, {5, 6}, {4, 5}}) set(x, y, Terrain::Crater);
  ASSERT_EQ(bevels(5, 5), 4);
  // top right, bottom right, bottom left, top left
  EXPECT_GT(out[0].triangle._p0.x, fixed(5.9));
  EXPECT_LT(out[0].triangle._p0.y, fixed(5.1));
  EXPECT_GT(out[1].triangle._p0.y, fixed(5.9));
  EXPECT_LT(out[2].triangle._p0.x, fixed(5.1));
  EXPECT_LT(out[3].triangle._p0.y, fixed(5.1));
}

TEST_F(BevelTest, NeighboursAcrossChunkEdgesAreReadAndMissingChunksCountAsTheCellsOwn) {
  chunk(-1, -1);
  chunk(0, -1);
  // Cell (-1, -1) is the bottom-right corner of chunk (-1, -1); right of it
  // is chunk (0, -1), below it chunk (-1, 0), which was never made.
  set(0, -1, Terrain::Hill);
  EXPECT_EQ(bevels(-1, -1), 0);
  EXPECT_FALSE(s.pools.chunks.has(ChunkCoord(-1, 0)));  // looked up, never made
  chunk(-1, 0);
  set(-1, 0, Terrain::Hill);
  ASSERT_EQ(bevels(-1, -1), 1);
  EXPECT_EQ(out[0].terrain, Terrain::Hill);
}

TEST_F(BevelTest, ABevelReachingPastTheMoonsRimIsDropped) {
  g.moon = Circle(P2(), fixed(8));
  chunk(0, 0);
  set(5, 4, Terrain::Hill);
  set(6, 5, Terrain::Hill);
  EXPECT_EQ(bevels(5, 5), 1);  // corner (6, 5) lies 7.8 from the centre
  set(6, 5, Terrain::Land);
  set(5, 4, Terrain::Land);
  set(6, 4, Terrain::Hill);
  set(7, 5, Terrain::Hill);
  EXPECT_EQ(bevels(6, 5), 0);  // corner (7, 5) lies 8.6 from it
}

struct GroundTest : HeadlessGui {
  void SetUp() override {
    HeadlessGui::SetUp();
    ImGui::GetStyle().AntiAliasedFill = false;  // three vertices a triangle
    Game& g = newGame();
    g.moon = Circle(P2(), fixed(300));
    theme.defaults();
    Chunk& c = g.surface.pools.chunks.emplace(ChunkCoord(0, 0), g.surface, ChunkCoord(0, 0));
    c.terrain.fill(Terrain::Land);
    c.terrain[5 * 32 + 6] = Terrain::Hill;
    c.terrain[4 * 32 + 5] = Terrain::Hill;
  }
  void TearDown() override {
    game.reset();
    HeadlessGui::TearDown();
  }
  // Vertices the ground section adds at a zoom.
  int vertices(float zoom) {
    game->zoom = zoom;
    int n = 0;
    frame([&] {
      ImGui::PushProjection(ImVec2(1920, 1080), zoom);
      ImDrawList* list = ImGui::GetWindowDrawList();
      int before = list->VtxBuffer.Size;
      Box view(P2(fixed(-zoom), fixed(-zoom)), P2(fixed(zoom), fixed(zoom)));
      drawGround(game->surface, view, P2());
      n = list->VtxBuffer.Size - before;
      ImGui::PopProjection();
    });
    return n;
  }
};

TEST_F(GroundTest, BevelsAreDrawnOnlyBelowZoomHundred) {
  // Each lone Hill cell is rounded at its four corners, and the Land corner
  // between them is cut from both sides: ten triangles of three vertices.
  EXPECT_EQ(vertices(99.9f) - vertices(100), 30);
  EXPECT_EQ(vertices(100), vertices(200));
}

TEST_F(GroundTest, DebugGridsAddOutlines) {
  int plain = vertices(50);
  debugSwitches.chunks = true;
  debugSwitches.regions = true;
  int withGrids = vertices(50);
  debugSwitches = {};
  EXPECT_GT(withGrids, plain);
}

}  // namespace
