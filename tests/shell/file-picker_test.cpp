/*
 * Runs the upload and download pickers without drawing them: fileUpload and fileDownload arm the
 * shared uploading and downloading objects, and the tests then call pick and save directly. A
 * listing takes two steps, scanFolder to read and sort the entries and visible to filter them for
 * one picker. The folder, sort column, direction and filters are static members of FileWindow, so
 * they carry over from one picker or test to the next unless the fixture resets them. The text
 * tests check formatting alone and need no folder.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "shell/file-picker.h"

namespace fs = std::filesystem;

namespace {

// A scratch folder with files of given sizes and ages.
struct PickerFolder : ::testing::Test {
  // Made anew for each test and removed with all its contents afterwards.
  fs::path dir;

  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string.
    std::string pattern = (fs::temp_directory_path() / "tallowfern-picker-XXXXXX").string();
    dir = mkdtemp(pattern.data());
    FileWindow::path = dir;
    // Column 0 sorts by name, 1 by size and 2 by time; time descending puts the newest first.
    FileWindow::order = 2;
    FileWindow::ascending = false;
    FileWindow::hidden = false;
    FileWindow::allTypes = false;
    closePickers();
  }
  void TearDown() override {
    // The callbacks capture locals of the test body by reference, and those are gone by now, so no
    // picker may keep one.
    closePickers();
    fs::remove_all(dir);
  }

  void file(const std::string& name, size_t size, int ageMinutes = 0) {
    std::ofstream(dir / name, std::ios::binary) << std::string(size, 'x');
    // The temporary stream above has already closed here. Setting the time before the last write
    // would let that write replace it with the present.
    fs::last_write_time(dir / name, fs::file_time_type::clock::now() - std::chrono::minutes(ageMinutes));
  }

  std::vector<std::string> names(const Uploading& w) {
    std::vector<std::string> out;
    // Sorts by the current static settings, so a test changes FileWindow and calls this again to
    // see the effect.
    for (const auto& e : scanFolder(dir, FileWindow::order, FileWindow::ascending))
      if (w.visible(e)) out.push_back(e.path.filename().string());
    return out;
  }
};

// Any remainder counts as a whole unit: 1025 bytes is just over 1 KiB and reads 2 KiB. One byte
// under 1 MiB rounds up to 1024 KiB, which must carry over to 1 MiB. GiB is the largest unit, so 5
// << 40 reads 5120 GiB.
TEST(FilePickerText, SizesUseTheBinaryUnitsOfTheLimitsRoundedUp) {
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {1023, "1023 bytes"},
      {1024, "1 KiB"},
      {1025, "2 KiB"},
      {1536, "2 KiB"},
      {(uint64_t(1) << 20) - 1, "1 MiB"},
      {uint64_t(1) << 20, "1 MiB"},
      {uint64_t(32) << 20, "32 MiB"},
      {(uint64_t(32) << 20) + 1, "33 MiB"},
      {uint64_t(40) << 20, "40 MiB"},
      {(uint64_t(1) << 30) - 1, "1 GiB"},
      {uint64_t(3) << 29, "2 GiB"},
      {uint64_t(5) << 40, "5120 GiB"},
  };
  for (auto [bytes, text] : cases) EXPECT_EQ(sizeText(bytes), text) << bytes;
}

// A limit must be stated exactly, so nothing is rounded: 3 << 29 is one and a half GiB and reads
// 1536 MiB, while 32 MiB plus one byte divides by no unit and falls back to plain bytes.
TEST(FilePickerText, LimitsUseTheLargestBinaryUnitThatCountsThemWhole) {
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "0 bytes"},           {1, "1 byte"},          {10, "10 bytes"},
      {1000, "1000 bytes"},     {1024, "1 KiB"},        {65536, "64 KiB"},
      {1025, "1025 bytes"},     {uint64_t(32) << 20, "32 MiB"}, {(uint64_t(32) << 20) + 1, "33554433 bytes"},
      {uint64_t(3) << 29, "1536 MiB"}, {uint64_t(1) << 40, "1024 GiB"},
  };
  for (auto [bytes, text] : cases) EXPECT_EQ(limitText(bytes), text) << bytes;
}

TEST(FilePickerText, TimesShowTheUtcDateAndMinute) {
  using namespace std::chrono;
  // The 59 seconds show that the minute is cut off, not rounded up to 14:04.
  auto sys = sys_days(year(2025) / 5 / 27) + hours(14) + minutes(3) + seconds(59);
  auto file = std::chrono::file_clock::from_sys(sys);
  EXPECT_EQ(timeText(file), "2025-05-27 14:03");
  // The minimum time is what last_write_time returns when it fails through an error code.
  EXPECT_EQ(timeText(fs::file_time_type::min()), "") << "an unreadable time shows nothing";
}

TEST_F(PickerFolder, HiddenEntriesShowOnlyWithTheOption) {
  file(".profile", 1);
  fs::create_directory(dir / ".git");
  file("a.gz", 1);
  Uploading w;
  EXPECT_EQ(names(w), std::vector<std::string>{"a.gz"});
  FileWindow::hidden = true;
  // Sorting by name gives a fixed order to expect; the files' times could be too close to tell
  // apart.
  FileWindow::order = 0;
  FileWindow::ascending = true;
  EXPECT_EQ(names(w), (std::vector<std::string>{".git", ".profile", "a.gz"}));
}

// save.JSON fails on case and x.json.txt on its last extension, .txt. The folder saves.old stays
// although .old is not in the list, since hiding it would bar the way into it.
TEST_F(PickerFolder, TypeFiltersMatchTheExtensionExactlyAndAlwaysShowFolders) {
  file("save.JSON", 1);
  file("save.json", 1);
  file("x.gz", 1);
  file("x.json.txt", 1);
  fs::create_directory(dir / "saves.old");
  FileWindow::order = 0;
  FileWindow::ascending = true;
  Uploading w;
  w.exts = {".json", ".gz"};
  EXPECT_EQ(names(w), (std::vector<std::string>{"save.json", "saves.old", "x.gz"}));
  FileWindow::allTypes = true;
  EXPECT_EQ(names(w).size(), 5u);
  FileWindow::allTypes = false;
  w.exts.clear();
  EXPECT_EQ(names(w).size(), 5u) << "no extensions lists every file";
}

// Ages run a, b, c, d from newest to oldest, and sizes a, c, b from smallest to largest. Choosing
// another column starts it in its own direction, ascending for name and size but newest first for
// time; choosing the same column again reverses it.
TEST_F(PickerFolder, EachColumnSortsBothWaysAndAClickReversesTheDirection) {
  file("b", 300, 10);
  file("a", 100, 5);
  file("c", 200, 20);
  fs::create_directory(dir / "d");
  fs::last_write_time(dir / "d", fs::file_time_type::clock::now() - std::chrono::minutes(30));
  Uploading w;
  EXPECT_EQ(names(w), (std::vector<std::string>{"a", "b", "c", "d"})) << "newest first at the start";
  sortBy(1);
  EXPECT_EQ(FileWindow::order, 1);
  EXPECT_EQ(names(w), (std::vector<std::string>{"a", "c", "b", "d"})) << "smallest first; a folder counts as largest";
  sortBy(1);
  EXPECT_EQ(names(w), (std::vector<std::string>{"d", "b", "c", "a"}));
  sortBy(0);
  EXPECT_EQ(names(w), (std::vector<std::string>{"a", "b", "c", "d"}));
  sortBy(2);
  EXPECT_EQ(names(w), (std::vector<std::string>{"a", "b", "c", "d"}));
  sortBy(2);
  EXPECT_EQ(names(w), (std::vector<std::string>{"d", "c", "b", "a"}));
}

TEST_F(PickerFolder, AFolderThatVanishedOrABrokenLinkListsWithoutThrowing) {
  // The link's target does not exist, so asking for its size or time fails; the entry must still
  // be listed, which makes two with the file.
  fs::create_symlink(dir / "nowhere", dir / "broken");
  file("a", 1);
  std::vector<FileWindow::Entry> list;
  EXPECT_NO_THROW(list = scanFolder(dir, 1, true));
  EXPECT_EQ(list.size(), 2u);
  EXPECT_NO_THROW(list = scanFolder(dir / "gone", 2, false));
  EXPECT_TRUE(list.empty());
}

TEST_F(PickerFolder, UploadSplitsTheExtensionsAndHandsThePickedFileOver) {
  fileUpload(".json,.gz", [](const std::string&, const std::string&, const std::string&) {});
  EXPECT_EQ(uploading.exts, (std::vector<std::string>{".json", ".gz"}));
  EXPECT_TRUE(uploading.active);
  EXPECT_TRUE(pickersOpen());
  // An empty list must give no extensions at all, because an empty exts is what shows every file.
  // The call also replaces the upload still open from above.
  fileUpload("", nullptr);
  EXPECT_TRUE(uploading.exts.empty());

  // The length is given because a string built from the literal alone would end at the zero byte.
  // The callback must receive all three bytes.
  std::ofstream(dir / "x.gz", std::ios::binary) << std::string("a\0b", 3);
  std::string name, mime, bytes;
  fileUpload(".gz", [&](const std::string& n, const std::string& m, const std::string& b) {
    name = n;
    mime = m;
    bytes = b;
  });
  uploading.pick(dir / "x.gz");
  EXPECT_FALSE(uploading.active);
  EXPECT_EQ(name, "x.gz");
  EXPECT_EQ(mime, "application/octet-stream");
  EXPECT_EQ(bytes, std::string("a\0b", 3));

  fileUpload(".gz", [&](const std::string& n, const std::string&, const std::string& b) {
    name = n;
    bytes = b;
  });
  // The callback still runs when the file cannot be read, so the receiver has to cope with empty
  // contents.
  uploading.pick(dir / "missing.gz");
  EXPECT_EQ(name, "missing.gz");
  EXPECT_EQ(bytes, "") << "an unreadable file arrives as no bytes";
}

TEST_F(PickerFolder, AnUploadOverItsLimitIsRefusedUnreadAndThePickerSaysWhy) {
  int calls = 0;
  std::string got;
  // The limit of 10 is inclusive: ten.gz passes and eleven.gz is refused.
  fileUpload(".gz", [&](const std::string&, const std::string&, const std::string& b) { calls++, got = b; }, 10);
  file("eleven.gz", 11);
  file("ten.gz", 10);
  // Reading a terabyte would take hours and the memory of the machine: the
  // size alone refuses it.
  std::ofstream(dir / "huge.gz").close();
  // Extending the file sets its size without writing data, so on a filesystem with sparse files it
  // takes hardly any disk space.
  fs::resize_file(dir / "huge.gz", uint64_t(1) << 40);
  for (std::string name : {"eleven.gz", "huge.gz"}) {
    uploading.pick(dir / name);
    // A refusal leaves the picker open and the callback uncalled, so another file can be picked in
    // the same upload.
    EXPECT_TRUE(uploading.active) << name;
    EXPECT_EQ(uploading.error, name + " is too large: at most 10 bytes can be read.");
    EXPECT_EQ(calls, 0) << name;
  }
  uploading.pick(dir / "ten.gz");
  EXPECT_FALSE(uploading.active);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(got, std::string(10, 'x'));
  EXPECT_EQ(uploading.error, "");

  // With the last argument left out there is no limit, and the file refused before now raises the
  // count from 1 to 2.
  fileUpload(".gz", [&](const std::string&, const std::string&, const std::string&) { calls++; });
  uploading.pick(dir / "eleven.gz");
  EXPECT_EQ(calls, 2) << "without a limit any size goes";
}

TEST_F(PickerFolder, ClosingThePickersDropsTheUploadCallback) {
  fileUpload(".gz", [](const std::string&, const std::string&, const std::string&) {});
  fileDownload("a.json", "application/json", "{}");
  closePickers();
  EXPECT_FALSE(pickersOpen());
  // A callback left behind would keep its captures alive and could be run after its owner is gone.
  EXPECT_FALSE(uploading.cb);
}

TEST_F(PickerFolder, DownloadCutsALongNameAndWritesOnlyOnSave) {
  // edit is a zero-terminated character buffer, so 120 characters are cut to 99 and the
  // terminator.
  fileDownload(std::string(120, 'n'), "application/gzip", "bytes");
  EXPECT_EQ(std::strlen(downloading.edit), 99u);
  fileDownload("a.json", "application/json", "{}");
  EXPECT_STREQ(downloading.edit, "a.json");
  file("old.json", 3);
  downloading.pick(dir / "old.json");
  EXPECT_STREQ(downloading.edit, "old.json");
  // The old 3 bytes are still there after the pick. Saving then replaces them with the 2 bytes of
  // the pending download, leaving no tail of the old contents.
  EXPECT_EQ(fs::file_size(dir / "old.json"), 3u) << "a click only names the file";
  EXPECT_TRUE(downloading.active);
  EXPECT_TRUE(downloading.save());
  EXPECT_FALSE(downloading.active);
  std::ifstream in(dir / "old.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{}");
}

TEST_F(PickerFolder, AFailedDownloadStaysOpenWithItsReason) {
  fileDownload("a.json", "application/json", "{}");
  // The target folder is read when saving, not when the download starts, so moving to a good
  // folder is enough for the second save to succeed with the same name and data.
  FileWindow::path = dir / "missing-folder";
  EXPECT_FALSE(downloading.save());
  EXPECT_TRUE(downloading.active);
  EXPECT_NE(downloading.error.find("Could not write"), std::string::npos) << downloading.error;
  FileWindow::path = dir;
  EXPECT_TRUE(downloading.save());
  EXPECT_TRUE(downloading.error.empty());
}

}  // namespace
