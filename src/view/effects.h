#pragma once
// Smoke puffs over working crafters: aged, dropped and spawned once per
// frame, drawn as rising, growing, fading discs.

#include <cstdint>
#include <vector>

#include "geometry/geometry2D.h"
#include "machines/crafter.h"

struct Effect {
  enum Type : int32_t { Smoke = 0 };
  Type type = Smoke;
  P2 pos;             // where it was born
  uint32_t age = 0;   // frames lived
  uint32_t life = 0;  // frames to live
};

// The live effects in the order they were made; kept for the program's life,
// across games.
extern std::vector<Effect> effects;

// Ages every effect, drops those at the end of their life (the rest keep
// their order), then adds a puff over each crafter of the list that makes
// smoke, is crafting and powered, when the tick is a multiple of 20.
void updateEffects(std::vector<Effect>& list, const std::vector<Crafter>& crafters, uint64_t tick);

// Where a puff is drawn at its age: its centre and radius in world units
// and how opaque it is (1 new, towards 0 at the end).
struct Puff {
  P2 centre;
  fixed radius;
  float alpha = 1;
};
Puff puffOf(const Effect& e);

// Draws the smoke puffs through the top projection.
void drawEffects(const std::vector<Effect>& list);
