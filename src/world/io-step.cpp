// The machines' exchange with their belts, once per tick before the machine
// jobs start: the hub, miners and dumps, then crafters, monorail towers and
// warehouses. Each gives before it takes, so nothing passes straight
// through a machine within one tick.

#include "content/game.h"
#include "content/item.h"
#include "content/spec.h"
#include "foundation/trace.h"
#include "machines/belt-port.h"
#include "world/surface.h"

namespace {

using Bag = kvset<Handle<Item>, Stack>;

// A store that trades with belts one item per belt and direction. `io` is
// the buffer whose views follow the store (a tower's); null for a warehouse.
struct Store {
  Bag& outgoing;  // what exports take from
  Bag& incoming;  // what imports add to
  int capacity;   // stacks of each item the store holds at most
  InputOutput* io;
  std::span<const Stack> offered() const { return io ? io->view.providing.span() : outgoing.span(); }
  void regen() const {
    if (io) io->regen();
  }
};

void exportTo(const Surface& surface, const vset<Id>& exporters, const Store& store) {
  for (Id id : exporters) {
    BeltPort exporter = beltPort(surface, id);
    if (!exporter) continue;
    minivec<Handle<Item>, 3> filters;
    if (exporter.splitter) filters = exporter.entity.beltSplitter().filters();
    for (const Stack& offer : store.offered()) {
      if (!filters.empty() && !filters.contains(offer.item)) continue;
      if (exporter.accepting(offer.item) <= 0) continue;
      Stack taken = Stack::remove(store.outgoing, {offer.item, 1});
      store.regen();
      exporter.insert(taken);
      break;
    }
  }
}

void importFrom(const Surface& surface, const vset<Id>& importers, const Store& store, const Entity& machine) {
  for (Id id : importers) {
    BeltPort importer = beltPort(surface, id);
    if (!importer) continue;
    // A splitter hands over only through an allowed output pointing in.
    if (importer.splitter && !importer.entity.beltSplitter().deliveringTo(machine.bounds())) continue;
    for (const Stack& offer : importer.providing()) {
      int held = Stack::find(store.incoming.span(), offer.item).count;
      if (held >= store.capacity * offer.item->stackSize) continue;
      Stack taken = importer.remove({offer.item, 1});
      if (!taken.empty()) store.incoming.insert(taken.item).count += taken.count;
      store.regen();
      break;
    }
  }
}

// --- asking for memory ahead ------------------------------------------------
// A machine's trade reads its own records and those of the belts beside
// it, which lie apart in memory, every tick. The walk below asks for them a
// few machines ahead, one stage at a time, each stage reading only what the
// one before asked for: the machine's records, then its buffers and
// neighbour sets, then the neighbours' entity records, then their belts.

void ask(const void* p) { __builtin_prefetch(p); }
template <typename Container>
void askFirst(const Container& c) {
  if (!c.empty()) ask(&*c.begin());
}

void askBuffers(const CrafterRecord& c) {
  askFirst(c.io.view.providing);
  askFirst(c.io.view.requesting);
  askFirst(c.importers);
  askFirst(c.exporters);
}
void askBuffers(const MonorailTowerRecord& t) {
  askFirst(t.io.view.providing);
  askFirst(t.io.inputs);
  askFirst(t.importers);
  askFirst(t.exporters);
}
void askBuffers(const WarehouseRecord& w) {
  askFirst(w.stacks);
  askFirst(w.importers);
  askFirst(w.exporters);
}

template <typename R>
void askNeighbours(const Surface& s, const R& rec, bool belts) {
  for (const vset<Id>* set : {&rec.importers, &rec.exporters})
    for (Id id : *set)
      if (const EntityRecord* e = s.find(id).hentity.ptr) ask(belts ? static_cast<const void*>(e->beltRecord) : e);
}

// Every record of the table whose entity is Extant trades, in ascending id.
template <typename Facade, typename R>
void tradeEach(Surface& s, kvpool<Id, R>& table) {
  constexpr ptrdiff_t stages = 4;
  auto all = table.each();
  auto end = all.end();
  for (auto it = all.begin(); it != end; ++it) {
    for (ptrdiff_t k = 1; k <= stages && k < end - it; k++) {
      auto [id, rec] = *(it + k);
      switch (k) {
        case 4:
          ask(&rec);
          ask(s.find(id).hentity.ptr);
          break;
        case 3: askBuffers(rec); break;
        case 2: askNeighbours(s, rec, false); break;
        default: askNeighbours(s, rec, true); break;
      }
    }
    auto [id, rec] = *it;
    if (Entity e = s.find(id); e && e.hentity->state == Extant) Facade{e, Handle<R>(&rec)}.updateIO();
  }
}

} // namespace

void MonorailTower::updateIO() {
  TraceGuard _trace;
  MonorailTowerRecord& t = *record;
  Store store{t.io.outputs, t.io.inputs, hsurface->game.increments.monorailCapacity, &t.io};
  exportTo(*hsurface, t.exporters, store);
  importFrom(*hsurface, t.importers, store, *this);
}

void Warehouse::updateIO() {
  TraceGuard _trace;
  WarehouseRecord& w = *record;
  Store store{w.stacks, w.stacks, hsurface->game.increments.warehouseCapacity, nullptr};
  exportTo(*hsurface, w.exporters, store);
  importFrom(*hsurface, w.importers, store, *this);
}

void Surface::updateIO() {
  TraceGuard _trace;
  if (Entity hub = find(1); hub && pools.hub) Hub{hub, Handle<HubRecord>(pools.hub.get())}.updateIO();
  // Miners and dumps look at their own state.
  for (auto [id, rec] : pools.miners.each())
    if (Entity e = find(id)) Miner{e, Handle<MinerRecord>(&rec)}.updateIO();
  for (auto [id, rec] : pools.dumps.each())
    if (Entity e = find(id)) Dump{e, Handle<DumpRecord>(&rec)}.updateIO();
  tradeEach<Crafter>(*this, pools.crafters);
  tradeEach<MonorailTower>(*this, pools.monorailTowers);
  tradeEach<Warehouse>(*this, pools.warehouses);
}
