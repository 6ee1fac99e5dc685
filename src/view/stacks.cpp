// Item markers, the item passes, inventory rings, the hub picture and the
// IO chevrons.

#include "view/stacks.h"

#include "content/color.h"
#include "content/game.h"
#include "content/item.h"
#include "content/recipe.h"
#include "content/spec.h"
#include "foundation/trace.h"
#include "machines/crafter.h"
#include "machines/monorail-tower.h"
#include "machines/warehouse.h"
#include "shell/ui.h"
#include "view/draw.h"
#include "view/terrain.h"
#include "view/projection.h"
#include "view/shadow.h"
#include "view/theme.h"
#include "view/visible.h"
#include "world/coord.h"
#include "world/surface.h"
#include "world/terrain.h"

namespace {

// Just over half a turn, so that the first item of a ring sits above.
const fixed halfTurn = fixed::from_raw_value(205920);

// The outline of a marker of n points round the origin: a circle's points
// are its centre plus these offsets, so they are turned once, not per marker.
std::span<const P2> markerOutline(int n) {
  // Built on the first call and not changed afterwards, so the returned spans stay valid. A count
  // other than 4 or 6 gets the eight-cornered outline.
  static const std::vector<P2> outlines[] = {Circle(P2(), markerRadius).outline(4),
                                             Circle(P2(), markerRadius).outline(6),
                                             Circle(P2(), markerRadius).outline(8)};
  return outlines[n == 4 ? 0 : n == 6 ? 1 : 2];
}

auto marker(P2 pos, int n) { return markerOutline(n) | translate(pos); }

// Whether a marker shrinks to a single pixel at the current projection.
bool pixelMarkers() { return pixelLength(markerRadius) < 1.0f; }

}  // namespace

// The stack goes unused, but the parameter gives this the same signature as the other marker
// functions, which eachItemPosition needs to call them alike.
void drawStackShadow(const Stack&, P2 pos) {
  if (game->zoom >= lodNear) return;
  fillPoly(marker(pos, 8) | translate(shadowOffset(itemShadow)), shadowColor());
}

void drawStackBase(const Stack& stack, P2 pos) {
  // Reads through the item, so callers must pass a stack that has one.
  ImU32 color = stack.item->color;
  if (pixelMarkers()) {
    fillPixels(std::span<const P2>(&pos, 1), color);
    return;
  }
  // Corners drop from 8 to 6 to 4 as the view moves out and the marker shrinks on screen.
  int n = game->zoom < lodNear ? 8 : game->zoom < lodFar ? 6 : 4;
  fillPoly(marker(pos, n), color);
}

void drawStackItem(const Stack& stack, P2 pos) {
  if (game->zoom >= lodNear || stack.item->icon.empty()) return;
  drawIcon(stack.item->icon, pos, markerRadius * fixed(1.5), black());
}

void drawStackBorder(const Stack&, P2 pos) {
  if (game->zoom >= lodFar) return;
  drawPoly(marker(pos, 8), ImGui::ImColorLinear(0x444444ff), 1);
}

namespace {

template <typename F>
void eachItemPosition(F&& draw) {
  TraceGuard _trace;
  // Item ids run from 1 up to and including maxItemId; slot 0 is not visited.
  for (int id = 1; id <= int(game->maxItemId); id++) {
    const std::vector<P2>& at = itemPositions[id];
    if (at.empty()) continue;
    // The count of 1 is a filler: the marker functions look only at the item.
    Stack stack{game->idToItem[id], 1};
    for (const P2& p : at) draw(stack, p);
  }
}

}  // namespace

// Passes that would draw nothing at this zoom are not walked.
void drawItemShadows() {
  if (game->zoom < lodNear) eachItemPosition(drawStackShadow);
}
void drawItemBases() {
  // Handled here, ahead of the walk, so that far out the pixels of a kind are not sent one by one
  // through drawStackBase.
  if (!pixelMarkers()) {
    eachItemPosition(drawStackBase);
    return;
  }
  // Far out every marker is one pixel: each kind's positions go to the draw
  // list in one batch.
  TraceGuard _trace;
  for (int id = 1; id <= int(game->maxItemId); id++)
    if (!itemPositions[id].empty()) fillPixels(itemPositions[id], game->idToItem[id]->color);
}
void drawItemIcons() {
  if (game->zoom < lodNear) eachItemPosition(drawStackItem);
}
void drawItemBorders() {
  if (game->zoom < lodFar) eachItemPosition(drawStackBorder);
}

// Each pass covers all items before the next begins, so no shadow or base hides the icon of a
// neighbouring item. The positions are cleared at the end because both icon sections fill the same
// lists; without it the second would draw the first one's items again.
void drawInventoryIcons() {
  drawItemShadows();
  drawItemBases();
  drawItemIcons();
  drawItemBorders();
  clearItemPositions();
}

namespace {

// One reused list per kind of building, emptied on every call.
template <typename Kind>
std::vector<Handle<Item>>& itemsOf() {
  // There is one list per Kind, so a span from inventoryItems holds until the next call for the
  // same kind of building.
  static std::vector<Handle<Item>> items;
  items.clear();
  return items;
}

template <typename Stacks>
void appendItems(std::vector<Handle<Item>>& out, const Stacks& stacks) {
  // Every stack is listed whatever its count, so an empty slot keeps its place in the ring.
  for (const Stack& s : stacks) out.push_back(s.item);
}

}  // namespace

std::span<const Handle<Item>> inventoryItems(const Crafter& crafter) {
  std::vector<Handle<Item>>& out = itemsOf<Crafter>();
  // A crafter without a recipe gives an empty list.
  if (Handle<Recipe> r = crafter.recipe()) {
    appendItems(out, r->inputs);
    appendItems(out, r->outputs);
  }
  return out;
}

