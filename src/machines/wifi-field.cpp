#include "machines/wifi-field.h"

#include <algorithm>
#include <numeric>
#include <type_traits>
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

// The towers of the buckets keyed, grouped by links: each group ascending,
// the groups in the order of their lowest ids. Two buckets whose towers
// surely all link join in one step and two that surely do not are passed
// over; only the towers of the other pairs are tested one pair at a time,
// and not a pair already joined. In a packed field nearly every pair of
// buckets is settled whole.
std::vector<std::vector<Id>> linkedGroups(WifiField& f, const std::vector<uint64_t>& keys) {
  std::unordered_map<uint64_t, uint32_t> number;
  number.reserve(keys.size());
  std::vector<const std::vector<WifiSite>*> buckets;
  std::vector<uint32_t> start;
  uint32_t n = 0;
  for (uint64_t key : keys) {
    auto it = f.towers.find(key);
    if (it == f.towers.end() || !number.emplace(key, uint32_t(buckets.size())).second) continue;
    buckets.push_back(&it->second);
    start.push_back(n);
    n += uint32_t(it->second.size());
  }
  std::vector<Span> spans;
  spans.reserve(buckets.size());
  for (const std::vector<WifiSite>* sites : buckets) spans.emplace_back(*sites);

  std::vector<uint32_t> parent(n);
  std::iota(parent.begin(), parent.end(), 0u);
  auto root = [&](uint32_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  };
  auto unite = [&](uint32_t a, uint32_t b) {
    a = root(a);
    b = root(b);
    if (a == b) return false;
    parent[std::max(a, b)] = std::min(a, b);
    return true;
  };

  // A bucket is whole when its towers surely all link among themselves, or
  // all link to every tower of another bucket and so to one another
  // through it.
  std::vector<bool> whole(buckets.size());
  std::vector<std::pair<uint32_t, uint32_t>> some;
  for (uint32_t i = 0; i < buckets.size(); i++) {
    const Span& a = spans[i];
    if (buckets[i]->size() == 1 || allReach(a, a))
      whole[i] = true;
    else
      some.emplace_back(i, i);
    fixed r = a.most + std::max({abs(a.centre.min.x - a.pos.max.x), abs(a.centre.max.x - a.pos.min.x),
                                 abs(a.centre.min.y - a.pos.max.y), abs(a.centre.max.y - a.pos.min.y)});
    P2 middle((a.pos.min.x + a.pos.max.x) / 2, (a.pos.min.y + a.pos.max.y) / 2);
    fixed half = std::max(a.pos.max.x - a.pos.min.x, a.pos.max.y - a.pos.min.y) / 2 + fixed::from_raw_value(1);
    // Each pair once, from its lower number: a pair with a link is found
    // from both sides.
    eachBucket(f, f.towers, middle, r + half, [&](const std::vector<WifiSite>& v) {
      auto it = number.find(keyOf(f, v[0].pos));
      if (it == number.end() || it->second <= i) return;
      const uint32_t j = it->second;
      const Span& b = spans[j];
      if (noneReach(a, b) || noneReach(b, a)) return;
      if (allReach(a, b) && allReach(b, a)) {
        whole[i] = whole[j] = true;
        unite(start[i], start[j]);
      } else {
        some.emplace_back(i, j);
      }
    });
  }
  for (uint32_t i = 0; i < buckets.size(); i++)
    if (whole[i])
      for (uint32_t k = 1; k < buckets[i]->size(); k++) unite(start[i], start[i] + k);
  for (auto [i, j] : some) {
    const bool both = whole[i] && whole[j];
    if (both && root(start[i]) == root(start[j])) continue;
    const std::vector<WifiSite>& a = *buckets[i];
    const std::vector<WifiSite>& b = *buckets[j];
    bool done = false;
    for (uint32_t x = 0; x < a.size() && !done; x++)
      for (uint32_t y = i == j ? x + 1 : 0; y < b.size(); y++) {
        if (root(start[i] + x) == root(start[j] + y)) continue;
        f.pairTests++;
        // Two whole buckets need one link between them.
        if (linked(a[x], b[y]) && unite(start[i] + x, start[j] + y) && both) {
          done = true;
          break;
        }
      }
  }

  std::vector<std::pair<Id, uint32_t>> byId;  // tower, its group's root
  byId.reserve(n);
  for (uint32_t i = 0; i < buckets.size(); i++)
    for (uint32_t k = 0; k < buckets[i]->size(); k++) byId.emplace_back((*buckets[i])[k].id, root(start[i] + k));
  std::sort(byId.begin(), byId.end());
  std::unordered_map<uint32_t, uint32_t> groupOf;
  std::vector<std::vector<Id>> groups;
  for (auto [id, r] : byId) {
    auto [at, made] = groupOf.try_emplace(r, uint32_t(groups.size()));
    if (made) groups.emplace_back();
    groups[at->second].push_back(id);
  }
  return groups;
}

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

