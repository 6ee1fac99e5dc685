#pragma once
// Upgrade tiers bought with candles, and the settings they raise.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/fixed.h"
#include "world/stack.h"

struct Upgrade {
  enum class Category : uint32_t {
    monorailSpeed = 0,
    monorailCapacity = 1,
    warehouseCapacity = 2,
    minerBonus = 3,
    beltSpeed = 4,
    recipeSpeed = 5,
    recipeProd = 6,
  };

  // Category name followed by the tier number: "beltSpeed1".
  std::string name;
  Category category = Category::monorailSpeed;
  std::vector<Stack> stacks;
  bool bought = false;
  fixed increment;
};

// "MonorailSpeed", "MonorailCapacity", ...; throws with the trace for an unknown value.
std::string upgradeCategoryName(Upgrade::Category category);

// The performance settings the upgrades raise; they only ever rise.
struct Increments {
  fixed monorailBaseSpeed = fixed::from_raw_value(13107);
  fixed monorailSpeed = fixed::from_raw_value(13107);
  int monorailCapacity = 1;
  int minerBonus = 0;
  fixed beltSpeed = fixed::from_raw_value(6554);
  fixed recipeSpeed;
  fixed recipeProd;
  int warehouseCapacity = 10;
  int controlPanelRam = 8192;
};
