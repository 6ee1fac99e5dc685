#include <benchmark/benchmark.h>

#include "machines/rail.h"

namespace {

P2 pt(double x, double y) { return P2(fixed(x), fixed(y)); }

// A rail as towers lay it: two cells out of each tower along its heading.
Rail between(P2 from, double fromDir, P2 to, double toDir) {
  P2 h1 = rotate(South, radians(fixed(fromDir)));
  P2 h2 = rotate(South, radians(fixed(toDir)));
  Rail r;
  r.origin = from;
  r.depart = from + h1 + h1;
  r.arrive = to - (h2 + h2);
  r.target = to;
  return r;
}

void runSearch(benchmark::State& state, const Rail& rail) {
  std::size_t points = 0;
  for (auto _ : state) {
    Rail::Path p = rail.findPath();
    points = p.points.size();
    benchmark::DoNotOptimize(p.points.data());
  }
  state.counters["points"] = double(points);
}

}  // namespace

// Two towers heading South, the second one 10 across and 20 down: an S-bend
// within the usual range.
static void BM_RailsFindPathTypical(benchmark::State& state) {
  runSearch(state, between(pt(0, 0), 0, pt(10, 20), 0));
}
BENCHMARK(BM_RailsFindPathTypical);

// A quarter turn between towers 100 cells apart each way, far beyond a
// tower's range (as the build tool previews it).
static void BM_RailsFindPathLong(benchmark::State& state) {
  runSearch(state, between(pt(0, 0), 0, pt(100, 100), 270));
}
BENCHMARK(BM_RailsFindPathLong);
