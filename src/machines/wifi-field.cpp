#include "machines/wifi-field.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "content/spec.h"
#include "foundation/trace.h"
#include "scripting/panel-neighbours.h"
#include "world/surface.h"

namespace {

int64_t bucketOf(const WifiField& f, fixed v) { return v.raw_value() >> f.shift; }
uint64_t keyOf(int64_t bx, int64_t by) { return (uint64_t(uint32_t(int32_t(bx))) << 32) | uint32_t(int32_t(by)); }
uint64_t keyOf(const WifiField& f, P2 p) { return keyOf(bucketOf(f, p.x), bucketOf(f, p.y)); }

// f with every bucket of the grid meeting the square of half side r round
// c. A square wider than the grid holds buckets walks the grid instead.
template <typename T, typename F>
void eachBucket(const WifiField& field, std::unordered_map<uint64_t, std::vector<T>>& grid, P2 c, fixed r, F&& f) {
  if (grid.empty()) return;
  const int64_t x0 = bucketOf(field, c.x - r), x1 = bucketOf(field, c.x + r), y0 = bucketOf(field, c.y - r),
                y1 = bucketOf(field, c.y + r);
  if (uint64_t(x1 - x0 + 1) * uint64_t(y1 - y0 + 1) > grid.size()) {
    for (auto& [key, sites] : grid) {
      int64_t bx = int32_t(uint32_t(key >> 32)), by = int32_t(uint32_t(key));
      if (x0 <= bx && bx <= x1 && y0 <= by && by <= y1) f(sites);
    }
    return;
  }
  for (int64_t by = y0; by <= y1; by++)
    for (int64_t bx = x0; bx <= x1; bx++)
      if (auto it = grid.find(keyOf(bx, by)); it != grid.end()) f(it->second);
}

template <typename T>
void eraseFrom(const WifiField& f, std::unordered_map<uint64_t, std::vector<T>>& grid, P2 pos, Id id) {
  auto it = grid.find(keyOf(f, pos));
  if (it == grid.end()) return;
  std::vector<T>& sites = it->second;
  auto at = std::find_if(sites.begin(), sites.end(), [id](const T& t) { return t.id == id; });
  if (at != sites.end()) sites.erase(at);
  if (sites.empty()) grid.erase(it);
}

bool linked(const WifiSite& a, const WifiSite& b) { return a.reaches(b.pos) && b.reaches(a.pos); }

WifiSite siteOf(const Entity& e, WifiTowerRecord* record) {
  const Spec& spec = e.spec();
  const P2 pos = e.hentity->pos;
  return {e.hentity->id, pos, spec.align(pos), spec.wifiTower.range + fixed::from_raw_value(6554), record};
}

void addTower(WifiField& f, const WifiSite& t) {
  f.towers[keyOf(f, t.pos)].push_back(t);
  f.towerAt[t.id] = {t.pos, t.record, {}};
  fixed drift = std::max(abs(t.centre.x - t.pos.x), abs(t.centre.y - t.pos.y));
  f.widest = std::max(f.widest, t.reach + drift);
}

void addPanel(WifiField& f, Id id, P2 pos, ControlPanelRecord* record) {
  f.panels[keyOf(f, pos)].push_back({id, pos});
  f.panelAt[id] = {pos, record, 0};
}

using Buckets = std::vector<const std::vector<WifiSite>*>;

// The buckets of towers that may cover a point within around of p, each way.
Buckets coverOf(WifiField& f, P2 p, fixed around = fixed(0)) {
  Buckets out;
  eachBucket(f, f.towers, p, f.widest + around, [&](const std::vector<WifiSite>& sites) { out.push_back(&sites); });
  return out;
}

// The tower a panel at p joins, among those of the buckets: the nearest
// covering it, the lower id among the nearest; 0 when none covers it.
Id nearestTower(WifiField& f, const Buckets& buckets, P2 p) {
  Id best = 0;
  fixed128 bestDistance;
  for (const std::vector<WifiSite>* sites : buckets) {
    f.pairTests += sites->size();
    for (const WifiSite& t : *sites) {
      if (!t.reaches(p)) continue;
      fixed128 d = distanceSquared(p, t.pos);
      if (!best || d < bestDistance || (d == bestDistance && t.id < best)) {
        best = t.id;
        bestDistance = d;
      }
    }
  }
  return best;
}

// A box by its corners, grown point by point.
struct Rect {
  P2 min, max;

