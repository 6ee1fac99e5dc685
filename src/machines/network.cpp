#include "machines/network.h"

#include <vector>

#include "content/spec.h"
#include "foundation/trace.h"
#include "scripting/panel-neighbours.h"
#include "world/surface.h"

namespace {

// A tower reaches the open disc of its range and a tenth round its aligned
// position. Most pairs of a large field lie far apart; the square round the
// disc turns them away before the exact test.
struct Coverage {
  Circle disc;
  Shape shape;

  explicit Coverage(const Entity& tower) {
    const Spec& spec = tower.spec();
    disc = Circle(spec.align(tower.hentity->pos), spec.wifiTower.range + fixed::from_raw_value(6554));
    shape = Shape(disc);
  }

  bool reaches(P2 p) const {
    fixed dx = p.x - disc._c.x, dy = p.y - disc._c.y;
    if (dx >= disc._r || -dx >= disc._r || dy >= disc._r || -dy >= disc._r) return false;
    return contains(shape, p);
  }
};

// Every kind record of the ids, live entities only, in ascending id.
template <typename Facade, typename Records, typename Get>
std::vector<Facade> extant(Surface& s, const Records& pool, Get get) {
  std::vector<Facade> out;
  for (Entity e : pool.keys() | s.find())
    if (e.hentity->state == Extant) out.push_back(get(e));
  return out;
}

// Sums wrap round in 32 bits rather than overflow.
void addTo(int& sum, int value) { sum = int(uint32_t(sum) + uint32_t(value)); }

void addInto(kvpool<std::string, int>& sums, const kvpool<std::string, int>& sent) {
  for (auto e : sent.each()) addTo(sums[e.key], e.val);
}

}  // namespace

void Surface::rebuildWifi() {
  TraceGuard _trace;
  rebuild.wifi = false;
  // Towers and panels left out below (those being removed) must not keep
  // handles into the networks about to go.
  for (WifiTowerRecord& t : pools.wifiTowers.vals()) {
    t.network = {};
    t.links.clear();
    t.panels.clear();
  }
  for (ControlPanelRecord& p : pools.controlPanels.vals()) {
    p.wifiNetwork = {};
    p.tower = 0;
  }
  indexes.wifiNetworks.clear();

  std::vector<WifiTower> towers = extant<WifiTower>(*this, pools.wifiTowers, [](Entity e) { return e.wifiTower(); });
  std::vector<ControlPanel> panels =
      extant<ControlPanel>(*this, pools.controlPanels, [](Entity e) { return e.controlPanel(); });

  std::vector<Coverage> reach;
  reach.reserve(towers.size());
  for (const WifiTower& t : towers) reach.emplace_back(t);

  // Towers link only when each lies within the other's reach.
  for (size_t a = 0; a < towers.size(); a++)
    for (size_t b = a + 1; b < towers.size(); b++)
      if (reach[a].reaches(towers[b].hentity->pos) && reach[b].reaches(towers[a].hentity->pos)) {
        towers[a].record->links.insert(towers[b].hentity->id);
        towers[b].record->links.insert(towers[a].hentity->id);
      }

  // One network per group of linked towers, in the order of their lowest ids.
  std::vector<Id> pending;
  for (WifiTower& first : towers) {
    if (first.record->network) continue;
    Handle<WifiNetwork> network(&indexes.wifiNetworks.emplace_back());
    pending.assign(1, first.hentity->id);
    while (!pending.empty()) {
      Entity e = find(pending.back());
      pending.pop_back();
      if (!e) continue;
      WifiTowerRecord& t = *e.wifiTower().record;
      if (t.network) continue;
      t.network = network;
      network->towers.insert(e.hentity->id);
      for (Id next : t.links) pending.push_back(next);
    }
  }

  // A panel joins the network of the nearest tower covering it; at equal
  // distance the lower id wins, however many towers cover it.
  for (ControlPanel& p : panels) {
    const P2 at = p.hentity->pos;
    WifiTower* nearest = nullptr;
    fixed128 best;
    for (size_t i = 0; i < towers.size(); i++) {
      if (!reach[i].reaches(at)) continue;
      fixed128 d = distanceSquared(at, towers[i].hentity->pos);
      if (!nearest || d < best) {
        nearest = &towers[i];
        best = d;
      }
    }
    if (!nearest) continue;
    Id pid = p.hentity->id;
    WifiTowerRecord& t = *nearest->record;
    p.record->wifiNetwork = t.network;
    p.record->tower = nearest->hentity->id;
    t.network->panels.insert(pid);
    t.panels.insert(pid);
  }

  scanAdjacent(*this, panels);

  // The sums of this tick went with the old networks; the panels' own
  // records of their sends put them back.
  for (ControlPanel& p : panels) {
    ControlPanelRecord& r = *p.record;
    if (!r.wifiNetwork) continue;
    addInto(r.wifiNetwork->nextSignals, r.wifiPub);
    if (!r.wifiPub.empty()) r.wifiNetwork->participants.insert(p.hentity->id);
  }
}

void Surface::rebuildCables() {
  TraceGuard _trace;
  rebuild.cables = false;
  for (ControlPanelRecord& p : pools.controlPanels.vals()) p.cableNetwork = {};
  indexes.cableNetworks.clear();

  std::vector<ControlPanel> panels =
      extant<ControlPanel>(*this, pools.controlPanels, [](Entity e) { return e.controlPanel(); });

  // Every panel is on one network, alone when it has no links. A link may
  // name an id that is no panel any more; the fill passes over it.
  std::vector<Id> pending;
  for (ControlPanel& first : panels) {
    if (first.record->cableNetwork) continue;
    Handle<CableNetwork> network(&indexes.cableNetworks.emplace_back());
    pending.assign(1, first.hentity->id);
    while (!pending.empty()) {
      Entity e = find(pending.back());
      pending.pop_back();
      if (!e || !e.spec().controlPanel.has) continue;
      ControlPanelRecord& p = *e.controlPanel().record;
      if (p.cableNetwork) continue;
      p.cableNetwork = network;
      network->panels.insert(e.hentity->id);
      for (Id next : p.links) pending.push_back(next);
    }
  }

  for (ControlPanel& p : panels) addInto(p.record->cableNetwork->nextSignals, p.record->cablePub);
}

// Towers have no work of their own each tick: what they carry is settled
// by the rebuilds, which run only when flagged.
void Surface::updateWifiTowers() {}

void wifiSend(ControlPanel& panel, const std::string& name, int value) {
  ControlPanelRecord& p = *panel.record;
  addTo(p.wifiPub[name], value);
  if (!p.wifiNetwork) return;
  addTo(p.wifiNetwork->nextSignals[name], value);
  p.wifiNetwork->participants.insert(panel.hentity->id);
}

int wifiRecv(const ControlPanel& panel, const std::string& name) {
  const ControlPanelRecord& p = *panel.record;
  if (!p.wifiNetwork) return 0;
  const int* v = p.wifiNetwork->signals.find(name);
  return v ? *v : 0;
}

void cableSend(ControlPanel& panel, const std::string& name, int value) {
  ControlPanelRecord& p = *panel.record;
  addTo(p.cablePub[name], value);
  if (p.cableNetwork) addTo(p.cableNetwork->nextSignals[name], value);
}

int cableRecv(const ControlPanel& panel, const std::string& name) {
  const ControlPanelRecord& p = *panel.record;
  if (!p.cableNetwork) return 0;
  const int* v = p.cableNetwork->signals.find(name);
  return v ? *v : 0;
}
