#pragma once
// The stored state of a monorail tower: its name and target, its rails, its
// inventories and the car it holds.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/kvpool.h"
#include "foundation/vset.h"
#include "geometry/geometry2D.h"
#include "machines/rail.h"
#include "world/buffer.h"
#include "world/entity.h"

struct MonorailTowerRecord : EntityComponentRecord {
  std::string name;        // cars are sent to towers by name
  std::string target;      // where loads go; empty: never loads cars
  vset<Id> links;          // towers this one has a rail to
  kvpool<Id, Rail> rails;  // keyed by the tower at the other end
  InputOutput io;          // inputs: sending inventory; outputs: receiving
  vset<Id> importers;
  vset<Id> exporters;
  Id car = 0;              // held here: waiting, loading, unloading or leaving
  Id feeder = 0;           // the tower whose car is on its way here
  Id feeding = 0;          // where this tower's car is travelling
  int32_t maxShipments = 1;
  vset<Id> shipments;      // cars bound for this tower
  std::vector<P2> path;    // what the travelling car still has to pass
  bool send = false;       // dispatch whatever the sending inventory holds
  bool drop = false;       // remove the held car
};

struct MonorailTower : Entity {
  Handle<MonorailTowerRecord> record;

  // Rebuilds the rail of every link to an Extant tower; flags the routes.
  void relink();
  // Links this tower's side to the other when a valid rail joins them.
  void link(Entity other);
  // Gives one item to each exporter, then takes one from each importer.
  void updateIO();
};
