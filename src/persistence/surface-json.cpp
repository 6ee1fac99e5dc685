// The surface document of the save: the seed, the generated chunks, every
// entity and the records of the eight saved kinds.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "content/game.h"
#include "content/spec.h"
#include "foundation/trace.h"
#include "persistence/save-json.h"
#include "persistence/save-write.h"
#include "world/surface.h"

using namespace savejson;

namespace {

// [id, record] per entry of the pool under its key; an empty pool leaves no
// key.
template <typename Out, typename Pool, typename Write>
void section(Out& o, const char* name, const Pool& pool, Write record) {
  if (pool.empty()) return;
  o.key(name);
  o.beginArray();
  for (auto e : pool.each()) {
    o.beginArray();
    write(o, e.key);
    record(e.val);
    o.endArray();
  }
  o.endArray();
}

// Hands each entry's record to read with the kind record of its id; entries
// whose entity was dropped (or never had that kind) are passed over.
template <typename Pool, typename Read>
void readSection(const json& j, const char* name, Pool& pool, Read read) {
  auto it = j.find(name);
  if (it == j.end()) return;
  each(*it, [&](const json& entry) {
    Id id = savejson::id(el(entry, 0));
    const json& record = el(entry, 1);
    if (auto* r = pool.find(id)) read(record, *r);
  });
}

}  // namespace

// The keys in byte order, as the document form keeps them.
template <typename Out>
void write(Out& o, const Surface& s) {
  TraceGuard _trace;
  const Surface::Pools& p = s.pools;
  auto whole = [&](const auto& r) { write(o, r); };
  o.beginObject();
  section(o, "beltSplitters", p.beltSplitters, whole);
  section(o, "belts", p.belts,
          [&](const BeltRecord& r) { writeArray(o, r.next, r.item, r.offset.raw_value(), r.feeder); });
  if (!p.chunks.empty()) {
    o.key("chunks");
    o.beginArray();
    for (const Chunk& chunk : p.chunks.vals()) {
      o.beginObject();
      o.key("at");
      write(o, chunk.at);
      o.endObject();
    }
    o.endArray();
  }
  section(o, "controlPanels", p.controlPanels, whole);
  section(o, "crafters", p.crafters, whole);
  bool entities = false;
  for (uint32_t id : p.entities.indicesUsed()) {
    if (id == 0) continue;
    if (!entities) {
      o.key("entities");
      o.beginArray();
      entities = true;
    }
    const EntityRecord& r = p.entities[id];
    writeArray(o, r.id, r.spec ? std::string_view(r.spec->name) : std::string_view("(no-spec)"), r.pos,
               r.dir.raw_value(), r.state);
  }
  if (entities) o.endArray();
  o.key("hub");
  o.null();
  section(o, "monorailCars", p.monorailCars,
          [&](const MonorailCarRecord& r) { writeArray(o, r.stack, r.deliver, r.controller); });
  section(o, "monorailTowers", p.monorailTowers, whole);
  o.key("seed");
  o.value(s.seed);
  // Sinks and warehouses are one-element arrays of their buffer.
  section(o, "sinks", p.sinks, [&](const SinkRecord& r) { writeArray(o, r.io); });
  section(o, "warehouses", p.warehouses, [&](const WarehouseRecord& r) { writeArray(o, r.stacks); });
  o.endObject();
}

template void write(JsonText&, const Surface&);
template void write(JsonTree&, const Surface&);

void to_json(json& j, const Surface& s) { j = jsonTree(s); }

