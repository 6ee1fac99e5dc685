// Sums of noise vertex contributions: one at a time and four at a time.
#include "world/noise-lanes.h"

#include "foundation/fixed.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

using I = fixed::intermediate_type;
constexpr unsigned F = fixed::fraction_bits;
constexpr I halfUnit = I(1) << (F - 1);

// x * x exactly as the number type rounds it: a product that is never
// negative rounds half up, so the sign handling of the general multiply
// can go.
int64_t square(int64_t x) { return (x * x + halfUnit) >> F; }

// a * b exactly as the number type rounds it (to nearest, halves away from
// zero), with the sign taken off and put back instead of divided through.
int64_t times(int64_t a, int64_t b) {
  I p = a * b;
  I sign = p < 0 ? I(-1) : I(0);
  I r = (((p ^ sign) - sign) + halfUnit) >> F;
  return (r ^ sign) - sign;
}

int64_t contribution(const NoiseReach& r, int k) {
  // Worked out whether the vertex reaches the point or not, then kept only
  // when it does: a select instead of a branch the processor cannot guess.
  // Nothing here can overflow, the offsets being a few units at most.
  int64_t attn = (int64_t(2) << F) - square(r.dx[k]) - square(r.dy[k]) - square(r.dz[k]);
  int64_t ext = r.gx[k] * r.dx[k] + r.gy[k] * r.dy[k] + r.gz[k] * r.dz[k];
  int64_t term = times(square(square(attn)), ext);
  return attn > 0 ? term : 0;
}

#if defined(__x86_64__)
#define LANES __attribute__((target("avx2")))

LANES inline __m256i lanesAt(const int64_t* a, int k) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k));
}

// Four squares; the products are never negative, so a logical shift rounds
// them as the arithmetic one does.
LANES inline __m256i squareLanes(__m256i v) {
  return _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(v, v), _mm256_set1_epi64x(halfUnit)), F);
}

bool detectWide() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#endif

} // namespace

int64_t sumReachPlain(const NoiseReach& r) {
  int64_t sum = 0;
  for (int k = 0; k < NoiseReach::most; ++k) sum += contribution(r, k);
  return sum;
}

// --- eight vertices at once ----------------------------------------------------

