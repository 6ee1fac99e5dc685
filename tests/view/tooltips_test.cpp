// The hover tooltip: which tip opens, the bodies by role, the site hints,
// the selection counts and the debug read-outs, read through the text the
// GUI printed during a frame.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "../windows/widget-probe.h"
#include "build-fixture.h"
#include "foundation/print.h"
#include "machines/belt.h"
#include "machines/crafter.h"
#include "scripting/control-panel.h"
#include "view/debug-overlays.h"
#include "view/debug-switches.h"
#include "view/render.h"
#include "view/tooltips.h"

namespace {

// Squeezed text without the separators' rules the GUI logs as dashes.
std::string words(const std::string& text) {
  std::string out = squeezed(text);
  // Each pass removes one whole run of four or more dashes, so the text shrinks until none is
  // left. Shorter runs stay, which keeps hyphens in titles. "Log------LAN" becomes "LogLAN".
  for (size_t at; (at = out.find("----")) != std::string::npos;) {
    // No other character after the dashes means the run reaches the end of the text, and
    // everything from there on is cut.
    size_t end = out.find_first_not_of('-', at);
    out.erase(at, end == std::string::npos ? std::string::npos : end - at);
  }
  return out;
}

TEST(TooltipPieces, RecipeDurationsHaveTwoSignificantDigits) {
  struct Case {
    uint32_t ticks;
    // The share taken off the duration, not a factor: 150 ticks at 0.5 leave 75, and 45 ticks at 1
    // would leave 0 but are raised to 1.
    double speed;
    const char* text;
  };
  // Sixty ticks make a second, so 45 give 0.75s. With two significant digits 120 seconds no longer
  // fit the plain form and turn into 1.2e+02s.
  const Case cases[] = {
      {45, 0, "0.75s"}, {150, 0, "2.5s"}, {600, 0, "10s"}, {7200, 0, "1.2e+02s"},
      {150, 0.5, "1.2s"},  // 75 ticks
      {45, 1, "0.017s"},   // never below one tick
  };
  for (const Case& c : cases) {
    Recipe r;
    r.ticks = c.ticks;
    EXPECT_EQ(recipeDuration(r, fixed(c.speed)), c.text) << c.ticks << " ticks at " << c.speed;
  }
}

TEST(TooltipPieces, FillsOfAZeroDivisorAreEmptyNotNaN) {
  EXPECT_FLOAT_EQ(fillShare(5, 10), 0.5f);
  // A zero divisor gives 0 without a division. In floating point 5 / 0 would be infinite and 0 / 0
  // NaN.
  EXPECT_FLOAT_EQ(fillShare(5, 0), 0.0f);
  EXPECT_FLOAT_EQ(fillShare(0, 0), 0.0f);
  EXPECT_FALSE(std::isnan(fillShare(0, 0)));
}

TEST(TooltipPieces, SplitterOutputsTurnWithTheBuilding) {
  using Cell = std::pair<int, int>;
  // Cells are column and row in a grid of three by three with row 0 on top and the building at (1,
  // 1). A turn of 90 takes an offset (x, y) to (-y, x), so South, (0, 1), becomes (-1, 0) and
  // lands in cell (0, 1).
  EXPECT_EQ(splitterCell(South, fixed(0)), Cell(1, 2)) << "straight: bottom middle";
  EXPECT_EQ(splitterCell(East, fixed(0)), Cell(2, 1)) << "left: middle right";
  EXPECT_EQ(splitterCell(West, fixed(0)), Cell(0, 1)) << "right: middle left";
  EXPECT_EQ(splitterCell(South, fixed(90)), Cell(0, 1)) << "straight at 90: middle left";
  EXPECT_EQ(splitterCell(East, fixed(90)), Cell(1, 2));
  EXPECT_EQ(splitterCell(West, fixed(90)), Cell(1, 0));
}

TEST(DebugReadouts, TheChunkLinesOfAPointLeftOfTheOriginRoundDown) {
  // -0.5 rounds down to cell -1, which lies in chunk -1 at place 31 of 0 to 31. Rounding towards
  // zero would give cell 0 of chunk 0.
  std::vector<std::string> lines = chunkLines(P2(fixed(-0.5), fixed(31.5)));
  EXPECT_EQ(lines, (std::vector<std::string>{"cell -1,31", "chunk -1,0", "rel 31,31"}));
  // -2.5 gives cell -3, and -3 + 32 is 29 within chunk -1.
  lines = chunkLines(P2(fixed(12.2), fixed(-2.5)));
  EXPECT_EQ(lines, (std::vector<std::string>{"cell 12,-3", "chunk 0,-1", "rel 12,29"}));
}

// Builds a Frame by hand, draws its tooltips in one GUI frame and returns the printed text. Tests
// start from noSites(), set only the fields they need and pass the result to tip(); tipOf() is the
// short way for a hovered building.
struct TooltipTest : BuildTest {
  void SetUp() override {
    BuildTest::SetUp();
    // The switches are global. They are reset before and after each test, so that a read-out
    // switched on in one test cannot change the tips of another.
    debugSwitches = DebugSwitches{};
  }
  void TearDown() override {
    debugSwitches = DebugSwitches{};
    BuildTest::TearDown();
  }

