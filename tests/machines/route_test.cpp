#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "machines/route.h"

namespace {

using Ids = std::vector<uint32_t>;

// A small directed graph with given step costs and estimates; it logs the
// order in which nodes are expanded.
struct Graph : PathFinder<uint32_t> {
  std::map<uint32_t, Ids> edges;
  std::map<std::pair<uint32_t, uint32_t>, int32_t> costs;
  std::map<uint32_t, int32_t> estimates;
  Ids expanded;

  Graph(uint32_t from, uint32_t to) : PathFinder(from, to) {}

  std::span<const uint32_t> getNeighbours(uint32_t cell) override {
    expanded.push_back(cell);
    return edges[cell];
  }
  int32_t calcCost(uint32_t from, uint32_t to) override { return costs.at({from, to}); }
  int32_t calcHeuristic(uint32_t cell) override { return estimates[cell]; }

  void edge(uint32_t from, uint32_t to, int32_t cost) {
    edges[from].push_back(to);
    costs[{from, to}] = cost;
  }
  void run() {
    while (!done) update();
  }
};

TEST(PathFinder, FindsThePathWithoutTheOrigin) {
  Graph g(1, 4);
  g.edge(1, 2, 5);
  g.edge(1, 3, 1);
  g.edge(2, 4, 1);
  g.edge(3, 4, 1);
  g.run();
  EXPECT_TRUE(g.success);
  EXPECT_EQ(g.result, (Ids{3, 4}));
}

TEST(PathFinder, OriginAsTargetEndsWithoutAPath) {
  Graph g(7, 7);
  g.update();
  EXPECT_TRUE(g.done);
  EXPECT_FALSE(g.success);
  EXPECT_TRUE(g.result.empty());
  EXPECT_TRUE(g.expanded.empty());
}

TEST(PathFinder, UnreachableTargetEndsWhenNothingIsOpen) {
  Graph g(1, 9);
  g.edge(1, 2, 1);
  g.edge(2, 1, 1);
  g.run();
  EXPECT_FALSE(g.success);
  EXPECT_TRUE(g.result.empty());
  EXPECT_EQ(g.expanded, (Ids{1, 2}));
}

// The scan keeps the first strictly smallest in creation order, and what it
// displaced last (not the runner-up) is taken next without a scan.
TEST(PathFinder, ScanTiesAndThePendingCandidate) {
  Graph g(1, 99);
  g.estimates[1] = 3;  // above nothing it opens, so no candidate at first
  g.edge(1, 20, 10);
  g.edge(1, 10, 10);
  g.edge(1, 30, 5);
  g.edge(1, 40, 7);
  g.run();
  EXPECT_EQ(g.expanded, (Ids{1, 30, 20, 40, 10}));
}

TEST(PathFinder, ANeighbourCheaperThanTheCurrentNodeGoesNext) {
  Graph g(1, 99);
  g.estimates[1] = 50;
  g.edge(1, 2, 60);
  g.edge(1, 3, 61);
  g.edge(1, 4, 20);  // below the current node: taken next without a scan
  g.edge(1, 5, 10);  // below the candidate: replaces it
  g.edge(5, 6, 100);
  g.run();
  EXPECT_EQ(g.expanded, (Ids{1, 5, 4, 2, 3, 6}));
}

TEST(PathFinder, AnEqualCostKeepsTheEarlierPredecessor) {
  for (int32_t via3 : {5, 4}) {
    Graph g(1, 5);
    g.edge(1, 2, 1);
    g.edge(1, 3, 1);
    g.edge(2, 4, 5);
    g.edge(3, 4, via3);
    g.edge(4, 5, 1);
    g.run();
    EXPECT_EQ(g.result, via3 == 5 ? (Ids{2, 4, 5}) : (Ids{3, 4, 5})) << via3;
  }
}

TEST(PathFinder, AClosedNodeIsNeverReopened) {
  Graph g(1, 5);
  g.estimates[3] = 100;  // an overestimate delays the cheap way round
  g.edge(1, 2, 1);
  g.edge(1, 3, 1);
  g.edge(2, 4, 10);
  g.edge(3, 4, 1);
  g.edge(4, 5, 200);
  g.run();
  EXPECT_EQ(g.expanded, (Ids{1, 2, 4, 3}));
  EXPECT_EQ(g.result, (Ids{2, 4, 5}));
}

TEST(PathFinder, AnEndedSearchStaysEnded) {
  Graph g(1, 3);
  g.edge(1, 2, 1);
  g.edge(2, 3, 1);
  g.run();
  Ids result = g.result, expanded = g.expanded;
  g.update();
  g.update();
  EXPECT_TRUE(g.done);
  EXPECT_TRUE(g.success);
  EXPECT_EQ(g.result, result);
  EXPECT_EQ(g.expanded, expanded);
}

struct Points : PathFinder<PNode> {
  using PathFinder::PathFinder;
  std::span<const PNode> getNeighbours(PNode) override { return {}; }
  int32_t calcCost(PNode, PNode) override { return 0; }
};

TEST(PathFinder, RailStatesAreTheSameNodeByPosition) {
  Points f(PNode{}, PNode{});
  P2 at(fixed(3), fixed(4));
  auto& first = f.getNode(PNode{at, East});
  auto& again = f.getNode(PNode{at, North});
  auto& other = f.getNode(PNode{P2(fixed(3), fixed(5)), East});
  EXPECT_EQ(&first, &again);
  EXPECT_EQ(again.cell.dir, East);
  EXPECT_NE(&first, &other);
  EXPECT_EQ(first.gScore, INT32_MAX);
  EXPECT_EQ(first.fScore, INT32_MAX);
}

}  // namespace
