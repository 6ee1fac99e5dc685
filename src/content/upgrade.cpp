/*
 * Maps each upgrade category to a fixed name with a capital first letter, unlike tier names such
 * as "beltSpeed1".
 */
#include "content/upgrade.h"

#include <stdexcept>

#include "foundation/trace.h"

std::string upgradeCategoryName(Upgrade::Category category) {
  using C = Upgrade::Category;
  switch (category) {
    case C::monorailSpeed: return "MonorailSpeed";
    case C::monorailCapacity: return "MonorailCapacity";
    case C::warehouseCapacity: return "WarehouseCapacity";
    case C::minerBonus: return "MinerBonus";
    case C::beltSpeed: return "BeltSpeed";
    case C::recipeSpeed: return "RecipeSpeed";
    case C::recipeProd: return "RecipeProd";
  }
  // Reached only by a value matching no enumerator; without a default label, compilers can warn
  // about an unhandled category.
  throw std::runtime_error(stackTrace());
}
