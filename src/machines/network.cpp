#include "machines/network.h"

#include <vector>

#include "content/spec.h"
#include "foundation/trace.h"
#include "world/surface.h"

namespace {

void addInto(kvpool<std::string, int>& sums, const kvpool<std::string, int>& sent) {
  for (auto e : sent.each()) addWrapping(sums[e.key], e.val);
}

}  // namespace

void addWrapping(int& sum, int value) { sum = int(uint32_t(sum) + uint32_t(value)); }

void Surface::rebuildWifi() {
  TraceGuard _trace;
  rebuild.wifi = false;
  // A deque emptied or refilled elsewhere holds networks the field does
  // not know: start again from nothing.
  const WifiField& f = indexes.wifiField;
  const std::deque<WifiNetwork>& networks = indexes.wifiNetworks;
  bool kept = networks.size() == f.networks && (networks.empty() || &networks.front() == f.first);
  if (rebuild.wifiWhole || !kept)
    wifiFromScratch(*this);
  else
    wifiStep(*this);
}

void Surface::rebuildCables() {
  TraceGuard _trace;
  rebuild.cables = false;
  // The networks are made anew, each in the place of an old one while there
  // are old ones: a factory's panels each have a network, and making and
  // freeing them all would be most of a rebuild's work.
  std::deque<CableNetwork>& networks = indexes.cableNetworks;
  size_t used = 0;
  auto fresh = [&]() -> CableNetwork& {
    if (used == networks.size()) {
      used++;
      return networks.emplace_back();
    }
    CableNetwork& n = networks[used++];
    n.signals.clear();
    n.nextSignals.clear();
    n.panels.clear();
    return n;
  };
  // Panels placed on a network in this rebuild, by id: their records still
  // hold handles of the last one until then.
  auto ids = pools.controlPanels.keys();
  std::vector<bool> placed(ids.empty() ? 0 : size_t(ids.back()) + 1);
  auto join = [&](Id id, ControlPanelRecord& p, Handle<CableNetwork> network, bool extant) {
    placed[id] = true;
    p.cableNetwork = network;
    network->panels.insert(id);
    // What it sent this tick went with the old network.
    if (extant && !p.cablePub.empty()) addInto(network->nextSignals, p.cablePub);
  };

  // Every panel is on one network, alone when it has no links. A link may
  // name an id that is no panel any more; the fill passes over it.
  std::vector<Id> pending;
  for (auto [id, first] : pools.controlPanels.each()) {
    if (placed[id]) continue;
    Entity e = find(id);
    if (!e || e.hentity->state != Extant) {
      first.cableNetwork = {};
      continue;
    }
    Handle<CableNetwork> network(&fresh());
    join(id, first, network, true);
    pending.assign(first.links.begin(), first.links.end());
    while (!pending.empty()) {
      Id next = pending.back();
      pending.pop_back();
      if (next < placed.size() && placed[next]) continue;
      Entity e = find(next);
      if (!e || !e.spec().controlPanel.has) continue;
      ControlPanelRecord& p = *e.controlPanel().record;
      join(next, p, network, e.hentity->state == Extant);
      pending.insert(pending.end(), p.links.begin(), p.links.end());
    }
  }
  networks.resize(used);
}

// Towers have no work of their own each tick: what they carry is settled
// by the rebuilds, which run only when flagged.
void Surface::updateWifiTowers() {}

void wifiSend(ControlPanel& panel, const std::string& name, int value) {
  ControlPanelRecord& p = *panel.record;
  addWrapping(p.wifiPub[name], value);
  if (!p.wifiNetwork) return;
  addWrapping(p.wifiNetwork->nextSignals[name], value);
  vset<uint32_t>& participants = p.wifiNetwork->participants;
  if (participants.has(panel.hentity->id)) return;
  participants.insert(panel.hentity->id);
  // The next wifi rebuild drops it again if it then sent nothing.
  panel.hsurface->indexes.wifiField.heard.push_back(panel.hentity->id);
}

int wifiRecv(const ControlPanel& panel, const std::string& name) {
  const ControlPanelRecord& p = *panel.record;
  if (!p.wifiNetwork) return 0;
  const int* v = p.wifiNetwork->signals.find(name);
  return v ? *v : 0;
}

void cableSend(ControlPanel& panel, const std::string& name, int value) {
  ControlPanelRecord& p = *panel.record;
  addWrapping(p.cablePub[name], value);
  if (p.cableNetwork) addWrapping(p.cableNetwork->nextSignals[name], value);
}

int cableRecv(const ControlPanel& panel, const std::string& name) {
  const ControlPanelRecord& p = *panel.record;
  if (!p.cableNetwork) return 0;
  const int* v = p.cableNetwork->signals.find(name);
  return v ? *v : 0;
}
