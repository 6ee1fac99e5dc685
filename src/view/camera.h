#pragma once
// The world input of every frame before the build input: closing the game
// windows, the keyboard pan, what lies under the pointer, keeping the link
// chain and the selection free of removed buildings, and the speed keys.

#include "geometry/geometry2D.h"

struct Frame;
struct Game;
struct Surface;

// World units the camera moves per frame for a held pan key, in fixed point
// with every conversion and step rounded.
fixed panStep(float fps, float zoom, float panSpeed);

struct PanKeys {
  bool up = false, left = false, down = false, right = false;  // W, A, S, D
};
// The keys held now, through the key layer and the keyboard layout.
PanKeys heldPanKeys();
// Moves the camera for the held keys, then pulls it back onto the moon's disc.
void keyboardPan(Game& g, PanKeys keys, float fps);

struct SpeedKeys {
  bool faster = false, slower = false, pause = false;
};
// The speed keys released this frame (none while a modifier is held).
SpeedKeys releasedSpeedKeys();
// The speed after the keys, applied faster, slower, pause in that order.
int speedAfter(int speed, SpeedKeys keys);

// The first thing under the frame's mouse: a car, a building, else a mine,
// crystal or pit site. Sets the frame's hover results.
void hoverWorld(Surface& s, Frame& f);
// Ends a link chain whose end is gone, sets the frame's linking and drops
// removed buildings from the selection.
void tidyLinksAndSelection(Surface& s, Frame& f);
