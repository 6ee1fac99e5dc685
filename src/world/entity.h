#pragma once
// The entity id, its state, its record in the surface's entity pool and the
// Entity value through which all code reaches a building.

#include <cstdint>

#include "foundation/fixed.h"
#include "foundation/handle.h"
#include "geometry/geometry2D.h"

struct Spec;
struct Surface;
struct BeltRecord;
struct MonorailTowerRecord;
struct MonorailCarRecord;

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

  // Declared here until the entity work lands with their definitions.
  void index();
  void move(const P2& pos, fixed dir);
  void remove();
};
