// The icon rasteriser and its PNG output.
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <stb_image_write.h>

// Tests 16 points in every pixel of the canvas, however small the shape, and uses the share that
// hit as coverage. Shapes blend over what is already there, so the order of calls matters.
void Canvas::fill(const std::function<bool(Pt)>& inside, uint32_t rgba) {
  // The argument holds red in its top byte while a pixel holds it in the lowest, hence the
  // opposite shifts here and below.
  const float r = float((rgba >> 24) & 0xFF), g = float((rgba >> 16) & 0xFF), b = float((rgba >> 8) & 0xFF);
  const float a = float(rgba & 0xFF) / 255.0f;
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      int hits = 0;
      for (int sy = 0; sy < 4; sy++)
        for (int sx = 0; sx < 4; sx++) {
          // Samples sit at the centres of a 4 x 4 grid: at size 64 the first x is 0.125 / 64 * 2 -
          // 1, about -0.996.
          Pt p{(float(x) + (float(sx) + 0.5f) / 4) / float(size) * 2 - 1,
               (float(y) + (float(sy) + 0.5f) / 4) / float(size) * 2 - 1};
          hits += inside(p);
        }
      if (!hits) continue;
      uint32_t& px = pixels[size_t(y) * size_t(size) + size_t(x)];
      if (a == 0) {
        // A clear colour cuts a hole.
        float keep = 1 - float(hits) / 16.0f;
        // Only alpha shrinks: 8 hits of 16 turn 255 into 128, and the colour bytes stay.
        px = (px & 0x00FFFFFF) | uint32_t(std::lround(float(px >> 24) * keep)) << 24;
        continue;
      }
      float cover = a * float(hits) / 16.0f;
      float dr = float(px & 0xFF), dg = float((px >> 8) & 0xFF), db = float((px >> 16) & 0xFF);
      float da = float(px >> 24) / 255.0f;
      float oa = cover + da * (1 - cover);
      // Colours are stored unmultiplied, so the weighted sum is divided by the resulting alpha.
      // Half-covered opaque white on an empty pixel stays white, with alpha 128.
      auto mix = [&](float src, float dst) { return oa > 0 ? (src * cover + dst * da * (1 - cover)) / oa : 0.0f; };
      auto byte = [](float v) { return uint32_t(std::clamp(std::lround(v), 0l, 255l)); };
      px = byte(mix(r, dr)) | byte(mix(g, dg)) << 8 | byte(mix(b, db)) << 16 | byte(oa * 255) << 24;
    }
}

void Canvas::circle(Pt c, float r, uint32_t rgba) {
  fill([=](Pt p) { return (p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y) <= r * r; }, rgba);
}

// The radius is the outer edge and the width grows inwards: 0.8 and 0.2 paint from 0.6 to 0.8.
void Canvas::ring(Pt c, float r, float width, uint32_t rgba) {
  fill(
      [=](Pt p) {
        float d = std::hypot(p.x - c.x, p.y - c.y);
        return d <= r && d >= r - width;
      },
      rgba);
}

// Corner a must hold the smaller x and y, or no point matches.
void Canvas::rect(Pt a, Pt b, uint32_t rgba) {
  fill([=](Pt p) { return p.x >= a.x && p.x <= b.x && p.y >= a.y && p.y <= b.y; }, rgba);
}

void Canvas::polygon(const std::vector<Pt>& points, uint32_t rgba) {
  fill(
      [&](Pt p) {
        bool in = false;
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
          const Pt& u = points[i];
          const Pt& v = points[j];
          // Counts edges crossed to the right of the point. Horizontal edges fail the first test,
          // so the division never meets zero.
          if ((u.y > p.y) != (v.y > p.y) && p.x < (v.x - u.x) * (p.y - u.y) / (v.y - u.y) + u.x) in = !in;
        }
        return in;
      },
      rgba);
}

void Canvas::line(Pt a, Pt b, float width, uint32_t rgba) {
  fill(
      [=](Pt p) {
        float dx = b.x - a.x, dy = b.y - a.y;
        // Clamping t to the segment measures distance to the nearer end beyond it, which gives
        // round caps.
        float t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
        return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy) <= width / 2;
      },
      rgba);
}

void Canvas::writePng(const std::filesystem::path& file) const {
  if (!stbi_write_png(file.string().c_str(), size, size, 4, pixels.data(), size * 4))
    throw std::runtime_error("cannot write " + file.string());
}

uint32_t shade(uint32_t rgba, float f) {
  auto channel = [&](int shift) {
    float v = float((rgba >> shift) & 0xFF);
    // For a channel of 100, f = 0.5 gives 50 and f = 1.5 gives 100 + 155 * 0.5, rounded to 178.
    v = f < 1 ? v * f : v + (255 - v) * (f - 1);
    return uint32_t(std::clamp(std::lround(v), 0l, 255l)) << shift;
  };
  return channel(24) | channel(16) | channel(8) | (rgba & 0xFF);
}
