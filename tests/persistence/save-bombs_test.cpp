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
  // Just past the caps: 3.2 million values, 800,000 arrays or objects (a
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
