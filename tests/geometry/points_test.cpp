#include <gtest/gtest.h>

#include "geometry-test-util.h"

TEST(Points, Radians) {
  EXPECT_EQ(radians(fixed(90)).raw_value(), 102960);
  EXPECT_EQ(radians(fixed(180)).raw_value(), 205920);
  EXPECT_EQ(radians(fixed(270)).raw_value(), 308880);
  EXPECT_EQ(radians(fixed(-90)).raw_value(), -102960);
}
