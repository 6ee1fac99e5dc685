#include "machines/hub.h"

#include "foundation/trace.h"

void Hub::updateIO() {
  TraceGuard _trace;
  // Placeholder: taking the goal's items off the belts into the hub's store
  // arrives with the hub, warehouse and dump work.
}
