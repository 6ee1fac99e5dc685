// Rails, routes and monorail cars.

#include "view/rails.h"

#include <algorithm>
#include <vector>

#include "content/color.h"
#include "content/game.h"
#include "content/spec.h"
#include "foundation/trace.h"
#include "geometry/capsule.h"
#include "machines/monorail-car.h"
#include "machines/monorail-tower.h"
#include "shell/ui.h"
#include "view/draw.h"
#include "view/projection.h"
#include "view/shadow.h"
#include "view/stacks.h"
#include "view/theme.h"
#include "view/visible.h"
#include "world/surface.h"

namespace {

// Draws monorail rails, the highlighted rails of a route and the cars with their cargo. A rail is
// a polyline: close in each step is filled as a rounded band, far out it is a plain line.
// renderEntitiesRails and renderEntitiesCars walk the frame's visible lists, so those must be
// gathered first, and they lay shadows down before the bodies. The hovered route is found from a
// car's record or a tower's shipments and drawn under the cars. The outline builders return static
// buffers, so a result has to be used or copied before the same builder runs again.
P2 railOffset() { return shadowOffset(railShadow); }

// The outline of a band round one step of a track, in a buffer reused by
// the next call.
const std::vector<P2>& band(P2 q, P2 p, fixed halfWidth) {
  static std::vector<P2> ring;
  capsuleRing(q, p, halfWidth, ring);
  return ring;
}

// Fills the band round each step of the path close in; far out draws each
// step as a line of at least a pixel.
void drawTrack(const RailPath& path, fixed halfWidth, fixed lineWidth, ImU32 color) {
  // Starting at 1 pairs each point with the one before it, so a path of no points or one point
  // draws nothing.
  for (size_t i = 1; i < path.size(); i++) {
    P2 q = path[i - 1];
    P2 p = path[i];
    // Zoom grows as the view moves out, so values below lodFar are the close ones.
    if (game->zoom < lodFar)
      fillPoly(band(q, p, halfWidth), color);
    else
      ImGui::DrawLine(project(p), project(q), color, std::max(1.0f, pixelLength(lineWidth)));
  }
}

// The heading as the rail keeps it: in fixed-point degrees, then back in
// radians, each step rounded.
fixed heading(P2 from, P2 to) {
  // The factors are about 57.2959 and 0.017456, and their product is about 1.00016, not 1. A
  // quarter turn of 1.5708 therefore comes back as about 1.5710; merging or dropping the two steps
  // would change the result.
  fixed degrees = rotation(normalize(to - from), South) * fixed::from_raw_value(3754944);
  return degrees * fixed::from_raw_value(1144);
}

}  // namespace

RailHeadings railHeadings(const Rail& rail) {
  if (!rail.valid()) return {};
  return {heading(rail.origin, rail.depart), heading(rail.arrive, rail.target)};
}

void drawRailShadow(const Rail& rail) {
  TraceGuard _trace;
  for (size_t i = 1; i < rail.path.size() && game->zoom < lodFar; i++) {
    // The half-width matches the one drawRail uses, so the shadow has the rail's own shape, only
    // shifted.
    fillPoly(band(rail.path[i - 1], rail.path[i], fixed(0.25)) | translate(railOffset()), shadowColor());
  }
}

void drawRail(const Rail& rail) {
  TraceGuard _trace;
  drawTrack(rail.path, fixed(0.25), fixed(0.5), theme.color(SpriteColor::RailBase));
  if (game->zoom >= lodFar) return;
  RailHeadings h = railHeadings(rail);
  ImU32 ends = theme.color(SpriteColor::Mechanism1);
  fillChevron(rail.depart, h.depart, ends);
  fillChevron(rail.arrive, h.arrive, ends);
}

void drawRailPath(const Rail& rail) {
  TraceGuard _trace;
  // About 0.4 close in against the rail's 0.25, and a line of about 0.6 against 0.5 far out.
  drawTrack(rail.path, fixed::from_raw_value(26214), fixed::from_raw_value(39322), ImGui::ImColorLinear(0xff6600ff));
}

namespace {

// The body of a car of length L: a band of the half-width round the axis
// from North * h to South * h, h = L/2 - shorten.
std::span<const P2> capsule(std::vector<P2>& out, const Spec& spec, fixed shorten, fixed halfWidth) {
  // The round ends reach halfWidth past the axis on both sides. For a car of length 4 with shorten
  // 1 and half-width 1, h is 1, the axis is 2 long and the whole body is 4.
  fixed half = fixed::from_raw_value(geometry_detail::halve(spec.monorailCar.length.raw_value()));
  fixed h = half - shorten;
  capsuleRing(scale(North, h), scale(South, h), halfWidth, out);
  return out;
}

}  // namespace

std::span<const P2> monorailCapsule1(const Spec& spec) {
  static std::vector<P2> points;
  return capsule(points, spec, fixed(1), fixed(1));
}

std::span<const P2> monorailCapsule2(const Spec& spec) {
  static std::vector<P2> points;
  // The raw value is about 1.1. For length 4, h is 0.9, so the axis is 1.8 and the body with its
  // ends is 2.8 long.
  return capsule(points, spec, fixed::from_raw_value(72090), fixed(0.5));
}

