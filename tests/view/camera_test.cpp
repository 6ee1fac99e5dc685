// The world input before the build input: keyboard pan, speed keys, what
// the pointer hovers, and the link chain and selection upkeep.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "content/game.h"
#include "content/new-game.h"
#include "geometry/geometry-test-util.h"
#include "shell/gui-fixture.h"
#include "shell/keys.h"
#include "view/camera.h"
#include "view/render.h"
#include "world/surface.h"

namespace {

// These tests drive the steps that turn raw input into camera, speed and hover state before
// building starts. The fixture makes a new game for each test and pins the moon's radius, zoom and
// pan speed, so the expected steps are exact numbers. Panning writes the game's cross-hair,
// hovering fills a Frame from a world position, and the upkeep step reads the link chain and
// selection from the game and writes the linked building into the Frame. The speed keys are tested
// in two halves: the arithmetic on plain values, then key releases read through GUI frames.
struct CameraTest : ::testing::Test {
  // Members are built in declaration order, so g has to stand above s, which binds to its surface.
  Game& g = newGame();
  Surface& s = g.surface;

  CameraTest() {
    g.moon = Circle(P2(), fixed(500));
    g.zoom = 100;
    g.config.panSpeed = 1;
  }
  ~CameraTest() override { game.reset(); }

