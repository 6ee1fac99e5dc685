// Writes the save the operate window test continues from: a new moon with a
// washer left of the hub and a control panel right of it.
//   operate-save        (writes save.json.gz into the per-user folder)

#include <memory>

#include "content/game.h"
#include "content/spec.h"
#include "world/surface.h"

int main() {
  game = std::make_unique<Game>();
  game->init();
  game->create();
  Entity washer = game->surface.create(game->getSpec("washer"));
  washer.move(P2(fixed(-10.5), fixed(0.5)), fixed(0));
  Entity panel = game->surface.create(game->getSpec("control_panel"));
  panel.move(P2(fixed(9.5), fixed(0.5)), fixed(0));
  bool saved = !game->save().empty();
  game.reset();
  return saved ? 0 : 1;
}
