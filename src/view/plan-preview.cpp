// The plan previews, prospective rails and cables, and the frame's choice
// among them while a link chain is active.

#include "view/plan-preview.h"

#include <algorithm>
#include <vector>

#include "content/color.h"
#include "content/spec.h"
#include "foundation/trace.h"
#include "shell/ui.h"
#include "view/build-input.h"
#include "view/debug-switches.h"
#include "view/draw.h"
#include "view/projection.h"
#include "view/rails.h"
#include "view/theme.h"
#include "world/plan.h"
#include "world/surface.h"

namespace {

// Slack on reach tests, so a neighbour exactly at the range still counts.
const fixed reachSlack = fixed::from_raw_value(6554);
// Emitter and modifier hint lines run this far, off any screen.
const fixed hintLength = fixed(10000);

ImU32 red() { return ImGui::ImColorLinear(0xff0000ff); }
ImU32 green() { return ImGui::ImColorLinear(0x00ff00ff); }
ImU32 yellow() { return ImGui::ImColorLinear(0xffff00ff); }

void line(P2 a, P2 b, ImU32 color, float thickness = 1) { ImGui::DrawLine(project(a), project(b), color, thickness); }
void circle(P2 centre, fixed radius, ImU32 color) { ImGui::DrawCircle(project(centre), pixelLength(radius), color, 0, 1); }

// Every sprite of the plan laid out at `at`, translucent.
void fillSprites(const Plan& plan, P2 at) {
  for (const PSprite& sprite : plan.render(at)) fillPoly(sprite.points, ImGui::Translucent(sprite.color, 0.6f));
}

// A red outline round a laid-out member that could not be placed.
void misfit(const Surface& surface, const Plan& plan, const Plan::Member& m, P2 at) {
  if (plan.layoutMemberFits(m, Handle<Surface>(const_cast<Surface&>(surface)), at)) return;
  const Spec& spec = *m.spec;
  Shape placed = spec.rotmov(spec.select, m.pos, m.dir);
  drawPoly(placed.points(12), red(), 1);
}

Rail railBetween(const Plan::Member& m, const Plan::Member& o) {
  return Spec::towerRail(m.spec, m.pos, m.dir, o.spec, o.pos, o.dir);
}

// The straight row of towers a release would place, with the rails it would
// build, red where one could not be.
void drawTowerRow(const Surface& surface, const Plan& row, P2 at) {
  fillSprites(row, at);
  std::vector<Plan::Member> laid = row.layout(at);
  for (const Plan::Member& m : laid) {
    misfit(surface, row, m, at);
    forEachLinked(m, laid, [&](const Plan::Member& o) {
      drawRailPlan(plannedRail(surface, m.spec, m.pos, m.dir, o.spec, o.pos, o.dir), noRailPlanGuides);
    });
  }
}

// The laid-out plan's only member.
Plan::Member single(const Plan& plan, P2 at) { return plan.layout(at).front(); }

}  // namespace

void drawPlan(const Surface& surface, const Plan& plan, P2 at) {
  TraceGuard _trace;
  fillSprites(plan, at);
  std::vector<Plan::Member> laid = plan.layout(at);
  ImU32 hint = theme.color(UIColor::EmitterHint);
  for (const Plan::Member& m : laid) {
    const Spec& spec = *m.spec;
    misfit(surface, plan, m, at);
    if (spec.emitter.has) line(m.pos, m.pos + scale(rotate(South, radians(m.dir)), hintLength), hint);
    if (spec.modifier.has) {
      line(m.pos + scale(North, hintLength), m.pos + scale(South, hintLength), hint);
      line(m.pos + scale(East, hintLength), m.pos + scale(West, hintLength), hint);
    }
    if (spec.wifiTower.has) {
      fixed r = spec.wifiTower.range;
      circle(m.pos, r, yellow());
      for (Entity e : surface.queryEntities(Circle(spec.align(m.pos), r + reachSlack)))
        if (e.spec().wifiTower.has) line(e.hentity->pos, m.pos, yellow());
    }
    if (spec.monorailTower.has) forEachLinked(m, laid, [&](const Plan::Member& o) { drawRail(railBetween(m, o)); });
    if (spec.controlPanel.has) forEachLinked(m, laid, [&](const Plan::Member& o) { drawCablePlan(m.spec, m.pos, o.pos); });
  }
}

