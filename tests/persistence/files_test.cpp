// Whole-file and JSON helpers.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "persistence/files.h"
#include "persistence/unwritable.h"

namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder of its own and removes it afterwards. The process id in the name
// keeps test processes that run side by side out of each other's files.
struct FilesTest : testing::Test {
  fs::path dir = fs::temp_directory_path() / ("tallowfern-files-" + std::to_string(::getpid()));
  FilesTest() { fs::create_directories(dir); }
  ~FilesTest() override { fs::remove_all(dir); }

  // The stream is a temporary that closes at the end of the statement, so the bytes are in the
  // file when this returns.
  void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
};

TEST_F(FilesTest, SlurpReturnsEveryByteOfABinaryFile) {
  std::string bytes;
  // All 256 byte values, zero included, then carriage returns and line feeds that a text-mode read
  // could change.
  for (int i = 0; i < 256; ++i) bytes += char(i);
  bytes += "\r\n\r";
  write(dir / "bin", bytes);
  EXPECT_EQ(slurp(dir / "bin"), bytes);
}

TEST_F(FilesTest, AMissingFileReadsAsNothingWithoutOutput) {
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  // A value to recognise: a failed read must leave the target untouched.
  nlohmann::json doc = 7;
  EXPECT_EQ(slurp(dir / "nothing"), "");
  EXPECT_FALSE(jslurp(dir / "nothing", doc));
  EXPECT_EQ(doc, 7);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(FilesTest, JparseRefusesAnythingButOneValueAndLeavesTheTarget) {
  // Empty, cut off, two values, trailing text, both comment styles and a trailing comma.
  const char* bad[] = {"", "{", "1 2", "{} x", "// c\n{}", "{/* c */}", "[1,]"};
  for (const char* text : bad) {
    nlohmann::json doc = "kept";
    EXPECT_FALSE(jparse(text, doc)) << text;
    EXPECT_EQ(doc, "kept") << text;
  }
  nlohmann::json doc;
  // Whitespace around the single value is allowed.
  EXPECT_TRUE(jparse(" \n{\"a\": [1, 2]}\t", doc));
  EXPECT_EQ(doc["a"][1], 2);
}

TEST_F(FilesTest, AJsonRoundTripWritesCompactlyWithSortedKeys) {
  write(dir / "in.json", "{ \"b\": 1,\n  \"a\": { \"z\": true, \"c\": \"t\" } }");
  nlohmann::json doc;
  ASSERT_TRUE(jslurp(dir / "in.json", doc));
  EXPECT_TRUE(jblurt(dir / "out.json", doc));
  // Keys are sorted inside the nested object too, whatever their order in the source.
  EXPECT_EQ(slurp(dir / "out.json"), "{\"a\":{\"c\":\"t\",\"z\":true},\"b\":1}");
  EXPECT_FALSE(fs::exists(dir / "out.json.tmp"));
}

TEST_F(FilesTest, JblurtThatCannotWriteKeepsTheOldFileAndSaysSo) {
  const fs::path file = dir / "keep.json";
  for (const Unwritable& way : Unwritable::all()) {
    // Written anew for each way, before the obstacle is put up.
    write(file, "{\"good\":1}");
    if (!way.make(file)) continue;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(jblurt(file, nlohmann::json{{"new", 2}})) << way.what;
    std::string err = testing::internal::GetCapturedStderr();
    way.undo(file);
    EXPECT_EQ(slurp(file), "{\"good\":1}") << way.what;
    EXPECT_NE(err.find("could not write " + file.string()), std::string::npos) << way.what << ": " << err;
    EXPECT_NE(err.find("the old file is kept"), std::string::npos) << way.what << ": " << err;
    // Exactly one line break, so the whole report is one line.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << way.what << ": " << err;
  }
}

TEST_F(FilesTest, JblurtIntoAMissingFolderCreatesNothingAndSaysSo) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(jblurt(dir / "no" / "such" / "file.json", nlohmann::json::object()));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("could not write"), std::string::npos);
  // Not even the outer of the two folders may appear.
  EXPECT_FALSE(fs::exists(dir / "no"));
}

TEST_F(FilesTest, JblurtOfInvalidTextReportsAndKeepsTheOldFile) {
  write(dir / "keep.json", "{\"good\":1}");
  testing::internal::CaptureStderr();
  // The byte 0xff is never valid UTF-8, so the JSON library cannot write this string. The failure
  // has to come back as false, not as an exception.
  EXPECT_FALSE(jblurt(dir / "keep.json", nlohmann::json("bad \xff text")));
  EXPECT_NE(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(slurp(dir / "keep.json"), "{\"good\":1}");
}

TEST_F(FilesTest, ReplaceFileLeavesTheNewBytesAndNoTemporaryFile) {
  write(dir / "f", "old");
  const uint8_t bytes[] = {'n', 0, 'w'};
  EXPECT_EQ(replaceFile(dir / "f", bytes), "");
  // The length is given because the zero byte would otherwise end the string after "n".
  EXPECT_EQ(slurp(dir / "f"), std::string("n\0w", 3));
  EXPECT_FALSE(fs::exists(dir / "f.tmp"));
}

}  // namespace
