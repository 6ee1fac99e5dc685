#pragma once
// The stored state of a wifi tower, recomputed by every wifi rebuild. The
// towers it links to are found from the wifi field when asked for
// (wifiLinks): a packed field has too many pairs to keep.

#include <cstdint>

#include "foundation/handle.h"
#include "foundation/vset.h"
#include "machines/network.h"
#include "world/entity.h"

struct WifiTowerRecord : EntityComponentRecord {
  Handle<WifiNetwork> network;
  vset<uint32_t> panels;  // panels attached to this tower
};

struct WifiTower : Entity {
  Handle<WifiTowerRecord> record;
};
