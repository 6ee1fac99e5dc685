#include "world/opensimplex.h"

#include <initializer_list>

#include "world/noise-lanes.h"

namespace OpenSimplexNoise {

template <typename T>
void Noise<T>::reseed(int64_t seed) {
  // Wrapping 64-bit congruential steps: unsigned, since signed overflow is undefined.
  constexpr uint64_t mul = 6364136223846793005ull;
  constexpr uint64_t inc = 1442695040888963407ull;
  uint64_t s = static_cast<uint64_t>(seed);
  int16_t source[256];
  for (int i = 0; i < 256; i++) source[i] = int16_t(i);
  s = s * mul + inc;
  s = s * mul + inc;
  s = s * mul + inc;
  for (int i = 255; i >= 0; i--) {
    s = s * mul + inc;
    int r = int(static_cast<int64_t>(s + 31) % (i + 1));
    if (r < 0) r += i + 1;
    m_perm[i] = source[r];
    m_permGradIndex3d[i] = int16_t((m_perm[i] % 24) * 3);
    source[r] = source[i];
  }
  for (int i = 0; i < 256; i++) {
    m_bytes.perm[i] = uint8_t(m_perm[i]);
    m_bytes.gradNumbers[i] = uint8_t(m_permGradIndex3d[i] / 3);
  }
  for (int g = 0; g < 64; g++)
    for (int axis = 0; axis < 3; axis++) m_bytes.gradients[axis][g] = g < 24 ? m_gradients3d[3 * g + axis] : 0;
}

template <typename T>
T Noise<T>::extrapolate(int xsb, int ysb, int zsb, T dx, T dy, T dz) const {
  int a = m_perm[xsb & 0xFF];
  int b = m_perm[(a + ysb) & 0xFF];
  int i = m_permGradIndex3d[(b + zsb) & 0xFF];
  return int(m_gradients3d[i]) * dx + int(m_gradients3d[i + 1]) * dy + int(m_gradients3d[i + 2]) * dz;
}

template <typename T>
T Noise<T>::eval(T x, T y, T z) const {
  if (byteLanes()) return normalise(sumPointWide(m_bytes, x.raw_value(), y.raw_value(), z.raw_value()));
  if (wideLanes()) return normalise(sumPointFour(m_bytes, x.raw_value(), y.raw_value(), z.raw_value()));
  return vertexByVertex(locateCell(x.raw_value(), y.raw_value(), z.raw_value()));
}

template <typename T>
T Noise<T>::eval(T x, T y, T z, NoiseMemo& memo) const {
  if (!byteLanes() && wideLanes())
    return normalise(sumPointFour(m_bytes, x.raw_value(), y.raw_value(), z.raw_value(), &memo));
  return eval(x, y, z);
}

template <typename T>
T Noise<T>::evalPlain(T x, T y, T z) const {
  return vertexByVertex(locateCell(x.raw_value(), y.raw_value(), z.raw_value()));
}

template <typename T>
T Noise<T>::evalLanes(T x, T y, T z) const {
  return normalise(sumPointLanes(m_bytes, x.raw_value(), y.raw_value(), z.raw_value()));
}

// The published evaluation in its steps: which part of the stretched cell
// the sample lies in (the tetrahedron at (0,0,0), the one at (1,1,1), or the
// octahedron between), that part's vertices, and the two further vertices
// that its place in the part picks. Past the cell's corner the work is sums
// and comparisons, exact on the raw numbers, so it is done on them: the same
// bits, and in the sanitized builds half the time, with no number objects to
// guard.
namespace {

using R = int64_t;
constexpr R one = R(1) << 16;
constexpr R two = 2 * one;

// A lattice vertex and the sample's offset from it, raw.
struct Vertex {
  int x, y, z;
  R dx, dy, dz;
};

// A vertex's place from the cell's base vertex, in whole lattice steps.
struct Step {
  int x, y, z;
};

// The vertex `o` steps from the cell's base: each step moves one unit along
// its axis in the stretched lattice, which is one unit less the squish along
// every axis in real space.
[[gnu::always_inline]] inline Vertex offset(const NoiseCell& cell, R sq, Step o) {
  const R squish = (o.x + o.y + o.z) * sq;
  return Vertex{cell.xsb + o.x,
                cell.ysb + o.y,
                cell.zsb + o.z,
                cell.dx0 - o.x * one - squish,
                cell.dy0 - o.y * one - squish,
                cell.dz0 - o.z * one - squish};
}

// Axes as bits (x 1, y 2, z 4): of the vertices `x`, `y` and `z` steps from
// the cell's base, the one for the first of x, y, z that the mask holds, or
// for z when it holds none. All three are worked out and one kept: the mask
// is known last, and the choice is then all that waits for it.
[[gnu::always_inline]] inline Vertex byAxis(const NoiseCell& cell, R sq, int mask, Step x, Step y, Step z) {
  const Vertex vx = offset(cell, sq, x), vy = offset(cell, sq, y), vz = offset(cell, sq, z);
  return (mask & 1) != 0 ? vx : (mask & 2) != 0 ? vy : vz;
}

// The two vertices beyond the sample's part of the cell that may reach it.
struct Extras {
  Vertex v0, v1;
};

// The tetrahedron at (0,0,0): its four vertices.
template <typename Add>
[[gnu::always_inline]] inline void lowerPart(const NoiseCell& cell, R sq, Add&& add) {
  for (Step o : {Step{0, 0, 0}, Step{1, 0, 0}, Step{0, 1, 0}, Step{0, 0, 1}}) add(offset(cell, sq, o));
}

// The extra vertices of the tetrahedron at (0,0,0), from the closest two of
// (1,0,0), (0,1,0), (0,0,1) and whether (0,0,0) is closer still.
[[gnu::always_inline]] inline Extras lowerExtras(const NoiseCell& cell, R sq) {
  const R xins = cell.xins, yins = cell.yins, zins = cell.zins;
  int aPoint = 0x01;
  R aScore = xins;
  int bPoint = 0x02;
  R bScore = yins;
  if (aScore >= bScore && zins > bScore) {
    bScore = zins;
    bPoint = 0x04;
  } else if (aScore < bScore && zins > aScore) {
    aScore = zins;
    aPoint = 0x04;
  }

  R wins = one - (xins + yins + zins);
  if (wins > aScore || wins > bScore) {
    // (0,0,0) is one of the closest two vertices: the closest axis's vertex
    // stepped back along each of the other two.
    const int c = bScore > aScore ? bPoint : aPoint;
    return {byAxis(cell, sq, c, {1, -1, 0}, {-1, 1, 0}, {-1, 0, 1}),
            byAxis(cell, sq, c, {1, 0, -1}, {0, 1, -1}, {0, -1, 1})};
  }
  // (0,0,0) is not among the closest two; they decide the extra vertices.
  const int missing = 7 & ~(aPoint | bPoint);
  return {byAxis(cell, sq, missing, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}),
          byAxis(cell, sq, missing, {-1, 1, 1}, {1, -1, 1}, {1, 1, -1})};
}

// The tetrahedron at (1,1,1): its four vertices.
template <typename Add>
[[gnu::always_inline]] inline void upperPart(const NoiseCell& cell, R sq, Add&& add) {
  for (Step o : {Step{1, 1, 0}, Step{1, 0, 1}, Step{0, 1, 1}, Step{1, 1, 1}}) add(offset(cell, sq, o));
}

// The extra vertices of the tetrahedron at (1,1,1), from the closest two of
// (1,1,0), (1,0,1), (0,1,1) and whether (1,1,1) is closer still.
[[gnu::always_inline]] inline Extras upperExtras(const NoiseCell& cell, R sq) {
  const R xins = cell.xins, yins = cell.yins, zins = cell.zins;
  int aPoint = 0x06;
  R aScore = xins;
  int bPoint = 0x05;
  R bScore = yins;
  if (aScore <= bScore && zins < bScore) {
    bScore = zins;
    bPoint = 0x03;
  } else if (aScore > bScore && zins < aScore) {
    aScore = zins;
    aPoint = 0x03;
  }

  R wins = 3 * one - (xins + yins + zins);
  if (wins < aScore || wins < bScore) {
    // (1,1,1) is one of the closest two vertices: the closest vertex
    // stepped on along each of its two axes.
    const int missing = 7 & ~(bScore < aScore ? bPoint : aPoint);
    return {byAxis(cell, sq, missing, {0, 2, 1}, {2, 0, 1}, {2, 1, 0}),
            byAxis(cell, sq, missing, {0, 1, 2}, {1, 0, 2}, {1, 2, 0})};
  }
  // (1,1,1) is not among the closest two; they decide the extra vertices.
  const int c = aPoint & bPoint;
  return {byAxis(cell, sq, c, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}),
          byAxis(cell, sq, c, {2, 0, 0}, {0, 2, 0}, {0, 0, 2})};
}

