#pragma once
// Placeholders for the operate and scripts windows until they are built:
// each opens and closes like the real one (title, size and toggle key) and
// shows only its title.

#include "windows/window.h"

struct WindowOperate : Window {
  void draw() override;
};

struct WindowScripts : Window {
  WindowScripts();
  void draw() override;
};
