#pragma once
// The keys window: the player's help table of the world's and the windows'
// key bindings. The bindings themselves live with the inputs they drive.

#include <span>

#include "windows/window.h"

struct KeyBinding {
  const char* combo;
  const char* action;
};

// The rows of the table, in the order shown.
std::span<const KeyBinding> keyBindings();

struct WindowKeys : Window {
  void draw() override;
};