// The octahedron between the two tetrahedra: its six vertices.
template <typename Add>
[[gnu::always_inline]] inline void middlePart(const NoiseCell& cell, R sq, Add&& add) {
  for (Step o : {Step{1, 0, 0}, Step{0, 1, 0}, Step{0, 0, 1}, Step{1, 1, 0}, Step{1, 0, 1}, Step{0, 1, 1}})
    add(offset(cell, sq, o));
}

// One end of a pair of the octahedron's opposite vertices: how close the
// sample is to it, the axes of its vertex, and whether that is the end
// towards (1,1,1).
struct End {
  R score;
  int point;
  bool further;
};

// The closer end of the pair whose vertices' places sum to p, with the
// vertex towards (1,1,1) and the one towards (0,0,0).
[[gnu::always_inline]] inline End closerEnd(R p, int furtherPoint, int nearerPoint) {
  if (p > one) return {p - one, furtherPoint, true};
  return {one - p, nearerPoint, false};
}

// The extra vertices of the octahedron, from the closer end of each pair of
// its opposite vertices.
[[gnu::always_inline]] inline Extras middleExtras(const NoiseCell& cell, R sq) {
  const R xins = cell.xins, yins = cell.yins, zins = cell.zins;
  // (0,0,1) against (1,1,0), and (0,1,0) against (1,0,1).
  End a = closerEnd(xins + yins, 0x03, 0x04);
  End b = closerEnd(xins + zins, 0x05, 0x02);
  // The closer of (1,0,0) and (0,1,1) replaces the farther of the two above when closer.
  const End c = closerEnd(yins + zins, 0x06, 0x01);
  if (a.score <= b.score && a.score < c.score)
    a = c;
  else if (a.score > b.score && b.score < c.score)
    b = c;

  if (a.further == b.further) {
    // Both on the (1,1,1) side: one extra vertex is (1,1,1), the other lies
    // along the shared axis. Both on the (0,0,0) side: one is (0,0,0), the
    // other a permutation of (-1,1,1) off the omitted axis.
    if (a.further)
      return {offset(cell, sq, {1, 1, 1}), byAxis(cell, sq, a.point & b.point, {2, 0, 0}, {0, 2, 0}, {0, 0, 2})};
    return {offset(cell, sq, {0, 0, 0}),
            byAxis(cell, sq, 7 & ~(a.point | b.point), {-1, 1, 1}, {1, -1, 1}, {1, 1, -1})};
  }
  // One on each side: a permutation of (1,1,-1) off the further one's
  // omitted axis, and of (0,0,2) along the nearer one's axis.
  const int c1 = a.further ? a.point : b.point;
  const int c2 = a.further ? b.point : a.point;
  return {byAxis(cell, sq, 7 & ~c1, {-1, 1, 1}, {1, -1, 1}, {1, 1, -1}),
          byAxis(cell, sq, c2, {2, 0, 0}, {0, 2, 0}, {0, 0, 2})};
}

} // namespace

