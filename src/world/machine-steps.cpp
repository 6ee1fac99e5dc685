// The machines' steps as the tick calls them. Those still placeholders are
// replaced by the machine work named beside them; until then those machines
// stay idle.

#include "foundation/trace.h"
#include "world/surface.h"

// Job A: every panel in ascending id, one at a time (they share one state).
void Surface::updateControlPanels() {
  TraceGuard _trace;
  for (auto [id, rec] : pools.controlPanels.each()) ControlPanel{find(id), Handle<ControlPanelRecord>(&rec)}.update();
}

// Placeholder until the monorail work loads, dispatches and makes cars (job B).
void Surface::updateMonorailTowers() {}

// Placeholder until the monorail work drives cars (job B).
void Surface::updateMonorailCars() {}
