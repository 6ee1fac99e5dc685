#pragma once
// World points to window-local pixels and back through the top projection of
// the widget layer's stack, centred on the game's cross-hair.

#include "geometry/geometry2D.h"
#include "shell/imgui-compat.h"

// The top projection and the cross-hair read once, for loops that project
// thousands of points; gives the same pixels as project.
struct Projector {
  static constexpr float rawUnit = 1.0f / 65536.0f;
  long long x0 = 0, y0 = 0;  // the cross-hair, raw
  float unit = 0;            // pixels per world unit
  ImVec2 origin;

  Projector();
  ImVec2 operator()(const P2& p) const {
    float dx = float(p.x.raw_value() - x0), dy = float(p.y.raw_value() - y0);
    return ImVec2(dx * rawUnit * unit + origin.x, dy * rawUnit * unit + origin.y);
  }
};

// The pixel of a world point: the raw difference from the cross-hair taken
// exactly, then scaled in single precision; no rounding to whole pixels.
ImVec2 project(const P2& p);
// The world point of a pixel, each coordinate rounded to the nearest raw
// unit, halves away from zero.
P2 unproject(const ImVec2& px);
// A world length in pixels.
float pixelLength(fixed length);
