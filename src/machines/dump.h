#pragma once
// A dump keeps no state; the record only marks the entity as one.

#include "world/entity.h"

struct DumpRecord : EntityComponentRecord {};

struct Dump : Entity {
  Handle<DumpRecord> record;

  // Destroys what its belts deliver into it.
  void updateIO();
};
