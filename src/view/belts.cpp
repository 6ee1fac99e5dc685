// Belt plates and joins, animated belt parts and items, splitter gates,
// launchers, cables with their packets, and the belt debug overlays.

#include "view/belts.h"

#include <array>

#include "content/color.h"
#include "content/game.h"
#include "content/spec.h"
#include "foundation/trace.h"
#include "machines/belt.h"
#include "scripting/control-panel.h"
#include "shell/ui.h"
#include "view/debug-switches.h"
#include "view/draw.h"
#include "view/packets.h"
#include "view/projection.h"
#include "view/shadow.h"
#include "view/sprite.h"
#include "view/stacks.h"
#include "view/theme.h"
#include "view/visible.h"
#include "world/surface.h"
#include "world/terrain.h"

namespace {

// Draws the belt layer from the lists of visible segments, belts and control panels:
// renderEntitiesBelts paints from the bottom up, and renderEntitiesCables and renderBeltDebug are
// separate passes. Shapes are laid out in a frame where the belt stands at the origin facing
// South, then turned by its direction and moved to its position, so South is ahead, East is left
// and West is right. Detail depends on game->zoom, which grows as the view moves out: below lodFar
// plates get joins and parts, below lodNear shadows, gates, launchers and packets appear too.
P2 S(double d) { return scale(South, fixed(d)); }
P2 N(double d) { return scale(North, fixed(d)); }
P2 E(double d) { return scale(East, fixed(d)); }
P2 W(double d) { return scale(West, fixed(d)); }

// A one-cell strip inset by 0.05 on both sides, as the far plate is, leaves 0.9, so a join is as
// wide as the belt it continues.
const fixed joinSide = fixed(0.9);

}  // namespace

// The colour and offset are parameters because renderEntitiesBelts runs this twice, first for the
// shadow and then for the surface.
void drawBeltsBase(ImU32 color, P2 offset) {
  TraceGuard _trace;
  for (const Handle<BeltSegment>& segment : visibleBeltSegments) {
    const Box& box = segment->box;
    if (game->zoom < lodFar) {
      std::array<P2, 8> plate = basePoly(box);
      fillPoly(plate | translate(offset), color);
    } else {
      fillRect(box.grow(fixed(-0.05)), color);
    }
  }
}

// A join is centred on the edge between two cells, half a cell from the centre of the segment's
// head, which is the first of its ids.
void drawBeltsJoins(const Surface& surface, const Box& view, ImU32 color, P2 offset) {
  TraceGuard _trace;
  for (const Handle<BeltSegment>& segment : visibleBeltSegments) {
    // The empty test must come first, since front() on an empty list is undefined.
    if (segment->ids.empty() || !boxesOverlap(segment->box, view)) continue;
    Entity head = surface.find(segment->ids.front());
    if (!head) continue;
    const EntityRecord& h = *head.hentity;
    if (h.spec->belt.splitter) {
      const BeltSplitterRecord& split = *head.belt().record->beltSplitterRecord;
      // Offsets for a splitter facing South. At direction 90 the straight output turns from South
      // to West and the left one from East to South.
      const std::pair<Id, P2> outputs[] = {{split.straightId, S(0.5)}, {split.leftId, E(0.5)}, {split.rightId, W(0.5)}};
      for (const auto& [id, at] : outputs) {
        // An output with no building behind its id gets no join.
        if (!surface.find(id)) continue;
        Box join(at, joinSide);
        // The turn comes before the move to h.pos because it is about the origin; the other way
        // round the join would swing round the world's origin.
        fillPoly(join.points(12) | rotate(h.dir) | translate(h.pos) | translate(offset), color);
      }
    } else if (!segment->feeding.empty()) {
      // The same turn as for splitters, written out: 0 is South, 90 West, 180 North, and any other
      // value is taken as East.
      P2 ahead = h.dir == fixed(0) ? South : h.dir == fixed(90) ? West : h.dir == fixed(180) ? North : East;
      Box join(h.pos + scale(ahead, fixed(0.5)), joinSide);
      fillPoly(join.points(12) | translate(offset), color);
    }
  }
}

Gate splitterGate(const BeltRecord& splitter, Id output, bool allow) {
  // This test comes before allow, so an item already on its way shows an open gate even if that
  // output has since been disallowed. At offset 0 the gate is not open yet.
  if (splitter.item && splitter.next == output && splitter.offset > fixed(0)) return Gate::Open;
  return allow ? Gate::Closed : Gate::Blocked;
}

// Thirty steps of 12 degrees make a full turn, so the wrap from 29 to 0 shows no jump. Tick 47
// gives frame 17, or 204 degrees each way.
int64_t launcherFrame(uint64_t tick, Id catcher) { return catcher ? int64_t(tick % 30) : 0; }

