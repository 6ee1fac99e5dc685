// The save file: what Game::save writes and what Game::load accepts,
// refuses and restores.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>
#include <string>
#include <tuple>
#include <vector>

#include "busy-world.h"
#include "content/game.h"
#include "content/new-game.h"
#include "content/spec.h"
#include "machines/monorail-tower.h"
#include "persistence/flate.h"
#include "persistence/save-json.h"
#include "persistence/save-load.h"
#include "persistence/save-write.h"
#include "save-folder.h"
#include "scripting/control-panel.h"
#include "world/surface.h"

namespace {

using ::testing::HasSubstr;

struct SaveFile : SaveFolder {
  // A made world, saved; its console lines in said.
  std::vector<uint8_t> saveNew(std::string* said = nullptr) {
    Game& g = smallGame();
    g.create();
    ::testing::internal::CaptureStdout();
    std::vector<uint8_t> bytes = g.save();
    std::string out = ::testing::internal::GetCapturedStdout();
    if (said) *said = out;
    return bytes;
  }

  static std::string inflate(const std::string& packed) {
    std::vector<uint8_t> text;
    decompressGzip({reinterpret_cast<const uint8_t*>(packed.data()), packed.size()}, text);
    return {text.begin(), text.end()};
  }
  static json saved() { return json::parse(inflate(read(game->path()))); }
  static void store(const json& doc) {
    std::string text = doc.dump();
    std::vector<uint8_t> packed;
    compressGzip({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, packed);
    write(game->path(), std::string(packed.begin(), packed.end()));
  }

  // Loads into a fresh game; the console lines in said.
  static bool loadNew(std::string* said = nullptr) {
    smallGame();
    ::testing::internal::CaptureStdout();
    bool ok = game->load();
    std::string out = ::testing::internal::GetCapturedStdout();
    if (said) *said = out;
    return ok;
  }
};

// What making the craters leaves: the list, its buckets and the crater noise.
using CraterState = std::tuple<std::vector<int64_t>, std::vector<uint32_t>, std::vector<uint32_t>, std::vector<int>,
                               std::vector<int16_t>>;
CraterState craterState(const Surface& s) {
  CraterState out;
  auto& [craters, starts, ids, grid, noise] = out;
  for (const Circle& c : s.craters)
    for (fixed v : {c._c.x, c._c.y, c._r}) craters.push_back(v.raw_value());
  const CraterIndex& index = s.craterIndex;
  starts = index.starts;
  ids = index.ids;
  grid = {index.lo.x, index.lo.y, index.width, index.height};
  const auto& osn = s.craterField.noise.osn;
  noise.assign(std::begin(osn.m_perm), std::end(osn.m_perm));
  noise.insert(noise.end(), std::begin(osn.m_permGradIndex3d), std::end(osn.m_permGradIndex3d));
  return out;
}

TEST_F(SaveFile, TheBytesReturnedAreTheFileAndInflateToTheCompactDocument) {
  std::string said;
  std::vector<uint8_t> bytes = saveNew(&said);
  ASSERT_FALSE(bytes.empty());
  std::string file = read(game->path());
  EXPECT_EQ(file, std::string(bytes.begin(), bytes.end()));
  std::string text = inflate(file);
  EXPECT_THAT(said, HasSubstr("udata " + std::to_string(text.size()) + "\n"));
  EXPECT_THAT(said, HasSubstr("cdata " + std::to_string(bytes.size()) + "\n"));
  EXPECT_THAT(said, HasSubstr("save: \"" + game->path().string() + "\"\n"));
  EXPECT_EQ(text, json::parse(text).dump());
  EXPECT_FALSE(std::filesystem::exists(game->path().string() + ".tmp"));
}

TEST_F(SaveFile, KeysStandInTheirSortedOrder) {
  saveNew();
  std::string text = inflate(read(game->path()));
  json doc = json::parse(text);
  std::vector<std::string> keys;
  for (auto& [k, v] : doc.items()) keys.push_back(k);
  std::vector<std::string> want = {"goal", "log", "logAt", "recipes", "rng", "scripts", "seed", "sequence", "specs",
                                   "surfaces", "tick", "upgrades"};
  std::erase_if(want, [&](const std::string& k) { return !doc.contains(k); });
  EXPECT_EQ(keys, want);
  EXPECT_GE(keys.size(), 11u);
  EXPECT_EQ(doc["surfaces"].size(), 1u);
  EXPECT_EQ(doc["goal"], game->goal().name);
  EXPECT_EQ(doc["rng"], json(game->rng));
  EXPECT_EQ(doc["specs"][0][0], (*game->specs.vals().begin()).name);
}

TEST_F(SaveFile, AnEmptyLogWritesNoKeyAndStillLoads) {
  Game& g = smallGame();
  g.create();
  g.log.clear();
  g.logAt.clear();
  ASSERT_FALSE(g.save().empty());
  json doc = saved();
  EXPECT_FALSE(doc.contains("log"));
  EXPECT_FALSE(doc.contains("logAt"));
  EXPECT_TRUE(loadNew());
}

TEST_F(SaveFile, AfterEveryGoalTheLastGoalIsNamed) {
  Game& g = smallGame();
  g.create();
  g.toGoal(g.goals.size() + 5);
  g.save();
  EXPECT_EQ(saved()["goal"], g.goals.back().name);
}

TEST_F(SaveFile, SavingRemovesTheOlderPlainSave) {
  std::filesystem::create_directories(folder());
  write(folder() / "save.json", "{}");
  saveNew();
  EXPECT_FALSE(std::filesystem::exists(folder() / "save.json"));
  saveNew();  // none there now: no complaint
  EXPECT_TRUE(std::filesystem::exists(game->path()));
}

TEST_F(SaveFile, AFailedWriteKeepsThePreviousSaveAndReportsIt) {
  saveNew();
  std::string before = read(game->path());
  // A folder where the temporary file would go: it cannot be created.
  std::filesystem::create_directory(game->path().string() + ".tmp");
  Game& g = *game;
  g.tick = 77;
  ::testing::internal::CaptureStderr();
  std::vector<uint8_t> bytes = g.save();
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(bytes.empty());
  EXPECT_THAT(err, HasSubstr("save failed"));
  EXPECT_EQ(read(g.path()), before);
}

TEST_F(SaveFile, AFailedAutosaveSaysSoInTheLog) {
  saveNew();
  std::filesystem::create_directory(game->path().string() + ".tmp");
  Game& g = *game;
  g.tick = 17999;
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  g.update();
  ::testing::internal::GetCapturedStdout();
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(g.autosaved, 18000u);
  EXPECT_TRUE(g.autosaveFailed);
  ASSERT_FALSE(g.log.empty());
  EXPECT_EQ(g.log.back().text, "Autosave failed: the previous save is kept");
}

TEST_F(SaveFile, TextThatIsNotUtf8IsSavedWithReplacementCharacters) {
  Game& g = smallGame();
  g.create();
  g.log.push_back({1, "bad \xff\xfe byte"});
  Entity t = g.surface.create(g.getSpec("monorail_tower"));
  t.move(P2(fixed(20), fixed(20)), fixed(0));
  t.monorailTower().record->name = "st\xc3";
  ASSERT_FALSE(g.save().empty());
  json doc = saved();
  EXPECT_EQ(doc["log"].back()[1], "bad \xef\xbf\xbd\xef\xbf\xbd byte");
  EXPECT_TRUE(loadNew());
}

// The text is written straight from the records; it is exactly the library's
// dump of the document form: keys in byte order at every level, numbers,
// escapes and replacement characters alike.
TEST_F(SaveFile, TheTextIsTheDumpOfTheDocumentForm) {
  Game& g = smallGame();
  buildBusyWorld(g);
  for (int t = 0; t < 20; t++) g.update();
  g.log.push_back({7, "tab\tquote\"back\\slash \x01 caf\xc3\xa9 \xff cut \xc3"});
  Entity placed = g.surface.create(g.getSpec("monorail_tower"));
  placed.move(P2(fixed(-10), fixed(50)), fixed(0));
  MonorailTower tower = placed.monorailTower();
  tower.record->name = "north \xe2\x86\x92 \x7f";
  tower.record->target = "bad \xc0\xaf";
  ControlPanelAPI::ScriptField note;
  note.name = "note";
  note.value = std::string("line\nbreak \xed\xa0\x80");
  for (ControlPanelRecord& panel : g.surface.pools.controlPanels.vals()) panel.fields.push_back(note);
  g.controlPanelAPI.scripts["z \xe2\x86\x92.lua"] = ControlPanelAPI::Script{"print('\\n')\n\t-- caf\xc3\xa9", 1, false};
  ASSERT_FALSE(g.save().empty());
  std::string text = inflate(read(g.path()));
  EXPECT_EQ(text, jsonTree(g).dump(-1, ' ', false, json::error_handler_t::replace));
  EXPECT_TRUE(loadNew());
}

TEST_F(SaveFile, TheCompressedSaveIsPreferredAndThePlainOneIsTheFallback) {
  saveNew();
  int64_t seed = game->seed;
  json plain = saved();
  plain["seed"] = seed + 1;
  write(folder() / "save.json", plain.dump());
  ASSERT_TRUE(loadNew());
  EXPECT_EQ(game->seed, seed);
  std::filesystem::remove(game->path());
  std::string said;
  ASSERT_TRUE(loadNew(&said));
  EXPECT_EQ(game->seed, seed + 1);
  EXPECT_THAT(said, HasSubstr("load \"" + game->path().string() + "\""));
}

TEST_F(SaveFile, ALoadedGameIsAtTheLastStageWithTheLogHidden) {
  saveNew();
  Game& g = smallGame();
  g.log.push_back({0, "before"});
  ASSERT_TRUE(g.load());
  EXPECT_EQ(g.loading.total, 16u);
  EXPECT_EQ(g.loading.stage, 16u);
  EXPECT_FALSE(g.showLog);
  // Appended after what the new game held.
  EXPECT_EQ(g.log.front().text, "before");
  EXPECT_EQ(g.log.back().text, "Scanning...");
  EXPECT_TRUE(g.surface.find(1));
}

TEST_F(SaveFile, ScheduledLinesStayScheduled) {
  saveNew();
  ASSERT_TRUE(loadNew());
  Game& g = *game;
  ASSERT_FALSE(g.logAt.empty());
  uint64_t first = g.logAt.front().stamp;
  size_t shown = g.log.size();
  while (g.tick + 1 < first) g.update();
  EXPECT_EQ(g.log.size(), shown);
  g.update();
  EXPECT_EQ(g.log.size(), shown + 1);
}

TEST_F(SaveFile, OptionalKeysMayBeMissingRequiredOnesMayNot) {
  saveNew();
  json doc = saved();
  for (const char* optional : {"log", "logAt", "recipes", "specs", "upgrades", "scripts"}) doc.erase(optional);
  store(doc);
  EXPECT_TRUE(loadNew());
  for (const char* required : {"goal", "seed", "tick", "rng", "sequence", "surfaces"}) {
    json d = doc;
    d.erase(required);
    store(d);
    std::string said;
    EXPECT_FALSE(loadNew(&said)) << required;
    EXPECT_THAT(said, HasSubstr(required == std::string("goal") ? "key 'goal' not found" : required)) << required;
  }
}

TEST_F(SaveFile, GoalsLocksAndUpgradesComeBack) {
  Game& g = smallGame();
  g.create();
  g.toGoal(2);
  Upgrade& tier = (*g.upgrades.vals().begin()).front();
  tier.bought = true;
  g.save();
  json doc = saved();
  doc["recipes"].push_back(json::array({"no-such-recipe", false}));
  doc["specs"].push_back(json::array({"no-such-spec", false}));
  store(doc);
  ASSERT_TRUE(loadNew());
  EXPECT_EQ(game->current, 2u);
  EXPECT_TRUE(game->goals[1].met);
  EXPECT_TRUE((*game->upgrades.vals().begin()).front().bought);

  doc["goal"] = "no such goal";
  store(doc);
  ASSERT_TRUE(loadNew());
  EXPECT_EQ(game->current, game->goals.size() - 1);
  EXPECT_TRUE(game->goals[game->goals.size() - 2].met);
}

TEST_F(SaveFile, AnEmptyCompressedSaveIsRefused) {
  std::filesystem::create_directories(folder());
  write(folder() / "save.json.gz", "");
  std::string said;
  EXPECT_FALSE(loadNew(&said));
  EXPECT_THAT(said,
              HasSubstr("Warning/Error: Gzip stream potentially incomplete or corrupt. Inflate ended with code: 0"));
}

TEST_F(SaveFile, NoSaveAtAllFailsQuietly) {
  std::string said;
  EXPECT_FALSE(loadNew(&said));
  EXPECT_EQ(said, "");
}

TEST_F(SaveFile, PlainJsonUnderTheCompressedNameIsRefused) {
  saveNew();
  write(game->path(), saved().dump());
  std::string said;
  EXPECT_FALSE(loadNew(&said));
  EXPECT_THAT(said, HasSubstr("Error: inflate failed (Z_DATA_ERROR/Invalid format or incomplete): "));
}

TEST_F(SaveFile, AStreamCutInsideItsTrailerStillLoadsOneCutEarlierDoesNot) {
  saveNew();
  std::string packed = read(game->path());
  write(game->path(), packed.substr(0, packed.size() - 3));
  std::string said;
  EXPECT_TRUE(loadNew(&said));
  EXPECT_THAT(said, HasSubstr("Warning/Error"));
  write(game->path(), packed.substr(0, packed.size() / 2));
  EXPECT_FALSE(loadNew());
}

TEST_F(SaveFile, ASaveWithoutItsHubIsRefused) {
  saveNew();
  json doc = saved();
  json& entities = doc["surfaces"][0]["entities"];
  entities.erase(entities.begin());
  store(doc);
  std::string said;
  EXPECT_FALSE(loadNew(&said));
  EXPECT_THAT(said, HasSubstr("no hub"));
}

// What the loading screen shows below its general line.
TEST_F(SaveFile, EachRefusalGivesItsFirstProblemAsASentence) {
  struct Case {
    const char* what;
    std::function<void(SaveFile&)> make;  // leaves the files to load
    const char* why;
  };
  auto withoutHub = [](SaveFile& f) {
    f.saveNew();
    json doc = saved();
    json& entities = doc["surfaces"][0]["entities"];
    entities.erase(entities.begin());
    store(doc);
  };
  auto wrongType = [](SaveFile& f) {
    f.saveNew();
    json doc = saved();
    doc["tick"] = "soon";
    store(doc);
  };
  const Case cases[] = {
      {"no save at all", [](SaveFile&) {}, "The save file could not be opened."},
      {"an empty compressed save", [](SaveFile& f) { write(f.folder() / "save.json.gz", ""); },
       "The file holds no readable save."},
      {"plain text under the compressed name",
       [](SaveFile& f) {
         f.saveNew();
         write(game->path(), saved().dump());
       },
       "The file holds no readable save."},
      {"no hub", withoutHub, "The save has no hub (entity 1 with its sink)."},
      {"a tick of the wrong type", wrongType, "Type must be number, but is string."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder());
    std::filesystem::create_directories(folder());
    c.make(*this);
    smallGame();
    ::testing::internal::CaptureStdout();
    std::string why = loadSave(*game, game->path(), game->oldPath());
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(why, c.why);
  }
  // A game that holds a world already.
  saveNew();
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(loadSave(*game, game->path(), game->oldPath()), "A save loads only into a new game.");
  ::testing::internal::GetCapturedStdout();
}

TEST(LoadSentence, TagsGoFirstLettersGrowAndLongTextsAreCutAtACharacter) {
  const std::string many(400, 'x');
  // Two-byte letters after two one-byte ones: the cut at 297 bytes falls
  // inside one, which goes whole.
  std::string wide;
  for (int i = 0; i < 160; i++) wide += "\u00e9";
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"buildings 5 and 6 overlap", "Buildings 5 and 6 overlap."},
      {"already a sentence.", "Already a sentence."},
      {"[json.exception.type_error.302] type must be number, but is string", "Type must be number, but is string."},
      {"[json.exception without its end", "[json.exception without its end."},
      {"9 is a number", "9 is a number."},
      {many, "X" + std::string(296, 'x') + "..."},
      {"ab" + wide, "Ab" + wide.substr(0, 294) + "..."},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(sentence(text), want) << text;
  for (const auto& [text, want] : cases) EXPECT_LE(sentence(text).size(), sentenceCap) << text;
}

TEST_F(SaveFile, AFailedLoadLeavesAnEmptyWorldAndTheGameAsItWas) {
  saveNew();
  json good = saved();
  json doc = good;
  doc["surfaces"][0]["sinks"][0][1] = json::array();  // short: fails after the entities are made
  doc["log"].push_back(json::array({5, "from the save"}));
  store(doc);
  Game& g = smallGame();
  int64_t seed = g.seed;
  uint64_t first = g.rng.state[0];
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(g.load());
  std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(said, HasSubstr("array index 0 is out of range"));
  EXPECT_EQ(g.seed, seed);
  EXPECT_EQ(g.rng.state[0], first);
  EXPECT_TRUE(g.log.empty());
  EXPECT_EQ(g.surface.pools.chunks.size(), 0u);
  EXPECT_FALSE(g.surface.find(1));
  EXPECT_FALSE(g.surface.pools.sinks.has(1));
  // The same game takes a good save afterwards.
  store(good);
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(g.load());
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(g.surface.find(1));
}

// Named for the thread-sanitizer run: the craters start on the crew mid-parse.
using SaveFileThreads = SaveFile;

TEST_F(SaveFileThreads, CratersFollowTheSurfacesSeedWhateverTheGamesSeedSays) {
  saveNew();
  json doc = saved();
  const int64_t seed = doc["surfaces"][0]["seed"].get<int64_t>();
  ASSERT_EQ(doc["seed"].get<int64_t>(), seed);
  auto made = [](int64_t s) {
    Game& g = smallGame();
    g.surface.seed = s;
    g.surface.generateCraters();
    return craterState(g.surface);
  };
  const CraterState want = made(seed);
  ASSERT_FALSE(std::get<0>(want).empty());
  ASSERT_NE(made(seed + 1), want);

  ASSERT_TRUE(loadNew());
  EXPECT_EQ(craterState(game->surface), want);

  // A hand-edited game seed changes the game's, never the surface's craters.
  doc["seed"] = seed + 1;
  store(doc);
  ASSERT_TRUE(loadNew());
  EXPECT_EQ(game->seed, seed + 1);
  EXPECT_EQ(craterState(game->surface), want);
}

}  // namespace
