// Saves of control panels packed edge to edge among washers, generated
// here, each under the loader's caps and under a megabyte packed: the load
// indexes each building once and finds each panel's neighbours from its
// own cells, so its work grows with the buildings rather than with the
// buildings times those listed under their chunks; panels that all run one
// script compile it once.
//
// Under the sanitizers a load of 100,000 panels takes a minute, so by
// default the bombs are of 2,500 and 10,000 panels, whose work is bounded
// alike; TALLOWFERN_PANEL_BOMBS=full runs them at 25,000, 50,000 and
// 100,000.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "content/game.h"
#include "persistence/flate.h"
#include "persistence/save-json.h"
#include "save-bombs.h"
#include "save-folder.h"
#include "scripting/control-panel.h"
#include "scripting/luau.h"
#include "world/surface.h"

namespace {

bool full() {
  const char* v = std::getenv("TALLOWFERN_PANEL_BOMBS");
  return v && std::string(v) == "full";
}

struct PanelBombs : SaveFolder {
  // A moon wide enough for the largest bomb round the hub.
  const int radius = full() ? 272 : 96;
  std::string realSave;

  void SetUp() override {
    SaveFolder::SetUp();
    Game& g = smallGame(radius);
    g.create();
    ::testing::internal::CaptureStdout();
    std::vector<uint8_t> packed = g.save(), text;
    ::testing::internal::GetCapturedStdout();
    decompressGzip(packed, text);
    realSave.assign(text.begin(), text.end());
  }

  // The bomb written as the save and loaded into a new game.
  void load(const std::string& text) const {
    std::string bytes = bombs::gzip(text);
    EXPECT_LT(bytes.size(), size_t(1) << 20);
    write(game->path(), bytes);
    smallGame(radius);
    ::testing::internal::CaptureStdout();
    bool ok = game->load();
    std::string said = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok) << said;
  }
};

// Each scan looks at a building once for each chunk it is listed under and
// once for each cell its outline covers; the load scans every panel once
// (in the wifi rebuild), the bound below allows twice. Listed under the chunks round
// each panel instead, it looked at some 1,000 buildings a panel, and again
// for each building indexed beside it.
TEST_F(PanelBombs, PackedPanelsLoadLookingAtEachBuildingAFewTimes) {
  for (int n : full() ? std::vector<int>{25'000, 50'000, 100'000} : std::vector<int>{2'500, 10'000}) {
    SCOPED_TRACE(n);
    int half = 0;
    std::string text = bombs::packedPanels(realSave, n, "", &half);
    ASSERT_LT(double(half) * 1.4143, double(radius));
    load(text);
    if (HasFatalFailure()) return;
    Surface& s = game->surface;
    ASSERT_EQ(s.pools.controlPanels.size(), size_t(n));
    ASSERT_GT(s.pools.crafters.size(), 0u);
    uint64_t bound = 0;
    for (uint32_t id : s.pools.entities.indicesUsed())
      if (Entity e = s.find(id)) {
        Box b = e.shape().boundingBox();
        auto across = [](fixed lo, fixed hi) {
          return uint64_t(((hi.raw_value() - 1) >> 16) - (lo.raw_value() >> 16) + 1);
        };
        uint64_t listed = 0;
        for (ChunkCoord c : queryChunkCoords(e.shape())) listed += s.indexes.entities.has(c);
        bound += listed * (1 + across(b.min.x, b.max.x) * across(b.min.y, b.max.y));
      }
    EXPECT_LE(s.indexes.panelScanVisits, 2 * bound);
    EXPECT_LE(s.indexes.panelScanVisits, uint64_t(16) * uint64_t(n));

    // What the load found is what each panel finds looking round itself.
    std::vector<uint32_t> ids;
    for (uint32_t id : s.pools.controlPanels.keys()) ids.push_back(id);
    size_t full = 0;
    for (size_t i = 0; i < ids.size(); i += ids.size() / 97) {
      ControlPanel p = s.find(ids[i]).controlPanel();
      vset<uint32_t> loaded = p.record->adjacent;
      p.scanAdjacent();
      EXPECT_EQ(std::vector<uint32_t>(loaded.begin(), loaded.end()),
                std::vector<uint32_t>(p.record->adjacent.begin(), p.record->adjacent.end()));
      full += loaded.size() == 4;
    }
    EXPECT_GT(full, 50u);  // most stand among four others
    game->update();
  }
}

// 100,000 panels running one script of 64 KiB saved with the file: the
// first tick boots every one of them and compiles the script once; each
// boots and runs on its own budget, as after any load.
TEST_F(PanelBombs, PanelsRunningOneScriptCompileItOnce) {
  const int n = full() ? 100'000 : 10'000;
  load(bombs::packedPanels(realSave, n, bombs::bulkyScript()));
  if (HasFatalFailure()) return;
  ControlPanelAPI& api = game->controlPanelAPI;
  EXPECT_EQ(api.compiles, 0u);
  game->update();
  EXPECT_EQ(api.compiles, 1u);
  size_t running = 0;
  for (const ControlPanelRecord& p : game->surface.pools.controlPanels.vals())
    running += p.running && p.version == 1 && !p.log.empty() && p.log.back().text == "running packed.lua version 1";
  EXPECT_EQ(running, size_t(n));
  // What the panels keep of the scripts' 128 MiB once the garbage is gone:
  // an environment, main and an empty cache table each, some 360 bytes. A
  // metatable of its own for each environment and four reused tables made
  // at every boot, whether the script asks for them or not, came to 820.
  lua_gc(api.L, LUA_GCCOLLECT, 0);
  lua_gc(api.L, LUA_GCSTOP, 0);
  EXPECT_LT(double(luauMemoryUsed(api.L)) / n, 400.0);
  game->update();
  EXPECT_EQ(api.compiles, 1u);
}

}  // namespace
