// Scripts in the save: every script the game runs is written, and reading
// merges the saved ones with those installed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/game.h"
#include "persistence/flate.h"
#include "persistence/save-json.h"
#include "save-folder.h"
#include "scripting/luau.h"

namespace {

using ::testing::HasSubstr;

// Saves a small game, edits the JSON of that save and loads it into a new game, to check how saved
// scripts merge with installed ones and which are left out. The tests work through the global
// game's two paths: saved() unpacks what save() wrote at path(), and store() puts an edited
// document at oldPath(). So save() has to come before saved(), and store() before the load() that
// is to see the edit.
struct SaveScripts : SaveFolder {
  static json saved() {
    std::string packed = read(game->path());
    std::vector<uint8_t> text;
    decompressGzip({reinterpret_cast<const uint8_t*>(packed.data()), packed.size()}, text);
    return json::parse(std::string(text.begin(), text.end()));
  }
  // Writes plain, uncompressed JSON. Removing the packed save leaves oldPath() the only one of the
  // two files for load() to find.
  static void store(const json& doc) { write(game->oldPath(), doc.dump()); std::filesystem::remove(game->path()); }
};

TEST_F(SaveScripts, BuiltInAndImportedScriptsAreWrittenAndCustomOnesComeBack) {
  Game& g = smallGame();
  g.create();
  // Guards the dereference of begin() just below, which an empty set would not allow.
  ASSERT_FALSE(g.controlPanelAPI.scripts.empty());
  auto builtIn = *g.controlPanelAPI.scripts.each().begin();
  // Copies, since both are still compared after later games have been made.
  std::string name = builtIn.key, text = builtIn.val.content;
  g.controlPanelAPI.scripts["mine"].content = "-- mine";
  ::testing::internal::CaptureStdout();
  g.save();
  json doc = saved();
  EXPECT_THAT(doc["scripts"], ::testing::Contains(json::array({name, text})));
  EXPECT_THAT(doc["scripts"], ::testing::Contains(json::array({"mine", "-- mine"})));

  // The installation now ships "mine" too, with other text.
  doc["scripts"].push_back(json::array({name, text}));
  store(doc);
  Game& h = smallGame();
  EXPECT_TRUE(h.load());
  ::testing::internal::GetCapturedStdout();
  const ControlPanelAPI::Script* mine = h.controlPanelAPI.scripts.find("mine");
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->content, "-- mine");
  EXPECT_EQ(mine->version, 1);
  EXPECT_FALSE(mine->bundled);
  EXPECT_EQ(h.controlPanelAPI.scripts.find(name)->content, text);
  // The saved text equals the installed one, so even listed twice it counts as the same script and
  // no renamed copy appears.
  EXPECT_FALSE(h.controlPanelAPI.scripts.has(name + " (saved)"));

  // Same name, other text: the installed script keeps the name, the saved text comes back under
  // the name with " (saved)" added, and the log says so.
  doc["scripts"].push_back(json::array({name, "-- my own"}));
  store(doc);
  Game& k = smallGame();
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(k.load());
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(k.controlPanelAPI.scripts.find(name)->content, text);
  ASSERT_TRUE(k.controlPanelAPI.scripts.has(name + " (saved)"));
  EXPECT_EQ(k.controlPanelAPI.scripts.find(name + " (saved)")->content, "-- my own");
  EXPECT_THAT(k.log, ::testing::Contains(::testing::Field(&Message::text, HasSubstr("is built in now"))));
}

TEST_F(SaveScripts, AScriptPastWhatTheGameRunsFromAnOlderSaveLoadsAndIsSavedNoMore) {
  Game& g = smallGame();
  g.create();
  ::testing::internal::CaptureStdout();
  g.save();
  ::testing::internal::GetCapturedStdout();
  json doc = saved();
  // Written before imports were held to what the game runs.
  const std::string big = "--" + std::string(100 << 10, 'x') + "\n";
  // Exactly scriptSourceCap bytes: the limit is inclusive, so this one must survive both the load
  // and the next save.
  const std::string edge(scriptSourceCap, '-');
  doc["scripts"].push_back(json::array({"big.lua", big}));
  doc["scripts"].push_back(json::array({"edge.lua", edge}));
  store(doc);

  Game& h = smallGame();
  ::testing::internal::CaptureStdout();
  bool loaded = h.load();
  std::string said = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(loaded) << said;
  ASSERT_TRUE(h.controlPanelAPI.scripts.has("big.lua"));
  EXPECT_EQ(h.controlPanelAPI.scripts.find("big.lua")->content, big);
  // The script is 2 + 102400 + 1 = 102403 bytes, just over 100 KiB, which the message rounds up to
  // 101.
  EXPECT_THAT(h.log, ::testing::Contains(::testing::Field(
                         &Message::text, "Script \"big.lua\" holds 101 KiB, more than the 64 KiB a script may hold: it "
                                         "does not run, and saves leave it out")));

  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(h.save().empty());
  said = ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(said, HasSubstr("save: script big.lua of " + std::to_string(big.size()) + " bytes, past the 65536"));
  json again = saved();
  size_t kept = 0;
  for (const json& e : again["scripts"]) {
    EXPECT_NE(e[0], "big.lua");
    EXPECT_LE(e[1].get<std::string>().size(), scriptSourceCap) << e[0];
    kept++;
  }
  // doc holds the two scripts added above as well, so one less than its count means that big.lua
  // alone was dropped.
  EXPECT_EQ(kept, doc["scripts"].size() - 1) << "every other script is kept";
  EXPECT_THAT(again["scripts"], ::testing::Contains(json::array({"edge.lua", edge})));

  Game& k = smallGame();
  ::testing::internal::CaptureStdout();
  loaded = k.load();
  said = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(loaded) << said;
  EXPECT_FALSE(k.controlPanelAPI.scripts.has("big.lua"));
  EXPECT_EQ(k.controlPanelAPI.scripts.find("edge.lua")->content, edge);
}

}  // namespace