  // A frame with nothing under the pointer: no building, and sites at the origin with an empty
  // item or no beam, which count as absent.
  static Frame noSites() {
    Frame f;
    f.hoveringMineSite = MineSite{Handle<Item>(), P2(), 1};
    f.hoveringCrystalSite = CrystalSite{Beam::None, P2()};
    f.hoveringPitSite = PitSite{P2()};
    f.mouse = P2(fixed(0.5), fixed(0.5));
    return f;
  }
  // The text of one frame's tooltips, the left button held or not.
  std::string tip(const Frame& f, bool leftDown = false) {
    std::string text;
    // The pointer's place on the screen stays fixed. The world position that the read-outs use
    // comes from the frame's mouse field.
    ImGui::GetIO().MousePos = ImVec2(500, 500);
    // Written on every call, so a button held for one tip does not stay down for the next.
    ImGui::GetIO().MouseDown[0] = leftDown;
    begin();
    ImGui::PushProjection(ImVec2(1920, 1080), 50);
    text = printed([&] { drawTooltips(*s, f); });
    ImGui::PopProjection();
    end();
    return text;
  }
  std::string tipOf(Entity e) {
    Frame f = noSites();
    f.hovering = e;
    return tip(f);
  }
  Handle<Item> ore() { return g->ores.span().front(); }
};

TEST_F(TooltipTest, TheMineSiteTipNamesTheOreItsRateAndWhatToBuild) {
  Frame f = noSites();
  f.hoveringMineSite = MineSite{ore(), pt(3, 3), 2};
  // The bonus adds to the site's own rate: 2 + 1 gives the 3/s looked for below.
  g->increments.minerBonus = 1;
  std::string text = tip(f);
  EXPECT_NE(text.find("Excavation"), std::string::npos);
  EXPECT_NE(text.find(ore()->title + ", 3/s"), std::string::npos) << text;
  EXPECT_NE(text.find(beamName(ore()->beam) + " beam"), std::string::npos);
  // Both sides are squeezed, so that the places where the tooltip wraps its lines do not matter.
  EXPECT_NE(squeezed(text).find(squeezed(
                "Place an Excavator here to supply resources. Power it with an energy beam.\n\nNote that beams may not cross!")),
            std::string::npos)
      << text;
}

TEST_F(TooltipTest, TheCrystalAndPitTipsTellWhatToBuild) {
  Frame f = noSites();
  f.hoveringCrystalSite = CrystalSite{Beam::Green, pt(4, 4)};
  std::string text = tip(f);
  EXPECT_NE(text.find("Crystal"), std::string::npos);
  EXPECT_NE(text.find("Green beam"), std::string::npos);
  EXPECT_NE(squeezed(text).find(squeezed("Place an Emitter here to generate an energy beam.")), std::string::npos);

  f = noSites();
  f.hoveringPitSite = PitSite{pt(6, 6)};
  text = tip(f);
  EXPECT_NE(text.find("Pit"), std::string::npos);
  EXPECT_NE(squeezed(text).find(squeezed("Place a Dump here to discard products.")), std::string::npos);

  // The origin stands for no site, and the test for it has some tolerance: 0.05 away still counts
  // as the origin.
  f.hoveringPitSite = PitSite{pt(0.05, 0)};
  EXPECT_EQ(squeezed(tip(f)), "") << "a pit at the origin is no pit";
}

TEST_F(TooltipTest, HoldingTheButtonOverABuildingShowsTheSiteInstead) {
  Frame f = noSites();
  f.hovering = place("warehouse", 0.5, 0.5);
  // Site and building share one spot. The building's tip wins until the button is held, then the
  // site's tip replaces it.
  f.hoveringMineSite = MineSite{ore(), pt(0.5, 0.5), 1};
  EXPECT_NE(tip(f).find(spec("warehouse")->title), std::string::npos);
  std::string held = tip(f, true);
  EXPECT_EQ(held.find(spec("warehouse")->title), std::string::npos);
  EXPECT_NE(held.find("Excavation"), std::string::npos);
}

TEST_F(TooltipTest, BuildingsWithoutABodyShowTheirTitleAlone) {
  struct Case {
    const char* spec;
    const char* why;
  };
  const Case cases[] = {
      {"excavator", "off every mine site"},
      {"warehouse", "empty"},
      {"wifi_tower", "no network before the next rebuild"},
      {"emitter", "no body for its role"},
  };
  double x = 0.5;
  for (const Case& c : cases) {
    Entity e = place(c.spec, x, 20.5);
    // Ten cells apart, so that the buildings do not overlap.
    x += 10;
    EXPECT_EQ(squeezed(tipOf(e)), squeezed(e.spec().title)) << c.spec << ": " << c.why;
  }
}

TEST_F(TooltipTest, APanelWithAnEmptyLogAndNoNetworkShowsTheTwoHeadings) {
  Entity panel = place("control_panel", 0.5, 0.5);
  // The rules between the sections have to go first, hence words(): what is left is the title and
  // the two headings run together.
  EXPECT_EQ(words(tipOf(panel)), squeezed(panel.spec().title + "LogLAN"));
  panel.controlPanel().log("hello");
  panel.controlPanel().log("newest");
  std::string text = words(tipOf(panel));
  // The newest entry follows the heading directly, and the older one is not shown at all.
  EXPECT_NE(text.find("Lognewest"), std::string::npos) << text;
  EXPECT_EQ(text.find("hello"), std::string::npos);
}

TEST_F(TooltipTest, TheHubListsTheGoalsDeliveries) {
  Entity hub = place("hub", 0, 0);
  std::string text = words(tipOf(hub));
  std::string expect = "Goal" + squeezed(g->goal().title);
  // Each delivery is expected as the item's title followed by its rounded count, in the order of
  // the goal's stacks.
  for (const Stack& want : g->goal().stacks) expect += squeezed(want.item->title) + roughCount(want.count);
  EXPECT_NE(text.find(expect), std::string::npos) << text;
}

TEST_F(TooltipTest, ASplitterShowsItsDiagramAndTheItemItCarries) {
  Entity splitter = place("belt-splitter", 0.5, 0.5, 90);
  // The filter holds a different item from the belt, so finding the title of "machine" shows that
  // the carried item is listed.
  splitter.beltSplitter().record->straight = itemNamed("ice");
  std::as_const(splitter).belt().record->item = itemNamed("machine");
  std::string text = words(tipOf(splitter));
  EXPECT_EQ(text.find(squeezed(splitter.spec().title)), 0u) << text;
  EXPECT_NE(text.find(squeezed(itemNamed("machine")->title)), std::string::npos) << text;
}

TEST_F(TooltipTest, ACrafterWithoutARecipeSaysSo) {
  Entity washer = place("washer", 0.5, 0.5);
  EXPECT_NE(tipOf(washer).find("(no recipe)"), std::string::npos);
}

TEST_F(TooltipTest, ACrafterListsItsRecipeBeamsIngredientsAndProducts) {
  Handle<Item> a = itemNamed("ice");
  Handle<Item> b = itemNamed("machine");
  // 45 ticks print as 0.75s. The washer holds nothing yet, so the counts start at 0: 0 / 4 for the
  // ingredient and 0 / 1 for the second product.
  Handle<Recipe> r = testRecipe("tip_recipe", 45, {{a, 4}}, {{a, 2}, {b, 1}});
  // The item "ice" is both ingredient and product. Its weight applies to the product, which
  // therefore shows 25% instead of a count.
  r->weights[a] = 25;
  r->weights[b] = 100;
  r->beams.insert(Beam::Red);
  Entity washer = place("washer", 0.5, 0.5);
  washer.crafter().recipe(r);
  std::string text = tipOf(washer);
  EXPECT_NE(text.find("0.75s"), std::string::npos) << text;
  EXPECT_NE(text.find("Red beam"), std::string::npos);
  EXPECT_NE(text.find("0 / 4"), std::string::npos) << "ingredient: n / count";
  EXPECT_NE(text.find("25%"), std::string::npos) << "a chance below 100 shows as a percentage";
  EXPECT_NE(text.find("0 / 1"), std::string::npos) << "a weight of 100 shows the count form";
  EXPECT_EQ(text.find("100%"), std::string::npos);
}

TEST_F(TooltipTest, SelectedBuildingsAreCountedByTypeInCatalogueOrder) {
  Entity b1 = place("belt", 0.5, 0.5);
  Entity w = place("washer", 10.5, 0.5);
  Entity b2 = place("belt", 1.5, 0.5);
  Entity gone = place("warehouse", 20.5, 0.5);
  // The washer is selected first, yet the belts must come first in the result, so the order does
  // not follow the selection.
  g->selected.insert(idOf(w));
  g->selected.insert(idOf(b1));
  g->selected.insert(idOf(b2));
  // The selection may hold ids without a building; these are skipped, not counted. The warehouse
  // itself is not selected and must not appear either.
  g->selected.insert(idOf(gone) + 100);  // an id nothing holds
  TypeCounts counts = selectedCounts(*s);
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts[0].spec->name, "belt");
  EXPECT_EQ(counts[0].count, 2u);
  EXPECT_EQ(counts[1].spec->name, "washer");
  EXPECT_EQ(counts[1].count, 1u);
  // With nothing hovered and no site, the tip shows the counts of the selection.
  std::string text = tip(noSites());
  EXPECT_NE(text.find(b1.spec().title + " 2"), std::string::npos) << text;
  EXPECT_LT(text.find(b1.spec().title + " 2"), text.find(w.spec().title + " 1"));
}

