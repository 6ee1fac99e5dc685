// The screen savers: Game of Life and falling-glyph rain, their schedule and
// their place on working crafters.

#include "view/screensaver.h"

#include <SDL2/SDL_timer.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "content/spec.h"
#include "foundation/trace.h"
#include "shell/ui.h"
#include "view/projection.h"
#include "view/visible.h"
#include "world/surface.h"

// Steps and draws two kinds of small animation on the roofs of working crafters.
// updateScreenSavers makes the shared instances on first use and steps all of them together when
// enough time has passed. drawScreenSavers then picks an instance per crafter by entity id, so
// crafters whose ids share a remainder show the same picture. Drawing only reads the grids, so the
// number of crafters on screen does not change the pace.
std::vector<GameOfLife> gamesOfLife;
std::vector<MatrixRain> matrixRains;
uint64_t screenSaversUpdated = 0;

namespace {

constexpr int instances = 10;

// A colour with its alpha multiplied.
ImU32 withAlpha(ImU32 color, float factor) {
  ImU32 a = (color >> IM_COL32_A_SHIFT) & 0xff;
  // An alpha of 255 with factor 0.25 gives 63, the fraction being cut off; the clamp keeps a
  // factor above 1 from spilling into the colour bits.
  ImU32 scaled = ImU32(std::clamp(float(a) * factor, 0.0f, 255.0f));
  return (color & ~IM_COL32_A_MASK) | (scaled << IM_COL32_A_SHIFT);
}

// True for 0 to 9 and 31 to 39. With both coordinates in range this marks four corner blocks,
// which lie outside the cells 10 to 29 that draw shows.
bool inCorner(int v) { return v <= 9 || v >= 31; }

}  // namespace

void GameOfLife::generate(int seed) {
  TraceGuard _trace;
  // Reseeding first makes the grid depend on the seed alone.
  rng = prng(uint64_t(int64_t(seed)));
  for (uint8_t& cell : prev) cell = rng() % 2 == 1 ? 1 : 0;
}

void GameOfLife::update() {
  TraceGuard _trace;
  // Keeps the edges busy so the middle never settles for good.
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++)
      if (inCorner(x) && inCorner(y) && rng() % 3 != 0) prev[size_t(x + side * y)] = 1;
  // Neighbours are counted in prev while changes go to next, so a cell changed in this step does
  // not sway the ones after it. Starting from a copy means only births and deaths need writing.
  std::array<uint8_t, side * side> next = prev;
  for (int y = 0; y < side; y++) {
    for (int x = 0; x < side; x++) {
      int n = 0;
      // Adding side before the remainder keeps it from going negative: at x = 0 the left neighbour
      // is (0 - 1 + 40) % 40 = 39.
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++)
          if (dx != 0 || dy != 0) n += prev[size_t((x + dx + side) % side + side * ((y + dy + side) % side))];
      uint8_t& cell = next[size_t(x + side * y)];
      if (prev[size_t(x + side * y)]) {
        if (n < 2 || n > 3) cell = 0;
      } else if (n == 3) {
        cell = 1;
      }
    }
  }
  prev = next;
}

void GameOfLife::draw(ImVec2 pos, float size, ImU32 color) {
  TraceGuard _trace;
  ImVec2 tl(pos.x - size * 0.5f, pos.y - size * 0.5f), br(pos.x + size * 0.5f, pos.y + size * 0.5f);
  // Twenty of the forty cells are shown, so each gets twice its share: a size of 100 gives cells
  // of 5 pixels.
  float cell = std::max(size / float(side) * 2, 1.0f);
  if (!lod(LOD(0))) {
    ImGui::DrawRectFilled(tl, br, withAlpha(color, 0.25f));
    return;
  }
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 20; x++) {
      if (!prev[size_t(x + 10 + side * (y + 10))]) continue;
      ImVec2 at(tl.x + float(x) * cell, tl.y + float(y) * cell);
      // One pixel less than the cell leaves a gap between neighbours.
      ImGui::DrawRectFilled(at, ImVec2(at.x + cell - 1, at.y + cell - 1), color);
    }
}

void MatrixRain::generate(int seed) {
  TraceGuard _trace;
  rng = prng(uint64_t(int64_t(seed)));
  // Glyphs are picked here once; update changes only their brightness.
  for (Cell& c : cells) c.type = int8_t(rng() % 3);
  droplets.fill(side);
}

void MatrixRain::update() {
  TraceGuard _trace;
  for (int x = 0; x < side; x++) {
    for (int y = 0; y < side; y++) {
      Cell& c = cells[size_t(x + side * y)];
      // The cap at 80 sets the drop's head apart from its tail: a cell lit at 100 falls to 80 in
      // the next step, then 77, 74 and so on to 0.
      c.level = int8_t(std::clamp(c.level - 3, 0, 80));
    }
    // Moved after the fade, so the newly lit cell keeps its full 100. A column without a drop
    // counts on past the last row until the chance below resets it.
    droplets[size_t(x)] += 1;
    if (droplets[size_t(x)] <= side - 1) {
      cells[size_t(x + side * droplets[size_t(x)])].level = 100;
    } else if (rng() % 10 == 0) {
      droplets[size_t(x)] = 0;
      cells[size_t(x)].level = 100;
    }
  }
}

