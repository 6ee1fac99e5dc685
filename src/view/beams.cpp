// The beam section (shadow, core, glow) and the hover highlights.

#include "view/beams.h"

#include <algorithm>
#include <vector>

#include "content/color.h"
#include "content/game.h"
#include "content/spec.h"
#include "foundation/trace.h"
#include "geometry/capsule.h"
#include "machines/belt.h"
#include "machines/monorail-tower.h"
#include "scripting/control-panel.h"
#include "shell/ui.h"
#include "view/debug-overlays.h"
#include "view/draw.h"
#include "view/projection.h"
#include "view/shadow.h"
#include "view/theme.h"
#include "view/visible.h"
#include "world/surface.h"

namespace {

// The rounded band round a segment, in a buffer the next call reuses.
const std::vector<P2>& band(P2 a, P2 b, fixed halfWidth) {
  static std::vector<P2> ring;
  capsuleRing(a, b, halfWidth, ring);
  return ring;
}

void boxAround(const Entity& e, ImU32 color) {
  Box b = e.shape().boundingBox();
  ImGui::DrawRect(project(b.min), project(b.max), color, 0, 0, 1);
}

// The launcher's catcher, when the id still names a standing catcher: the
// catcher may have been removed since and its slot given to another building.
Entity catcherOf(const Surface& s, Entity launcher) {
  Entity c = s.find(launcher.beltLauncher().record->catcher);
  if (!extant(c)) return Entity();
  const Spec::BeltRole& belt = c.spec().belt;
  return belt.has && belt.catcher ? c : Entity();
}

// A 1-pixel line between two pixels, unless it lies wholly beside the
// drawing area: far out every beam of the world is listed, seen or not.
void drawLineShown(ImVec2 a, ImVec2 b, ImU32 color, const ImGui::ImBox& area) {
  if (std::max(a.x, b.x) < area.x - 1 || std::min(a.x, b.x) > area.x + area.w + 1 ||
      std::max(a.y, b.y) < area.y - 1 || std::min(a.y, b.y) > area.y + area.h + 1)
    return;
  ImGui::DrawLine(a, b, color, 1);
}

}  // namespace

void renderBeams() {
  TraceGuard _trace;
  bool close = game->zoom < lodNear;
  ImU32 shadow = shadowColorHigh();
  P2 offset = beamOffset();
  ImGui::ImBox area = ImGui::ProjectionBox();
  for (const BeamInstance& vb : visibleBeams) {
    P2 a = vb.line.seg.first + offset, b = vb.line.seg.second + offset;
    if (close) fillPoly(band(a, b, fixed(0.05)), shadow);
    else drawLineShown(project(a), project(b), shadow, area);
  }
  for (const BeamInstance& vb : visibleBeams) {
    P2 a = vb.line.seg.first, b = vb.line.seg.second;
    ImU32 color = theme.color(vb.beam);
    if (close) {
      fillPoly(band(a, b, beamCore), white());
      fillPoly(band(a, b, fixed(0.1)), ImGui::Translucent(color, 0.5f));
    } else {
      drawLineShown(project(a), project(b), color, area);
    }
  }
}

void drawHoverHighlights(const Surface& surface, Entity hovering) {
  TraceGuard _trace;
  if (!hovering) return;
  ImU32 yellow = ImGui::ImColorLinear(0xffff00ff);
  Spec& spec = hovering.spec();

  Shape outline = hovering.shape().grow(fixed(0.1));
  drawPoly(outline.points(12), theme.color(UIColor::Selection), 1);

  if (spec.belt.has && spec.belt.launcher) {
    if (Entity catcher = catcherOf(surface, hovering)) {
      boxAround(hovering, yellow);
      boxAround(catcher, yellow);
    }
  }

  if (spec.monorailTower.has) {
    for (Id id : hovering.monorailTower().links())
      if (Entity e = surface.find(id); extant(e)) boxAround(e, yellow);
  }

  drawBeltDebugMarks(surface, hovering);

  if (spec.controlPanel.has) {
    if (Handle<CableNetwork> net = hovering.controlPanel().cableNetwork()) {
      for (Id id : net->panels)
        if (Entity e = surface.find(id); extant(e)) boxAround(e, yellow);
    }
  }
}
