// Links between buildings: monorail towers joined by rails, control panels
// joined by cables, and the panel's choice of script.

#include <string>

#include "content/game.h"
#include "content/spec.h"
#include "foundation/trace.h"
#include "machines/monorail-tower.h"
#include "scripting/control-panel.h"
#include "world/links.h"
#include "world/surface.h"

bool MonorailTower::link(Entity other) {
  TraceGuard _trace;
  const EntityRecord& self = *hentity;
  const EntityRecord& o = *other.hentity;
  MonorailTowerRecord& tower = *record;
  if (tower.links.has(o.id)) return false;
  Rail rail = Spec::towerRail(self.spec, self.pos, self.dir, o.spec, o.pos, o.dir);
  // A rail that is too long or finds no way links nothing.
  if (rail.state != Rail::Valid) return false;
  tower.links.insert(o.id);
  tower.rails.emplace(o.id, std::move(rail));
  hsurface->rebuild.monorails = true;
  return true;
}

bool MonorailTower::unlink(Entity other) {
  TraceGuard _trace;
  MonorailTowerRecord& tower = *record;
  Id id = other.hentity ? other.hentity->id : 0;
  if (!tower.links.has(id)) return false;
  tower.links.erase(id);
  tower.rails.erase(id);
  hsurface->rebuild.monorails = true;
  return true;
}

void ControlPanel::link(Entity other) {
  TraceGuard _trace;
  const EntityRecord& self = *hentity;
  const EntityRecord& o = *other.hentity;
  const Spec& sp = spec();
  if (!sp.controlPanel.has && !sp.monorailTower.has) return;
  if (&other.spec() != &sp || o.id == self.id) return;
  // Both ends keep the cable; a type without panel records has none to keep.
  ControlPanel there = other.controlPanel();
  if (!record || !there.record) return;
  record->links.insert(o.id);
  there.record->links.insert(self.id);
  hsurface->rebuild.cables = true;
}

void forgetLinks(Surface& surface, Id id) {
  for (MonorailTowerRecord& t : surface.pools.monorailTowers.vals()) {
    if (!t.links.has(id)) continue;
    t.links.erase(id);
    t.rails.erase(id);
    surface.rebuild.monorails = true;
  }
  for (ControlPanelRecord& p : surface.pools.controlPanels.vals()) {
    if (!p.links.has(id)) continue;
    p.links.erase(id);
    surface.rebuild.cables = true;
  }
}

void ControlPanel::script(const std::string& name) {
  ControlPanelRecord& p = *record;
  if (p.script != name) p.version = p.heldVersion = 0;
  p.script = name;
}
