// The item, beam, building and recipe widgets and the item picker.
#include "windows/widgets.h"

#include <algorithm>
#include <iomanip>
#include <stdexcept>
#include <vector>

#include "content/game.h"
#include "foundation/concat.h"
#include "foundation/trace.h"
#include "shell/fonts.h"
#include "shell/images.h"
#include "shell/ui.h"
#include "view/plan-preview.h"
#include "view/theme.h"

using namespace ImGui;

// Draws items, beams, buildings and recipes as inline icons or box buttons, and builds the recipe
// button and the item picker from them. An inline icon paints at the cursor and finishes in
// inlineEnd, which advances the line and tests the pointer. A box button picks its colours from
// the pointer state, fills the current box and then draws its content over the fill. The height
// functions repeat the layout arithmetic of the drawing code, so the two have to change together.
std::string categoryName(Item::Category category) {
  using C = Item::Category;
  switch (category) {
    case C::Resource: return "Resources";
    case C::Material: return "Materials";
    case C::Component: return "Components";
    case C::Automation: return "Automation";
    case C::Product: return "Ancient Tech";
    case C::Waste: return "Waste";
  }
  throw std::runtime_error(stackTrace());
}

std::string categoryStage(Item::Category category) {
  using C = Item::Category;
  // There is no default label, so a compiler can warn when a new category lacks a case. Automation
  // and waste have no stage and give an empty text.
  switch (category) {
    case C::Resource: return "Excavation";
    case C::Material: return "Disassembly";
    case C::Component: return "Recovery";
    case C::Automation: return "";
    case C::Product: return "Reconstruction";
    case C::Waste: return "";
  }
  throw std::runtime_error(stackTrace());
}

