#include "world/opensimplex.h"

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
  return vertexByVertex(locateCell(x.raw_value(), y.raw_value(), z.raw_value()));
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

// The two vertices beyond the sample's part of the cell that may reach it.
struct Extras {
  Vertex v0, v1;
};

// The tetrahedron at (0,0,0): its four vertices.
template <typename Add>
[[gnu::always_inline]] inline void lowerPart(const NoiseCell& cell, R sq, Add&& add) {
  const int xsb = cell.xsb, ysb = cell.ysb, zsb = cell.zsb;
  const R dx0 = cell.dx0, dy0 = cell.dy0, dz0 = cell.dz0;
  // (0,0,0)
  add(Vertex{xsb, ysb, zsb, dx0, dy0, dz0});

  // (1,0,0)
  R dx1 = dx0 - one - sq;
  R dy1 = dy0 - sq;
  R dz1 = dz0 - sq;
  add(Vertex{xsb + 1, ysb, zsb, dx1, dy1, dz1});

  // (0,1,0)
  R dx2 = dx0 - sq;
  R dy2 = dy0 - one - sq;
  R dz2 = dz1;
  add(Vertex{xsb, ysb + 1, zsb, dx2, dy2, dz2});

  // (0,0,1)
  R dx3 = dx2;
  R dy3 = dy1;
  R dz3 = dz0 - one - sq;
  add(Vertex{xsb, ysb, zsb + 1, dx3, dy3, dz3});
}

// The extra vertices of the tetrahedron at (0,0,0), from the closest two of
// (1,0,0), (0,1,0), (0,0,1) and whether (0,0,0) is closer still.
[[gnu::always_inline]] inline Extras lowerExtras(const NoiseCell& cell, R sq) {
  const R sq2 = 2 * sq;
  const int xsb = cell.xsb, ysb = cell.ysb, zsb = cell.zsb;
  const R dx0 = cell.dx0, dy0 = cell.dy0, dz0 = cell.dz0;
  const R xins = cell.xins, yins = cell.yins, zins = cell.zins;
  const R inSum = xins + yins + zins;
  Extras e;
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

  R wins = one - inSum;
  if (wins > aScore || wins > bScore) {
    // (0,0,0) is one of the closest two vertices.
    int c = bScore > aScore ? bPoint : aPoint;

    if ((c & 0x01) == 0) {
      e.v0.x = xsb - 1;
      e.v1.x = xsb;
      e.v0.dx = dx0 + one;
      e.v1.dx = dx0;
    } else {
      e.v0.x = e.v1.x = xsb + 1;
      e.v0.dx = e.v1.dx = dx0 - one;
    }

    if ((c & 0x02) == 0) {
      e.v0.y = e.v1.y = ysb;
      e.v0.dy = e.v1.dy = dy0;
      if ((c & 0x01) == 0) {
        e.v1.y -= 1;
        e.v1.dy += one;
      } else {
        e.v0.y -= 1;
        e.v0.dy += one;
      }
    } else {
      e.v0.y = e.v1.y = ysb + 1;
      e.v0.dy = e.v1.dy = dy0 - one;
    }

    if ((c & 0x04) == 0) {
      e.v0.z = zsb;
      e.v1.z = zsb - 1;
      e.v0.dz = dz0;
      e.v1.dz = dz0 + one;
    } else {
      e.v0.z = e.v1.z = zsb + 1;
      e.v0.dz = e.v1.dz = dz0 - one;
    }
  } else {
    // (0,0,0) is not among the closest two; they decide the extra vertices.
    int c = aPoint | bPoint;

    if ((c & 0x01) == 0) {
      e.v0.x = xsb;
      e.v1.x = xsb - 1;
      e.v0.dx = dx0 - sq2;
      e.v1.dx = dx0 + one - sq;
    } else {
      e.v0.x = e.v1.x = xsb + 1;
      e.v0.dx = dx0 - one - sq2;
      e.v1.dx = dx0 - one - sq;
    }

    if ((c & 0x02) == 0) {
      e.v0.y = ysb;
      e.v1.y = ysb - 1;
      e.v0.dy = dy0 - sq2;
      e.v1.dy = dy0 + one - sq;
    } else {
      e.v0.y = e.v1.y = ysb + 1;
      e.v0.dy = dy0 - one - sq2;
      e.v1.dy = dy0 - one - sq;
    }

    if ((c & 0x04) == 0) {
      e.v0.z = zsb;
      e.v1.z = zsb - 1;
      e.v0.dz = dz0 - sq2;
      e.v1.dz = dz0 + one - sq;
    } else {
      e.v0.z = e.v1.z = zsb + 1;
      e.v0.dz = dz0 - one - sq2;
      e.v1.dz = dz0 - one - sq;
    }
  }
  return e;
}