// Cables show below lodFar, the packets on them only below lodNear.
void renderEntitiesCables(const Surface& surface) {
  if (game->zoom >= lodFar) return;
  for (const ControlPanel& panel : visibleControlPanels)
    for (Id id : panel.record->links) {
      Entity other = surface.find(id);
      if (extant(other)) drawCable(panel, other);
    }
  if (game->zoom >= lodNear) return;

  // A link can be found from both of its panels; the set keeps its packets from being drawn twice,
  // which relies on IdPair::of giving one pair for either order. Being static, it must be emptied
  // on each call.
  static vset<IdPair> pairs;
  pairs.clear();
  for (const ControlPanel& panel : visibleControlPanels) {
    const CableNetwork* network = panel.record->cableNetwork.ptr;
    // Panels without a network, or whose network carries no signals, have no packets to show.
    if (!network || network->signals.empty()) continue;
    for (Id id : panel.record->links)
      if (extant(surface.find(id))) pairs.insert(IdPair::of(panel.hentity->id, id));
  }
  ImU32 color = theme.color(SpriteColor::CablePacket);
  for (const IdPair& pair : pairs) {
    Entity a = surface.find(pair.a), b = surface.find(pair.b);
    if (a && b) drawPackets(a, b, color);
  }
}

namespace {

// The shapes of splitter gates and launchers, in the belt's own frame.
const Box armClosed(P2(), fixed(0.4), fixed(0.05));
// The closed bar with its width and length swapped, which stands for a quarter turn.
const Box armOpen(P2(), fixed(0.05), fixed(0.4));
const Circle wheel(P2(), fixed(0.1));
// The two spokes cross at the wheel's centre, and are drawn in black over it so that its spin can
// be seen.
const Box vspoke(P2(), fixed(0.05), fixed(0.15));
const Box hspoke(P2(), fixed(0.15), fixed(0.05));
const Circle pin(P2(), fixed(0.05));

// One output's gate: two bars across the front edge, or swung out past it;
// turn is the output's turn about the splitter's centre, in degrees.
void drawGate(const EntityRecord& at, Gate gate, fixed turn) {
  ImU32 color = gate == Gate::Blocked ? ImGui::ImColorLinear(0xff0000ff) : white();
  bool open = gate == Gate::Open;
  const Box& arm = open ? armOpen : armClosed;
  // Closed bars reach from 0.025 to 0.425 on either side. Open ones stand at the outer ends,
  // centred on 0.4, and reach from 0.475 to 0.875 ahead, as if hinged there.
  P2 front = open ? S(0.675) : S(0.475);
  double side = open ? 0.4 : 0.225;
  for (P2 across : {E(side), W(side)}) {
    if (turn == fixed(0))
      fillPoly(arm.points(12) | translate(across) | translate(front) | rotate(at.dir) | translate(at.pos), color);
    else
      fillPoly(arm.points(12) | translate(across) | translate(front) | rotate(turn) | rotate(at.dir) | translate(at.pos),
               color);
  }
}

// The turns match the output offsets in drawBeltsJoins: 270 degrees takes South to East, the left,
// and 90 takes it to West, the right.
void drawSplitter(Belt splitter) {
  const BeltRecord& belt = *splitter.record;
  const BeltSplitterRecord& split = *belt.beltSplitterRecord;
  const EntityRecord& at = *splitter.hentity;
  drawGate(at, splitterGate(belt, split.straightId, split.straightAllow), fixed(0));
  drawGate(at, splitterGate(belt, split.leftId, split.leftAllow), fixed(270));
  drawGate(at, splitterGate(belt, split.rightId, split.rightAllow), fixed(90));
}

// The spin is applied while the shape is still centred on the origin, so it turns on its own axle;
// after the translations it would circle the belt instead.
template <typename Outline>
void fillSpun(const Outline& outline, fixed spin, P2 place, const EntityRecord& at, ImU32 color) {
  fillPoly(outline.points(8) | rotate(spin) | translate(S(0.4)) | translate(place) | rotate(at.dir) | translate(at.pos),
           color);
}

void drawLauncher(const Surface& surface, Belt launcher) {
  const EntityRecord& at = *launcher.hentity;
  Id catcherId = launcher.record->beltLauncherRecord->catcher;
  if (Entity catcher = surface.find(catcherId)) {
    const EntityRecord& c = *catcher.hentity;
    for (P2 side : {E(0.4), W(0.4)}) {
      // The free function ::rotate takes radians, while the rotate in the point pipelines takes
      // degrees. Both ends use the launcher's direction, so the two track lines run from its front
      // to the catcher's near side.
      P2 from = at.pos + ::rotate(S(0.4) + side, radians(at.dir));
      P2 to = c.pos + ::rotate(N(0.4) + side, radians(at.dir));
      ImGui::DrawLine(project(from), project(to), white(), 1);
    }
    for (P2 side : {E(0.4), W(0.4)})
      fillPoly(pin.points(6) | translate(N(0.4)) | translate(side) | rotate(at.dir) | translate(c.pos), white());
  }
  // The frame follows the stored id, not the lookup above.
  int64_t frame = launcherFrame(game->tick, catcherId);
  fixed fspin = fixed(-12 * frame), rspin = fixed(12 * frame);
  // Wheels first, spokes after, or the white discs would cover them.
  fillSpun(wheel, fspin, E(0.4), at, white());
  fillSpun(wheel, rspin, W(0.4), at, white());
  fillSpun(vspoke, fspin, E(0.4), at, black());
  fillSpun(hspoke, fspin, E(0.4), at, black());
  fillSpun(vspoke, rspin, W(0.4), at, black());
  fillSpun(hspoke, rspin, W(0.4), at, black());
}

bool plain(const Spec& spec) { return !spec.belt.launcher && !spec.belt.catcher && !spec.belt.splitter; }

void drawBeltParts() {
  for (const Belt& belt : visibleBelts) {
    const Spec& spec = belt.spec();
    const EntityRecord& at = *belt.hentity;
    // A plain belt's part would show through the item resting on its centre.
    if (plain(spec) && belt.record->item && belt.payload() == at.pos) continue;
    fixed progress = belt.progress();
    fixed angle = radians(at.dir);
    for (const Animation::Component& c : spec.animation.components) {
      // Only components of layer 1 that pass the level-of-detail test are drawn here.
      if (c.layer != RenderLayer(1) || !lod(c.lod)) continue;
      fillPoly(spriteGenerator(c, progress, at.pos, angle), theme.color(c.color));
    }
  }
}

}  // namespace

