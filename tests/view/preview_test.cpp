// Building previews: the base plates by role, the components by layer and
// detail level, the shared buffer, and a plan's previews member by member.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "content/color.h"
#include "geometry/geometry-test-util.h"
#include "view/debug-switches.h"
#include "view/draw.h"
#include "view/plan-preview.h"
#include "view/theme.h"
#include "world-view-fixture.h"
#include "world/plan.h"

namespace {

// Copies the colours out in drawing order, so the result stays usable after another preview call
// has overwritten the shared buffer.
std::vector<uint32_t> colorsOf(std::span<const PSprite> sprites) {
  std::vector<uint32_t> out;
  for (const PSprite& s : sprites) out.push_back(s.color);
  return out;
}

struct PreviewTest : WorldViewTest {
  void SetUp() override {
    WorldViewTest::SetUp();
    // The tests recognise plates and components by colour; if two roles shared one, a wrong plate
    // could pass unnoticed.
    distinctSpriteColors();
  }
};

TEST_F(PreviewTest, AControlPanelIsItsBaseABlackRimAndTheScreen) {
  std::span<const PSprite> p = g->getSpec("control_panel").preview(pt(10, 10), fixed(0));
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(colorsOf(p), (std::vector<uint32_t>{theme.color(SpriteColor::ControlPanelBase), ImGui::ImColorLinear(0x000000ff),
                                                theme.color(SpriteColor::ControlPanelScreen)}));
  // Each plate is the bevelled octagon of the unit square, shrunk by 0, 0.1, 0.125.
  const double shrink[] = {0, 0.1, 0.125};
  for (int i = 0; i < 3; i++) {
    // The coordinates are fixed-point, so the corners can be compared exactly, including their
    // order.
    std::array<P2, 8> expect = basePoly(Box(pt(10, 10), fixed(1)).grow(-fixed(shrink[i])));
    EXPECT_EQ(p[i].points, std::vector<P2>(expect.begin(), expect.end())) << "plate " << i;
  }
}

TEST_F(PreviewTest, BasesFollowTheFirstRoleThatMatches) {
  struct Case {
    const char* spec;
    std::vector<SpriteColor> base;
  };
  const Case cases[] = {
      {"hub", {SpriteColor::HubBase}},
      {"washer", {SpriteColor::StructureBase, SpriteColor::StructureBase2}},
      {"monorail_tower", {SpriteColor::MonorailTowerBase, SpriteColor::StructureBase2}},
      {"warehouse", {SpriteColor::WarehouseBase, SpriteColor::StructureBase2}},
      {"wifi_tower", {SpriteColor::WifiBase, SpriteColor::StructureBase2}},
      {"emitter", {SpriteColor::EmitterBase}},
      {"emitter-deflector", {SpriteColor::EmitterBase}},
  };
  for (const Case& c : cases) {
    std::span<const PSprite> p = g->getSpec(c.spec).preview(pt(0, 0), fixed(0));
    // Components may follow the base, so only the leading sprites are compared. The assertion also
    // keeps the p[i] reads below within the span.
    ASSERT_GE(p.size(), c.base.size()) << c.spec;
    for (size_t i = 0; i < c.base.size(); i++) EXPECT_EQ(p[i].color, theme.color(c.base[i])) << c.spec << " " << i;
  }
}

TEST_F(PreviewTest, AnEmittersBaseIsA36PointCircleJustInsideItsSquare) {
  std::span<const PSprite> p = g->getSpec("emitter").preview(pt(5, 5), fixed(0));
  ASSERT_FALSE(p.empty());
  ASSERT_EQ(p[0].points.size(), 36u);
  // Square of 3: radius 1.5 less 3277 raw.
  fixed r = fixed::from_raw_value(fixed(1.5).raw_value() - 3277);
  // At 65536 raw steps to the unit, 3277 is about 0.05, so r is about 1.45. World y grows
  // southwards, which puts this point near (5, 6.45).
  P2 south = pt(5, 5) + P2(fixed(0), r);  // the circle starts at its southern point
  EXPECT_NEAR(double(p[0].points[0].x), double(south.x), 0.0001);
  EXPECT_NEAR(double(p[0].points[0].y), double(south.y), 0.0001);
}

TEST_F(PreviewTest, ComponentsComeLayerByLayerTurnedAndPlacedAndDropCloseUpDetailFarOut) {
  const Spec& washer = g->getSpec("washer");
  // Close in: two plates, the arm's shadow (layer 2, detail 0), the arm (layer 3).
  zoom(50);
  // The zoom is set before the call because it decides which components are included. The sprites
  // are checked before the next preview call reuses their buffer.
  std::span<const PSprite> p = washer.preview(pt(3, 4), fixed(90));
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[2].color, theme.color(SpriteColor::Mechanism1));
  // This is the layer 2 component, which comes straight after the two plates and is therefore
  // p[2].
  const Animation::Component& arm = washer.animation.components[0];
  ASSERT_EQ(arm.layer, RenderLayer(2));
  std::vector<P2> expect;
  // The shape is turned about its own origin and then moved. The other order would swing it round
  // the world's origin, away from (3, 4).
  for (P2 q : arm.shape.points(12)) expect.push_back(rotate(q, radians(fixed(90))) + pt(3, 4));
  EXPECT_EQ(p[2].points, expect);
  // At 100 the close-up shadow drops out.
  zoom(100);
  EXPECT_EQ(washer.preview(pt(3, 4), fixed(90)).size(), 3u);
}

