#pragma once
// The visible lists: what the world view's sections draw this frame,
// gathered once per frame from the chunk index close in and by scanning the
// pools far out; the level-of-detail test; the frame's beam core width.

#include <vector>

#include "content/animation.h"
#include "foundation/fixed.h"
#include "foundation/handle.h"
#include "foundation/vset.h"
#include "geometry/geometry2D.h"
#include "machines/belt.h"
#include "machines/crafter.h"
#include "machines/emitter.h"
#include "machines/monorail-car.h"
#include "machines/monorail-tower.h"
#include "machines/warehouse.h"
#include "machines/wifi-tower.h"
#include "scripting/control-panel.h"
#include "world/entity.h"

struct Surface;

// Emptied, capacity kept, at the start and the end of every frame.
extern std::vector<Entity> visibleEntities;
extern std::vector<Entity> visibleStructures;  // neither belts nor cars
extern std::vector<Crafter> visibleCrafters;
extern std::vector<Warehouse> visibleWarehouses;
extern std::vector<Belt> visibleBelts;
extern vset<Handle<BeltSegment>> visibleBeltSegments;
extern std::vector<MonorailTower> visibleMonorailTowers;
extern std::vector<WifiTower> visibleWifiTowers;
extern std::vector<ControlPanel> visibleControlPanels;
extern std::vector<MonorailCar> visibleMonorailCars;
extern std::vector<BeamInstance> visibleBeams;  // beams leaving the moon run on past its edge

// Width of the beams' bright core this frame, in [0.02, 0.03) world units.
extern fixed beamCore;

// A live entity not being removed: what the view draws links and marks to.
inline bool extant(Entity e) { return e && e.hentity->state == Extant; }

// Zoom below which detail levels 0 and 1 are drawn.
inline constexpr float lodNear = 100.0f;
inline constexpr float lodFar = 400.0f;

// Whether a level of detail shows at the game's zoom: 0 close in, 1 at
// medium distance, 2 always; any other level throws with the trace.
bool lod(LOD l);

void clearVisibleLists();
// Clears the lists and releases their memory; for zoom steps, after which
// the lists' sizes change sharply.
void shrinkVisibleLists();

// Fills the lists for the world rectangle shown, then draws the frame's
// beam core from the surface's generator (every frame, exactly once) and
// lengthens the beams that leave the moon. The lists must be empty.
void gatherVisible(Surface& surface, const Box& view);
