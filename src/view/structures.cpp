// The structures pass (base plates, shadows, outlines, chevrons) and the
// sprite-layer pass of the visible structures.

#include "view/structures.h"

#include <span>

#include "content/color.h"
#include "content/game.h"
#include "content/spec.h"
#include "foundation/trace.h"
#include "machines/crafter.h"
#include "machines/hub.h"
#include "machines/monorail-tower.h"
#include "machines/warehouse.h"
#include "scripting/control-panel.h"
#include "shell/ui.h"
#include "view/draw.h"
#include "view/projection.h"
#include "view/shadow.h"
#include "view/sprite.h"
#include "view/stacks.h"
#include "view/theme.h"
#include "view/visible.h"
#include "world/surface.h"

namespace {

// The first of these roles a spec has decides how its building is drawn.
enum class Role { None, Hub, Emitter, Crafter, Tower, Warehouse, Wifi, Panel };

// The order of the tests is the precedence: a spec with both a crafter and a warehouse part is
// drawn as a crafter. A modifier shares the emitter's role and so its disc. A spec with none of
// these parts gets None, which the shadow, plate and box passes skip; the sprite layers never ask
// for a role and still draw it.
Role roleOf(const Spec& s) {
  if (s.hub.has) return Role::Hub;
  if (s.emitter.has || s.modifier.has) return Role::Emitter;
  if (s.crafter.has) return Role::Crafter;
  if (s.monorailTower.has) return Role::Tower;
  if (s.warehouse.has) return Role::Warehouse;
  if (s.wifiTower.has) return Role::Wifi;
  if (s.controlPanel.has) return Role::Panel;
  return Role::None;
}

ImU32 sprite(SpriteColor c) { return theme.color(c); }

// The outer plate's colour of each role with one.
ImU32 baseColor(Role r) {
  // Hub and Crafter share the default colour. Emitter and None do not get here, because the
  // callers deal with them first.
  switch (r) {
    case Role::Tower: return sprite(SpriteColor::MonorailTowerBase);
    case Role::Warehouse: return sprite(SpriteColor::WarehouseBase);
    case Role::Wifi: return sprite(SpriteColor::WifiBase);
    case Role::Panel: return sprite(SpriteColor::ControlPanelBase);
    default: return sprite(SpriteColor::StructureBase);
  }
}

// Inner plates sit 0.5 in, on the small wifi towers and panels 0.1.
fixed innerInset(Role r) { return r == Role::Wifi || r == Role::Panel ? fixed(0.1) : fixed(0.5); }

ImU32 innerColor(Role r, Entity e) {
  if (r == Role::Hub) return sprite(SpriteColor::HubBase);
  if (r == Role::Panel) return screenColor(e.controlPanel());
  return sprite(SpriteColor::StructureBase2);
}

Box boundsOf(const Entity& e) { return e.shape().boundingBox(); }

// A filled disc just inside the building's box; under half a pixel nothing.
void disc(const Entity& e, P2 offset, ImU32 color) {
  // Only the width is read, so the box is taken as square: a building 2 wide gets a radius of
  // 0.95.
  fixed half = boundsOf(e).width() / fixed(2) - fixed(0.05);
  float radius = float(double(half)) * ImGui::ProjectionUnit();
  if (radius < 0.5f) return;
  ImGui::DrawCircleFilled(project(e.hentity->pos + offset), radius, color);
}

void plate(const Box& b, ImU32 color, bool outlined) {
  // The edge goes on after the fill, which would otherwise cover its inner half.
  std::array<P2, 8> poly = basePoly(b);
  fillPoly(poly, color);
  if (outlined) drawPoly(poly, sprite(SpriteColor::Edge), 1);
}

// The neighbours a building trades with that are still standing.
std::span<const Id> importersOf(const Surface& s, Role r, Entity e) {
  // The ids come as recorded and may no longer lead to a building; chevrons does that check. The
  // spans are views, not copies, so the lists must not change while one is being walked.
  switch (r) {
    case Role::Hub: return s.pools.hub->importers.span();
    case Role::Crafter: return e.crafter().record->importers.span();
    case Role::Tower: return e.monorailTower().record->importers.span();
    case Role::Warehouse: return e.warehouse().record->importers.span();
    default: return {};
  }
}
// The hub has no case here, so it shows chevrons for its importers only.
std::span<const Id> exportersOf(Role r, Entity e) {
  switch (r) {
    case Role::Crafter: return e.crafter().record->exporters.span();
    case Role::Tower: return e.monorailTower().record->exporters.span();
    case Role::Warehouse: return e.warehouse().record->exporters.span();
    default: return {};
  }
}

// Each id is looked up afresh and skipped unless the entity is extant. The building goes first and
// the neighbour second in both calls.
void chevrons(const Surface& s, Role r, Entity e) {
  for (Id id : importersOf(s, r, e))
    if (Entity n = s.find(id); extant(n)) inChevron(e, n);
  for (Id id : exportersOf(r, e))
    if (Entity n = s.find(id); extant(n)) outChevron(e, n);
}

void drawShadows() {
  ImU32 shadow = shadowColor();
  P2 offset = layerOffset();
  for (const Entity& e : visibleStructures) {
    Role r = roleOf(e.spec());
    if (r == Role::None) continue;
    if (r == Role::Emitter) {
      disc(e, offset, shadow);
      continue;
    }
    // Only the outer plate casts a shadow: its own outline, moved by the layer offset.
    std::array<P2, 8> base = basePoly(boundsOf(e));
    fillPoly(base | translate(offset), shadow);
  }
}

// Close in with outlines and chevrons, or at medium distance without.
void drawPlates(const Surface& s, bool detailed) {
  for (const Entity& e : visibleStructures) {
    Role r = roleOf(e.spec());
    if (r == Role::None) continue;
    if (r == Role::Emitter) {
      disc(e, P2(), sprite(SpriteColor::EmitterBase));
      continue;
    }
    Box b = boundsOf(e);
    plate(b, baseColor(r), detailed);
    // The inner plate must follow the outer one, which covers its whole area. With an inset of 0.5
    // on each side, a box 3 wide gets an inner plate 2 wide.
    plate(b.grow(-innerInset(r)), innerColor(r, e), detailed);
    if (detailed) chevrons(s, r, e);
  }
}

// The far view uses plain rectangles without outlines or chevrons. Wifi towers and panels are
// reduced to one shape in their inner colour, since their inset of 0.1 would hardly show; a panel
// keeps its polygon.
void drawBoxes() {
  for (const Entity& e : visibleStructures) {
    Role r = roleOf(e.spec());
    if (r == Role::None) continue;
    Box b = boundsOf(e);
    switch (r) {
      case Role::Emitter: disc(e, P2(), sprite(SpriteColor::EmitterBase)); break;
      case Role::Wifi: fillRect(baseRect(b), sprite(SpriteColor::StructureBase2)); break;
      case Role::Panel: fillPoly(basePoly(b), screenColor(e.controlPanel())); break;
      default:
        fillRect(baseRect(b), baseColor(r));
        fillRect(baseRect(b.grow(fixed(-0.5))), innerColor(r, e));
    }
  }
}

fixed angleOf(const Entity& e) { return radians(e.hentity->dir); }

}  // namespace

