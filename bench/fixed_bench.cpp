#include <benchmark/benchmark.h>

#include "foundation/fixed.h"

static void BM_FixedMultiply(benchmark::State& state) {
  fixed a(1.2345), b(0.75);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(a * b);
  }
}
BENCHMARK(BM_FixedMultiply);
