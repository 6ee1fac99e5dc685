// The machines' steps as the tick calls them: the control panels' (job A)
// and the monorail's (job B).

#include "content/game.h"
#include "foundation/trace.h"
#include "scripting/luau.h"
#include "scripting/script-tick.h"
#include "world/surface.h"

// Job A: every panel in ascending id, one at a time (they share one state).
// Each panel is judged by what its scripts took lately, boots included:
// when those of the panels that ran together pass what their budgets of
// late allow, the costliest of those whose time no count sees stop.
void Surface::updateControlPanels() {
  TraceGuard _trace;
  // No clock is read and no allowance measured for a world without panels.
  if (pools.controlPanels.empty()) return;
  lua_State* L = game.controlPanelAPI.L;
  thread_local std::vector<ScriptCost> costs;
  costs.clear();
  // Measured, at the first tick with panels, before their time is taken.
  const int64_t dearest = scriptDearestBudgetNanoseconds();
  luauTickBegins(L);
  ControlPanelAPI::Step step(game.controlPanelAPI);
  int64_t recentBudgets = 0;
  for (auto [id, rec] : pools.controlPanels.each()) {
    const int64_t before = luauTickTime(L);
    const int budgets = luauTickBudgets(L);
    const uint64_t units = luauUnitsSpent(L);
    ControlPanel{find(id), Handle<ControlPanelRecord>(&rec)}.update();
    const int ran = luauTickBudgets(L) - budgets;
    scriptRecentAdd(rec.recent, luauTickTime(L) - before, int64_t(luauUnitsSpent(L) - units), ran);
    // Only panels whose scripts ran count, each with what it may take.
    if (ran > 0) {
      costs.push_back({id, scriptRecentNanoseconds(rec.recent), scriptUnseenWork(rec.recent, dearest)});
      recentBudgets += scriptRecentBudgets(rec.recent);
    }
  }
  // Scripts refused memory collect the state at most once a tick.
  luauTickEnds(L);
  const size_t allowed = size_t((recentBudgets + tickParts - 1) / tickParts);
  for (uint32_t id : scriptsOverTheTick(costs, scriptTickAllowance(L, allowed))) {
    Entity e = find(id);
    if (!e) continue;
    ControlPanel panel = e.controlPanel();
    if (panel.record) panel.stopForTime();
  }
  // The allowance is measured more closely during play, a run a tick, on
  // this thread after the panels: beside them it would slow their calls.
  scriptMeasureDearestBudget();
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
