#pragma once
// The contributions of one noise sample's lattice vertices, summed four at a
// time where the processor can, or all eight at once with the lattice hashed
// by byte permutes where it has them; the same rounding every way.

#include <cstdint>

#include "foundation/fixed.h"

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
// Read on every sample, as byteLanesPresent below; false before start-up sets it.
extern const bool wideLanesPresent;
inline bool wideLanes() { return wideLanesPresent; }

// Where a sample lies on the stretched lattice: its cell's base vertex, its
// place inside the cell (each 0 to 1, raw) and its offset from the base
// vertex in real space (raw).
struct NoiseCell {
  int xsb, ysb, zsb;
  int64_t xins, yins, zins;
  int64_t dx0, dy0, dz0;
};

// The state's squish (1/3), raw: the real-space step of a lattice step.
inline constexpr int64_t noiseSquish = 21845;

// The cell of the raw point (x, y, z), with the state's stretch (-1/6) and
// squish and the number type's rounding.
inline NoiseCell locateCell(int64_t x, int64_t y, int64_t z) {
  constexpr int64_t unit = fixed::one_raw;
  const int64_t stretch = (fixed::from_raw_value(x + y + z) * fixed::from_raw_value(-10923)).raw_value();
  const int64_t xs = x + stretch, ys = y + stretch, zs = z + stretch;
  // The floor of each stretched coordinate, in whole cells.
  const int xsb = int(xs >> 16), ysb = int(ys >> 16), zsb = int(zs >> 16);
  const int64_t squishOffset = int64_t(xsb + ysb + zsb) * noiseSquish;
  return NoiseCell{xsb,
                   ysb,
                   zsb,
                   xs - int64_t(xsb) * unit,
                   ys - int64_t(ysb) * unit,
                   zs - int64_t(zsb) * unit,
                   x - (int64_t(xsb) * unit + squishOffset),
                   y - (int64_t(ysb) * unit + squishOffset),
                   z - (int64_t(zsb) * unit + squishOffset)};
}

// A noise state's tables as bytes, for hashing eight vertices at once.
struct NoiseBytes {
  uint8_t perm[256];         // the permutation
  uint8_t gradNumbers[256];  // the gradient (0 to 23) a hashed slot picks
  int8_t gradients[3][64];   // the gradients' x, y and z, by number
};

// The sum the vertex-by-vertex evaluation makes for the raw point (x, y, z)
// (before its division by the norm), its vertices picked from one of 27 sets
// by comparing its place in the cell. Only where the processor has the byte
// permutes: byteLanes() says whether it does.
int64_t sumPointWide(const NoiseBytes& bytes, int64_t x, int64_t y, int64_t z);
// The same vertex set, lattice hash and tables one vertex at a time, on any
// processor.
int64_t sumPointLanes(const NoiseBytes& bytes, int64_t x, int64_t y, int64_t z);
// The lattice hash of the last sample of a run of nearby samples: slowly
// varying noise samples the same cell with the same vertex set many times
// over, and then takes the gradients from here.
struct NoiseMemo {
  int xsb = 0, ysb = 0, zsb = 0;
  int set = -1;  // none yet
  uint64_t numbers = 0;  // the vertices' gradient numbers, a byte each
};

// The same four lanes at a time, with the lattice hashed vertex by vertex:
// where the processor has the four-lane products (wideLanes()) but not the
// byte permutes; elsewhere it is sumPointLanes. With a memo, a sample in the
// cell and vertex set of the one before takes its hash from the memo.
int64_t sumPointFour(const NoiseBytes& bytes, int64_t x, int64_t y, int64_t z, NoiseMemo* memo = nullptr);
// Read on every sample, so kept where the caller can see it. Before it is
// set at start-up it reads false, which only means the plain way.
extern const bool byteLanesPresent;
inline bool byteLanes() { return byteLanesPresent; }
