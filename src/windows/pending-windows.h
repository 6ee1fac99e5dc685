#pragma once
// Placeholders for the operate and scripts windows until they are built:
// each opens and closes like the real one (title, size and toggle key) and
// shows only its title.

#include "windows/window.h"
#include "world/entity.h"

struct WindowOperate : Window {
  Entity entity;  // the building shown, set by a click in the world
  void draw() override;
};

struct WindowScripts : Window {
  WindowScripts();
  void draw() override;
};
