#pragma once
// What a held plan or an active link chain would build, drawn under the
// pointer: translucent buildings, misfit outlines, emitter and modifier
// hints, wifi reach, and prospective rails and cables.

#include "foundation/fixed.h"
#include "foundation/handle.h"
#include "geometry/geometry2D.h"
#include "shell/imgui-compat.h"
#include "machines/rail.h"
#include "world/entity.h"

struct Plan;
struct Spec;
struct Surface;

// The second argument of drawRailPlan.
inline constexpr bool railPlanGuides = true;
inline constexpr bool noRailPlanGuides = false;

// The plan as it would be placed at `at` (the pointer).
void drawPlan(const Surface& surface, const Plan& plan, P2 at);
// A prospective rail: green when it could be built, red otherwise; guides
// adds the bend circles and their tangents.
void drawRailPlan(const Rail& rail, bool guides);
// A prospective cable between two panels of the spec, red when out of reach.
void drawCablePlan(Handle<Spec> spec, P2 from, P2 to);

// A building type's preview turned by dir, filled into the current window
// around origin (window-local pixels) at unit pixels per world unit; for
// pictures beside the world, such as the build bar's cells.
void fillSpecPreview(const Spec& spec, fixed dir, ImVec2 origin, float unit);

// The frame's plan and link previews: the rail or row of towers a link chain
// would build, the cable to the next panel, else the plan itself.
void drawLinkPreviews(const Surface& surface, const Plan& plan, Entity linking, Entity hovering, P2 mouse);
