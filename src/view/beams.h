#pragma once
// The beams with their shadows, and the marks of the hovered building and
// of the buildings it is linked to.

#include "world/entity.h"

struct Surface;

// Shadows of every visible beam piece, then the beams: close in a white core
// in a translucent coloured glow, far out plain lines.
void renderBeams();
// The hovered building's outline and yellow boxes round its catcher, its
// linked towers or its cable network's panels; nothing without one.
void drawHoverHighlights(const Surface& surface, Entity hovering);
