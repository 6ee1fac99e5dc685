// The colour theme: defaults, the fallback order of the two files, refused
// files, saving and loading back, the names and the table bounds.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "content/color.h"
#include "content/game.h"
#include "content/new-game.h"
#include "persistence/unwritable.h"
#include "shell/gui-fixture.h"
#include "view/temp-folder.h"
#include "view/theme.h"

using json = nlohmann::json;

namespace {

// Runs load() and save() against real theme.json files in two temporary folders, the user's tried
// before the installed one, and compares the resulting tables. Terrain, sprite, interface and beam
// colours live in the Theme, which is new for each test. Item colours live in the game's items,
// and the game is made once for the whole suite, so a test that changes an item must put it back.
// The button test paints through the global theme instead of the fixture's.
struct ThemeTest : HeadlessGui {
  static void SetUpTestSuite() { newGame(); }
  static void TearDownTestSuite() { game.reset(); }

  // Both folders hold a file of the same name. They stay apart because TempFolder numbers each
  // folder it makes within the process.
  TempFolder user, install;
  Theme t;

  void load() { t.load(user.path / "theme.json", install.path / "theme.json"); }
  Item& firstItem() { return *game->items.vals().begin(); }
};

TEST_F(ThemeTest, WithoutAnyFileEveryDefaultHolds) {
  load();
  EXPECT_EQ(t.colors.terrains.size(), 5u);
  EXPECT_EQ(t.colors.beams.size(), 8u);
  EXPECT_EQ(t.colors.sprite.size(), 26u);
  EXPECT_EQ(t.colors.ui.size(), 12u);
  // 4288520356 is 0xff9da0a4, whose top byte is the full alpha of 255. The alpha test below looks
  // at that byte alone.
  EXPECT_EQ(t.color(Terrain::Land), 4288520356u);
  EXPECT_EQ(t.color(UIColor::Button), IM_COL32(0, 0, 0, 255));
  EXPECT_EQ(t.color(UIColor::ButtonText), IM_COL32(255, 255, 255, 255));
  EXPECT_EQ(t.color(UIColor::Toolbar), IM_COL32(255, 255, 255, 255));
  EXPECT_EQ(t.color(UIColor::ToolbarHover), IM_COL32(255, 255, 255, 255));
  EXPECT_EQ(t.color(UIColor::Moon), 0u);
  EXPECT_EQ(t.color(UIColor::EmitterHint), IM_COL32(255, 255, 255, 0x66));
  EXPECT_EQ(t.color(Beam::None), 0u);
  EXPECT_EQ(t.color(Beam::Blue), IM_COL32(0x22, 0x88, 0xff, 255));
  for (SpriteColor s : spriteColorValues()) EXPECT_EQ(t.color(s), white()) << spriteColorName(s);
}

TEST_F(ThemeTest, DefaultsFollowTheStyleAlpha) {
  // The alpha is set before load(), so the defaults are filled with it in force. Half of 255 is
  // 127.5, which rounds to the 128 expected in the top byte.
  ImGui::GetStyle().Alpha = 0.5f;
  load();
  EXPECT_EQ(t.color(Terrain::Land) >> 24, 128u);
  EXPECT_EQ(t.color(SpriteColor::Edge), IM_COL32(255, 255, 255, 128));
  EXPECT_EQ(black(), IM_COL32(0, 0, 0, 128));
}

TEST_F(ThemeTest, AUserFileWithOnlyTheMoonChangesTheMoonAndHidesTheInstalledFile) {
  user.write("theme.json", R"({"colors":{"ui":{"Moon":4278190335}}})");
  // Land 1 and Button 2 are marks: either of them showing up in the tables would mean the
  // installed file was read although the user's file was good.
  install.write("theme.json", R"({"colors":{"Land":1,"ui":{"Button":2}}})");
  load();
  Theme defaults;
  defaults.defaults();
  EXPECT_EQ(t.color(UIColor::Moon), 4278190335u);
  // Moon goes back to its default of 0, so that the whole ui table can be compared in one step.
  // That comparison also covers Button.
  t.color(UIColor::Moon, 0);
  EXPECT_EQ(t.colors.terrains, defaults.colors.terrains);
  EXPECT_EQ(t.colors.ui, defaults.colors.ui);
  EXPECT_EQ(t.colors.sprite, defaults.colors.sprite);
}

TEST_F(ThemeTest, AUserFileWithoutColorsKeepsTheDefaultsAndHidesTheInstalledFile) {
  // An empty object is a valid theme that changes nothing, so it does not trigger the fallback
  // that a refused file does.
  user.write("theme.json", "{}");
  install.write("theme.json", R"({"colors":{"Land":1}})");
  load();
  EXPECT_EQ(t.color(Terrain::Land), 4288520356u);
}

// Each of these user files is refused, so the installed file's Land applies.
TEST_F(ThemeTest, AUserFileThatIsNotAThemeFallsBackToTheInstalledFile) {
  const char* refused[] = {
      "{\"colors\":",                                 // does not parse
      R"({"colors":{"Land":"red"}})",                  // a string
      R"({"colors":{"Hill":null}})",                   // null
      R"({"colors":{"Land":[1]}})",                    // an array
      R"({"colors":{"Land":{"r":1}}})",                // an object
      R"({"colors":{"Land":-1}})",                     // negative
      R"({"colors":{"Land":4294967296}})",             // beyond 32 bits
      R"({"colors":{"Land":1.5}})",                    // not whole
      R"({"colors":7})",                               // colors not an object
      R"({"colors":{"sprite":[1,2]}})",                // a table not an object
      R"({"colors":{"ui":{"Moon":true}}})",            // a bool in a table
      R"({"colors":{"items":{"no-such-item":"x"}}})",  // even under an unknown item
      R"({"colors":{"beams":{"Red":"x"}}})",           // beams are never read, still refused
  };
  // 12345 is neither the default Land nor a value in the refused files, so reading it shows that
  // the installed file was the source.
  install.write("theme.json", R"({"colors":{"Land":12345}})");
  for (const char* text : refused) {
    user.write("theme.json", text);
    // GoogleTest allows one stderr capture at a time, so each round has to end its capture before
    // the next one starts.
    testing::internal::CaptureStderr();
    load();
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(t.color(Terrain::Land), 12345u) << text;
    EXPECT_FALSE(said.empty()) << text;
  }
}

TEST_F(ThemeTest, TwoRefusedFilesLeaveTheDefaults) {
  user.write("theme.json", R"({"colors":{"Land":"red"}})");
  install.write("theme.json", "not json");
  testing::internal::CaptureStderr();
  load();
  // Ends the capture and drops the text. Only the colours matter in this test.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(t.color(Terrain::Land), 4288520356u);
}

TEST_F(ThemeTest, WholeNumbersWrittenAsFloatsAndUnknownNamesAreAccepted) {
  // 7.0 passes because it is whole, while 1.5 is refused above. Under the unknown name Mud even a
  // string is ignored, but an unknown item must still have a valid number, here 3.
  user.write("theme.json", R"({"other":"x","colors":{"Land":7.0,"Mud":"x","ui":{"Nope":1},"items":{"no-such-item":3}}})");
  testing::internal::CaptureStderr();
  load();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(t.color(Terrain::Land), 7u);
}

TEST_F(ThemeTest, SavingAndLoadingBackKeepsEveryColourButTheBeams) {
  load();
  Item& item = firstItem();
  // Kept for restoring the item, which the other tests of the suite share.
  ImU32 oldItem = item.color;
  t.color(Terrain::Valley, 0x11223344);
  t.color(SpriteColor::WifiPacket, 0x55667788);
  t.color(UIColor::Moon, 0x99aabbcc);
  t.color(Beam::Red, 0x01020304);
  item.color = 0x0a0b0c0d;
  t.save(user.path / "theme.json");

  // The item gets its old colour back before loading, so the check for 0x0a0b0c0d passes only if
  // load() wrote the saved colour into the item.
  item.color = oldItem;
  Theme back;
  back.load(user.path / "theme.json", install.path / "theme.json");
  EXPECT_EQ(back.colors.terrains, t.colors.terrains);
  EXPECT_EQ(back.colors.sprite, t.colors.sprite);
  EXPECT_EQ(back.colors.ui, t.colors.ui);
  EXPECT_EQ(item.color, 0x0a0b0c0du);
  // Red was saved as 0x01020304 but comes back as its default: beams are written to the file and
  // not taken from it.
  EXPECT_EQ(back.color(Beam::Red), ImGui::ImColorLinear(0xff4444ff));
  item.color = oldItem;
}

TEST_F(ThemeTest, TheSavedFileIsCompactWithSortedKeys) {
  load();
  t.save(user.path / "theme.json");
  std::string text = user.read("theme.json");
  // No space anywhere also means that no item name used as a key contains one.
  EXPECT_EQ(text.find(' '), std::string::npos);
  // rfind with position 0 can match only at the start, so this is a test for a prefix.
  EXPECT_EQ(text.rfind("{\"colors\":{\"Crater\":", 0), 0u) << text.substr(0, 40);
  // A json object sorts its keys while parsing, so the list below shows which keys exist. The
  // order in the file itself is seen only in the raw prefix above.
  json doc = json::parse(text);
  const json& c = doc["colors"];
  std::vector<std::string> keys;
  for (auto& [k, v] : c.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"Crater", "Hill", "Land", "Scar", "Valley", "beams", "items", "sprite", "ui"}));
  EXPECT_EQ(c["Land"], 4288520356u);
  // One less than the table's eight entries, because None is left out.
  EXPECT_EQ(c["beams"].size(), 7u);
  EXPECT_FALSE(c["beams"].contains("None"));
  EXPECT_EQ(c["items"].size(), game->items.size());
  EXPECT_EQ(c["sprite"].size(), 26u);
  EXPECT_EQ(c["ui"].size(), 12u);
}

