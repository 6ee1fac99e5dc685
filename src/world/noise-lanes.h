#pragma once
// The contributions of one noise sample's lattice vertices, summed four at a
// time where the processor can, with the same rounding either way.

#include <cstdint>

// The vertices of one sample: six or eight, padded to eight with vertices
// out of reach.
struct NoiseReach {
  static constexpr int most = 8;
  int64_t dx[most], dy[most], dz[most];  // offsets of the sample from the vertices, raw
  int64_t gx[most], gy[most], gz[most];  // the vertices' gradients
  int count = 0;

  void add(int64_t x, int64_t y, int64_t z, int64_t gradX, int64_t gradY, int64_t gradZ) {
    dx[count] = x, dy[count] = y, dz[count] = z;
    gx[count] = gradX, gy[count] = gradY, gz[count] = gradZ;
    ++count;
  }
  // Fills the rest with a vertex two units off, which contributes nothing.
  void pad() {
    while (count < most) add(int64_t(2) << 16, 0, 0, 0, 0, 0);
  }
};

// The sum over the vertices of attn^4 x (gradient . offset), attn being
// 2 - |offset|^2, for the vertices where attn > 0; each product rounded as
// the fixed-point type rounds it. The reach must be padded.
int64_t sumReach(const NoiseReach& r);

// The same sum one vertex at a time, and four at a time (only where the
// processor has the instructions; wideLanes says whether it does).
int64_t sumReachPlain(const NoiseReach& r);
int64_t sumReachWide(const NoiseReach& r);
bool wideLanes();
