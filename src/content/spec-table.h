#pragma once
// Views over the current game's building types.

#include <ranges>

#include "content/game.h"

// The types the player may build now, in key order.
inline auto allSpecsUnlocked() {
  return game->specs.vals() | std::views::filter([](const Spec& spec) { return !spec.locked; });
}
