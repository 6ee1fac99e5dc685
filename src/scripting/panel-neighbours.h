#pragma once
// What stands beside control panels: the buildings that cover the centre of
// one of the four cells next to a panel, found from those cells rather than
// by testing every building listed under the panel's chunks.

#include <span>

#include "scripting/control-panel.h"

struct Surface;

// Refills adjacent of every panel given. Each chunk round the panels is
// walked once, however many panels share it; what each building covers is
// looked up among the panels' cells. The work is counted in
// Surface::indexes.panelScanVisits.
void scanAdjacent(Surface& s, std::span<ControlPanel> panels);
