#pragma once
// The game the benchmarks build on: catalogue built, a fixed seed.

#include <memory>

#include "content/game.h"

inline Game* builtGame() {
  game = std::make_unique<Game>();
  game->seed = 1700000000;
  game->surface.seed = game->seed;
  game->init();
  return game.get();
}
