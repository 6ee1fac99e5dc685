// Where a wifi network came apart after some of its towers went, searched
// a cell of buckets at a time.

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <utility>

#include "machines/wifi-buckets.h"

namespace wifi_detail {

namespace {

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

}  // namespace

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

}  // namespace wifi_detail
