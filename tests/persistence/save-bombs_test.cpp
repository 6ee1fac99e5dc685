// Saves made to exhaust the loader, generated here rather than stored: a
// small file that inflates to a gigabyte, documents of millions of values,
// files longer than any save. Each is refused with a line, the save
// on disk stays as it was and the game stays new; a save with room to spare
// still loads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "content/game.h"
#include "heap-count.h"
#include "persistence/flate.h"
#include "persistence/save-json.h"
#include "save-bombs.h"
#include "save-folder.h"
#include "world/surface.h"

namespace {

using ::testing::HasSubstr;
using bombs::gzip;
using bombs::gzipOfRepeats;
using bombs::repeated;
using bombs::idList;
using bombs::tower;
using bombs::towerRecord;
using bombs::withWorld;

struct SaveBombs : SaveFolder {
  std::string realSave;  // the text of a small world's save

  void SetUp() override {
    SaveFolder::SetUp();
    Game& g = smallGame();
    g.create();
    ::testing::internal::CaptureStdout();
    std::vector<uint8_t> packed = g.save();
    ::testing::internal::GetCapturedStdout();
    std::vector<uint8_t> text;
    decompressGzip(packed, text);
    realSave.assign(text.begin(), text.end());
  }

  // Loads into a new game; its console lines in said.
  static bool loadNew(std::string& said) {
    smallGame();
    ::testing::internal::CaptureStdout();
    bool ok = game->load();
    said = ::testing::internal::GetCapturedStdout();
    return ok;
  }