TEST_F(ThemeTest, SavingIntoAMissingFolderWritesNothingAndSaysSo) {
  load();
  ::testing::internal::CaptureStderr();
  // save() does not create the parent folder. It returns false and leaves the disk as it was.
  EXPECT_FALSE(t.save(user.path / "missing" / "theme.json"));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("could not write"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(user.path / "missing"));
}

TEST_F(ThemeTest, ASaveThatCannotWriteKeepsTheOldFileAndSaysSo) {
  load();
  const std::filesystem::path file = user.write("theme.json", "{\"colors\":{\"Land\":1}}");
  t.color(Terrain::Land, 0x11223344);
  int tried = 0;
  for (const Unwritable& way : Unwritable::all()) {
    // A way that cannot be set up on this machine is skipped. The count after the loop demands
    // that at least two were really tried.
    if (!way.make(file)) continue;
    tried++;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(t.save(file)) << way.what;
    std::string err = ::testing::internal::GetCapturedStderr();
    // Undone before the checks, so that the next way and the final save start from a file that can
    // be written.
    way.undo(file);
    EXPECT_EQ(user.read("theme.json"), "{\"colors\":{\"Land\":1}}") << way.what;
    EXPECT_NE(err.find("could not write " + file.string()), std::string::npos) << way.what << ": " << err;
    EXPECT_EQ(t.color(Terrain::Land), 0x11223344u) << "the edit stays in the table: " << way.what;
  }
  EXPECT_GE(tried, 2);
  EXPECT_TRUE(t.save(file));
  // 287454020 is 0x11223344, the edit that survived in the table through the failed saves.
  EXPECT_NE(user.read("theme.json").find("\"Land\":287454020"), std::string::npos);
}

