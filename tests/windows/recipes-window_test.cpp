// The recipes window: its first item, its two lists and a new game's fresh start.
#include "windows/window-recipes.h"

#include <gtest/gtest.h>

#include "shell/screens.h"
#include "view/theme.h"
#include "widget-probe.h"
#include "windows-fixture.h"
#include "windows/widgets.h"

namespace {

struct RecipesWindow : PlayingGui {
  WindowRecipes& w = windows.recipes;

  void SetUp() override {
    PlayingGui::SetUp();
    theme.defaults();
  }

  // A frame of the recipes window alone; what it printed. The window is
  // drawn twice, as a newly shown window lays out in its second frame.
  std::string shown() {
    bool was = w.active;
    w.active = true;
    std::string text;
    for (int i = 0; i < 2; i++) {
      ImGui::GetIO().MousePos = overWorld;
      ImGui::NewFrame();
      ImGui::Sanity();
      text = printed([&] { w.draw(); });
      ImGui::EndFrame();
    }
    w.active = was;
    return text;
  }

  std::string production() { return squeezed(between(shown(), "Production", "Consumption")); }

  std::string consumption() {
    std::string text = shown();
    size_t at = text.find("Consumption");
    return at == std::string::npos ? "?" : squeezed(text.substr(at + 11));
  }
};

TEST_F(RecipesWindow, OpensOnTheFirstOreInNameOrderHighlightedInThePicker) {
  Handle<Item> expected;
  for (Item& item : game->items.vals())
    if (item.ore && !expected) expected = Handle<Item>(item);
  ASSERT_TRUE(expected);
  EXPECT_FALSE(w.current);

  tap(ImGui::LetterKey('e'), overWorld);
  ASSERT_TRUE(w.active);
  EXPECT_EQ(w.current, expected);
  EXPECT_EQ(firstOre(), expected);

  // Its button is the only one in the active colour: no recipe is selected yet.
  w.active = true;
  ImGui::GetIO().MousePos = overWorld;
  ImGui::NewFrame();
  ImGui::Sanity();
  w.draw();
  ImGui::Render();
  int active = 0;
  for (const ImDrawVert& v : drawnVertices()) active += v.col == theme.color(UIColor::ButtonActive);
  EXPECT_GT(active, 0);
  EXPECT_FALSE(w.selected);
}

TEST_F(RecipesWindow, AnOreNoRecipeMakesHasOnlyTheExcavationRow) {
  Handle<Item> ore;
  for (Item& item : game->items.vals())
    if (item.ore && recipesMaking(Handle<Item>(item)).empty() && !ore) ore = Handle<Item>(item);
  ASSERT_TRUE(ore);
  w.current = ore;
  // The icons print nothing: the row is its first line and the " + " and " = ".
  EXPECT_EQ(production(), "Excavation+=");

  // One that a recipe also makes lists the excavation first.
  testRecipe("refill", 60, {}, {{ore, 1}});
  EXPECT_EQ(production().rfind("Excavation+=refill", 0), 0u) << production();
}

TEST_F(RecipesWindow, ListsOnlyRecipesWithACountOfTheItemShortestFirst) {
  Handle<Item> junk = itemNamed("junk");
  Handle<Item> ice = itemNamed("ice");
  testRecipe("zero-out", 60, {{ice, 1}}, {{junk, 0}});
  testRecipe("one-out", 600, {{ice, 1}}, {{junk, 1}});
  testRecipe("quick-out", 30, {{ice, 1}}, {{junk, 2}});
  testRecipe("zero-in", 60, {{junk, 0}}, {{ice, 1}});
  testRecipe("one-in", 60, {{junk, 1}}, {{ice, 1}});

  auto names = [](const std::vector<Handle<Recipe>>& list) {
    std::vector<std::string> out;
    for (Handle<Recipe> r : list)
      if (r->name.find('-') != std::string::npos) out.push_back(r->name);
    return out;
  };
  EXPECT_EQ(names(recipesMaking(junk)), (std::vector<std::string>{"quick-out", "one-out"}));
  EXPECT_EQ(names(recipesUsing(junk)), (std::vector<std::string>{"one-in"}));

  w.current = junk;
  EXPECT_EQ(production().find("zero-out"), std::string::npos);
  EXPECT_NE(production().find("quick-out"), std::string::npos);
  EXPECT_EQ(consumption().find("zero-in"), std::string::npos);
  EXPECT_NE(consumption().find("one-in"), std::string::npos);
}

TEST_F(RecipesWindow, AnItemNeitherMadeNorUsedShowsTwoEmptySections) {
  Item& lonely = game->items["zz-lonely"];
  lonely.name = "zz-lonely";
  lonely.title = "Lonely";
  lonely.category = Item::Category::Waste;
  w.current = Handle<Item>(lonely);
  std::string text = shown();
  EXPECT_NE(text.find("Production"), std::string::npos);
  EXPECT_EQ(production(), "");
  EXPECT_EQ(consumption(), "");
}

TEST_F(RecipesWindow, ANewGameAfterExitStartsTheWindowAfresh) {
  tap(ImGui::LetterKey('e'), overWorld);
  ASSERT_TRUE(w.active);
  w.current = itemNamed("junk");
  w.selected = Handle<Recipe>(*game->recipes.vals().begin());
  play(overWindow);

  // Exit: the starting screen replaces the game, which frees the old catalogue.
  replaceGame();
  game->init();
  EXPECT_FALSE(w.active);
  EXPECT_FALSE(w.current);
  EXPECT_FALSE(w.selected);

  tap(ImGui::LetterKey('e'), overWorld);
  play(overWindow);
  ASSERT_TRUE(w.active);
  EXPECT_EQ(w.current, firstOre());
  EXPECT_EQ(w.current.ptr, &game->items.at(w.current->name));
}

}  // namespace
