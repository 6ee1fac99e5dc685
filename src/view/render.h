#pragma once
// The world view frame: the values Surface::render computes for its sections
// (build bar layout, input flags, view, pointer, hover results, postponed
// actions) and the pure steps that compute them.

#include <functional>
#include <vector>

#include "geometry/geometry2D.h"
#include "shell/imgui-compat.h"
#include "world/chunk.h"
#include "world/entity.h"

struct Game;

// The build bar: one row of square cells, each followed by the padding,
// centred and resting the padding above the bottom edge; the hint line
// sits just above it.
struct BuildBarLayout {
  int buttons = 0;  // unlocked specs
  float size = 0;   // cell side
  ImVec2 toolbarSize;
  ImVec2 toolbarTopLeft;
  ImVec2 toolbarBottomRight;
  ImVec2 hintCenter;
};

// avail is the drawing area, pad the window padding, spacing the vertical
// item spacing and font the font size, all in pixels.
BuildBarLayout buildBarLayout(ImVec2 avail, float pad, float spacing, float font, int buttons);

// Which input the world takes this frame.
struct InputFlags {
  bool hoveringToolbar = false;
  bool hoveringWorld = false;     // over the world itself, not the bar or a window
  bool anyWindowActive = false;   // a game window or a file picker is open
  bool modalWindowActive = false;
  bool worldNavigationInput = false;   // the camera may pan
  bool worldInteractionInput = false;  // the world may be edited
};

// windowHovered: the application window itself is under the pointer.
InputFlags inputFlags(bool hoveringToolbar, bool windowHovered, bool anyWindow, bool modalWindow, int speed);

// Everything a frame's sections share; lives for one call of Surface::render.
struct Frame {
  // Edits that must wait until the frame stops reading the world, run in
  // queue order at its end. Only the build input appends.
  std::vector<std::function<void()>> postpone;
  // Empties the plan, the selection and its box and ends the link chain;
  // set with the hover results, called only by the build input.
  std::function<void()> reset;
  BuildBarLayout bar;
  InputFlags input;
  Box view;   // the world rectangle shown
  P2 mouse;   // the world point under the pointer
  Entity hovering;
  Entity linking;
  MineSite hoveringMineSite;
  CrystalSite hoveringCrystalSite;
  PitSite hoveringPitSite;
};

// Number of catalogue specs not locked.
int unlockedSpecs(const Game& g);
