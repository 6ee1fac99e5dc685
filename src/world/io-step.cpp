// The machines' exchange with their belts, once per tick before the machine
// jobs start: the hub, miners and dumps, then crafters, monorail towers and
// warehouses. Each gives before it takes, so nothing passes straight
// through a machine within one tick.

#include "content/game.h"
#include "content/item.h"
#include "content/spec.h"
#include "foundation/trace.h"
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
  for (Entity exporter : exporters | surface.find() | by(Extant)) {
    minivec<Handle<Item>, 3> filters;
    if (exporter.spec().belt.splitter) filters = exporter.beltSplitter().filters();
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

void importFrom(const Surface& surface, const vset<Id>& importers, const Store& store, const Box& bounds) {
  for (Entity importer : importers | surface.find() | by(Extant)) {
    // A splitter hands over only through an allowed output pointing in.
    if (importer.spec().belt.splitter && !importer.beltSplitter().deliveringTo(bounds)) continue;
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

} // namespace

void MonorailTower::updateIO() {
  TraceGuard _trace;
  MonorailTowerRecord& t = *record;
  Store store{t.io.outputs, t.io.inputs, hsurface->game.increments.monorailCapacity, &t.io};
  exportTo(*hsurface, t.exporters, store);
  importFrom(*hsurface, t.importers, store, shape().boundingBox());
}

void Warehouse::updateIO() {
  TraceGuard _trace;
  WarehouseRecord& w = *record;
  Store store{w.stacks, w.stacks, hsurface->game.increments.warehouseCapacity, nullptr};
  exportTo(*hsurface, w.exporters, store);
  importFrom(*hsurface, w.importers, store, shape().boundingBox());
}

void Surface::updateIO() {
  TraceGuard _trace;
  if (Entity hub = find(1); hub && pools.hub) Hub{hub, Handle<HubRecord>(pools.hub.get())}.updateIO();
  // Miners and dumps look at their own state.
  for (auto [id, rec] : pools.miners.each())
    if (Entity e = find(id)) Miner{e, Handle<MinerRecord>(&rec)}.updateIO();
  for (auto [id, rec] : pools.dumps.each())
    if (Entity e = find(id)) Dump{e, Handle<DumpRecord>(&rec)}.updateIO();
  for (auto [id, rec] : pools.crafters.each())
    if (Entity e = find(id); e && e.hentity->state == Extant) Crafter{e, Handle<CrafterRecord>(&rec)}.updateIO();
  for (auto [id, rec] : pools.monorailTowers.each())
    if (Entity e = find(id); e && e.hentity->state == Extant)
      MonorailTower{e, Handle<MonorailTowerRecord>(&rec)}.updateIO();
  for (auto [id, rec] : pools.warehouses.each())
    if (Entity e = find(id); e && e.hentity->state == Extant) Warehouse{e, Handle<WarehouseRecord>(&rec)}.updateIO();
}
