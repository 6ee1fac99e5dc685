#pragma once
// The world's build and edit input: placing plans, linking monorail towers
// and control panels, the pipette, variants, turning and removing buildings,
// the box selection, the clipboard and the copied building settings.

#include <vector>

#include "foundation/result.h"
#include "geometry/geometry2D.h"
#include "machines/rail.h"
#include "world/entity.h"
#include "world/plan.h"

struct Frame;
struct Game;
struct Surface;

// A straight row of towers from the linking tower to the target (the
// hovered tower, else the aligned mouse point), each linked to the next,
// spaced by the tower's range. Offsets are from `mouse`, so the row laid out
// at `mouse` stands exactly on its points wherever over the target the
// pointer is. Not ok (and empty) when the target is not straight ahead.
Result<Plan> straightMonorailLine(Entity linking, Entity target, P2 mouse);

// The rail a link between two towers would get, with state Obstructed when
// a valid one runs through another tower.
Rail plannedRail(const Surface& surface, Handle<Spec> from, P2 fromPos, fixed fromDir, Handle<Spec> to, P2 toPos,
                 fixed toDir);

// Laid-out members closer than this to a link point are what it links to.
constexpr fixed linkReach = fixed::from_raw_value(16383);

// Calls f(o) for every laid-out member o standing on one of m's link points.
template <typename F>
void forEachLinked(const Plan::Member& m, const std::vector<Plan::Member>& laid, F&& f) {
  for (P2 l : m.links)
    for (const Plan::Member& o : laid)
      if (distance(o.pos, l) <= linkReach) f(o);
}

// Where a rail from the linking tower would end: the hovered building, else
// the plan's one member laid out at the pointer.
Plan::Member railTarget(const Plan& plan, Entity hovering, P2 mouse);

// Every rail between the members of a plan laid out at `at` is valid and
// clear; a plan without tower links has none to refuse.
bool planRailsClear(const Plan& plan, const Surface& surface, P2 at);

// Empties the plan (keeping its overlap rule), the selection and its box,
// and ends the link chain.
void resetBuild(Game& g);

// One frame of the build input: the first matching command acts. The frame
// runs it only while the world may be edited.
void buildInput(Surface& surface, Frame& f);

// Copies the selection into the plan being placed and the clipboard.
void copyToPlan(Surface& surface);

// The selected buildings and the box being dragged, outlined.
void drawSelection(const Surface& surface);
