#pragma once
// Small widgets that show items, beams, building types and recipes: inline
// icons that sit in a line of text, icons that fill a box, box buttons and
// the categorised item picker. Main thread only; they keep no state.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "content/item.h"
#include "content/recipe.h"
#include "content/spec.h"
#include "foundation/handle.h"
#include "foundation/result.h"
#include "machines/beam.h"
#include "shell/imgui-compat.h"

// The item categories in picker order.
inline constexpr std::array<Item::Category, 6> itemCategories = {
    Item::Category::Resource,   Item::Category::Material, Item::Category::Component,
    Item::Category::Automation, Item::Category::Product,  Item::Category::Waste,
};

// "Resources", "Materials", ...; throws with the trace outside the six.
std::string categoryName(Item::Category category);
// "Excavation", "Disassembly", ... or empty; throws with the trace outside the six.
std::string categoryStage(Item::Category category);

// A one-line tooltip beside the pointer, for the inline icons' callers.
void tip(const std::string& text);

// The building's preview polygons at the origin facing dir, drawn through a
// projection centred on a view of size at the current cursor, unit pixels per
// world unit.
void drawPreview(const Spec& spec, fixed dir, ImVec2 size, float unit);

// Inline icons: one font size square at the cursor, which then moves one font
// size right on the same line. True while the mouse is over the square.
bool itemIcon(Handle<Item> item, bool border);
bool beamIcon(Beam beam, bool border);
bool specIcon(Handle<Spec> spec);
// specIcon on a square base.
bool specIconMiner(Handle<Spec> spec);

// The item's disc, outline and picture filling the current box.
void boxIcon(Handle<Item> item);

// A button filling the current box; content draws its lines in the button's
// text colour. True in the frame the left button is released over it.
bool boxButton(const std::function<void()>& content, bool active = false);
bool boxButtonItem(Handle<Item> item, bool active);
// An item choice; "Blocked" when not allowed, nothing for an empty item.
bool boxButtonPickItem(Handle<Item> item, bool allow);
bool boxButtonRecipe(Handle<Recipe> recipe, bool active);
// Pixel height of n recipe buttons stacked with the padding between them.
int boxButtonRecipeRows(int n);

// A recipe's run time with the current upgrades, in seconds, as the recipe
// buttons write it ("1.5").
std::string recipeSeconds(const Recipe& recipe);
// Seconds (or any figure) with two significant digits: 2, 1.5, 0.017.
std::string twoDigits(double value);
// What an output's tooltip says: "<title> (25% chance)" or "<title> (2)".
std::string outputTip(const Recipe& recipe, const Stack& output);

// The catalogue's items of a category, in name order, then by their order text.
std::vector<Handle<Item>> itemsOf(Item::Category category);

// Height of a header bar (ImGui::Header): the bold font plus its inner spacing.
float headerHeight();
// Height of one row of the item picker.
float pickItemRow();
// The pixel height pickItem draws for the catalogue.
float pickItemPage();
// The categorised grid of item buttons; ok in the frame an item is clicked.
Result<Handle<Item>> pickItem(Handle<Item> current);
