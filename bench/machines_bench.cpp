// One tick of crafter work over a thousand busy crafters, each lit by the
// beam its recipe needs, with inputs on hand and outputs taken away as they
// appear, as the belts would.

#include <benchmark/benchmark.h>

#include "content/game.h"
#include "content/spec.h"
#include "world/surface.h"

namespace {

struct Factory {
  Game game;
  Surface surface{game, 1};
  Item ore, plate, slag;
  Recipe recipe;
  Spec crafter;

  Factory() {
    ore.name = "ore";
    plate.name = "plate";
    slag.name = "slag";
    recipe.inputs = {{Handle<Item>(&ore), 2}};
    recipe.outputs = {{Handle<Item>(&plate), 1}, {Handle<Item>(&slag), 1}};
    recipe.weights[Handle<Item>(&slag)] = 30;
    recipe.beams.insert(Beam::Green);
    recipe.ticks = 10;
    game.increments.recipeSpeed = fixed::from_raw_value(3277);
    game.increments.recipeProd = fixed::from_raw_value(6554);
    crafter.select = Shape(Box(P2(fixed(-1.5), fixed(-1.5)), P2(fixed(1.5), fixed(1.5))));
    crafter.crafter.has = true;
    crafter.plasmatic.has = true;
    // 40 x 25 crafters, one cell apart.
    for (int row = 0; row < 25; row++)
      for (int col = 0; col < 40; col++) {
        Entity e = surface.create(crafter);
        e.hentity->pos = P2(fixed(col * 4) + fixed(0.5), fixed(row * 4) + fixed(0.5));
        Crafter c = e.crafter();
        c.recipe(Handle<Recipe>(&recipe));
        c.record->io.inputs.insert(Handle<Item>(&ore)).count = 1 << 30;
        c.record->io.regen();
        for (int y = -1; y <= 1; y++)
          for (int x = -1; x <= 1; x++)
            const_cast<IndexCell*>(surface.indexCell(CellCoord(col * 4 + x, row * 4 + y)))->beams.set(Beam::Green);
      }
  }
};

Factory& factory() {
  static Factory f;
  return f;
}

void BM_CrafterUpdate1000(benchmark::State& state) {
  Surface& surface = factory().surface;
  for (auto _ : state) {
    surface.updateCrafters();
    // Taken away at once, as belts would, so no crafter backs up.
    for (auto [id, rec] : surface.pools.crafters.each())
      if (!rec.io.outputs.empty()) {
        rec.io.outputs.clear();
        rec.io.regen();
      }
  }
  state.SetItemsProcessed(state.iterations() * int64_t(surface.pools.crafters.size()));
}
BENCHMARK(BM_CrafterUpdate1000);

} // namespace
