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
const bool wide = detectWide();
#endif

} // namespace

int64_t sumReachPlain(const NoiseReach& r) {
  int64_t sum = 0;
  for (int k = 0; k < NoiseReach::most; ++k) sum += contribution(r, k);
  return sum;
}

#if defined(__x86_64__)
// The products are 32 x 32 -> 64 bits. Every factor of a kept contribution
// fits in 32 bits (offsets of a few units, attn at most 2, its fourth power
// at most 16, the dot product under 64), so those products are exact; lanes
// out of reach may come out wrong but are dropped.
LANES int64_t sumReachWide(const NoiseReach& r) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i half = _mm256_set1_epi64x(halfUnit);
  const __m256i two = _mm256_set1_epi64x(int64_t(2) << F);
  __m256i total = zero;
  for (int k = 0; k < NoiseReach::most; k += 4) {
    __m256i dx = lanesAt(r.dx, k), dy = lanesAt(r.dy, k), dz = lanesAt(r.dz, k);
    __m256i attn = _mm256_sub_epi64(_mm256_sub_epi64(_mm256_sub_epi64(two, squareLanes(dx)), squareLanes(dy)),
                                    squareLanes(dz));
    __m256i ext = _mm256_add_epi64(
        _mm256_add_epi64(_mm256_mul_epi32(lanesAt(r.gx, k), dx), _mm256_mul_epi32(lanesAt(r.gy, k), dy)),
        _mm256_mul_epi32(lanesAt(r.gz, k), dz));
    __m256i p = _mm256_mul_epi32(squareLanes(squareLanes(attn)), ext);
    // Rounded as times() rounds: on the magnitude, the sign put back.
    __m256i sign = _mm256_cmpgt_epi64(zero, p);
    __m256i mag = _mm256_srli_epi64(_mm256_add_epi64(_mm256_sub_epi64(_mm256_xor_si256(p, sign), sign), half), F);
    __m256i term = _mm256_sub_epi64(_mm256_xor_si256(mag, sign), sign);
    total = _mm256_add_epi64(total, _mm256_and_si256(term, _mm256_cmpgt_epi64(attn, zero)));
  }
  alignas(32) int64_t lanes[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), total);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

bool wideLanes() { return wide; }

int64_t sumReach(const NoiseReach& r) { return wide ? sumReachWide(r) : sumReachPlain(r); }
#else
int64_t sumReachWide(const NoiseReach& r) { return sumReachPlain(r); }
bool wideLanes() { return false; }
int64_t sumReach(const NoiseReach& r) { return sumReachPlain(r); }
#endif
