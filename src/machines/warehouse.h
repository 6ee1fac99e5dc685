#pragma once
// The stored state of a warehouse.

#include "foundation/kvset.h"
#include "foundation/vset.h"
#include "world/entity.h"
#include "world/stack.h"

struct WarehouseRecord : EntityComponentRecord {
  kvset<Handle<Item>, Stack> stacks;  // one stack per item kind held
  vset<Id> importers;
  vset<Id> exporters;
};
