#pragma once
// Worlds as large as players build, for the tests and measurements of
// saving and loading them: belts laid a row of 100 at a time as the build
// bar lays them, and the reference factory's module pasted again and again.

#include <cstddef>

#include "content/game.h"
#include "reference-factory.h"
#include "world/plan.h"
#include "world/surface.h"

namespace large {

// A moon with room for the largest of them round the hub.
constexpr int radius = 1000;

// The ground under the cells from -halfX to halfX across and -halfY to
// halfY down.
inline void groundUnder(Surface& s, int halfX, int halfY) {
  for (int y = -halfY / 32 - 1; y <= halfY / 32; y++)
    for (int x = -halfX / 32 - 1; x <= halfX / 32; x++) s.chunkAt(ChunkCoord(int16_t(x), int16_t(y)));
}

// Rows of 100 belts heading east, five rows side by side with a cell
// between them, from the top left down, each belt placed by the one-belt
// plan the build bar holds; cells that do not fit (the hub) are passed.
inline size_t layBelts(Game& g, size_t n) {
  const int perRow = 100, across = 5;
  const int rows = int(n / (perRow * across)) + 2;
  const int half = across * (perRow + 1) / 2 + 1;
  groundUnder(g.surface, half, rows / 2 + 1);
  Handle<Surface> hs(&g.surface);
  g.plan.clear();
  g.plan.add(Handle<Spec>(g.getSpec("belt")), P2(), fixed(reference::east), nullptr);
  size_t placed = 0;
  for (int row = 0; placed < n; row++)
    for (int block = 0; block < across && placed < n; block++)
      for (int i = 0; i < perRow && placed < n; i++) {
        P2 at = reference::cell(-half + block * (perRow + 1) + i, -rows / 2 + row);
        if (!g.plan.fits(hs, at)) continue;
        g.plan.place(hs, at);
        placed++;
      }
  return placed;
}

// The module pasted on a grid round the hub until n buildings stand.
inline size_t pasteModules(Game& g, size_t n) {
  Plan module = reference::modulePlan(g);
  const size_t size = module.members.size();
  int side = 1;
  while (size_t(side) * size_t(side) * size < n + 4 * size) side++;
  const int w = reference::moduleWidth, h = reference::moduleHeight;
  // As many rows as columns in cells, roughly: the block of modules is square.
  int across = 1;
  while (across * w < (side * side / across + 1) * h) across++;
  const int down = (side * side) / across + 2;
  groundUnder(g.surface, across * w / 2 + 1, down * h / 2 + 1);
  Handle<Surface> hs(&g.surface);
  size_t placed = 0;
  for (int row = 0; row < down && placed + size <= n; row++)
    for (int col = 0; col < across && placed + size <= n; col++) {
      P2 at(fixed(-across * w / 2 + col * w), fixed(-down * h / 2 + row * h));
      if (!module.fits(hs, at)) continue;
      Plan copy = module;
      copy.place(hs, at);
      placed += size;
    }
  return placed;
}

}  // namespace large