void fillSpecPreview(const Spec& spec, fixed dir, ImVec2 origin, float unit) {
  static std::vector<ImVec2> points;
  for (const PSprite& sprite : spec.preview(P2(), dir)) {
    points.clear();
    for (P2 p : sprite.points)
      points.push_back(ImVec2(float(static_cast<double>(p.x)) * unit + origin.x,
                              float(static_cast<double>(p.y)) * unit + origin.y));
    ImGui::DrawPolyFilled(points, sprite.color);
  }
}

void drawCablePlan(Handle<Spec> spec, P2 from, P2 to) {
  bool reaches = distance(from, to) < spec->controlPanel.range + reachSlack;
  line(to, from, reaches ? theme.color(SpriteColor::ControlPanelCable) : red());
}

void drawRailPlan(const Rail& rail, bool guides) {
  TraceGuard _trace;
  ImU32 white = ::white();
  if (guides) {
    Circle d(P2(), fixed(0.5)), a(P2(), fixed(0.5));
    if (rail.valid()) {
      d = Rail::offsetCircle(rail.origin, rail.depart, rail.arrive, rail.target);
      a = Rail::offsetCircle(rail.target, rail.arrive, rail.depart, rail.origin);
    }
    circle(d._c, d._r, white);
    circle(a._c, a._r, white);
    for (const Line& t : Circle::tangents(d._c, a._c, d._r)) line(t.seg.first, t.seg.second, white);
    line(d._c, a._c, white);
  }
  if (debugSwitches.railPaths) {
    Rail::Path path = rail.findPath();
    for (P2 p : path.pointsD) circle(p, fixed::from_raw_value(18022), yellow());
    for (P2 p : path.pointsA) circle(p, fixed::from_raw_value(19661), red());
  }
  ImU32 color = rail.state == Rail::Valid ? green() : red();
  float thickness = std::max(1.0f, ImGui::ScreenSize().x / 1024.0f);
  float dot = pixelLength(fixed(0.25));
  for (size_t i = 0; i < rail.path.size(); i++) {
    if (i > 0) line(rail.path[i - 1], rail.path[i], color, thickness);
    ImGui::DrawCircleFilled(project(rail.path[i]), dot, white);
  }
}

void drawLinkPreviews(const Surface& surface, const Plan& plan, Entity linking, Entity hovering, P2 mouse) {
  TraceGuard _trace;
  if (plan.members.empty()) return;
  bool continues = linking && plan.members.size() == 1 && &linking.spec() == &*plan.members.front().spec;

  if (continues && linking.spec().monorailTower.has) {
    Result<Plan> row = straightMonorailLine(linking, hovering, mouse);
    if (row.ok && row.value.members.size() > 2) {
      drawTowerRow(surface, row.value, mouse);
      return;
    }
    // One rail from the linking tower to the hovered building, else to the
    // tower in hand; its colour alone says whether a release could build it.
    drawPlan(surface, plan, mouse);
    Plan::Member to = railTarget(plan, hovering, mouse);
    const EntityRecord& from = *linking.hentity;
    drawRailPlan(plannedRail(surface, from.spec, from.pos, from.dir, to.spec, to.pos, to.dir), railPlanGuides);
    return;
  }

  drawPlan(surface, plan, mouse);
  if (continues && linking.spec().controlPanel.has)
    drawCablePlan(linking.hentity->spec, linking.hentity->pos, single(plan, mouse).pos);
}
