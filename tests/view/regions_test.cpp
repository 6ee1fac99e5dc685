// Region textures: where a chunk's texels land, one texture replacement per
// touched region, the moon's rim, and the site chunk lists.

#include <gtest/gtest.h>

#include <vector>

#include "content/game.h"
#include "content/new-game.h"
#include "view/regions.h"
#include "view/theme.h"
#include "world/surface.h"

namespace {

// Texture calls recorded instead of made.
struct TextureLog {
  // Ids in the order of the calls, so a test can check both how often a texture was made and which
  // one was dropped.
  std::vector<uint64_t> created, removed, nearest;
  uint64_t next = 100;
};
// Global because the fakes are plain functions and cannot reach the fixture; the fixture's
// constructor empties it for each test.
TextureLog textureLog;

uint64_t fakeCreate(uint64_t w, uint64_t h, std::span<const uint32_t> pixels) {
  EXPECT_EQ(w, 1024u);
  EXPECT_EQ(h, 1024u);
  EXPECT_EQ(pixels.size(), 1024u * 1024u);
  textureLog.created.push_back(textureLog.next);
  return textureLog.next++;
}
void fakeRemove(uint64_t id) { textureLog.removed.push_back(id); }
void fakeNearest(uint64_t id) { textureLog.nearest.push_back(id); }

struct RegionsTest : ::testing::Test {
  Game& g = newGame();
  Surface& s = g.surface;
  // Member initialisers run before the constructor's body, so this holds the calls as they were
  // before the fakes go in.
  RegionTextureCalls saved = regionTextureCalls;

  RegionsTest() {
    // Wide enough for the chunks painted here: the far corner of chunk (31, 31) is (1024, 1024),
    // about 1448 from the centre.
    g.moon = Circle(P2(), fixed(1500));
    theme.defaults();
    textureLog = {};
    regionTextureCalls = {fakeCreate, fakeRemove, fakeNearest};
  }
  ~RegionsTest() override {
    regionTextureCalls = saved;
    game.reset();
  }

