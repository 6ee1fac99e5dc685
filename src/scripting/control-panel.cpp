#include "scripting/control-panel.h"

#include "content/spec.h"
#include "world/surface.h"

void ControlPanel::halt() {
  ControlPanelRecord& p = *record;
  // Releasing the main, env and cache references in the scripting state comes
  // with the control-panel scripting work; until then there is no state to
  // hold them.
  p.main = 0;
  p.env = 0;
  p.cache = 0;
  p.running = false;
}

void ControlPanel::scanAdjacent() {
  ControlPanelRecord& p = *record;
  p.adjacent.clear();
  const EntityRecord& self = *hentity;
  // A neighbour covers the centre of one of the four cells beside the panel;
  // diagonal neighbours and passing cars do not count.
  const P2 probes[] = {self.pos + North, self.pos + South, self.pos + East, self.pos + West};
  Box around = shape().boundingBox().grow(fixed(0.5));
  for (Entity other : hsurface->queryEntities(Shape(around))) {
    if (other.hentity->id == self.id || other.spec().monorailCar.has) continue;
    Box b = other.shape().boundingBox();
    for (P2 probe : probes)
      if (b.min.x < probe.x && probe.x < b.max.x && b.min.y < probe.y && probe.y < b.max.y) {
        p.adjacent.insert(other.hentity->id);
        break;
      }
  }
}
