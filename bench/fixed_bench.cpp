/*
 * Times fixed-point multiplication, division, sine, square root and stream output, with a double
 * printed for comparison. Operands pass through DoNotOptimize or change on each pass, so the
 * arithmetic cannot be folded into a constant. The printing benchmarks write to a RingBuf, which
 * overwrites old output instead of growing.
 */
#include <benchmark/benchmark.h>

#include <ostream>
#include <streambuf>

#include "foundation/fixed.h"

static void BM_FixedMultiply(benchmark::State& state) {
  fixed a(1.2345), b(0.75);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(a * b);
  }
}
BENCHMARK(BM_FixedMultiply);

static void BM_FixedDivide(benchmark::State& state) {
  fixed a(1234.5), b(0.75);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    benchmark::DoNotOptimize(a / b);
  }
}
BENCHMARK(BM_FixedDivide);

static void BM_FixedSin(benchmark::State& state) {
  fixed a(-2.5), step = fixed::from_raw_value(977);
  for (auto _ : state) {
    benchmark::DoNotOptimize(sin(a));
    a += step;
    // Wrapping from 10 back to -10 keeps the angle bounded while sin sees many values of both
    // signs.
    if (a > fixed(10)) a = fixed(-10);
  }
}
BENCHMARK(BM_FixedSin);

static void BM_FixedSqrt(benchmark::State& state) {
  fixed a(1234.5678);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(sqrt(a));
  }
}
BENCHMARK(BM_FixedSqrt);

static void BM_Fixed128Sqrt(benchmark::State& state) {
  fixed128 a = fixed128::from_raw_value((1LL << 62) + 12345);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(sqrt(a));
  }
}
BENCHMARK(BM_Fixed128Sqrt);

// A stream over a fixed array that starts over when full, so the benchmark
// measures the formatting and not buffer growth.
struct RingBuf : std::streambuf {
  char data[4096];
  RingBuf() { setp(data, data + sizeof data); }
  int_type overflow(int_type c) override {
    setp(data, data + sizeof data);
    // The character that did not fit goes first into the emptied buffer, so sputc has room and
    // does not call overflow again. With eof there is no character to store.
    if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
    // Returning eof would signal failure; the stream would set badbit and later prints would do
    // nothing.
    return traits_type::not_eof(c);
  }
};

template <typename T>
static void printLoop(benchmark::State& state, T value) {
  RingBuf buf;
  std::ostream os(&buf);
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    os << value;
  }
}

// At 65536 raw units to one, 80908615680 is 1234567.5 and 6554 adds about 0.1.
static void BM_FixedPrint(benchmark::State& state) { printLoop(state, fixed::from_raw_value(80908615680LL + 6554)); }
BENCHMARK(BM_FixedPrint);

// The standard output of the same value as a double, for comparison.
static void BM_DoublePrint(benchmark::State& state) { printLoop(state, (80908615680.0 + 6554) / 65536.0); }
BENCHMARK(BM_DoublePrint);

static void BM_FixedPrintFixed20(benchmark::State& state) {
  RingBuf buf;
  std::ostream os(&buf);
  os.setf(std::ios_base::fixed, std::ios_base::floatfield);
  os.precision(20);
  // About -0.1, so this covers the sign and a zero whole part as well as the 20 decimals.
  fixed value = fixed::from_raw_value(-6554);
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    os << value;
  }
}
BENCHMARK(BM_FixedPrintFixed20);
