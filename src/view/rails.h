#pragma once
// Monorail rails with their shadows and end triangles, the rails of a
// hovered route, and the cars with their cargo.

#include <span>

#include "foundation/fixed.h"
#include "geometry/geometry2D.h"
#include "machines/rail.h"
#include "world/entity.h"

struct Spec;
struct Surface;
struct MonorailTower;

// A rail stands this high above the ground for its shadow.
inline const fixed railShadow = fixed(1.0);

void drawRailShadow(const Rail& rail);
void drawRail(const Rail& rail);
// The rail highlighted as a step of a route, wider than the rail itself.
void drawRailPath(const Rail& rail);

// The turns of the rail's two end triangles, in radians: out of the origin
// tower and into the target tower; both 0 (pointing South) for an invalid rail.
struct RailHeadings {
  fixed depart;
  fixed arrive;
};
RailHeadings railHeadings(const Rail& rail);

// A car's lower body (the car's length, 2 wide) and upper body (1.2
// shorter, 1 wide) along its own north-south axis. Each is kept in its own
// buffer that the next call replaces.
std::span<const P2> monorailCapsule1(const Spec& spec);
std::span<const P2> monorailCapsule2(const Spec& spec);

// Highlights the rails of the way from the tower to the tower `to`. A step
// whose rail the tower no longer keeps (unlinked since the route was
// found) is skipped.
void drawRoute(const Surface& surface, const MonorailTower& from, Id to);

// Shadows of every visible tower's rails close in, then the rails.
void renderEntitiesRails();
// The route of a hovered car, or of the cars a hovered tower has sent, then
// every visible car with its cargo.
void renderEntitiesCars(const Surface& surface, Entity hovering);