std::span<const Handle<Item>> inventoryItems(const Warehouse& warehouse) {
  std::vector<Handle<Item>>& out = itemsOf<Warehouse>();
  appendItems(out, warehouse.stacks());
  return out;
}

std::span<const Handle<Item>> inventoryItems(const MonorailTower& tower) {
  std::vector<Handle<Item>>& out = itemsOf<MonorailTower>();
  appendItems(out, tower.record->io.inputs.span());
  appendItems(out, tower.record->io.outputs.span());
  return out;
}

// The radius grows in steps with the number of items: 3 items sit at 0.5, 5 at 0.75, 8 at 1.0, and
// 9 or more at 1.25.
fixed ringRadius(size_t n) {
  if (n < 2) return fixed(0);
  if (n <= 3) return fixed(0.5);
  if (n <= 6) return fixed(0.75);
  if (n <= 8) return fixed(1.0);
  return fixed(1.25);
}

namespace {

// The places of a ring of n items round the origin, turned once per n.
std::span<const P2> ringPlaces(int n) {
  static std::vector<std::vector<P2>> rings;
  // Sized so that index n exists. Counts not asked for yet stay empty and are worked out on first
  // use.
  if (rings.size() <= size_t(n)) rings.resize(size_t(n) + 1);
  std::vector<P2>& places = rings[size_t(n)];
  if (places.empty()) {
    Circle ring(P2(), ringRadius(size_t(n)));
    for (int i = 0; i < n; i++) places.push_back(rotate(ring.index(i, n), halfTurn));
  }
  return places;
}

}  // namespace

void pushInventoryItems(P2 pos, std::span<const Handle<Item>> items) {
  TraceGuard _trace;
  int n = int(items.size());
  if (n == 0) return;
  // A single item goes on the building's centre without a ring.
  if (n == 1) {
    pushItemPosition(items[0], pos);
    return;
  }
  std::span<const P2> places = ringPlaces(n);
  for (int i = 0; i < n; i++) pushItemPosition(items[i], places[size_t(i)] + pos);
}

void renderEntitiesIcons1(const Surface& surface, const Box& view) {
  for (const Crafter& c : visibleCrafters)
    if (c.recipe()) pushInventoryItems(c.hentity->pos, inventoryItems(c));
  for (const Warehouse& w : visibleWarehouses) pushInventoryItems(w.hentity->pos, inventoryItems(w));
  drawInventoryIcons();

  // The hub is looked up as entity 1 instead of through a visible list, so it needs its own test
  // against the view below.
  Entity hub = surface.find(1);
  if (!hub) return;
  Shape shape = hub.shape();
  if (!overlaps(shape, Shape(view))) return;
  // The picture is about 0.6 of the hub's width, drawn after the item passes.
  drawIcon("hub.png", hub.hentity->pos, shape.boundingBox().width() * fixed::from_raw_value(39322), black());
}

void renderEntitiesIcons2() {
  for (const MonorailTower& t : visibleMonorailTowers) pushInventoryItems(t.hentity->pos, inventoryItems(t));
  drawInventoryIcons();
}

// --- chevrons ----------------------------------------------------------------

namespace {

Triangle chevronTriangle() {
  // The other corners are this tip turned by about 120 and 240 degrees. The lift of about 0.04
  // then centres the triangle: it reaches 0.16 south and about 0.14 north of its origin.
  P2 tip = scale(South, fixed(0.2));
  P2 lift = scale(North, fixed::from_raw_value(2621));
  return Triangle(tip + lift, rotate(tip, fixed::from_raw_value(137280)) + lift,
                  rotate(tip, fixed::from_raw_value(274560)) + lift);
}

}  // namespace

void fillChevron(P2 pos, fixed angle, ImU32 color) {
  // Built once, pointing South, so an angle of 0 leaves it that way; the turn comes before the
  // move to pos.
  static const Triangle chevron = chevronTriangle();
  fillPoly(chevron.points(12) | PointRotation{angle} | translate(pos), color);
}

P2 ioChevronPos(Entity building, Entity neighbour) {
  P2 c = cellCentre(CellCoord(neighbour.hentity->pos));
  Shape shape = building.shape();
  // South is the fallback and is not tested itself: it stands when the cells to the East, West and
  // North all lie outside the building. Where several sides touch it, the first in the loop's
  // order wins.
  P2 d = South;
  for (P2 side : {East, West, North}) {
    if (contains(shape, c + side)) {
      d = side;
      break;
    }
  }
  // About 0.8 of the way to the next cell's centre. With the neighbour centred at (3.5, 2.5) and
  // the building to its east, the chevron sits at (4.3, 2.5), just inside the building.
  return c + scale(d, fixed::from_raw_value(52429));
}

fixed inChevronAngle(Entity building, Entity neighbour) {
  const EntityRecord& n = *neighbour.hentity;
  // For a splitter the angle follows the line from its position to the chevron, so it points into
  // the building whatever the splitter's dir.
  if (n.spec->belt.splitter) return rotation(normalize(ioChevronPos(building, neighbour) - n.pos), South);
  return radians(n.dir);
}

void inChevron(Entity building, Entity neighbour) {
  fillChevron(ioChevronPos(building, neighbour), inChevronAngle(building, neighbour),
              theme.color(SpriteColor::IOChevron));
}

void outChevron(Entity building, Entity neighbour) {
  // The neighbour's own dir is used here for splitters too, unlike in inChevronAngle.
  fillChevron(ioChevronPos(building, neighbour), radians(neighbour.hentity->dir), theme.color(SpriteColor::IOChevron));
}