namespace {

ImU32 grey() { return ImColorLinear(0x444444FF); }

// Only the alpha bits count: a colour with zero alpha is treated as no disc at all.
bool visible(ImU32 color) { return (color & IM_COL32_A_MASK) != 0; }

// An item's picture, a black glyph over the square of side `side` centred on c.
void picture(const Item& item, ImVec2 c, float side) {
  if (item.icon.empty()) return;
  auto it = images.find(item.icon);
  // A picture that never loaded has no texture: nothing is shown for it.
  if (it == images.end() || it->second.texture == 0) return;
  DrawIcon(ImBox{c.x - side / 2, c.y - side / 2, side, side}, ToTextureID(it->second.texture), black());
}

// Ends an inline icon whose square starts at `at`: moves the cursor one font
// size right on the same line and says whether the mouse is over the square.
bool inlineEnd(ImVec2 at) {
  float s = GetFontSize();
  // The cursor position is relative to the window while the mouse test works in screen
  // coordinates, hence the conversion.
  ImVec2 a = WindowToScreen(at);
  bool over = IsWindowHovered(ImGuiHoveredFlags_ChildWindows) && IsMouseHoveringRect(a, a + ImVec2(s, s), true);
  // Drawing may have moved the cursor, so it returns to the start. The Dummy then claims exactly
  // one square in the layout, and SameLine without spacing puts the next icon or text right
  // against it.
  SetCursorPos(at);
  Dummy(ImVec2(s, s));
  SameLine(0, 0);
  return over;
}

struct ButtonColors {
  ImU32 bg = 0;
  ImU32 fg = 0;
};

// The theme's button colours for the pointer over the innermost box, or the
// active ones when the caller marks the button active.
ButtonColors buttonColors(bool active) {
  bool hovered = Hovering();
  // Tested before plain hovering, because a held button is hovered as well and would otherwise
  // show the hover colours.
  if (active || (hovered && IsMouseDown(ImGuiMouseButton_Left)))
    return {theme.color(UIColor::ButtonActive), theme.color(UIColor::ButtonTextActive)};
  if (hovered) return {theme.color(UIColor::ButtonHover), theme.color(UIColor::ButtonTextHover)};
  return {theme.color(UIColor::Button), theme.color(UIColor::ButtonText)};
}

// Fills the innermost box in the button colours; true when it is clicked.
bool buttonFill(ButtonColors c) {
  // Painted before the caller's content, since later drawing covers earlier drawing.
  DrawRectFilled(GetCursorPos(), GetCursorPos() + GetContentRegionAvail(), c.bg, GetStyle().FrameRounding);
  return Hovering() && IsMouseReleased(ImGuiMouseButton_Left);
}

// The first building type, in name order, that crafts the recipe.
Handle<Spec> crafterOf(Handle<Recipe> recipe) {
  // Walks the catalogue on each call and stops at the first match; a recipe that no building
  // crafts gives an empty handle.
  for (Spec& spec : game->specs.vals()) {
    if (!spec.crafter.has) continue;
    const auto& list = spec.crafter.recipes;
    if (std::find(list.begin(), list.end(), recipe) != list.end()) return Handle<Spec>(spec);
  }
  return {};
}

// Height of a picker grid of rows rows; nothing at all for an empty category.
float pickGridHeight(int rows) {
  if (rows <= 0) return 0;
  // There is one gap fewer than there are rows. With font size 16 and padding 10 a row is 36, so
  // two rows take 72 + 10 = 82.
  return float(rows) * pickItemRow() + float(rows - 1) * WindowPadding();
}

// Rounds up to full rows of three: 7 items give 9 / 3 = 3 rows, and 0 items give 2 / 3 = 0.
int pickRows(size_t items) { return int((items + 2) / 3); }

// Restores the world zoom however the drawing that changed it ends.
struct ZoomGuard {
  float saved;
  ZoomGuard() : saved(game->zoom) {}
  ~ZoomGuard() { game->zoom = saved; }
  // Not copyable, because each copy would write the saved zoom back when it is destroyed.
  ZoomGuard(const ZoomGuard&) = delete;
  ZoomGuard& operator=(const ZoomGuard&) = delete;
};

bool specIconWith(Handle<Spec> spec, bool base) {
  float s = GetFontSize();
  ImVec2 at = GetCursorPos();
  const Spec& type = *spec;
  ::Box bounds = type.rotmov(type.select, P2(), fixed(0)).boundingBox();
  float worldWidth = float(static_cast<double>(bounds.width()));

  BeginGrid(1, 1, ImVec2(s, s), 0);
  BeginBox(0, 0);
  // The base goes in first so that the preview lies on top of it. Positions here count from the
  // corner of the box just opened.
  if (base) DrawRectFilled(ImVec2(0, 0), ImVec2(s, s), theme.color(SpriteColor::StructureBase2));
  ImVec2 size(s, s);
  // Scales the building's width to the square: 16 pixels over 4 world units give 4 pixels per
  // unit. A building without width gets 0 instead of a division by zero.
  drawPreview(type, fixed(0), size, worldWidth > 0 ? std::min(size.x, size.y) / worldWidth : 0);
  EndBox();
  EndGrid();
  // Called after the grid has ended, so that the start position taken before it is used in the
  // same window again.
  return inlineEnd(at);
}

}  // namespace

void drawPreview(const Spec& spec, fixed dir, ImVec2 size, float unit) {
  // Created before the zoom changes, so the old value returns even when the drawing throws.
  ZoomGuard zoom;
  // Every detail layer of the preview.
  game->zoom = 16;
  PushProjection(size, 1);
  // The projection just pushed. Its unit is replaced before the fill reads it, and the reference
  // must not be used after the pop.
  Cartesian& view = projections.back();
  view._unit = unit;
  fillSpecPreview(spec, dir, view._origin, view._unit);
  PopProjection();
}

void tip(const std::string& text) {
  BeginTooltip();
  Print(text);
  EndTooltip();
}

bool itemIcon(Handle<Item> item, bool border) {
  const Item& it = *item;
  float s = GetFontSize();
  float r = s / 2;
  ImVec2 at = GetCursorPos();
  ImVec2 c = at + ImVec2(r, r);
  // Eight segments make the disc an octagon, which tells items from the round beam icons.
  if (visible(it.color)) DrawCircleFilled(c, r, it.color, 8);
  if (border) DrawCircle(c, r, grey(), 8, 1);
  // A square of side 1.4r just fits in the circle: with r = 10 the side is 14 and its corners lie
  // about 9.9 from the centre.
  picture(it, c, 1.4f * r);
  return inlineEnd(at);
}

