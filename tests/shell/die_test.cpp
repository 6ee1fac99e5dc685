#include <gtest/gtest.h>

#include <cstdlib>

#include "shell/die.h"

namespace {

// A static whose destructor dies, like a grid left open at process exit.
struct DiesAtExit {
  ~DiesAtExit() { die("second"); }
};

}  // namespace

TEST(DieDeathTest, WritesItsLineAndExitsWithStatusOne) {
  EXPECT_EXIT(die("no window"), ::testing::ExitedWithCode(1), "^die: no window\n$");
}

TEST(DieDeathTest, ADieDuringExitTimeDestructionEndsAtOnce) {
  // The first die runs exit; the destructor's die must not run it again.
  EXPECT_EXIT(
      {
        static DiesAtExit guard;
        (void)guard;
        die("first");
      },
      ::testing::ExitedWithCode(1), "die: first\ndie: second\n");
}
