#pragma once
// Points, directions and the measures on them. Everything is integer
// arithmetic on 48.16 raw values, so results are the same on every machine.

#include <compare>
#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <ranges>
#include <utility>

#include <boost/geometry/core/access.hpp>
#include <boost/geometry/core/coordinate_dimension.hpp>
#include <boost/geometry/core/coordinate_system.hpp>
#include <boost/geometry/core/coordinate_type.hpp>
#include <boost/geometry/core/cs.hpp>
#include <boost/geometry/core/tag.hpp>
#include <boost/geometry/geometries/register/point.hpp>

#include "foundation/fixed.h"

// A point or vector in world units; x grows East, y grows South.
struct P2 {
  fixed x;
  fixed y;

  constexpr P2() noexcept = default;
  constexpr P2(fixed x_, fixed y_) noexcept : x(x_), y(y_) {}

  constexpr P2& operator+=(P2 o) noexcept { x += o.x; y += o.y; return *this; }
  constexpr P2& operator-=(P2 o) noexcept { x -= o.x; y -= o.y; return *this; }
  constexpr P2 operator-() const noexcept { return {-x, -y}; }

  friend constexpr P2 operator+(P2 a, P2 b) noexcept { return a += b; }
  friend constexpr P2 operator-(P2 a, P2 b) noexcept { return a -= b; }
  // Component-wise rounding multiply, the same as scale().
  friend constexpr P2 operator*(P2 a, fixed f) noexcept { return {a.x * f, a.y * f}; }
  friend constexpr P2 operator*(fixed f, P2 a) noexcept { return {a.x * f, a.y * f}; }

  // By x, then y: sorted containers key on points.
  friend constexpr bool operator==(const P2&, const P2&) noexcept = default;
  friend constexpr auto operator<=>(const P2&, const P2&) noexcept = default;
};

BOOST_GEOMETRY_REGISTER_POINT_2D(P2, fixed, boost::geometry::cs::cartesian, x, y)

// Prints the raw values, "(x, y)".
std::ostream& operator<<(std::ostream& os, const P2& p);

inline constexpr P2 North{fixed(0), fixed(-1)};
inline constexpr P2 East{fixed(1), fixed(0)};
inline constexpr P2 South{fixed(0), fixed(1)};
inline constexpr P2 West{fixed(-1), fixed(0)};

// --- measures -------------------------------------------------------------

namespace geometry_detail {

// Raw helpers in 128 bits with the fixed-point rounding: q = p / 2^15 truncated,
// then q/2 + q%2, i.e. to nearest with halves away from zero.
constexpr __int128 mulRound(__int128 a, __int128 b) noexcept {
  __int128 q = (a * b) / (__int128(1) << 15);
  return q / 2 + q % 2;
}
constexpr __int128 divRound(__int128 a, __int128 b) noexcept {
  __int128 q = (a * (__int128(1) << 17)) / b;
  return q / 2 + q % 2;
}
// The square of a raw value, rounded to 16 fraction bits.
constexpr long long square(long long d) noexcept {
  __int128 m = __int128(d) * d;
  return static_cast<long long>((m + 32768) >> 16);
}
// Square root of a non-negative raw value, rounded to nearest: the
// digit-by-digit root of the fixed-point sqrt, kept in 64 bits while the
// working value fits (every distance within the world does).
constexpr long long rootRaw(long long raw) noexcept {
  if (raw >= (1LL << 47)) return fpm::sqrt(fixed128::from_raw_value(raw)).raw_value();
  if (raw <= 0) return 0;
  unsigned long long num = static_cast<unsigned long long>(raw) << 16;
  unsigned long long res = 0;
  unsigned long long bit = 1ULL << ((63 - __builtin_clzll(num)) & ~1);
  while (bit != 0) {
    if (num >= res + bit) {
      num -= res + bit;
      res = (res >> 1) + bit;
    } else {
      res >>= 1;
    }
    bit >>= 2;
  }
  if (num > res) ++res;
  return static_cast<long long>(res);
}

// Raw halving with halves away from zero: 3 gives 2, -3 gives -2.
constexpr long long halve(long long raw) noexcept { return raw / 2 + raw % 2; }

} // namespace geometry_detail

// Degrees to radians through the degree constant, rounded.
constexpr fixed radians(fixed degrees) noexcept { return degrees * fixed::degree(); }

constexpr P2 scale(P2 a, fixed factor) noexcept { return {a.x * factor, a.y * factor}; }

// Turns p about the origin; a positive angle turns South toward West.
// Every product takes its own sine or cosine and is rounded on its own.
constexpr P2 rotate(P2 p, fixed angle) noexcept {
  fixed x = p.x * fpm::cos(angle) - p.y * fpm::sin(angle);
  fixed y = p.x * fpm::sin(angle) + p.y * fpm::cos(angle);
  return {x, y};
}

