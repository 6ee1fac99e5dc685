// The settings file: what loadConfig takes from it and what the writer puts in it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "content/game.h"
#include "persistence/config-file.h"
#include "save-folder.h"
#include "unwritable.h"

namespace {

using ::testing::HasSubstr;

// Runs loadConfig on a given text in a fresh Game and hands back the resulting settings. Since
// each call builds its own Game, no setting carries over from an earlier call; only the file does.
struct ConfigFile : SaveFolder {
  Config loaded(const char* text, std::string* out = nullptr) {
    // Null leaves the folder as it is, so a test can read back what writeConfig put there. An
    // empty string still writes an empty file.
    if (text) write(configPath(), text);
    Game g(1);
    ::testing::internal::CaptureStdout();
    g.loadConfig();
    std::string said = ::testing::internal::GetCapturedStdout();
    if (out) *out = said;
    return g.config;
  }
};

TEST_F(ConfigFile, WithoutAFileEverySettingKeepsItsDefault) {
  std::string said;
  Config c = loaded(nullptr, &said);
  EXPECT_TRUE(c.music);
  EXPECT_TRUE(c.toolbarHints);
  EXPECT_EQ(c.zoomSpeed, 1.0f);
  EXPECT_EQ(c.zoomSmoothing, 5);
  EXPECT_EQ(c.panSpeed, 1.0f);
  EXPECT_EQ(said, "");
}

TEST_F(ConfigFile, EachKeyPresentIsTaken) {
  Config c = loaded(R"({"music":false})");
  EXPECT_FALSE(c.music);
  EXPECT_TRUE(c.toolbarHints);
  EXPECT_EQ(c.zoomSmoothing, 5);
  // 2.9 loses its fraction, true counts as 1, and the unknown key changes nothing.
  c = loaded(R"({"zoomSpeed":true,"zoomSmoothing":2.9,"panSpeed":0.5,"toolbarHints":false,"other":1})");
  EXPECT_EQ(c.zoomSpeed, 1.0f);
  EXPECT_EQ(c.zoomSmoothing, 2);
  EXPECT_EQ(c.panSpeed, 0.5f);
  EXPECT_FALSE(c.toolbarHints);
}

TEST_F(ConfigFile, AValueOfTheWrongTypeUndoesTheWholeFile) {
  std::string said;
  // music is valid by itself, yet it stays at its default because another key fails.
  Config c = loaded(R"({"music":false,"toolbarHints":"yes"})", &said);
  EXPECT_TRUE(c.music);
  EXPECT_TRUE(c.toolbarHints);
  EXPECT_THAT(said, HasSubstr("loadConfig"));
  EXPECT_THAT(said, HasSubstr("type must be boolean, but is string"));
  c = loaded(R"({"panSpeed":0.5,"zoomSpeed":"fast"})", &said);
  EXPECT_EQ(c.panSpeed, 1.0f);
  EXPECT_THAT(said, HasSubstr("type must be number, but is string"));
}

TEST_F(ConfigFile, FilesThatAreNotSettingsAreIgnoredSilently) {
  // Broken JSON and valid JSON that is no object are treated alike. The last text shows that a
  // good object does not count once something follows it.
  for (const char* text : {"{", "[1,2]", "42", "", "{\"music\":false} trailing"}) {
    std::string said;
    Config c = loaded(text, &said);
    EXPECT_TRUE(c.music) << text;
    EXPECT_EQ(said, "") << text;
  }
}

TEST_F(ConfigFile, ASmoothingBelowOneOrBeyondAnIntIsOne) {
  // 0.5 truncates to 0 and is then raised to 1. 1e12 does not fit an int and also gives 1, not the
  // largest int.
  for (const char* v : {"0", "-3", "0.5", "1e12", "-1e300"}) {
    Config c = loaded((std::string(R"({"zoomSmoothing":)") + v + "}").c_str());
    EXPECT_EQ(c.zoomSmoothing, 1) << v;
  }
  EXPECT_EQ(loaded(R"({"zoomSmoothing":10})").zoomSmoothing, 10);
}

// A boolean passes as a number here, so unlike a string it does not undo the file. False becomes 0
// and is raised to 1.
TEST_F(ConfigFile, ASmoothingOfTrueIsOneAndTheOtherKeysStay) {
  Config c = loaded(R"({"zoomSmoothing":true,"music":false})");
  EXPECT_EQ(c.zoomSmoothing, 1);
  EXPECT_FALSE(c.music);
  EXPECT_EQ(loaded(R"({"zoomSmoothing":false})").zoomSmoothing, 1);
}

// A hand-edited speed the game cannot use is clamped, with a line; the rest
// is kept. (The JSON reader refuses a number too large to be finite.)
TEST_F(ConfigFile, SpeedsTheGameCannotUseAreRefusedOrClamped) {
  struct Case {
    const char* text;
    float pan, zoom;
  };
  // The limits are 0.1 and 10, and a speed not named stays at 1. music is false in each text to
  // show that a clamped speed does not cost the other keys.
  const Case cases[] = {
      {R"({"panSpeed":1e300,"music":false})", 10.0f, 1.0f},
      {R"({"zoomSpeed":-1e300,"music":false})", 1.0f, 0.1f},
      {R"({"zoomSpeed":-2,"music":false})", 1.0f, 0.1f},
      {R"({"panSpeed":0,"zoomSpeed":0.01,"music":false})", 0.1f, 0.1f},
  };
  for (const Case& k : cases) {
    std::string said;
    Config c = loaded(k.text, &said);
    EXPECT_EQ(c.panSpeed, k.pan) << k.text;
    EXPECT_EQ(c.zoomSpeed, k.zoom) << k.text;
    EXPECT_FALSE(c.music) << k.text;
    EXPECT_THAT(said, HasSubstr("loadConfig")) << k.text;
  }
  std::string said;
  EXPECT_EQ(loaded(R"({"panSpeed":2.5})", &said).panSpeed, 2.5f);
  EXPECT_EQ(said, "");
}

TEST_F(ConfigFile, TheWriterPutsAllFiveKeysInOrderWithWidenedSpeeds) {
  Config c;
  c.music = false;
  c.zoomSpeed = 0.7f;
  writeConfig(c);
  EXPECT_EQ(read(configPath()),
            R"({"music":false,"panSpeed":1.0,"toolbarHints":true,"zoomSmoothing":5,"zoomSpeed":0.699999988079071})");
  // The long decimal is 0.7f widened to a double; narrowing it again gives exactly the same float.
  Config back = loaded(nullptr);
  EXPECT_FALSE(back.music);
  EXPECT_EQ(back.zoomSpeed, 0.7f);
}

TEST_F(ConfigFile, AWriteThatFailsKeepsTheOldSettingsAndSaysSo) {
  Config c;
  c.music = false;
  ASSERT_TRUE(writeConfig(c));
  const std::string before = read(configPath());
  // The new settings differ from the saved ones, so a write that got through would show.
  c.music = true;
  c.panSpeed = 2;
  int tried = 0;
  for (const Unwritable& way : Unwritable::all()) {
    // A way that cannot be set up on this machine is skipped; the count at the end keeps the test
    // from passing with too few tried.
    if (!way.make(configPath())) continue;
    tried++;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(writeConfig(c)) << way.what;
    std::string err = ::testing::internal::GetCapturedStderr();
    // The obstacle goes before the file is read, so the reads see what was kept.
    way.undo(configPath());
    EXPECT_EQ(read(configPath()), before) << way.what;
    EXPECT_THAT(err, HasSubstr("could not write " + configPath().string())) << way.what;
    EXPECT_FALSE(loaded(nullptr).music) << way.what;
  }
  EXPECT_GE(tried, 2);
}

}  // namespace
