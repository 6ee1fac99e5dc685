#include "machines/miner.h"

#include "content/item.h"
#include "content/spec.h"
#include "foundation/trace.h"
#include "world/surface.h"

void Miner::scanIO() {
  TraceGuard _trace;
  MinerRecord& m = *record;
  m.exporters.clear();
  Shape own = shape();
  for (Belt b : hsurface->queryBelts(own.grow(fixed(0.5))))
    if (b.hentity->state == Extant && contains(own, b.collect())) m.exporters.insert(b.hentity->id);
}

void Miner::updateIO() {
  TraceGuard _trace;
  MinerRecord& m = *record;
  if (hentity->state != Extant || m.stack.empty()) return;
  const Surface& surface = *hsurface;
  for (Entity exporter : m.exporters | surface.find() | by(Extant)) {
    if (m.stack.empty()) break;
    if (exporter.accepting(m.stack.item) == 0) continue;
    m.stack.item->production.add(1);
    m.stack = exporter.insert(m.stack);
  }
}
