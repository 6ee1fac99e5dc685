// The compression's messages: one line saying what failed, none where the
// caller tells the failure itself.

#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/game.h"
#include "persistence/flate.h"
#include "persistence/save-json.h"
#include "save-bombs.h"
#include "save-folder.h"

namespace {

// The return code is judged before the leftover bytes. With Z_STREAM_ERROR and 5 bytes left, only
// the broken stream is named; leftovers are reported only when the stream did end, as with 7 in
// the last case.
TEST(Deflate, AFailureIsNamedOnceByWhatWentWrongFirst) {
  struct Case {
    int ret;
    unsigned leftOver;
    const char* said;
  };
  const Case cases[] = {
      {Z_STREAM_END, 0, ""},
      {Z_STREAM_ERROR, 5, "Error: deflate failed: the stream state is broken (Z_STREAM_ERROR)"},
      {Z_OK, 5, "Error: deflate failed: the stream did not end (code 0)"},
      {Z_BUF_ERROR, 0, "Error: deflate failed: the stream did not end (code -5)"},
      {Z_STREAM_END, 7, "Error: deflate failed: 7 bytes of input were left over"},
  };
  for (const Case& c : cases) EXPECT_EQ(deflateFailure(c.ret, c.leftOver), c.said) << c.ret << " " << c.leftOver;
}

TEST(Deflate, AWholeStreamSaysNothing) {
  std::string text(100000, 'a');
  std::vector<uint8_t> packed;
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(compressGzip({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, packed));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(Inflate, StoppingAtTheLimitIsSilent) {
  // 64 repeats of 64 KiB make 4 MiB of text, four times the limit of 1 MiB given below.
  std::string bomb = bombs::gzipOfRepeats(std::string(1 << 16, ' '), 64, "{}");
  std::vector<uint8_t> text;
  ::testing::internal::CaptureStdout();
  decompressGzip({reinterpret_cast<const uint8_t*>(bomb.data()), bomb.size()}, text, 1 << 20);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_GT(text.size(), size_t(1) << 20) << "the caller tells the stop by the size";
}

using OverCap = SaveFolder;

TEST_F(OverCap, ASaveThatInflatesPastTheCapIsRefusedInOneLine) {
  Game& g = smallGame();
  // Whole blocks of 1 MiB, one more than fit under the cap, so the text passes the cap whatever
  // its value.
  std::string bomb = bombs::gzipOfRepeats(std::string(1 << 20, ' '), saveTextCap / (1 << 20) + 1, "{}");
  write(g.path(), bomb);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(g.load());
  // Both outputs are joined before counting. A line from the decompression as well as one from the
  // load would make two and fail the test.
  std::string said = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("more than"), std::string::npos) << said;
  // The shared game is dropped so that it does not outlive this test's folder.
  game.reset();
}

}  // namespace
