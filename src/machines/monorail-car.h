#pragma once
// The stored state of a monorail car.

#include <cstdint>

#include "world/entity.h"
#include "world/stack.h"

struct MonorailCarRecord : EntityComponentRecord {
  Stack stack;           // the cargo
  Id deliver = 0;        // destination tower
  Id controller = 0;     // the tower holding the car
  uint64_t moved = 0;    // tick of the last movement step
  uint64_t reroute = 0;  // tick of the last traffic-aware search
  uint64_t orphaned = 0; // dispatch attempts in a row without a route
};

struct MonorailCar : Entity {
  Handle<MonorailCarRecord> record;

  Stack stack() const { return record->stack; }
  // One tick of the car in the monorail job: a car whose tower is gone goes.
  void update();
};