namespace {

constexpr int64_t unit = int64_t(1) << F;

// A vertex's offset from the cell's base vertex on the lattice.
struct Step {
  int8_t x, y, z;
};

// Each set: the vertices of the part of the cell (4 or 6), then the two extra
// vertices, padded to eight with vertices left out of the sum.
struct VertexSets {
  int64_t kx[27][8], ky[27][8], kz[27][8];  // each vertex's offset in real space, raw
  uint64_t sx[27], sy[27], sz[27];          // the lattice steps, a byte per vertex
  uint8_t live[27];                         // the vertices that count, a bit each
};

// The extra vertices of set k, in the order the sets are numbered by pick().
constexpr void extras(int k, Step& e0, Step& e1) {
  // Steps of 0 or `on` along the axes in the bit set c, `off` along the others.
  auto axes = [](int c, int8_t on, int8_t off) {
    return Step{(c & 1) ? on : off, (c & 2) ? on : off, (c & 4) ? on : off};
  };
  // One axis down, the other two up; two along one axis.
  auto lowered = [](int m) { return m == 1 ? Step{-1, 1, 1} : m == 2 ? Step{1, -1, 1} : Step{1, 1, -1}; };
  auto doubled = [](int c) { return c == 1 ? Step{2, 0, 0} : c == 2 ? Step{0, 2, 0} : Step{0, 0, 2}; };
  if (k < 3) {  // near (0,0,0), which is among the closest two, with the axis k
    constexpr Step near[3][2] = {{{1, -1, 0}, {1, 0, -1}}, {{-1, 1, 0}, {0, 1, -1}}, {{-1, 0, 1}, {0, -1, 1}}};
    e0 = near[k][0], e1 = near[k][1];
  } else if (k < 6) {  // near (0,0,0), which is not; axis k - 3 is neither of them
    int c = 7 ^ (1 << (k - 3));
    e0 = axes(c, 1, 0), e1 = axes(c, 1, -1);
  } else if (k < 9) {  // near (1,1,1), which is among the closest two; axis k - 6 is off the other
    int c = 7 ^ (1 << (k - 6));
    e0 = c == 3 ? Step{2, 1, 0} : c == 5 ? Step{2, 0, 1} : Step{0, 2, 1};
    e1 = c == 3 ? Step{1, 2, 0} : c == 5 ? Step{1, 0, 2} : Step{0, 1, 2};
  } else if (k < 12) {  // near (1,1,1), which is not; the two share axis k - 9
    int c = 1 << (k - 9);
    e0 = axes(c, 1, 0), e1 = axes(c, 2, 0);
  } else if (k < 15) {  // between, both on the (1,1,1) side, sharing axis k - 12
    e0 = Step{1, 1, 1}, e1 = doubled(1 << (k - 12));
  } else if (k < 18) {  // between, both on the (0,0,0) side, omitting axis k - 15
    e0 = Step{0, 0, 0}, e1 = lowered(1 << (k - 15));
  } else {  // between, one on each side: the far one omits axis m, the near one lies on axis c
    int m = 1 << ((k - 18) / 3), c = 1 << ((k - 18) % 3);
    e0 = lowered(m), e1 = doubled(c);
  }
}

constexpr VertexSets makeSets() {
  constexpr Step parts[3][6] = {
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}},
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}},
  };
  VertexSets v{};
  for (int k = 0; k < 27; k++) {
    int part = k < 6 ? 0 : k < 12 ? 1 : 2;
    int n = part == 2 ? 6 : 4;
    Step list[8] = {};
    for (int j = 0; j < 8; j++) list[j] = j < n ? parts[part][j] : Step{};
    extras(k, list[n], list[n + 1]);
    v.live[k] = uint8_t((1 << (n + 2)) - 1);
    for (int j = 0; j < 8; j++) {
      const Step s = list[j];
      int64_t sum = (s.x + s.y + s.z) * noiseSquish;
      v.kx[k][j] = s.x * unit + sum, v.ky[k][j] = s.y * unit + sum, v.kz[k][j] = s.z * unit + sum;
      v.sx[k] |= uint64_t(uint8_t(s.x)) << (8 * j);
      v.sy[k] |= uint64_t(uint8_t(s.y)) << (8 * j);
      v.sz[k] |= uint64_t(uint8_t(s.z)) << (8 * j);
    }
  }
  return v;
}

constexpr VertexSets sets = makeSets();

// 1, 2, 4 -> 0, 1, 2
constexpr int axisOf(int c) { return c == 1 ? 0 : c == 2 ? 1 : 2; }

// The vertex set of a place in the cell: the same comparisons, in the same
// order and with the same ties, as the vertex-by-vertex evaluation makes.
[[gnu::always_inline]] inline int pick(int64_t xi, int64_t yi, int64_t zi) {
  const int64_t inSum = xi + yi + zi;
  if (inSum <= unit) {
    // The closest two of (1,0,0), (0,1,0), (0,0,1), and (0,0,0) against them.
    bool zForB = xi >= yi && zi > yi;
    bool zForA = !zForB && xi < yi && zi > xi;
    int64_t aScore = zForA ? zi : xi, bScore = zForB ? zi : yi;
    int aPoint = zForA ? 4 : 1, bPoint = zForB ? 4 : 2;
    int64_t wins = unit - inSum;
    if (wins > aScore || wins > bScore) return axisOf(bScore > aScore ? bPoint : aPoint);
    return 3 + axisOf(7 ^ (aPoint | bPoint));
  }
  if (inSum >= 2 * unit) {
    // The closest two of (1,1,0), (1,0,1), (0,1,1), and (1,1,1) against them.
    bool zForB = xi <= yi && zi < yi;
    bool zForA = !zForB && xi > yi && zi < xi;
    int64_t aScore = zForA ? zi : xi, bScore = zForB ? zi : yi;
    int aPoint = zForA ? 3 : 6, bPoint = zForB ? 3 : 5;
    int64_t wins = 3 * unit - inSum;
    if (wins < aScore || wins < bScore) return 6 + axisOf(7 ^ (bScore < aScore ? bPoint : aPoint));
    return 9 + axisOf(aPoint & bPoint);
  }
  // Between the two: each pair of opposite edges' closer end.
  int64_t p1 = xi + yi, p2 = xi + zi, p3 = yi + zi;
  bool aFar = p1 > unit, bFar = p2 > unit;
  int64_t aScore = aFar ? p1 - unit : unit - p1, bScore = bFar ? p2 - unit : unit - p2;
  int aPoint = aFar ? 3 : 4, bPoint = bFar ? 5 : 2;
  bool far3 = p3 > unit;
  int64_t score = far3 ? p3 - unit : unit - p3;
  int point3 = far3 ? 6 : 1;
  bool toA = aScore <= bScore && aScore < score;
  bool toB = !toA && aScore > bScore && bScore < score;
  if (toA) aPoint = point3, aFar = far3;
  if (toB) bPoint = point3, bFar = far3;
  if (aFar == bFar) return aFar ? 12 + axisOf(aPoint & bPoint) : 15 + axisOf(7 ^ (aPoint | bPoint));
  int far = aFar ? aPoint : bPoint, near = aFar ? bPoint : aPoint;
  return 18 + 3 * axisOf(7 ^ far) + axisOf(near);
}

} // namespace