  // The coordinate goes in twice: first as the pool's key, then with the surface as the chunk's
  // own arguments.
  Chunk& chunk(int16_t x, int16_t y) { return s.pools.chunks.emplace(ChunkCoord(x, y), s, ChunkCoord(x, y)); }
  Entity place(const char* spec, P2 pos) {
    Entity e = s.create(g.getSpec(spec));
    e.move(pos, fixed(0));
    return e;
  }
  // Each call starts from an empty Frame, so a hit from an earlier position can't show up in a
  // later check.
  Frame hoverAt(P2 mouse) {
    Frame f;
    f.mouse = mouse;
    hoverWorld(s, f);
    return f;
  }
};

TEST_F(CameraTest, HoldingWForOneFrameAtSixtyFramesAndZoomHundredMovesUpByTheExactStep) {
  // Raw values have 16 fractional bits: 81900 / 65536 is about 1.2497 units, slightly under 1.25
  // (81920), which is why the raw number is compared. Up is negative y.
  EXPECT_EQ(panStep(60, 100, 1).raw_value(), 81900);
  keyboardPan(g, {.up = true}, 60);
  EXPECT_EQ(g.crossHair.y.raw_value(), -81900);
  EXPECT_EQ(g.crossHair.x.raw_value(), 0);
}

// The calls share one cross-hair, so each cancelling pair must leave it exactly at the origin for
// the diagonal's sum to hold. The diagonal isn't shortened: both axes get the full step.
TEST_F(CameraTest, OppositeKeysCancelAndDiagonalKeysAdd) {
  keyboardPan(g, {.up = true, .down = true}, 60);
  EXPECT_EQ(g.crossHair, P2());
  keyboardPan(g, {.left = true, .right = true}, 60);
  EXPECT_EQ(g.crossHair, P2());
  keyboardPan(g, {.up = true, .right = true}, 60);
  EXPECT_EQ(g.crossHair, P2(fixed::from_raw_value(81900), fixed::from_raw_value(-81900)));
}

TEST_F(CameraTest, TheStepFollowsZoomPanSpeedAndFrameRate) {
  EXPECT_EQ(panStep(60, 200, 1).raw_value(), 163800);
  EXPECT_EQ(panStep(60, 100, 2).raw_value(), 163800);
  EXPECT_EQ(panStep(30, 100, 1).raw_value(), 163800);
}

// The clamp runs even with no key held. It keeps the direction from the centre and shortens the
// distance, 800 to 500 here, while (100, 100), about 141 out, stays put.
TEST_F(CameraTest, ACameraOutsideTheMoonIsPulledBackToTheRimWithoutAnyKey) {
  g.crossHair = pt(800, 0);
  keyboardPan(g, {}, 60);
  EXPECT_EQ(g.crossHair, pt(500, 0));
  g.crossHair = pt(100, 100);
  keyboardPan(g, {}, 60);
  EXPECT_EQ(g.crossHair, pt(100, 100));
}

TEST(SpeedKeys, RaiseLowerAndPauseInThatOrderWithinTheirBounds) {
  struct Case {
    int speed;
    SpeedKeys keys;
    int after;
  };
  // The pairs fix the order. From 1, faster then pause gives 2 and then 0, while pausing first
  // would end at 1. From 0, faster then slower gives 1 and then 1, while the other order would end
  // at 2. Slower stops at 1 and so can't pause, and from 0 it starts the game again.
  const Case cases[] = {
      {0, {.faster = true}, 1},  {0, {.slower = true}, 1},  {0, {.pause = true}, 1},
      {10, {.faster = true}, 10}, {10, {.slower = true}, 9}, {10, {.pause = true}, 0},
      {1, {.slower = true}, 1},  {3, {}, 3},                {1, {.faster = true, .pause = true}, 0},
      {0, {.faster = true, .slower = true}, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(speedAfter(c.speed, c.keys), c.after)
        << "from " << c.speed << " faster " << c.keys.faster << " slower " << c.keys.slower << " pause " << c.keys.pause;
}

using SpeedKeyRelease = HeadlessGui;

// Each key pressed in one frame and released in the next with the modifiers
// held throughout. The main keyboard's + is Shift and =, so it does nothing.
TEST_F(SpeedKeyRelease, EqualsKeypadPlusMinusAndPauseCountOnlyWithoutModifiers) {
  struct Case {
    SDL_Scancode key;
    std::vector<SDL_Scancode> mods;
    SpeedKeys want;
  };
  const Case cases[] = {
      {SDL_SCANCODE_EQUALS, {}, {.faster = true}},
      {SDL_SCANCODE_KP_PLUS, {}, {.faster = true}},
      {SDL_SCANCODE_MINUS, {}, {.slower = true}},
      {SDL_SCANCODE_KP_MINUS, {}, {.slower = true}},
      {SDL_SCANCODE_PAUSE, {}, {.pause = true}},
      {SDL_SCANCODE_EQUALS, {SDL_SCANCODE_LSHIFT}, {}},
      {SDL_SCANCODE_EQUALS, {SDL_SCANCODE_RSHIFT}, {}},
      {SDL_SCANCODE_KP_PLUS, {SDL_SCANCODE_LSHIFT}, {}},
      {SDL_SCANCODE_MINUS, {SDL_SCANCODE_LCTRL}, {}},
      {SDL_SCANCODE_KP_MINUS, {SDL_SCANCODE_RCTRL}, {}},
      {SDL_SCANCODE_PAUSE, {SDL_SCANCODE_LALT}, {}},
      {SDL_SCANCODE_EQUALS, {SDL_SCANCODE_RALT}, {}},
      {SDL_SCANCODE_KP_ENTER, {}, {}},
  };
  ImGuiIO& io = ImGui::GetIO();
  for (const Case& c : cases) {
    // A frame with all keys up absorbs the previous case's held modifiers, so their release isn't
    // taken for part of this case.
    std::memset(io.KeysDown, 0, sizeof io.KeysDown);
    frame([] {});
    for (SDL_Scancode m : c.mods) io.KeysDown[m] = true;
    io.KeysDown[c.key] = true;
    frame([] {});
    // The key goes up while its modifiers stay down, and the release is read inside the very next
    // frame, the one that sees the change.
    io.KeysDown[c.key] = false;
    SpeedKeys got;
    frame([&] { got = releasedSpeedKeys(); });
    EXPECT_EQ(got.faster, c.want.faster) << SDL_GetScancodeName(c.key) << " with " << c.mods.size() << " held";
    EXPECT_EQ(got.slower, c.want.slower) << SDL_GetScancodeName(c.key) << " with " << c.mods.size() << " held";
    EXPECT_EQ(got.pause, c.want.pause) << SDL_GetScancodeName(c.key) << " with " << c.mods.size() << " held";
  }
}

TEST_F(CameraTest, ABuildingHidesTheSiteBeneathIt) {
  Chunk& c = chunk(0, 0);
  c.mineSite = {g.findItem("machine"), pt(10, 10), 1};
  // With an empty item both hover comparisons below would hold without any site being there.
  ASSERT_TRUE(c.mineSite.item);
  Frame bare = hoverAt(pt(10.5, 10.5));
  EXPECT_FALSE(bare.hovering);
  EXPECT_EQ(bare.hoveringMineSite.item, c.mineSite.item);

  Entity e = place("warehouse", pt(10.5, 10.5));
  Frame covered = hoverAt(pt(10.5, 10.5));
  EXPECT_EQ(covered.hovering.hentity, e.hentity);
  EXPECT_FALSE(covered.hoveringMineSite.item);
}

TEST_F(CameraTest, MineAndPitSitesAreHitOverTheirSquareCrystalSitesOverTheirDisc) {
  chunk(0, 0).crystalSite = {Beam::Red, pt(10, 10)};
  chunk(1, 0).pitSite = {pt(50, 10)};
  // Near the corner of the square round each site: outside the disc.
  EXPECT_EQ(hoverAt(pt(11.9, 11.9)).hoveringCrystalSite.beam, Beam::None);
  // (11, 11) is about 1.41 from the centre and hits. (11.9, 11.9) is about 2.69 away and misses,
  // though each axis is off by just 1.9.
  EXPECT_EQ(hoverAt(pt(11, 11)).hoveringCrystalSite.beam, Beam::Red);
  // This point is 2.9 off on both axes, about 4.1 from the centre, and still hits, while 3.1 along
  // one axis misses. A disc could not give both results.
  EXPECT_EQ(hoverAt(pt(52.9, 12.9)).hoveringPitSite.pos, pt(50, 10));
  EXPECT_EQ(hoverAt(pt(53.1, 10)).hoveringPitSite.pos, P2());
}

TEST_F(CameraTest, RemovedBuildingsLeaveTheLinkChainAndTheSelection) {
  Entity a = place("warehouse", pt(0, 20));
  Entity b = place("warehouse", pt(10, 20));
  Entity c = place("warehouse", pt(20, 20));
  // The id is copied while the building still exists, because the checks need it after the
  // destroy.
  Id gone = b.hentity->id;
  // 999 stands for an id with no building behind it, next to one whose building has just been
  // removed. Both must go, and the survivors keep their order.
  g.selected = vset<Id>{a.hentity->id, gone, c.hentity->id, 999};
  g.linking = gone;
  s.destroy(b);

  Frame f;
  tidyLinksAndSelection(s, f);
  EXPECT_EQ(g.linking, 0u);
  EXPECT_FALSE(f.linking);
  EXPECT_EQ(std::vector<Id>(g.selected.begin(), g.selected.end()), (std::vector<Id>{a.hentity->id, c.hentity->id}));

  // A live id must survive the same upkeep and reach the Frame as an entity, where the removed one
  // became 0, meaning no chain.
  g.linking = a.hentity->id;
  tidyLinksAndSelection(s, f);
  EXPECT_EQ(f.linking.hentity, a.hentity);
}

}  // namespace