// A search for where a network came apart, over cells of buckets: its
// towers are grouped by union-find as the cells are taken in, and a cell
// whose towers surely all link with another's joins it in one step, so a
// packed block is crossed a cell at a time, not a tower at a time. Each
// group keeps the cells of its towers not yet looked round (expanded); a
// group with none left is all its towers link to.
struct SplitSearch {
  static constexpr uint32_t none = ~0u;
  struct Cell {
    uint32_t start, count;  // its towers among sites
    Span span;
    bool expanded = false, unified = false;
  };

  WifiField& f;
  int grow = 0;  // a cell is 2^grow buckets square
  uint64_t work = 0;
  std::unordered_map<uint64_t, uint32_t> number;  // cell key, its cell or none
  std::vector<Cell> cells;
  std::vector<const WifiSite*> sites;
  std::vector<uint32_t> parent;
  // Each group's cells to expand, a list of entries (cell, next) by root,
  // so that two lists join in one step.
  std::vector<uint32_t> head, tail;
  std::vector<std::pair<uint32_t, uint32_t>> entries;

  explicit SplitSearch(WifiField& field) : f(field) {
    // Cells as wide as they can be while the towers of one likely all
    // link: a side to 5/8 of the widest reach, its diagonal within it. A
    // packed block is crossed in few.
    while (grow < 3 && (int64_t(16) << (f.shift + grow)) <= 5 * f.widest.raw_value()) grow++;
  }

  uint32_t root(uint32_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  }
  bool unite(uint32_t a, uint32_t b) {
    a = root(a);
    b = root(b);
    if (a == b) return false;
    if (b < a) std::swap(a, b);
    parent[b] = a;
    if (head[b] != none) {
      if (head[a] == none)
        head[a] = head[b];
      else
        entries[tail[a]].second = head[b];
      tail[a] = tail[b];
    }
    head[b] = tail[b] = none;
    return true;
  }
  // The next cell of the group at root r still to expand; none when it
  // has none. Cells expanded meanwhile are dropped.
  uint32_t peek(uint32_t r) {
    while (head[r] != none && cells[entries[head[r]].first].expanded) head[r] = entries[head[r]].second;
    return head[r] == none ? none : entries[head[r]].first;
  }

  uint64_t cellKey(P2 p) const {
    return keyOf(p.x.raw_value() >> (f.shift + grow), p.y.raw_value() >> (f.shift + grow));
  }

  // The cell of the key, its towers taken in; none when it holds none.
  uint32_t cellAt(uint64_t key) {
    auto [at, fresh] = number.try_emplace(key, none);
    if (!fresh) return at->second;
    const int64_t cx = int32_t(uint32_t(key >> 32)), cy = int32_t(uint32_t(key));
    const uint32_t start = uint32_t(sites.size());
    for (int64_t by = cy << grow; by < (cy + 1) << grow; by++)
      for (int64_t bx = cx << grow; bx < (cx + 1) << grow; bx++)
        if (auto it = f.towers.find(keyOf(bx, by)); it != f.towers.end())
          for (const WifiSite& t : it->second) sites.push_back(&t);
    const uint32_t count = uint32_t(sites.size()) - start;
    if (!count) return none;
    const uint32_t c = uint32_t(cells.size());
    at->second = c;
    Span span(*sites[start]);
    for (uint32_t k = start; k < start + count; k++) {
      span.add(*sites[k]);
      parent.push_back(k);
      head.push_back(uint32_t(entries.size()));
      tail.push_back(uint32_t(entries.size()));
      entries.emplace_back(c, none);
    }
    work += count;
    cells.push_back({start, count, span});
    if (count == 1 || allReach(span, span)) unify(c);
    return c;
  }

