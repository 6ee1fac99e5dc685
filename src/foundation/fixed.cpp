#include "foundation/fixed.h"

#include <algorithm>
#include <climits>
#include <locale>
#include <ostream>
#include <string>

namespace fpm::detail {
namespace {

// 2^-16 = 5^16 / 10^16, so the fraction's exact decimal expansion has 16 digits.
constexpr int fracDigits = 16;
constexpr unsigned long long pow5of16 = 152587890625ull;

// The exact decimal expansion of a magnitude: integer digits (at least one,
// "0" below 1.0) followed by the 16 fraction digits, as narrow characters.
struct Expansion {
  char d[40];
  int intLen = 0;
  int n = 0;
};

Expansion expand(unsigned long long mag) {
  Expansion e;
  unsigned long long ip = mag >> 16;
  unsigned long long fd = (mag & 0xffff) * pow5of16;
  char tmp[24];
  int k = 0;
  do {
    tmp[k++] = char('0' + ip % 10);
    ip /= 10;
  } while (ip != 0);
  for (int i = 0; i < k; ++i) e.d[i] = tmp[k - 1 - i];
  for (int i = fracDigits - 1; i >= 0; --i) {
    e.d[k + i] = char('0' + fd % 10);
    fd /= 10;
  }
  e.intLen = k;
  e.n = k + fracDigits;
  return e;
}

// Keeps d[0, keep) rounded on the exact rest d[keep, n): up above half, to even
// at exactly half. True when the carry runs out of the front; the kept digits
// are then all '0' and the caller adds the new leading '1'.
bool roundAt(char* d, int n, long long keep) {
  if (keep >= n) return false;
  char first = d[keep];
  bool up;
  if (first != '5') {
    up = first > '5';
  } else {
    up = std::any_of(d + keep + 1, d + n, [](char c) { return c != '0'; });
    if (!up) up = keep > 0 && ((d[keep - 1] - '0') & 1);
  }
  if (!up) return false;
  for (long long i = keep - 1; i >= 0; --i) {
    if (d[i] != '9') {
      ++d[i];
      return false;
    }
    d[i] = '0';
  }
  return true;
}

// The number laid out before localisation: narrow digits and letters.
struct Layout {
  char sign = 0;               // '-', '+' or none
  bool hex = false;            // "0x" prefix
  const char* intDigits = nullptr;
  int intLen = 0;
  const char* frac = nullptr;
  int fracLen = 0;
  long long fracZeros = 0;     // zeros past the exact expansion
  bool point = false;
  char exp[8] = {};
  int expLen = 0;
};

int writeExponent(char* out, char letter, long long e, int minDigits) {
  int k = 0;
  out[k++] = letter;
  out[k++] = e < 0 ? '-' : '+';
  unsigned long long m = e < 0 ? 0ull - static_cast<unsigned long long>(e) : static_cast<unsigned long long>(e);
  char tmp[24];
  int t = 0;
  do {
    tmp[t++] = char('0' + m % 10);
    m /= 10;
  } while (m != 0);
  while (t < minDigits) tmp[t++] = '0';
  while (t > 0) out[k++] = tmp[--t];
  return k;
}

// `prec` fraction digits after the point.
void layoutFixed(Layout& l, Expansion& e, char* lead, long long prec) {
  bool carry = roundAt(e.d, e.n, e.intLen + std::min<long long>(prec, fracDigits));
  if (carry) {
    lead[0] = '1';
    std::copy(e.d, e.d + e.intLen, lead + 1);
    l.intDigits = lead;
    l.intLen = e.intLen + 1;
  } else {
    l.intDigits = e.d;
    l.intLen = e.intLen;
  }
  l.frac = e.d + e.intLen;
  l.fracLen = int(std::min<long long>(prec, fracDigits));
  l.fracZeros = prec - l.fracLen;
}

// One digit, the point and `prec` fraction digits; `first` indexes the first
// significant digit (the last integer digit for zero) whose exponent is `exp10`.
void layoutScientific(Layout& l, Expansion& e, int first, int exp10, long long prec, bool upper) {
  char* m = e.d + first;
  int avail = e.n - first;
  if (roundAt(m, avail, prec + 1)) {
    m[0] = '1';
    ++exp10;
  }
  l.intDigits = m;
  l.intLen = 1;
  l.frac = m + 1;
  l.fracLen = int(std::min<long long>(prec, avail - 1));
  l.fracZeros = prec - l.fracLen;
  l.expLen = writeExponent(l.exp, upper ? 'E' : 'e', exp10, 2);
}

void trimZeros(Layout& l) {
  l.fracZeros = 0;
  while (l.fracLen > 0 && l.frac[l.fracLen - 1] == '0') --l.fracLen;
}

void layoutHex(Layout& l, char* buf, unsigned long long mag, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  l.hex = true;
  buf[0] = mag == 0 ? '0' : '1';
  l.intDigits = buf;
  l.intLen = 1;
  l.frac = buf + 1;
  int h = mag == 0 ? 16 : 63 - __builtin_clzll(mag);
  unsigned long long below = h == 0 ? 0 : mag & ((1ull << h) - 1);
  int count = (h + 3) / 4;
  below <<= 4 * count - h;
  for (int i = count - 1; i >= 0; --i) {
    buf[1 + i] = digits[below & 15];
    below >>= 4;
  }
  l.fracLen = count;
  while (l.fracLen > 0 && l.frac[l.fracLen - 1] == '0') --l.fracLen;
  l.expLen = writeExponent(l.exp, upper ? 'P' : 'p', h - 16, 1);
}

bool putRun(std::streambuf* sb, char c, long long n) {
  char run[64];
  std::fill(run, run + 64, c);
  while (n > 0) {
    std::streamsize k = std::min<long long>(n, 64);
    if (sb->sputn(run, k) != k) return false;
    n -= k;
  }
  return true;
}

bool put(std::streambuf* sb, const char* s, std::streamsize n) { return n == 0 || sb->sputn(s, n) == n; }

// Integer digits with the thousands separator where the grouping asks for it
// (group sizes from the right, the last one repeating; 0 or CHAR_MAX ends it).
int groupDigits(char* out, const char* digits, int len, const std::string& g, char sep) {
  int sizes[40];
  int groups = 0;
  int rest = len;
  size_t gi = 0;
  while (gi < g.size() && static_cast<signed char>(g[gi]) > 0 && g[gi] != CHAR_MAX && rest > g[gi]) {
    rest -= g[gi];
    sizes[groups++] = g[gi];
    if (gi + 1 < g.size()) ++gi;
  }
  int k = 0;
  std::copy(digits, digits + rest, out);
  k += rest;
  const char* p = digits + rest;
  for (int i = groups - 1; i >= 0; --i) {
    out[k++] = sep;
    std::copy(p, p + sizes[i], out + k);
    k += sizes[i];
    p += sizes[i];
  }
  return k;
}

} // namespace

void write_fixed(std::ostream& os, long long raw) {
  std::ostream::sentry guard(os);
  if (!guard) {
    os.width(0);
    return;
  }
  try {
    const std::ios_base::fmtflags flags = os.flags();
    const std::ios_base::fmtflags field = flags & std::ios_base::floatfield;
    const bool upper = flags & std::ios_base::uppercase;
    const bool showpoint = flags & std::ios_base::showpoint;
    long long prec = os.precision() < 0 ? 6 : os.precision();
    const std::locale loc = os.getloc();
    const auto& ct = std::use_facet<std::ctype<char>>(loc);
    const auto& np = std::use_facet<std::numpunct<char>>(loc);

    unsigned long long mag = raw < 0 ? 0ull - static_cast<unsigned long long>(raw) : static_cast<unsigned long long>(raw);
    Layout l;
    l.sign = raw < 0 ? '-' : (flags & std::ios_base::showpos) ? '+' : 0;
    Expansion e;
    char lead[24];
    char hexBuf[24];

    if (field == (std::ios_base::fixed | std::ios_base::scientific)) {
      layoutHex(l, hexBuf, mag, upper);
      l.point = l.fracLen > 0 || showpoint;
    } else {
      e = expand(mag);
      int first = e.intLen - 1;
      if (mag != 0) {
        first = 0;
        while (e.d[first] == '0') ++first;
      }
      const int exp10 = e.intLen - 1 - first;
      if (field == std::ios_base::fixed) {
        layoutFixed(l, e, lead, prec);
        l.point = prec > 0 || showpoint;
      } else if (field == std::ios_base::scientific) {
        layoutScientific(l, e, first, exp10, prec, upper);
        l.point = prec > 0 || showpoint;
      } else {
        // General: the form follows the exponent of the unrounded value and is
        // kept when rounding carries into a new leading digit.
        if (prec == 0) prec = 1;
        if (prec <= exp10 || exp10 < -4)
          layoutScientific(l, e, first, exp10, prec - 1, upper);
        else
          layoutFixed(l, e, lead, prec - 1 - exp10);
        if (!showpoint) trimZeros(l);
        l.point = l.fracLen > 0 || showpoint;
      }
    }

    // Localise: widen, decimal point, grouping.
    char pre[4];
    int preLen = 0;
    if (l.sign) pre[preLen++] = ct.widen(l.sign);
    if (l.hex) {
      pre[preLen++] = ct.widen('0');
      pre[preLen++] = ct.widen(upper ? 'X' : 'x');
    }
    char mid[128];
    char wide[40];
    int midLen = 0;
    ct.widen(l.intDigits, l.intDigits + l.intLen, wide);
    if (!l.hex && l.intLen > 1) {
      const std::string grouping = np.grouping();
      midLen = groupDigits(mid, wide, l.intLen, grouping, np.thousands_sep());
    } else {
      std::copy(wide, wide + l.intLen, mid);
      midLen = l.intLen;
    }
    if (l.point) mid[midLen++] = np.decimal_point();
    ct.widen(l.frac, l.frac + l.fracLen, mid + midLen);
    midLen += l.fracLen;
    char post[8];
    ct.widen(l.exp, l.exp + l.expLen, post);
    const char zero = ct.widen('0');

    const long long total = preLen + midLen + l.fracZeros + l.expLen;
    const long long pad = os.width() > total ? os.width() - total : 0;
    const std::ios_base::fmtflags adjust = flags & std::ios_base::adjustfield;
    const char fill = os.fill();
    std::streambuf* sb = os.rdbuf();
    bool ok = true;
    if (adjust != std::ios_base::left && adjust != std::ios_base::internal) ok = ok && putRun(sb, fill, pad);
    ok = ok && put(sb, pre, preLen);
    if (adjust == std::ios_base::internal) ok = ok && putRun(sb, fill, pad);
    ok = ok && put(sb, mid, midLen) && putRun(sb, zero, l.fracZeros) && put(sb, post, l.expLen);
    if (adjust == std::ios_base::left) ok = ok && putRun(sb, fill, pad);
    os.width(0);
    if (!ok) os.setstate(std::ios_base::badbit);
  } catch (...) {
    os.width(0);
    os.setstate(std::ios_base::badbit);
  }
}

} // namespace fpm::detail
