// Loading saves made to exhaust the loader: how long the refusal takes and
// how much memory the process needs at its peak while loading.

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "content/game.h"
#include "peak-memory.h"
#include "persistence/flate.h"
#include "persistence/save-json.h"
#include "private-folder.h"
#include "save-bombs.h"

namespace {

// The text of a new world's save.
std::string realSave() {
  game = std::make_unique<Game>();
  game->init();
  game->create();
  std::vector<uint8_t> packed = game->save(), text;
  decompressGzip(packed, text);
  game.reset();
  return {text.begin(), text.end()};
}

std::string bomb(int kind) {
  using bombs::gzip;
  using bombs::repeated;
  switch (kind) {
    case 0: return bombs::gzipOfRepeats(std::string(1 << 20, ' '), 1024, realSave());  // 1 GiB of white space
    case 1: return gzip(repeated("[", "0", 33'000'000, "]"));                        // 67 MB of one array
    case 2: return gzip(repeated("[", "0", saveValueCap - 10'000, "]"));  // just under the value cap
    case 3: return gzip(repeated("[", "[]", saveContainerCap - 10'000, "]"));  // just under the block cap
    case 4: return gzip(repeated("[", "[0,0]", saveContainerCap - 10'000, "]"));
    case 5: return gzip(repeated("{", "\"k\":0", saveValueCap / 2 - 10'000, "}"));  // object members
    default: return gzip("[\"" + std::string(30 << 20, 'x') + "\"]");  // one long string
  }
}

void BM_LoadBomb(benchmark::State& state) {
  privateFolder();
  size_t size = 0;
  {
    std::string bytes = bomb(int(state.range(0)));
    size = bytes.size();
    Game g;
    std::ofstream(g.path(), std::ios::binary | std::ios::trunc) << bytes;
  }
  resetPeak();
  double before = peakMiB();
  for (auto _ : state) {
    state.PauseTiming();
    game = std::make_unique<Game>();
    game->init();
    state.ResumeTiming();
    if (game->load()) state.SkipWithError("the bomb loaded");
    state.PauseTiming();
    game.reset();
    state.ResumeTiming();
  }
  state.counters["fileKiB"] = double(size) / 1024;
  state.counters["peakMiB"] = peakMiB();
  state.counters["peakAboveStartMiB"] = peakMiB() - before;
}
BENCHMARK(BM_LoadBomb)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
