// The recipes window: the item picker, the chosen item and its recipe lists.
#include "windows/window-recipes.h"

#include <algorithm>
#include <stdexcept>

#include "content/game.h"
#include "foundation/trace.h"
#include "shell/keys.h"
#include "shell/ui.h"
#include "view/theme.h"
#include "windows/widgets.h"

using namespace ImGui;

namespace {

// The recipes with a stack of item among the chosen side, shortest first.
std::vector<Handle<Recipe>> recipesWith(Handle<Item> item, std::vector<Stack> Recipe::*side) {
  // side is a pointer to a member, so one search serves both the inputs and the outputs.
  std::vector<Handle<Recipe>> found;
  for (Recipe& recipe : game->recipes.vals())
    for (const Stack& s : recipe.*side)
      if (s.item == item && s.count > 0) {
        // Leaving the inner loop at the first match lists a recipe once, even if two of its stacks
        // hold the item.
        found.emplace_back(recipe);
        break;
      }
  // The stable sort keeps recipes of equal duration in pool order, so the rows do not trade places
  // between draws.
  std::stable_sort(found.begin(), found.end(), [](Handle<Recipe> a, Handle<Recipe> b) { return a->ticks < b->ticks; });
  return found;
}

// The first building type in name order that excavates.
Handle<Spec> firstMiner() {
  for (Spec& spec : game->specs.vals())
    if (spec.miner.has) return Handle<Spec>(spec);
  return {};
}

// "Excavation": the excavator, the beam that lights it and the ore it digs.
void excavation(Handle<Item> ore) {
  boxButton([&] {
    Print("Excavation");
    // With no excavating building type the handle is empty and the row simply lacks that icon.
    if (Handle<Spec> miner = firstMiner()) {
      if (specIconMiner(miner)) tip(miner->title);
    }
    PrintInline(" + ");
    if (beamIcon(ore->beam, true)) tip(beamName(ore->beam) + " beam");
    PrintInline(" = ");
    if (itemIcon(ore, true)) tip(ore->title);
  });
}

// One list under its section bar: the excavation row first for an ore.
void recipeList(WindowRecipes& w, const std::vector<Handle<Recipe>>& recipes, bool excavated) {
  // An ore with 3 recipes gets 4 rows, the excavation in row 0 and the recipes in rows 1 to 3.
  // With no rows at all, only the section bar drawn by listBox remains.
  int rows = int(recipes.size()) + (excavated ? 1 : 0);
  if (rows == 0) return;
  float pad = WindowPadding();
  BeginGrid(1, rows, ImVec2(GetContentRegionAvail().x, float(boxButtonRecipeRows(rows))), pad);
  int row = 0;
  if (excavated) {
    BeginBox(0, row++);
    excavation(w.current);
    EndBox();
  }
  for (Handle<Recipe> recipe : recipes) {
    BeginBox(0, row++);
    // The click counts before drawing, so the button is highlighted in its own frame.
    if (Hovering() && IsMouseReleased(ImGuiMouseButton_Left)) w.selected = recipe;
    boxButtonRecipe(recipe, recipe == w.selected);
    EndBox();
  }
  EndGrid();
}

// Leaves the box open for the list; the caller has to call EndBox. The Next calls apply to the box
// begun after them, so they must stay ahead of BeginBox.
void listBox(int col, const char* title) {
  NextBorder(1);
  NextPadding(int(WindowPadding()));
  NextVScrollAuto();
  BeginBox(col, 0);
  Section(title, "");
  SpacingV(WindowPadding());
}

void itemPane(WindowRecipes& w) {
  // w.current must hold an item here; draw() checks that before calling.
  const Item& item = *w.current;
  float pad = WindowPadding();
  Header(ColorConvertFloat4ToU32(ImVec4(0.0667f, 0.333f, 0.0667f, GetStyle().Alpha)), item.title, "");
  SpacingV(pad);

  float width = GetContentRegionAvail().x;
  // Five columns at a height of a fifth of the width make the icon's cell about square; the
  // description spans the other four.
  BeginGrid(5, 1, ImVec2(width, width / 5), pad);
  NextBorder(1);
  NextBackground(theme.color(UIColor::Button), 0);
  NextPadding(int(pad));
  BeginBox(0, 0);
  boxIcon(w.current);
  EndBox();
  NextBorder(1);
  NextPadding(int(pad));
  NextVScrollAuto();
  BeginBox(1, 0, 4, 1);
  TextWrapped("%s", item.blurb.c_str());
  EndBox();
  EndGrid();
  SpacingV(pad);

  BeginGrid(2, 1, GetContentRegionAvail(), pad);
  listBox(0, "Production");
  // Digging yields an ore and uses none, so the excavation row can appear only in this list.
  recipeList(w, recipesMaking(w.current), item.ore);
  EndBox();
  listBox(1, "Consumption");
  recipeList(w, recipesUsing(w.current), false);
  EndBox();
  EndGrid();
}

}  // namespace

std::vector<Handle<Recipe>> recipesMaking(Handle<Item> item) { return recipesWith(item, &Recipe::outputs); }
std::vector<Handle<Recipe>> recipesUsing(Handle<Item> item) { return recipesWith(item, &Recipe::inputs); }

// Throws when the game has no ore, so a caller that gets a result has a real item.
Handle<Item> firstOre() {
  for (Item& item : game->items.vals())
    if (item.ore) return Handle<Item>(item);
  throw std::runtime_error(stackTrace());
}

WindowRecipes::WindowRecipes() : Window(ImGui::LetterKey('e')) {}

void WindowRecipes::draw() {
  // Nothing is chosen before the first draw, so the window starts on an ore; later draws keep the
  // player's choice.
  if (!current) current = firstOre();
  if (beginCentered("Recipes", *this, 0.8f, 0.8f)) {
    float pad = WindowPadding();
    BeginGrid(2, 1, GetContentRegionAvail(), pad);

    NextVScrollAuto();
    BeginBox(0, 0);
    BeginGrid(1, 1, ImVec2(GetContentRegionAvail().x - 0.8f * pad, pickItemPage()), 0);
    BeginBox(0, 0);
    Result<Handle<Item>> picked = pickItem(current);
    // The picker is drawn before the item pane, so a new choice shows there in the same frame.
    if (picked.ok) current = picked.value;
    EndBox();
    EndGrid();
    EndBox();

    NextVScrollAuto();
    BeginBox(1, 0);
    if (current) itemPane(*this);
    EndBox();

    EndGrid();
    toggleCheck();
  }
  ImGui::End();
}
