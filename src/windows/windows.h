#pragma once
// The six game windows of a game, the debug window beside them, and the two
// per-frame entry points the playing screen calls: the toggle keys at the
// end of its world drawing and the window pass in its overlay step.

#include <array>

#include "windows/window-config.h"
#include "windows/window-debug.h"
#include "windows/window-keys.h"
#include "windows/window-operate.h"
#include "windows/window-recipes.h"
#include "windows/window-scripts.h"
#include "windows/window-upgrades.h"

struct Windows {
  WindowOperate operate;
  WindowKeys keys;
  WindowConfig config;
  WindowRecipes recipes;
  WindowUpgrades upgrades;
  WindowScripts scripts;

  // The six in member order; every walk goes in this order.
  std::array<Window*, 6> all();
  // Any of the six has a widget in use (open or not).
  bool modifying();
  // Any of the six is open and modal.
  bool modal();
  // Asks every open window to close; pending open requests stay.
  void closeAll();
  // Asks every other open window to close, and w to close when open, else to open.
  void toggle(Window& w);
};

// The windows of the current game. A new game starts them closed: the
// starting screen calls windowsReset whenever it builds one.
extern Windows windows;
extern Debug debug;
void windowsReset();

// End of the playing screen's world drawing, while its full-screen window is
// still the current window: E, F and L over the world toggle their windows.
// picking: a file picker is open.
void windowsToggleKeys(bool picking);
// The window pass: F1, open requests, drawing, close requests.
void windowsOverlay(bool picking);
