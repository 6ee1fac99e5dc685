/*
 * Pins the fixed-point numbers down to the last bit: arithmetic, conversions, rounding,
 * trigonometry, square roots and stream output. Values mostly enter and leave as raw integers in
 * units of 1/65536, so an error of one step fails. Where fixed and fixed128 share cases they must
 * agree, and fixed128 alone is taken to products that need more than 64 bits on the way. Text is
 * checked against a table of exact strings and against what the standard stream prints for the
 * equal double.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <iomanip>
#include <ios>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/fixed.h"

namespace {

// Builds a number from its count of 1/65536 steps, without scaling: raw(98304) is 1.5, whereas
// fixed(3) is raw 196608.
fixed raw(long long r) { return fixed::from_raw_value(r); }
fixed128 raw128(long long r) { return fixed128::from_raw_value(r); }

struct RawCase {
  long long a, b, want;
};

TEST(Fixed, ProductsRoundHalfAwayFromZero) {
  // The raw product is a * b / 65536: 3 * 32768 / 65536 = 1.5 becomes 2, and -1.5 becomes -2. 1 *
  // 32767 stays just under half a step and gives 0.
  const RawCase cases[] = {
      {98304, 65536, 98304},   // 1.5 x 1.0
      {1, 32768, 1},           // half a raw step
      {3, 32768, 2},           // 1.5 raw steps
      {-3, 32768, -2},
      {3, -32768, -2},
      {1, 32767, 0},
      {-131072, -196608, 393216},
  };
  for (const auto& c : cases) {
    EXPECT_EQ((raw(c.a) * raw(c.b)).raw_value(), c.want) << c.a << " * " << c.b;
    EXPECT_EQ((raw128(c.a) * raw128(c.b)).raw_value(), c.want) << c.a << " * " << c.b;
    fixed acc = raw(c.a);
    acc *= raw(c.b);
    EXPECT_EQ(acc.raw_value(), c.want);
  }
}

TEST(Fixed, QuotientsRoundHalfAwayFromZero) {
  // The raw quotient is a * 65536 / b: 131072 * 65536 / 196608 = 43690.67 gives 43691. Dividing
  // raw 1 by 131072 leaves exactly half a step and gives 1; by 131073 it falls just below and
  // gives 0.
  const RawCase cases[] = {
      {65536, 196608, 21845},    // 1 / 3
      {131072, 196608, 43691},   // 2 / 3
      {-131072, 196608, -43691},
      {131072, -196608, -43691},
      {1, 131072, 1},            // half a raw step rounds away
      {-1, 131072, -1},
      {1, 131073, 0},
      {98304, 65536, 98304},
  };
  for (const auto& c : cases) {
    EXPECT_EQ((raw(c.a) / raw(c.b)).raw_value(), c.want) << c.a << " / " << c.b;
    EXPECT_EQ((raw128(c.a) / raw128(c.b)).raw_value(), c.want) << c.a << " / " << c.b;
  }
}

TEST(Fixed, IntegerOperandsAreExactOrTruncated) {
  EXPECT_EQ((raw(-7) * 3).raw_value(), -21);
  EXPECT_EQ((3 * raw(-7)).raw_value(), -21);
  // Dividing by a plain integer truncates toward zero, unlike dividing two fixed numbers: -3.5
  // steps become -3, not -4.
  EXPECT_EQ((raw(-7) / 2).raw_value(), -3);
  EXPECT_EQ((raw(7) / 2).raw_value(), 3);
  EXPECT_EQ(fmod(raw(-7), raw(4)).raw_value(), -3);
  EXPECT_EQ(fmod(raw(7), raw(-4)).raw_value(), 3);
  EXPECT_EQ((raw(5) + raw(-7)).raw_value(), -2);
  EXPECT_EQ((-raw(5)).raw_value(), -5);
  EXPECT_LT(raw(-1), raw(0));
  EXPECT_EQ(abs(raw(-9)).raw_value(), 9);
}

TEST(Fixed, Conversions) {
  struct DoubleCase {
    double v;
    long long want;
  };
  // Doubles round to the nearest step, halves away from zero: 0.1 * 65536 = 6553.6 gives 6554,
  // half a step gives 1 and 0.49 of a step gives 0.
  const DoubleCase doubles[] = {
      {0.1, 6554}, {-0.1, -6554}, {0.5 / 65536, 1}, {-0.5 / 65536, -1}, {0.001, 66},
      {1.0, 65536}, {-2.0, -131072}, {0.49 / 65536, 0}, {90.0, 0x5a0000},
  };
  for (const auto& c : doubles) EXPECT_EQ(fixed(c.v).raw_value(), c.want) << c.v;
  // A float converts in single precision: 128.0000152587890625f times 65536
  // plus 0.5 rounds up to 8388610 in float; through a double it stays 8388609.
  struct FloatCase {
    float v;
    long long want;
  };
  // From 2^23 = 8388608 on, floats are 1 apart, so 8388609.5 cannot be held and goes to the even
  // neighbour 8388610.
  const FloatCase floats[] = {
      {0.1f, 6554}, {128.0000152587890625f, 8388610}, {-128.0000152587890625f, -8388610},
      {0.9f, 58982}, {0.7f, 45875}, {0.45f, 29491},
  };
  for (const auto& c : floats) EXPECT_EQ(fixed(c.v).raw_value(), c.want) << c.v;
  EXPECT_EQ(fixed(-0.5f / 65536).raw_value(), -1);
  EXPECT_EQ(fixed(3).raw_value(), 196608);
  EXPECT_EQ(fixed(-3LL).raw_value(), -196608);
  EXPECT_EQ(fixed::from_raw_value(-123456789).raw_value(), -123456789);
  EXPECT_EQ(static_cast<double>(raw(6554)), 0.100006103515625);
  EXPECT_EQ(static_cast<float>(raw(-98304)), -1.5f);
  EXPECT_EQ(static_cast<int>(raw(-98304)), -1); // truncated toward zero
  EXPECT_EQ(static_cast<long long>(raw(98304)), 1);
  // Both types have the same 16 fraction bits, so the raw value carries over unchanged.
  EXPECT_EQ(fixed128(raw(-77)).raw_value(), -77);
  EXPECT_EQ(fixed(raw128(-77)).raw_value(), -77);
}

TEST(Fixed, WholeNumberHelpers) {
  struct Case {
    long long in, round, floor, ceil;
  };
  // Halves round away from zero (-2.5 to -3), while floor and ceil keep their direction for
  // negatives: one step below zero floors to -1 and has ceiling 0. 163839 is one step short of 2.5
  // and rounds to 2.
  const Case cases[] = {
      {163840, 196608, 131072, 196608},     // 2.5
      {-163840, -196608, -196608, -131072}, // -2.5
      {163839, 131072, 131072, 196608},
      {-1, 0, -65536, 0},
      {1, 0, 0, 65536},
      {0, 0, 0, 0},
      {-65536, -65536, -65536, -65536},
      {98303, 65536, 65536, 131072},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(round(raw(c.in)).raw_value(), c.round) << c.in;
    EXPECT_EQ(floor(raw(c.in)).raw_value(), c.floor) << c.in;
    EXPECT_EQ(ceil(raw(c.in)).raw_value(), c.ceil) << c.in;
  }
}

TEST(Fixed, Constants) {
  // Each constant is rounded from its own exact value, so they are not multiples of one another:
  // twice half_pi() is 205888, while pi() is 205887.
  EXPECT_EQ(fixed::pi().raw_value(), 205887);
  EXPECT_EQ(fixed::half_pi().raw_value(), 102944);
  EXPECT_EQ(fixed::two_pi().raw_value(), 411775);
  EXPECT_EQ(fixed::degree().raw_value(), 1144);
  EXPECT_EQ(fixed128::pi().raw_value(), 205887);
}

TEST(Fixed, SineAndCosine) {
  struct Case {
    long long in, sin, cos;
  };
  // Exact results of the approximation, not ideal ones: the peak is 65535 rather than 65536, and
  // the cosine is 0 at -102944 but -1 at 102944.
  const Case cases[] = {
      {0, 0, 65535},
      {102944, 65535, -1},
      {205887, 1, -65535},
      {-102944, -65535, 0},
      {411775, 0, 65535},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sin(raw(c.in)).raw_value(), c.sin) << c.in;
    EXPECT_EQ(cos(raw(c.in)).raw_value(), c.cos) << c.in;
  }
  // The curve is odd and never leaves [-1, 1].
  for (long long r = -1000000; r <= 1000000; r += 997) {
    // Raw 1000000 is about 15.26 radians, so the sweep covers more than two full turns on each
    // side of zero.
    long long s = sin(raw(r)).raw_value();
    EXPECT_EQ(sin(raw(-r)).raw_value(), -s) << r;
    EXPECT_LE(s < 0 ? -s : s, 65536) << r;
  }
}

TEST(Fixed, SquareRoot) {
  // The raw root is sqrt(in * 65536): raw 1 gives 256, and 131072, which is 2.0, gives 92681.9,
  // rounded to 92682.
  const std::pair<long long, long long> cases[] = {
      {65536, 65536}, {262144, 131072}, {131072, 92682}, {1, 256}, {0, 0},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(sqrt(raw(in)).raw_value(), want) << in;
    EXPECT_EQ(sqrt(raw128(in)).raw_value(), want) << in;
  }
  // Nearest root: (r - 1/2)^2 < n < (r + 1/2)^2, i.e. r^2 - r < n <= r^2 + r.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 2000; ++i) {
    long long in = static_cast<long long>(rng() >> (17 + rng() % 47));
    // The shift of 17 to 63 bits keeps in below 2^47 and so n below 2^63, but r * r + r can pass
    // that; 128 bits keep the check itself from overflowing.
    __int128 n = __int128(in) << 16;
    __int128 r = sqrt(raw(in)).raw_value();
    // Zero is tested apart because the strict lower bound would ask for 0 < 0.
    EXPECT_TRUE(n == 0 ? r == 0 : r * r - r < n && n <= r * r + r) << in;
    EXPECT_EQ(sqrt(raw128(in)).raw_value(), static_cast<long long>(r)) << in;
  }
}

TEST(Fixed, ArcTangentAndArcCosine) {
  // Works on the quotient alone, so opposite quadrants are not told apart: (-1, -1) gives the same
  // pi / 4 as (1, 1). A zero divisor with a positive dividend gives half_pi().
  EXPECT_EQ(atan_div(raw(65536), raw(65536)).raw_value(), 51472);
  EXPECT_EQ(atan_div(raw(-65536), raw(-65536)).raw_value(), 51472);
  EXPECT_EQ(atan_div(raw(65536), raw(-65536)).raw_value(), -51472);
  EXPECT_EQ(atan_div(raw(-65536), raw(65536)).raw_value(), -51472);
  EXPECT_EQ(atan_div(raw(65536), raw(0)).raw_value(), 102944);
  EXPECT_EQ(atan_sanitized(raw(0)).raw_value(), 0);

  // acos(0.5) is expected as 68712, while pi / 3 would be 68629 raw: the table holds what the
  // approximation yields, so changing the method means changing these numbers.
  const std::pair<long long, long long> cases[] = {
      {65536, 0}, {-65536, 205887}, {0, 102944}, {32768, 68712},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(acos(raw(in)).raw_value(), want) << in;
}

TEST(Fixed, WideIntermediateNearTwoToTheSixtyTwo) {
  // Raw operands near 2^39 multiply to about 2^78 before the shift by 16 brings them back to 2^62,
  // so a 64-bit intermediate would overflow. In the fourth row the exact result ends in one half
  // and goes up by 1.
  const long long p39 = 1LL << 39, p62 = 1LL << 62;
  const RawCase products[] = {
      {p39, p39, p62},                                        // 2^23 squared
      {p39 + (1 << 15), p39 + (1 << 15), p62 + p39 + (1 << 14)},
      {p39 + 1, p39 + 1, p62 + (1LL << 24)},                  // rounds down
      {p39 + 1, p39 + (1 << 15), p62 + (1LL << 38) + (1LL << 23) + 1}, // half, away
      {-(p39 + 1), p39 + (1 << 15), -(p62 + (1LL << 38) + (1LL << 23) + 1)},
  };
  for (const auto& c : products) EXPECT_EQ((raw128(c.a) * raw128(c.b)).raw_value(), c.want) << c.a;
  EXPECT_EQ(sqrt(raw128(p62)).raw_value(), p39);
  EXPECT_EQ(sqrt(raw128(p62 + p39 + (1 << 14))).raw_value(), p39 + (1 << 15));
  EXPECT_EQ(sqrt(raw128(INT64_MAX)).raw_value(), 777472127994LL);
}

// --- text output --------------------------------------------------------------

std::string text(fixed x, std::ios_base::fmtflags flags = {}, std::streamsize prec = 6, std::streamsize width = 0,
                 char fill = ' ') {
  std::ostringstream os;
  // flags() replaces the whole set, so it is called only when something is asked for; otherwise
  // the stream keeps its defaults.
  if (flags) os.flags(flags);
  os.precision(prec);
  os.width(width);
  os.fill(fill);
  os << x;
  return os.str();
}

TEST(FixedText, Examples) {
  using std::ios_base;
  const ios_base::fmtflags fx = ios_base::fixed, sci = ios_base::scientific, gen = ios_base::fmtflags{};
  struct Case {
    long long raw;
    ios_base::fmtflags flags;
    std::streamsize prec, width;
    const char* want;
  };
  // Decimal output takes exact halves to the even digit, unlike the arithmetic: with no decimals
  // 0.5, 1.5 and 2.5 print as 0, 2 and 2. Hexadecimal output, chosen by fixed and scientific
  // together, ignores the precision. The last row is the lowest raw value, whose magnitude does
  // not fit in a long long.
  const Case cases[] = {
      {0, gen, 6, 0, "0"},
      {65536, gen, 6, 0, "1"},
      {32768, gen, 6, 0, "0.5"},
      {6554, gen, 6, 0, "0.100006"},
      {66, gen, 6, 0, "0.00100708"},
      {1, gen, 6, 0, "1.52588e-05"},
      {-98304, gen, 6, 0, "-1.5"},
      {205887, gen, 6, 0, "3.14159"},
      {80908615680LL, gen, 6, 0, "1.23457e+06"},     // 1234567.5
      {65536000000LL, gen, 6, 0, "1e+06"},
      {65535967232LL, gen, 6, 0, "1000000"},         // 999999.5: form from the unrounded exponent
      {6, gen, 1, 0, "9e-05"},
      {-98304, gen, -3, 0, "-1.5"},                  // negative precision counts as 6
      {32768, gen, 0, 0, "0.5"},                     // precision 0 counts as 1
      {98304, gen, 0, 0, "2"},
      {32768, fx, 0, 0, "0"},
      {98304, fx, 0, 0, "2"},
      {163840, fx, 0, 0, "2"},
      {819200, fx, 0, 0, "12"},
      {-655360, fx, 0, 0, "-10"},
      {65535, fx, 4, 0, "1.0000"},                   // carry into the integer digit
      {655359, fx, 3, 0, "10.000"},                  // carry into a new leading digit
      {32768, fx, 20, 0, "0.50000000000000000000"},
      {1, fx, 16, 0, "0.0000152587890625"},
      {1, fx, 15, 0, "0.000015258789062"},           // exact half, kept digit even
      {3, fx, 15, 0, "0.000045776367188"},
      {0, sci, 3, 0, "0.000e+00"},
      {65535, sci, 2, 0, "1.00e+00"},
      {655359, sci, 2, 0, "1.00e+01"},
      {-98304, fx, 1, 8, "    -1.5"},
      {-98304, ios_base::internal, 6, 8, "-    1.5"},
      {-98304, ios_base::left, 6, 8, "-1.5    "},
      {98304, ios_base::showpos, 6, 0, "+1.5"},
      {0, ios_base::showpos, 6, 0, "+0"},
      {65536, ios_base::showpoint, 6, 0, "1.00000"},
      {65536, fx | ios_base::showpoint, 0, 0, "1."},
      {1, sci | ios_base::uppercase, 2, 0, "1.53E-05"},
      {98304, fx | sci, 3, 0, "0x1.8p+0"},
      {65536, fx | sci, 6, 0, "0x1p+0"},
      {1, fx | sci, 6, 0, "0x1p-16"},
      {98304, fx | sci | ios_base::uppercase, 6, 0, "0X1.8P+0"},
      {0, fx | sci, 6, 0, "0x0p+0"},
      {-98304, fx | sci | ios_base::internal, 6, 12, "-0x   1.8p+0"},
      {65536, fx | sci | ios_base::showpoint, 6, 0, "0x1.p+0"},
      {3, fx | sci, 6, 0, "0x1.8p-15"},
      {INT64_MAX, fx | sci, 6, 0, "0x1.fffffffffffffffcp+46"},
      {INT64_MAX, fx, 0, 0, "140737488355328"},
      {-INT64_MAX - 1, gen, 17, 0, "-140737488355328"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(raw(c.raw), c.flags, c.prec, c.width), c.want) << c.raw;
}

TEST(FixedText, LongFillAndZeroRunsAndWidthReset) {
  EXPECT_EQ(text(raw(98304), {}, 6, 200, '*'), std::string(197, '*') + "1.5");
  EXPECT_EQ(text(raw(32768), std::ios_base::fixed, 150), "0." + std::string("5") + std::string(149, '0'));
  EXPECT_EQ(text(raw(65536), std::ios_base::scientific, 130), "1." + std::string(130, '0') + "e+00");

  std::ostringstream os;
  os.width(6);
  // The width holds for one insertion only: the first number is padded to 6 characters and the
  // rest are not.
  os << raw128(98304) << "|" << raw(65536);
  EXPECT_EQ(os.str(), "   1.5|1");
  EXPECT_EQ(os.width(), 0);
}

// Needs scientific text with a lower-case e: "9.99e+05" gives "e+05". Without an e, find() returns
// npos and substr() throws.
std::string exponentOf(const std::string& s) { return s.substr(s.find('e')); }

// The value raw / 65536 as a double is exact below 2^53 raw, so the standard
// output of the double is the reference.
std::vector<long long> sampleRaws(std::uint64_t seed, int count) {
  std::vector<long long> v = {0, 1, -1, 32768, 65535, 65536, 98304, 163840, 655359, 65535967232LL,
                              65536000000LL, -6, (1LL << 53) - 1, 3 << 14, 123456789};
  std::mt19937_64 rng(seed);
  while (int(v.size()) < count) {
    long long r;
    // Both branches stay below 2^53. The first shifts 64 bits down by at least 11; the second has
    // a whole part below 2^37, moved up 16 bits, and a fraction of at most 15 * 4096 = 61440,
    // which cannot carry into it.
    if (rng() % 2) {
      r = static_cast<long long>(rng() >> (11 + rng() % 53));
    } else {
      // Few fraction bits: exact halves at many cut positions.
      r = static_cast<long long>((rng() >> (27 + rng() % 37)) << 16) + static_cast<long long>((rng() % 16) << (rng() % 13));
    }
    v.push_back(rng() % 2 ? -r : r);
  }
  return v;
}

struct Format {
  std::ios_base::fmtflags flags;
  std::streamsize width;
  char fill;
};

std::vector<Format> formats() {
  using std::ios_base;
  const ios_base::fmtflags fields[] = {ios_base::fmtflags{}, ios_base::fixed, ios_base::scientific,
                                       ios_base::fixed | ios_base::scientific};
  const Format pads[] = {{ios_base::fmtflags{}, 0, ' '}, {ios_base::right, 14, '*'}, {ios_base::left, 17, '_'},
                         {ios_base::internal, 22, '#'}, {ios_base::fmtflags{}, 9, ' '}};
  std::vector<Format> out;
  // 4 notations * 8 flag sets * 5 paddings = 160 formats; bits 5, for example, means showpos and
  // uppercase.
  for (auto f : fields)
    for (int bits = 0; bits < 8; ++bits)
      for (const auto& p : pads) {
        ios_base::fmtflags fl = f | p.flags;
        if (bits & 1) fl |= ios_base::showpos;
        if (bits & 2) fl |= ios_base::showpoint;
        if (bits & 4) fl |= ios_base::uppercase;
        out.push_back({fl, p.width, p.fill});
      }
  return out;
}

// Formats x and the double under the same stream settings; false when the two
// legitimately differ: the general format's carry exception, and internal
// padding of a signed hexadecimal float, which goes after the "0x" here while
// the standard library puts it between the sign and the "0x".
bool compareWithDouble(long long r, const Format& f, std::streamsize prec, const std::locale& loc) {
  const double d = static_cast<double>(r) / 65536.0;
  const auto field = f.flags & std::ios_base::floatfield;
  const bool general = field == std::ios_base::fmtflags{};
  const bool hex = field == (std::ios_base::fixed | std::ios_base::scientific);
  if (hex && (f.flags & std::ios_base::internal) && (r < 0 || (f.flags & std::ios_base::showpos))) return false;
  if (general && d != 0) {
    std::ostringstream exact, rounded;
    exact << std::scientific << std::setprecision(30) << d;
    // General precision counts significant digits, scientific counts those after the point, hence
    // prec - 1. For 999999.5 at precision 6 the exact exponent is 5 and the rounded one 6, so the
    // pair is skipped.
    rounded << std::scientific << std::setprecision(prec <= 0 ? 0 : prec - 1) << d;
    if (exponentOf(exact.str()) != exponentOf(rounded.str())) return false;
  }
  std::ostringstream mine, theirs;
  for (auto* os : {&mine, &theirs}) {
    os->imbue(loc);
    os->flags(f.flags);
    os->precision(prec);
    os->fill(f.fill);
    os->width(f.width);
  }
  // The bar would be padded too if the number had not reset the width.
  mine << raw(r) << '|';
  theirs << d << '|';
  EXPECT_EQ(mine.str(), theirs.str()) << "raw " << r << " flags " << std::hex << f.flags << std::dec << " prec "
                                       << prec << " width " << f.width;
  // True means compared, not equal; a mismatch is recorded by the expectation above.
  return true;
}

TEST(FixedText, MatchesStandardDoubleOutput) {
  const auto fmts = formats();
  const auto raws = sampleRaws(2024, 3000);
  std::mt19937 pick(99);
  int compared = 0;
  for (long long r : raws)
    for (int k = 0; k < 4; ++k) {
      const Format& f = fmts[pick() % fmts.size()];
      for (std::streamsize prec = 0; prec <= 20; ++prec) {
        compared += compareWithDouble(r, f, prec, std::locale::classic());
        if (HasFailure()) return;
      }
    }
  // 3000 values * 4 formats * 21 precisions = 252000 pairs at most; the bound makes sure skipping
  // has not hollowed out the test.
  EXPECT_GT(compared, 200000);
}

// Swaps the classic comma and point, so a formatter that ignores the locale is caught. Each char
// of groups is a group size, counted from the right, and the last one repeats.
struct Punct : std::numpunct<char> {
  std::string groups;
  explicit Punct(std::string g) : groups(std::move(g)) {}
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return groups; }
};

TEST(FixedText, LocaleDecimalPointAndGrouping) {
  const std::locale threes(std::locale::classic(), new Punct("\3"));
  // Sizes 1, then 2 repeated: 1234567 becomes 12.34.56.7.
  const std::locale mixed(std::locale::classic(), new Punct("\1\2"));
  std::ostringstream os;
  os.imbue(threes);
  os << std::fixed << std::setprecision(2) << raw(80908615680LL) << ' ' << raw(-98304) << ' ' << raw(6554);
  EXPECT_EQ(os.str(), "1.234.567,50 -1,50 0,10");

  const auto fmts = formats();
  const auto raws = sampleRaws(77, 600);
  std::mt19937 pick(5);
  for (long long r : raws)
    for (int k = 0; k < 3; ++k) {
      const Format& f = fmts[pick() % fmts.size()];
      const bool hex = (f.flags & std::ios_base::floatfield) == (std::ios_base::fixed | std::ios_base::scientific);
      for (std::streamsize prec : {0, 1, 3, 6, 10, 17}) {
        // "0x1" is three characters, so groups of three leave it whole and hexadecimal can be
        // compared here.
        compareWithDouble(r, f, prec, threes);
        // The standard library groups the "0x1" of a hexadecimal float; the
        // integer digit is never grouped here, so skip that form.
        if (!hex) compareWithDouble(r, f, prec, mixed);
        if (HasFailure()) return;
      }
    }
}

} // namespace
