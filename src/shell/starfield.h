#pragma once
// The stars behind every screen: placed by the starting screen, drifting
// right while a game is played.

#include <array>

#include "foundation/rng.h"

struct Star {
  float x = 0;  // pixels from the window's left edge
  float y = 0;  // pixels from its top edge
};

struct StarField {
  std::array<Star, 100> stars;
  prng rng;

  // Scatters the stars over a window of w by h pixels.
  void place(int w, int h);
  // Moves every star by half the width per minute at the given frame rate;
  // nothing for a window with no area.
  void update(int w, int h, float rate);
  void update();
  // Draws the stars into the current window.
  void render();
};

extern StarField starfield;
