#pragma once
// Tests build games the way the starting screen does: the new game becomes
// `game` first, then its catalogue is built.

#include <memory>

#include "content/game.h"

inline Game& newGame() {
  game = std::make_unique<Game>();
  game->init();
  return *game;
}
