// The upgrades window: every category's next tier, its cost and what the hub holds.
#include "windows/window-upgrades.h"

#include <iomanip>
#include <stdexcept>

#include "content/game.h"
#include "foundation/concat.h"
#include "foundation/print.h"
#include "foundation/trace.h"
#include "shell/keys.h"
#include "shell/ui.h"
#include "view/theme.h"
#include "windows/widgets.h"

// The switch has no default, so a compiler can warn about a category without a case; a value
// outside the enumeration drops to the throw.
std::string upgradeCategoryTitle(Upgrade::Category category) {
  using C = Upgrade::Category;
  switch (category) {
    case C::minerBonus: return "Excavator Productivity";
    case C::beltSpeed: return "Belt Speed";
    case C::recipeSpeed: return "Recipe Runtime";
    case C::recipeProd: return "Recipe Productivity";
    case C::monorailSpeed: return "Monorail Speed";
    case C::monorailCapacity: return "Monorail Capacity";
    case C::warehouseCapacity: return "Warehouse Capacity";
  }
  throw std::runtime_error(stackTrace());
}

std::string upgradeCategoryComment(Upgrade::Category category) {
  using C = Upgrade::Category;
  switch (category) {
    case C::minerBonus:
      return "Excavator productivity bonus in items per second. Excavator output rate is the original yield plus the "
             "bonus.";
    case C::beltSpeed: return "Belt speed in metres per second. Affects both belts and launchers.";
    case C::recipeSpeed:
      return "Recipe runtime reduction. Smaller is faster. This is similar to a speed multiplier but expressed as "
             "reduced execution time. At 90% a recipe with a base runtime of 1.0s will execute in 0.9s.";
    case C::recipeProd:
      return "Recipes periodically yield double resources. Productivity is cumulative per crafting machine: a +10% "
             "yield will trigger every 10th run, a +20% every 5th run etc.";
    case C::monorailSpeed:
      return "Monorail Car velocity in metres per-second. Each rail can support a single car. Traffic spreads out to "
             "suit rail spans and car speed.";
    case C::monorailCapacity:
      return "Monorail Car capacity in item stacks. Items have mass which governs stack size so total shipment sizes "
             "will vary.";
    case C::warehouseCapacity:
      return "Warehouse capacity in item stacks. Items have mass which governs stack size so totals will vary.";
  }
  throw std::runtime_error(stackTrace());
}

// Takes the current value from game->increments and puts the tier's increment after the arrow as
// the new value, without adding the two: a capacity of 4 and a tier of 5 give "4 → 5 stacks". An
// empty handle means there is no next tier, so the current value stands alone as the limit.
std::string nextIncrement(Upgrade::Category category, Handle<Upgrade> upgrade) {
  using C = Upgrade::Category;
  const Increments& inc = game->increments;
  auto real = [](fixed f) { return static_cast<double>(f); };
  auto whole = [](fixed f) { return int(f); };
  const char* arrow = " → ";
  switch (category) {
    case C::monorailSpeed:
    case C::beltSpeed: {
      // Both speeds are multiplied by 60 for the m/s label, and so is the tier's value below: a
      // stored 0.125 shows as 7.5.
      double now = real(category == C::beltSpeed ? inc.beltSpeed : inc.monorailSpeed) * 60;
      if (!upgrade) return cat() << "Max: " << std::setprecision(2) << now << " m/s";
      return cat() << std::setprecision(2) << now << arrow << real(upgrade->increment) * 60 << " m/s";
    }
    case C::monorailCapacity:
    case C::warehouseCapacity: {
      int now = category == C::monorailCapacity ? inc.monorailCapacity : inc.warehouseCapacity;
      if (!upgrade) return cat() << "Max: " << now << " stacks";
      return cat() << now << arrow << whole(upgrade->increment) << " stacks";
    }
    case C::minerBonus:
      if (!upgrade) return cat() << "Max: +" << inc.minerBonus << " /s";
      return cat() << "+" << inc.minerBonus << arrow << whole(upgrade->increment) << " /s";
    case C::recipeSpeed: {
      // The increment is the share taken off the runtime, so a larger one shows a smaller
      // percentage: 0.05 gives (1 - 0.05) * 100 = 95. Hence "Min" rather than "Max" at the last
      // tier.
      double now = (1 - real(inc.recipeSpeed)) * 100;
      if (!upgrade) return cat() << "Min: " << std::setprecision(2) << now << "%";
      // In the default float notation the precision counts significant digits: with 2, an
      // unreduced runtime of 100 would print as 1e+02.
      return cat() << std::setprecision(3) << now << arrow << (1 - real(upgrade->increment)) * 100 << "%";
    }
    case C::recipeProd: {
      double now = real(inc.recipeProd) * 100;
      if (!upgrade) return cat() << "Max: +" << std::setprecision(2) << now << "%";
      return cat() << "+" << std::setprecision(2) << now << arrow << real(upgrade->increment) * 100 << "%";
    }
  }
  throw std::runtime_error(stackTrace());
}