TEST_F(PreviewTest, ASpecWithoutBaseOrComponentsPreviewsNothingAndEachCallReplacesTheLast) {
  Spec bare;
  EXPECT_TRUE(bare.preview(pt(0, 0), fixed(0)).empty());
  std::span<const PSprite> panel = g->getSpec("control_panel").preview(pt(0, 0), fixed(0));
  EXPECT_EQ(panel.size(), 3u);
  std::span<const PSprite> hub = g->getSpec("hub").preview(pt(0, 0), fixed(0));
  // Both spans start at the same address, so by now the panel's span no longer shows the panel's
  // plates. That is why its size is checked before the hub is asked for.
  EXPECT_EQ(hub.data(), panel.data());
}

TEST_F(PreviewTest, APlansSpritesAreItsMembersPreviewsInOrderSkippingEmptyOnes) {
  Spec bare;
  Plan plan;
  plan.add(Handle<Spec>(g->getSpec("control_panel")), pt(0, 0), fixed(0), nullptr);
  plan.add(Handle<Spec>(bare), pt(1, 0), fixed(0), nullptr);
  plan.add(Handle<Spec>(g->getSpec("hub")), pt(20, 0), fixed(0), nullptr);
  std::vector<uint32_t> colors;
  std::vector<P2> firsts;
  // The colour and first point are copied inside the loop, since the members' previews share one
  // buffer and a sprite kept for later could be overwritten.
  for (const PSprite& s : plan.render(pt(0.5, 0.5))) {
    colors.push_back(s.color);
    firsts.push_back(s.points.front());
  }
  EXPECT_EQ(colors, (std::vector<uint32_t>{theme.color(SpriteColor::ControlPanelBase), ImGui::ImColorLinear(0x000000ff),
                                           theme.color(SpriteColor::ControlPanelScreen), theme.color(SpriteColor::HubBase)}));
  // Each member at its laid-out position.
  std::vector<Plan::Member> laid = plan.layout(pt(0.5, 0.5));
  // Sprite and member indexes differ: the panel, member 0, gives sprites 0 to 2, the bare spec,
  // member 1, gives none, and the hub, member 2, gives sprite 3.
  EXPECT_EQ(firsts[0], basePoly(Box(laid[0].pos, fixed(1)))[0]);
  EXPECT_EQ(firsts[3], basePoly(Box(laid[2].pos, fixed(11)))[0]);

  Plan empty;
  EXPECT_EQ(std::ranges::distance(empty.render(pt(0, 0))), 0);
}

