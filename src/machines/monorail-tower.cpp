#include "machines/monorail-tower.h"

#include "content/spec.h"
#include "world/surface.h"

void MonorailTower::relink() {
  Surface& s = *hsurface;
  s.rebuild.monorails = true;
  MonorailTowerRecord& tower = *record;
  const EntityRecord& self = *hentity;
  tower.rails.clear();
  // A link to a tower that is gone or on its way out gets no rail until the
  // next relink.
  for (Id id : tower.links) {
    Entity other = s.find(id);
    if (!other || other.hentity->state != Extant) continue;
    const EntityRecord& o = *other.hentity;
    tower.rails.emplace(id, Spec::towerRail(self.spec, self.pos, self.dir, o.spec, o.pos, o.dir));
  }
}
