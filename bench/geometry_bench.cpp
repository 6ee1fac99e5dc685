/*
 * Times overlap tests between pairs of shapes, the distance between two points, and bouncing a
 * line off a shape. Shapes are built before the timed loops, so only the geometry calls are
 * measured.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "geometry/geometry2D.h"

namespace {
P2 pt(double x, double y) { return P2(fixed(x), fixed(y)); }

Shape octagon(P2 c, double r) {
  return Shape(Circle(c, fixed(r)).points(8) | translate(P2{}));
}

void runOverlaps(benchmark::State& state, const Shape& a, const Shape& b) {
  for (auto _ : state) {
    // Letting the address escape makes the compiler assume the shape may change, so the test is
    // not moved out of the loop.
    benchmark::DoNotOptimize(&a);
    benchmark::DoNotOptimize(overlaps(a, b));
  }
}
} // namespace

static void BM_GeometryOverlapsBoxBox(benchmark::State& state) {
  runOverlaps(state, Box(pt(0, 0), pt(3, 3)), Box(pt(2, 2), pt(5, 5)));
}
BENCHMARK(BM_GeometryOverlapsBoxBox);

static void BM_GeometryOverlapsCircleBox(benchmark::State& state) {
  // A near case: the box corner (1, 1) is about 1.414 from the centre, just inside the radius of
  // 1.5.
  runOverlaps(state, Circle(pt(0, 0), fixed(1.5)), Box(pt(1, 1), pt(4, 4)));
}
BENCHMARK(BM_GeometryOverlapsCircleBox);

// Centres 1.5 apart (crossing edges), 1.99 (vertex tips 0.01 apart) and
// 2.5 (bounding boxes apart), in hundredths.
static void BM_GeometryOverlapsPolygonPolygon(benchmark::State& state) {
  // Converted to fixed before dividing: 150 gives 1.5, where integer division would give 1.
  runOverlaps(state, octagon(pt(0, 0), 1.0), octagon(P2(fixed(state.range(0)) / 100, fixed(0.01)), 1.0));
}
BENCHMARK(BM_GeometryOverlapsPolygonPolygon)->Arg(150)->Arg(199)->Arg(250)->ArgName("apart");

static void BM_GeometryDistance(benchmark::State& state) {
  P2 a = pt(-731.25, 12.5), b = pt(402.75, -999.125);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(distance(a, b));
  }
}
BENCHMARK(BM_GeometryDistance);

static void BM_GeometryBounceShape(benchmark::State& state) {
  // The benchmark argument indexes this list, so DenseRange below must match its length.
  std::vector<Shape> shapes{Box(pt(0, 0), pt(1, 1)), Circle(pt(0.5, 0.5), fixed(0.5)),
                            Triangle(pt(0, 0), pt(1, 0), pt(0, 1)), octagon(pt(0.5, 0.5), 0.5)};
  // Rises 0.1 per unit of x, entering the box at (0, 0.4) and crossing all four shapes.
  Line ray(pt(-1, 0.3), pt(2, 0.6));
  const Shape& s = shapes[static_cast<std::size_t>(state.range(0))];
  for (auto _ : state) {
    benchmark::DoNotOptimize(&ray);
    benchmark::DoNotOptimize(bounceShape(ray, s));
  }
}
BENCHMARK(BM_GeometryBounceShape)->DenseRange(0, 3)->ArgName("kind");
