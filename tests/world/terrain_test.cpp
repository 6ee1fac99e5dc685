/*
 * Checks how the world is generated: key packing, crater placement, ground from noise, site draws
 * and the scan that queues chunks. Many cases compare the surface's result with a plainer second
 * computation, such as groundOf for the noise and singlePass for the craters. TerrainTest gives
 * each case its own game and surface; ground and sites follow game.seed, while craters follow the
 * surface's seed. Cases that need another moon size set game.moon before the calls that read it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

#include "content/game.h"
#include "content/item.h"
#include "foundation/materialize.h"
#include "foundation/workers.h"
#include "geometry/geometry-test-util.h"
#include "world/query.h"
#include "world/scan.h"
#include "world/surface.h"
#include "world/terrain.h"

namespace {

fixed thousandths(int n) { return fixed(n) / fixed(1000); }

using Raw = std::tuple<long long, long long, long long>;
// Raw integers make the comparison exact, and comparing whole vectors also checks the order of the
// craters.
std::vector<Raw> raws(const std::vector<Circle>& cs) {
  std::vector<Raw> out;
  for (const Circle& c : cs) out.emplace_back(c._c.x.raw_value(), c._c.y.raw_value(), c._r.raw_value());
  return out;
}

// The ground the terrain noise alone gives a cell.
Terrain groundOf(int64_t seed, CellCoord c) {
  OpenSimplex<fixed> n;
  n.reseed(seed);
  // The last two arguments are the persistence and the scale: raw 32768 is 0.5, and raw 655 is 655
  // / 65536, just under 0.01.
  fixed v = n.noise(fixed(c.x), fixed(c.y), fixed(0), 4, fixed::from_raw_value(32768), fixed::from_raw_value(655));
  // Both comparisons are strict, so a value of exactly 0.25 or -0.25 is Land.
  return v > fixed(0.25) ? Terrain::Hill : v < fixed(-0.25) ? Terrain::Valley : Terrain::Land;
}

// The crater pass as plainly as it can be written: one thread, the cell walk
// of the query itself.
std::vector<Circle> singlePass(const CraterField& f, const Circle& area) {
  // Craters come out in the order of the cell walk, and the tests hold the threaded pass to that
  // same order.
  std::vector<Circle> out;
  for (CellCoord c : queryCellCoords(Shape(area)))
    if (craterNoise(f, c) > fixed(f.threshold)) out.push_back(craterAt(c, f.minRadius, f.maxRadius));
  return out;
}

} // namespace

// x fills the low half of the key and y the high half, 16 bits each for a chunk and 32 for a cell.
// Chunk (1, 2) gives 2 * 65536 + 1 = 0x00020001. A negative x must not spill its sign into the y
// half, so (-1, 0) is 65535.
TEST(TerrainKeys, ChunkAndCellKeysAreTwosComplementHalves) {
  struct {
    ChunkCoord at;
    uint32_t key;
  } chunks[] = {{{0, 0}, 0}, {{-1, 0}, 65535u}, {{0, -1}, 65535u * 65536u}, {{1, 2}, 0x00020001u}, {{-1, -1}, 0xFFFFFFFFu}};
  for (auto& t : chunks) EXPECT_EQ(chunkKey(t.at), t.key) << t.at;

  struct {
    CellCoord at;
    uint64_t key;
  } cells[] = {{{0, 0}, 0}, {{-1, 2}, 0x00000002FFFFFFFFull}, {{3, -1}, 0xFFFFFFFF00000003ull}, {{-1000, 999}, 0x000003E7FFFFFC18ull}};
  for (auto& t : cells) EXPECT_EQ(cellKey(t.at), t.key) << t.at;
}

TEST(TerrainCraters, RadiusFromDrawnFraction) {
  // The radius is f * f * 32, but at least 5, with 16 fractional bits. A fraction of 0.5 gives
  // 0.25 * 32 = 8. At 0.395 the product is about 4.99 and is raised to 5; at 0.396 it is about
  // 5.02 and stands.
  struct {
    int fraction;  // thousandths
    long long raw;
  } cases[] = {{0, 5 << 16}, {395, 5 << 16}, {396, 328864}, {500, 8 << 16}, {999, 2092928}};
  for (auto& c : cases) EXPECT_EQ(craterRadius(thousandths(c.fraction), 5, 32).raw_value(), c.raw) << c.fraction;
}

// The float parameters lose what is finer than 1/65536: 0.9 * 65536 = 58982.4 becomes 58982.
// Another rounding would shift the noise or the threshold and so could change which cells get
// craters.
TEST(TerrainCraters, FieldParametersEnterAsFixed) {
  CraterField f;
  EXPECT_EQ(fixed(f.persistence).raw_value(), 58982);
  EXPECT_EQ(fixed(f.scale).raw_value(), 45875);
  EXPECT_EQ(fixed(f.threshold).raw_value(), 29491);
}

TEST(TerrainSites, SiteCellKeepsItsMarginAndDrawsXFirst) {
  const ChunkCoord at(-3, 5);
  struct {
    int radius, lo, hi;  // cells of the chunk on each axis
  } cases[] = {{2, 2, 29}, {3, 3, 28}};
  for (auto& c : cases) {
    // 99 and -1 lie outside the offsets 0 to 31, so the first cell drawn replaces them all.
    int lox = 99, hix = -1, loy = 99, hiy = -1;
    for (uint64_t s = 0; s < 4000; ++s) {
      // Two generators with the same seed: siteCell draws from g, and h repeats the draws here, x
      // before y. Drawing y first would swap the two offsets and fail the comparison.
      prng g(s), h(s);
      CellCoord cell = siteCell(at, fixed(c.radius), g);
      // A radius of 2 leaves 32 - 4 = 28 choices, offsets 2 to 29; a radius of 3 leaves 26,
      // offsets 3 to 28.
      int span = 32 - 2 * c.radius;
      int x = 32 * at.x + c.radius + choose(h, span);
      int y = 32 * at.y + c.radius + choose(h, span);
      ASSERT_EQ(cell, CellCoord(x, y));
      lox = std::min(lox, x - 32 * at.x), hix = std::max(hix, x - 32 * at.x);
      loy = std::min(loy, y - 32 * at.y), hiy = std::max(hiy, y - 32 * at.y);
    }
    EXPECT_EQ(lox, c.lo);
    EXPECT_EQ(hix, c.hi);
    EXPECT_EQ(loy, c.lo);
    EXPECT_EQ(hiy, c.hi);
  }
}

// A world on a small moon, so that whole-moon passes stay quick.
struct TerrainTest : ::testing::Test {
  // Members are destroyed in reverse order, so the surface goes before the game it was built on.
  Game game;
  std::unique_ptr<Surface> surface;
  Item ores[3];

  TerrainTest() {
    game.seed = 1234567;
    game.moon = Circle(P2(), fixed(160));
    for (Item& ore : ores) game.ores.insert(Handle<Item>(ore));
    // This seed differs from game.seed, so code that took the wrong one of the two would give
    // other ground or craters.
    surface = std::make_unique<Surface>(game, 987654);
  }
};

TEST_F(TerrainTest, ChunkIsMadeOnceAndQueuedForDrawingOnce) {
  Chunk& a = surface->chunkAt({1, -2});
  Chunk& b = surface->chunkAt({1, -2});
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(a.at, ChunkCoord(1, -2));
  EXPECT_EQ(surface->pools.chunks.size(), 1u);
  ASSERT_EQ(surface->rebuild.chunks.size(), 1u);
  EXPECT_EQ(&*surface->rebuild.chunks.front(), &a);
}

TEST_F(TerrainTest, CellOnACraterRimTakesItsGroundFromTheNoise) {
  surface->craters = {Circle(pt(10.5, 10.5), fixed(3))};
  // The craters were assigned by hand, so their index must be rebuilt before chunkAt makes ground
  // from it.
  surface->craterIndex.rebuild(surface->craters);
  Chunk& c = surface->chunkAt({0, 0});
  // Cell (12, 10) has its centre at (12.5, 10.5), 2 from the crater's centre and well inside the
  // radius of 3.
  EXPECT_EQ(c.terrain[size_t(c.terrainIndex({10, 10}))], Terrain::Crater);
  EXPECT_EQ(c.terrain[size_t(c.terrainIndex({12, 10}))], Terrain::Crater);
  // (13.5, 10.5) lies exactly on the rim.
  EXPECT_EQ(c.terrain[size_t(c.terrainIndex({13, 10}))], groundOf(game.seed, {13, 10}));
  // A step of 37 goes one row down and five cells across, or two rows down when it wraps, so the
  // samples spread over both axes.
  for (int i = 0; i < 1024; i += 37) {
    CellCoord cell(i % 32, i / 32);
    bool inside = contains(Shape(surface->craters[0]), cellCentre(cell));
    EXPECT_EQ(c.terrain[size_t(i)], inside ? Terrain::Crater : groundOf(game.seed, cell)) << cell;
  }
}

// The octaves stop where the rest could no longer change the kind of ground;
// every cell still gets what the full sum of four gives.
TEST_F(TerrainTest, EveryCellTakesTheGroundOfTheFullNoiseSum) {
  for (int64_t seed : {int64_t(1234567), int64_t(-42)}) {
    game.seed = seed;
    // Counted by Terrain value. No craters have been generated in this case, so the Crater count
    // stays 0 and is not checked below.
    int kinds[4] = {};
    for (int y = -30; y <= 30; y += 10)
      for (int x = -30; x <= 30; x += 10) {
        // Built directly rather than through chunkAt, so the chunk is neither kept in the pool nor
        // queued for drawing.
        Chunk c(*surface, ChunkCoord(int16_t(x), int16_t(y)));
        c.generateTerrain();
        for (int i = 0; i < 1024; i++) {
          CellCoord cell(32 * x + i % 32, 32 * y + i / 32);
          ASSERT_EQ(c.terrain[size_t(i)], groundOf(seed, cell)) << seed << " " << cell;
          kinds[int(c.terrain[size_t(i)])]++;
        }
      }
    EXPECT_GT(kinds[int(Terrain::Land)], 0);
    EXPECT_GT(kinds[int(Terrain::Valley)], 0);
    EXPECT_GT(kinds[int(Terrain::Hill)], 0);
  }
}

TEST_F(TerrainTest, ChunkOffTheMoonGetsTerrainButNoSites) {
  // Chunk 40 starts at cell 32 * 40 = 1280, far beyond the moon's radius of 160.
  Chunk& c = surface->chunkAt({40, 0});
  for (int i : {0, 500, 1023}) EXPECT_EQ(c.terrain[size_t(i)], groundOf(game.seed, {1280 + i % 32, i / 32}));
  EXPECT_EQ(c.crystalSite.beam, Beam::None);
  EXPECT_FALSE(c.mineSite.item);
  EXPECT_EQ(c.pitSite.pos, P2());
}

// Sites of every chunk of the full moon, drawn without terrain.
TEST_F(TerrainTest, SitesFollowTheirDrawsAndKeepTheirMargins) {
  game.moon = Circle(P2(), fixed(1000));
  int crystals = 0, mines = 0, pits = 0;
  for (ChunkCoord at : queryChunkCoords(Shape(game.moon))) {
    Chunk c(*surface, at);
    c.generateCrystalSite();
    c.generateMineSite();
    c.generatePitSite();
    bool on = at.onMoon(game.moon);
    // Each kind of site has its own generator, seeded with game.seed times the kind's multiplier
    // plus the chunk's key. The first draw modulo 1000 decides whether the site exists: below 5
    // for a crystal, 20 for a mine and 3 for a pit, so a mine comes up in about 2 percent of
    // chunks.
    auto first = [&](uint64_t mul) { return prng(uint64_t(game.seed) * mul + chunkKey(at))() % 1000; };
    // True when the position is the centre of a cell at least margin cells away from the chunk's
    // edges; a margin of 2 allows offsets 2 to 29.
    auto inner = [&](P2 pos, int margin) {
      int x = cellOf(pos.x) - 32 * at.x, y = cellOf(pos.y) - 32 * at.y;
      return x >= margin && x <= 31 - margin && y >= margin && y <= 31 - margin &&
             pos == cellCentre(CellCoord(pos));
    };

    bool crystal = c.crystalSite.beam != Beam::None;
    ASSERT_EQ(crystal, on && first(1000) < 5) << at;
    if (crystal) {
      ++crystals;
      EXPECT_TRUE(inner(c.crystalSite.pos, 2)) << at;
      EXPECT_TRUE(c.crystalSite.beam == Beam::Red || c.crystalSite.beam == Beam::Green ||
                  c.crystalSite.beam == Beam::Blue);
    } else {
      EXPECT_EQ(c.crystalSite.pos, P2());
    }

    bool mine = bool(c.mineSite.item);
    ASSERT_EQ(mine, on && first(3000) < 20) << at;
    if (mine) {
      ++mines;
      EXPECT_TRUE(inner(c.mineSite.pos, 3)) << at;
      EXPECT_GE(c.mineSite.rate, 5);
      EXPECT_LE(c.mineSite.rate, 9);
    } else {
      EXPECT_EQ(c.mineSite.rate, 1);
    }

    // A pit has no flag of its own, so the default position means there is none. A real pit cannot
    // be mistaken for that, because it stands at a cell centre and never at the origin.
    bool pit = c.pitSite.pos != P2();
    ASSERT_EQ(pit, on && first(4000) < 3) << at;
    if (pit) {
      ++pits;
      EXPECT_TRUE(inner(c.pitSite.pos, 3)) << at;
    }
  }
  // Without at least one site of each kind, the checks inside the branches would have passed
  // without running.
  EXPECT_GT(crystals, 0);
  EXPECT_GT(mines, 0);
  EXPECT_GT(pits, 0);
}

TEST_F(TerrainTest, WithoutOresNoMineSitesAndTheOtherSitesStay) {
  game.moon = Circle(P2(), fixed(1000));
  std::vector<ChunkCoord> at = custom::ranges::materialize<ChunkCoord>(queryChunkCoords(Shape(game.moon)));
  std::vector<Chunk> with, without;
  for (ChunkCoord a : at) {
    // Adding to the vector can move the chunks, so the reference from emplace_back is good only
    // until the next one is added.
    with.emplace_back(*surface, a).generateCrystalSite();
    with.back().generatePitSite();
  }
  // Both vectors follow the order of at, so entries with the same index are the same chunk, made
  // with ores and without.
  game.ores.clear();
  for (ChunkCoord a : at) {
    Chunk& c = without.emplace_back(*surface, a);
    c.mineSite.item = Handle<Item>(ores[0]);  // an old site is cleared
    c.generateCrystalSite();
    c.generateMineSite();
    c.generatePitSite();
  }
  for (size_t i = 0; i < at.size(); ++i) {
    EXPECT_FALSE(without[i].mineSite.item);
    EXPECT_EQ(without[i].crystalSite.beam, with[i].crystalSite.beam);
    EXPECT_EQ(without[i].crystalSite.pos, with[i].crystalSite.pos);
    EXPECT_EQ(without[i].pitSite.pos, with[i].pitSite.pos);
  }
}

TEST_F(TerrainTest, CratersComeFromTheSeedAndTheirRadiiFromTheCell) {
  surface->generateCraters();
  // A copy, because the later calls replace surface->craters.
  std::vector<Circle> first = surface->craters;
  ASSERT_FALSE(first.empty());
  // Centred on its cell; the radius is drawn from the cell alone.
  for (const Circle& c : first) {
    CellCoord cell(c._c);
    EXPECT_EQ(c._c, cellCentre(cell));
    // No world seed enters here: the seed decides which cells get a crater, and the cell alone
    // decides how large it is.
    prng g(cellKey(cell));
    fixed f = choose<fixed>(g);
    EXPECT_EQ(c._r, std::max(fixed(5), f * f * 32)) << cell;
    EXPECT_GE(c._r, fixed(5));
    EXPECT_LT(c._r, fixed(32));
  }
  // Every cell of the grown moon is walked, and only those.
  Circle area = game.moon.grow(fixed(64));
  // The moon is grown because a crater centred outside it can still reach in.
  EXPECT_EQ(raws(first), raws(singlePass(surface->craterField, area)));

  surface->generateCraters();
  EXPECT_EQ(raws(surface->craters), raws(first));

  // generateCraters reads the seed at each call, so changing it is enough to get other craters.
  surface->seed += 1;
  surface->generateCraters();
  EXPECT_NE(raws(surface->craters), raws(first));
}

TEST_F(TerrainTest, BucketsFindWhatTheCraterQueryFinds) {
  surface->generateCraters();
  std::vector<Circle> near;
  size_t found = 0;
  // Centres lie within about 64 of the moon and radii stay below 32, so craters reach some 96
  // beyond it; growing by 100 takes in the chunks they touch.
  for (ChunkCoord at : queryChunkCoords(Shape(game.moon.grow(fixed(100))))) {
    // near is reused from chunk to chunk, so the call has to replace its contents; leftovers from
    // the previous chunk would fail the comparison.
    cratersOverlapping(surface->craterIndex, surface->craters, at, near);
    auto expected = custom::ranges::materialize<Circle>(surface->queryCraters(Shape(at.box())));
    ASSERT_EQ(raws(near), raws(expected)) << at;
    found += near.size();
  }
  EXPECT_GT(found, surface->craters.size());  // craters reach across chunk borders
}

TEST_F(TerrainTest, SameSeedsGiveTheSameWorld) {
  const ChunkCoord at[] = {{0, 0}, {-2, 3}, {4, -1}, {-5, -5}};
  struct Made {
    std::vector<Raw> craters;
    std::vector<Chunk> chunks;
  };
  auto build = [&] {
    surface->generateCraters();
    Made m{raws(surface->craters), {}};
    // push_back copies the chunk, which is needed because the surface that owns it is destroyed
    // before the second build.
    for (ChunkCoord a : at) m.chunks.push_back(surface->chunkAt(a));
    return m;
  };
  Made one = build();
  int64_t seed = surface->seed;
  surface.reset();
  surface = std::make_unique<Surface>(game, seed);
  Made two = build();

  EXPECT_EQ(one.craters, two.craters);
  bool anyCrater = false;
  for (size_t i = 0; i < one.chunks.size(); ++i) {
    const Chunk &a = one.chunks[i], &b = two.chunks[i];
    EXPECT_EQ(a.terrain, b.terrain) << at[i];
    EXPECT_EQ(a.crystalSite.beam, b.crystalSite.beam);
    EXPECT_EQ(a.mineSite.pos, b.mineSite.pos);
    EXPECT_EQ(a.pitSite.pos, b.pitSite.pos);
    // Makes sure the compared ground holds craters at all; otherwise the terrain check would cover
    // the noise alone.
    anyCrater |= std::count(a.terrain.begin(), a.terrain.end(), Terrain::Crater) > 0;
  }
  EXPECT_TRUE(anyCrater);
}

TEST(TerrainCratersThread, BandsOnTheCrewEqualOnePass) {
  CraterField f;
  f.noise.reseed(99);
  f.threshold = 0.3f;  // more craters to compare
  workers crew;
  crew.spawn(4);
  // Round the origin the doubled cells of the higher octaves mostly lie in
  // the area; off it only some do.
  for (const Circle& area : {Circle(pt(37.25, -11), fixed(90)), Circle(pt(150.5, 40), fixed(70))}) {
    const std::vector<Raw> plain = raws(singlePass(f, area));
    ASSERT_GT(plain.size(), 50u);
    // Neither the number of rows in a band nor the crew may change the result or its order. The
    // circles span about 180 and 140 rows, so 1000 puts the whole area in one band; a null crew
    // must give the same list.
    for (int rows : {1, 5, 16, 1000}) {
      EXPECT_EQ(raws(placeCraters(f, area, &crew, rows)), plain) << rows;
      EXPECT_EQ(raws(placeCraters(f, area, nullptr, rows)), plain) << rows;
    }
  }
}

TEST(TerrainCraterBound, NoChoiceOfGradientsLiftsAPlaneSampleToTheBound) {
  // The most a sample at (x, y, 0) can be: every vertex within reach
  // contributing attn^4 times its largest dot product with any of the 24
  // gradients (11 along the longest offset, 4 along the others), over 103.
  auto most = [](double x, double y) {
    // The stretch and squish constants of three-dimensional OpenSimplex noise, which take a point
    // to its lattice and back.
    const double stretch = -1.0 / 6, squish = 1.0 / 3;
    double s = (x + y) * stretch;
    int xb = int(std::floor(x + s)), yb = int(std::floor(y + s)), zb = int(std::floor(s));
    double sum = 0;
    // Six steps on each axis give 216 vertices around the base cell; those too far away to
    // contribute are skipped below.
    for (int a = -2; a <= 3; ++a)
      for (int b = -2; b <= 3; ++b)
        for (int c = -2; c <= 3; ++c) {
          int vx = xb + a, vy = yb + b, vz = zb + c;
          double q = (vx + vy + vz) * squish;
          double d[3] = {std::abs(x - vx - q), std::abs(y - vy - q), std::abs(-vz - q)};
          double attn = 2 - d[0] * d[0] - d[1] * d[1] - d[2] * d[2];
          if (attn <= 0) continue;
          // In ascending order d[2] is the longest offset, which takes the gradient's large
          // component of 11.
          std::sort(std::begin(d), std::end(d));
          sum += attn * attn * attn * attn * (11 * d[2] + 4 * d[1] + 4 * d[0]);
        }
    return sum / 103;
  };
  // The plane's pattern of cells repeats every (1, -1) and (0, 6), so
  // x in [0, 1) and y in [0, 6) cover it; the grid's steepest step bounds
  // what lies between its points (no point is farther than h from one).
  const int perUnit = 128;
  const double h = 1.0 / perUnit;
  double top = 0, steepest = 0;
  for (int i = 0; i <= perUnit; ++i) {
    double prev = most(i * h, 0);
    for (int j = 0; j <= 6 * perUnit; ++j) {
      // v - prev measures the slope along y, and across - v the slope along x.
      double v = most(i * h, j * h), across = most(i * h + h, j * h);
      top = std::max(top, v);
      steepest = std::max({steepest, std::abs(v - prev) / h, std::abs(across - v) / h});
      prev = v;
    }
  }
  EXPECT_GT(top, 0.9);  // the bound is close, not loose
  EXPECT_LT(top + steepest * h, double(planeNoiseBound));

  // And the noise itself, for many seeds and points, stays inside it.
  OpenSimplexNoise::Noise<fixed> n;
  prng g(5);
  for (int seed = 0; seed < 20; ++seed) {
    n.reseed(seed * 7919 - 40);
    for (int k = 0; k < 5000; ++k) {
      // A raw value from -2^25 up to just under 2^25 is a coordinate from -512 to just under 512.
      fixed x = fixed::from_raw_value(int64_t(g.next() % (1u << 26)) - (1 << 25));
      fixed y = fixed::from_raw_value(int64_t(g.next() % (1u << 26)) - (1 << 25));
      ASSERT_LT(abs(n.eval(x, y, fixed(0))), planeNoiseBound) << seed << " " << x << " " << y;
    }
  }
}

TEST_F(TerrainTest, ScanQueuesTheNextRingFirst) {
  game.moon = Circle(P2(), fixed(1000));
  // These four chunks form a block round the origin, so the nearest chunks still to be made are
  // the eight that share an edge with it.
  for (ChunkCoord a : {ChunkCoord(-1, -1), ChunkCoord(-1, 0), ChunkCoord(0, -1), ChunkCoord(0, 0)}) surface->chunkAt(a);
  surface->scanTerrain();
  const auto& jobs = surface->chunkJobs;
  ASSERT_GE(jobs.size(), 8u);
  std::vector<ChunkCoord> ring(jobs.begin(), jobs.begin() + 8);
  // The eight centroids are equally far from the origin, so their order among themselves is left
  // open and both lists are sorted.
  std::sort(ring.begin(), ring.end());
  std::vector<ChunkCoord> expected = {{-1, -2}, {0, -2}, {-2, -1}, {1, -1}, {-2, 0}, {1, 0}, {-1, 1}, {0, 1}};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ring, expected);
  for (size_t i = 1; i < jobs.size(); ++i)
    ASSERT_LE(distance(P2(), jobs[i - 1].centroid()), distance(P2(), jobs[i].centroid())) << i;
  for (ChunkCoord made : surface->pools.chunks.keys())
    EXPECT_EQ(std::count(jobs.begin(), jobs.end(), made), 0);
  // The moon's area is about 3068 chunks (pi * 1000 * 1000 / 1024), and the chunks crossed by the
  // rim add somewhat to that.
  EXPECT_GT(jobs.size(), 3000u);
  EXPECT_LT(jobs.size(), 3300u);
  ASSERT_FALSE(game.log.empty());
  EXPECT_EQ(game.log.back().text, "Scanning...");
  EXPECT_EQ(game.log.back().stamp, game.tick);
}

TEST_F(TerrainTest, ScanQueuesChunksAcrossTheRimButNotThoseTouchingIt) {
  game.moon = Circle(P2(), fixed(64));
  surface->scanTerrain();
  const auto& jobs = surface->chunkJobs;
  // A count of exactly 1 also catches a chunk that was queued twice.
  auto queued = [&](ChunkCoord c) { return std::count(jobs.begin(), jobs.end(), c) == 1; };
  // Chunk (1, 1) runs from (32, 32) to (64, 64): its near corner is about 45 from the origin and
  // its far corner about 91, either side of the radius of 64.
  EXPECT_TRUE(queued({1, 1}));    // partly outside the rim
  EXPECT_TRUE(queued({-2, 0}));   // (-64, 0) to (-32, 32), crossed by the rim
  EXPECT_FALSE(queued({2, 0}));   // touches the moon at (64, 0) only
  EXPECT_FALSE(queued({2, -1}));
  EXPECT_FALSE(queued({0, 2}));
  EXPECT_FALSE(queued({3, 3}));
}

TEST_F(TerrainTest, ScanLogsOnlyWhileChunksWait) {
  game.moon = Circle(P2(), fixed(40));
  // Makes the moon's chunks in advance, so the scan finds nothing to queue and must not log.
  for (ChunkCoord a : chunksByDistance(game.moon)) surface->chunkAt(a);
  surface->scanTerrain();
  EXPECT_TRUE(surface->chunkJobs.empty());
  EXPECT_TRUE(game.log.empty());

  surface->chunkJobs.push_back({9, 9});  // left from an earlier scan
  game.tick = 77;
  surface->scanTerrain();
  // The scan keeps what was already waiting, even a chunk this far off the moon, and the queue
  // being non-empty is what brings the log line.
  EXPECT_EQ(surface->chunkJobs.size(), 1u);
  ASSERT_EQ(game.log.size(), 1u);
  EXPECT_EQ(game.log.back().text, "Scanning...");
  EXPECT_EQ(game.log.back().stamp, 77u);
}
