#include "machines/dump.h"

#include "foundation/trace.h"
#include "machines/intake.h"

void Dump::updateIO() {
  TraceGuard _trace;
  if (hentity->state != Extant) return;
  // The sink half only counts what fell in; nothing comes back out.
  eachBeltDeliveringInto(*this, [&](Belt b) {
    if (Handle<Item> item = b.record->item) insert(b.remove(Stack{item, 1}));
  });
}
