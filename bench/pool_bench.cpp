#include <benchmark/benchmark.h>

#include <cstdint>

#include "foundation/pool.h"

namespace {

// About the size of a world record.
struct Rec {
  uint64_t words[6] = {};
};

constexpr uint32_t kCount = 1 << 16;

// Fill a fresh pool slot by slot; includes allocating (and faulting in) the pages.
void BM_PoolEmplaceNewPages(benchmark::State& state) {
  for (auto _ : state) {
    pool<Rec> p;
    for (uint32_t i = 0; i < kCount; ++i) p.emplace_at(i);
    benchmark::DoNotOptimize(p.blocks.data());
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_PoolEmplaceNewPages);

// Fill existing pages slot by slot, then erase all;
// one item is one emplace plus one erase.
void BM_PoolEmplaceErase(benchmark::State& state) {
  pool<Rec> p;
  p.emplace_at(kCount - 1);
  p.erase(kCount - 1);
  for (auto _ : state) {
    for (uint32_t i = 0; i < kCount; ++i) p.emplace_at(i);
    for (uint32_t i = 0; i < kCount; ++i) p.erase(i);
    benchmark::DoNotOptimize(p.blocks.data());
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_PoolEmplaceErase);

// Erase and refill single scattered slots of a large full pool.
void BM_PoolEraseEmplace(benchmark::State& state) {
  pool<Rec> p;
  for (uint32_t i = 0; i < kCount; ++i) p.emplace_at(i);
  uint32_t i = 0;
  for (auto _ : state) {
    p.erase(i);
    p.emplace_at(i);
    i = (i + 4099) & (kCount - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PoolEraseEmplace);

// Pools of kCount slots with every step-th slot used: 1 dense, 97 sparse.
pool<int> filled(uint32_t step) {
  pool<int> p;
  for (uint32_t i = 0; i < kCount; i += step) p.emplace_at(i, int(i));
  if (!p.has(kCount - 1)) p.emplace_at(kCount - 1, 0);
  return p;
}

void BM_PoolIndicesUsed(benchmark::State& state) {
  pool<int> p = filled(uint32_t(state.range(0)));
  int64_t n = std::ranges::distance(p.indicesUsed());
  for (auto _ : state) {
    uint64_t sum = 0;
    for (uint32_t i : p.indicesUsed()) sum += i;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PoolIndicesUsed)->Arg(1)->Arg(97);

void BM_PoolVals(benchmark::State& state) {
  pool<int> p = filled(uint32_t(state.range(0)));
  int64_t n = std::ranges::distance(p.vals());
  for (auto _ : state) {
    int64_t sum = 0;
    for (int v : p.vals()) sum += v;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PoolVals)->Arg(1)->Arg(97);

// next() on a pool whose first range(0) pages are full.
void BM_PoolNextFullPages(benchmark::State& state) {
  pool<int> p;
  uint32_t full = uint32_t(state.range(0)) * 64;
  for (uint32_t i = 0; i < full; ++i) p.emplace_at(i);
  for (auto _ : state) benchmark::DoNotOptimize(p.next());
}
BENCHMARK(BM_PoolNextFullPages)->Arg(16)->Arg(1024);

} // namespace
