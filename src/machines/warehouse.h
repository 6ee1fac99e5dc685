#pragma once
// The stored state of a warehouse.

#include <span>

#include "foundation/kvset.h"
#include "foundation/vset.h"
#include "world/entity.h"
#include "world/stack.h"

struct WarehouseRecord : EntityComponentRecord {
  kvset<Handle<Item>, Stack> stacks;  // one stack per item kind held
  vset<Id> importers;
  vset<Id> exporters;
};

struct Warehouse : Entity {
  Handle<WarehouseRecord> record;

  // Every kind held, in item order.
  std::span<const Stack> stacks() const;
  // Refills importers and exporters from the belts round the warehouse.
  void scanIO();
  // Gives one item to each exporter, then takes one from each importer.
  void updateIO();
};