void MatrixRain::draw(ImVec2 pos, float size, ImU32 color) {
  TraceGuard _trace;
  ImVec2 tl(pos.x - size * 0.5f, pos.y - size * 0.5f), br(pos.x + size * 0.5f, pos.y + size * 0.5f);
  float cell = std::max(size / float(side), 1.0f), half = cell * 0.5f;
  if (!lod(LOD(0))) {
    ImGui::DrawRectFilled(tl, br, withAlpha(color, 0.25f));
    return;
  }
  ImDrawList* list = ImGui::GetWindowDrawList();
  float alpha = float((color >> IM_COL32_A_SHIFT) & 0xff) / 255.0f;
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++) {
      const Cell& c = cells[size_t(x + side * y)];
      if (c.level <= 0) continue;
      ImVec2 centre(tl.x + float(x) * cell + half, tl.y + float(y) * cell + half);
      // The level scales the colour's own alpha: level 50 on an opaque colour gives 127.
      ImU32 tint = (color & ~IM_COL32_A_MASK) |
                   (ImU32(float(c.level) / 100.0f * alpha * 255.0f) << IM_COL32_A_SHIFT);
      switch (c.type) {
        case 0:
          ImGui::DrawRectFilled(ImVec2(centre.x - half + 1, centre.y - half + 1),
                                ImVec2(centre.x + half - 1, centre.y + half - 1), tint);
          break;
        case 1:
        case 2: {
          if ((tint & IM_COL32_A_MASK) == 0 || half < 0.5f) break;
          // A hexagon: the arc 0 .. 5/3 pi in five steps; a triangle: a three-sided circle.
          int corners = c.type == 1 ? 6 : 3;
          ImVec2 points[6];
          for (int k = 0; k < corners; k++) {
            float a = float(k) * 2.0f * std::numbers::pi_v<float> / float(corners);
            // The draw list takes screen coordinates, while the rectangle call above is given
            // window-local ones.
            points[k] = ImGui::WindowToScreen(ImVec2(centre.x + std::cos(a) * half, centre.y + std::sin(a) * half));
          }
          list->AddConvexPolyFilled(points, corners, tint);
          break;
        }
        default: break;
      }
    }
}

size_t screenSaverIndex(uint32_t id) { return size_t(id) % instances; }

void createScreenSavers() {
  if (gamesOfLife.empty())
    for (int i = 0; i < instances; i++) gamesOfLife.emplace_back().generate(i);
  if (matrixRains.empty())
    for (int i = 0; i < instances; i++) matrixRains.emplace_back().generate(i);
}

bool screenSaversDue(float zoom, int speed, uint64_t now, uint64_t last, uint64_t frequency) {
  if (zoom >= lodNear) return false;
  // Paused: the bound is infinite.
  if (speed <= 0) return false;
  // The last update starts at 0, so the first check normally sees a long time gone by and steps at
  // once.
  double elapsed = double(now - last) / double(frequency);
  // The wait shrinks with speed: about 0.083 s at speed 1 and 0.021 s at speed 4.
  return elapsed >= 0.08333333333333333 / double(speed);
}

void updateScreenSavers(float zoom, int speed) {
  TraceGuard _trace;
  createScreenSavers();
  uint64_t now = SDL_GetPerformanceCounter();
  if (!screenSaversDue(zoom, speed, now, screenSaversUpdated, SDL_GetPerformanceFrequency())) return;
  // Set to now, not moved on by one interval, so a slow frame yields a single step and missed ones
  // are not made up.
  screenSaversUpdated = now;
  for (GameOfLife& life : gamesOfLife) life.update();
  for (MatrixRain& rain : matrixRains) rain.update();
}

void drawScreenSavers() {
  TraceGuard _trace;
  for (const Crafter& c : visibleCrafters) {
    const Spec::CrafterRole& role = c.spec().crafter;
    if (!role.gameOfLife && !role.matrixRain) continue;
    if (c.record->state != CrafterRecord::Crafting || !c.powered()) continue;
    size_t n = screenSaverIndex(c.hentity->id);
    // Leaves a margin of 0.75 on either side of the building's bounding box.
    float size = pixelLength(c.shape().boundingBox().width() - fixed(1.5));
    ImVec2 centre = project(c.hentity->pos);
    if (role.gameOfLife) gamesOfLife[n].draw(centre, size, ImGui::ImColorLinear(0x6666ccff));
    if (role.matrixRain) matrixRains[n].draw(centre, size, ImGui::ImColorLinear(0x00ff00ff));
  }
}