bool beamIcon(Beam beam, bool border) {
  float r = GetFontSize() / 2;
  ImVec2 at = GetCursorPos();
  ImVec2 c = at + ImVec2(r, r);
  DrawCircleFilled(c, 0.95f * r, theme.color(beam));
  if (border) DrawCircle(c, 0.95f * r, grey(), 0, 1);
  return inlineEnd(at);
}

bool specIcon(Handle<Spec> spec) { return specIconWith(spec, false); }
bool specIconMiner(Handle<Spec> spec) { return specIconWith(spec, true); }

void boxIcon(Handle<Item> item) {
  const Item& it = *item;
  ImVec2 avail = GetContentRegionAvail();
  ImVec2 c = GetCursorPos() + avail * 0.5f;
  // The smaller side sets the radius, so the disc stays inside a box that is not square.
  float r = std::min(avail.x, avail.y) / 2;
  if (visible(it.color)) DrawCircleFilled(c, r, it.color, 8);
  DrawCircle(c, r, grey(), 8, 1);
  picture(it, c, 1.4f * r);
}

bool boxButton(const std::function<void()>& content, bool active) {
  ButtonColors c = buttonColors(active);
  bool clicked = buttonFill(c);
  float pad = WindowPadding();
  Indent(pad);
  SpacingV(pad / 2);
  // Only the content is drawn in the button's text colour; the pop must follow it or later text
  // would inherit the colour.
  PushStyleColor(ImGuiCol_Text, c.fg);
  content();
  PopStyleColor();
  Unindent(pad);
  return clicked;
}

bool boxButtonItem(Handle<Item> item, bool active) {
  const Item& it = *item;
  ButtonColors c = buttonColors(active);
  bool clicked = buttonFill(c);
  float h = GetContentRegionAvail().y;
  // Centres one line of text vertically: in a box 40 high with font size 16 it starts at 12.
  SetCursorPos(ImVec2(WindowPadding(), h / 2 - GetFontSize() / 2));
  itemIcon(item, true);
  PushStyleColor(ImGuiCol_Text, c.fg);
  PrintInline(" ");
  bool cut = PrintEllipsis(it.title);
  PopStyleColor();
  // The full title appears as a tip only when it did not fit.
  if (cut && IsItemHovered()) tip(it.title);
  return clicked;
}

bool boxButtonPickItem(Handle<Item> item, bool allow) {
  ButtonColors c = buttonColors(false);
  bool clicked = buttonFill(c);
  ImVec2 avail = GetContentRegionAvail();
  BeginGrid(1, 1, avail, 0);
  // The padding grows with the button: a width of 120 leaves 12 pixels around the icon.
  NextPadding(int(0.1f * avail.x));
  BeginBox(0, 0);
  if (!allow)
    DrawTextCenteredOn(GetCursorPos() + GetContentRegionAvail() * 0.5f, c.fg, "Blocked");
  else if (item)
    boxIcon(item);
  EndBox();
  EndGrid();
  // A click is reported for a blocked or empty button too, so the caller has to check what it
  // allows.
  return clicked;
}

int boxButtonRecipeRows(int n) {
  float pad = WindowPadding();
  // Each button holds two text lines and padding. With font size 16 and padding 10, three take 3 *
  // 52 + 2 * 10 = 176; the max keeps n = 0 from adding a negative gap.
  return int((2 * GetFontSize() + 2 * pad) * float(n) + pad * float(std::max(n - 1, 0)));
}

std::string twoDigits(double value) { return cat() << std::setprecision(2) << value; }

std::string recipeSeconds(const Recipe& recipe) {
  // Ticks are divided by 60 to give seconds, so 90 ticks read as "1.5".
  return twoDigits(double(recipe.runTicks(game->increments.recipeSpeed)) / 60);
}

