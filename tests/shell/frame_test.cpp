#include <gtest/gtest.h>

#include "shell/frame.h"

using namespace std::chrono;

TEST(FrameRate, ReadsSixtyUntilFiveFramesThenTheMeanOfTheLastFive) {
  FrameRate meter;
  steady_clock::time_point t{};
  meter.reset(t);
  for (int i = 0; i < 4; i++) {
    t += milliseconds(16);
    meter.presented(t);
    EXPECT_FLOAT_EQ(meter.rate, 60) << i;
  }
  t += seconds(2);
  meter.presented(t);
  EXPECT_NEAR(meter.rate, 1 / ((2 + 4 * 0.016) / 5), 0.001);
  EXPECT_EQ(meter.interval, 0u) << "the slots wrap around";
}

TEST(FrameRate, ResetStartsOver) {
  FrameRate meter;
  steady_clock::time_point t{};
  meter.reset(t);
  for (int i = 0; i < 7; i++) meter.presented(t += milliseconds(10));
  EXPECT_NEAR(meter.rate, 100, 0.01);
  meter.reset(t);
  EXPECT_FLOAT_EQ(meter.rate, 60);
  EXPECT_EQ(meter.frames, 0u);
  meter.presented(t += milliseconds(10));
  EXPECT_FLOAT_EQ(meter.rate, 60);
}