// One lane at a time, the eight-lane way: the same vertex set, lattice hash
// and tables as sumPointWide, in plain code.
int64_t sumPointLanes(const NoiseBytes& b, int64_t x, int64_t y, int64_t z) {
  const NoiseCell c = locateCell(x, y, z);
  const int k = pick(c.xins, c.yins, c.zins);
  NoiseReach r;
  for (int j = 0; j < 8; j++) {
    if (!(sets.live[k] >> j & 1)) continue;
    auto step = [&](uint64_t steps) { return uint8_t(steps >> (8 * j)); };
    const uint8_t a = b.perm[uint8_t(c.xsb + step(sets.sx[k]))];
    const uint8_t h = b.perm[uint8_t(a + c.ysb + step(sets.sy[k]))];
    const uint8_t g = b.gradNumbers[uint8_t(h + c.zsb + step(sets.sz[k]))];
    r.add(c.dx0 - sets.kx[k][j], c.dy0 - sets.ky[k][j], c.dz0 - sets.kz[k][j], b.gradients[0][g], b.gradients[1][g],
          b.gradients[2][g]);
  }
  r.pad();
  return sumReachPlain(r);
}

#if defined(__x86_64__)
// The products are 32 x 32 -> 64 bits. Every factor of a kept contribution
// fits in 32 bits (offsets of a few units, attn at most 2, its fourth power
// at most 16, the dot product under 64), so those products are exact; lanes
// out of reach may come out wrong but are dropped. Four vertices'
// contributions, those out of reach (attn <= 0) zero.
LANES inline __m256i contributionLanes(__m256i dx, __m256i dy, __m256i dz, __m256i gx, __m256i gy, __m256i gz) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i attn = _mm256_sub_epi64(
      _mm256_sub_epi64(_mm256_sub_epi64(_mm256_set1_epi64x(int64_t(2) << F), squareLanes(dx)), squareLanes(dy)),
      squareLanes(dz));
  __m256i ext =
      _mm256_add_epi64(_mm256_add_epi64(_mm256_mul_epi32(gx, dx), _mm256_mul_epi32(gy, dy)), _mm256_mul_epi32(gz, dz));
  __m256i p = _mm256_mul_epi32(squareLanes(squareLanes(attn)), ext);
  // Rounded as times() rounds: on the magnitude, the sign put back.
  __m256i sign = _mm256_cmpgt_epi64(zero, p);
  __m256i mag = _mm256_srli_epi64(
      _mm256_add_epi64(_mm256_sub_epi64(_mm256_xor_si256(p, sign), sign), _mm256_set1_epi64x(halfUnit)), F);
  __m256i term = _mm256_sub_epi64(_mm256_xor_si256(mag, sign), sign);
  return _mm256_and_si256(term, _mm256_cmpgt_epi64(attn, zero));
}

LANES inline int64_t laneSum(__m256i v) {
  const __m128i pair = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  return _mm_cvtsi128_si64(pair) + _mm_extract_epi64(pair, 1);
}

LANES int64_t sumReachWide(const NoiseReach& r) {
  __m256i total = _mm256_setzero_si256();
  for (int k = 0; k < NoiseReach::most; k += 4)
    total = _mm256_add_epi64(total, contributionLanes(lanesAt(r.dx, k), lanesAt(r.dy, k), lanesAt(r.dz, k),
                                                      lanesAt(r.gx, k), lanesAt(r.gy, k), lanesAt(r.gz, k)));
  return laneSum(total);
}

