// The upgrades window: its value texts, its cost rows and buying tiers.
#include "windows/window-upgrades.h"

#include <gtest/gtest.h>

#include "foundation/concat.h"
#include "machines/sink.h"
#include "view/theme.h"
#include "widget-probe.h"
#include "windows-fixture.h"

namespace {

using C = Upgrade::Category;

// Every test starts with a hub as entity 1, the id that store() looks up. There are two ways to
// draw the window: shown() forces it open for frames of its own, while buttons(), click() and
// tap() go through play(), which applies the window's real state, so a test must open it first.
struct UpgradesWindow : PlayingGui {
  void SetUp() override {
    PlayingGui::SetUp();
    theme.defaults();
    game->surface.create(1, game->getSpec("hub"));
  }

  // Needs the hub to exist, since the result of find(1) is dereferenced unchecked: after the hub
  // is destroyed this must not be called.
  static kvset<Handle<Item>, Stack>& store() { return game->surface.pools.sinks.find(1)->io.inputs; }
  // Sets the count and does not add to it, so holding 5 and then 7 of an item leaves 7.
  static void hold(const char* item, int count) { store().insert(itemNamed(item)).count = count; }
  static Upgrade& tier(C category, size_t i) { return game->upgrades.at(category).at(i); }

  // What the window printed in a frame of its own with the mouse at mouse
  // (drawn twice, as a newly shown window lays out in its second frame).
  std::string shown(ImVec2 mouse = overWorld) {
    // The previous state is put back at the end, so calling this neither opens the window for
    // later play() frames nor closes one that a test opened.
    bool was = windows.upgrades.active;
    windows.upgrades.active = true;
    std::string text;
    for (int i = 0; i < 2; i++) {
      ImGui::GetIO().MousePos = mouse;
      ImGui::NewFrame();
      ImGui::Sanity();
      // Each pass overwrites the text, so only the settled second frame is returned.
      text = printed([&] { windows.upgrades.draw(); });
      ImGui::EndFrame();
    }
    windows.upgrades.active = was;
    return text;
  }

  // The points over each "Upgrade" button, top to bottom, in the open
  // window (a disabled button is hovered too).
  std::vector<ImVec2> buttons() {
    std::vector<ImVec2> found;
    ImGuiWindow* win = window("Upgrades");
    if (!win) return found;
    // A column 30 pixels in from the right edge, which crosses the buttons.
    float x = win->Pos.x + win->Size.x - 30;
    ImGuiID last = 0;
    for (float y = win->Pos.y + 30; y < win->Pos.y + win->Size.y; y += 3) {
      play(ImVec2(x, y));
      ImGuiID id = ImGui::GetCurrentContext()->HoveredId;
      // A button is several steps of 3 pixels high, so its point is recorded only when the hovered
      // id changes, close to its upper edge. The gap between two buttons gives id 0, which ends
      // one and lets the next count.
      if (id != 0 && id != last) found.push_back(ImVec2(x, y));
      last = id;
    }
    return found;
  }

  // Hovers the first category's box in the window; the text the frame
  // printed and the number of glyphs the tooltip drew in red.
  std::string hoverFirst(int& redGlyphs) {
    // Drawn once beforehand so that the window exists and has its final position when the mouse
    // point is worked out from it.
    shown();
    ImGuiWindow* win = window("Upgrades");
    std::string text = shown(win ? win->Pos + ImVec2(20, win->TitleBarHeight() + 20) : overWorld);
    redGlyphs = 0;
    // Alpha is left out of the comparison, so a faded tooltip still counts as red.
    const ImU32 rgb = ~IM_COL32_A_MASK;
    // A window can be found by name long after it was last shown; Active tells that the tooltip
    // belongs to this frame.
    if (ImGuiWindow* tip = window("##tip"); tip && tip->Active)
      for (const ImDrawVert& v : tip->DrawList->VtxBuffer) redGlyphs += (v.col & rgb) == (ImGui::ImColorLinear(0xCC0000FF) & rgb);
    redGlyphs /= 4;  // a glyph is one quad
    return text;
  }

  static int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
  }
};

TEST_F(UpgradesWindow, TitlesInListOrder) {
  const char* titles[] = {"Excavator Productivity", "Belt Speed", "Recipe Runtime", "Recipe Productivity",
                          "Monorail Speed", "Monorail Capacity", "Warehouse Capacity"};
  for (size_t i = 0; i < 7; i++) {
    EXPECT_EQ(upgradeCategoryTitle(upgradeOrder[i]), titles[i]);
    EXPECT_FALSE(upgradeCategoryComment(upgradeOrder[i]).empty());
  }
  // The categories are numbered 0 to 6, so 7 is the first value outside them and must throw, not
  // give an empty text.
  EXPECT_THROW(upgradeCategoryTitle(C(7)), std::runtime_error);
  EXPECT_THROW(upgradeCategoryComment(C(7)), std::runtime_error);
  EXPECT_THROW(nextIncrement(C(7), {}), std::runtime_error);
}

