#pragma once
// Gradient noise for terrain and crater placement, evaluated entirely in 48.16
// fixed point so that a world built from a seed is the same on every machine.
// Only the 3D evaluation is used (sampled on the plane z = 0); the 2D and 4D
// constants and tables travel with the state.

#include <cstdint>

#include "foundation/fixed.h"
#include "world/noise-lanes.h"

namespace OpenSimplexNoise {

template <typename T>
struct Noise {
  const T m_stretch2d = T::from_raw_value(-13849); // (1/sqrt(3) - 1) / 2
  const T m_squish2d = T::from_raw_value(23988);   // (sqrt(3) - 1) / 2
  const T m_stretch3d = T::from_raw_value(-10923); // -1/6
  const T m_squish3d = T::from_raw_value(21845);   // 1/3
  const T m_stretch4d = T::from_raw_value(-9057);  // (1/sqrt(5) - 1) / 4
  const T m_squish4d = T::from_raw_value(20252);   // (sqrt(5) - 1) / 4
  const T m_norm2d = T(47);
  const T m_norm3d = T(103);
  const T m_norm4d = T(30);
  const int32_t m_defaultSeed = 0;

  int16_t m_perm[256] = {};
  int16_t m_permGradIndex3d[256] = {};

  int8_t m_gradients2d[16] = {
      5, 2, 2, 5, -5, 2, -2, 5, 5, -2, 2, -5, -5, -2, -2, -5,
  };

  int8_t m_gradients3d[72] = {
      -11, 4,   4,   -4, 11,  4,   -4, 4,   11,  11, 4,   4,   4,   11, 4,   4,   4,   11,
      -11, -4,  4,   -4, -11, 4,   -4, -4,  11,  11, -4,  4,   4,   -11, 4,  4,   -4,  11,
      -11, 4,   -4,  -4, 11,  -4,  -4, 4,   -11, 11, 4,   -4,  4,   11, -4,  4,   4,   -11,
      -11, -4,  -4,  -4, -11, -4,  -4, -4,  -11, 11, -4,  -4,  4,   -11, -4, 4,   -4,  -11,
  };

  int8_t m_gradients4d[256] = {
      3,  1,  1,  1,  1,  3,  1,  1,  1,  1,  3,  1,  1,  1,  1,  3,
      -3, 1,  1,  1,  -1, 3,  1,  1,  -1, 1,  3,  1,  -1, 1,  1,  3,
      3,  -1, 1,  1,  1,  -3, 1,  1,  1,  -1, 3,  1,  1,  -1, 1,  3,
      -3, -1, 1,  1,  -1, -3, 1,  1,  -1, -1, 3,  1,  -1, -1, 1,  3,
      3,  1,  -1, 1,  1,  3,  -1, 1,  1,  1,  -3, 1,  1,  1,  -1, 3,
      -3, 1,  -1, 1,  -1, 3,  -1, 1,  -1, 1,  -3, 1,  -1, 1,  -1, 3,
      3,  -1, -1, 1,  1,  -3, -1, 1,  1,  -1, -3, 1,  1,  -1, -1, 3,
      -3, -1, -1, 1,  -1, -3, -1, 1,  -1, -1, -3, 1,  -1, -1, -1, 3,
      3,  1,  1,  -1, 1,  3,  1,  -1, 1,  1,  3,  -1, 1,  1,  1,  -3,
      -3, 1,  1,  -1, -1, 3,  1,  -1, -1, 1,  3,  -1, -1, 1,  1,  -3,
      3,  -1, 1,  -1, 1,  -3, 1,  -1, 1,  -1, 3,  -1, 1,  -1, 1,  -3,
      -3, -1, 1,  -1, -1, -3, 1,  -1, -1, -1, 3,  -1, -1, -1, 1,  -3,
      3,  1,  -1, -1, 1,  3,  -1, -1, 1,  1,  -3, -1, 1,  1,  -1, -3,
      -3, 1,  -1, -1, -1, 3,  -1, -1, -1, 1,  -3, -1, -1, 1,  -1, -3,
      3,  -1, -1, -1, 1,  -3, -1, -1, 1,  -1, -3, -1, 1,  -1, -1, -3,
      -3, -1, -1, -1, -1, -3, -1, -1, -1, -1, -3, -1, -1, -1, -1, -3,
  };

  // The tables above as bytes, for the evaluation that hashes eight
  // vertices at once; rebuilt with them.
  NoiseBytes m_bytes = {};

  Noise() { reseed(m_defaultSeed); }
  explicit Noise(int64_t seed) { reseed(seed); }

  // Rebuilds the permutation and gradient-index tables from a seed.
  void reseed(int64_t seed);

  // Gradient contribution of lattice vertex (xsb, ysb, zsb) at offset (dx, dy, dz).
  T extrapolate(int xsb, int ysb, int zsb, T dx, T dy, T dz) const;

  // The 3D noise at (x, y, z), roughly -1 to 1: eight vertices at once where
  // the processor can, else as evalPlain, with the same result.
  T eval(T x, T y, T z) const;
  // The same for one of a run of nearby samples, which share the memo.
  T eval(T x, T y, T z, NoiseMemo& memo) const;
  // The same, one vertex at a time.
  T evalPlain(T x, T y, T z) const;
  // The same by the eight-at-once way's vertex sets and tables, on any processor.
  T evalLanes(T x, T y, T z) const;

 private:
  // Kept inline: a call and the cell passed through memory cost the plain
  // evaluation a tenth of its time.
  [[gnu::always_inline]] inline T vertexByVertex(const NoiseCell& cell) const;
  [[gnu::always_inline]] inline T normalise(int64_t sum) const;
};

extern template struct Noise<fixed>;

} // namespace OpenSimplexNoise

// Octave sum over one noise state.
template <typename T>
struct OpenSimplex {
  OpenSimplexNoise::Noise<T> osn;

  void reseed(int64_t seed) { osn.reseed(seed); }

  // Sum of `octaves` samples, each at twice the previous frequency and
  // `persistence` times the previous amplitude, normalised by the sum of the
  // amplitudes. Fewer than one octave gives 0.
  T noise(T x, T y, T z, int octaves, T persistence, T scale) const;
};

extern template struct OpenSimplex<fixed>;