extern const bool wideLanesPresent = detectWide();

// The gradients' components of eight vertices, looked up by their numbers
// (0 to 23), one per byte: two 16-entry shuffles, the second for 16 and up.
LANES inline __m128i gradientBytes(const int8_t* axis, __m128i numbers) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(axis));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(axis + 16));
  const __m128i upper = _mm_cmpgt_epi8(numbers, _mm_set1_epi8(15));
  const __m128i fromHigh = _mm_shuffle_epi8(high, _mm_sub_epi8(numbers, _mm_set1_epi8(16)));
  return _mm_blendv_epi8(_mm_shuffle_epi8(low, numbers), fromHigh, upper);
}

// Bytes 4q to 4q + 3, widened: the gradients of four vertices.
LANES inline __m256i widened(__m128i bytes, int q) {
  return _mm256_cvtepi8_epi64(q == 0 ? bytes : _mm_srli_si128(bytes, 4));
}

// As sumCell, four lanes at a time: the lattice hashed vertex by vertex, the
// gradients picked from their bytes, the contributions summed as
// sumReachWide sums them (the same bounds hold).
LANES int64_t sumPointFour(const NoiseBytes& b, int64_t x, int64_t y, int64_t z, NoiseMemo* memo) {
  const NoiseCell c = locateCell(x, y, z);
  const int k = pick(c.xins, c.yins, c.zins);
  uint64_t numbers = 0;
  if (memo && memo->set == k && memo->xsb == c.xsb && memo->ysb == c.ysb && memo->zsb == c.zsb) {
    numbers = memo->numbers;
  } else {
    // Every slot is hashed, the padding too (steps of 0 stay in the tables);
    // the lanes past the set's vertices are dropped below.
    const uint64_t sx = sets.sx[k], sy = sets.sy[k], sz = sets.sz[k];
    for (int j = 0; j < 8; j++) {
      const uint8_t a = b.perm[uint8_t(c.xsb + uint8_t(sx >> (8 * j)))];
      const uint8_t h = b.perm[uint8_t(a + c.ysb + uint8_t(sy >> (8 * j)))];
      numbers |= uint64_t(b.gradNumbers[uint8_t(h + c.zsb + uint8_t(sz >> (8 * j)))]) << (8 * j);
    }
    if (memo) *memo = NoiseMemo{c.xsb, c.ysb, c.zsb, k, numbers};
  }
  const __m128i n = _mm_cvtsi64_si128(int64_t(numbers));
  const __m128i gxb = gradientBytes(b.gradients[0], n), gyb = gradientBytes(b.gradients[1], n),
                gzb = gradientBytes(b.gradients[2], n);
  // Sets of four vertices and their two extras fill six lanes; the other two are dropped.
  const __m256i live = _mm256_set1_epi64x(k < 12 ? 6 : 8);
  const __m256i dx0 = _mm256_set1_epi64x(c.dx0), dy0 = _mm256_set1_epi64x(c.dy0), dz0 = _mm256_set1_epi64x(c.dz0);
  __m256i total = _mm256_setzero_si256();
  for (int q = 0; q < 2; q++) {
    __m256i term = contributionLanes(
        _mm256_sub_epi64(dx0, lanesAt(sets.kx[k], 4 * q)), _mm256_sub_epi64(dy0, lanesAt(sets.ky[k], 4 * q)),
        _mm256_sub_epi64(dz0, lanesAt(sets.kz[k], 4 * q)), widened(gxb, q), widened(gyb, q), widened(gzb, q));
    __m256i slot = _mm256_setr_epi64x(4 * q, 4 * q + 1, 4 * q + 2, 4 * q + 3);
    total = _mm256_add_epi64(total, _mm256_and_si256(term, _mm256_cmpgt_epi64(live, slot)));
  }
  return laneSum(total);
}

int64_t sumReach(const NoiseReach& r) { return wideLanes() ? sumReachWide(r) : sumReachPlain(r); }

