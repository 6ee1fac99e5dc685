/*
 * Times lookups, inserts and erases in vset, kvset and kvpool at four sizes. Each benchmark fills
 * its container from Keys before the timed loop, then cycles through the probes or the present
 * keys. Present keys are even and absent ones odd, which lets the insert-and-erase benchmarks pick
 * keys sure to be new and leave the container at its starting size.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/kvpool.h"
#include "foundation/kvset.h"
#include "foundation/vset.h"

namespace {

struct Count {
  unsigned key;
  int count;
};

// n present keys (even numbers, scattered) and a lookup order mixing present
// and absent keys, so neither the branch predictor nor the cache sees a pattern.
struct Keys {
  std::vector<unsigned> present, probes;
  explicit Keys(int n) {
    std::uint64_t x = 88172645463325252ull;
    // A xorshift generator: the comma expression takes three steps and yields the last x. The
    // fixed seed gives the same keys on every run, and it must not be zero, since zero would stay
    // zero.
    auto rnd = [&] { return x ^= x << 13, x ^= x >> 7, x ^= x << 17; };
    // Draws can repeat, so a container may hold slightly fewer than n distinct keys.
    for (int i = 0; i < n; ++i) present.push_back(unsigned(rnd() % 1000000) * 2);
    // Three probes in four are present. Every fourth is odd and so absent: a draw of 7 gives 7 * 2
    // + 1 = 15. The length is a power of two so that the loops can wrap with & 1023.
    for (int i = 0; i < 1024; ++i) probes.push_back(i % 4 ? present[rnd() % n] : unsigned(rnd() % 1000000) * 2 + 1);
  }
};

std::string name(unsigned k) { return "item-" + std::to_string(k); }

void BM_VSetFind(benchmark::State& state) {
  Keys keys(int(state.range(0)));
  vset<unsigned> s;
  for (unsigned k : keys.present) s.insert(k);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(s.has(keys.probes[i++ & 1023]));
}

// One insert of a new key and the erase that restores the size.
void BM_VSetInsertErase(benchmark::State& state) {
  Keys keys(int(state.range(0)));
  vset<unsigned> s;
  for (unsigned k : keys.present) s.insert(k);
  std::size_t i = 0;
  for (auto _ : state) {
    // Setting the low bit makes the key odd and therefore new: 14 becomes 15, and 15 stays 15.
    // With an even key the erase would remove one of the filled keys and the set would shrink as
    // the loop ran.
    unsigned k = keys.probes[i++ & 1023] | 1;
    s.insert(k);
    s.erase(k);
  }
}

void BM_KVSetFind(benchmark::State& state) {
  Keys keys(int(state.range(0)));
  kvset<unsigned, Count> s;
  for (unsigned k : keys.present) s.insert(k);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(s.find(keys.probes[i++ & 1023]) != s.end());
}

// The creating lookup on keys already present (an item bag's usual case).
void BM_KVSetInsertPresent(benchmark::State& state) {
  Keys keys(int(state.range(0)));
  kvset<unsigned, Count> s;
  for (unsigned k : keys.present) s.insert(k);
  std::size_t i = 0;
  // Wraps by modulo because present has n entries, not the 1024 of probes.
  for (auto _ : state) s.insert(keys.present[i++ % keys.present.size()]).count++;
}

void BM_KVSetInsertErase(benchmark::State& state) {
  Keys keys(int(state.range(0)));
  kvset<unsigned, Count> s;
  for (unsigned k : keys.present) s.insert(k);
  std::size_t i = 0;
  for (auto _ : state) {
    unsigned k = keys.probes[i++ & 1023] | 1;
    s.insert(k).count = 1;
    s.erase(s.find(k));
  }
}

void BM_KVPoolFind(benchmark::State& state) {
  Keys keys(int(state.range(0)));
  kvpool<unsigned, int> p;
  for (unsigned k : keys.present) p[k] = 1;
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(p.find(keys.probes[i++ & 1023]));
}

void BM_KVPoolFindString(benchmark::State& state) {
  Keys keys(int(state.range(0)));
  kvpool<std::string, int> p;
  std::vector<std::string> probes;
  for (unsigned k : keys.present) p[name(k)] = 1;
  // The probe strings are made before the timed loop, so it measures the lookup and not the
  // building of names.
  for (unsigned k : keys.probes) probes.push_back(name(k));
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(p.find(probes[i++ & 1023]));
}

void BM_KVPoolIndexPresent(benchmark::State& state) {
  Keys keys(int(state.range(0)));
  kvpool<unsigned, int> p;
  for (unsigned k : keys.present) p[k] = 1;
  std::size_t i = 0;
  for (auto _ : state) p[keys.present[i++ % keys.present.size()]]++;
}

// A new key (value placed in the lowest free slot) and its erase.
void BM_KVPoolInsertErase(benchmark::State& state) {
  Keys keys(int(state.range(0)));
  kvpool<unsigned, int> p;
  for (unsigned k : keys.present) p[k] = 1;
  std::size_t i = 0;
  for (auto _ : state) {
    unsigned k = keys.probes[i++ & 1023] | 1;
    p.emplace(k, 3);
    p.erase(k);
  }
}

}  // namespace

// Begins with an arrow because it continues the BENCHMARK expression it follows. The argument
// arrives as state.range(0).
#define SIZES ->Arg(4)->Arg(8)->Arg(64)->Arg(4096)
BENCHMARK(BM_VSetFind) SIZES;
BENCHMARK(BM_VSetInsertErase) SIZES;
BENCHMARK(BM_KVSetFind) SIZES;
BENCHMARK(BM_KVSetInsertPresent) SIZES;
BENCHMARK(BM_KVSetInsertErase) SIZES;
BENCHMARK(BM_KVPoolFind) SIZES;
BENCHMARK(BM_KVPoolFindString) SIZES;
BENCHMARK(BM_KVPoolIndexPresent) SIZES;
BENCHMARK(BM_KVPoolInsertErase) SIZES;
