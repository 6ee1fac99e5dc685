// Worlds as large as players build save and load: a field of belts laid a
// row of 100 at a time as the build bar lays them, and a factory pasted
// block by block from a module of the reference factory (warehouses, belt
// lines, splitters set to their items, a washer with its recipe, a launcher
// and its catcher).
//
// Under the sanitizers building and loading them at full size takes
// minutes, so by default they are a tenth of it and the test checks that
// their save, scaled to full size, is within what a load takes;
// TALLOWFERN_LARGE_WORLDS=full builds 215,000 belts and 300,000 buildings
// and saves and loads them whole.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "content/game.h"
#include "persistence/flate.h"
#include "persistence/json-tally.h"
#include "persistence/save-caps.h"
#include "large-worlds.h"
#include "save-folder.h"
#include "world/surface.h"

namespace {

bool atFullSize() {
  const char* v = std::getenv("TALLOWFERN_LARGE_WORLDS");
  return v && std::string(v) == "full";
}

struct LargeWorlds : SaveFolder {};

TEST_F(LargeWorlds, SaveAndLoadWhole) {
  struct World {
    const char* what;
    size_t fullSize;
    std::function<size_t(Game&, size_t)> build;
  };
  const World worlds[] = {{"belts in rows of 100", 215'000, large::layBelts},
                          {"pasted factory modules", 300'000, large::pasteModules}};
  for (const World& w : worlds) {
    SCOPED_TRACE(w.what);
    const size_t want = atFullSize() ? w.fullSize : w.fullSize / 10;
    const int radius = atFullSize() ? large::radius : 300;
    Game& g = smallGame(radius);
    g.create();
    g.surface.chunkJobs.clear();
    const size_t built = w.build(g, want);
    ASSERT_GE(built + 200, want);
    for (int t = 0; t < 3; t++) g.update();

    ::testing::internal::CaptureStdout();
    std::vector<uint8_t> packed = g.save(), text;
    std::string said = ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(packed.empty()) << said;
    decompressGzip(packed, text);
    const JsonTally tally = tallyJson({reinterpret_cast<const char*>(text.data()), text.size()}, UINT64_MAX, UINT64_MAX);
    // What the full size's save holds, from what this one holds a building.
    const double scale = double(w.fullSize) / double(built);
    EXPECT_LE(double(text.size()) * scale, double(saveTextCap));
    EXPECT_LE(double(tally.values) * scale, double(saveValueCap));
    EXPECT_LE(double(tally.containers) * scale, double(saveContainerCap));
    std::cout << w.what << ": " << built << " buildings, " << packed.size() << " bytes packed, " << text.size()
              << " of text, " << tally.values << " values, " << tally.containers << " blocks" << std::endl;

    const size_t entities = g.surface.pools.entities.size();
    smallGame(radius);
    ::testing::internal::CaptureStdout();
    bool loaded = game->load();
    said = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded) << said;
    EXPECT_EQ(game->surface.pools.entities.size(), entities);
    game->update();
  }
}

}  // namespace
