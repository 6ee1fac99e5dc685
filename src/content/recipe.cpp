/*
 * Works out a run's shortened length by rounding the saving, then subtracting it.
 */
#include "content/recipe.h"

#include <algorithm>

uint32_t Recipe::runTicks(fixed recipeSpeed) const {
  long long saved = static_cast<long long>(fpm::round(fixed(ticks) * recipeSpeed));
  return uint32_t(std::max(1LL, static_cast<long long>(ticks) - saved));
}
