#include <benchmark/benchmark.h>

#include <memory>

#include "content/game.h"

namespace {

// A new game and its whole catalogue, as the starting screen builds them.
void BM_GameInit(benchmark::State& state) {
  for (auto _ : state) {
    game = std::make_unique<Game>();
    game->init();
    benchmark::DoNotOptimize(game->maxItemId);
  }
  game.reset();
}
BENCHMARK(BM_GameInit)->Unit(benchmark::kMicrosecond);

// Names from saves and scripts go through the redirect table.
void BM_FindItemByOldName(benchmark::State& state) {
  game = std::make_unique<Game>();
  game->init();
  const std::string names[] = {"metal1", "zero_tau_pod", "oreMachine", "nothing"};
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(game->findItem(names[i++ & 3]));
  game.reset();
}
BENCHMARK(BM_FindItemByOldName);

}  // namespace