// Draw-list checks of the plan, rail and cable previews.
struct PlanPreviewTest : PreviewTest {
  // The vertices a call adds in one colour.
  template <typename F>
  static std::vector<ImVec2> inColor(ImU32 color, F&& draw) {
    // Drawing appends to the vertices already there, so everything from this index on belongs to
    // the call. Colours must match with their alpha, so a translucent plate is not counted as its
    // opaque colour.
    int before = vertices();
    draw();
    std::vector<ImVec2> out;
    for (int i = before; i < vertices(); i++)
      if (colorAt(i) == color) out.push_back(vertex(i));
    return out;
  }
  // For the four vertices of a line this is its midpoint. An empty list gives (0, 0) without
  // dividing by zero, so callers check the size first if it matters.
  static ImVec2 mean(const std::vector<ImVec2>& v) {
    ImVec2 m(0, 0);
    for (ImVec2 p : v) m = ImVec2(m.x + p.x / float(v.size()), m.y + p.y / float(v.size()));
    return m;
  }
  // A plan of one member at the plan's origin. The argument dir turns the member itself, while the
  // plan's own dir stays free for a test to set.
  Plan one(const char* spec, double dir = 0) {
    Plan p;
    p.add(Handle<Spec>(g->getSpec(spec)), P2(), fixed(dir), nullptr);
    return p;
  }
  static ImU32 red() { return ImGui::ImColorLinear(0xff0000ff); }
  static ImU32 green() { return ImGui::ImColorLinear(0x00ff00ff); }
  static ImU32 yellow() { return ImGui::ImColorLinear(0xffff00ff); }
};

TEST_F(PlanPreviewTest, AnEmittersHintRunsAlongItsHeadingAndTurnsWithThePlan) {
  ImU32 hint = theme.color(UIColor::EmitterHint);
  P2 at = pt(40.5, 40.5);
  struct Case {
    double planDir;
    float dx, dy;  // the sign the hint takes from the emitter
  };
  // Screen y grows downwards, so direction 0 (South) is (0, 1), and a quarter turn to 90 gives
  // (-1, 0).
  const Case cases[] = {{0, 0, 1}, {90, -1, 0}, {180, 0, -1}, {270, 1, 0}};
  for (const Case& c : cases) {
    Plan plan = one("emitter");
    plan.dir = fixed(c.planDir);
    std::vector<ImVec2> line = inColor(hint, [&] { drawPlan(*s, plan, at); });
    ASSERT_EQ(line.size(), 4u) << c.planDir;
    ImVec2 from = project(plan.layout(at)[0].pos), m = mean(line);
    float along = (m.x - from.x) * c.dx + (m.y - from.y) * c.dy;
    // Swapping dx and dy picks the other axis, which works only because the four headings lie
    // along the axes. For 90 degrees, along is minus the x difference and across is minus the y
    // difference.
    float across = (m.x - from.x) * c.dy + (m.y - from.y) * c.dx;
    EXPECT_GT(along, 1000) << c.planDir;
    // The sideways drift may be a thousandth of the distance: a midpoint 2000 pixels away may be
    // off by less than 2.
    EXPECT_LT(std::abs(across), along * 0.001f) << c.planDir;
  }
}

TEST_F(PlanPreviewTest, AModifierShowsACrossOfHints) {
  ImU32 hint = theme.color(UIColor::EmitterHint);
  // Two lines of 4 vertices each, where a plain emitter has one.
  EXPECT_EQ(inColor(hint, [&] { drawPlan(*s, one("emitter-deflector"), pt(40.5, 40.5)); }).size(), 8u);
}

TEST_F(PlanPreviewTest, ACrafterOverOccupiedGroundIsTranslucentWithARedOutline) {
  place("warehouse", 40.5, 40.5);
  Plan plan = one("washer");
  ImU32 body = ImGui::Translucent(theme.color(SpriteColor::StructureBase), 0.6f);
  // The washer's lower plate is a bevelled octagon, hence 8 vertices. The opaque plate colour
  // would not match, so this also proves the translucency.
  EXPECT_EQ(inColor(body, [&] { drawPlan(*s, plan, pt(40.5, 40.5)); }).size(), 8u);
  std::vector<ImVec2> outline = inColor(red(), [&] { drawPlan(*s, plan, pt(40.5, 40.5)); });
  EXPECT_EQ(outline.size(), 16u);  // the 4 sides of the selection square
}

