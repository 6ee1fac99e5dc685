// The machines' steps as the tick calls them: the control panels' (job A)
// and the monorail's (job B).

#include "content/game.h"
#include "foundation/trace.h"
#include "scripting/luau.h"
#include "scripting/script-tick.h"
#include "world/surface.h"

// Job A: every panel in ascending id, one at a time (they share one state).
// When their scripts together took longer than a tick allows, the costliest
// stop. Each budget's processor time is read (a system call) only in a
// tick after one whose real time went past the allowance, and only such a
// tick stops panels.
void Surface::updateControlPanels() {
  TraceGuard _trace;
  lua_State* L = game.controlPanelAPI.L;
  thread_local std::vector<ScriptCost> costs;
  costs.clear();
  luauTickBegins(L, luauTickTime(L) > scriptTickAllowance(L, size_t(luauTickBudgets(L))));
  ControlPanelAPI::Step step(game.controlPanelAPI);
  for (auto [id, rec] : pools.controlPanels.each()) {
    const int64_t before = luauTickTime(L);
    ControlPanel{find(id), Handle<ControlPanelRecord>(&rec)}.update();
    if (int64_t spent = luauTickTime(L) - before; spent > 0) costs.push_back({id, spent});
  }
  // Scripts refused memory collect the state at most once a tick.
  luauTickEnds(L);
  if (!luauTickPrecise(L)) return;
  for (uint32_t id : scriptsOverTheTick(costs, scriptTickAllowance(L, size_t(luauTickBudgets(L))))) {
    Entity e = find(id);
    if (!e) continue;
    ControlPanel panel = e.controlPanel();
    if (!panel.record || !panel.record->running) continue;
    panel.log(std::string("error: main: ") + scriptTimeMessage);
    panel.halt();
  }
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
