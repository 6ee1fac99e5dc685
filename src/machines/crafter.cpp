/*
 * Turns recipe inputs into outputs in timed batches and trades both with belts. The two halves
 * meet only in the record's io: update() sets the wanted levels, consumes inputs and adds outputs,
 * while updateIO() moves single items between those buffers and the belts, guided by the providing
 * and requesting views. Each change to the buffers or levels is therefore followed by regen()
 * before the views are read again. Belts are reached by id through a port, and ids that give no
 * port are skipped.
 */
#include "machines/crafter.h"

#include <algorithm>
#include <stdexcept>

#include "content/game.h"
#include "content/item.h"
#include "content/recipe.h"
#include "content/spec.h"
#include "foundation/trace.h"
#include "machines/belt-port.h"
#include "world/surface.h"

namespace {

// Just short of 1.0, so that sums of fifths and tenths that miss it by
// rounding still double their batch.
constexpr int64_t productivityThreshold = 65470;

} // namespace

Handle<Recipe> Crafter::recipe() const { return record->recipe; }

void Crafter::recipe(Handle<Recipe> recipe) {
  TraceGuard _trace;
  CrafterRecord& c = *record;
  c.recipe = recipe;
  c.io.inputs.clear();
  c.io.outputs.clear();
  c.io.levels.clear();
  c.io.promised.clear();
  c.io.claimed.clear();
  c.io.regen();
  // Only the idle step fills the levels, so the state has to return to Idle here; left in Loading,
  // the crafter would keep the empty levels just set.
  c.state = CrafterRecord::Idle;
  c.ticksProgress = 0;
  c.ticksTarget = 0;
}

bool Crafter::powered() const {
  TraceGuard _trace;
  const CrafterRecord& c = *record;
  if (!c.recipe) return false;
  const vset<Beam>& needs = c.recipe->beams;
  if (needs.empty()) return true;
  BeamSet lit = beams();
  return std::ranges::all_of(needs, [&](Beam b) { return lit.has(b); });
}

void Crafter::update() {
  TraceGuard _trace;
  if (hentity->state != Extant) return;
  CrafterRecord& c = *record;
  Surface& surface = *hsurface;
  const Increments& inc = surface.game.increments;

  auto idle = [&] {
    if (c.state != CrafterRecord::Idle || !c.recipe) return;
    c.io.levels.clear();
    for (const Stack& in : c.recipe->inputs)
      if (in.item && in.count > 0) c.io.levels.insert(in.item).count = in.count;
    c.io.regen();
    c.state = CrafterRecord::Loading;
  };

  auto load = [&] {
    // A state restored without its recipe waits for one to be set.
    if (c.state != CrafterRecord::Loading || !c.recipe) return;
    // All inputs are checked before any is removed, so a shortage of the last one leaves the
    // others untouched.
    const Recipe& r = *c.recipe;
    for (const Stack& in : r.inputs)
      if (Stack::find(c.io.inputs.span(), in.item).count < in.count) return;
    for (const Stack& in : r.inputs) Stack::remove(c.io.inputs, in);
    c.io.regen();
    c.ticksProgress = 0;
    // The length is fixed when the batch starts; a later change of recipeSpeed counts from the
    // next batch.
    c.ticksTarget = r.runTicks(inc.recipeSpeed);
    c.state = CrafterRecord::Crafting;
  };

  auto craft = [&] {
    // Lost light pauses the batch: progress is kept and goes on when the beams return.
    if (c.state != CrafterRecord::Crafting || !powered()) return;
    if (++c.ticksProgress >= c.ticksTarget) c.state = CrafterRecord::Unloading;
  };

  auto unload = [&] {
    if (c.state != CrafterRecord::Unloading || !c.recipe) return;
    // With 2 of an item per batch, a stock of 4 blocks the step, and one such output holds back
    // all the others. The test comes before productivity is raised, so waiting ticks earn none.
    const Recipe& r = *c.recipe;
    // Outputs nobody collects stop the crafter rather than pile up.
    for (const Stack& out : r.outputs)
      if (Stack::find(c.io.outputs.span(), out.item).count >= 2 * out.count) return;
    int times = 1;
    c.productivity += inc.recipeProd;
    if (c.productivity.raw_value() > productivityThreshold) {
      times = 2;
      // A bonus of 0.2 is raw 13107; five batches sum to 65535, so the fifth doubles, and the
      // clamp lifts the remainder of -1 to 0.
      c.productivity = std::max(fixed(0), c.productivity - fixed(1));
    }
    for (const Stack& out : r.outputs) {
      const int* weight = r.weights.find(out.item);
      fixed chance = weight ? fixed(*weight) / fixed(100) : fixed(1);
      // Drawn for every output, weighted or not, so the sequence of draws
      // does not depend on which outputs have weights.
      if (choose(surface.rng) <= chance) {
        // One draw decides the whole doubled amount: a count of 3 with times 2 adds 6 or nothing.
        c.io.outputs.insert(out.item).count += out.count * times;
        c.io.regen();
      }
    }
    c.state = CrafterRecord::Idle;
  };

  // A batch on its last tick passes through craft, unload, idle and load here and leaves the next
  // batch in Crafting if its inputs are present. As craft runs once, a call adds at most one tick
  // of progress, so even a target of 1 yields one batch per tick. The first unload serves a
  // crafter that was blocked by full outputs.
  unload();
  idle();
  load();
  craft();
  unload();
  idle();
  load();
}