  void unify(uint32_t c) {
    Cell& cell = cells[c];
    for (uint32_t k = 1; k < cell.count; k++) unite(cell.start, cell.start + k);
    work += cell.count;
    cell.unified = true;
  }
  bool unified(uint32_t c) {
    Cell& cell = cells[c];
    if (cell.unified) return true;
    const uint32_t r = root(cell.start);
    for (uint32_t k = 1; k < cell.count; k++)
      if (root(cell.start + k) != r) return false;
    return cell.unified = true;
  }

  // Unites every linked pair of towers of cells a and b, whose towers
  // reach some of each other's.
  void linkSome(uint32_t a, uint32_t b) {
    const Cell &ca = cells[a], &cb = cells[b];
    if (a == b && unified(a)) return;
    if (a != b && unified(a) && unified(b)) {
      if (root(ca.start) == root(cb.start)) return;
      // One link joins them: a tower reaching all of b and all of b
      // reaching it links with any; one reaching none, with none.
      for (uint32_t x = ca.start; x < ca.start + ca.count; x++) {
        const WifiSite& t = *sites[x];
        Span one(t);
        work++;
        if (noneReach(one, cb.span) || noneReach(cb.span, one)) continue;
        if (allReach(one, cb.span) && allReach(cb.span, one)) {
          unite(x, cb.start);
          return;
        }
        for (uint32_t y = cb.start; y < cb.start + cb.count; y++) {
          work++;
          f.pairTests++;
          if (linked(t, *sites[y])) {
            unite(x, y);
            return;
          }
        }
      }
      return;
    }
    for (uint32_t x = ca.start; x < ca.start + ca.count; x++)
      for (uint32_t y = a == b ? x + 1 : cb.start; y < cb.start + cb.count; y++) {
        if (root(x) == root(y)) continue;
        work++;
        f.pairTests++;
        if (linked(*sites[x], *sites[y])) unite(x, y);
      }
  }

  // Every link of the cell's towers with those round it is followed.
  void expand(uint32_t c) {
    cells[c].expanded = true;
    const Span a = cells[c].span;
    const P2 lo(a.centre.min.x - a.most, a.centre.min.y - a.most), hi(a.centre.max.x + a.most, a.centre.max.y + a.most);
    const int sh = f.shift + grow;
    const int64_t x0 = lo.x.raw_value() >> sh, x1 = hi.x.raw_value() >> sh, y0 = lo.y.raw_value() >> sh,
                  y1 = hi.y.raw_value() >> sh;
    std::vector<uint64_t> keys;
    if (uint64_t(x1 - x0 + 1) * uint64_t(y1 - y0 + 1) > f.towers.size()) {
      // A reach wider than the field holds cells: the field's own buckets.
      for (auto& [key, towers] : f.towers) {
        const int64_t bx = int32_t(uint32_t(key >> 32)) >> grow, by = int32_t(uint32_t(key)) >> grow;
        if (x0 <= bx && bx <= x1 && y0 <= by && by <= y1) keys.push_back(keyOf(bx, by));
      }
      std::sort(keys.begin(), keys.end());
      keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    } else {
      for (int64_t y = y0; y <= y1; y++)
        for (int64_t x = x0; x <= x1; x++) keys.push_back(keyOf(x, y));
    }
    // Cells wholly linked first: they join most of what is round a packed
    // cell before any tower is tested.
    std::vector<uint32_t> some;
    for (uint64_t key : keys) {
      const uint32_t d = cellAt(key);
      work++;
      if (d == none || (d != c && cells[d].expanded)) continue;
      const Span& b = cells[d].span;
      if (noneReach(a, b) || noneReach(b, a)) continue;
      if (allReach(a, b) && allReach(b, a)) {
        if (!cells[c].unified) unify(c);
        if (!cells[d].unified) unify(d);
        unite(cells[c].start, cells[d].start);
      } else {
        some.push_back(d);
      }
    }
    for (uint32_t d : some) linkSome(c, d);
  }
};

