/*
 * Digs ore in batches of lit ticks and hands it to belts. The record's stack links the two sides:
 * update() adds each finished batch to it and stops digging while it is too full, and updateIO()
 * drains it. The belts offered to are the ids that scanIO() last gathered, so it has to run again
 * before a new belt is served.
 */
#include "machines/miner.h"

#include <stdexcept>

#include "content/game.h"
#include "content/item.h"
#include "content/spec.h"
#include "foundation/trace.h"
#include "machines/belt-port.h"
#include "world/surface.h"

namespace {

constexpr uint32_t ticksPerBatch = 60;
// The miner keeps digging while it holds no more than this.
constexpr int holdLimit = 9;

} // namespace

MineSite Miner::site() const {
  TraceGuard _trace;
  for (const MineSite& s : hsurface->queryMineSites(shape())) return s;
  return MineSite{};
}

void Miner::update() {
  TraceGuard _trace;
  if (hentity->state != Extant) return;
  MinerRecord& m = *record;

  auto unload = [&] {
    if (m.state != MinerRecord::Unloading) return;
    // Holding 9 still lets the next batch start; at 10 the miner stays in Unloading until
    // updateIO() has taken some.
    if (m.stack.item && m.stack.count > holdLimit) return;
    m.state = MinerRecord::Idle;
  };

  // Any beam starts the work; only the ore's own colour advances it.
  auto idle = [&] {
    if (m.state != MinerRecord::Idle) return;
    if (!site().item || beams().mask == 0) return;
    m.state = MinerRecord::Excavating;
    m.progress = 0;
  };

  auto excavate = [&] {
    if (m.state != MinerRecord::Excavating) return;
    MineSite s = site();
    if (s.item && beams().has(s.item->beam)) m.progress++;
    if (m.progress < ticksPerBatch) return;
    m.state = MinerRecord::Unloading;
    if (m.stack.item && m.stack.item == s.item)
      m.stack.count += s.rate;
    else
      m.stack = Stack{s.item, s.rate};
    // The bonus is added once per batch, not per unit of rate: 9 held, rate 1 and bonus 2 make 12.
    m.stack.count += hsurface->game.increments.minerBonus;
  };

  // The closing unload and idle start the next batch in the call that ends this one, so under
  // steady light a batch takes exactly 60 ticks.
  unload();
  idle();
  excavate();
  unload();
  idle();
}

// Job A of the tick: every miner, in ascending id.
void Surface::updateMiners() {
  TraceGuard _trace;
  for (auto [id, rec] : pools.miners.each()) Miner{find(id), Handle<MinerRecord>(&rec)}.update();
}

const char* stateName(MinerRecord::State state) {
  switch (state) {
    case MinerRecord::Idle: return "idle";
    case MinerRecord::Excavating: return "excavating";
    case MinerRecord::Unloading: return "unloading";
  }
  throw std::runtime_error("invalid excavator state" + stackTrace());
}

void Miner::scanIO() {
  TraceGuard _trace;
  MinerRecord& m = *record;
  m.exporters.clear();
  Shape own = shape();
  // Growing by half a cell reaches the belts around the edge; the test against the ungrown shape
  // then keeps those leading away, whose cell behind lies in the miner.
  for (Belt b : hsurface->queryBelts(own.grow(fixed(0.5))))
    if (b.hentity->state == Extant && contains(own, b.collect())) m.exporters.insert(b.hentity->id);
}

void Miner::updateIO() {
  TraceGuard _trace;
  MinerRecord& m = *record;
  if (hentity->state != Extant || m.stack.empty()) return;
  const Surface& surface = *hsurface;
  for (Id id : m.exporters) {
    // An earlier exporter may have taken the last of the stack, leaving no item to offer.
    if (m.stack.empty()) break;
    BeltPort exporter = beltPort(surface, id);
    if (!exporter) continue;
    if (exporter.accepting(m.stack.item) == 0) continue;
    m.stack.item->production.add(1);
    m.stack = exporter.insert(m.stack);
  }
}
