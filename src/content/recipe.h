#pragma once
// One way a crafter turns items into other items.

#include <cstdint>
#include <string>
#include <vector>

#include "content/item.h"
#include "foundation/fixed.h"
#include "foundation/handle.h"
#include "foundation/kvpool.h"
#include "foundation/vset.h"
#include "machines/beam.h"
#include "world/stack.h"

struct Recipe {
  std::string name;
  vset<std::string> oldNames;
  std::string title;
  std::vector<Stack> inputs;
  std::vector<Stack> outputs;
  // Chance in percent per run for some outputs; an output without an entry is always yielded.
  kvpool<Handle<Item>, int> weights;
  uint32_t ticks = 0;
  // Every colour the crafter must be receiving.
  vset<Beam> beams;
  bool locked = false;

  // Ticks of one run once upgrades shorten it by the fraction recipeSpeed: never below 1.
  uint32_t runTicks(fixed recipeSpeed) const;
};