TEST_F(PlanPreviewTest, AWifiTowerShowsItsReachAndLinesToTowersWithinIt) {
  place("wifi_tower", 40, 40);
  place("wifi_tower", 40, 95);   // 55 away, inside the range of 60
  place("wifi_tower", 40, 200);  // far out of reach
  Plan plan = one("wifi_tower");
  // The two lines lead to the tower right under the plan, at distance 0, and to the one 55 away.
  // The tower 160 away gets none.
  std::vector<ImVec2> yellowVertices = inColor(yellow(), [&] { drawPlan(*s, plan, pt(40, 40)); });
  // A circle of many segments, then two lines of 4 vertices each.
  int before = vertices();
  // The same circle is drawn again just to count its vertices, so the test need not know how many
  // segments it has. This happens after the yellow vertices were collected and so does not add to
  // them.
  ImGui::DrawCircle(project(pt(40, 40)), pixelLength(fixed(60)), yellow(), 0, 1);
  int circle = vertices() - before;
  EXPECT_EQ(int(yellowVertices.size()), circle + 2 * 4);
}

TEST_F(PlanPreviewTest, RailPreviewsAreGreenWhenBuildableAndRedOtherwise) {
  Rail r;
  r.origin = pt(0, 0);
  r.depart = pt(0, 1);
  r.arrive = pt(0, 9);
  r.target = pt(0, 10);
  // Three points make two steps, each drawn as a line of 4 vertices, which gives the 8 expected
  // below.
  r.path = {pt(0, 1), pt(0, 5), pt(0, 9)};
  struct Case {
    Rail::State state;
    ImU32 color;
  };
  for (Case c : {Case{Rail::Valid, green()}, Case{Rail::TooLong, red()}, Case{Rail::Obstructed, red()}}) {
    // The path stays the same and only the state changes, so the colour has to follow from the
    // state.
    r.state = c.state;
    EXPECT_EQ(inColor(c.color, [&] { drawRailPlan(r, noRailPlanGuides); }).size(), 8u) << c.state;
  }
  // Guides add white circles and lines, never path colours.
  r.state = Rail::Valid;
  EXPECT_EQ(inColor(green(), [&] { drawRailPlan(r, railPlanGuides); }).size(), 8u);
  int plain = added([&] { drawRailPlan(r, noRailPlanGuides); });
  EXPECT_GT(added([&] { drawRailPlan(r, railPlanGuides); }), plain);
  // The search points show only with the debug switch.
  Handle<Spec> tower(g->getSpec("monorail_tower"));
  Rail bent = Spec::towerRail(tower, pt(0, 0), fixed(0), tower, pt(12, 16), fixed(90));
  // Without search points the check for no yellow would pass even if the switch were ignored.
  ASSERT_FALSE(bent.findPath().pointsD.empty());
  EXPECT_EQ(inColor(yellow(), [&] { drawRailPlan(bent, noRailPlanGuides); }).size(), 0u);
  debugSwitches.railPaths = true;
  EXPECT_GT(inColor(yellow(), [&] { drawRailPlan(bent, noRailPlanGuides); }).size(), 0u);
  // The switch is global, so it is turned off again or later tests would draw search points too.
  debugSwitches.railPaths = false;
}

TEST_F(PlanPreviewTest, ATowerChainPreviewsItsRailRedWhenAnotherTowerStandsAcrossIt) {
  Entity from = place("monorail_tower", 40, 40);
  Entity to = place("monorail_tower", 40, 60);
  Plan plan = one("monorail_tower");
  P2 away = pt(80, 80);
  EXPECT_FALSE(inColor(green(), [&] { drawLinkPreviews(*s, plan, from, to, away); }).empty());
  // Halfway between the two linked towers. The same call drew green before this tower was placed,
  // so the change to red comes from it alone.
  Entity across = place("monorail_tower", 40, 50);
  EXPECT_TRUE(inColor(green(), [&] { drawLinkPreviews(*s, plan, from, to, away); }).empty());
  EXPECT_FALSE(inColor(red(), [&] { drawLinkPreviews(*s, plan, from, to, away); }).empty());
  (void)across;
}

