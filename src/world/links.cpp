// Links between buildings: monorail towers joined by rails, control panels
// joined by cables, and the panel's choice of script.

#include <string>

#include "content/game.h"
#include "content/spec.h"
#include "foundation/trace.h"
#include "machines/monorail-tower.h"
#include "scripting/control-panel.h"
#include "world/surface.h"

void MonorailTower::link(Entity other) {
  TraceGuard _trace;
  const EntityRecord& self = *hentity;
  const EntityRecord& o = *other.hentity;
  MonorailTowerRecord& tower = *record;
  if (tower.links.has(o.id)) return;
  Rail rail = Spec::towerRail(self.spec, self.pos, self.dir, o.spec, o.pos, o.dir);
  // A rail that is too long or finds no way links nothing.
  if (rail.state != Rail::Valid) return;
  tower.links.insert(o.id);
  tower.rails.emplace(o.id, rail);
  hsurface->rebuild.monorails = true;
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

void ControlPanel::script(const std::string& name) {
  ControlPanelRecord& p = *record;
  if (p.script != name) p.version = 0;
  p.script = name;
}
