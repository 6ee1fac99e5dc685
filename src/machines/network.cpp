#include "machines/network.h"

#include <vector>

#include "content/spec.h"
#include "foundation/trace.h"
#include "world/surface.h"

namespace {

// Every kind record of the ids, live entities only, in ascending id.
template <typename Facade, typename Records, typename Get>
std::vector<Facade> extant(Surface& s, const Records& pool, Get get) {
  std::vector<Facade> out;
  for (Entity e : pool.keys() | s.find())
    if (e.hentity->state == Extant) out.push_back(get(e));
  return out;
}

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
