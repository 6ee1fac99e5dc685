// A busy world holding every saved record kind, saved and loaded: the
// document survives unchanged and the loaded world runs on as the one it
// came from.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "busy-world.h"
#include "content/game.h"
#include "content/new-game.h"
#include "persistence/flate.h"
#include "persistence/save-json.h"
#include "save-folder.h"
#include "world/surface.h"
#include "world/world-hash.h"

namespace {

struct RoundTrip : SaveFolder {};

std::string text(const std::vector<uint8_t>& packed) {
  std::vector<uint8_t> out;
  decompressGzip(packed, out);
  return {out.begin(), out.end()};
}

// Makes a game the global one while it is in use, as the world's code expects.
struct Current {
  std::unique_ptr<Game>& held;
  explicit Current(std::unique_ptr<Game>& g) : held(g) { std::swap(game, held); }
  ~Current() { std::swap(game, held); }
};

std::vector<uint8_t> quietBytes(std::unique_ptr<Game>& g) {
  Current use(g);
  ::testing::internal::CaptureStdout();
  std::vector<uint8_t> bytes = game->save();
  ::testing::internal::GetCapturedStdout();
  return bytes;
}

std::string quietSave(std::unique_ptr<Game>& g) { return text(quietBytes(g)); }

std::unique_ptr<Game> quietLoad() {
  smallGame();
  ::testing::internal::CaptureStdout();
  bool ok = game->load();
  std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(ok) << said;
  return std::move(game);
}

// Every crater, and every chunk's place, terrain and sites.
uint64_t groundHash(Surface& s) {
  WorldHash w;
  w.add(s.craters.size());
  for (const Circle& c : s.craters) {
    w.add(c._c);
    w.add(c._r);
  }
  for (const Chunk& chunk : s.pools.chunks.vals()) {
    w.add(chunk.at.x);
    w.add(chunk.at.y);
    w.bytes(chunk.terrain.data(), chunk.terrain.size());
    w.add(chunk.crystalSite.beam);
    w.add(chunk.crystalSite.pos);
    w.add(chunk.mineSite.item);
    w.add(chunk.mineSite.pos);
    w.add(chunk.mineSite.rate);
    w.add(chunk.pitSite.pos);
  }
  return w.h;
}

void run(std::unique_ptr<Game>& g, int ticks) {
  Current use(g);
  for (int t = 0; t < ticks; t++) game->update();
}

TEST_F(RoundTrip, SaveLoadSaveGivesTheSameDocumentAndTheSameFuture) {
  smallGame();
  buildBusyWorld(*game);
  std::unique_ptr<Game> original = std::move(game);
  run(original, 30);
  std::string first = quietSave(original);

  std::unique_ptr<Game> a = quietLoad();
  std::string second = quietSave(a);
  std::unique_ptr<Game> b = quietLoad();
  std::string third = quietSave(b);
  EXPECT_EQ(first, second);
  EXPECT_EQ(second, third);

  // Every record kind is in the document.
  json doc = json::parse(second)["surfaces"][0];
  for (const char* k : {"crafters", "belts", "beltSplitters", "sinks", "monorailTowers", "monorailCars",
                        "warehouses", "controlPanels"})
    EXPECT_TRUE(doc.contains(k)) << k;

  run(original, 1000);
  run(a, 1000);
  run(b, 1000);
  std::string after = quietSave(a);
  EXPECT_EQ(after, quietSave(b));
  EXPECT_EQ(after, quietSave(original));
  EXPECT_NE(after, second);  // the world did move
}

// Ids are reused lowest first, so the newest building of a world keeps its
// high id once the others are gone, and the save it then writes holds one
// building far past the number it lists.
TEST_F(RoundTrip, AWorldOnceOf70000BuildingsCutToItsLastLoadsAndSavesTheSameBytes) {
  smallGame().create();
  Surface& s = game->surface;
  const Spec& deflector = game->getSpec("emitter-deflector");
  std::vector<Entity> built;
  for (int i = 0; i < 70000; i++) built.push_back(s.create(deflector));
  Entity last = built.back();
  ASSERT_EQ(last.hentity->id, 70001u);
  last.move(P2(fixed(20.5), fixed(0.5)), fixed(90));
  for (size_t i = 0; i + 1 < built.size(); i++) built[i].remove();
  // Past the removals and the terrain scan, which a load would start again.
  do game->update();
  while (!s.chunkJobs.empty());
  ASSERT_FALSE(s.find(70000));
  std::unique_ptr<Game> original = std::move(game);
  std::vector<uint8_t> first = quietBytes(original);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(json::parse(text(first))["surfaces"][0]["entities"].size(), 2u);

  std::unique_ptr<Game> loaded = quietLoad();
  {
    Current use(loaded);
    ASSERT_TRUE(game->surface.find(70001));
    EXPECT_EQ(game->surface.find(70001).hentity->pos, P2(fixed(20.5), fixed(0.5)));
  }
  EXPECT_EQ(quietBytes(loaded), first);
}

// A tower turned after another linked to it: the car later sent along that
// link takes the same way in the world and in a copy loaded from its save.
TEST_F(RoundTrip, ACarTakesTheSameWayAfterALoadOnceATowerWasTurned) {
  smallGame().create();
  Surface& s = game->surface;
  const Spec& spec = game->getSpec("monorail_tower");
  auto put = [&](double x, double y) {
    Entity e = s.create(spec);
    e.move(P2(fixed(x), fixed(y)), fixed(0));
    return e.monorailTower();
  };
  MonorailTower a = put(20, 10), b = put(20, 30);  // both heading south
  ASSERT_TRUE(a.link(b));
  ASSERT_EQ(a.record->rails.find(b.hentity->id)->path.size(), 4u);  // straight
  // Past the terrain scan, which a load would start again.
  do game->update();
  while (!s.chunkJobs.empty());
  a.record->name = "a";
  a.record->target = "b";
  b.record->name = "b";
  a.record->io.inputs.insert(game->findItem("ice")).count = 50;
  a.record->io.regen();
  b.rotate();
  const EntityRecord &from = *a.hentity, &to = *b.hentity;
  Rail bent = Spec::towerRail(from.spec, from.pos, from.dir, to.spec, to.pos, to.dir);
  ASSERT_EQ(bent.state, Rail::Valid);
  ASSERT_EQ(bent.path.size(), 17u);  // round to its new heading, west
  Id at = a.hentity->id;

  std::unique_ptr<Game> original = std::move(game);
  quietSave(original);
  std::unique_ptr<Game> loaded = quietLoad();
  auto sender = [&](std::unique_ptr<Game>& g) -> MonorailTowerRecord& {
    return *g->surface.pools.monorailTowers.find(at);
  };
  for (int t = 0; t < 200 && !sender(original).feeding; t++) {
    run(original, 1);
    run(loaded, 1);
  }
  ASSERT_TRUE(sender(original).feeding);
  EXPECT_EQ(sender(original).path, std::vector<P2>(bent.path.begin() + 1, bent.path.end()));
  EXPECT_EQ(sender(loaded).path, sender(original).path);
  run(original, 300);
  run(loaded, 300);
  EXPECT_EQ(quietSave(loaded), quietSave(original));
}

// The ground is not saved: a load makes it again on the crew, or on the
// loading thread alone when there is no crew, exactly as the world was made
// chunk by chunk; the rest of the world comes out the same either way.
TEST_F(RoundTrip, ALoadMakesTheGroundAsItWasWhateverTheCrew) {
  smallGame();
  buildBusyWorld(*game);
  while (!game->surface.chunkJobs.empty()) game->update();
  std::unique_ptr<Game> original = std::move(game);
  quietSave(original);
  const uint64_t ground = groundHash(original->surface);
  ASSERT_GT(original->surface.pools.chunks.size(), 30u);

  std::vector<uint64_t> worlds;
  for (size_t crew : {0, 1, 4}) {
    smallGame(96, crew);
    ::testing::internal::CaptureStdout();
    bool ok = game->load();
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok) << crew;
    Surface& s = game->surface;
    EXPECT_EQ(groundHash(s), ground) << crew;
    EXPECT_EQ(s.rebuild.chunks.size(), s.pools.chunks.size()) << crew;
    EXPECT_EQ(game->loading.stage, 16u) << crew;
    worlds.push_back(worldHash(*game));
    game.reset();
  }
  EXPECT_EQ(worlds[1], worlds[0]);
  EXPECT_EQ(worlds[2], worlds[0]);
}

}  // namespace
