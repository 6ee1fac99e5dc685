#pragma once
// The hub's record; the surface holds the only one (the hub is entity 1).

#include "foundation/vset.h"
#include "world/entity.h"

struct HubRecord : EntityComponentRecord {
  vset<Id> importers;  // refilled every tick
};

// The entity of id 1 with the surface's hub record.
struct Hub : Entity {
  Handle<HubRecord> record;

  // Takes what its belts deliver into its store.
  void updateIO();
};