// The towers of a network that no longer all link after some of its towers
// went, found from the towers that linked to those gone: empty while they
// all still link, else the groups they fell apart into but the one that
// keeps the network. Every group holds one of those partners, so a search
// from each of them at once, a cell at a time, joining searches as they
// meet, ends when one is left, or when all but one have run out: those are
// the groups apart, found for about what their own cells cost. A search
// that grows too dear gives way to grouping the network's buckets afresh.
std::vector<std::vector<Id>> fallenApart(WifiField& f, const WifiNetwork& network, const std::vector<Id>& sources) {
  if (sources.size() < 2) return {};
  SplitSearch search(f);
  std::vector<uint32_t> live;
  for (Id id : sources) {
    const WifiSite* t = siteAt(f, id);
    const SplitSearch::Cell& cell = search.cells[search.cellAt(search.cellKey(t->pos))];
    for (uint32_t k = cell.start; k < cell.start + cell.count; k++)
      if (search.sites[k] == t) live.push_back(k);
  }
  std::vector<uint32_t> open;
  bool tooDear = false;
  for (;;) {
    for (uint32_t& x : live) x = search.root(x);
    std::sort(live.begin(), live.end());
    live.erase(std::unique(live.begin(), live.end()), live.end());
    if (live.size() == 1) return {};
    open.clear();
    for (uint32_t r : live)
      if (search.peek(r) != SplitSearch::none) open.push_back(r);
    if (open.size() <= 1) break;
    if (search.work > f.searchTests) {
      tooDear = true;
      break;
    }
    // A cell for each search in turn, so none runs far ahead of another.
    for (uint32_t r : open)
      if (uint32_t c = search.peek(search.root(r)); c != SplitSearch::none) search.expand(c);
  }

  std::vector<std::vector<Id>> groups;
  if (tooDear) {
    std::vector<uint64_t> keys;
    keys.reserve(network.towers.size());
    for (Id id : network.towers) keys.push_back(keyOf(f, f.towerAt.at(id).pos));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    // The buckets may hold towers of other networks, which link to none
    // of this one's.
    for (std::vector<Id>& g : linkedGroups(f, keys))
      if (f.towerAt.at(g[0]).network.ptr == &network) groups.push_back(std::move(g));
  } else {
    // The searches run out hold all their towers link to; the one still
    // going, the network's towers less theirs.
    std::unordered_map<uint32_t, uint32_t> groupOf;
    for (uint32_t r : live)
      if (std::find(open.begin(), open.end(), r) == open.end()) {
        groupOf.emplace(r, uint32_t(groups.size()));
        groups.emplace_back();
      }
    for (uint32_t x = 0; x < search.sites.size(); x++)
      if (auto at = groupOf.find(search.root(x)); at != groupOf.end()) groups[at->second].push_back(search.sites[x]->id);
    for (std::vector<Id>& g : groups) std::sort(g.begin(), g.end());
    const bool lowestOut = std::any_of(groups.begin(), groups.end(),
                                       [&](const std::vector<Id>& g) { return g[0] == network.towers.front(); });
    if (!open.empty() && !lowestOut) return groups;
    if (!open.empty()) {
      std::vector<Id> apart, rest;
      for (const std::vector<Id>& g : groups) apart.insert(apart.end(), g.begin(), g.end());
      std::sort(apart.begin(), apart.end());
      std::set_difference(network.towers.begin(), network.towers.end(), apart.begin(), apart.end(),
                          std::back_inserter(rest));
      groups.push_back(std::move(rest));
    }
  }
  // The group of the lowest tower keeps the network, which keeps its place
  // among the others: any other would move it, and every tower of a
  // network moved is relabelled.
  std::erase_if(groups, [&](const std::vector<Id>& g) { return g[0] == network.towers.front(); });
  return groups;
}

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

bool WifiSite::reaches(P2 p) const {
  fixed dx = p.x - centre.x, dy = p.y - centre.y;
  if (dx >= reach || -dx >= reach || dy >= reach || -dy >= reach) return false;
  return distanceSquared(centre, p).raw_value() < geometry_detail::square(reach.raw_value());
}

std::vector<Id> wifiLinks(const Surface& s, Id tower) {
  const WifiField& f = s.indexes.wifiField;
  std::vector<Id> out;
  if (const WifiSite* t = siteAt(f, tower)) eachPartner(f, *t, [&](const WifiSite& b) { out.push_back(b.id); });
  std::sort(out.begin(), out.end());
  return out;
}

void wifiFromScratch(Surface& s) {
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