TEST_F(TooltipTest, TheSelectionBoxCountsEachBuildingInsideOnce) {
  place("belt", 0.5, 0.5);
  place("belt", 1.5, 0.5);
  place("belt", 40.5, 0.5);
  // The box from (-1, -1) to (3, 3) holds the belts at 0.5 and 1.5 but not the one at 40.5.
  g->selecting = Game::BoxSelection{true, pt(-1, -1), pt(3, 3)};
  TypeCounts counts = selectingCounts(*s);
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_EQ(counts[0].count, 2u);
}

TEST_F(TooltipTest, TheChunkReadoutTakesTheTipsPlace) {
  Frame f = noSites();
  f.hovering = place("warehouse", 0.5, 0.5);
  f.mouse = pt(-0.5, 31.5);
  debugSwitches.chunks = true;
  std::string text = tip(f);
  // Equality, not a search: the hovered warehouse must leave no trace in the text.
  EXPECT_EQ(squeezed(text), "cell-1,31chunk-1,0rel31,31") << text;
}

TEST_F(TooltipTest, TheIndexCellReadoutShowsTheCellUnderThePointer) {
  Entity belt = place("belt", 2.5, 2.5);
  Frame f = noSites();
  f.mouse = pt(2.5, 2.5);
  debugSwitches.indexCells = true;
  EXPECT_EQ(squeezed(tip(f)), "entityId:" + std::to_string(idOf(belt)));
  f.mouse = pt(400, 0);
  // Beyond the moon there is no index cell to read, so nothing is printed.
  EXPECT_EQ(squeezed(tip(f)), "") << "off the moon";
}

