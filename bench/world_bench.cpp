#include <benchmark/benchmark.h>

#include "world/opensimplex.h"

using Noise = OpenSimplexNoise::Noise<fixed>;

// One 3D evaluation, walking across cells so every region of the lattice is hit.
static void walkCells(benchmark::State& state, fixed (Noise::*eval)(fixed, fixed, fixed) const) {
  Noise n(1700000000);
  long long x = 0;
  for (auto _ : state) {
    x += 4567;
    benchmark::DoNotOptimize((n.*eval)(fixed::from_raw_value(x), fixed::from_raw_value(x / 3), fixed(0)));
  }
}
static void BM_NoiseEval(benchmark::State& state) { walkCells(state, &Noise::eval); }
BENCHMARK(BM_NoiseEval);
// The same one vertex at a time: the way of processors without byte permutes.
static void BM_NoiseEvalPlain(benchmark::State& state) { walkCells(state, &Noise::evalPlain); }
BENCHMARK(BM_NoiseEvalPlain);

// Samples as the crater walk takes them, 1.4 lattice units apart, where the
// part of the cell each falls in is as good as random.
static void BM_NoiseEvalScattered(benchmark::State& state) {
  Noise n(1700000000);
  long long x = 0;
  for (auto _ : state) {
    x += 91750;
    const fixed px = fixed::from_raw_value(x % (2000ll << 16)), py = fixed::from_raw_value(x / 2000);
    benchmark::DoNotOptimize(n.eval(px, py, fixed(0)));
  }
}
BENCHMARK(BM_NoiseEvalScattered);

// Slowly varying samples, as the terrain takes them: each octave's run keeps
// its lattice hash for the next sample.
static void BM_NoiseEvalMemo(benchmark::State& state) {
  Noise n(1700000000);
  NoiseMemo memo;
  long long x = 0;
  for (auto _ : state) {
    x += 5240;
    benchmark::DoNotOptimize(n.eval(fixed::from_raw_value(x), fixed::from_raw_value(x / 3), fixed(0), memo));
  }
}
BENCHMARK(BM_NoiseEvalMemo);

// The crater field's sample: 5 octaves.
static void BM_NoiseOctaves5(benchmark::State& state) {
  OpenSimplex<fixed> o;
  o.reseed(987654321);
  const fixed persistence = fixed::from_raw_value(58982), scale = fixed::from_raw_value(45875);
  long long x = 0;
  for (auto _ : state) {
    x += 65536;
    benchmark::DoNotOptimize(o.noise(fixed::from_raw_value(x % (1000 << 16)), fixed(17), fixed(0), 5, persistence, scale));
  }
}
BENCHMARK(BM_NoiseOctaves5);
