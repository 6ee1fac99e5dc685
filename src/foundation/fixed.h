#pragma once
// 48.16 fixed-point numbers: the one number type of the simulation. Every
// rounding rule here is part of the game's determinism; change none of them.

#include <compare>
#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <type_traits>

namespace fpm {

// B: raw storage, I: intermediate of products and quotients, F: fraction bits,
// R: round to nearest (halves away from zero). The game uses F = 16, R = true.
template <typename B, typename I, unsigned F, bool R = true>
class fixed {
  static_assert(std::is_signed_v<B> && F == 16 && R, "only the game's 48.16 form is implemented");

public:
  using base_type = B;
  using intermediate_type = I;
  static constexpr unsigned fraction_bits = F;
  static constexpr B one_raw = B(1) << F;

  B m_value = 0;

  constexpr fixed() noexcept = default;

  template <std::integral T>
  constexpr explicit fixed(T n) noexcept : m_value(B(n) * one_raw) {}

  // Round half away from zero, computed in the source's own width.
  template <std::floating_point T>
  constexpr explicit fixed(T v) noexcept
      : m_value(static_cast<B>(v >= T(0) ? v * T(one_raw) + T(0.5) : v * T(one_raw) - T(0.5))) {}

  // fixed <-> fixed128: the raw value is copied.
  template <typename I2>
  constexpr explicit fixed(fixed<B, I2, F, R> other) noexcept : m_value(other.raw_value()) {}

  static constexpr fixed from_raw_value(B raw) noexcept {
    fixed f;
    f.m_value = raw;
    return f;
  }
  constexpr B raw_value() const noexcept { return m_value; }

  template <std::floating_point T>
  constexpr explicit operator T() const noexcept {
    return T(m_value) / T(one_raw);
  }
  // Whole part, truncated toward zero.
  template <std::integral T>
  constexpr explicit operator T() const noexcept {
    return T(m_value / one_raw);
  }

  static constexpr fixed pi() noexcept { return from_raw_value(205887); }
  static constexpr fixed half_pi() noexcept { return from_raw_value(102944); }
  static constexpr fixed two_pi() noexcept { return from_raw_value(411775); }
  static constexpr fixed degree() noexcept { return from_raw_value(1144); }

  constexpr fixed operator-() const noexcept { return from_raw_value(-m_value); }
  constexpr fixed operator+() const noexcept { return *this; }

  constexpr fixed& operator+=(fixed y) noexcept { m_value += y.m_value; return *this; }
  constexpr fixed& operator-=(fixed y) noexcept { m_value -= y.m_value; return *this; }

  // q = p / 2^(F-1) truncated, then q/2 + q%2: round to nearest, halves away from zero.
  constexpr fixed& operator*=(fixed y) noexcept {
    I q = (I(m_value) * I(y.m_value)) / (I(1) << (F - 1));
    m_value = static_cast<B>(q / 2 + q % 2);
    return *this;
  }
  constexpr fixed& operator/=(fixed y) noexcept {
    I q = (I(m_value) * (I(1) << (F + 1))) / I(y.m_value);
    m_value = static_cast<B>(q / 2 + q % 2);
    return *this;
  }

  template <std::integral T>
  constexpr fixed& operator*=(T n) noexcept { m_value *= B(n); return *this; }
  template <std::integral T>
  constexpr fixed& operator/=(T n) noexcept { m_value /= B(n); return *this; }

  friend constexpr fixed operator+(fixed x, fixed y) noexcept { return x += y; }
  friend constexpr fixed operator-(fixed x, fixed y) noexcept { return x -= y; }
  friend constexpr fixed operator*(fixed x, fixed y) noexcept { return x *= y; }
  friend constexpr fixed operator/(fixed x, fixed y) noexcept { return x /= y; }

  template <std::integral T>
  friend constexpr fixed operator*(fixed x, T n) noexcept { return x *= n; }
  template <std::integral T>
  friend constexpr fixed operator*(T n, fixed x) noexcept { return x *= n; }
  template <std::integral T>
  friend constexpr fixed operator/(fixed x, T n) noexcept { return x /= n; }

