#include "machines/wifi-field.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "foundation/trace.h"
#include "machines/wifi-buckets.h"
#include "scripting/panel-neighbours.h"
#include "world/surface.h"

namespace {

void relabel(WifiField& f, Id tower, WifiNetwork* network) {
  WifiField::Tower& t = f.towerAt.at(tower);
  t.network = Handle<WifiNetwork>(network);
  t.record->network = t.network;
}

void relabelPanel(WifiField& f, Id panel, WifiNetwork* network) {
  WifiField::Panel& p = f.panelAt.at(panel);
  p.network = network;
  p.record->wifiNetwork = Handle<WifiNetwork>(network);
}

void assign(vset<Id>& set, const std::vector<Id>& sorted) {
  std::copy(sorted.begin(), sorted.end(), set.fill(sorted.size()).begin());
}

// Ids to take from and add to a set, made at once: a set of a hundred
// thousand edited one id at a time would move its tail each time.
struct Edits {
  std::vector<Id> in, out;

  bool empty() const { return in.empty() && out.empty(); }
  void applyTo(vset<Id>& set) {
    if (empty()) return;
    std::sort(in.begin(), in.end());
    std::sort(out.begin(), out.end());
    std::vector<Id> kept, all;
    std::set_difference(set.begin(), set.end(), out.begin(), out.end(), std::back_inserter(kept));
    std::set_union(kept.begin(), kept.end(), in.begin(), in.end(), std::back_inserter(all));
    assign(set, all);
    in.clear();
    out.clear();
  }
};

// What a rebuild does to one network's sets.
struct Change {
  Edits towers, panels, participants;

  void applyTo(WifiNetwork& n) {
    towers.applyTo(n.towers);
    panels.applyTo(n.panels);
    participants.applyTo(n.participants);
  }
};

// A panel entered into a network after those of lower ids, with this
// tick's sends put back in, as a rebuild from nothing enters it.
void enterPanel(WifiField& f, WifiNetwork& n, Id id) {
  ControlPanelRecord& p = *f.panelAt.at(id).record;
  relabelPanel(f, id, &n);
  n.panels.push(id);
  if (p.wifiPub.empty()) return;
  n.participants.push(id);
  f.heard.push_back(id);
}

// The sums of this tick's sends so far on a network whose panels changed,
// from the records of what its panels sent in their latest step.
void resum(const WifiField& f, WifiNetwork& n) {
  n.nextSignals.clear();
  for (Id id : n.participants)
    for (auto e : f.panelAt.at(id).record->wifiPub.each()) addWrapping(n.nextSignals[e.key], e.val);
}

}  // namespace

void wifiFromScratch(Surface& s) {
  using namespace wifi_detail;
  TraceGuard _trace;
  WifiField& f = s.indexes.wifiField;
  const uint64_t tests = f.pairTests, searchTests = f.searchTests;
  f = WifiField();
  f.pairTests = tests;
  f.searchTests = searchTests;
  s.rebuild.wifiWhole = false;
  s.rebuild.wifiChanged.clear();
  // Towers and panels left out below (those being removed) must not keep
  // handles into the networks about to go.
  for (WifiTowerRecord& t : s.pools.wifiTowers.vals()) {
    t.network = {};
    t.panels = {};
  }
  for (ControlPanelRecord& p : s.pools.controlPanels.vals()) {
    p.wifiNetwork = {};
    p.tower = 0;
  }
  s.indexes.wifiNetworks.clear();

  std::vector<WifiSite> towers;
  for (auto [id, t] : s.pools.wifiTowers.each())
    if (Entity e = s.find(id); e && e.hentity->state == Extant) towers.push_back(siteOf(e, &t));
  // The smallest buckets whose occupied ones hold four towers on average:
  // few tests a tower in a packed field, few buckets to look through in a
  // sparse one, and a lone tower far off changes neither.
  std::vector<uint64_t> keys(towers.size());
  for (f.shift = 16 + 3; f.shift < 16 + 7; f.shift++) {
    for (size_t i = 0; i < towers.size(); i++) keys[i] = keyOf(f, towers[i].pos);
    std::sort(keys.begin(), keys.end());
    if (size_t(std::unique(keys.begin(), keys.end()) - keys.begin()) * 4 <= towers.size()) break;
  }
  for (const WifiSite& t : towers) addTower(f, t);
  keys.clear();
  for (auto& [key, sites] : f.towers) keys.push_back(key);

  // One network per group of linked towers, in the order of their lowest ids.
  for (const std::vector<Id>& group : linkedGroups(f, keys)) {
    WifiNetwork& network = s.indexes.wifiNetworks.emplace_back();
    assign(network.towers, group);
    for (Id id : group) relabel(f, id, &network);
  }

  // A panel joins the network of the nearest tower covering it; at equal
  // distance the lower id wins, however many towers cover it.
  std::vector<ControlPanel> panels;
  for (auto [id, p] : s.pools.controlPanels.each()) {
    Entity e = s.find(id);
    if (!e || e.hentity->state != Extant) continue;
    panels.push_back(e.controlPanel());
    addPanel(f, id, e.hentity->pos, &p);
  }
  // Panels of a bucket share its rings.
  std::unordered_map<uint64_t, Rings> cover;
  for (ControlPanel& p : panels) {
    Id id = p.hentity->id;
    const P2 at = p.hentity->pos;
    Rings& rings = cover.try_emplace(keyOf(f, at), ringsAt(f, at)).first->second;
    Id tower = nearestTower(f, rings, at);
    if (!tower) continue;
    f.panelAt.at(id).tower = tower;
    p.record->tower = tower;
    WifiField::Tower& t = f.towerAt.at(tower);
    t.record->panels.push(id);
    enterPanel(f, *t.network, id);
  }
  for (WifiNetwork& n : s.indexes.wifiNetworks) resum(f, n);
  scanAdjacent(s, panels);
  f.networks = s.indexes.wifiNetworks.size();
  f.first = s.indexes.wifiNetworks.empty() ? nullptr : &s.indexes.wifiNetworks.front();
}

