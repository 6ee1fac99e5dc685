/*
 * Checks that beam values 0 to 7 have names, that a set keeps colours apart from one another, and
 * that values past 7 throw.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "machines/beam.h"

namespace {

TEST(Beam, Names) {
  const char* names[] = {"None", "Red", "Green", "Blue", "Cyan", "Magenta", "Yellow", "White"};
  for (uint32_t v = 0; v < 8; v++) EXPECT_EQ(beamName(Beam(v)), names[v]);
  EXPECT_THROW(beamName(Beam(8)), std::runtime_error);
}

TEST(Beam, SetsHoldOneBitPerColour) {
  BeamSet set;
  set.set(Beam::Red);
  set.set(Beam::Blue);
  set.set(Beam::None);
  // Value v takes bit v - 1: Red (1) gives 0x01, Blue (3) gives 0x04, and None adds nothing.
  EXPECT_EQ(set.mask, 0x05);
  EXPECT_TRUE(set.has(Beam::Red));
  EXPECT_TRUE(set.has(Beam::Blue));
  // Red and Blue are two colours, not Magenta.
  EXPECT_FALSE(set.has(Beam::Magenta));
  EXPECT_FALSE(set.has(Beam::None));
  set.set(Beam::White);
  EXPECT_EQ(set.mask, 0x45);
  EXPECT_THROW(set.has(Beam(8)), std::runtime_error);
  EXPECT_THROW(set.set(Beam(9)), std::runtime_error);
}

}  // namespace
