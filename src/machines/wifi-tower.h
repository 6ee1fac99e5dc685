#pragma once
// The stored state of a wifi tower, recomputed by every wifi rebuild.

#include <cstdint>

#include "foundation/handle.h"
#include "foundation/vset.h"
#include "machines/network.h"
#include "world/entity.h"

struct WifiTowerRecord : EntityComponentRecord {
  Handle<WifiNetwork> network;
  vset<uint32_t> links;   // towers in mutual range
  vset<uint32_t> panels;  // panels attached to this tower
};

struct WifiTower : Entity {
  Handle<WifiTowerRecord> record;
};
