// Pasting plans of the built-in buildings: wherever a plan is laid, at any
// turn, its members keep their spacing, land where the fit test saw them and
// never stand on one another or on what was there.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "content/new-game.h"
#include "foundation/rng.h"
#include "foundation/vset.h"
#include "geometry/geometry-test-util.h"
#include "world/plan.h"
#include "world/surface.h"

namespace {

// Whether two outlines share more than an edge, as the world's fit test
// measures it.
bool clash(const Shape& a, const Shape& b) { return overlaps(a, b.grow(fixed(-0.01))); }

struct PasteTest : testing::Test {
  Game& g = newGame();
  Surface& s = g.surface;
  Handle<Surface> hs{&s};

  PasteTest() {
    for (int y = -3; y <= 2; y++)
      for (int x = -3; x <= 2; x++) {
        ChunkCoord c{int16_t(x), int16_t(y)};
        s.pools.chunks.emplace(c, s, c);
      }
  }

  std::vector<Entity> live() {
    std::vector<Entity> out;
    for (Id id = 1; id < s.pools.entities.size(); id++)
      if (Entity e = s.find(id)) out.push_back(e);
    return out;
  }

  // Places the plan and returns what it built, in the order it was built.
  std::vector<Entity> paste(Plan& plan, P2 at) {
    vset<Id> before;
    for (Entity e : live()) before.insert(e.hentity->id);
    plan.place(hs, at);
    std::vector<Entity> made;
    for (Entity e : live())
      if (!before.has(e.hentity->id)) made.push_back(e);
    return made;
  }
};

// A wifi tower with a brancher against its west side, pasted where each
// member snapped alone would round the two into one another.
TEST_F(PasteTest, TouchingMembersStayTouchingWhereverThePlanIsLaid) {
  struct Case {
    double dir;
    P2 at, tower, brancher;
  } cases[] = {
      {270, pt(-7.85, 11.5), pt(-8, 12), pt(-8.5, 13.5)},
      {0, pt(-7.85, 11.5), pt(-8, 12), pt(-9.5, 11.5)},
      {90, pt(-7.5, -7.5), pt(-8, -8), pt(-7.5, -9.5)},
      {180, pt(3.5, -0.5), pt(4, -1), pt(5.5, -0.5)},
  };
  for (const Case& c : cases) {
    Plan plan;
    plan.dir = fixed(c.dir);
    plan.add(Handle<Spec>(g.getSpec("wifi_tower")), pt(0, 0), fixed(0), nullptr);
    plan.add(Handle<Spec>(g.getSpec("emitter-brancher")), pt(-1.5, -0.5), fixed(0), nullptr);
    std::vector<Plan::Member> laid = plan.layout(c.at);
    EXPECT_EQ(laid[0].pos, c.tower) << c.dir;
    EXPECT_EQ(laid[1].pos, c.brancher) << c.dir;
    ASSERT_TRUE(plan.fits(hs, c.at)) << c.dir;
    std::vector<Entity> made = paste(plan, c.at);
    ASSERT_EQ(made.size(), 2u) << c.dir;
    EXPECT_FALSE(clash(made[0].shape(), made[1].shape())) << c.dir;
    for (Entity e : made) s.destroy(e);
  }
}

// Members off the grid of the first one (a plan no copy makes) each snap on
// their own; two that touched may then overlap, so such a plan is tested
// member against member and refused.
TEST_F(PasteTest, MembersThatSnapIntoEachOtherAreRefused) {
  Plan plan;
  plan.add(Handle<Spec>(g.getSpec("belt")), pt(0, 0), fixed(0), nullptr);
  plan.add(Handle<Spec>(g.getSpec("emitter-brancher")), pt(-2.5, 9.5), fixed(0), nullptr);
  plan.add(Handle<Spec>(g.getSpec("wifi_tower")), pt(-1, 9.5), fixed(0), nullptr);
  std::vector<Plan::Member> laid = plan.layout(pt(0.5, 0.5));
  // Touching as planned, overlapping as snapped.
  EXPECT_EQ(laid[1].pos, pt(-1.5, 10.5));
  EXPECT_EQ(laid[2].pos, pt(-1, 10));
  EXPECT_FALSE(plan.fits(hs, pt(0.5, 0.5)));
  EXPECT_TRUE(paste(plan, pt(0.5, 0.5)).empty());
  // Apart by a cell more, they fit as they snap.
  plan.members[1].pos = pt(-3.5, 9.5);
  EXPECT_TRUE(plan.fits(hs, pt(0.5, 0.5)));
}

// Plans shaped as copies are (buildings on their grid around a cell centre,
// none on another, many touching), laid at whole and half cells and a hair
// either side, at every turn, among buildings already standing: what fits
// is built exactly as laid out, and no two buildings ever overlap.
TEST_F(PasteTest, RandomPastesBuildWhatFitsAndNeverOverlap) {
  prng rng(20250527);
  auto pick = [&](int n) { return int(rng() % uint64_t(n)); };
  const char* kinds[] = {"belt",   "emitter-brancher", "emitter-terminator", "wifi_tower", "monorail_tower",
                         "washer", "chemplant",        "disassembler",       "warehouse"};

  // Panels stand in the way; no plan holds one, so none is ever repeated.
  Spec& panel = g.getSpec("control_panel");
  for (int i = 0; i < 60; i++) {
    P2 at = pt(pick(80) - 40 + 0.5, pick(80) - 40 + 0.5);
    Plan one;
    one.add(Handle<Spec>(panel), P2(), fixed(0), nullptr);
    one.place(hs, at);
  }
  size_t standing = live().size();
  ASSERT_GT(standing, 40u);

  int built = 0, refused = 0;
  for (int trial = 0; trial < 1500; trial++) {
    Plan plan;
    std::vector<Shape> shapes;
    int want = 2 + pick(5);
    for (int tries = 0; tries < 60 && int(plan.members.size()) < want; tries++) {
      Spec& spec = g.getSpec(kinds[pick(9)]);
      Box bounds = spec.select.boundingBox();
      bool even = (bounds.max.x - bounds.min.x).raw_value() / fixed::one_raw % 2 == 0;
      // Where the copied building stood: a cell centre or corner near the
      // copy's origin, the centre of cell (0, 0).
      P2 stood = pt(pick(13) - 6 + (even ? 0 : 0.5), pick(13) - 6 + (even ? 0 : 0.5));
      fixed dir = fixed(90 * pick(4));
      Shape shape = spec.rotmov(spec.select, stood, dir);
      bool free = true;
      for (const Shape& other : shapes) free = free && !clash(shape, other);
      if (!free) continue;
      shapes.push_back(shape);
      plan.add(Handle<Spec>(spec), stood - pt(0.5, 0.5), dir, nullptr);
    }
    plan.dir = fixed(90 * pick(4));
    auto coordinate = [&] {
      fixed c = fixed(pick(121) - 60) / fixed(2);
      switch (pick(4)) {
        case 0: return c + fixed::from_raw_value(1);
        case 1: return c - fixed::from_raw_value(1);
        case 2: return c + fixed::from_raw_value(pick(65535) - 32767);
        default: return c;
      }
    };
    P2 at(coordinate(), coordinate());

    std::vector<Plan::Member> laid = plan.layout(at);
    bool fits = plan.fits(hs, at);
    std::vector<Entity> made = paste(plan, at);
    if (!fits) {
      EXPECT_TRUE(made.empty()) << "trial " << trial;
      refused++;
      continue;
    }
    built++;
    ASSERT_EQ(made.size(), laid.size()) << "trial " << trial;
    for (size_t i = 0; i < made.size(); i++) {
      EXPECT_EQ(&made[i].spec(), &*laid[i].spec) << "trial " << trial;
      EXPECT_EQ(made[i].hentity->pos, laid[i].pos) << "trial " << trial << " member " << i;
      EXPECT_EQ(made[i].hentity->dir, laid[i].dir) << "trial " << trial << " member " << i;
    }
    std::vector<Entity> all = live();
    for (Entity e : made)
      for (Entity o : all)
        if (o.hentity->id != e.hentity->id && clash(e.shape(), o.shape()))
          ADD_FAILURE() << "trial " << trial << ": " << e.spec().name << " at " << e.hentity->pos << " overlaps "
                        << o.spec().name << " at " << o.hentity->pos;
    for (Entity e : made) s.destroy(e);
    if (HasFailure()) break;
  }
  EXPECT_EQ(live().size(), standing);
  // Both outcomes are common, so both were tested.
  EXPECT_GT(built, 300);
  EXPECT_GT(refused, 300);
}

}  // namespace