TEST_F(UpgradesWindow, BarsShowTheCurrentValueAndTheNextTiers) {
  struct Case {
    C category;
    const char* next;  // before any purchase
    const char* last;  // once every tier is bought
  };
  // Recipe runtime is the one value that falls with each tier, so its end is written as "Min" and
  // the others as "Max".
  const Case cases[] = {
      {C::minerBonus, "+0 → 3 /s", "Max: +24 /s"},
      {C::beltSpeed, "6 → 6.7 m/s", "Max: 15 m/s"},
      {C::recipeSpeed, "100 → 95%", "Min: 60%"},
      {C::recipeProd, "+0 → 5%", "Max: +40%"},
      {C::monorailSpeed, "12 → 15 m/s", "Max: 36 m/s"},
      {C::monorailCapacity, "1 → 2 stacks", "Max: 9 stacks"},
      {C::warehouseCapacity, "10 → 15 stacks", "Max: 50 stacks"},
  };
  for (const Case& c : cases) EXPECT_EQ(nextIncrement(c.category, nextUpgrade(*game, c.category)), c.next);
  EXPECT_EQ(count(squeezed(shown()), "[Upgrade]"), 7);

  for (const Case& c : cases) {
    // Applies each tier directly, without the button and its payment. The bought flag is set here
    // as well, because the checks below expect no next tier.
    for (Upgrade& u : game->upgrades.at(c.category)) {
      game->upgradeApply(Handle<Upgrade>(u));
      u.bought = true;
    }
    EXPECT_FALSE(nextUpgrade(*game, c.category));
    EXPECT_EQ(nextIncrement(c.category, {}), c.last);
  }
  // No tier left: no cost row and no button.
  std::string text = shown();
  EXPECT_EQ(count(squeezed(text), "[Upgrade]"), 0);
  EXPECT_NE(text.find("Min: 60%"), std::string::npos);
}

TEST_F(UpgradesWindow, ACategoryWithoutTiersShowsItsCurrentValue) {
  // The whole entry goes, unlike a list with every tier bought. The lookup must cope with the
  // missing key, and the bar falls back to the unimproved 10 stacks.
  game->upgrades.erase(C::warehouseCapacity);
  EXPECT_FALSE(nextUpgrade(*game, C::warehouseCapacity));
  EXPECT_EQ(count(squeezed(shown()), "[Upgrade]"), 6);
  EXPECT_NE(shown().find("Max: 10 stacks"), std::string::npos);
}

TEST_F(UpgradesWindow, ReadinessNeedsEveryCostStackInTheHub) {
  Upgrade& u = tier(C::beltSpeed, 0);
  u.stacks = {{itemNamed("ai_candle"), 10}, {itemNamed("agi_candle"), 5}};
  struct Case {
    int ai, agi;
    bool ready;
  };
  for (Case c : {Case{10, 5, true}, Case{9, 5, false}, Case{10, 0, false}, Case{100, 100, true}}) {
    // Without this the 5 agi_candle of the first case would still be there in the third, {10, 0},
    // and make it ready. A zero count adds no entry at all, so that case also covers an item the
    // hub has never held.
    store().clear();
    if (c.ai) hold("ai_candle", c.ai);
    if (c.agi) hold("agi_candle", c.agi);
    EXPECT_EQ(game->upgradeReady(Handle<Upgrade>(u)), c.ready) << c.ai << " " << c.agi;
  }
}

