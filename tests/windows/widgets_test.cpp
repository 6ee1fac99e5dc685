// The item, beam, building and recipe widgets and the item picker.
#include "windows/widgets.h"

#include <gtest/gtest.h>

#include "view/theme.h"
#include "widget-probe.h"
#include "windows-fixture.h"

namespace {

struct Widgets : PlayingGui {
  void SetUp() override {
    PlayingGui::SetUp();
    theme.defaults();
  }

  // One frame of f in the test window, box ids counted afresh as each frame does.
  template <typename F>
  void drawn(F f, ImVec2 mouse = ImVec2(-1, -1), bool leftDown = false) {
    frame([&] {
      ImGui::Sanity();
      f();
    }, mouse, leftDown);
  }

  // The same, rendered, for tests that look at the vertices.
  template <typename F>
  void rendered(F f, ImVec2 mouse = ImVec2(-1, -1)) {
    ImGui::GetIO().MousePos = mouse;
    ImGui::GetIO().MouseDown[0] = false;
    begin();
    ImGui::Sanity();
    f();
    ImGui::End();
    ImGui::Render();
  }

  // f inside a box of the given size at the window's origin.
  template <typename F>
  static void inBox(ImVec2 size, F f) {
    ImGui::BeginGrid(1, 1, size, 0);
    ImGui::BeginBox(0, 0);
    f();
    ImGui::EndBox();
    ImGui::EndGrid();
  }

  static float pad() { return ImGui::WindowPadding(); }