TEST_F(PlanPreviewTest, FarAheadOfTheLinkingTowerTheWholeRowIsPreviewedAndCloseByOneGuidedRail) {
  Entity from = place("monorail_tower", 40, 40);  // heading South
  Plan plan = one("monorail_tower");
  ImU32 tower = ImGui::Translucent(theme.color(SpriteColor::MonorailTowerBase), 0.6f);
  // 65 ahead with a range of 30: the linking tower's place, two towers between, the target.
  std::vector<ImVec2> row = inColor(tower, [&] { drawLinkPreviews(*s, plan, from, Entity(), pt(40, 105)); });
  // Four bases of 8 vertices: 65 units need three hops of at most 30, and three hops join four
  // towers.
  EXPECT_EQ(row.size(), 4u * 8u);
  EXPECT_TRUE(inColor(white(), [&] { drawLinkPreviews(*s, plan, from, Entity(), pt(40, 105)); }).size() > 0);
  // 20 ahead the row would be two towers: the tower in hand with one guided rail.
  EXPECT_EQ(inColor(tower, [&] { drawLinkPreviews(*s, plan, from, Entity(), pt(40, 60)); }).size(), 8u);
  // Off the tower's column the row is refused and the single rail shows.
  EXPECT_EQ(inColor(tower, [&] { drawLinkPreviews(*s, plan, from, Entity(), pt(47, 105)); }).size(), 8u);
}

TEST_F(PlanPreviewTest, APanelChainPreviewsItsCableRedOutOfReach) {
  ImU32 cable = theme.color(SpriteColor::ControlPanelCable);
  Entity from = place("control_panel", 40.5, 40.5);
  Plan plan = one("control_panel");
  EXPECT_EQ(inColor(cable, [&] { drawLinkPreviews(*s, plan, from, Entity(), pt(45.5, 40.5)); }).size(), 4u);
  EXPECT_EQ(inColor(cable, [&] { drawLinkPreviews(*s, plan, from, Entity(), pt(60.5, 40.5)); }).size(), 0u);
  // Without a chain, or with a plan of another type, only the plan shows.
  EXPECT_EQ(inColor(cable, [&] { drawLinkPreviews(*s, plan, Entity(), Entity(), pt(45.5, 40.5)); }).size(), 0u);
  // This counts vertices of every colour, so an empty plan must draw nothing at all, not merely no
  // cable.
  EXPECT_EQ(added([&] { drawLinkPreviews(*s, Plan(), from, Entity(), pt(45.5, 40.5)); }), 0);
}

TEST_F(PlanPreviewTest, AClipboardOfTwoLinkedPanelsPreviewsTheCableBetweenThem) {
  ImU32 cable = theme.color(SpriteColor::ControlPanelCable);
  Handle<Spec> panel(g->getSpec("control_panel"));
  for (double apart : {5.0, 15.0}) {
    Plan plan;
    plan.add(panel, P2(), fixed(0), nullptr);
    plan.add(panel, pt(apart, 0), fixed(0), nullptr);
    // The link gives its far end as a position, the same one the second panel was added at. Only
    // the first panel lists it, which is enough for the cable to show.
    plan.members[0].links.insert(pt(apart, 0));
    // The expected result is worked out from the spec's range plus a margin of 0.1, so it follows
    // the range if the content changes.
    bool near = apart < double(panel->controlPanel.range) + 0.1;
    EXPECT_EQ(inColor(cable, [&] { drawPlan(*s, plan, pt(40.5, 40.5)); }).size(), near ? 4u : 0u) << apart;
  }
}

}  // namespace