  // file is refused with a line saying why, left as it was, and the game
  // stays new.
  void refused(const std::filesystem::path& file, const std::string& why) {
    auto size = std::filesystem::file_size(file);
    auto time = std::filesystem::last_write_time(file);
    std::string said;
    EXPECT_FALSE(loadNew(said));
    EXPECT_THAT(said, HasSubstr(why));
    EXPECT_EQ(std::filesystem::file_size(file), size);
    EXPECT_EQ(std::filesystem::last_write_time(file), time);
    EXPECT_EQ(game->surface.pools.chunks.size(), 0u);
    EXPECT_EQ(game->tick, 0u);
  }
};

TEST_F(SaveBombs, AGigabyteOfWhiteSpaceInFrontOfASaveIsRefusedEarly) {
  std::string bomb = gzipOfRepeats(std::string(1 << 20, ' '), 1024, realSave);
  EXPECT_LT(bomb.size(), size_t(2) << 20);
  write(game->path(), bomb);
  refused(game->path(), "bytes of save, more than any world needs");
  // Inflation stopped at the cap, not at the gigabyte.
  std::vector<uint8_t> text;
  ::testing::internal::CaptureStdout();
  decompressGzip({reinterpret_cast<const uint8_t*>(bomb.data()), bomb.size()}, text, size_t(1) << 20);
  ::testing::internal::GetCapturedStdout();
  EXPECT_LT(text.size(), size_t(2) << 20);
}

TEST_F(SaveBombs, DocumentsOfMillionsOfValuesAreRefusedOnceTheyPassTheCaps) {
  // Just past the caps: 6 million values, 1.5 million arrays or objects (a
  // save's document never holds more).
  const std::string documents[] = {
      repeated("[", "0", saveValueCap + 1, "]"),
      repeated("[", "[]", saveContainerCap + 1, "]"),
      repeated("{\"seed\":1,\"surfaces\":[{\"entities\":[", "{}", saveContainerCap + 1, "]}]}"),
      repeated("{", "\"k\":0", saveValueCap / 2 + 1, "}"),
      std::string(saveContainerCap + 1, '[') + std::string(saveContainerCap + 1, ']'),
  };
  for (const std::string& text : documents) {
    write(game->path(), gzip(text));
    refused(game->path(), "holds more values than any world needs");
  }
}

// A few kilobytes of gzip that inflate to millions of zeros in small
// arrays, after a seed: refused from its bytes alone, before a document is
// built or the craters the seed would start. Building the document this far
// takes millions of allocations, a few for each small array.
TEST_F(SaveBombs, NestedZerosPastTheValueCapAreRefusedBeforeAnythingIsBuilt) {
  const size_t arrays = saveValueCap / 8;
  std::string bomb = gzip(repeated("{\"seed\":7,\"surfaces\":[", "[0,0,0,0,0,0,0,0]", arrays, "]}"));
  EXPECT_LT(bomb.size(), size_t(64) << 10);
  write(game->path(), bomb);
  smallGame();
  uint64_t before = heapAllocations.load();
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(game->load());
  std::string said = ::testing::internal::GetCapturedStdout();
  uint64_t made = heapAllocations.load() - before;
  EXPECT_THAT(said, HasSubstr("holds more values than any world needs"));
  EXPECT_LT(made, 2'000u);
}

TEST_F(SaveBombs, FilesLongerThanAnySaveAreRefusedUnread) {
  // Sparse files: long, yet nothing written.
  write(game->path(), "");
  std::filesystem::resize_file(game->path(), std::uintmax_t(1) << 31);
  refused(game->path(), "bytes of save, more than any world needs");
  std::filesystem::remove(game->path());
  write(game->oldPath(), "");
  std::filesystem::resize_file(game->oldPath(), std::uintmax_t(1) << 31);
  refused(game->oldPath(), "bytes of save, more than any world needs");
}

// A panel's or a tower's links of some three million ids, in either order,
// naming nothing, the hub, the building itself and one building of its
// kind: each id is read once and sorted once, and the links kept are the
// one to that building, so the ticks after walk one link.
TEST_F(SaveBombs, MillionsOfLinksInEitherOrderLoadAsTheOneThatNamesABuildingOfTheKind) {
  const uint32_t many = 3'180'000;
  for (bool panel : {true, false}) {
    for (bool descending : {true, false}) {
      SCOPED_TRACE(std::string(panel ? "panel" : "tower") + (descending ? " descending" : " ascending"));
      const int cell = (20 << 16) + (1 << 15);  // a cell's centre, 20.5
      json entities = panel ? json::array({{2, "control_panel", {cell, cell}, 0, "Extant"},
                                           {3, "control_panel", {cell + (2 << 16), cell}, 0, "Extant"}})
                            : json::array({tower(2, 10, 10), tower(3, 10, 30)});
      json sections = panel ? json{{"controlPanels", {{2, {"@", "", false, json::array()}}}}}
                            : json{{"monorailTowers", {{2, towerRecord("@")}}}};
      std::string text = withWorld(realSave, entities, sections, descending ? idList(many, 1) : idList(1, many));
      write(game->path(), gzip(text));
      std::string said;
      ASSERT_TRUE(loadNew(said)) << said;
      Surface& s = game->surface;
      const vset<Id>& links = panel ? s.pools.controlPanels.at(2).links : s.pools.monorailTowers.at(2).links;
      EXPECT_EQ(std::vector<Id>(links.begin(), links.end()), std::vector<Id>{3});
      for (int t = 0; t < 10; t++) game->update();
    }
  }
}

// Towers on a grid over the small moon's ground, each linking every tower
// hundreds of times over, near three million ids in all: only links within
// a tower's range stay, so the rails built are at most the eight
// neighbours' of each tower however many the file names.
TEST_F(SaveBombs, TowersLinkedAllToAllKeepOnlyTheLinksTheirRailsReach) {
  const int side = 9, towers = side * side;
  const size_t rounds = 3'100'000 / (towers * towers);
  json entities = json::array(), chunks = json::array();
  json sections = json{{"monorailTowers", json::array()}};
  for (int y = -3; y < 3; y++)
    for (int x = -3; x < 3; x++) chunks.push_back({{"at", {x, y}}});
  sections["chunks"] = chunks;
  for (int i = 0; i < towers; i++) {
    entities.push_back(tower(Id(i + 2), (i % side - side / 2) * 20 + 10, (i / side - side / 2) * 20 + 10));
    sections["monorailTowers"].push_back({i + 2, towerRecord("@")});
  }
  std::string all = idList(2, towers + 1), links = "[";
  for (size_t r = 0; r < rounds; r++) links += (r ? "," : "") + all.substr(1, all.size() - 2);
  std::string text = withWorld(realSave, entities, sections, links + "]");
  ASSERT_LT(text.size(), saveTextCap);
  write(game->path(), gzip(text));
  std::string said;
  ASSERT_TRUE(loadNew(said)) << said;
  size_t kept = 0, rails = 0;
  for (const MonorailTowerRecord& t : game->surface.pools.monorailTowers.vals()) {
    kept += t.links.size();
    rails += t.rails.size();
  }
  EXPECT_LE(kept, size_t(8 * towers));
  EXPECT_LE(rails, kept);
  EXPECT_GT(kept, size_t(4 * towers - 4 * side));  // the four at 20 units all stay
  for (int t = 0; t < 10; t++) game->update();
}

// Towers edge to edge, turned every way, each linked to every tower in its
// range: tens of thousands of rails, of a few hundred shapes. Each shape is
// searched for once and the rest are copies, so the search's work stays
// that of the shapes however many towers stand.
TEST_F(SaveBombs, PackedTowersLinkedToAllInRangeSearchEachRailShapeOnce) {
  const int side = 22, spacing = 4, reach = 30 / spacing;
  auto id = [&](int x, int y) { return Id(2 + y * side + x); };
  json entities = json::array(), chunks = json::array();
  json sections = json{{"monorailTowers", json::array()}};
  for (int y = -1; y < 3; y++)
    for (int x = -1; x < 3; x++) chunks.push_back({{"at", {x, y}}});
  sections["chunks"] = chunks;
  size_t listed = 0;
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++) {
      entities.push_back(tower(id(x, y), x * spacing + 8, y * spacing + 8, (x * 3 + y) % 4 * 90));
      json links = json::array();
      for (int v = 0; v < side; v++)
        for (int u = 0; u < side; u++)
          if ((u != x || v != y) && ((u - x) * (u - x) + (v - y) * (v - y)) * spacing * spacing <= 900)
            links.push_back(id(u, v));
      listed += links.size();
      sections["monorailTowers"].push_back({id(x, y), towerRecord(links)});
    }
  write(game->path(), gzip(withWorld(realSave, entities, sections)));
  std::string said;
  ASSERT_TRUE(loadNew(said)) << said;
  size_t rails = 0;
  for (const MonorailTowerRecord& t : game->surface.pools.monorailTowers.vals()) rails += t.rails.size();
  EXPECT_EQ(rails, listed);
  EXPECT_GT(rails, size_t(50'000));
  const RailCache& laid = game->surface.indexes.railShapes;
  EXPECT_EQ(laid.searched + laid.copied, rails);
  // At most one search per offset on the grid within the range, per pair
  // of headings.
  EXPECT_LE(laid.searched, size_t(16 * (2 * reach + 1) * (2 * reach + 1)));
  EXPECT_GT(laid.copied, 20 * laid.searched);
  for (int t = 0; t < 10; t++) game->update();
}

// Launchers edge to edge, each with its catcher on the cell ahead: every
// launcher throws to its own catcher once loaded, and the world ticks on.
TEST_F(SaveBombs, PackedLauncherPairsEachFindTheirOwnCatcher) {
  const int pairs = 1'500;
  write(game->path(), gzip(bombs::launcherPairs(realSave, pairs)));
  std::string said;
  ASSERT_TRUE(loadNew(said)) << said;
  const Surface& s = game->surface;
  ASSERT_EQ(s.pools.beltLaunchers.size(), size_t(pairs));
  size_t paired = 0;
  for (auto [id, l] : s.pools.beltLaunchers.each()) paired += l.catcher == id + 1;
  EXPECT_EQ(paired, size_t(pairs));
  for (int t = 0; t < 10; t++) game->update();
}

// Cars on their way between two towers, each promised to the one and
// claimed from the other, and a shipment of the first: all of them load as
// saved, whether the cars stand apart or all on one tower.
TEST_F(SaveBombs, CarsPromisedAndClaimedByTwoTowersLoadWhole) {
  const int cars = 1'500;
  for (bool stacked : {false, true}) {
    SCOPED_TRACE(stacked ? "stacked" : "apart");
    write(game->path(), gzip(bombs::carClaims(realSave, cars, stacked)));
    std::string said;
    ASSERT_TRUE(loadNew(said)) << said;
    const Surface& s = game->surface;
    EXPECT_EQ(s.pools.monorailCars.size(), size_t(cars));
    const MonorailTowerRecord& first = s.pools.monorailTowers.at(2);
    const MonorailTowerRecord& second = s.pools.monorailTowers.at(3);
    EXPECT_EQ(first.io.promised.size(), size_t(cars));
    EXPECT_EQ(first.shipments.size(), size_t(cars));
    EXPECT_EQ(second.io.claimed.size(), size_t(cars));
    for (int t = 0; t < 10; t++) game->update();
  }
}

// Some 390,000 chunk coordinates: repeats of the moon's own chunks load as
// those chunks, one of ground made each; a list running off the moon is
// refused at its first chunk there.
TEST_F(SaveBombs, ChunkListsLoadOnlyTheMoonsChunks) {
  const size_t many = 395'000;
  json moonChunks = json::parse(realSave)["surfaces"][0]["chunks"];
  const size_t onMoon = moonChunks.size();
  std::string repeats = "[";
  for (size_t i = 0; i < many; i++) repeats += (i ? "," : "") + moonChunks[i % onMoon].dump();
  repeats += "]";
  std::string running = "[";
  for (size_t i = 0; i < many; i++)
    running += (i ? "," : "") + std::string("{\"at\":[") + std::to_string(int(i % 700) - 350) + "," +
               std::to_string(int(i / 700) - 280) + "]}";
  running += "]";
  for (bool moon : {true, false}) {
    write(game->path(), gzip(withWorld(realSave, json::array(), json{{"chunks", "@"}}, moon ? repeats : running)));
    std::string said;
    if (moon) {
      ASSERT_TRUE(loadNew(said)) << said;
      EXPECT_EQ(game->surface.pools.chunks.size(), onMoon);
    } else {
      refused(game->path(), "lies off the moon");
    }
  }
}

TEST_F(SaveBombs, ASaveWithRoomToSpareStillLoads) {
  // Ten megabytes of white space around a real save: odd, but a save.
  write(game->path(), gzipOfRepeats(std::string(1 << 20, '\n'), 10, realSave));
  std::string said;
  EXPECT_TRUE(loadNew(said)) << said;
  std::filesystem::remove(game->path());
  write(game->oldPath(), realSave + std::string(1 << 20, ' '));
  EXPECT_TRUE(loadNew(said)) << said;
}

}  // namespace
