#include "machines/warehouse.h"

#include "content/spec.h"
#include "foundation/trace.h"
#include "world/surface.h"

std::span<const Stack> Warehouse::stacks() const { return record->stacks.span(); }

void Warehouse::scanIO() {
  TraceGuard _trace;
  WarehouseRecord& w = *record;
  w.importers.clear();
  w.exporters.clear();
  Shape own = shape();
  for (Belt b : hsurface->queryBelts(own.grow(fixed(0.5)))) {
    if (b.hentity->state != Extant) continue;
    Id id = b.hentity->id;
    bool collectsInside = contains(own, b.collect());
    // A splitter that does not take from the warehouse hands into it
    // through whichever allowed outputs point at it.
    bool importer = b.spec().belt.splitter ? !collectsInside : contains(own, b.deliver());
    if (importer) w.importers.insert(id);
    if (collectsInside) w.exporters.insert(id);
  }
}
