// The machines' steps as the tick and the reload call them. Each is a
// placeholder that the machine work named beside it replaces; until then
// the tick runs its phases in order with idle machines.

#include "world/surface.h"

// Placeholder until the belt work segments belts: nothing to segment yet.
void Surface::rebuildBeltsInc() {
  rebuild.beltsChanged.clear();
  rebuild.beltSegmentsChanged.clear();
  rebuild.belts = false;
}

// Placeholder until the control-panel scripting runs scripts (job A).
void Surface::updateControlPanels() {}

// Placeholder until the monorail work loads, dispatches and makes cars (job B).
void Surface::updateMonorailTowers() {}

// Placeholder until the monorail work drives cars (job B).
void Surface::updateMonorailCars() {}

// Placeholder until the belt work moves items: Belt::update for every live
// belt, segment by segment in beltSegmentOrder.
void Surface::updateBelts() {}
