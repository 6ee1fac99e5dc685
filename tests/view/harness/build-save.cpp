// Writes the save the build input's window test continues from: a new moon
// with one belt to the right of the hub, for the pipette to pick up.
//   build-save        (writes save.json.gz into the per-user folder)

#include <cstdio>
#include <memory>

#include "content/game.h"
#include "content/spec.h"
#include "world/surface.h"

int main() {
  game = std::make_unique<Game>();
  game->init();
  game->create();
  Entity belt = game->surface.create(game->getSpec("belt"));
  belt.move(P2(fixed(9.5), fixed(2.5)), fixed(0));
  bool saved = !game->save().empty();
  game->crew.join();
  game.reset();
  if (!saved) std::printf("no save written\n");
  return saved ? 0 : 1;
}
