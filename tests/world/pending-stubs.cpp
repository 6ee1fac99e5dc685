// TEMPORARY stand-ins for the entity work, which has not landed on this
// branch yet. Delete this file when merging it.

#include "content/game.h"
#include "content/spec.h"
#include "world/query.h"
#include "world/surface.h"

// Searches every chunk's set instead of the chunks under the shape, so it also clears ids listed
// outside the current shape.
static void unindexStub(Entity e) {
  for (auto& ids : e.hsurface->indexes.entities.vals()) ids.erase(e.hentity->id);
}

Entity Surface::create(const Spec& spec) {
  Id id = pools.entities.size();
  // An id in limbo is passed over, so a destroyed entity's id is not given out again at once. With
  // no other unused slot the pool grows by one.
  for (uint32_t slot : pools.entities.indicesUnused())
    if (!pools.limbo.has(slot)) {
      id = slot;
      break;
    }
  return create(id, spec);
}

// The new entity is not indexed here, so queries by chunk miss it until index() runs.
Entity Surface::create(Id id, const Spec& spec) {
  EntityRecord& r = pools.entities.emplace_at(id);
  r.id = id;
  r.spec = Handle<Spec>(const_cast<Spec*>(&spec));
  if (spec.hub.has) pools.hub = std::make_unique<HubRecord>();
  if (spec.sink.has) pools.sinks.emplace(id);
  if (spec.monorailCar.has) r.monorailCarRecord = &pools.monorailCars.emplace(id);
  return Entity{Handle<Surface>(this), Handle<EntityRecord>(&r)};
}

void Surface::destroy(Entity e) {
  Id id = e.hentity->id;
  unindexStub(e);
  pools.sinks.erase(id);
  pools.monorailCars.erase(id);
  pools.entities.erase(id);
  // updateLimbo takes one off per call, so the id is released on the 60th call.
  pools.limbo[id] = 60;
}

void Surface::updateLimbo() {
  std::vector<Id> done;
  for (auto e : pools.limbo.each())
    if (--e.val <= 0) done.push_back(e.key);
  for (Id id : done) pools.limbo.erase(id);
}

void Surface::updateRemoving() {
  for (Id id : removing)
    if (Entity e = find(id)) destroy(e);
  removing.clear();
}

void Surface::updateIO() {}


void Entity::index() {
  for (ChunkCoord c : queryChunkCoords(shape())) hsurface->indexes.entities[c].insert(hentity->id);
}

void Entity::move(const P2& pos, fixed dir) {
  // The old listing goes first; index() then reads the shape at the new position.
  unindexStub(*this);
  hentity->pos = pos;
  hentity->dir = dir;
  index();
}

void Entity::remove() {
  hentity->state = Removing;
  hsurface->removing.insert(hentity->id);
}