void wifiStep(Surface& s) {
  using namespace wifi_detail;
  TraceGuard _trace;
  WifiField& f = s.indexes.wifiField;
  std::deque<WifiNetwork>& networks = s.indexes.wifiNetworks;
  const size_t before = networks.size();
  vset<Id> changed = std::move(s.rebuild.wifiChanged);
  s.rebuild.wifiChanged.clear();
  // One marked for removal since is left out as a rebuild from nothing
  // leaves it out.
  for (Id id : s.removing)
    if (f.towerAt.count(id) || f.panelAt.count(id)) changed.push(id);
  changed.stroke();

  // The networks whose towers change, each with its lowest tower at the
  // last rebuild (0 for one made here), and the edits to the sets of those
  // whose towers or panels change, made a stage at a time.
  std::unordered_map<WifiNetwork*, Id> touched;
  std::unordered_map<WifiNetwork*, Change> changes;
  auto touch = [&](WifiNetwork* n) { touched.try_emplace(n, n->towers.empty() ? 0 : n->towers.front()); };
  auto made = [&] {
    WifiNetwork* n = &networks.emplace_back();
    touched.emplace(n, 0);
    changes[n];
    return n;
  };
  auto apply = [&] {
    for (auto& [n, c] : changes) c.applyTo(*n);
  };

  // Out first, all of them, so no record of a destroyed tower is touched.
  struct Gone {
    WifiSite site;
    WifiNetwork* network;
  };
  std::vector<Gone> gone;
  std::vector<std::pair<Id, Id>> gonePanels;  // panel, its tower
  for (Id id : changed) {
    if (auto at = f.towerAt.find(id); at != f.towerAt.end()) {
      WifiNetwork* n = at->second.network.ptr;
      if (const WifiSite* site = siteAt(f, id)) gone.push_back({*site, n});
      if (n) {
        touch(n);
        changes[n].towers.out.push_back(id);
      }
      eraseFrom(f, f.towers, at->second.pos, id);
      f.towerAt.erase(at);
    }
    if (auto at = f.panelAt.find(id); at != f.panelAt.end()) {
      gonePanels.emplace_back(id, at->second.tower);
      if (WifiNetwork* n = at->second.network) {
        Change& c = changes[n];
        c.panels.out.push_back(id);
        c.participants.out.push_back(id);
      }
      eraseFrom(f, f.panels, at->second.pos, id);
      f.panelAt.erase(at);
    }
    if (WifiTowerRecord* t = s.pools.wifiTowers.find(id)) {
      t->network = {};
      t->panels.clear();
    }
    if (ControlPanelRecord* p = s.pools.controlPanels.find(id)) {
      p->wifiNetwork = {};
      p->tower = 0;
    }
  }
  for (auto [panel, tower] : gonePanels)
    if (auto at = f.towerAt.find(tower); at != f.towerAt.end()) at->second.record->panels.erase(panel);

  // The partners of each tower gone, by network, which may have come apart
  // between them. Its panels look for another tower.
  std::unordered_map<WifiNetwork*, std::vector<Id>> partners;
  std::unordered_set<Id> orphans;
  for (const Gone& g : gone) {
    std::vector<Id>& list = partners[g.network];
    eachPartner(f, g.site, [&](const WifiSite& b) { list.push_back(b.id); });
    eachBucket(f, f.panels, g.site.centre, g.site.reach, [&](std::vector<PanelSite>& sites) {
      for (PanelSite& p : sites)
        if (WifiField::Panel& at = f.panelAt.at(p.id); at.tower == g.site.id) {
          at.tower = 0;
          orphans.insert(p.id);
        }
    });
  }
  apply();
  for (auto& [network, list] : partners) {
    if (!network || network->towers.empty()) continue;
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    std::vector<std::vector<Id>> apart = fallenApart(f, *network, list);
    if (apart.empty()) continue;
    Change& c = changes[network];
    for (const std::vector<Id>& group : apart) {
      WifiNetwork* into = made();
      assign(into->towers, group);
      for (Id id : group) relabel(f, id, into);
      c.towers.out.insert(c.towers.out.end(), group.begin(), group.end());
    }
    // Its panels follow their towers; those without one yet wait below.
    for (Id id : network->panels) {
      WifiField::Panel& p = f.panelAt.at(id);
      WifiNetwork* now = p.tower ? f.towerAt.at(p.tower).network.ptr : network;
      if (now == network) continue;
      Change& to = changes[now];
      c.panels.out.push_back(id);
      to.panels.in.push_back(id);
      if (network->participants.has(id)) {
        c.participants.out.push_back(id);
        to.participants.in.push_back(id);
      }
      relabelPanel(f, id, now);
    }
  }
  apply();

  // In: the networks each tower placed links into become one, the smaller
  // poured into the larger, with their panels.
  std::vector<WifiSite> placed;
  for (Id id : changed) {
    Entity e = s.find(id);
    if (!e || e.hentity->state != Extant) continue;
    if (WifiTowerRecord* t = s.pools.wifiTowers.find(id)) {
      placed.push_back(siteOf(e, t));
      addTower(f, placed.back());
    }
    if (ControlPanelRecord* p = s.pools.controlPanels.find(id)) {
      addPanel(f, id, e.hentity->pos, p);
      orphans.insert(id);
    }
  }
  auto sizeOf = [&](WifiNetwork* n) {
    auto at = changes.find(n);
    return n->towers.size() + (at == changes.end() ? 0 : at->second.towers.in.size());
  };
  auto pour = [](std::vector<Id>& into, vset<Id>& set, std::vector<Id>& coming) {
    into.insert(into.end(), set.begin(), set.end());
    into.insert(into.end(), coming.begin(), coming.end());
    set.clear();
    coming.clear();
  };
  std::vector<WifiNetwork*> touching;
  for (const WifiSite& x : placed) {
    touching.clear();
    eachPartner(f, x, [&](const WifiSite& b) {
      WifiNetwork* n = f.towerAt.at(b.id).network.ptr;
      if (n && std::find(touching.begin(), touching.end(), n) == touching.end()) touching.push_back(n);
    });
    WifiNetwork* into = touching.empty() ? made() : touching[0];
    for (WifiNetwork* n : touching)
      if (sizeOf(n) > sizeOf(into)) into = n;
    touch(into);
    Change& c = changes[into];
    for (WifiNetwork* n : touching) {
      if (n == into) continue;
      touch(n);
      Change& from = changes[n];
      for (Id id : n->towers) relabel(f, id, into);
      for (Id id : from.towers.in) relabel(f, id, into);
      for (Id id : n->panels) relabelPanel(f, id, into);
      for (Id id : from.panels.in) relabelPanel(f, id, into);
      pour(c.towers.in, n->towers, from.towers.in);
      pour(c.panels.in, n->panels, from.panels.in);
      pour(c.participants.in, n->participants, from.participants.in);
    }
    relabel(f, x.id, into);
    c.towers.in.push_back(x.id);
  }
  apply();

  // Panels: those in reach of a placed tower take it when it is nearer
  // than theirs (or as near with a lower id); those without their tower and
  // those placed look among all towers.
  std::unordered_map<Id, Id> nearer;  // panel, its tower now
  for (const WifiSite& x : placed)
    eachBucket(f, f.panels, x.centre, x.reach, [&](std::vector<PanelSite>& sites) {
      for (PanelSite& p : sites) {
        f.pairTests++;
        if (orphans.count(p.id) || !x.reaches(p.pos)) continue;
        auto at = nearer.find(p.id);
        Id now = at != nearer.end() ? at->second : f.panelAt.at(p.id).tower;
        bool better = !now;
        if (now) {
          fixed128 d = distanceSquared(p.pos, x.pos), dNow = distanceSquared(p.pos, f.towerAt.at(now).pos);
          better = d < dNow || (d == dNow && x.id < now);
        }
        if (better) nearer[p.id] = x.id;
      }
    });
  for (Id id : orphans)
    if (auto at = f.panelAt.find(id); at != f.panelAt.end()) {
      Rings rings = ringsAt(f, at->second.pos);
      nearer[id] = nearestTower(f, rings, at->second.pos);
    }
  std::vector<std::pair<Id, Id>> joins;  // tower, panel
  for (auto [panel, tower] : nearer) {
    WifiField::Panel& p = f.panelAt.at(panel);
    if (p.tower != tower) {
      if (p.tower) f.towerAt.at(p.tower).record->panels.erase(panel);
      p.tower = tower;
      if (tower) joins.emplace_back(tower, panel);
    }
    p.record->tower = tower;
    // Into the network of its tower, with its sends.
    WifiNetwork* want = tower ? f.towerAt.at(tower).network.ptr : nullptr;
    if (p.network == want) continue;
    if (p.network) {
      Change& c = changes[p.network];
      c.panels.out.push_back(panel);
      c.participants.out.push_back(panel);
    }
    if (want) {
      Change& c = changes[want];
      c.panels.in.push_back(panel);
      if (!p.record->wifiPub.empty()) {
        c.participants.in.push_back(panel);
        f.heard.push_back(panel);
      }
    }
    relabelPanel(f, panel, want);
  }
  std::sort(joins.begin(), joins.end());
  for (auto [tower, panel] : joins) {
    vset<Id>& panels = f.towerAt.at(tower).record->panels;
    if (panels.empty() || panels.span().back() < panel)
      panels.push(panel);
    else
      panels.insert(panel);
  }

  // Of the panels that sent, those that sent nothing in their latest step
  // take part no more.
  std::sort(f.heard.begin(), f.heard.end());
  f.heard.erase(std::unique(f.heard.begin(), f.heard.end()), f.heard.end());
  std::erase_if(f.heard, [&](Id id) {
    auto at = f.panelAt.find(id);
    if (at == f.panelAt.end() || !at->second.network) return true;
    if (!at->second.record->wifiPub.empty()) return false;
    changes[at->second.network].participants.out.push_back(id);
    return true;
  });
  apply();
  for (auto& [n, c] : changes)
    if (!n->towers.empty()) resum(f, *n);

  // The networks in the order of their lowest towers, emptied ones dropped.
  // Those untouched keep their order among themselves, so only the stretch
  // from the first place a changed one stood or goes can move; a network
  // that moves takes its towers' and panels' handles with it.
  auto frontThen = [&](const WifiNetwork& n) {
    auto at = touched.find(const_cast<WifiNetwork*>(&n));
    return at != touched.end() ? at->second : n.towers.front();
  };
  auto placeOf = [&](Id front) {
    return size_t(std::partition_point(networks.begin(), networks.begin() + long(before),
                                       [&](const WifiNetwork& m) { return frontThen(m) < front; }) -
                  networks.begin());
  };
  size_t lo = networks.size();
  for (auto [n, front] : touched) {
    lo = std::min(lo, front ? placeOf(front) : before);
    if (!n->towers.empty()) lo = std::min(lo, placeOf(n->towers.front()));
  }
  std::vector<WifiNetwork*> order;
  for (size_t i = lo; i < networks.size(); i++)
    if (!networks[i].towers.empty()) order.push_back(&networks[i]);
  std::sort(order.begin(), order.end(),
            [](const WifiNetwork* a, const WifiNetwork* b) { return a->towers.front() < b->towers.front(); });
  bool inPlace = order.size() == networks.size() - lo;
  for (size_t i = 0; inPlace && i < order.size(); i++) inPlace = order[i] == &networks[lo + i];
  if (!inPlace) {
    std::vector<WifiNetwork> held;
    std::vector<bool> stays;
    for (size_t i = 0; i < order.size(); i++) {
      stays.push_back(order[i] == &networks[lo + i]);
      held.push_back(std::move(*order[i]));
    }
    networks.resize(lo + order.size());
    for (size_t i = 0; i < held.size(); i++) {
      WifiNetwork& n = networks[lo + i];
      n = std::move(held[i]);
      if (stays[i]) continue;
      for (Id id : n.towers) relabel(f, id, &n);
      for (Id id : n.panels) relabelPanel(f, id, &n);
    }
  }

  // The panels placed or moved look at what stands beside them now.
  std::vector<ControlPanel> rescan;
  for (Id id : changed)
    if (f.panelAt.count(id)) rescan.push_back(s.find(id).controlPanel());
  if (!rescan.empty()) scanAdjacent(s, rescan);
  f.networks = networks.size();
  f.first = networks.empty() ? nullptr : &networks.front();
}
