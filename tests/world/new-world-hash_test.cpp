// New worlds come out exactly as they always have from their seeds.

#include <gtest/gtest.h>

#include "content/game.h"
#include "new-world-hash.h"

namespace {

TEST(NewWorldHash, CratersTerrainAndSitesMatchTheirSeeds) {
  struct Case {
    int64_t seed;
    size_t craters;
    uint64_t hash;
  };
  for (Case c : {Case{1700000000, 1433, 0x84643685766bbaf6ull}, Case{42, 1273, 0x75e65f8538366ccdull}}) {
    game = std::make_unique<Game>();
    game->seed = c.seed;
    game->surface.seed = c.seed;
    game->init();
    game->create();
    EXPECT_EQ(game->surface.craters.size(), c.craters) << c.seed;
    EXPECT_EQ(newWorldHash(game->surface, 8), c.hash) << c.seed;
    game.reset();
  }
}

}  // namespace
