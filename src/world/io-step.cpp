// The machines' exchange with their belts, once per tick before the machine
// jobs start: the hub, miners and dumps, then crafters, monorail towers and
// warehouses. Each gives before it takes, so nothing passes straight
// through a machine within one tick. Crafters, towers and warehouses that
// share no belt trade on several threads at once, with the same result.

#include "content/game.h"
#include "content/item.h"
#include "content/spec.h"
#include "foundation/trace.h"
#include "foundation/workers.h"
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

using IOMachine = Surface::Indexes::IOMachine;

// The facade of a machine's record, for its entity e.
Crafter facade(Entity e, CrafterRecord& r) { return {e, Handle<CrafterRecord>(&r)}; }
MonorailTower facade(Entity e, MonorailTowerRecord& r) { return {e, Handle<MonorailTowerRecord>(&r)}; }
Warehouse facade(Entity e, WarehouseRecord& r) { return {e, Handle<WarehouseRecord>(&r)}; }

template <typename F>
void withRecord(const IOMachine& m, F&& f) {
  switch (m.kind) {
    case IOMachine::Crafter: f(*static_cast<CrafterRecord*>(m.record)); break;
    case IOMachine::Tower: f(*static_cast<MonorailTowerRecord*>(m.record)); break;
    case IOMachine::Warehouse: f(*static_cast<WarehouseRecord*>(m.record)); break;
  }
}

// Machines that share no neighbour touch no common record when they trade,
// so groups joined by shared neighbours may trade at once on several
// threads, each group in the step's order: crafters, monorail towers, then
// warehouses, each in ascending id. Chunks of at least this many machines,
// so that taking one costs little beside the trades.
constexpr size_t chunkMachines = 64;
constexpr size_t stepChunks = 16;

struct GroupScratch {
  std::vector<IOMachine> order;
  keyslots at;
  workgroups groups;
};

void buildGroups(Surface& s) {
  Surface::Indexes& ix = s.indexes;
  static thread_local GroupScratch scratch;
  std::vector<IOMachine>& order = scratch.order;
  order.clear();
  for (auto [id, rec] : s.pools.crafters.each()) order.push_back({id, IOMachine::Crafter, &rec});
  for (auto [id, rec] : s.pools.monorailTowers.each()) order.push_back({id, IOMachine::Tower, &rec});
  for (auto [id, rec] : s.pools.warehouses.each()) order.push_back({id, IOMachine::Warehouse, &rec});

  // Each neighbour's first machine, by id.
  size_t links = 0;
  for (const IOMachine& m : order)
    withRecord(m, [&](auto& rec) { links += rec.importers.size() + rec.exporters.size(); });
  keyslots& at = scratch.at;
  at.reset(links);
  workgroups& groups = scratch.groups;
  groups.reset(order.size());
  for (uint32_t i = 0; i < order.size(); i++)
    withRecord(order[i], [&](auto& rec) {
      for (const vset<Id>* set : {&rec.importers, &rec.exporters})
        for (Id id : *set) {
          if (uint32_t j = at.find(id); j != keyslots::none)
            groups.join(i, j);
          else
            at.set(id, i);
        }
    });

  // Groups in the order of their first machine, each keeping the step's order.
  ix.ioGroups.resize(order.size());
  groups.lay(std::max(chunkMachines, order.size() / stepChunks + 1), ix.ioGroupChunks,
             [&](uint32_t i, uint32_t to) { ix.ioGroups[to] = order[i]; });
  ix.ioGroupsStale = false;
}

void askAhead(const Surface& s, const IOMachine& m, ptrdiff_t stage) {
  withRecord(m, [&](auto& rec) {
    switch (stage) {
      case 4:
        ask(&rec);
        ask(s.find(m.id).hentity.ptr);
        break;
      case 3: askBuffers(rec); break;
      case 2: askNeighbours(s, rec, false); break;
      default: askNeighbours(s, rec, true); break;
    }
  });
}

// Takes chunks of the groups until none is left, and trades every machine
// in them whose entity is Extant: the tick's thread from the front, a
// helper from the back.
void tradeChunks(Surface& s, bool helper) {
  TraceGuard _trace;
  Surface::Indexes& ix = s.indexes;
  const IOMachine* machines = ix.ioGroups.data();
  const uint32_t chunks = uint32_t(ix.ioGroupChunks.size() - 1);
  for (uint32_t k; (k = ix.ioGroupNext.next(chunks, helper)) < chunks;) {
    constexpr ptrdiff_t stages = 4;
    const ptrdiff_t from = ix.ioGroupChunks[k], to = ix.ioGroupChunks[k + 1];
    for (ptrdiff_t i = from; i < to; i++) {
      for (ptrdiff_t stage = 1; stage <= stages && i + stage < to; stage++) askAhead(s, machines[i + stage], stage);
      const IOMachine& m = machines[i];
      Entity e = s.find(m.id);
      if (!e || e.hentity->state != Extant) continue;
      withRecord(m, [&](auto& rec) { facade(e, rec).updateIO(); });
    }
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
  Indexes& ix = indexes;
  if (ix.ioGroupsStale ||
      ix.ioGroups.size() != pools.crafters.size() + pools.monorailTowers.size() + pools.warehouses.size())
    buildGroups(*this);
  ix.ioGroupNext.reset();
  if (ix.ioGroupChunks.size() <= 2) {
    tradeChunks(*this, false);
    return;
  }
  // A crew thread that wakes in time takes chunks too; take waits for the
  // one it is trading, or runs the offer here when none came.
  struct Take {
    workers& crew;
    ~Take() { crew.take(0); }
  } take{game.crew};
  game.crew.offer(0, [this] { tradeChunks(*this, true); });
  tradeChunks(*this, false);
}
