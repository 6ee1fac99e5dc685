// The machines' steps as the tick calls them. Each is a placeholder that the
// machine work named beside it replaces; until then those machines stay idle.

#include "world/surface.h"

// Placeholder until the control-panel scripting runs scripts (job A).
void Surface::updateControlPanels() {}

// Placeholder until the monorail work loads, dispatches and makes cars (job B).
void Surface::updateMonorailTowers() {}

// Placeholder until the monorail work drives cars (job B).
void Surface::updateMonorailCars() {}
