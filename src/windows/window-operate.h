#pragma once
// The operate window: the settings of one building, changed in place. Towers
// get their names, car limit and inventory buttons, crafters their recipe,
// splitters their mode and output filters, control panels their script tabs.

#include <array>
#include <cstdint>
#include <string>

#include "content/item.h"
#include "foundation/fixed.h"
#include "foundation/handle.h"
#include "foundation/kvpool.h"
#include "windows/window.h"
#include "world/coord.h"
#include "world/entity.h"

struct ControlPanel;

// The edit buffers of a control panel's fields, by field name. Reloaded when
// the window appears or the panel's script changes.
struct PanelBuffers {
  std::string clientScript;  // the script the buffers were loaded for
  kvpool<std::string, std::array<char, 50>> stringFields;
  kvpool<std::string, std::string> stringLoaded;  // the full text each string buffer was loaded from
  kvpool<std::string, int> integerFields;
  kvpool<std::string, bool> booleanFields;
  kvpool<std::string, Handle<Item>> itemFields;
  bool showBundled = true;
  bool showCustom = true;
};

struct WindowOperate : Window {
  Entity entity;  // the building shown, set by a click in the world

  // Per-game edit state; none of it is saved.
  uint64_t frames = 0;              // draws so far: the clock of the blinking Commit
  std::array<char, 50> towerName{};
  std::array<char, 50> towerTarget{};
  int towerMaxShipments = 0;
  int picking = 0;                  // splitter output being chosen: 0 none, 1 straight, 2 left, 3 right
  int recipePressed = -1;           // recipe cell the left button went down on; -1 none
  PanelBuffers panel;

  void draw() override;
};

// Where a splitter facing dir (degrees) shows its straight, left and right
// outputs in its 3 x 3 grid, each as (column, row).
std::array<CellCoord, 3> splitterOutputCells(fixed dir);

// The control-panel tabs: the body of a panel's operate window.
void operatePanel(WindowOperate& w, ControlPanel client);

// The blink of a pending Commit: a saw from 0 to 0.5 over about a second of
// frames at the frame rate fps.
float commitFlash(uint64_t frames, float fps);
