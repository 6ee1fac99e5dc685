#pragma once
// Small self-running animations shown on the roofs of working crafters: a
// Game of Life grid and a rain of falling glyphs. Ten of each are shared by
// all crafters, which pick theirs by entity id.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/rng.h"
#include "shell/imgui-compat.h"

struct Surface;

struct ScreenSaver {
  virtual ~ScreenSaver() = default;
  // One step of the animation.
  virtual void update() = 0;
  // Drawn as a square of size pixels centred on a window-local point.
  virtual void draw(ImVec2 pos, float size, ImU32 color) = 0;
};

struct GameOfLife : ScreenSaver {
  static constexpr int side = 40;
  std::array<uint8_t, side * side> prev{};  // row by row; 1 alive
  prng rng{0};

  // Reseeds and fills the grid at random.
  void generate(int seed);
  // Revives the corner blocks at random, then one step of B3/S23 on a torus.
  void update() override;
  // The middle 20 x 20 cells close in, a faint square far out.
  void draw(ImVec2 pos, float size, ImU32 color) override;
};

struct MatrixRain : ScreenSaver {
  static constexpr int side = 20;
  struct Cell {
    int8_t type = 0;   // glyph: 0 square, 1 hexagon, 2 triangle
    int8_t level = 0;  // brightness 0 .. 100
  };
  prng rng{0};
  std::array<Cell, side * side> cells{};  // row by row
  std::array<int, side> droplets{};       // row of each column's drop; side or more: none

  // Reseeds, picks every glyph at random and clears the drops.
  void generate(int seed);
  // Fades every cell, moves each drop down a row; an empty column starts a
  // new drop at the top with one chance in ten.
  void update() override;
  void draw(ImVec2 pos, float size, ImU32 color) override;
};

// Shared by every game while the program runs.
extern std::vector<GameOfLife> gamesOfLife;
extern std::vector<MatrixRain> matrixRains;
extern uint64_t screenSaversUpdated;  // performance counter at the last update; 0 at start

// The instance a crafter shows, by its entity id.
size_t screenSaverIndex(uint32_t id);
// Makes the ten instances of each kind when there are none.
void createScreenSavers();
// Whether the animations step now: close in, running, and a twelfth of a
// second of game speed since the last step. Counter values are the
// performance counter's; frequency its ticks per second.
bool screenSaversDue(float zoom, int speed, uint64_t now, uint64_t last, uint64_t frequency);
// The frame's step: create, then update every instance when due.
void updateScreenSavers(float zoom, int speed);
// Draws the screen savers over the visible crafters that are crafting and powered.
void drawScreenSavers();