std::string outputTip(const Recipe& recipe, const Stack& output) {
  const int* weight = recipe.weights.find(output.item);
  // An output without a weight counts as certain. A weight of 25 shows the chance instead of the
  // count, while 100 or more shows the count.
  int w = weight ? *weight : 100;
  if (w < 100) return cat() << output.item->title << " (" << w << "% chance)";
  return cat() << output.item->title << " (" << output.count << ")";
}

bool boxButtonRecipe(Handle<Recipe> recipe, bool active) {
  const Recipe& r = *recipe;
  // The content captures locals by reference, which holds because boxButton runs it before
  // returning.
  return boxButton(
      [&] {
        Print(r.title);
        // Without a crafter the leading "+" is left out together with the icon.
        if (Handle<Spec> crafter = crafterOf(recipe)) {
          if (specIcon(crafter)) tip(crafter->title);
          PrintInline(" + ");
        }
        for (const Stack& in : r.inputs)
          if (itemIcon(in.item, true)) tip(cat() << in.item->title << " (" << in.count << ")");
        if (!r.beams.empty()) {
          PrintInline(" + ");
          for (Beam beam : r.beams)
            if (beamIcon(beam, true)) tip(beamName(beam) + " beam");
        }
        PrintInline(" + ");
        PrintInline(recipeSeconds(r));
        if (IsItemHovered()) {
          // The speed upgrade is a fraction taken off the base time: 0.25 leaves 75, so a recipe
          // of 120 ticks shows "75% of 2s".
          double share = (1 - static_cast<double>(game->increments.recipeSpeed)) * 100;
          tip(cat() << twoDigits(share) << "% of " << twoDigits(double(r.ticks) / 60) << "s");
        }
        PrintInline("s = ");
        for (const Stack& out : r.outputs)
          if (itemIcon(out.item, true)) tip(outputTip(r, out));
      },
      active);
}

std::vector<Handle<Item>> itemsOf(Item::Category category) {
  std::vector<Handle<Item>> group;
  for (Item& item : game->items.vals())
    if (item.category == category) group.emplace_back(item);
  std::stable_sort(group.begin(), group.end(), [](Handle<Item> a, Handle<Item> b) { return a->order < b->order; });
  return group;
}

float headerHeight() {
  // Falls back to the current font when there is no bold one. The font is pushed only so that
  // GetFontSize measures it.
  PushFont(bold ? bold : GetFont());
  float h = GetFontSize() + 2 * GetStyle().ItemInnerSpacing.y;
  PopFont();
  return h;
}

float pickItemRow() { return 2 * WindowPadding() + GetFontSize(); }

float pickItemPage() {
  float pad = WindowPadding();
  float page = 0;
  // Mirrors pickItem step by step: header, padding, grid, padding. An empty category still takes a
  // header and both paddings.
  for (Item::Category category : itemCategories)
    page += headerHeight() + 2 * pad + pickGridHeight(pickRows(itemsOf(category).size()));
  return page;
}

Result<Handle<Item>> pickItem(Handle<Item> current) {
  bool picked = false;
  float pad = WindowPadding();
  // This conversion does not apply the style's alpha, so it is put in by hand to let the header
  // fade with the window.
  ImU32 headerColor = ColorConvertFloat4ToU32(ImVec4(0.4f, 0.0667f, 0.0667f, GetStyle().Alpha));
  for (Item::Category category : itemCategories) {
    std::vector<Handle<Item>> group = itemsOf(category);
    Header(headerColor, categoryName(category), categoryStage(category));
    SpacingV(pad);
    int rows = pickRows(group.size());
    if (rows > 0) {
      BeginGrid(3, rows, ImVec2(GetContentRegionAvail().x, pickGridHeight(rows)), pad);
      for (size_t i = 0; i < group.size(); i++) {
        // Fills row by row: item 7 goes to column 1 of row 2, counting from zero.
        BeginBox(int(i % 3), int(i / 3));
        if (boxButtonItem(group[i], group[i] == current)) {
          current = group[i];
          picked = true;
        }
        EndBox();
      }
      EndGrid();
    }
    SpacingV(pad);
  }
  // Without a click the given item comes back unchanged, marked as not picked.
  return {picked, current};
}