TEST_F(TooltipTest, StorageListsOfAnEmitterAreTheHeadingsAlone) {
  Entity emitter = place("emitter", 0.5, 0.5);
  // The three headings appear even when there is nothing to list under them.
  EXPECT_EQ(storageLines(emitter), (std::vector<std::string>{"providing", "requesting", "containing"}));
  debugSwitches.entityStorage = true;
  // Unlike the chunk read-out, the storage lists are added below the building's title.
  EXPECT_EQ(words(tipOf(emitter)), squeezed(emitter.spec().title + "providingrequestingcontaining"));
}

TEST_F(TooltipTest, TheBeltDumpLeavesOutTheSegmentUntilTheBeltHasOne) {
  Entity belt = place("belt", 0.5, 0.5);
  std::vector<std::string> lines = beltDumpLines(*s, belt);
  // Placing a belt does not give it a segment. Until the rebuild the dump ends after five lines,
  // with handle 0.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "id " + std::to_string(idOf(belt)));
  EXPECT_EQ(lines[4], "segment handle 0");
  // The rebuild puts the belt into a segment, which adds the lines from index 5 on.
  s->rebuildBeltsInc();
  ASSERT_TRUE(belt.belt().segment());
  lines = beltDumpLines(*s, belt);
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[5], "seg feeders 0");
  EXPECT_EQ(lines[6], "seg feeding 0");
  // Only the start of the line is compared, so the order's value is left open.
  EXPECT_EQ(lines[7].rfind("seg order ", 0), 0u);
  debugSwitches.beltDump = true;
  EXPECT_NE(tipOf(belt).find("seg feeding 0"), std::string::npos);
}

}  // namespace
