#include "machines/dump.h"

#include "foundation/trace.h"

void Dump::updateIO() {
  TraceGuard _trace;
  // Placeholder: destroying what belts deliver into the dump arrives with
  // the hub, warehouse and dump work.
}