void drawRoute(const Surface& surface, const MonorailTower& from, Id to) {
  // The rail of a step is kept by the tower the step leaves, under the id of the tower it reaches.
  // From tower 5 over 8 to 9, this looks up 8 in tower 5, then 9 in tower 8.
  Id last = from.hentity->id;
  for (Id next : from.findRoute(to, MonorailTower::Direct)) {
    MonorailTower step = towerOf(surface, last);
    if (step.record)
      if (const Rail* rail = step.record->rails.find(next)) drawRailPath(*rail);
    // Moves on even when the step had no rail, so the remaining steps are still looked up from the
    // right tower.
    last = next;
  }
}

void renderEntitiesRails() {
  // All shadows go down in a pass of their own, so no rail is darkened by the shadow of a rail
  // drawn after it.
  if (game->zoom < lodFar)
    for (const MonorailTower& t : visibleMonorailTowers)
      for (const Rail& rail : t.record->rails.vals()) drawRailShadow(rail);
  for (const MonorailTower& t : visibleMonorailTowers)
    for (const Rail& rail : t.record->rails.vals()) drawRail(rail);
}

namespace {

void drawHoveredRoutes(const Surface& surface, Entity hovering) {
  if (!hovering) return;
  const Spec& spec = hovering.spec();
  Id hoveredId = hovering.hentity->id;
  if (spec.monorailCar.has) {
    MonorailCar car = carOf(surface, hoveredId);
    MonorailTower tower = towerOf(surface, car.record->controller);
    Id deliver = car.record->deliver;
    // A deliver of 0, or one naming the controller itself, leaves no route to draw.
    if (tower.record && deliver != 0 && deliver != tower.hentity->id) drawRoute(surface, tower, deliver);
  } else if (spec.monorailTower.has) {
    MonorailTower hovered = towerOf(surface, hoveredId);
    for (Id id : hovered.record->shipments) {
      MonorailCar car = carOf(surface, id);
      // A listed id may no longer lead to a car, or lead to one that is not Extant; both are
      // passed over.
      if (!car.record || car.hentity->state != Extant) continue;
      MonorailTower controller = towerOf(surface, car.record->controller);
      // The hovered tower is the end of the route here and the car's controller its start. Cars
      // controlled by the hovered tower itself have no way to show.
      if (controller.record && controller.hentity->id != hoveredId) drawRoute(surface, controller, hoveredId);
    }
  }
}

}  // namespace

void renderEntitiesCars(const Surface& surface, Entity hovering) {
  // Comes before the early return, so a hovered tower shows its routes even when no car is in
  // view.
  drawHoveredRoutes(surface, hovering);
  if (visibleMonorailCars.empty()) return;

  // Every car is drawn with the first one's outlines, made once a frame.
  static std::vector<P2> mono1, mono2;
  const Spec& spec = visibleMonorailCars.front().spec();
  std::span<const P2> lower = monorailCapsule1(spec);
  if (game->zoom < lodNear) {
    auto cut = polyChamfer(lower, fixed(0.1));
    mono1.assign(cut.begin(), cut.end());
  } else {
    mono1.assign(lower.begin(), lower.end());
  }
  std::span<const P2> upper = monorailCapsule2(spec);
  mono2.assign(upper.begin(), upper.end());

  // A separate pass, so that no car's ground shadow falls over a body already drawn.
  for (const MonorailCar& car : visibleMonorailCars) {
    const EntityRecord& r = *car.hentity;
    // The shadow offset is added after the turn; added before it, the shadow would swing round
    // with the car's direction.
    fillPoly(mono1 | PointRotation{radians(r.dir)} | translate(r.pos) | translate(railOffset()), shadowColor());
  }

  ImU32 base = theme.color(SpriteColor::MonorailCarBase);
  ImU32 base2 = theme.color(SpriteColor::MonorailCarBase2);
  ImU32 edge = theme.color(SpriteColor::Edge);
  for (const MonorailCar& car : visibleMonorailCars) {
    const EntityRecord& r = *car.hentity;
    auto place = PointRotation{radians(r.dir)} | translate(r.pos);
    auto poly1 = mono1 | place;
    auto poly2 = mono2 | place;
    if (game->zoom < lodNear) {
      fillPoly(poly1, base);
      drawPoly(poly1, edge, 1);
      // The upper body casts its shadow on the lower one, not on the ground, hence the small layer
      // offset and its place between the two fills.
      fillPoly(poly2 | translate(layerOffset()), shadowColor());
      fillPoly(poly2, base2);
      drawPoly(poly2, edge, 1);
    } else {
      fillPoly(poly1, base);
      fillPoly(poly2, base2);
    }
    Stack cargo = car.record->stack;
    // drawStackBase and drawStackItem read through the item, so an empty stack must not reach
    // them.
    if (cargo.item && cargo.count > 0) {
      drawStackShadow(cargo, r.pos);
      drawStackBase(cargo, r.pos);
      drawStackItem(cargo, r.pos);
      drawStackBorder(cargo, r.pos);
    }
  }
}