namespace {

// One cost column: the item, the count wanted and a bar of what the hub has.
void resource(const Stack& stack) {
  using namespace ImGui;
  // An unset item or a count of 0 leaves the column empty; the check also keeps the division for
  // the bar below from dividing by zero.
  if (!stack.item || stack.count <= 0) return;
  float pad = WindowPadding();
  BeginGrid(5, 1, ImVec2(GetContentRegionAvail().x, GetFontSize()), pad);
  BeginBox(0, 0, 4, 1);
  itemIcon(stack.item, false);
  PrintEllipsis(" " + stack.item->title);
  EndBox();
  BeginBox(3, 0, 2, 1);
  PrintRight(roughCount(stack.count), 0);
  EndBox();
  EndGrid();
  SpacingV(pad / 2);
  // The share is not capped here: 50 held of 200 gives 0.25, 300 held gives 1.5.
  Progress(float(hubHolds(*game, stack.item)) / float(stack.count), ImColorLinear(0x009900FF), FramePadding());
  SpacingV(pad);
}

// The category's description and its cost against the hub's store.
void costTip(Upgrade::Category category, const Upgrade& tier) {
  using namespace ImGui;
  float pad = WindowPadding();
  float gap = pad - GetStyle().ItemSpacing.y;
  BeginTip(true, ImVec2(ScreenSize().x * 0.14f, 0));
  // Passed as an argument, not as the format, because some descriptions hold bare percent signs.
  TextWrapped("%s", upgradeCategoryComment(category).c_str());
  SpacingV(gap);
  Separator();
  SpacingV(gap);
  for (size_t i = 0; i < tier.stacks.size() && i < 3; i++) {
    const Stack& cost = tier.stacks[i];
    itemIcon(cost.item, false);
    PrintInline(" " + cost.item->title + ": ");
    int have = hubHolds(*game, cost.item);
    // Decided once, so that the colour push and its pop stay paired. Only the held amount turns
    // red; the wanted count keeps the normal colour.
    bool short_ = have < cost.count;
    if (short_) PushStyleColor(ImGuiCol_Text, ImColorLinear(0xCC0000FF));
    PrintInline(cat() << have);
    if (short_) PopStyleColor();
    Print(cat() << " / " << cost.count);
  }
  End();
}

// Draws one category as a header bar with its value text and, while a tier is left, the costs and
// the button. The tier is looked up anew on each call, so nothing is kept between frames.
void categoryRow(Upgrade::Category category) {
  using namespace ImGui;
  Handle<Upgrade> upgrade = nextUpgrade(*game, category);
  float pad = WindowPadding();
  float rowHeight = GetFrameHeight() + FramePadding();

  // The height counts the button row even when no tier is left, so a finished category takes as
  // much room as the others. The last 2 * pad is for the box's padding above and below.
  BeginGrid(1, 1, ImVec2(GetContentRegionAvail().x, headerHeight() + pad + rowHeight + 2 * pad), 0);
  NextBackground(theme.color(UIColor::Button), theme.color(UIColor::ButtonHover));
  NextPadding(int(pad));
  BeginBox(0, 0);
  Section(upgradeCategoryTitle(category), nextIncrement(category, upgrade));
  SpacingV(pad);
  if (upgrade) {
    // Three columns for costs and the last for the button. The loop stops at 3 so a cost cannot
    // land in the button's column; with fewer costs the button stays where it is.
    BeginGrid(4, 1, ImVec2(GetContentRegionAvail().x, rowHeight), pad);
    for (size_t i = 0; i < upgrade->stacks.size() && i < 3; i++) {
      BeginBox(int(i), 0);
      resource(upgrade->stacks[i]);
      EndBox();
    }
    BeginBox(3, 0);
    bool ready = game->upgradeReady(upgrade);
    // Seven buttons share the label: the category keeps their ids apart.
    PushID(int(category));
    BeginDisabled(!ready);
    // A disabled button reports no click, so upgradeBuy is reached only when upgradeReady held in
    // this frame.
    if (Button("Upgrade", ImVec2(-1, -1))) game->upgradeBuy(upgrade);
    EndDisabled();
    PopID();
    EndBox();
    EndGrid();
    SpacingV(pad);
    if (Hovering()) costTip(category, *upgrade);
  }
  EndBox();
  EndGrid();
  SpacingV(pad);
}

}  // namespace

// windowsToggleKeys opens the window with this key and toggleCheck closes it with the same one.
WindowUpgrades::WindowUpgrades() : Window(ImGui::LetterKey('f')) {}

void WindowUpgrades::draw() {
  if (beginCentered("Upgrades", *this, 0.3f, 0.6f)) {
    for (Upgrade::Category c : upgradeOrder) categoryRow(c);
    // Has to run before End, since its hover test asks about the current window.
    toggleCheck();
  }
  ImGui::End();
}