void from_json(const json& j, Surface& s) {
  TraceGuard _trace;
  const Game& g = s.game;
  s.seed = integer(key(j, "seed"), INT64_MIN, INT64_MAX);
  // Not saved: the surface's own generator starts again from the seed.
  s.rng = prng(uint64_t(s.seed));

  // Chunks and entities are gathered and made in key order, each appended
  // to its pools: made in the file's order, a list written backwards would
  // move every pool's whole index once per entry.
  std::vector<ChunkCoord> chunks;
  const Shape moon(g.moon);
  each(key(j, "chunks"), [&](const json& entry) {
    const json& at = key(entry, "at");
    ChunkCoord c{int16_t(integer(el(at, 0), INT64_MIN, INT64_MAX)), int16_t(integer(el(at, 1), INT64_MIN, INT64_MAX))};
    // Each chunk costs its ground at load; the game makes none off the moon.
    if (!overlaps(moon, Shape(c.box())))
      throw json::other_error::create(501, "chunk " + std::to_string(c.x) + ", " + std::to_string(c.y) +
                                               " lies off the moon", &entry);
    chunks.push_back(c);
  });
  std::sort(chunks.begin(), chunks.end());
  chunks.erase(std::unique(chunks.begin(), chunks.end()), chunks.end());
  for (ChunkCoord c : chunks) s.pools.chunks.emplace(c, s, c);

  std::vector<std::pair<Id, const json*>> entities;
  each(key(j, "entities"), [&](const json& entry) {
    Id id = savejson::id(el(entry, 0));
    if (id == 0) return;
    // Ids are reused lowest first, so the highest id tells how many buildings
    // the world once held at the same time, however few the save lists: any
    // id the entity pool can hold may come back.
    constexpr uint64_t capacity = decltype(s.pools.entities)::capacity;
    if (id >= capacity)
      throw json::out_of_range::create(406, "entity id " + std::to_string(id) + " is beyond the " +
                                                std::to_string(capacity) + " ids a world can hold", &entry);
    entities.emplace_back(id, &entry);
  });
  std::stable_sort(entities.begin(), entities.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto [id, at] : entities) {
    const json& entry = *at;
    const Handle<Spec>* spec = g.specRedirect.find(string(el(entry, 1)));
    if (!spec || !*spec) continue;
    if (s.pools.entities.has(id))
      throw json::other_error::create(501, "entity id " + std::to_string(id) + " is listed twice", &entry);
    P2 pos = readP2(el(entry, 2));
    fixed dir = fixedRaw(el(entry, 3), positionLimit);
    EntityState state = readState(el(entry, 4));
    Entity e = s.create(id, **spec);
    e.hentity->pos = pos;
    e.hentity->dir = dir;
    e.hentity->state = state;
    // Removed just before the save: the next tick's last phase destroys it.
    if (state == Removing) s.removing.insert(id);
  }

  (void)j.find("hub");

  Surface::Pools& p = s.pools;
  readSection(j, "crafters", p.crafters, [&](const json& r, CrafterRecord& c) { readCrafter(r, c, g); });
  readSection(j, "belts", p.belts, [&](const json& r, BeltRecord& b) {
    b.next = id(el(r, 0));
    b.item = readItem(el(r, 1), g);
    b.offset = fixedRaw(el(r, 2), positionLimit);
    b.feeder = id(el(r, 3));
  });
  readSection(j, "beltSplitters", p.beltSplitters, [&](const json& r, BeltSplitterRecord& b) { readSplitter(r, b, g); });
  readSection(j, "sinks", p.sinks, [&](const json& r, SinkRecord& k) { k.io = readInputOnly(el(r, 0), g); });
  readSection(j, "monorailTowers", p.monorailTowers, [&](const json& r, MonorailTowerRecord& t) { readTower(r, t, g); });
  readSection(j, "monorailCars", p.monorailCars, [&](const json& r, MonorailCarRecord& c) {
    c.stack = readStack(el(r, 0), g);
    if (!c.stack.item) c.stack = Stack();
    c.deliver = id(el(r, 1));
    c.controller = id(el(r, 2));
  });
  readSection(j, "warehouses", p.warehouses, [&](const json& r, WarehouseRecord& w) { w.stacks = readBag(el(r, 0), g); });
  readSection(j, "controlPanels", p.controlPanels, [&](const json& r, ControlPanelRecord& c) { readPanel(r, c, g); });
}
