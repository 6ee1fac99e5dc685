#pragma once
// Tests build games the way the starting screen does: the new game becomes
// `game` first, then its catalogue is built.

#include <memory>

#include "content/game.h"

inline Game& newGame(size_t crewThreads = 4) {
  game = std::make_unique<Game>(crewThreads);
  game->init();
  return *game;
}