template <typename T>
T Noise<T>::vertexByVertex(const NoiseCell& cell) const {
  const R sq = m_squish3d.raw_value();
  // The vertices are gathered first and their contributions summed after;
  // the sum is of whole raw numbers, so its order does not matter.
  NoiseReach reach;
  auto add = [this, &reach](const Vertex& v) {
    int a = m_perm[v.x & 0xFF];
    int b = m_perm[(a + v.y) & 0xFF];
    int i = m_permGradIndex3d[(b + v.z) & 0xFF];
    reach.add(v.dx, v.dy, v.dz, m_gradients3d[i], m_gradients3d[i + 1], m_gradients3d[i + 2]);
  };
  const R inSum = cell.xins + cell.yins + cell.zins;
  Extras extra;
  if (inSum <= one) {
    lowerPart(cell, sq, add);
    extra = lowerExtras(cell, sq);
  } else if (inSum >= two) {
    upperPart(cell, sq, add);
    extra = upperExtras(cell, sq);
  } else {
    middlePart(cell, sq, add);
    extra = middleExtras(cell, sq);
  }
  add(extra.v0);
  add(extra.v1);
  reach.pad();
  return normalise(sumReach(reach));
}

template <typename T>
T Noise<T>::normalise(int64_t sum) const {
  T value = T::from_raw_value(sum);
  // The same quotient as value / m_norm3d, whose value is fixed, with the
  // divisor known to the compiler so that it needs no division instruction.
  static_assert(sizeof(value.raw_value()) == 8);
  if (m_norm3d == T(103)) {
    constexpr int64_t divisor = int64_t(103) << 16;
    int64_t q = (value.raw_value() * (int64_t(1) << 17)) / divisor;
    return T::from_raw_value(q / 2 + q % 2);
  }
  return value / m_norm3d;
}

template struct Noise<fixed>;

} // namespace OpenSimplexNoise

template <typename T>
T OpenSimplex<T>::noise(T x, T y, T z, int octaves, T persistence, T scale) const {
  if (octaves < 1) return T(0);
  T amplitude = T(1);
  T frequency = scale;
  T total = T(0);
  T amplitudeSum = T(0);
  for (int i = 0; i < octaves; i++) {
    T n = osn.eval(x * frequency, y * frequency, z * frequency);
    total += amplitude * n;
    amplitudeSum += amplitude;
    if (i + 1 < octaves) {
      amplitude = persistence * amplitude;
      frequency = frequency * 2;
    }
  }
  return total / amplitudeSum;
}

template struct OpenSimplex<fixed>;