namespace {

#define BYTES __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// This compiler's wide intrinsics pass a deliberately undefined register
// where their result ignores it, and then warn that it is undefined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"

// A 256-entry byte table in four registers, looked up in each byte lane.
BYTES inline __m512i look(const uint8_t* table, __m512i index) {
  const __m512i* t = reinterpret_cast<const __m512i*>(table);
  __m512i low = _mm512_permutex2var_epi8(_mm512_loadu_si512(t), index, _mm512_loadu_si512(t + 1));
  __m512i high = _mm512_permutex2var_epi8(_mm512_loadu_si512(t + 2), index, _mm512_loadu_si512(t + 3));
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
}

// Eight lattice coordinates: the base's low byte plus each vertex's step,
// wrapping as the hash's & 0xFF does.
BYTES inline __m512i along(__m512i hashed, int base, uint64_t steps) {
  return _mm512_add_epi8(_mm512_add_epi8(hashed, _mm512_set1_epi8(char(base))),
                         _mm512_castsi128_si512(_mm_cvtsi64_si128(int64_t(steps))));
}

BYTES inline __m512i square8(__m512i v) {
  return _mm512_srli_epi64(_mm512_add_epi64(_mm512_mul_epi32(v, v), _mm512_set1_epi64(halfUnit)), F);
}

BYTES inline __m512i gradient8(const int8_t* axis, __m512i numbers) {
  __m512i g = _mm512_permutexvar_epi8(numbers, _mm512_loadu_si512(axis));
  return _mm512_cvtepi8_epi64(_mm512_castsi512_si128(g));
}

bool detectBytes() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi");
}

} // namespace

extern const bool byteLanesPresent = detectBytes();

// As sumReachWide, with the same bounds: every factor of a kept contribution
// fits in 32 bits.
BYTES inline int64_t sumCell(const NoiseBytes& b, const NoiseCell& c) {
  const int k = pick(c.xins, c.yins, c.zins);
  const __m512i zero = _mm512_setzero_si512();
  __m512i a = look(b.perm, along(zero, c.xsb, sets.sx[k]));
  __m512i h = look(b.perm, along(a, c.ysb, sets.sy[k]));
  __m512i numbers = look(b.gradNumbers, along(h, c.zsb, sets.sz[k]));
  __m512i gx = gradient8(b.gradients[0], numbers), gy = gradient8(b.gradients[1], numbers),
          gz = gradient8(b.gradients[2], numbers);
  __m512i dx = _mm512_sub_epi64(_mm512_set1_epi64(c.dx0), _mm512_loadu_si512(sets.kx[k]));
  __m512i dy = _mm512_sub_epi64(_mm512_set1_epi64(c.dy0), _mm512_loadu_si512(sets.ky[k]));
  __m512i dz = _mm512_sub_epi64(_mm512_set1_epi64(c.dz0), _mm512_loadu_si512(sets.kz[k]));
  __m512i attn = _mm512_sub_epi64(
      _mm512_sub_epi64(_mm512_sub_epi64(_mm512_set1_epi64(2 * unit), square8(dx)), square8(dy)), square8(dz));
  __m512i ext = _mm512_add_epi64(_mm512_add_epi64(_mm512_mul_epi32(gx, dx), _mm512_mul_epi32(gy, dy)),
                                 _mm512_mul_epi32(gz, dz));
  __m512i p = _mm512_mul_epi32(square8(square8(attn)), ext);
  // Rounded as times() rounds: on the magnitude, the sign put back.
  __m512i mag = _mm512_srli_epi64(_mm512_add_epi64(_mm512_abs_epi64(p), _mm512_set1_epi64(halfUnit)), F);
  __m512i term = _mm512_mask_sub_epi64(mag, _mm512_cmplt_epi64_mask(p, zero), zero, mag);
  return _mm512_mask_reduce_add_epi64(_mm512_cmpgt_epi64_mask(attn, zero) & sets.live[k], term);
}

BYTES int64_t sumPointWide(const NoiseBytes& b, int64_t x, int64_t y, int64_t z) {
  return sumCell(b, locateCell(x, y, z));
}

#pragma GCC diagnostic pop
#else
int64_t sumReachWide(const NoiseReach& r) { return sumReachPlain(r); }
extern const bool wideLanesPresent = false;
int64_t sumPointFour(const NoiseBytes& b, int64_t x, int64_t y, int64_t z, NoiseMemo*) {
  return sumPointLanes(b, x, y, z);
}
int64_t sumReach(const NoiseReach& r) { return sumReachPlain(r); }
// Never called: byteLanes() is false.
int64_t sumPointWide(const NoiseBytes&, int64_t, int64_t, int64_t) { return 0; }
extern const bool byteLanesPresent = false;
#endif
