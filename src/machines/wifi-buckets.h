#pragma once
// The buckets of a wifi field as its grouping, its split search and its
// rebuild share them: finding, placing and spanning the towers of a bucket.

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "machines/wifi-field.h"
#include "world/entity.h"

namespace wifi_detail {

inline int64_t bucketOf(const WifiField& f, fixed v) { return v.raw_value() >> f.shift; }
inline uint64_t keyOf(int64_t bx, int64_t by) { return (uint64_t(uint32_t(int32_t(bx))) << 32) | uint32_t(int32_t(by)); }
inline uint64_t keyOf(const WifiField& f, P2 p) { return keyOf(bucketOf(f, p.x), bucketOf(f, p.y)); }

// f with every bucket of the grid meeting the square of half side r round
// c. A square wider than the grid holds buckets walks the grid instead.
template <typename Grid, typename F>
void eachBucket(const WifiField& field, Grid& grid, P2 c, fixed r, F&& f) {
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

inline bool linked(const WifiSite& a, const WifiSite& b) { return a.reaches(b.pos) && b.reaches(a.pos); }

WifiSite siteOf(const Entity& e, WifiTowerRecord* record);
void addTower(WifiField& f, const WifiSite& t);
void addPanel(WifiField& f, Id id, P2 pos, ControlPanelRecord* record);
const WifiSite* siteAt(const WifiField& f, Id id);

// visit with every tower in mutual reach of t, found through the buckets in
// its reach. The field's count of tests grows unless it is only read.
template <typename Field, typename F>
void eachPartner(Field& f, const WifiSite& t, F&& visit) {
  eachBucket(f, f.towers, t.centre, t.reach, [&](const std::vector<WifiSite>& sites) {
    if constexpr (!std::is_const_v<Field>) f.pairTests += sites.size();
    for (const WifiSite& b : sites)
      if (b.id != t.id && linked(t, b)) visit(b);
  });
}

using Buckets = std::vector<const std::vector<WifiSite>*>;

// The buckets of towers round one bucket, ring by ring as far as asked:
// ring r holds those r buckets away along one axis or both.
struct Rings {
  int64_t bx = 0, by = 0;
  std::vector<Buckets> rings;
};

// The tower a panel at p joins; 0 when none covers it.
Id nearestTower(WifiField& f, Rings& rings, P2 p);
Rings ringsAt(const WifiField& f, P2 p);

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

  explicit Span(const WifiSite& t) : pos(t.pos), centre(t.centre), least(t.reach), most(t.reach) {}
  explicit Span(const std::vector<WifiSite>& sites) : Span(sites[0]) {
    for (const WifiSite& t : sites) add(t);
  }
  void add(const WifiSite& t) {
    pos.add(t.pos);
    centre.add(t.centre);
    least = std::min(least, t.reach);
    most = std::max(most, t.reach);
  }
};

inline __int128 squared(int64_t dx, int64_t dy) { return __int128(dx) * dx + __int128(dy) * dy; }

// The farthest and nearest two points of the boxes lie apart, squared, raw.
inline __int128 farthest(const Rect& a, const Rect& b) {
  auto across = [](fixed amin, fixed amax, fixed bmin, fixed bmax) {
    return std::max((amax - bmin).raw_value(), (bmax - amin).raw_value());
  };
  return squared(across(a.min.x, a.max.x, b.min.x, b.max.x), across(a.min.y, a.max.y, b.min.y, b.max.y));
}
inline __int128 nearest(const Rect& a, const Rect& b) {
  auto gap = [](fixed amin, fixed amax, fixed bmin, fixed bmax) {
    return std::max<int64_t>({0, (bmin - amax).raw_value(), (amin - bmax).raw_value()});
  };
  return squared(gap(a.min.x, a.max.x, b.min.x, b.max.x), gap(a.min.y, a.max.y, b.min.y, b.max.y));
}

// Whether every tower of a surely reaches every place of b, or surely
// none. The reach test squares with rounding, within a unit of the last
// place each way; the margin covers it.
const __int128 margin = __int128(1) << 17;
inline bool allReach(const Span& a, const Span& b) {
  return farthest(a.centre, b.pos) + margin < __int128(a.least.raw_value()) * a.least.raw_value();
}
inline bool noneReach(const Span& a, const Span& b) {
  return nearest(a.centre, b.pos) > __int128(a.most.raw_value()) * a.most.raw_value() + margin;
}

// The towers of the buckets keyed, grouped by links.
std::vector<std::vector<Id>> linkedGroups(WifiField& f, const std::vector<uint64_t>& keys);
// The groups a network fell apart into when towers linked to the sources
// went, but the one that keeps the network; empty while it holds together.
std::vector<std::vector<Id>> fallenApart(WifiField& f, const WifiNetwork& network, const std::vector<Id>& sources);

}  // namespace wifi_detail