  explicit Rect(P2 p) : min(p), max(p) {}
  void add(P2 p) {
    min = P2(std::min(min.x, p.x), std::min(min.y, p.y));
    max = P2(std::max(max.x, p.x), std::max(max.y, p.y));
  }
};

// What the towers of a bucket span: their places, their centres, and the
// least and most they reach.
struct Span {
  Rect pos, centre;
  fixed least, most;

  explicit Span(const std::vector<WifiSite>& sites)
      : pos(sites[0].pos), centre(sites[0].centre), least(sites[0].reach), most(sites[0].reach) {
    for (const WifiSite& t : sites) {
      pos.add(t.pos);
      centre.add(t.centre);
      least = std::min(least, t.reach);
      most = std::max(most, t.reach);
    }
  }
};

__int128 squared(int64_t dx, int64_t dy) { return __int128(dx) * dx + __int128(dy) * dy; }

// The farthest and nearest two points of the boxes lie apart, squared, raw.
__int128 farthest(const Rect& a, const Rect& b) {
  auto across = [](fixed amin, fixed amax, fixed bmin, fixed bmax) {
    return std::max((amax - bmin).raw_value(), (bmax - amin).raw_value());
  };
  return squared(across(a.min.x, a.max.x, b.min.x, b.max.x), across(a.min.y, a.max.y, b.min.y, b.max.y));
}
__int128 nearest(const Rect& a, const Rect& b) {
  auto gap = [](fixed amin, fixed amax, fixed bmin, fixed bmax) {
    return std::max<int64_t>({0, (bmin - amax).raw_value(), (amin - bmax).raw_value()});
  };
  return squared(gap(a.min.x, a.max.x, b.min.x, b.max.x), gap(a.min.y, a.max.y, b.min.y, b.max.y));
}

// Whether every tower of a surely reaches every place of b, or surely
// none. The reach test squares with rounding, within a unit of the last
// place each way; the margin covers it.
const __int128 margin = __int128(1) << 17;
bool allReach(const Span& a, const Span& b) {
  return farthest(a.centre, b.pos) + margin < __int128(a.least.raw_value()) * a.least.raw_value();
}
bool noneReach(const Span& a, const Span& b) {
  return nearest(a.centre, b.pos) > __int128(a.most.raw_value()) * a.most.raw_value() + margin;
}

void relabel(WifiField& f, Id tower, WifiNetwork* network) {
  WifiField::Tower& t = f.towerAt.at(tower);
  t.network = Handle<WifiNetwork>(network);
  t.record->network = t.network;
}

// The towers linked to from, through their links, in ascending id; seen
// gains them.
std::vector<Id> flood(WifiField& f, Id from, std::unordered_set<Id>& seen) {
  std::vector<Id> group, pending{from};
  seen.insert(from);
  while (!pending.empty()) {
    Id id = pending.back();
    pending.pop_back();
    group.push_back(id);
    for (Id next : f.towerAt.at(id).record->links)
      if (seen.insert(next).second) pending.push_back(next);
  }
  std::sort(group.begin(), group.end());
  return group;
}

// Whether the towers are still joined by links, found from the first
// without walking further than it takes to meet the others.
bool joined(WifiField& f, const std::vector<Id>& towers) {
  std::unordered_set<Id> missing(towers.begin() + 1, towers.end()), seen{towers[0]};
  std::vector<Id> pending{towers[0]};
  for (size_t at = 0; !missing.empty() && at < pending.size(); at++)
    for (Id next : f.towerAt.at(pending[at]).record->links)
      if (seen.insert(next).second) {
        pending.push_back(next);
        missing.erase(next);
      }
  return missing.empty();
}

void assign(vset<Id>& set, const std::vector<Id>& sorted) {
  std::copy(sorted.begin(), sorted.end(), set.fill(sorted.size()).begin());
}

// The networks in the order of their lowest towers, emptied ones dropped,
// then each panel's tower and network and the sums of this tick's sends,
// as the rebuild leaves them.
void settle(Surface& s) {
  WifiField& f = s.indexes.wifiField;
  std::deque<WifiNetwork>& networks = s.indexes.wifiNetworks;
  std::vector<WifiNetwork*> order;
  for (WifiNetwork& n : networks)
    if (!n.towers.empty()) order.push_back(&n);
  auto lowest = [](const WifiNetwork* a, const WifiNetwork* b) { return a->towers.front() < b->towers.front(); };
  bool inPlace = order.size() == networks.size() && std::is_sorted(order.begin(), order.end(), lowest);
  if (!inPlace) {
    std::sort(order.begin(), order.end(), lowest);
    std::deque<WifiNetwork> next;
    for (WifiNetwork* n : order) next.push_back(std::move(*n));
    networks.swap(next);
    for (WifiNetwork& n : networks)
      for (Id id : n.towers) relabel(f, id, &n);
  }
  for (WifiNetwork& n : networks) {
    n.signals.clear();
    n.nextSignals.clear();
    n.panels.clear();
    n.participants.clear();
  }
  for (auto [id, p] : s.pools.controlPanels.each()) {
    auto at = f.panelAt.find(id);
    p.tower = at == f.panelAt.end() ? 0 : at->second.tower;
    p.wifiNetwork = p.tower ? f.towerAt.at(p.tower).network : Handle<WifiNetwork>();
    if (!p.wifiNetwork) continue;
    WifiNetwork& n = *p.wifiNetwork;
    n.panels.push(id);
    // The sums of this tick went with the old networks; the panels' own
    // records of their sends put them back.
    for (auto e : p.wifiPub.each()) addWrapping(n.nextSignals[e.key], e.val);
    if (!p.wifiPub.empty()) n.participants.insert(id);
  }
  f.networks = networks.size();
  f.first = networks.empty() ? nullptr : &networks.front();
}

}  // namespace