ImU32 screenColor(const ControlPanel& panel) {
  // A stored 0 means that no colour was set, so a script cannot choose the value 0 itself.
  uint32_t c = panel.record->color;
  return c == 0 ? sprite(SpriteColor::ControlPanelScreen) : ImGui::ImColorLinear(c);
}

void renderEntitiesStructures(const Surface& surface) {
  TraceGuard _trace;
  float zoom = game->zoom;
  // Zoom grows with distance, and a value equal to a limit falls in the farther band. All shadows
  // go down before the first plate, so that no building's shadow darkens a neighbour's plate.
  if (zoom < lodNear) {
    drawShadows();
    drawPlates(surface, true);
  } else if (zoom < lodFar) {
    drawPlates(surface, false);
  } else {
    drawBoxes();
  }
}

void drawLayerShadow(RenderLayer layer) {
  TraceGuard _trace;
  if (game->zoom >= lodNear) return;
  ImU32 shadow = shadowColor();
  for (const Entity& e : visibleStructures) {
    const Spec& spec = e.spec();
    fixed progress = e.progress();
    fixed angle = angleOf(e);
    // Parts of wifi towers have a shadow offset of their own; the others share the one used for
    // the base plates.
    P2 offset = spec.wifiTower.has ? wifiOffset() : layerOffset();
    for (const Animation::Component& c : spec.animation.components) {
      // A component needs both the requested layer and a level of detail that is on at this zoom.
      // drawLayer makes the same test, so the two must be changed together.
      if (c.layer != layer || !lod(c.lod)) continue;
      fillPoly(spriteGenerator(c, progress, e.hentity->pos, angle) | translate(offset), shadow);
    }
  }
}

void drawLayer(RenderLayer layer) {
  TraceGuard _trace;
  for (const Entity& e : visibleStructures) {
    const Spec& spec = e.spec();
    fixed progress = e.progress();
    fixed angle = angleOf(e);
    // Components are painted in the spec's order, so a later one covers an earlier one where they
    // overlap.
    for (const Animation::Component& c : spec.animation.components) {
      if (c.layer != layer || !lod(c.lod)) continue;
      fillPoly(spriteGenerator(c, progress, e.hentity->pos, angle), sprite(c.color));
    }
  }
}

void renderEntitiesMechanisms() {
  if (game->zoom >= lodFar) return;
  // Shadows come from the components in layer 2 and bodies from those in layer 3, so the two need
  // not have the same shapes. Between the near and far limits only the bodies appear, because
  // drawLayerShadow returns early there.
  drawLayerShadow(RenderLayer(2));
  drawLayer(RenderLayer(3));
}
