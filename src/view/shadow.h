#pragma once
// The world view's shared shadow look: every shadow falls the same way,
// further the higher its caster stands above the ground.

#include "foundation/fixed.h"
#include "geometry/geometry2D.h"
#include "shell/imgui-compat.h"

// Towards the lower right of the screen, unit length.
P2 shadowDir();
// Black at 0.2 and at 0.1 of the style's alpha.
ImU32 shadowColor();
ImU32 shadowColorHigh();
// The shadow of something h units above the ground.
P2 shadowOffset(fixed h);

// Heights of the things that cast shadows.
inline const fixed layerShadow = fixed(0.1);
inline const fixed wifiShadow = fixed(0.5);
inline const fixed beamShadow = fixed(1.0);

inline P2 layerOffset() { return shadowOffset(layerShadow); }
inline P2 wifiOffset() { return shadowOffset(wifiShadow); }
inline P2 beamOffset() { return shadowOffset(beamShadow); }
