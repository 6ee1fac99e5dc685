#include "machines/wifi-field.h"

#include <algorithm>

#include "content/spec.h"
#include "machines/wifi-buckets.h"
#include "world/surface.h"

namespace wifi_detail {

namespace {

const Buckets& ring(const WifiField& f, Rings& rs, size_t r) {
  while (rs.rings.size() <= r) {
    const int64_t k = int64_t(rs.rings.size());
    Buckets& out = rs.rings.emplace_back();
    auto at = [&](int64_t x, int64_t y) {
      if (auto it = f.towers.find(keyOf(x, y)); it != f.towers.end()) out.push_back(&it->second);
    };
    if (k == 0) at(rs.bx, rs.by);
    for (int64_t x = rs.bx - k; k && x <= rs.bx + k; x++) {
      at(x, rs.by - k);
      at(x, rs.by + k);
    }
    for (int64_t y = rs.by - k + 1; k && y < rs.by + k; y++) {
      at(rs.bx - k, y);
      at(rs.bx + k, y);
    }
  }
  return rs.rings[r];
}

}  // namespace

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
  f.panelAt[id] = {pos, record, 0, nullptr};
}

// The tower as the field holds it; null when it holds none of that id.
const WifiSite* siteAt(const WifiField& f, Id id) {
  auto at = f.towerAt.find(id);
  if (at == f.towerAt.end()) return nullptr;
  auto bucket = f.towers.find(keyOf(f, at->second.pos));
  if (bucket == f.towers.end()) return nullptr;
  for (const WifiSite& t : bucket->second)
    if (t.id == id) return &t;
  return nullptr;
}

// The tower a panel at p joins: the nearest covering it, the lower id among
// the nearest; 0 when none covers it. The rings round p's bucket (whose
// rings are given) are searched outward, and not past one beyond which no
// tower can be as near as one found: in a packed field the first two.
Id nearestTower(WifiField& f, Rings& rings, P2 p) {
  Id best = 0;
  fixed128 bestDistance;
  auto consider = [&](const std::vector<WifiSite>& sites) {
    f.pairTests += sites.size();
    for (const WifiSite& t : sites) {
      // Farther than the best is out whether it covers or not.
      fixed128 d = distanceSquared(p, t.pos);
      if ((best && (bestDistance < d || (d == bestDistance && best < t.id))) || !t.reaches(p)) continue;
      best = t.id;
      bestDistance = d;
    }
  };
  // Along either axis a covering tower stands less than the widest reach
  // away, so within this many rings.
  const size_t last = size_t(f.widest.raw_value() >> f.shift) + 1;
  if ((2 * last + 1) * (2 * last + 1) > f.towers.size()) {
    eachBucket(f, f.towers, p, f.widest, consider);
    return best;
  }
  const int64_t x = p.x.raw_value(), y = p.y.raw_value();
  for (size_t r = 0; r <= last; r++) {
    for (const std::vector<WifiSite>* sites : ring(f, rings, r)) consider(*sites);
    // A tower of a further ring stands outside the square of this one, at
    // least as far as its nearest edge; squared as distances are.
    const int64_t k = int64_t(r);
    const int64_t out = std::min({x - ((rings.bx - k) << f.shift), ((rings.bx + k + 1) << f.shift) - x,
                                  y - ((rings.by - k) << f.shift), ((rings.by + k + 1) << f.shift) - y});
    if (best && geometry_detail::square(out) > bestDistance.raw_value()) break;
  }
  return best;
}

Rings ringsAt(const WifiField& f, P2 p) { return {bucketOf(f, p.x), bucketOf(f, p.y), {}}; }

}  // namespace wifi_detail

bool WifiSite::reaches(P2 p) const {
  fixed dx = p.x - centre.x, dy = p.y - centre.y;
  if (dx >= reach || -dx >= reach || dy >= reach || -dy >= reach) return false;
  return distanceSquared(centre, p).raw_value() < geometry_detail::square(reach.raw_value());
}

std::vector<Id> wifiLinks(const Surface& s, Id tower) {
  using namespace wifi_detail;
  const WifiField& f = s.indexes.wifiField;
  std::vector<Id> out;
  if (const WifiSite* t = siteAt(f, tower)) eachPartner(f, *t, [&](const WifiSite& b) { out.push_back(b.id); });
  std::sort(out.begin(), out.end());
  return out;
}