// Job A of the tick: every crafter, in ascending id. The records and the
// lit cells under a crafter lie apart in memory; they are asked for two
// crafters ahead, the records first, the cells once the position is in.
void Surface::updateCrafters() {
  TraceGuard _trace;
  auto all = pools.crafters.each();
  auto end = all.end();
  constexpr int half = Game::size / 2;
  for (auto it = all.begin(); it != end; ++it) {
    if (end - it > 2) {
      auto [id, rec] = *(it + 2);
      __builtin_prefetch(&rec);
      __builtin_prefetch(find(id).hentity.ptr);
    }
    if (end - it > 1) {
      const EntityRecord* e = find((*(it + 1)).key).hentity.ptr;
      CellCoord at = e ? CellCoord(e->pos) : CellCoord(0, 0);
      // The margin of 8 keeps the seven rows asked for inside the index. Crafters nearer the edge
      // only miss the prefetch; their update is the same.
      if (e && std::abs(at.x) < half - 8 && std::abs(at.y) < half - 8)
        for (int dy = -3; dy <= 3; dy++)
          __builtin_prefetch(&indexes.indexCells[size_t(at.y + dy + half) * Game::size + size_t(at.x + half)]);
    }
    auto [id, rec] = *it;
    Crafter{find(id), Handle<CrafterRecord>(&rec)}.update();
  }
}

const char* stateName(CrafterRecord::State state) {
  switch (state) {
    case CrafterRecord::Idle: return "idle";
    case CrafterRecord::Loading: return "loading";
    case CrafterRecord::Unloading: return "unloading";
    case CrafterRecord::Crafting: return "crafting";
  }
  throw std::runtime_error("invalid crafter state" + stackTrace());
}

void Crafter::updateIO() {
  TraceGuard _trace;
  if (hentity->state != Extant) return;
  CrafterRecord& c = *record;
  const Surface& surface = *hsurface;

  auto exportOne = [&] {
    if (c.io.view.providing.empty()) return;
    for (Id id : c.exporters) {
      BeltPort exporter = beltPort(surface, id);
      if (!exporter) continue;
      minivec<Handle<Item>, 3> filters;
      if (exporter.splitter) filters = exporter.entity.beltSplitter().filters();
      for (const Stack& offer : c.io.view.providing) {
        if (!filters.empty() && !filters.contains(offer.item)) continue;
        if (exporter.accepting(offer.item) <= 0) continue;
        // Copied out because offer refers into the view, which regen() may change below.
        Handle<Item> item = offer.item;
        // Crafters apart trade on several threads at once.
        item->production.addShared(1);
        Stack taken = Stack::remove(c.io.outputs, {item, 1});
        c.io.regen();
        exporter.insert(taken);
        // The view being walked may have changed under the loop, so it must end here; this also
        // limits each exporter to one item per call.
        break;
      }
    }
  };

  auto importOne = [&] {
    if (c.io.view.requesting.empty()) return;
    for (Id id : c.importers) {
      BeltPort importer = beltPort(surface, id);
      if (!importer) continue;
      // A splitter is a source only while one of its allowed outputs points into this crafter.
      if (importer.splitter && !importer.entity.beltSplitter().deliveringTo(bounds())) continue;
      for (const Stack& offer : importer.providing()) {
        if (Stack::find(c.io.view.requesting.span(), offer.item).count <= 0) continue;
        Handle<Item> item = offer.item;
        item->consumption.addShared(1);
        Stack taken = importer.remove({item, 1});
        if (!taken.empty()) c.io.inputs.insert(taken.item).count += taken.count;
        c.io.regen();
        break;
      }
    }
  };

  exportOne();
  importOne();
}
