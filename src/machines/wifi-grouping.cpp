// A load's grouping of the wifi towers into networks, bucket pair by
// bucket pair.

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <utility>

#include "machines/wifi-buckets.h"

namespace wifi_detail {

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

}  // namespace wifi_detail
