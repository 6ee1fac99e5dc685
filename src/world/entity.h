#pragma once
// The entity id, its state, its record in the surface's entity pool and the
// Entity value through which all code reaches a building.

#include <cstdint>
#include <span>

#include <nlohmann/json_fwd.hpp>

#include "foundation/fixed.h"
#include "foundation/handle.h"
#include "foundation/vset.h"
#include "geometry/geometry2D.h"
#include "machines/beam.h"
#include "world/stack.h"

struct Spec;
struct Surface;
struct BeltRecord;
struct MonorailTowerRecord;
struct MonorailCarRecord;

struct Belt;
struct BeltSplitter;
struct BeltLauncher;
struct Crafter;
struct Miner;
struct Sink;
struct Emitter;
struct Warehouse;
struct WifiTower;
struct MonorailTower;
struct MonorailCar;
struct ControlPanel;

// The entity's slot in the surface's entity pool. 0 names no entity; the hub
// is always 1.
using Id = uint32_t;

enum EntityState : uint32_t {
  Extant = 0,
  Removing = 1,
};

// Base of every per-kind record. The keyed pools destroy records through it.
struct EntityComponentRecord {
  virtual ~EntityComponentRecord() = default;
};

struct EntityRecord {
  Id id = 0;
  Handle<Spec> spec;
  P2 pos;
  fixed dir;  // degrees
  EntityState state = Extant;
  // Whether the entity is listed in the chunk index (and its index cell), so
  // that taking it out never clears entries it does not hold.
  bool indexed = false;
  // The kind record of belts, towers and cars, read by the kind the spec
  // says; the other kinds are found by id in their pools.
  union {
    BeltRecord* beltRecord = nullptr;
    MonorailTowerRecord* monorailTowerRecord;
    MonorailCarRecord* monorailCarRecord;
  };
};

// A surface and one of its entity slots, passed by value; owns nothing.
struct Entity {
  Handle<Surface> hsurface;
  Handle<EntityRecord> hentity;

  // Live: both handles set, a non-zero id and a spec.
  explicit operator bool() const { return hsurface && hentity && hentity.ptr->id != 0 && hentity.ptr->spec; }

  Spec& spec() const;
  // The spec's selection outline placed at the entity's position and direction.
  Shape shape() const;
  // The bounding box of shape(), found without making the shape where the
  // outline stays a box.
  Box bounds() const;

  // Kind facades; the record part is empty when the entity lacks the kind.
  // belt(), monorailTower() and monorailCar() read the record's kind pointer
  // and mean something only when the spec has that role; the const belt()
  // looks the id up instead. beltSplitter() and beltLauncher() need a belt
  // whose spec has that flag.
  Belt belt();
  Belt belt() const;
  BeltSplitter beltSplitter();
  BeltLauncher beltLauncher();
  Crafter crafter();
  Crafter crafter() const;
  Miner miner();
  Sink sink();
  Sink sink() const;
  Emitter emitter();
  Warehouse warehouse();
  Warehouse warehouse() const;
  WifiTower wifiTower();
  ControlPanel controlPanel();
  ControlPanel controlPanel() const;
  MonorailTower monorailTower();
  MonorailTower monorailTower() const;
  MonorailCar monorailCar();

  // Raises the rebuild flags of the entity's kinds.
  void rebuildChecks();
  // Enters the entity in the chunk index and its index cell, forces the
  // direction of kinds that do not turn, and links it to its neighbours.
  // With PanelScan::later, panels neither look at it nor (a panel) look
  // round: for a load, which scans every panel once when all are in.
  enum class PanelScan { now, later };
  void index(PanelScan scan = PanelScan::now);
  // Takes out exactly what index entered; nothing when it is not indexed.
  void unindex();
  // Places the entity; a car only moves its chunk listing.
  void move(const P2& pos, fixed dir);
  // Marks the entity for removal at the end of the tick.
  void remove();
  // Takes back a removal not yet carried out: the entity stands on.
  void cancelRemoval();
  // Turns a building of a turning kind a quarter (270 wraps to 0); cars
  // and the other kinds stay as they are.
  void rotate();
  // Empties the building's item buffers: crafter and tower bags, warehouse
  // stacks, a belt's item. Reservations against what is gone go with it.
  void flush();

  // The building's settings, to copy onto another of exactly its type.
  nlohmann::json config() const;
  // Applies settings copied from a building of exactly this type.
  void config(const nlohmann::json& cfg);

  // --- item operations (item flow) -------------------------------------------
  // Each answers by the first of the spec's roles that has an answer.
  // Puts a stack in; returns what was not taken.
  Stack insert(Stack stack);
  // Takes up to the stack out; returns what was taken.
  Stack remove(Stack stack);
  // How many of the item the entity takes now.
  int accepting(Handle<Item> item) const;
  // How many of the item it asks for, and everything it asks for.
  int requesting(Handle<Item> item) const;
  std::span<const Stack> requesting() const;
  // What it offers now, and everything it holds. The spans point into the
  // entity's records (a belt's into the game's single stacks).
  std::span<const Stack> providing() const;
  std::span<const Stack> containing() const;
  // Empties both sets, then gathers the belts round the shape that deliver
  // into it (importers) and collect from it (exporters).
  void scanIO(vset<Id>& importers, vset<Id>& exporters) const;
  // The beams lit in the cells under a plasmatic entity; none for others.
  BeamSet beams() const;
  // Work done towards the current batch or goal, 0 to 1.
  fixed progress() const;
  // --- end of item operations ------------------------------------------------
};