// Later calls paint over earlier ones, so the order is the layering: shadows, plates, joins and
// parts, items, then launchers and splitters on top.
void renderEntitiesBelts(const Surface& surface, const Box& view) {
  if (game->zoom < lodNear) drawBeltsBase(shadowColor(), layerOffset());
  ImU32 surfaceColor = theme.color(SpriteColor::BeltSurface);
  drawBeltsBase(surfaceColor, P2());
  if (game->zoom < lodFar) {
    drawBeltsJoins(surface, view, surfaceColor, P2());
    drawBeltParts();
  }

  // Items are collected first and drawn in two passes, so no base covers a neighbour's icon. The
  // list is shared, so it must be cleared before anything else pushes to it.
  for (const Belt& belt : visibleBelts)
    if (belt.record->item) pushItemPosition(belt.record->item, belt.payload());
  drawItemBases();
  drawItemIcons();
  clearItemPositions();

  if (game->zoom >= lodNear) return;
  for (const Belt& belt : visibleBelts) {
    const Spec& spec = belt.spec();
    if (spec.belt.launcher) drawLauncher(surface, belt);
    else if (spec.belt.splitter) drawSplitter(belt);
  }
}

void renderBeltDebug(const Surface& surface, Entity hovering) {
  const DebugSwitches& debug = debugSwitches;
  ImU32 red = ImGui::ImColorLinear(0xff0000ff), green = ImGui::ImColorLinear(0x00ff00ff);
  // World lengths turned into pixels: the circles have a radius of half a cell, the dots a tenth.
  float half = pixelLength(fixed(0.5)), dot = pixelLength(fixed(0.1));
  if (debug.beltsAffected) {
    ImU32 yellow = ImGui::ImColorLinear(0xffff00ff);
    for (Id id : surface.rebuild.beltsAffected) {
      Entity e = surface.find(id);
      if (extant(e)) ImGui::DrawCircle(project(e.hentity->pos), half, yellow, 0, 1);
    }
  }
  // The affected marks above need no hovered building; the feed marks need a hovered belt. Red
  // marks what feeds it, green what it feeds, with dots on cells and circles on buildings.
  if (!debug.beltFeeds || !hovering || !hovering.spec().belt.has) return;
  Belt belt = hovering.belt();
  for (CellCoord c : belt.feederCells()) ImGui::DrawCircleFilled(project(cellCentre(c)), dot, red);
  for (CellCoord c : belt.feedingCells()) ImGui::DrawCircleFilled(project(cellCentre(c)), dot, green);
  for (Id id : belt.feeders())
    if (Entity e = surface.find(id); extant(e)) ImGui::DrawCircle(project(e.hentity->pos), half, red, 0, 1);
  for (Id id : belt.feeding())
    if (Entity e = surface.find(id); extant(e)) ImGui::DrawCircle(project(e.hentity->pos), half, green, 0, 1);
}
