#pragma once
// The stored state of a monorail tower: its name and target, its rails, its
// inventories and the car it holds; and the tower's links, routes and tick.

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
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

// Where the monorail job has put cars during the current tick. The job
// moves cars only through the surface's deferred edits, which the entity
// pool shows after the join, so the job reads car positions through this.
struct CarPoses {
  struct Pose {
    Id id = 0;
    P2 pos;
    fixed dir;
  };
  std::vector<Pose> moved;               // in the order first moved
  std::unordered_map<Id, size_t> index;  // car id to its place in moved

  // The car's position and direction as the job last set them.
  Pose of(const Surface& surface, Id car) const;
  // Records the move; the surface hears of it when the job flushes.
  void put(Id car, P2 pos, fixed dir);
  // Queues one deferred move per car moved, in ascending id, and forgets them.
  void flush(Surface& surface);
};

struct MonorailTower : Entity {
  Handle<MonorailTowerRecord> record;

  // Cost model of findRoute: Traffic weighs towers whose car has not left;
  // any other value (Direct) weighs distance and junctions only.
  enum Find : uint32_t { Direct = 0, Traffic = 1 };

  // Rebuilds the rail of every link to an Extant tower; flags the routes.
  void relink();
  // The same for the one link to that id.
  void relinkTo(Id id);
  // Links this tower's side to the other when a usable rail joins them and
  // they are not linked yet; false when nothing changed.
  bool link(Entity other);
  // Drops the link to the other and its rail; false when there was none.
  bool unlink(Entity other);
  bool linked(Entity other) const;
  std::span<const Id> links() const { return record->links.span(); }
  InputOutput& io() { return record->io; }
  // Whether a car stands on the tower: held, or sent but not yet a full
  // step away. poses, when given, are the monorail job's moves of this tick.
  bool backedUp(const CarPoses* poses = nullptr) const;
  // The towers after this one on the way to `to`, ending with it; empty when
  // there is no way. Direct routes are cached until a link changes; a
  // Traffic route lives in one buffer per thread until the next such search.
  std::span<const Id> findRoute(Id to, Find mode, const CarPoses* poses = nullptr) const;
  // Gives one item to each exporter and takes one from each importer.
  void updateIO();
  // One tick of the tower in the monorail job.
  void update(CarPoses& poses);
};

// The tower or car an id names, its record empty unless the id names a live
// entity of that kind. Ids held in links, routes and cars outlive their
// entities and, after limbo, may name a building of another kind.
MonorailTower towerOf(const Surface& surface, Id id);
struct MonorailCar;
MonorailCar carOf(const Surface& surface, Id id);
