#pragma once
// Items shown in the world as round markers (disc, picture, rim, shadow),
// batched by item kind through the item position lists; machine
// inventories laid out as rings of markers; the hub's picture; and the IO
// chevrons where items enter and leave buildings.

#include <span>
#include <vector>

#include "foundation/fixed.h"
#include "foundation/handle.h"
#include "geometry/geometry2D.h"
#include "shell/imgui-compat.h"
#include "world/entity.h"
#include "world/stack.h"

struct Item;
struct Surface;
struct Crafter;
struct Warehouse;
struct MonorailTower;

// Radius of an item marker and the height its shadow is cast from.
inline const fixed markerRadius = fixed::from_raw_value(22938);
inline const fixed itemShadow = fixed::from_raw_value(3277);

// One marker of the stack's item at a world position; the count is not read.
void drawStackShadow(const Stack& stack, P2 pos);
void drawStackBase(const Stack& stack, P2 pos);
void drawStackItem(const Stack& stack, P2 pos);
void drawStackBorder(const Stack& stack, P2 pos);

// The same at every recorded item position, item kind by item kind.
void drawItemShadows();
void drawItemBases();
void drawItemIcons();
void drawItemBorders();
// The four passes in order, then empties the item positions.
void drawInventoryIcons();

// The items a building shows, in ring order, each in its own reused list:
// a crafter's recipe inputs then outputs (none without a recipe), a
// warehouse's stored kinds, a tower's sending then receiving buffers.
std::span<const Handle<Item>> inventoryItems(const Crafter& crafter);
std::span<const Handle<Item>> inventoryItems(const Warehouse& warehouse);
std::span<const Handle<Item>> inventoryItems(const MonorailTower& tower);
// Radius of the ring n items are laid out on; 0 for one item or none.
fixed ringRadius(size_t n);
// Records the items round pos: one sits on pos itself, more make a ring
// whose first item is above pos.
void pushInventoryItems(P2 pos, std::span<const Handle<Item>> items);

// The crafters' and warehouses' inventories, then the hub's picture when
// the hub overlaps the view.
void renderEntitiesIcons1(const Surface& surface, const Box& view);
// The monorail towers' buffers.
void renderEntitiesIcons2();

// A small triangle pointing South before it is turned by angle (radians)
// and moved to pos; IO chevrons and rail ends share it.
void fillChevron(P2 pos, fixed angle, ImU32 color);
// Where the chevron between a building and a neighbour trading with it goes.
P2 ioChevronPos(Entity building, Entity neighbour);
// The angle of a neighbour's input chevron: from a splitter's centre at the
// building, else the neighbour's own direction.
fixed inChevronAngle(Entity building, Entity neighbour);
void inChevron(Entity building, Entity neighbour);
void outChevron(Entity building, Entity neighbour);