  // The text a recipe button prints.
  std::string recipeText(Handle<Recipe> r, ImVec2 mouse = ImVec2(-1, -1)) {
    std::string text;
    drawn([&] {
      text = printed([&] {
        inBox(ImVec2(800, float(boxButtonRecipeRows(1))), [&] { boxButtonRecipe(r, false); });
      });
    }, mouse);
    return text;
  }
};

TEST_F(Widgets, RecipeButtonsWriteTheRunTimeInSecondsWithTwoDigitsBeforeTheOutputs) {
  struct Case {
    uint32_t ticks;
    double recipeSpeed;
    const char* seconds;
  };
  const Case cases[] = {
      {120, 0, "2"}, {90, 0, "1.5"}, {100, 0, "1.7"}, {3000, 0, "50"}, {1, 0, "0.017"},
      // Upgrades never bring a run below one tick.
      {120, 1, "0.017"}, {120, 0.5, "1"},
  };
  Handle<Item> ice = itemNamed("ice"), machine = itemNamed("machine");
  for (const Case& c : cases) {
    game->increments.recipeSpeed = fixed(c.recipeSpeed);
    std::string name = "test-" + std::to_string(c.ticks);
    Handle<Recipe> r = testRecipe(name, c.ticks, {{ice, 2}}, {{machine, 1}});
    EXPECT_EQ(recipeSeconds(*r), c.seconds) << c.ticks;
    // No crafter makes it and it needs no beam: the icons print nothing, so
    // only the title, the one " + " and the duration with "s = " remain.
    EXPECT_EQ(squeezed(recipeText(r)), name + "+" + c.seconds + "s=") << c.ticks;
    game->recipes.erase(name);
  }
}

TEST_F(Widgets, RecipeButtonsShowTheBeamGroupAndTheCrafterOnlyWhenThereAreSome) {
  Handle<Item> ice = itemNamed("ice"), machine = itemNamed("machine");
  Handle<Recipe> lit = testRecipe("lit", 120, {{ice, 1}}, {{machine, 1}});
  lit->beams.insert(Beam::Red);
  EXPECT_EQ(squeezed(recipeText(lit)), "lit++2s=");

  // A recipe of the catalogue that a crafter makes starts its line with the crafter.
  Handle<Recipe> crafted;
  for (Spec& spec : game->specs.vals())
    if (spec.crafter.has && !spec.crafter.recipes.empty() && !crafted) crafted = spec.crafter.recipes.front();
  ASSERT_TRUE(crafted);
  EXPECT_EQ(squeezed(recipeText(crafted)).rfind(squeezed(crafted->title) + "+", 0), 0u);
}

TEST_F(Widgets, TheDurationTooltipGivesTheShareOfTheRecipesOwnTime) {
  Handle<Recipe> r = testRecipe("slow", 120, {{itemNamed("ice"), 1}}, {{itemNamed("machine"), 1}});
  // Walk along the second line until the duration's tooltip shows.
  float y = 0;
  drawn([&] { y = pad() / 2 + ImGui::GetTextLineHeightWithSpacing() + ImGui::GetFontSize() / 2; });
  std::string tip;
  for (float x = 0; x < 400 && tip.empty(); x += 2) {
    std::string text = recipeText(r, ImVec2(x, y));
    if (text.find("% of ") != std::string::npos) tip = text;
  }
  // 100 with two significant digits is written in exponent form.
  EXPECT_NE(tip.find("1e+02% of 2s"), std::string::npos) << tip;
}

TEST_F(Widgets, OutputTooltipsGiveTheChanceBelowAHundredElseTheCount) {
  Handle<Item> ice = itemNamed("ice");
  Handle<Recipe> r = testRecipe("chancy", 60, {}, {{ice, 3}});
  struct Case {
    int weight;  // 0: no entry
    const char* tip;
  };
  for (Case c : {Case{25, "Ice (25% chance)"}, Case{100, "Ice (3)"}, Case{0, "Ice (3)"}}) {
    r->weights.clear();
    if (c.weight) r->weights[ice] = c.weight;
    EXPECT_EQ(outputTip(*r, r->outputs[0]), c.tip);
  }
}

TEST_F(Widgets, RecipeRowsAreTwoLinesAndTwoPaddingsEachWithAPaddingBetween) {
  drawn([&] {
    float f = ImGui::GetFontSize(), p = pad();
    EXPECT_EQ(boxButtonRecipeRows(0), 0);
    EXPECT_EQ(boxButtonRecipeRows(1), int(2 * f + 2 * p));
    EXPECT_EQ(boxButtonRecipeRows(3), int((2 * f + 2 * p) * 3 + 2 * p));
  });
}

TEST_F(Widgets, AChoiceThatIsNotAllowedShowsBlockedWhateverTheItem) {
  auto vertices = [&](Handle<Item> item, bool allow) {
    rendered([&] { inBox(ImVec2(200, 200), [&] { boxButtonPickItem(item, allow); }); });
    return drawnVertices().size();
  };
  size_t none = vertices({}, true);
  size_t blockedEmpty = vertices({}, false);
  size_t blockedItem = vertices(itemNamed("ice"), false);
  // Four corners for each of the seven letters of "Blocked".
  EXPECT_EQ(blockedEmpty, none + 28);
  EXPECT_EQ(blockedItem, blockedEmpty);
}

TEST_F(Widgets, InlineIconsMoveOnOneFontSizeAndSpecIconsGiveTheZoomBack) {
  game->zoom = 300;
  drawn([&] {
    float f = ImGui::GetFontSize();
    ImVec2 a = ImGui::GetCursorPos();
    itemIcon(itemNamed("ice"), true);
    beamIcon(Beam::Blue, true);
    specIcon(Handle<Spec>(game->getSpec("hub")));
    specIconMiner(Handle<Spec>(game->getSpec("hub")));
    ImVec2 b = ImGui::GetCursorPos();
    EXPECT_FLOAT_EQ(b.x - a.x, 4 * f);
    EXPECT_FLOAT_EQ(b.y, a.y);
    EXPECT_EQ(game->zoom, 300);
    // Drawing that throws still restores the zoom.
    EXPECT_THROW(specIcon(Handle<Spec>()), std::runtime_error);
    EXPECT_EQ(game->zoom, 300);
    ImGui::NewLine();
  });
}

TEST_F(Widgets, ABuildingIconFillsEveryPolygonOfItsPreview) {
  Handle<Spec> washer(game->getSpec("washer"));
  rendered([] {});
  size_t empty = drawnVertices().size();
  rendered([&] { specIcon(washer); });
  size_t icon = drawnVertices().size();
  game->zoom = 16;
  size_t polygons = 0, points = 0;
  for (const PSprite& s : washer->preview(P2(), fixed(0))) {
    polygons++;
    points += s.points.size();
  }
  EXPECT_GT(polygons, 2u);
  EXPECT_GE(icon - empty, points);
}

struct Picker : Widgets {
  Handle<Item> current;
  Result<Handle<Item>> result;

