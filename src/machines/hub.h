#pragma once
// The hub's record; the surface holds the only one (the hub is entity 1).

#include "foundation/vset.h"
#include "world/entity.h"

struct HubRecord : EntityComponentRecord {
  vset<Id> importers;  // refilled every tick
};
