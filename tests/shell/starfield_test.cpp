// The star field: where the stars are placed, how they drift and wrap, and
// that a window with no area stops them.
#include "shell/starfield.h"

#include <gtest/gtest.h>

namespace {

// Puts the whole field at one point, so a single expected position checks it.
StarField field(float x, float y) {
  StarField f{{}, prng(1)};
  for (Star& s : f.stars) s = Star{x, y};
  return f;
}

TEST(StarFieldTest, PlacingDrawsXThenYForEachStarFromItsOwnGenerator) {
  StarField f{{}, prng(7)};
  f.place(1920, 1080);
  // A second generator with the same seed replays the numbers place() drew; x and y are drawn in
  // separate statements because their order matters.
  prng r(7);
  for (const Star& s : f.stars) {
    float x = float(r() % 1920);
    float y = float(r() % 1080);
    EXPECT_EQ(s.x, x);
    EXPECT_EQ(s.y, y);
  }
  // A window with no area puts every star at its corner.
  f.place(0, 0);
  for (const Star& s : f.stars) EXPECT_EQ(s.x + s.y, 0);
}

TEST(StarFieldTest, EachFrameMovesEveryStarRightByHalfTheWidthPerMinuteAndWrapsAtTheEdge) {
  struct Case {
    const char* what;
    int w, h;
    float rate;
    float x, want;
  };
  // The step is half the width in whole pixels over the frames in a minute: 1920 wide at rate 0.25
  // gives 960 / 15 = 64, so 1900 reaches 1964 and comes back at 44.
  const Case cases[] = {
      {"60 fps: 960 / 3600 pixels", 1920, 1080, 60, 100, 100 + 960.0f / 3600},
      {"15 frames a minute: 64 pixels", 1920, 1080, 0.25f, 100, 164},
      {"an odd width halves in whole pixels", 1001, 500, 1, 0, 500.0f / 60},
      {"landing on the edge wraps to 0", 1920, 1080, 0.25f, 1856, 0},
      {"just short of the edge stays", 1920, 1080, 0.25f, 1855, 1919},
      {"past the edge comes back on the left", 1920, 1080, 0.25f, 1900, 44},
      {"no height: nothing moves", 1920, 0, 60, 100, 100},
      {"no width: nothing moves", 0, 1080, 60, 100, 100},
  };
  for (const Case& c : cases) {
    StarField f = field(c.x, 33);
    f.update(c.w, c.h, c.rate);
    for (const Star& s : f.stars) {
      EXPECT_FLOAT_EQ(s.x, c.want) << c.what;
      EXPECT_EQ(s.y, 33) << c.what;
    }
  }
}

TEST(StarFieldTest, AMinuteOfFramesCrossesHalfTheWindowAtAnySteadyRate) {
  for (float rate : {30.0f, 60.0f, 144.0f}) {
    StarField f = field(0, 0);
    // 60 * rate frames make one minute. The target, 640, lies short of the edge at 1280, so no
    // wrap is involved; the half pixel allows for rounding summed over up to 8640 steps.
    for (int i = 0; i < int(60 * rate); i++) f.update(1280, 720, rate);
    EXPECT_NEAR(f.stars[0].x, 640, 0.5f) << rate;
  }
}

TEST(StarFieldTest, WithoutAWindowTheStarsStayPut) {
  // The test overwrites the shared field, so a copy is put back at the end.
  StarField keep = starfield;
  for (Star& s : starfield.stars) s = Star{5, 6};
  starfield.update();
  for (const Star& s : starfield.stars) EXPECT_EQ(s.x, 5);
  starfield = keep;
}

}  // namespace
