/*
 * Drives a picked save from importSave through the loading screen and checks which save files are
 * left in the folder. importSave sets the pick aside and posts a Loading event; the saves
 * themselves change only once a Loading screen has read the pick. A test makes a game first,
 * because the save paths come from it, then picks, then loads. The pending import and the event
 * list are globals, so the fixture clears them on both sides of a test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui-fixture.h"
#include "persistence/flate.h"
#include "persistence/save-folder.h"
#include "shell/screens.h"

namespace fs = std::filesystem;

namespace {

struct Import : SaveFolder {
  void SetUp() override {
    SaveFolder::SetUp();
    flowing = Flowing{};
    importing = PendingImport();
  }
  void TearDown() override {
    importing = PendingImport();
    flowing = Flowing{};
    game.reset();
    SaveFolder::TearDown();
  }

  // Runs the loading screen's thread to its end on a new small game.
  bool load() {
    // The new game takes the place of the one that was current at the pick, so the result rests on
    // the files and the pending import, not on a world still in memory.
    smallGame();
    Loading screen;
    // The load runs on the screen's own thread; leave() comes before the look at done and failed,
    // which are settled only when that thread has ended.
    screen.leave();
    EXPECT_TRUE(screen.done);
    return !screen.failed;
  }

  static bool exists(const fs::path& p) { return fs::exists(p); }
};

// The GUI fixture's context for a test of another fixture.
struct Gui : HeadlessGui {
  // HeadlessGui is a gtest fixture, so SetUp and TearDown are called by hand here and TestBody,
  // pure virtual in gtest, gets an empty body. A plain local object can then hold the GUI for one
  // block.
  Gui() { SetUp(); }
  ~Gui() override { TearDown(); }
  void TestBody() override {}
};

// The text a screen shows in one frame.
std::string shown(Screen& screen) {
  Gui gui;
  std::string text;
  gui.frame([&] {
    ImGui::LogToBuffer();
    screen.render();
    // Copied before LogFinish, which empties the buffer.
    text = ImGui::GetCurrentContext()->LogBuffer.c_str();
    ImGui::LogFinish();
  });
  return text;
}

TEST_F(Import, AnImportThatFailsToLoadKeepsTheOldSaveByteForByte) {
  smallGame();
  const std::string old = "the old save, not even a readable one";
  write(game->path(), old);
  write(game->oldPath(), "older");
  std::string error;
  ASSERT_TRUE(importSave("broken.gz", "not gzip at all", error));
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(flowing.events, std::vector<Flow>{Flow::Loading});
  EXPECT_EQ(read(game->path()), old) << "the pick was written over the save before it was checked";
  EXPECT_FALSE(load());
  EXPECT_EQ(read(game->path()), old);
  EXPECT_EQ(read(game->oldPath()), "older");
  EXPECT_FALSE(exists(folder() / "import.json.gz")) << "the failed import is left lying about";
}

TEST_F(Import, AFailedImportNamesThePickedFileInTheLogAndOnTheScreen) {
  smallGame();
  const fs::path picked = home / "saves" / "mine.json.gz";
  std::string error;
  ASSERT_TRUE(importSave(picked, "not gzip at all", error));
  // Another game comes between the pick and the load, so the picked name has to travel in the
  // pending import.
  smallGame();
  ::testing::internal::CaptureStdout();
  Loading screen;
  // The capture opened before the screen was made and closes after leave(), so a line the loading
  // thread prints at any moment falls inside it.
  screen.leave();
  std::string said = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(screen.failed);
  EXPECT_NE(said.find("import: \"" + picked.string() + "\" did not load"), std::string::npos) << said;
  EXPECT_EQ(screen.log, std::vector<std::string>{"Loading save file: " + picked.string()});
  std::string text = shown(screen);
  EXPECT_NE(text.find("Loading save file: " + picked.string()), std::string::npos) << text;
  EXPECT_NE(text.find(loadFailedText), std::string::npos) << text;
  EXPECT_EQ(screen.error, "The file holds no readable save.");
  // The reason comes below the general line.
  EXPECT_NE(text.find(std::string(loadFailedText) + "\n" + screen.error), std::string::npos) << text;
  EXPECT_EQ(text.find("import.json"), std::string::npos) << "the copy beside the save, gone by now: " << text;
}

TEST_F(Import, AnEmptyPickIsRefusedWithAMessageAndWritesNothing) {
  smallGame();
  write(game->path(), "save");
  std::string error;
  EXPECT_FALSE(importSave("x.gz", "", error));
  EXPECT_NE(error.find("x.gz"), std::string::npos) << error;
  EXPECT_TRUE(flowing.events.empty());
  EXPECT_EQ(read(game->path()), "save");
  // Nothing is pending afterwards, so a later loading screen has no import to take up.
  EXPECT_TRUE(importing.aside.empty());
}

TEST_F(Import, OtherExtensionsAreIgnoredSilently) {
  smallGame();
  // The match looks at the last extension and minds case: save.json.txt counts as .txt, and .GZ is
  // not .gz. The contents are not empty, so the refusal cannot come from the rule on empty picks,
  // which would also set an error.
  for (const char* name : {"save.JSON", "save.json.txt", "save", "save.GZ"}) {
    std::string error;
    EXPECT_FALSE(importSave(name, "{}", error)) << name;
    EXPECT_TRUE(error.empty()) << name;
  }
  EXPECT_TRUE(flowing.events.empty());
}

TEST_F(Import, AGoodCompressedImportReplacesBothSavesOnceItLoaded) {
  smallGame().create();
  std::vector<uint8_t> bytes = game->save();
  ASSERT_FALSE(bytes.empty());
  std::string packed(bytes.begin(), bytes.end());
  // The save just written is removed, so the file found at this path in the end must have come
  // from the import.
  fs::remove(game->path());
  write(game->oldPath(), "older");
  std::string error;
  ASSERT_TRUE(importSave("mine.gz", packed, error));
  EXPECT_TRUE(load());
  EXPECT_EQ(read(game->path()), packed);
  EXPECT_FALSE(exists(game->oldPath()));
  EXPECT_FALSE(exists(folder() / "import.json.gz"));
}

TEST_F(Import, AGoodPlainImportLeavesOnlyThePlainSave) {
  smallGame().create();
  std::vector<uint8_t> bytes = game->save();
  std::vector<uint8_t> plain;
  decompressGzip(bytes, plain);
  ASSERT_FALSE(plain.empty());
  std::string text(plain.begin(), plain.end());
  // A plain import ends up under oldPath(). The compressed save put here has to go, or two
  // different saves would stand side by side.
  write(game->path(), "newer");
  std::string error;
  ASSERT_TRUE(importSave("mine.json", text, error));
  EXPECT_TRUE(load());
  EXPECT_EQ(read(game->oldPath()), text);
  EXPECT_FALSE(exists(game->path()));
  EXPECT_FALSE(exists(folder() / "import.json"));
}

TEST_F(Import, ContinueLoadsTheSaveAndNamesItInTheLog) {
  smallGame().create();
  ASSERT_FALSE(game->save().empty());
  EXPECT_TRUE(saveExists());
  smallGame();
  Loading screen;
  EXPECT_EQ(screen.log, std::vector<std::string>{"Loading save file: " + game->path().string()});
  screen.leave();
  EXPECT_FALSE(screen.failed);
}

TEST_F(Import, NoSaveMeansNoContinueAndACorruptOneFailsTheLoad) {
  smallGame();
  EXPECT_FALSE(saveExists());
  // Presence is what counts: an empty file is a save to saveExists(), and only a load finds out
  // whether it can be read.
  write(game->oldPath(), "");
  EXPECT_TRUE(saveExists()) << "the older name counts too";
  fs::remove(game->oldPath());
  write(game->path(), "corrupt");
  EXPECT_FALSE(load());
  EXPECT_EQ(read(game->path()), "corrupt");
}

}  // namespace