TEST_F(UpgradesWindow, BuyingPaysTheCostLeavesTheSurplusAndShowsTheNextTier) {
  Upgrade& first = tier(C::minerBonus, 0);
  first.stacks = {{itemNamed("ai_candle"), 1500}};
  // Every other category's first tier wants what the hub lacks.
  for (size_t i = 1; i < 7; i++) tier(upgradeOrder[i], 0).stacks = {{itemNamed("asi_candle"), 1}};
  // Enough for the first tier only: 2000 - 1500 leaves 500, short of the 2000 that the second one
  // costs.
  hold("ai_candle", 2000);
  EXPECT_NE(shown().find("1.5k"), std::string::npos);

  // Opened by its toggle key, as buttons() and click() need the window to stay open across frames.
  tap(ImGui::LetterKey('f'), overWorld);
  ASSERT_TRUE(windows.upgrades.active);
  std::vector<ImVec2> found = buttons();
  // Disabled buttons are found too, so found[i] belongs to upgradeOrder[i], with the excavator at
  // 0.
  ASSERT_EQ(found.size(), 7u);
  // Only the excavator tier is paid for: every other button is disabled.
  for (size_t i = 1; i < found.size(); i++) click(found[i]);
  for (size_t i = 1; i < found.size(); i++) EXPECT_FALSE(tier(upgradeOrder[i], 0).bought) << i;
  EXPECT_EQ(store().find(itemNamed("ai_candle"))->count, 2000);
  click(found[0]);

  EXPECT_TRUE(first.bought);
  EXPECT_EQ(store().find(itemNamed("ai_candle"))->count, 500);
  EXPECT_EQ(game->increments.minerBonus, 3);
  EXPECT_EQ(nextUpgrade(*game, C::minerBonus), Handle<Upgrade>(tier(C::minerBonus, 1)));
  EXPECT_NE(shown().find("+3 → 6 /s"), std::string::npos);

  // The next tier costs 2000: its button is disabled now.
  ASSERT_TRUE(windows.upgrades.active);
  click(found[0]);
  EXPECT_FALSE(tier(C::minerBonus, 1).bought);
  EXPECT_EQ(store().find(itemNamed("ai_candle"))->count, 500);
}

TEST_F(UpgradesWindow, EachUpgradeButtonBuysItsOwnCategory) {
  for (const char* candle : {"ai_candle", "agi_candle", "asi_candle"}) hold(candle, 1000000);
  tap(ImGui::LetterKey('f'), overWorld);
  ASSERT_TRUE(windows.upgrades.active);
  std::vector<ImVec2> found = buttons();
  ASSERT_EQ(found.size(), 7u);
  for (size_t i = 0; i < found.size(); i++) {
    click(found[i]);
    // After click i exactly the first tiers 0 to i are bought: at i = 2, categories 0, 1 and 2
    // have theirs and 3 to 6 do not. A button wired to another category fails here at once.
    for (size_t j = 0; j < 7; j++) EXPECT_EQ(tier(upgradeOrder[j], 0).bought, j <= i) << i << " " << j;
    EXPECT_FALSE(tier(upgradeOrder[i], 1).bought);
  }
}

TEST_F(UpgradesWindow, AWorldWithoutAHubHoldsNothingAndTheWindowStillDraws) {
  // Stocked before the hub is destroyed, so the 0 below shows that the items went with it.
  hold("ai_candle", 5000);
  game->surface.destroy(game->surface.find(1));
  EXPECT_EQ(hubHolds(*game, itemNamed("ai_candle")), 0);
  EXPECT_FALSE(game->upgradeReady(Handle<Upgrade>(tier(C::minerBonus, 0))));
  // Every button is shown and none is ready.
  EXPECT_EQ(count(squeezed(shown()), "[Upgrade]"), 7);
}

TEST_F(UpgradesWindow, TheTooltipShowsWhatTheHubHoldsInRedOnlyWhenItIsShortOfTheCost) {
  tier(C::minerBonus, 0).stacks = {{itemNamed("ai_candle"), 10}, {itemNamed("agi_candle"), 5}};
  struct Case {
    int ai, agi;
    int red;  // digits shown in red
  };
  // Counts that fall short have a single digit, so the red glyphs equal the number of items
  // lacking: {9, 4} gives 2. In {1000, 5} a count compared wrongly would add four.
  const Case cases[] = {
      {10, 5, 0}, {9, 5, 1}, {10, 4, 1}, {11, 6, 0}, {9, 4, 2}, {0, 0, 2}, {1000, 5, 0},
  };
  for (const Case& c : cases) {
    store().clear();
    if (c.ai) hold("ai_candle", c.ai);
    if (c.agi) hold("agi_candle", c.agi);
    int red = -1;
    std::string text = hoverFirst(red);
    // Checked first, so that a mouse point that missed the box is not mistaken for wrong counts.
    ASSERT_NE(text.find("Excavator productivity bonus"), std::string::npos) << "no tooltip:\n" << text;
    EXPECT_NE(squeezed(text).find(std::string(cat() << c.ai << "/10")), std::string::npos) << text;
    EXPECT_NE(squeezed(text).find(std::string(cat() << c.agi << "/5")), std::string::npos) << text;
    EXPECT_EQ(red, c.red) << c.ai << " of 10, " << c.agi << " of 5";
  }
}

}  // namespace
