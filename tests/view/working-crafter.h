#pragma once
// Crafters in a chosen state, powered or left dark, for the tests of what
// the world view shows over working crafters.

#include <string>

#include "content/game.h"
#include "content/recipe.h"
#include "machines/crafter.h"
#include "world-view-fixture.h"

enum class Power { None, Dark, Lit };  // no recipe; one needing a beam nobody sends; one needing none

inline Crafter crafterIn(NewGameGui& t, const char* spec, CrafterRecord::State state, Power power, double x = 10,
                         double y = 20) {
  Crafter c = t.place(spec, x, y).crafter();
  Recipe& free = game->recipes["beamless"];
  free.name = free.title = "beamless";
  free.ticks = 60;
  if (power == Power::Lit) c.recipe(Handle<Recipe>(free));
  if (power == Power::Dark) c.recipe(Handle<Recipe>(game->recipes.at("fluids1")));
  c.record->state = state;
  return c;
}
