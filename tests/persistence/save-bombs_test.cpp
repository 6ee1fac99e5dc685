// Saves made to exhaust the loader, generated here rather than stored: a
// small file that inflates to a gigabyte, documents of tens of millions of
// values, files longer than any save. Each is refused with a line, the save
// on disk stays as it was and the game stays new; a save with room to spare
// still loads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "content/game.h"
#include "persistence/flate.h"
#include "save-folder.h"
#include "world/surface.h"

namespace {

using ::testing::HasSubstr;

// Raw deflate of bytes, ended with a full flush (no final block: more may
// follow, and nothing after refers back into it) or finished.
std::string deflateRaw(const std::string& bytes, bool finish) {
  z_stream s{};
  deflateInit2(&s, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&s, uLong(bytes.size())) + 64, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  s.avail_in = uInt(bytes.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = uInt(out.size());
  deflate(&s, finish ? Z_FINISH : Z_FULL_FLUSH);
  out.erase(out.size() - s.avail_out);
  deflateEnd(&s);
  return out;
}

void appendLittle32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out += char((v >> (8 * i)) & 0xFF);
}

// A gzip file of `copies` times `chunk` followed by `tail`, made without
// ever holding the whole: the chunk's deflate bytes repeated.
std::string gzipOfRepeats(const std::string& chunk, size_t copies, const std::string& tail) {
  std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
  std::string packed = deflateRaw(chunk, false);
  uLong crc = crc32(0, nullptr, 0);
  uLong chunkCrc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), uInt(chunk.size()));
  for (size_t i = 0; i < copies; i++) {
    out += packed;
    crc = crc32_combine(crc, chunkCrc, z_off_t(chunk.size()));
  }
  out += deflateRaw(tail, true);
  crc = crc32_combine(crc, crc32(0, reinterpret_cast<const Bytef*>(tail.data()), uInt(tail.size())),
                      z_off_t(tail.size()));
  appendLittle32(out, uint32_t(crc));
  appendLittle32(out, uint32_t(chunk.size() * copies + tail.size()));
  return out;
}

std::string gzip(const std::string& text) {
  std::vector<uint8_t> packed;
  compressGzip({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, packed);
  return {packed.begin(), packed.end()};
}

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

TEST_F(SaveBombs, DocumentsOfTensOfMillionsOfValuesAreRefusedBeforeTheyAreBuilt) {
  auto repeated = [](const std::string& open, const std::string& item, size_t n, const std::string& close) {
    std::string text = open;
    text.reserve(open.size() + (item.size() + 1) * n + close.size());
    for (size_t i = 0; i < n; i++) {
      if (i) text += ',';
      text += item;
    }
    return text + close;
  };
  // Just past the caps: twenty million values, five million arrays or
  // objects (a save's document never holds more).
  const std::string documents[] = {
      repeated("[", "0", 20'000'001, "]"),
      repeated("[", "[]", 5'000'001, "]"),
      repeated("{\"seed\":1,\"surfaces\":[{\"entities\":[", "{}", 5'000'001, "]}]}"),
      std::string(5'000'001, '[') + std::string(5'000'001, ']'),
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
