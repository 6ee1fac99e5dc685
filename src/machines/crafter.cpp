#include "machines/crafter.h"

#include "content/item.h"
#include "content/spec.h"
#include "foundation/trace.h"
#include "world/surface.h"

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
  c.state = CrafterRecord::Idle;
  c.ticksProgress = 0;
  c.ticksTarget = 0;
}

void Crafter::updateIO() {
  TraceGuard _trace;
  CrafterRecord& c = *record;
  const Surface& surface = *hsurface;

  auto exportOne = [&] {
    if (c.io.view.providing.empty()) return;
    for (Entity exporter : c.exporters | surface.find() | by(Extant)) {
      bool splitter = exporter.spec().belt.splitter;
      minivec<Handle<Item>, 3> filters;
      if (splitter) filters = exporter.beltSplitter().filters();
      for (const Stack& offer : c.io.view.providing) {
        if (!filters.empty() && !filters.contains(offer.item)) continue;
        if (exporter.accepting(offer.item) <= 0) continue;
        Handle<Item> item = offer.item;
        item->production.add(1);
        Stack taken = Stack::remove(c.io.outputs, {item, 1});
        c.io.regen();
        exporter.insert(taken);
        break;
      }
    }
  };

  auto importOne = [&] {
    if (c.io.view.requesting.empty()) return;
    Box bounds = shape().boundingBox();
    for (Entity importer : c.importers | surface.find() | by(Extant)) {
      if (importer.spec().belt.splitter && !importer.beltSplitter().deliveringTo(bounds)) continue;
      for (const Stack& offer : importer.providing()) {
        if (Stack::find(c.io.view.requesting.span(), offer.item).count <= 0) continue;
        Handle<Item> item = offer.item;
        item->consumption.add(1);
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
