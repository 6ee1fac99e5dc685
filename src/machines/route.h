#pragma once
// The monorail's one search: an incremental A* stepped by update(). A derived
// class gives the graph (neighbours and step costs); this owns the nodes, the
// open set and the result. Two departures from the textbook change which
// paths come out: a pending candidate is taken without scanning the open set,
// and a closed node is never reopened.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "foundation/kvset.h"
#include "foundation/vset.h"
#include "geometry/geometry2D.h"

// A rail-building search state: where the track is and which way it runs
// there. Identity is the position alone, so a point reached again from
// another direction is the same node with its first direction.
struct PNode {
  P2 pos;
  P2 dir;
};

// A step's cost in both searches: the distance in thousandths of a unit,
// truncated, so that scores stay 32-bit integers.
inline int32_t stepCost(P2 a, P2 b) { return static_cast<int32_t>((distance(a, b).raw_value() * 1000) >> 16); }

inline bool keyLess(const PNode& a, const PNode& b) { return a.pos < b.pos; }
inline bool keyEqual(const PNode& a, const PNode& b) { return a.pos == b.pos; }

template <typename T>
class PathFinder {
 public:
  struct Node {
    T cell;
    int32_t gScore = INT32_MAX;
    int32_t fScore = INT32_MAX;
    Node* cameFrom = nullptr;
    int32_t nset = 0;  // 0 in no set, 1 open, 2 closed
    uint32_t slot = 0;  // place in the node store, the order of the open set
  };

  enum : int32_t { Unset = 0, Open = 1, Closed = 2 };

  T origin;
  T target;
  std::vector<T> result;
  bool success = false;
  bool done = false;
  bool _init = true;

  PathFinder(T origin_, T target_) : origin(origin_), target(target_) {}
  PathFinder(const PathFinder&) = delete;
  PathFinder& operator=(const PathFinder&) = delete;

  virtual std::span<const T> getNeighbours(T cell) = 0;
  virtual int32_t calcCost(T from, T to) = 0;
  virtual int32_t calcHeuristic(T cell) { return calcCost(cell, target); }
  virtual bool rayCast(T, T) { return false; }
  virtual ~PathFinder() = default;

  // One step: seeds on the first call, then takes one node and either ends
  // on the target or expands it.
  void update();
  // The node of the state, made unreached on first use.
  Node& getNode(T cell);

 protected:
  struct Entry {
    T cell;
    Node* node;
  };

  // Nodes never move while the search lives.
  std::deque<Node> pool;
  kvset<T, Entry> nodes;
  Node* candidate = nullptr;
  // Slots of the open nodes. Ordering by slot is ordering by storage as if
  // the store were one block: creation order, the same on every machine.
  vset<uint32_t> opens;

 private:
  void open(Node& n) {
    n.nset = Open;
    opens.insert(n.slot);
  }
  void finish(Node& reached);
};

template <typename T>
typename PathFinder<T>::Node& PathFinder<T>::getNode(T cell) {
  Entry& e = nodes.insert(cell);
  if (!e.node) {
    Node& n = pool.emplace_back();
    n.cell = cell;
    n.slot = static_cast<uint32_t>(pool.size() - 1);
    e.node = &n;
  }
  return *e.node;
}

template <typename T>
void PathFinder<T>::update() {
  if (_init) {
    Node& start = getNode(origin);
    start.gScore = 0;
    start.fScore = calcHeuristic(origin);
    open(start);
    _init = false;
  }
  if (done) return;

  Node* current = candidate;
  candidate = nullptr;
  if (!current) {
    // The first strictly smallest wins; whatever it displaced is taken next.
    for (uint32_t slot : opens) {
      Node* n = &pool[slot];
      if (!current || n->fScore < current->fScore) {
        if (current) candidate = current;
        current = n;
      }
    }
    if (!current) {
      result.clear();
      done = true;
      success = false;
      return;
    }
  }

  if (keyEqual(current->cell, target)) {
    finish(*current);
    return;
  }

  opens.erase(current->slot);
  current->nset = Closed;
  for (const T& s : getNeighbours(current->cell)) {
    Node& nb = getNode(s);
    if (nb.nset == Closed) continue;
    int32_t t = calcCost(current->cell, nb.cell) + current->gScore;
    // An equal cost keeps the older predecessor.
    if (nb.nset == Open && t >= nb.gScore) continue;
    nb.cameFrom = current;
    nb.gScore = t;
    nb.fScore = t + calcHeuristic(nb.cell);
    open(nb);
    if (candidate ? nb.fScore < candidate->fScore : nb.fScore < current->fScore) candidate = &nb;
  }
}

template <typename T>
void PathFinder<T>::finish(Node& reached) {
  // Straighten where the graph allows a direct run.
  for (Node* n = &reached; n->cameFrom; n = n->cameFrom) {
    while (n->cameFrom->cameFrom && rayCast(n->cell, n->cameFrom->cameFrom->cell)) n->cameFrom = n->cameFrom->cameFrom;
  }
  result.clear();
  for (Node* n = &reached; n->cameFrom; n = n->cameFrom) result.push_back(n->cell);
  std::reverse(result.begin(), result.end());
  done = true;
  success = !result.empty();
}

extern template class PathFinder<uint32_t>;
extern template class PathFinder<PNode>;
