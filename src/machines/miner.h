#pragma once
// The stored state of a miner.

#include <cstdint>

#include "foundation/vset.h"
#include "world/chunk.h"
#include "world/entity.h"
#include "world/stack.h"

struct MinerRecord : EntityComponentRecord {
  enum State : uint32_t {
    Idle = 0,
    Excavating = 1,
    Unloading = 2,
  };

  State state = Idle;
  Stack stack;            // dug and not yet sent
  uint32_t progress = 0;  // lit ticks of the current batch
  vset<Id> exporters;
};

struct Miner : Entity {
  Handle<MinerRecord> record;

  // The ore site under the miner: the first chunk it overlaps that has one,
  // else a site with no item and rate 1.
  MineSite site() const;
  // One tick of work: unload, idle, excavate, unload, idle, each step acting
  // only in its own state. Touches only this record.
  void update();
  // Refills exporters: the belts collecting from inside the miner.
  void scanIO();
  // Offers the dug stack to each exporter in turn.
  void updateIO();
};

// The state as scripts see it: "idle", "excavating", "unloading".
const char* stateName(MinerRecord::State state);
