// The machines' steps as the tick calls them: the control panels' (job A)
// and the monorail's (job B).

#include "content/game.h"
#include "foundation/trace.h"
#include "scripting/luau.h"
#include "world/surface.h"

// Job A: every panel in ascending id, one at a time (they share one state).
void Surface::updateControlPanels() {
  TraceGuard _trace;
  ControlPanelAPI::Step step(game.controlPanelAPI);
  for (auto [id, rec] : pools.controlPanels.each()) ControlPanel{find(id), Handle<ControlPanelRecord>(&rec)}.update();
  // Scripts refused memory collect the state at most once a tick.
  luauTickEnds(game.controlPanelAPI.L);
}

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