// The tetrahedron at (1,1,1): its four vertices.
template <typename Add>
[[gnu::always_inline]] inline void upperPart(const NoiseCell& cell, R sq, Add&& add) {
  const R sq2 = 2 * sq;
  const R sq3 = 3 * sq;
  const int xsb = cell.xsb, ysb = cell.ysb, zsb = cell.zsb;
  const R dx0 = cell.dx0, dy0 = cell.dy0, dz0 = cell.dz0;
  // (1,1,0)
  R dx3 = dx0 - one - sq2;
  R dy3 = dy0 - one - sq2;
  R dz3 = dz0 - sq2;
  add(Vertex{xsb + 1, ysb + 1, zsb, dx3, dy3, dz3});

  // (1,0,1)
  R dx2 = dx3;
  R dy2 = dy0 - sq2;
  R dz2 = dz0 - one - sq2;
  add(Vertex{xsb + 1, ysb, zsb + 1, dx2, dy2, dz2});

  // (0,1,1)
  R dx1 = dx0 - sq2;
  R dy1 = dy3;
  R dz1 = dz2;
  add(Vertex{xsb, ysb + 1, zsb + 1, dx1, dy1, dz1});

  // (1,1,1)
  add(Vertex{xsb + 1, ysb + 1, zsb + 1, dx0 - one - sq3, dy0 - one - sq3, dz0 - one - sq3});
}

// The extra vertices of the tetrahedron at (1,1,1), from the closest two of
// (1,1,0), (1,0,1), (0,1,1) and whether (1,1,1) is closer still.
[[gnu::always_inline]] inline Extras upperExtras(const NoiseCell& cell, R sq) {
  const R sq2 = 2 * sq;
  const R sq3 = 3 * sq;
  const int xsb = cell.xsb, ysb = cell.ysb, zsb = cell.zsb;
  const R dx0 = cell.dx0, dy0 = cell.dy0, dz0 = cell.dz0;
  const R xins = cell.xins, yins = cell.yins, zins = cell.zins;
  const R inSum = xins + yins + zins;
  Extras e;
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

  R wins = 3 * one - inSum;
  if (wins < aScore || wins < bScore) {
    // (1,1,1) is one of the closest two vertices.
    int c = bScore < aScore ? bPoint : aPoint;

    if ((c & 0x01) != 0) {
      e.v0.x = xsb + 2;
      e.v1.x = xsb + 1;
      e.v0.dx = dx0 - two - sq3;
      e.v1.dx = dx0 - one - sq3;
    } else {
      e.v0.x = e.v1.x = xsb;
      e.v0.dx = e.v1.dx = dx0 - sq3;
    }

    if ((c & 0x02) != 0) {
      e.v0.y = e.v1.y = ysb + 1;
      e.v0.dy = e.v1.dy = dy0 - one - sq3;
      if ((c & 0x01) != 0) {
        e.v1.y += 1;
        e.v1.dy -= one;
      } else {
        e.v0.y += 1;
        e.v0.dy -= one;
      }
    } else {
      e.v0.y = e.v1.y = ysb;
      e.v0.dy = e.v1.dy = dy0 - sq3;
    }

    if ((c & 0x04) != 0) {
      e.v0.z = zsb + 1;
      e.v1.z = zsb + 2;
      e.v0.dz = dz0 - one - sq3;
      e.v1.dz = dz0 - two - sq3;
    } else {
      e.v0.z = e.v1.z = zsb;
      e.v0.dz = e.v1.dz = dz0 - sq3;
    }
  } else {
    // (1,1,1) is not among the closest two; they decide the extra vertices.
    int c = aPoint & bPoint;

    if ((c & 0x01) != 0) {
      e.v0.x = xsb + 1;
      e.v1.x = xsb + 2;
      e.v0.dx = dx0 - one - sq;
      e.v1.dx = dx0 - two - sq2;
    } else {
      e.v0.x = e.v1.x = xsb;
      e.v0.dx = dx0 - sq;
      e.v1.dx = dx0 - sq2;
    }

    if ((c & 0x02) != 0) {
      e.v0.y = ysb + 1;
      e.v1.y = ysb + 2;
      e.v0.dy = dy0 - one - sq;
      e.v1.dy = dy0 - two - sq2;
    } else {
      e.v0.y = e.v1.y = ysb;
      e.v0.dy = dy0 - sq;
      e.v1.dy = dy0 - sq2;
    }

    if ((c & 0x04) != 0) {
      e.v0.z = zsb + 1;
      e.v1.z = zsb + 2;
      e.v0.dz = dz0 - one - sq;
      e.v1.dz = dz0 - two - sq2;
    } else {
      e.v0.z = e.v1.z = zsb;
      e.v0.dz = dz0 - sq;
      e.v1.dz = dz0 - sq2;
    }
  }
  return e;
}

