#pragma once
// The world's build and edit input: the straight row of monorail towers
// and the rail checks of planned links.

#include "foundation/result.h"
#include "geometry/geometry2D.h"
#include "machines/rail.h"
#include "world/entity.h"
#include "world/plan.h"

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

// Every rail between the members of a plan laid out at `at` is valid and
// clear; a plan without tower links has none to refuse.
bool planRailsClear(const Plan& plan, const Surface& surface, P2 at);
