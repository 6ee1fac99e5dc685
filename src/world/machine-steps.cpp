// The machines' steps as the tick and the reload call them. Each is a
// placeholder that the machine work named beside it replaces; until then
// the tick runs its phases in order with idle machines.

#include "world/surface.h"

// Placeholder until the beam work traces emitters' beams.
void Surface::rebuildBeams() { rebuild.beams = false; }

// Placeholder until the wifi network work builds networks.
void Surface::rebuildWifi() { rebuild.wifi = false; }

// Placeholder until the cable network work builds networks.
void Surface::rebuildCables() { rebuild.cables = false; }

// Placeholder until the miner work digs (job A).
void Surface::updateMiners() {}

// Placeholder until the crafter work crafts (job A).
void Surface::updateCrafters() {}

// Placeholder until the wifi tower work (job A).
void Surface::updateWifiTowers() {}

// Placeholder until the control-panel scripting runs scripts (job A).
void Surface::updateControlPanels() {}

// Placeholder until the monorail work loads, dispatches and makes cars (job B).
void Surface::updateMonorailTowers() {}

// Placeholder until the monorail work drives cars (job B).
void Surface::updateMonorailCars() {}