  void draw(ImVec2 mouse = ImVec2(-1, -1), bool leftDown = false) {
    drawn([&] {
      result = pickItem(current);
      if (result.ok) current = result.value;
    }, mouse, leftDown);
  }

  // Centre of the button in column col of the first row of the first category.
  ImVec2 firstRow(int col) {
    ImVec2 c;
    drawn([&] {
      float p = pad();
      float w = (ImGui::GetContentRegionAvail().x - 2 * p) / 3;
      c = ImVec2(float(col) * (w + p) + w / 2, headerHeight() + p + pickItemRow() / 2);
    });
    return c;
  }
};

TEST_F(Picker, DrawsExactlyTheHeightOfItsPage) {
  float page = 0, used = 0;
  auto measure = [&] {
    drawn([&] {
      page = pickItemPage();
      float top = ImGui::GetCursorPosY();
      pickItem(current);
      used = ImGui::GetCursorPosY() - top;
    });
  };
  measure();
  EXPECT_GT(page, 0);
  EXPECT_FLOAT_EQ(used, page);

  // A category without items keeps its header and paddings, and no grid.
  for (Handle<Item> waste : itemsOf(Item::Category::Waste)) waste->category = Item::Category::Resource;
  measure();
  EXPECT_FLOAT_EQ(used, page);
}

TEST_F(Picker, TheCurrentItemIsHighlightedAndAClickPicksAnotherForOneFrame) {
  std::vector<Handle<Item>> resources = itemsOf(Item::Category::Resource);
  ASSERT_GE(resources.size(), 2u);
  current = resources[1];
  ImVec2 second = firstRow(1);

  // Only the current item's button is in the active colour.
  rendered([&] { pickItem(current); });
  ImU32 active = theme.color(UIColor::ButtonActive);
  int found = 0;
  float cell = pickItemRow();
  for (const ImDrawVert& v : drawnVertices()) {
    if (v.col != active) continue;
    found++;
    EXPECT_NEAR(v.pos.x, second.x, (ImGui::GetIO().DisplaySize.x) / 6 + 1);
    EXPECT_NEAR(v.pos.y, second.y, cell / 2 + 1);
  }
  EXPECT_GT(found, 0);

  ImVec2 first = firstRow(0);
  draw(first);
  draw(first, true);
  EXPECT_FALSE(result.ok);
  draw(first);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(current, resources[0]);
  draw(first);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.value, resources[0]);
}

TEST_F(Widgets, CategoryNamesAndStages) {
  const char* names[] = {"Resources", "Materials", "Components", "Automation", "Ancient Tech", "Waste"};
  const char* stages[] = {"Excavation", "Disassembly", "Recovery", "", "Reconstruction", ""};
  for (size_t i = 0; i < itemCategories.size(); i++) {
    EXPECT_EQ(categoryName(itemCategories[i]), names[i]);
    EXPECT_EQ(categoryStage(itemCategories[i]), stages[i]);
  }
  EXPECT_THROW(categoryName(Item::Category(6)), std::runtime_error);
  EXPECT_THROW(categoryStage(Item::Category(6)), std::runtime_error);
}

}  // namespace