TEST_F(ThemeTest, SettersGrowTheTableAndGettersBeyondItGiveTransparent) {
  // Neither load() nor defaults() has run on this theme, so Selection has no entry to read and
  // gives 0.
  EXPECT_EQ(t.color(UIColor::Selection), 0u);
  t.color(UIColor(14), 5);
  // Index 14 needs 15 entries. The setter fills the gap with 0, as the read of index 13 shows.
  EXPECT_EQ(t.colors.ui.size(), 15u);
  EXPECT_EQ(t.color(UIColor(14)), 5u);
  EXPECT_EQ(t.color(UIColor(13)), 0u);
  EXPECT_EQ(t.color(SpriteColor(400)), 0u);
}

TEST(ThemeNames, NamesFollowTheValuesAndAnUnknownValueThrows) {
  EXPECT_STREQ(uiColorName(UIColor::EmitterHint), "EmitterHint");
  EXPECT_STREQ(uiColorName(UIColor::Moon), "Moon");
  EXPECT_STREQ(uiColorName(UIColor::Selection), "Selection");
  EXPECT_STREQ(spriteColorName(SpriteColor::WifiPacket), "WifiPacket");
  // The twelve values run from 0 to 11, so 12 is the first one without a name.
  EXPECT_THROW(uiColorName(UIColor(12)), std::runtime_error);
  EXPECT_EQ(spriteColorValues().size(), 26u);
  ASSERT_EQ(uiColorValues().size(), 12u);
  EXPECT_EQ(uiColorValues().back(), UIColor::Selection);
}

}  // namespace

namespace {

// The box buttons take their colours from the theme by the pointer's state.
TEST_F(ThemeTest, BoxButtonsPaintTheThemesButtonColours) {
  theme.defaults();
  theme.color(UIColor::Button, IM_COL32(1, 2, 3, 255));
  theme.color(UIColor::ButtonHover, IM_COL32(4, 5, 6, 255));
  // Draws one button in a frame and returns the colour of the first vertex it adds, found by
  // noting the buffer's size just before the call.
  auto firstColour = [&](ImVec2 mouse) {
    ImU32 c = 0;
    frame(
        [&] {
          ImGui::BeginGrid(1, 1, ImVec2(100, 40), 0);
          ImGui::BeginBox(0, 0);
          ImDrawList* list = ImGui::GetWindowDrawList();
          int at = list->VtxBuffer.Size;
          BoxButtonUI("go");
          c = list->VtxBuffer[at].col;
          ImGui::EndBox();
          ImGui::EndGrid();
        },
        mouse);
    return c;
  };
  // This frame's result is dropped. ImGui works out the hovered window at the start of a frame
  // from the layout of the one before, so only the second frame at a position shows the settled
  // state.
  firstColour(ImVec2(500, 500));
  EXPECT_EQ(firstColour(ImVec2(500, 500)), IM_COL32(1, 2, 3, 255));
  firstColour(ImVec2(20, 20));
  EXPECT_EQ(firstColour(ImVec2(20, 20)), IM_COL32(4, 5, 6, 255));
  // The global theme outlives the test, so the changed button colours are cleared from it.
  theme = Theme();
}

}  // namespace
