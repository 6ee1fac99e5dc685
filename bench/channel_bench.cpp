/*
 * Times hand-offs between threads and draws from the prng: a value bounced over a pair of
 * channels, and jobs run by a four-thread crew, one at a time and in batches. The threaded
 * benchmarks use wall-clock time, because much of each round trip is spent waiting for another
 * thread.
 */
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "foundation/channel.h"
#include "foundation/rng.h"
#include "foundation/workers.h"

// One value there and back between two threads per iteration.
template <long N>
static void BM_ChannelRoundTrip(benchmark::State& state) {
  channel<int, N> ping, pong;
  std::thread echo([&] {
    for (int v : ping) pong.send(v);
  });
  int i = 0;
  for (auto _ : state) {
    ping.send(i++);
    benchmark::DoNotOptimize(pong.recv());
  }
  // Closing ping ends the echo thread's loop. Without it the join below would wait for ever.
  ping.close();
  echo.join();
}
BENCHMARK(BM_ChannelRoundTrip<1>)->Name("BM_ChannelRoundTrip/bounded1")->UseRealTime();
BENCHMARK(BM_ChannelRoundTrip<-1>)->Name("BM_ChannelRoundTrip/unbounded")->UseRealTime();

// A job queued on a four-thread crew and its completion reported back.
static void BM_WorkersJobRoundTrip(benchmark::State& state) {
  workers crew;
  crew.spawn(4);
  channel<bool, 1> done;
  for (auto _ : state) {
    crew.job([&] { done.send(true); });
    benchmark::DoNotOptimize(done.recv());
  }
}
BENCHMARK(BM_WorkersJobRoundTrip)->UseRealTime();

// Throughput: a batch of small jobs queued, then awaited through the counters.
static void BM_WorkersJobBatch(benchmark::State& state) {
  workers crew;
  crew.spawn(4);
  std::atomic<long> sum = 0;
  const long batch = state.range(0);
  for (auto _ : state) {
    // Relaxed order is enough: sum only gives the jobs some work, and its value is not read.
    for (long i = 0; i < batch; ++i) crew.job([&sum] { sum.fetch_add(1, std::memory_order_relaxed); });
    std::unique_lock lock(crew.mutex);
    // The counters are compared under the crew's mutex; once they are equal, the whole batch has
    // run.
    crew.waiting.wait(lock, [&] { return crew.completed == crew.submitted; });
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_WorkersJobBatch)->Arg(1000)->UseRealTime();

static void BM_PrngNext(benchmark::State& state) {
  prng rng(12345);
  for (auto _ : state) benchmark::DoNotOptimize(rng());
}
BENCHMARK(BM_PrngNext);

static void BM_PrngChooseFixed(benchmark::State& state) {
  prng rng(12345);
  for (auto _ : state) benchmark::DoNotOptimize(choose(rng));
}
BENCHMARK(BM_PrngChooseFixed);
