// The machines' steps as the tick calls them: the monorail's (job B) and
// the placeholders that later machine work replaces.

#include "foundation/trace.h"
#include "world/surface.h"

// Placeholder until the control-panel scripting runs scripts (job A).
void Surface::updateControlPanels() {}

// Job B: every tower in ascending id. Car moves reach the entity pool after
// the join; until then the towers read them from the job's own list.
void Surface::updateMonorailTowers() {
  TraceGuard _trace;
  CarPoses poses;
  for (auto [id, rec] : pools.monorailTowers.each())
    if (Entity e = find(id)) MonorailTower{e, Handle<MonorailTowerRecord>(&rec)}.update(poses);
  poses.flush(*this);
}

// Job B, after the towers: cars whose tower is gone go too.
void Surface::updateMonorailCars() {
  TraceGuard _trace;
  for (auto [id, rec] : pools.monorailCars.each())
    if (Entity e = find(id)) MonorailCar{e, Handle<MonorailCarRecord>(&rec)}.update();
}