  // A chunk of one terrain waiting to be painted.
  Chunk& chunk(int16_t x, int16_t y, Terrain t = Terrain::Hill) {
    Chunk& c = s.pools.chunks.emplace(ChunkCoord(x, y), s, ChunkCoord(x, y));
    c.terrain.fill(t);
    // Rebuilding paints the chunks in this set and then empties it, so a chunk not entered here
    // would leave no texels.
    s.rebuild.chunks.insert(Handle<Chunk>(&c));
    return c;
  }
  static uint32_t texel(const Surface::Region& r, int u, int v) { return (*r.pixels)[size_t(v) * 1024 + size_t(u)]; }
};

TEST_F(RegionsTest, ChunkMinusOneMinusOnePaintsTheLastTexelsOfRegionMinusOneMinusOne) {
  chunk(-1, -1);
  s.rebuildRegions();
  ASSERT_EQ(s.regions.size(), 1u);
  const Surface::Region* r = s.regions.find(RegionCoord(-1, -1));
  ASSERT_NE(r, nullptr);
  uint32_t hill = theme.color(Terrain::Hill);
  ASSERT_NE(hill, 0u);
  // A chunk is 32 cells wide, so chunk -1 fills texels 1024 - 32 = 992 to 1023 of its region.
  // Texel 991 belongs to the chunk before and stays 0.
  EXPECT_EQ(texel(*r, 992, 992), hill);
  EXPECT_EQ(texel(*r, 1023, 1023), hill);
  EXPECT_EQ(texel(*r, 1023, 992), hill);
  EXPECT_EQ(texel(*r, 991, 1023), 0u);
  EXPECT_EQ(texel(*r, 1023, 991), 0u);
  EXPECT_TRUE(s.rebuild.chunks.empty());
}

TEST_F(RegionsTest, TwoChunksOfOneRegionReplaceItsTextureOnce) {
  chunk(0, 0);
  s.rebuildRegions();
  ASSERT_EQ(textureLog.created.size(), 1u);
  uint64_t first = textureLog.created[0];
  EXPECT_EQ(s.regions.find(RegionCoord(0, 0))->texture, first);

  chunk(1, 0, Terrain::Valley);
  chunk(0, 1, Terrain::Valley);
  s.rebuildRegions();
  EXPECT_EQ(textureLog.created.size(), 2u);
  EXPECT_EQ(textureLog.removed, std::vector<uint64_t>{first});
  EXPECT_EQ(textureLog.nearest, textureLog.created);
  EXPECT_EQ(std::vector<uint64_t>(g.textures.begin(), g.textures.end()), std::vector<uint64_t>{textureLog.created[1]});
  const Surface::Region& r = *s.regions.find(RegionCoord(0, 0));
  // The hill from the first rebuild is still there: the region keeps its pixels, and the new
  // texture is made from old and new chunks together.
  EXPECT_EQ(texel(r, 0, 0), theme.color(Terrain::Hill));
  EXPECT_EQ(texel(r, 32, 0), theme.color(Terrain::Valley));
  EXPECT_EQ(texel(r, 0, 32), theme.color(Terrain::Valley));
}

TEST_F(RegionsTest, EachTouchedRegionGetsOneTextureAndTheGameOwnsOneNamePerRegion) {
  chunk(-1, 0);
  chunk(0, 0);
  // Chunk 31 is the last of region 0 and chunk 32 the first of region 1, while chunk -1 must round
  // down to region -1. Four chunks thus touch three regions.
  chunk(31, 31);
  chunk(32, 0);
  s.rebuildRegions();
  EXPECT_EQ(textureLog.created.size(), 3u);
  EXPECT_EQ(g.textures.size(), 3u);
  for (RegionCoord rc : {RegionCoord(-1, 0), RegionCoord(0, 0), RegionCoord(1, 0)})
    EXPECT_TRUE(g.textures.has(s.regions.find(rc)->texture)) << rc.x << "," << rc.y;
}

TEST_F(RegionsTest, CellsOffTheMoonStayTransparent) {
  g.moon = Circle(P2(), fixed(10));
  chunk(0, 0);
  s.rebuildRegions();
  const Surface::Region& r = *s.regions.find(RegionCoord(0, 0));
  EXPECT_NE(texel(r, 0, 0), 0u);
  // The far corner of this cell, (7, 7), is about 9.9 from the centre, just inside the radius of
  // 10.
  EXPECT_NE(texel(r, 6, 6), 0u);
  EXPECT_EQ(texel(r, 9, 9), 0u);  // its far corner lies outside the rim
  EXPECT_EQ(texel(r, 31, 0), 0u);
}

TEST_F(RegionsTest, SiteListsFollowTheChunksAndSkipAPitAtTheOrigin) {
  // 6554 raw is about 0.1, so the pit is not exactly at the origin but still counts as none, and
  // this chunk stays off the pit list.
  chunk(0, 0).pitSite = {P2(fixed::from_raw_value(6554), fixed(0))};
  Chunk& b = chunk(1, 0);
  b.pitSite = {P2(fixed(40), fixed(10))};
  b.crystalSite = {Beam::Green, P2(fixed(40), fixed(20))};
  Chunk& c = chunk(-1, 0);
  c.mineSite = {g.findItem("machine"), P2(fixed(-10), fixed(10)), 1};
  // With the set emptied nothing is painted, which shows that the site lists are built from the
  // chunks themselves and not from those waiting.
  s.rebuild.chunks.clear();
  s.rebuildRegions();  // nothing to paint: only the lists
  EXPECT_TRUE(textureLog.created.empty());
  EXPECT_EQ(s.indexes.pitChunks, std::vector<Handle<Chunk>>{Handle<Chunk>(&b)});
  EXPECT_EQ(s.indexes.crystalChunks, std::vector<Handle<Chunk>>{Handle<Chunk>(&b)});
  EXPECT_EQ(s.indexes.mineChunks, std::vector<Handle<Chunk>>{Handle<Chunk>(&c)});
}

}  // namespace
