// Image loading: four-channel pictures load, others are refused with the
// console line; images move their texture along.

#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include "view/image.h"
#include "view/temp-folder.h"

namespace {

// Every byte is 200, so a four-channel pixel packs to 0xC8C8C8C8 whatever the byte order. The file
// lies inside the folder passed in, so the TempFolder must still exist when the picture is loaded.
std::filesystem::path writePng(const TempFolder& folder, const std::string& name, int channels) {
  std::vector<unsigned char> pixels(size_t(3 * 2 * channels), 200);
  std::filesystem::path p = folder.path / name;
  stbi_write_png(p.string().c_str(), 3, 2, channels, pixels.data(), 3 * channels);
  return p;
}

TEST(Image, AnRgbaPngLoadsAndAnRgbPngIsRefused) {
  TempFolder folder;
  Image rgba;
  testing::internal::CaptureStdout();
  rgba.load(writePng(folder, "hub.png", 4));
  std::string said = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(rgba.ok);
  EXPECT_EQ(rgba._name, "hub");
  EXPECT_EQ(rgba._width, 3u);
  EXPECT_EQ(rgba._height, 2u);
  // One 32-bit value per pixel: 3 * 2 = 6, not the 24 bytes that were written.
  EXPECT_EQ(rgba.buffer.size(), 6u);
  EXPECT_EQ(rgba.buffer[0], 0xC8C8C8C8u);
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // varying folder path out of it.
  EXPECT_EQ(said.rfind("loaded image: \"", 0), 0u) << said;

  Image rgb;
  testing::internal::CaptureStdout();
  rgb.load(writePng(folder, "flat.png", 3));
  said = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(rgb.ok);
  EXPECT_TRUE(rgb.buffer.empty());
  EXPECT_EQ(rgb._width, 0u);
  EXPECT_EQ(said.rfind("failed to load: \"", 0), 0u) << said;
}

TEST(Image, AMissingFileFailsWithTheDecodersReason) {
  Image img;
  testing::internal::CaptureStdout();
  img.load("/nonexistent/none.png");
  std::string said = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(img.ok);
  EXPECT_EQ(img._name, "none");
  EXPECT_EQ(said.rfind("failed to load: \"/nonexistent/none.png\" ", 0), 0u) << said;
}

TEST(Image, ALoadFailureKeepsTheEarlierSizeButDropsThePixels) {
  TempFolder folder;
  Image img;
  testing::internal::CaptureStdout();
  img.load(writePng(folder, "a.png", 4));
  img.load(folder.path / "missing.png");
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(img.ok);
  EXPECT_TRUE(img.buffer.empty());
  // The width still comes from a.png, so after a failure ok or the buffer tells whether there is a
  // picture, not the size.
  EXPECT_EQ(img._width, 3u);
}

TEST(Image, MovingHandsTheTextureOver) {
  Image a;
  a.texture = 7;  // no GL context here, so deleting it does nothing
  a._name = "x";
  a.buffer = {1, 2};
  Image b(std::move(a));
  EXPECT_EQ(b._name, "x");
  EXPECT_EQ(b.buffer.size(), 2u);
  EXPECT_EQ(b.texture, 7u);
  // The source must give up its id; with 7 left in both, two images would hold one texture.
  EXPECT_EQ(a.texture, 0u);
  Image c;
  c = std::move(b);
  EXPECT_EQ(c.texture, 7u);
  EXPECT_EQ(b.texture, 0u);
  // A copy would give one texture two owners, so moving is the only way to pass an image on.
  static_assert(!std::is_copy_constructible_v<Image>);
  static_assert(std::is_nothrow_move_constructible_v<Image>);
}

}  // namespace
