#pragma once
// A small anti-aliased rasteriser for icons: shapes in unit coordinates
// (-1 .. 1 across the picture, y down) composited over RGBA pixels.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

struct Pt {
  float x = 0, y = 0;
};

struct Canvas {
  int size = 64;
  std::vector<uint32_t> pixels;  // 0xAABBGGRR: bytes red, green, blue, alpha

  explicit Canvas(int s = 64) : size(s), pixels(size_t(s) * size_t(s), 0) {}

  // Paints colour (0xRRGGBBAA) where inside holds, sampled 4 x 4 per pixel;
  // a colour of alpha 0 erases instead.
  void fill(const std::function<bool(Pt)>& inside, uint32_t rgba);
  void circle(Pt c, float r, uint32_t rgba);
  void ring(Pt c, float r, float width, uint32_t rgba);
  void rect(Pt a, Pt b, uint32_t rgba);
  // Any simple polygon, by the even-odd rule.
  void polygon(const std::vector<Pt>& points, uint32_t rgba);
  void line(Pt a, Pt b, float width, uint32_t rgba);

  void writePng(const std::filesystem::path& file) const;
};

// The colour scaled towards black (f < 1) or white (f > 1), alpha kept.
uint32_t shade(uint32_t rgba, float f);