  friend constexpr bool operator==(fixed x, fixed y) noexcept = default;
  friend constexpr auto operator<=>(fixed x, fixed y) noexcept = default;
};

// --- whole-number helpers -------------------------------------------------

template <typename B, typename I, unsigned F, bool R>
constexpr fixed<B, I, F, R> abs(fixed<B, I, F, R> x) noexcept {
  return x.raw_value() < 0 ? -x : x;
}

template <typename B, typename I, unsigned F, bool R>
constexpr fixed<B, I, F, R> round(fixed<B, I, F, R> x) noexcept {
  using T = fixed<B, I, F, R>;
  B q = x.raw_value() / (T::one_raw / 2);
  return T::from_raw_value((q / 2 + q % 2) * T::one_raw);
}

template <typename B, typename I, unsigned F, bool R>
constexpr fixed<B, I, F, R> floor(fixed<B, I, F, R> x) noexcept {
  using T = fixed<B, I, F, R>;
  B raw = x.raw_value();
  return T::from_raw_value(((raw < 0 ? raw - (T::one_raw - 1) : raw) / T::one_raw) * T::one_raw);
}

template <typename B, typename I, unsigned F, bool R>
constexpr fixed<B, I, F, R> ceil(fixed<B, I, F, R> x) noexcept {
  using T = fixed<B, I, F, R>;
  B raw = x.raw_value();
  return T::from_raw_value(((raw > 0 ? raw + (T::one_raw - 1) : raw) / T::one_raw) * T::one_raw);
}

template <typename B, typename I, unsigned F, bool R>
constexpr fixed<B, I, F, R> fmod(fixed<B, I, F, R> x, fixed<B, I, F, R> y) noexcept {
  return fixed<B, I, F, R>::from_raw_value(x.raw_value() % y.raw_value());
}

// --- elementary functions ---------------------------------------------------

// Fifth-order curve over one quarter turn, mirrored into the other quarters.
template <typename B, typename I, unsigned F, bool R>
constexpr fixed<B, I, F, R> sin(fixed<B, I, F, R> x) noexcept {
  using T = fixed<B, I, F, R>;
  T r = fmod(x, T::two_pi());
  T t = r / T::half_pi();
  if (t < T(0)) t += T(4);
  B sign = 1;
  if (t > T(2)) {
    t -= T(2);
    sign = -1;
  }
  if (t > T(1)) t = T(2) - t;
  T t2 = t * t;
  T a = t2 * T::from_raw_value(9279);            // pi - 3
  T b = t2 * (T::from_raw_value(84095) - a);     // two pi - 5
  T c = T::pi() - b;
  return T::from_raw_value(((t * sign) * c).raw_value() / 2);
}

template <typename B, typename I, unsigned F, bool R>
constexpr fixed<B, I, F, R> cos(fixed<B, I, F, R> x) noexcept {
  using T = fixed<B, I, F, R>;
  if (x > T(0)) return sin(x - (T::two_pi() - T::half_pi()));
  return sin(x + T::half_pi());
}

// Digit-by-digit root, rounded to nearest. The working values use the
// intermediate type, so fixed128 takes raw arguments up to 2^63.
template <typename B, typename I, unsigned F, bool R>
constexpr fixed<B, I, F, R> sqrt(fixed<B, I, F, R> x) noexcept {
  using T = fixed<B, I, F, R>;
  B raw = x.raw_value();
  if (raw == 0) return T(0);
  I num = I(raw) << F;
  I res = 0;
  int h = 63 - __builtin_clzll(static_cast<unsigned long long>(raw));
  I bit = I(1) << ((h + int(F)) & ~1);
  while (bit != 0) {
    I val = res + bit;
    res >>= 1;
    if (num >= val) {
      num -= val;
      res += bit;
    }
    bit >>= 2;
  }
  if (num > res) ++res;
  return T::from_raw_value(static_cast<B>(res));
}

// Arc tangent of x for 0 <= x <= 1 (a third-order polynomial in x squared).
template <typename B, typename I, unsigned F, bool R>
constexpr fixed<B, I, F, R> atan_sanitized(fixed<B, I, F, R> x) noexcept {
  using T = fixed<B, I, F, R>;
  T xx = x * x;
  return ((T::from_raw_value(5089) * xx - T::from_raw_value(18837)) * xx + T::from_raw_value(65220)) * x;
}

// Arc tangent of y / x; x and y must not both be zero.
template <typename B, typename I, unsigned F, bool R>
constexpr fixed<B, I, F, R> atan_div(fixed<B, I, F, R> y, fixed<B, I, F, R> x) noexcept {
  using T = fixed<B, I, F, R>;
  if (y < T(0)) {
    if (x < T(0)) return atan_div(-y, -x);
    return -atan_div(-y, x);
  }
  if (x < T(0)) return -atan_div(y, -x);
  if (y > x) return T::half_pi() - atan_sanitized(x / y);
  return atan_sanitized(y / x);
}

template <typename B, typename I, unsigned F, bool R>
constexpr fixed<B, I, F, R> acos(fixed<B, I, F, R> x) noexcept {
  using T = fixed<B, I, F, R>;
  if (x == T(-1)) return T::pi();
  T yy = T(1) - x * x;
  return atan_div(sqrt(yy), T(1) + x) * 2;
}

namespace detail {
// Writes raw / 65536 honouring the stream's flags, precision, width, fill and
// locale, like the standard floating-point output; resets the width to 0.
void write_fixed(std::ostream& os, long long raw);
} // namespace detail

// Text output honouring the stream's flags, precision, width, fill and locale.
// Both number types share the raw representation, so they share the writer.
template <typename B, typename I, unsigned F, bool R>
std::ostream& operator<<(std::ostream& os, fixed<B, I, F, R> x) {
  detail::write_fixed(os, static_cast<long long>(x.raw_value()));
  return os;
}

} // namespace fpm

using fixed = fpm::fixed<long long, long long, 16u, true>;
using fixed128 = fpm::fixed<long long, __int128, 16u, true>;
