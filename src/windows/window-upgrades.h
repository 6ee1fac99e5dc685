#pragma once
// The upgrades window: the seven upgrade categories with the current value,
// what the next tier gives, its cost against what the hub holds, and a
// button that pays for it.

#include <string>

#include "content/upgrade.h"
#include "foundation/handle.h"
#include "windows/window.h"

struct WindowUpgrades : Window {
  WindowUpgrades();
  void draw() override;
};

// The categories in the order the window lists them.
inline constexpr Upgrade::Category upgradeOrder[] = {
    Upgrade::Category::minerBonus,    Upgrade::Category::beltSpeed,        Upgrade::Category::recipeSpeed,
    Upgrade::Category::recipeProd,    Upgrade::Category::monorailSpeed,    Upgrade::Category::monorailCapacity,
    Upgrade::Category::warehouseCapacity,
};

// "Excavator Productivity", ...; throws with the trace for an unknown value.
std::string upgradeCategoryTitle(Upgrade::Category category);
// The category's description for its tooltip; throws likewise.
std::string upgradeCategoryComment(Upgrade::Category category);
// The value text of a category's bar: the current value and what the next
// tier (empty: none) would give, e.g. "100 → 95%" or "Max: 4 stacks".
std::string nextIncrement(Upgrade::Category category, Handle<Upgrade> upgrade);
