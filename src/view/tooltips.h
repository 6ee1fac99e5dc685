#pragma once
// The hover tooltip over the world: the building under the pointer with a
// body by its role, else the site under it, else the selection counts; and
// the small pure pieces the bodies are built from.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/fixed.h"
#include "foundation/handle.h"
#include "world/entity.h"

struct Frame;
struct Game;
struct Recipe;
struct Spec;
struct Surface;

// What the status light of a building shows.
enum class Activity : uint32_t { Idle = 0, Working = 1, Waiting = 2 };

// Marks at the right of a beam row.
inline constexpr int beamNoCheck = 1;
inline constexpr int beamPresent = 2;
inline constexpr int beamNotPresent = 3;

// Miners and crafters by their state; any other building is idle. A state
// outside the known values throws with the trace.
Activity tipActivity(Entity e);

// n / d as a fill, 0 when d is 0 (an empty goal or a zero capacity).
float fillShare(double n, double d);

// A recipe's run time with the current speed upgrade, two significant
// digits and "s": 150 ticks read "2.5s", 7200 "1.2e+02s".
std::string recipeDuration(const Recipe& recipe, fixed recipeSpeed);

// A signal's label: the title of the item of that name, else the name.
std::string signalName(const std::string& key);

// The grid cell (column, row) of a splitter output for a building turned by
// dir degrees: out is South (straight), East (left) or West (right).
std::pair<int, int> splitterCell(P2 out, fixed dir);

// Live buildings counted by type, in the catalogue's order.
struct TypeCount {
  Handle<Spec> spec;
  uint64_t count = 0;
};
using TypeCounts = std::vector<TypeCount>;
TypeCounts selectedCounts(const Surface& surface);
TypeCounts selectingCounts(const Surface& surface);

// The whole tooltip chain of a frame, then the index-cell read-out; only
// while the pointer is over the world.
void drawTooltips(Surface& surface, const Frame& f);
