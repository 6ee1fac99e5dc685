#pragma once
// World points to window-local pixels and back through the top projection of
// the widget layer's stack, centred on the game's cross-hair.

#include "geometry/geometry2D.h"
#include "shell/imgui-compat.h"

// The pixel of a world point: the raw difference from the cross-hair taken
// exactly, then scaled in single precision; no rounding to whole pixels.
ImVec2 project(const P2& p);
// The world point of a pixel, each coordinate rounded to the nearest raw
// unit, halves away from zero.
P2 unproject(const ImVec2& px);
// A world length in pixels.
float pixelLength(fixed length);