// Squares formed in 128 bits: exact for any two points of the world.
constexpr fixed128 distanceSquared(P2 a, P2 b) noexcept {
  long long dx = a.x.raw_value() - b.x.raw_value();
  long long dy = a.y.raw_value() - b.y.raw_value();
  if (dx < 0) dx = -dx;
  if (dy < 0) dy = -dy;
  return fixed128::from_raw_value(geometry_detail::square(dx) + geometry_detail::square(dy));
}

constexpr fixed distance(P2 a, P2 b) noexcept {
  if (a == b) return fixed(0);
  fixed128 s = distanceSquared(a, b);
  if (s.raw_value() == 0) return fixed(0);
  return fixed::from_raw_value(geometry_detail::rootRaw(s.raw_value()));
}

// Whether distance(a, b) <= d. Most pairs lie well inside or well outside
// d, and their squares tell without the root.
constexpr bool withinDistance(P2 a, P2 b, fixed d) noexcept {
  const long long s = static_cast<long long>(distanceSquared(a, b).raw_value());
  const long long r = d.raw_value();
  if (r < 0) return false;
  if (s < (1LL << 47)) {
    // The root of s, shifted to 16 fraction bits, is at most r, or at
    // least r + 1, whichever way it is rounded.
    const __int128 n = __int128(s) << 16;
    if (n <= __int128(r) * r) return true;
    if (n >= (__int128(r) + 1) * (__int128(r) + 1)) return false;
  }
  return distance(a, b) <= d;
}

// The unit vector along a. Vectors too short to have a length (both
// components within raw 181) come back as the zero vector.
constexpr P2 normalize(P2 a) noexcept {
  // A step to a neighbouring cell is its own direction (the root below gives
  // exactly one for it); belts and their items take such steps by the thousand.
  constexpr long long one = 65536;
  long long x = a.x.raw_value(), y = a.y.raw_value();
  if ((y == 0 && (x == one || x == -one)) || (x == 0 && (y == one || y == -one))) return a;
  fixed m = distance(P2{}, a);
  if (m.raw_value() == 0) return P2{};
  return {a.x / m, a.y / m};
}

// The signed angle in radians that turns unit vector b toward unit vector a;
// against South by default, the reference of every stored direction.
fixed rotation(P2 a, P2 b = South) noexcept;

// The grid quadrant of a direction in degrees: rounded to whole degrees,
// wrapped into 0..359 and floored into quarters.
struct Cardinal {
  enum Value : std::int32_t { South = 0, West = 1, North = 2, East = 3 };
  Value value = South;

  constexpr Cardinal() noexcept = default;
  constexpr Cardinal(Value v) noexcept : value(v) {}
  constexpr explicit Cardinal(fixed degrees) noexcept : value(quadrant(degrees)) {}

  friend constexpr bool operator==(Cardinal, Cardinal) noexcept = default;

private:
  static constexpr Value quadrant(fixed degrees) noexcept {
    long long q = degrees.raw_value() / 32768;
    long long whole = q / 2 + q % 2;
    whole %= 360;
    if (whole < 0) whole += 360;
    return static_cast<Value>(whole / 90);
  }
};

// --- lazy point adaptors ----------------------------------------------------
// `points | rotate(degrees) | translate(offset)` builds no container.

// The sine and cosine are taken once for the whole sequence; each point is
// turned exactly as rotate(p, rad) turns it.
struct PointRotation {
  fixed rad;
  fixed cos = fpm::cos(rad);
  fixed sin = fpm::sin(rad);
  P2 operator()(const P2& p) const noexcept { return {p.x * cos - p.y * sin, p.x * sin + p.y * cos}; }
};
struct PointTranslation {
  P2 offset;
  P2 operator()(const P2& p) const noexcept { return p + offset; }
};

template <typename F>
concept PointAdaptor = std::same_as<F, PointRotation> || std::same_as<F, PointTranslation>;

// Two adaptors applied in order, itself an adaptor.
template <typename F, typename G>
struct PointChain {
  F first;
  G second;
  P2 operator()(const P2& p) const noexcept { return second(first(p)); }
};

template <typename F>
struct IsPointChain : std::false_type {};
template <typename F, typename G>
struct IsPointChain<PointChain<F, G>> : std::true_type {};

template <typename F>
concept AnyPointAdaptor = PointAdaptor<F> || IsPointChain<F>::value;

// The angle is in degrees; it is converted once.
constexpr PointRotation rotate(fixed degrees) noexcept { return {radians(degrees)}; }
constexpr PointTranslation translate(P2 offset) noexcept { return {offset}; }

template <std::ranges::viewable_range R, AnyPointAdaptor F>
  requires std::convertible_to<std::ranges::range_reference_t<R>, P2>
auto operator|(R&& r, F f) {
  return std::views::transform(std::forward<R>(r), f);
}

template <AnyPointAdaptor F, AnyPointAdaptor G>
constexpr PointChain<F, G> operator|(F f, G g) noexcept {
  return {f, g};
}
