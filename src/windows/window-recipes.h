#pragma once
// The recipes window: every item by category on the left; on the right the
// chosen item with its picture and description, the ways it is produced and
// the recipes that consume it. It only reads the catalogue.

#include <vector>

#include "content/item.h"
#include "content/recipe.h"
#include "foundation/handle.h"
#include "windows/window.h"

struct WindowRecipes : Window {
  // Both refer into the catalogue of the game that owns this window, so a
  // new game's window starts empty (derived, not saved).
  Handle<Item> current;     // the item shown on the right; the first ore until one is picked
  Handle<Recipe> selected;  // the recipe last clicked in either list

  WindowRecipes();
  void draw() override;
};

// The recipes with an output (producers) or an input (consumers) of the item
// with a count above 0, in name order, then shortest first.
std::vector<Handle<Recipe>> recipesMaking(Handle<Item> item);
std::vector<Handle<Recipe>> recipesUsing(Handle<Item> item);
// The first ore in name order; throws when the catalogue has none.
Handle<Item> firstOre();