// The octahedron between the two tetrahedra: its six vertices.
template <typename Add>
[[gnu::always_inline]] inline void middlePart(const NoiseCell& cell, R sq, Add&& add) {
  const R sq2 = 2 * sq;
  const int xsb = cell.xsb, ysb = cell.ysb, zsb = cell.zsb;
  const R dx0 = cell.dx0, dy0 = cell.dy0, dz0 = cell.dz0;
  // (1,0,0)
  R dx1 = dx0 - one - sq;
  R dy1 = dy0 - sq;
  R dz1 = dz0 - sq;
  add(Vertex{xsb + 1, ysb, zsb, dx1, dy1, dz1});

  // (0,1,0)
  R dx2 = dx0 - sq;
  R dy2 = dy0 - one - sq;
  R dz2 = dz1;
  add(Vertex{xsb, ysb + 1, zsb, dx2, dy2, dz2});

  // (0,0,1)
  R dx3 = dx2;
  R dy3 = dy1;
  R dz3 = dz0 - one - sq;
  add(Vertex{xsb, ysb, zsb + 1, dx3, dy3, dz3});

  // (1,1,0)
  R dx4 = dx0 - one - sq2;
  R dy4 = dy0 - one - sq2;
  R dz4 = dz0 - sq2;
  add(Vertex{xsb + 1, ysb + 1, zsb, dx4, dy4, dz4});

  // (1,0,1)
  R dx5 = dx4;
  R dy5 = dy0 - sq2;
  R dz5 = dz0 - one - sq2;
  add(Vertex{xsb + 1, ysb, zsb + 1, dx5, dy5, dz5});

  // (0,1,1)
  R dx6 = dx0 - sq2;
  R dy6 = dy4;
  R dz6 = dz5;
  add(Vertex{xsb, ysb + 1, zsb + 1, dx6, dy6, dz6});
}

