#pragma once
// The stored state of a crafter.

#include <cstdint>

#include "foundation/fixed.h"
#include "foundation/handle.h"
#include "foundation/vset.h"
#include "world/buffer.h"
#include "world/entity.h"

struct Recipe;

struct CrafterRecord : EntityComponentRecord {
  enum State : uint32_t {
    Idle = 0,
    Loading = 1,
    Unloading = 2,
    Crafting = 3,
  };

  InputOutput io;
  Handle<Recipe> recipe;
  State state = Idle;
  uint32_t ticksProgress = 0;
  uint32_t ticksTarget = 0;
  fixed productivity;  // carried towards the next doubled yield
  vset<Id> importers;  // belts delivering into the crafter
  vset<Id> exporters;  // belts it feeds
};

struct Crafter : Entity {
  Handle<CrafterRecord> record;

  Handle<Recipe> recipe() const;
  // Whether the cells under the crafter carry every colour the recipe needs;
  // false without a recipe.
  bool powered() const;
  // One tick of work: unload, idle, load, craft, unload, idle, load, each
  // step acting only in its own state, so a short batch can finish and the
  // next one start within one tick. Touches only this record and the
  // surface's generator.
  void update();
  // Sets the recipe (empty clears it), discarding every item held and all
  // progress.
  void recipe(Handle<Recipe> recipe);
  // Sends one output to each exporter that takes one, then takes one wanted
  // input from each importer.
  void updateIO();
};

// The state as scripts see it: "idle", "loading", "unloading", "crafting".
const char* stateName(CrafterRecord::State state);
