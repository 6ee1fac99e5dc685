#pragma once
// One step of the progression: deliveries to the hub and what reaching it unlocks.

#include <string>
#include <vector>

#include "content/recipe.h"
#include "foundation/handle.h"
#include "foundation/vset.h"
#include "world/stack.h"

struct Spec;

struct Goal {
  std::string name;
  std::string title;
  std::vector<Stack> stacks;
  vset<Handle<Recipe>> recipes;
  vset<Handle<Spec>> specs;
  bool met = false;
  // While the current goal is a tutorial goal the player may skip past the tutorial.
  bool tutorial = false;
};