// The extra vertices of the octahedron, from the closer end of each pair of
// its opposite vertices.
[[gnu::always_inline]] inline Extras middleExtras(const NoiseCell& cell, R sq) {
  const R sq2 = 2 * sq;
  const R sq3 = 3 * sq;
  const int xsb = cell.xsb, ysb = cell.ysb, zsb = cell.zsb;
  const R dx0 = cell.dx0, dy0 = cell.dy0, dz0 = cell.dz0;
  const R xins = cell.xins, yins = cell.yins, zins = cell.zins;
  Extras e;
  R aScore, bScore;
  int aPoint, bPoint;
  bool aIsFurtherSide, bIsFurtherSide;

  // (0,0,1) against (1,1,0)
  R p1 = xins + yins;
  if (p1 > one) {
    aScore = p1 - one;
    aPoint = 0x03;
    aIsFurtherSide = true;
  } else {
    aScore = one - p1;
    aPoint = 0x04;
    aIsFurtherSide = false;
  }

  // (0,1,0) against (1,0,1)
  R p2 = xins + zins;
  if (p2 > one) {
    bScore = p2 - one;
    bPoint = 0x05;
    bIsFurtherSide = true;
  } else {
    bScore = one - p2;
    bPoint = 0x02;
    bIsFurtherSide = false;
  }

  // The closer of (1,0,0) and (0,1,1) replaces the farther of the two above when closer.
  R p3 = yins + zins;
  if (p3 > one) {
    R score = p3 - one;
    if (aScore <= bScore && aScore < score) {
      aScore = score;
      aPoint = 0x06;
      aIsFurtherSide = true;
    } else if (aScore > bScore && bScore < score) {
      bScore = score;
      bPoint = 0x06;
      bIsFurtherSide = true;
    }
  } else {
    R score = one - p3;
    if (aScore <= bScore && aScore < score) {
      aScore = score;
      aPoint = 0x01;
      aIsFurtherSide = false;
    } else if (aScore > bScore && bScore < score) {
      bScore = score;
      bPoint = 0x01;
      bIsFurtherSide = false;
    }
  }

  if (aIsFurtherSide == bIsFurtherSide) {
    if (aIsFurtherSide) {
      // Both on the (1,1,1) side: one extra vertex is (1,1,1), the other
      // lies along the shared axis.
      e.v0.dx = dx0 - one - sq3;
      e.v0.dy = dy0 - one - sq3;
      e.v0.dz = dz0 - one - sq3;
      e.v0.x = xsb + 1;
      e.v0.y = ysb + 1;
      e.v0.z = zsb + 1;

      int c = aPoint & bPoint;
      if ((c & 0x01) != 0) {
        e.v1.dx = dx0 - two - sq2;
        e.v1.dy = dy0 - sq2;
        e.v1.dz = dz0 - sq2;
        e.v1.x = xsb + 2;
        e.v1.y = ysb;
        e.v1.z = zsb;
      } else if ((c & 0x02) != 0) {
        e.v1.dx = dx0 - sq2;
        e.v1.dy = dy0 - two - sq2;
        e.v1.dz = dz0 - sq2;
        e.v1.x = xsb;
        e.v1.y = ysb + 2;
        e.v1.z = zsb;
      } else {
        e.v1.dx = dx0 - sq2;
        e.v1.dy = dy0 - sq2;
        e.v1.dz = dz0 - two - sq2;
        e.v1.x = xsb;
        e.v1.y = ysb;
        e.v1.z = zsb + 2;
      }
    } else {
      // Both on the (0,0,0) side: one extra vertex is (0,0,0), the other
      // lies off the omitted axis.
      e.v0.dx = dx0;
      e.v0.dy = dy0;
      e.v0.dz = dz0;
      e.v0.x = xsb;
      e.v0.y = ysb;
      e.v0.z = zsb;

      int c = aPoint | bPoint;
      if ((c & 0x01) == 0) {
        e.v1.dx = dx0 + one - sq;
        e.v1.dy = dy0 - one - sq;
        e.v1.dz = dz0 - one - sq;
        e.v1.x = xsb - 1;
        e.v1.y = ysb + 1;
        e.v1.z = zsb + 1;
      } else if ((c & 0x02) == 0) {
        e.v1.dx = dx0 - one - sq;
        e.v1.dy = dy0 + one - sq;
        e.v1.dz = dz0 - one - sq;
        e.v1.x = xsb + 1;
        e.v1.y = ysb - 1;
        e.v1.z = zsb + 1;
      } else {
        e.v1.dx = dx0 - one - sq;
        e.v1.dy = dy0 - one - sq;
        e.v1.dz = dz0 + one - sq;
        e.v1.x = xsb + 1;
        e.v1.y = ysb + 1;
        e.v1.z = zsb - 1;
      }
    }
  } else {
    // One on each side.
    int c1, c2;
    if (aIsFurtherSide) {
      c1 = aPoint;
      c2 = bPoint;
    } else {
      c1 = bPoint;
      c2 = aPoint;
    }

    // A permutation of (1,1,-1).
    if ((c1 & 0x01) == 0) {
      e.v0.dx = dx0 + one - sq;
      e.v0.dy = dy0 - one - sq;
      e.v0.dz = dz0 - one - sq;
      e.v0.x = xsb - 1;
      e.v0.y = ysb + 1;
      e.v0.z = zsb + 1;
    } else if ((c1 & 0x02) == 0) {
      e.v0.dx = dx0 - one - sq;
      e.v0.dy = dy0 + one - sq;
      e.v0.dz = dz0 - one - sq;
      e.v0.x = xsb + 1;
      e.v0.y = ysb - 1;
      e.v0.z = zsb + 1;
    } else {
      e.v0.dx = dx0 - one - sq;
      e.v0.dy = dy0 - one - sq;
      e.v0.dz = dz0 + one - sq;
      e.v0.x = xsb + 1;
      e.v0.y = ysb + 1;
      e.v0.z = zsb - 1;
    }

    // A permutation of (0,0,2).
    e.v1.dx = dx0 - sq2;
    e.v1.dy = dy0 - sq2;
    e.v1.dz = dz0 - sq2;
    e.v1.x = xsb;
    e.v1.y = ysb;
    e.v1.z = zsb;
    if ((c2 & 0x01) != 0) {
      e.v1.dx -= two;
      e.v1.x += 2;
    } else if ((c2 & 0x02) != 0) {
      e.v1.dy -= two;
      e.v1.y += 2;
    } else {
      e.v1.dz -= two;
      e.v1.z += 2;
    }
  }
  return e;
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
