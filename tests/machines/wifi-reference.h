/*
 * Turns a surface's wifi state into keyed lines of text, so that two accounts of it can be
 * compared as plain maps. One account works out links, networks and each panel's tower again from
 * positions and specs; the other reads what the records and the network list now hold. Both must
 * use the same keys and wording, since a differing character counts as a mismatch. Networks are
 * numbered by position, so their order is compared too, as is the order of ids within a list.
 */
#pragma once
// The wifi rebuild worked out the slow, plain way, every pair of towers
// and every panel against every tower, set beside what the records hold:
// one line per tower, panel and network, in words.

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "content/spec.h"
#include "scripting/panel-neighbours.h"
#include "world/surface.h"

namespace wifiReference {

// An empty list gives "[ ]", text that is also written out by hand where a tower has no links or
// panels.
inline std::string ids(const auto& list) {
  std::ostringstream out;
  out << '[';
  for (auto id : list) out << ' ' << id;
  out << " ]";
  return out.str();
}

// Entries follow the table's own iteration order, so tables with equal sums visited in another
// order give different text.
inline std::string sums(const kvpool<std::string, int>& table) {
  std::ostringstream out;
  for (auto e : table.each()) out << ' ' << e.key << '=' << e.val;
  return out.str();
}

inline bool standing(Surface& s, Id id) {
  Entity e = s.find(id);
  return e && e.hentity->state == Extant;
}

using Lines = std::map<std::string, std::string>;

// What a rebuild from nothing makes of the world as it stands.
inline Lines fromScratch(Surface& s) {
  struct Tower {
    Id id;
    P2 pos;
    Circle disc;
  };
  std::vector<Tower> towers;
  for (auto [id, t] : s.pools.wifiTowers.each())
    if (standing(s, id)) {
      Entity e = s.find(id);
      const Spec& spec = e.spec();
      P2 pos = e.hentity->pos;
      // The disc is centred on the aligned position, while links and panels are tested and
      // measured by the plain one.
      towers.push_back({id, pos, Circle(spec.align(pos), spec.wifiTower.range + fixed::from_raw_value(6554))});
    }
  const size_t n = towers.size();
  std::vector<std::vector<Id>> links(n);
  // A link needs each tower inside the other's disc: with ranges 9 and 20 at distance 15, only one
  // test holds and neither links.
  for (size_t a = 0; a < n; a++)
    for (size_t b = 0; b < n; b++)
      if (a != b && contains(Shape(towers[a].disc), towers[b].pos) && contains(Shape(towers[b].disc), towers[a].pos))
        links[a].push_back(towers[b].id);
  std::map<Id, size_t> index;
  for (size_t i = 0; i < n; i++) index[towers[i].id] = i;
  std::vector<int> network(n, -1);
  int networks = 0;
  // Flood fill from the first tower not yet numbered, so networks are numbered by their earliest
  // tower in pool order.
  for (size_t first = 0; first < n; first++) {
    if (network[first] >= 0) continue;
    std::vector<size_t> pending{first};
    network[first] = networks;
    while (!pending.empty()) {
      size_t at = pending.back();
      pending.pop_back();
      for (Id next : links[at])
        if (network[index[next]] < 0) {
          // Marked when pushed, not when popped, so a tower reached over several links is queued
          // once.
          network[index[next]] = networks;
          pending.push_back(index[next]);
        }
    }
    networks++;
  }
  const size_t count = size_t(networks);
  std::vector<std::vector<Id>> towerPanels(n), netTowers(count), netPanels(count), netSenders(count);
  std::vector<kvpool<std::string, int>> netSums(count);
  // Filled by tower index rather than during the fill, which keeps pool order whatever way the
  // search went.
  for (size_t i = 0; i < n; i++) netTowers[size_t(network[i])].push_back(towers[i].id);
  Lines out;
  for (auto [id, p] : s.pools.controlPanels.each()) {
    std::ostringstream line;
    if (!standing(s, id)) {
      out["panel " + std::to_string(id)] = "tower 0 network -";
      continue;
    }
    P2 at = s.find(id).hentity->pos;
    int best = -1;
    // The nearest tower in reach wins; the strict comparison leaves a tie with the earlier one.
    for (size_t i = 0; i < n; i++)
      if (contains(Shape(towers[i].disc), at) &&
          (best < 0 || distanceSquared(at, towers[i].pos) < distanceSquared(at, towers[size_t(best)].pos)))
        best = int(i);
    if (best < 0) {
      out["panel " + std::to_string(id)] = "tower 0 network -";
      continue;
    }
    size_t net = size_t(network[size_t(best)]);
    towerPanels[size_t(best)].push_back(id);
    netPanels[net].push_back(id);
    // Added unsigned so that overflow wraps instead of being undefined: 2147483647 plus 1 gives
    // -2147483648.
    for (auto e : p.wifiPub.each()) netSums[net][e.key] = int(uint32_t(netSums[net][e.key]) + uint32_t(e.val));
    // A panel counts as a sender for having entries, even if their values add up to zero.
    if (!p.wifiPub.empty()) netSenders[net].push_back(id);
    out["panel " + std::to_string(id)] = "tower " + std::to_string(towers[size_t(best)].id) + " network " +
                                         std::to_string(net);
  }
  // Every pooled tower first gets the unlinked line, as held() reports those not standing too;
  // standing ones are overwritten next.
  for (auto [id, t] : s.pools.wifiTowers.each()) out["tower " + std::to_string(id)] = "network - links [ ] panels [ ]";
  for (size_t i = 0; i < n; i++)
    out["tower " + std::to_string(towers[i].id)] = "network " + std::to_string(network[i]) + " links " +
                                                   ids(links[i]) + " panels " + ids(towerPanels[i]);
  // wifi-edits_test.cpp cuts this line at " senders " to blank what a load drops, so the wording
  // must change in both.
  for (size_t k = 0; k < size_t(networks); k++)
    out["network " + std::to_string(k)] = "towers " + ids(netTowers[k]) + " panels " + ids(netPanels[k]) +
                                          " senders " + ids(netSenders[k]) + " sums" + sums(netSums[k]);
  return out;
}

// What the records and networks hold now.
inline Lines held(Surface& s) {
  std::map<const WifiNetwork*, size_t> place;
  for (const WifiNetwork& n : s.indexes.wifiNetworks) place.emplace(&n, place.size());
  auto networkOf = [&](const Handle<WifiNetwork>& h) {
    if (!h) return std::string("-");
    auto at = place.find(h.ptr);
    // "gone" marks a handle to a network no longer in the list; fromScratch never writes it, so it
    // always shows as a difference.
    return at == place.end() ? std::string("gone") : std::to_string(at->second);
  };
  Lines out;
  for (auto [id, t] : s.pools.wifiTowers.each())
    out["tower " + std::to_string(id)] = "network " + networkOf(t.network) + " links " + ids(wifiLinks(s, id)) +
                                         " panels " +
                                         ids(t.panels);
  for (auto [id, p] : s.pools.controlPanels.each())
    out["panel " + std::to_string(id)] = "tower " + std::to_string(p.tower) + " network " + networkOf(p.wifiNetwork);
  size_t k = 0;
  for (const WifiNetwork& n : s.indexes.wifiNetworks)
    out["network " + std::to_string(k++)] = "towers " + ids(n.towers) + " panels " + ids(n.panels) + " senders " +
                                            ids(n.participants) + " sums" + sums(n.nextSignals);
  return out;
}

// Each standing panel's neighbours against a scan of them all afresh.
inline Lines neighbours(Surface& s, bool afresh) {
  std::vector<ControlPanel> panels;
  for (auto [id, p] : s.pools.controlPanels.each())
    if (standing(s, id)) panels.push_back(s.find(id).controlPanel());
  if (afresh) scanAdjacent(s, panels);
  Lines out;
  // Copied out as text, so a later scan leaves lines already returned unchanged.
  for (ControlPanel& p : panels) out["beside " + std::to_string(p.hentity->id)] = ids(p.record->adjacent);
  return out;
}

}  // namespace wifiReference