bool WifiSite::reaches(P2 p) const {
  fixed dx = p.x - centre.x, dy = p.y - centre.y;
  if (dx >= reach || -dx >= reach || dy >= reach || -dy >= reach) return false;
  return distanceSquared(centre, p).raw_value() < geometry_detail::square(reach.raw_value());
}

void wifiFromScratch(Surface& s) {
  TraceGuard _trace;
  WifiField& f = s.indexes.wifiField;
  uint64_t tests = f.pairTests;
  f = WifiField();
  f.pairTests = tests;
  s.rebuild.wifiWhole = false;
  s.rebuild.wifiChanged.clear();
  // Towers and panels left out below (those being removed) must not keep
  // handles into the networks about to go.
  for (WifiTowerRecord& t : s.pools.wifiTowers.vals()) {
    t.network = {};
    t.links = {};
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
  for (uint32_t i = 0; i < towers.size(); i++) towers[i].slot = i;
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

  // For each bucket, the buckets any of its towers may link into, each
  // marked when every pair of towers across the two surely links. Found
  // once per bucket.
  struct Near {
    const std::vector<WifiSite>* sites;
    bool all;
  };
  std::unordered_map<uint64_t, Span> spans;
  for (auto& [key, sites] : f.towers) spans.emplace(key, Span(sites));
  std::unordered_map<uint64_t, std::vector<Near>> near;
  for (auto& [key, sites] : f.towers) {
    const Span& a = spans.at(key);
    fixed r = a.most + std::max({abs(a.centre.min.x - a.pos.max.x), abs(a.centre.max.x - a.pos.min.x),
                                 abs(a.centre.min.y - a.pos.max.y), abs(a.centre.max.y - a.pos.min.y)});
    P2 middle((a.pos.min.x + a.pos.max.x) / 2, (a.pos.min.y + a.pos.max.y) / 2);
    fixed half = std::max(a.pos.max.x - a.pos.min.x, a.pos.max.y - a.pos.min.y) / 2 + fixed::from_raw_value(1);
    std::vector<Near>& list = near[key];
    eachBucket(f, f.towers, middle, r + half, [&](const std::vector<WifiSite>& v) {
      const Span& b = spans.at(keyOf(f, v[0].pos));
      if (noneReach(a, b) || noneReach(b, a)) return;
      list.push_back({&v, allReach(a, b) && allReach(b, a)});
    });
  }
  // Every tower links to the towers in mutual reach. The links are counted
  // first so that each list is made at its size; then each tower enters
  // itself into its partners' lists, in ascending id, so they come sorted.
  auto partners = [&](const WifiSite& a, auto&& some, auto&& all) {
    for (const Near& n : near.at(keyOf(f, a.pos))) {
      if (n.all) {
        all(*n.sites);
        continue;
      }
      f.pairTests += n.sites->size();
      for (const WifiSite& b : *n.sites)
        if (b.id != a.id && linked(a, b)) some(b);
    }
  };
  std::vector<uint32_t> counts(towers.size());
  for (const WifiSite& a : towers)
    partners(
        a, [&](const WifiSite&) { counts[a.slot]++; },
        [&](const std::vector<WifiSite>& sites) {
          counts[a.slot] += uint32_t(sites.size() - (keyOf(f, sites[0].pos) == keyOf(f, a.pos)));
        });
  std::vector<Id*> tails(towers.size());
  for (const WifiSite& a : towers) tails[a.slot] = a.record->links.fill(counts[a.slot]).data();
  for (const WifiSite& a : towers)
    partners(
        a, [&](const WifiSite& b) { *tails[b.slot]++ = a.id; },
        [&](const std::vector<WifiSite>& sites) {
          for (const WifiSite& b : sites)
            if (b.id != a.id) *tails[b.slot]++ = a.id;
        });

  // One network per group of linked towers, in the order of their lowest
  // ids. The fill marks towers by their place in the list.
  Id top = 0;
  for (const WifiSite& t : towers) top = std::max(top, t.id);
  std::vector<uint32_t> slot(towers.empty() ? 0 : size_t(top) + 1, 0);
  for (uint32_t i = 0; i < towers.size(); i++) slot[towers[i].id] = i;
  std::vector<bool> seen(towers.size());
  std::vector<uint32_t> pending;
  std::vector<Id> group;
  for (uint32_t first = 0; first < towers.size(); first++) {
    if (seen[first]) continue;
    WifiNetwork& network = s.indexes.wifiNetworks.emplace_back();
    group.clear();
    seen[first] = true;
    pending.assign(1, first);
    while (!pending.empty()) {
      const WifiSite& t = towers[pending.back()];
      pending.pop_back();
      group.push_back(t.id);
      for (Id next : t.record->links)
        if (!seen[slot[next]]) {
          seen[slot[next]] = true;
          pending.push_back(slot[next]);
        }
    }
    std::sort(group.begin(), group.end());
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
  // Panels of a bucket share the buckets of towers that may cover them.
  std::unordered_map<uint64_t, Buckets> cover;
  const fixed side = fixed::from_raw_value(int64_t(1) << f.shift);
  for (ControlPanel& p : panels) {
    Id id = p.hentity->id;
    const P2 at = p.hentity->pos;
    auto [list, made] = cover.try_emplace(keyOf(f, at));
    if (made) {
      P2 corner(fixed::from_raw_value(bucketOf(f, at.x) << f.shift), fixed::from_raw_value(bucketOf(f, at.y) << f.shift));
      list->second = coverOf(f, corner + P2(side / 2, side / 2), side / 2);
    }
    Id tower = nearestTower(f, list->second, at);
    f.panelAt.at(id).tower = tower;
    if (tower) f.towerAt.at(tower).record->panels.push(id);
  }
  scanAdjacent(s, panels);
  settle(s);
}

void wifiStep(Surface& s) {
  TraceGuard _trace;
  WifiField& f = s.indexes.wifiField;
  vset<Id> changed = std::move(s.rebuild.wifiChanged);
  s.rebuild.wifiChanged.clear();

  // What stands now against what stood at the last rebuild: a tower or
  // panel marked for removal, or its record made anew, counts as changed.
  for (auto [id, t] : s.pools.wifiTowers.each()) {
    Entity e = s.find(id);
    auto at = f.towerAt.find(id);
    bool standing = e && e.hentity->state == Extant, was = at != f.towerAt.end();
    if (standing != was || (was && (at->second.pos != e.hentity->pos || at->second.record != &t || !t.network)))
      changed.push(id);
  }
  for (auto [id, p] : s.pools.controlPanels.each()) {
    Entity e = s.find(id);
    auto at = f.panelAt.find(id);
    bool standing = e && e.hentity->state == Extant, was = at != f.panelAt.end();
    if (standing != was || (was && (at->second.pos != e.hentity->pos || at->second.record != &p))) changed.push(id);
  }
  for (auto& [id, t] : f.towerAt)
    if (!s.pools.wifiTowers.find(id)) changed.push(id);
  for (auto& [id, p] : f.panelAt)
    if (!s.pools.controlPanels.find(id)) changed.push(id);
  changed.stroke();

  // Out first, all of them, so no record of a destroyed tower is touched.
  struct Gone {
    WifiSite site;
    Handle<WifiNetwork> network;
  };
  std::vector<Gone> gone;
  std::vector<std::pair<Id, Id>> gonePanels;  // panel, its tower
  for (Id id : changed) {
    if (auto at = f.towerAt.find(id); at != f.towerAt.end()) {
      auto& sites = f.towers[keyOf(f, at->second.pos)];
      auto site = std::find_if(sites.begin(), sites.end(), [id](const WifiSite& t) { return t.id == id; });
      if (site != sites.end()) gone.push_back({*site, at->second.network});
      eraseFrom(f, f.towers, at->second.pos, id);
      f.towerAt.erase(at);
    }
    if (auto at = f.panelAt.find(id); at != f.panelAt.end()) {
      gonePanels.emplace_back(id, at->second.tower);
      eraseFrom(f, f.panels, at->second.pos, id);
      f.panelAt.erase(at);
    }
    if (WifiTowerRecord* t = s.pools.wifiTowers.find(id)) {
      t->network = {};
      t->links.clear();
      t->panels.clear();
    }
    if (ControlPanelRecord* p = s.pools.controlPanels.find(id)) {
      p->wifiNetwork = {};
      p->tower = 0;
    }
  }
  for (auto [panel, tower] : gonePanels)
    if (auto at = f.towerAt.find(tower); at != f.towerAt.end()) at->second.record->panels.erase(panel);

  // The partners of each tower gone drop it; its network may have come
  // apart between them. Its panels look for another tower.
  std::unordered_map<WifiNetwork*, std::vector<Id>> parted;
  std::unordered_set<Id> orphans;
  for (const Gone& g : gone) {
    WifiNetwork* network = g.network.ptr;
    if (network) network->towers.erase(g.site.id);
    std::vector<Id>& partners = parted[network];
    eachBucket(f, f.towers, g.site.centre, g.site.reach, [&](std::vector<WifiSite>& sites) {
      f.pairTests += sites.size();
      for (WifiSite& b : sites)
        if (linked(g.site, b)) {
          b.record->links.erase(g.site.id);
          partners.push_back(b.id);
        }
    });
    eachBucket(f, f.panels, g.site.centre, g.site.reach, [&](std::vector<PanelSite>& sites) {
      for (PanelSite& p : sites)
        if (WifiField::Panel& at = f.panelAt.at(p.id); at.tower == g.site.id) {
          at.tower = 0;
          orphans.insert(p.id);
        }
    });
  }
  for (auto& [network, partners] : parted) {
    if (!network || network->towers.empty() || partners.empty()) continue;
    std::sort(partners.begin(), partners.end());
    partners.erase(std::unique(partners.begin(), partners.end()), partners.end());
    if (joined(f, partners)) continue;
    // Apart: the group of its lowest tower keeps the network.
    std::vector<Id> all(network->towers.begin(), network->towers.end());
    std::unordered_set<Id> seen;
    bool kept = false;
    for (Id id : all) {
      if (seen.count(id)) continue;
      std::vector<Id> group = flood(f, id, seen);
      WifiNetwork* into = kept ? &s.indexes.wifiNetworks.emplace_back() : network;
      kept = true;
      assign(into->towers, group);
      for (Id t : group) relabel(f, t, into);
    }
  }

  // In: each tower placed links to those in mutual reach, and the networks
  // it touches become one, the smaller poured into the larger.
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
  std::unordered_set<Id> fresh;
  for (const WifiSite& t : placed) fresh.insert(t.id);
  std::unordered_map<WifiNetwork*, std::vector<Id>> joining;
  auto sizeOf = [&](WifiNetwork* n) {
    auto at = joining.find(n);
    return n->towers.size() + (at == joining.end() ? 0 : at->second.size());
  };
  std::vector<Id> partners;
  std::vector<WifiNetwork*> touched;
  for (const WifiSite& x : placed) {
    partners.clear();
    eachBucket(f, f.towers, x.centre, x.reach, [&](std::vector<WifiSite>& sites) {
      f.pairTests += sites.size();
      for (WifiSite& b : sites)
        if (b.id != x.id && linked(x, b)) partners.push_back(b.id);
    });
    std::sort(partners.begin(), partners.end());
    assign(x.record->links, partners);
    touched.clear();
    for (Id id : partners) {
      WifiField::Tower& b = f.towerAt.at(id);
      if (!fresh.count(id)) b.record->links.insert(x.id);
      if (b.network && std::find(touched.begin(), touched.end(), b.network.ptr) == touched.end())
        touched.push_back(b.network.ptr);
    }
    WifiNetwork* into = touched.empty() ? &s.indexes.wifiNetworks.emplace_back() : touched[0];
    for (WifiNetwork* n : touched)
      if (sizeOf(n) > sizeOf(into)) into = n;
    std::vector<Id>& joins = joining[into];
    for (WifiNetwork* n : touched) {
      if (n == into) continue;
      for (Id id : n->towers) {
        relabel(f, id, into);
        joins.push_back(id);
      }
      n->towers.clear();
      if (auto at = joining.find(n); at != joining.end()) {
        for (Id id : at->second) {
          relabel(f, id, into);
          joins.push_back(id);
        }
        at->second.clear();
      }
    }
    relabel(f, x.id, into);
    joins.push_back(x.id);
  }
  for (auto& [network, joins] : joining) {
    if (joins.empty()) continue;
    joins.insert(joins.end(), network->towers.begin(), network->towers.end());
    std::sort(joins.begin(), joins.end());
    assign(network->towers, joins);
  }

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
    if (auto at = f.panelAt.find(id); at != f.panelAt.end())
      nearer[id] = nearestTower(f, coverOf(f, at->second.pos), at->second.pos);
  std::vector<std::pair<Id, Id>> joins;  // tower, panel
  for (auto [panel, tower] : nearer) {
    WifiField::Panel& p = f.panelAt.at(panel);
    if (p.tower == tower) continue;
    if (p.tower) f.towerAt.at(p.tower).record->panels.erase(panel);
    p.tower = tower;
    if (tower) joins.emplace_back(tower, panel);
  }
  std::sort(joins.begin(), joins.end());
  for (auto [tower, panel] : joins) {
    vset<Id>& panels = f.towerAt.at(tower).record->panels;
    if (panels.empty() || panels.span().back() < panel)
      panels.push(panel);
    else
      panels.insert(panel);
  }

  // The panels placed or moved look at what stands beside them now.
  std::vector<ControlPanel> rescan;
  for (Id id : changed)
    if (f.panelAt.count(id)) rescan.push_back(s.find(id).controlPanel());
  if (!rescan.empty()) scanAdjacent(s, rescan);
  settle(s);
}
