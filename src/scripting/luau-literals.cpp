// The string literal scanner that caps literals before a source compiles.
#include "scripting/luau-literals.h"

#include <algorithm>
#include <cctype>

namespace {

bool lineEnd(char c) { return c == '\n' || c == '\r'; }
bool space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool hexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Steps over the line end at p, one of LF, CR, CR LF and LF CR, and counts it.
const char* pastLineEnd(const char* p, const char* end, int& line) {
  const char c = *p++;
  if (p < end && lineEnd(*p) && *p != c) p++;
  line++;
  return p;
}

struct Scanned {
  size_t bytes;      // of the value
  const char* next;  // past the literal's close; end when it has none
};

// A long bracket's body from p, its opening of `level` already read: a line
// end right after the opening is not part of the value, any other is one
// byte.
Scanned closeLong(const char* p, const char* end, int level, int& line) {
  size_t n = 0;
  if (p < end && lineEnd(*p)) p = pastLineEnd(p, end, line);
  while (p < end) {
    if (lineEnd(*p)) {
      p = pastLineEnd(p, end, line);
      n++;
      continue;
    }
    if (*p == ']') {
      const char* q = p + 1;
      while (q < end && *q == '=') q++;
      if (q < end && *q == ']' && q - p - 1 == level) return {n, q + 1};
    }
    p++;
    n++;
  }
  return {n, end};
}

// Bytes of the UTF-8 form of the code point in hex digits from p, and p
// past them and the closing brace.
size_t unicodeEscape(const char*& p, const char* end) {
  unsigned long code = 0;
  for (; p < end && hexDigit(*p); p++) {
    const unsigned digit = *p <= '9' ? unsigned(*p - '0') : unsigned((*p | 0x20) - 'a' + 10);
    code = std::min(code * 16 + digit, 0x110000ul);
  }
  if (p < end && *p == '}') p++;
  return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

// A quoted string's body from p, its opening quote already read. A line end
// that no backslash escapes leaves it unfinished, which the compiler
// refuses.
Scanned closeQuoted(const char* p, const char* end, char quote, int& line) {
  size_t n = 0;
  while (p < end && *p != quote) {
    const char c = *p;
    if (lineEnd(c)) return {n, p};
    p++;
    if (c != '\\') {
      n++;
      continue;
    }
    if (p >= end) break;
    const char e = *p;
    if (lineEnd(e)) {
      p = pastLineEnd(p, end, line);
      n++;
    } else if (e == 'z') {
      for (p++; p < end && space(*p);) p = lineEnd(*p) ? pastLineEnd(p, end, line) : p + 1;
    } else if (e == 'u') {
      p++;
      if (p < end && *p == '{') p++;
      n += unicodeEscape(p, end);
    } else if (e == 'x') {
      p++;
      for (int k = 0; k < 2 && p < end && hexDigit(*p); k++) p++;
      n++;
    } else if (e >= '0' && e <= '9') {
      p++;
      for (int k = 0; k < 2 && p < end && *p >= '0' && *p <= '9'; k++) p++;
      n++;
    } else {
      p++;
      n++;
    }
  }
  return {n, p < end ? p + 1 : end};
}

}  // namespace

LiteralLength longestLiteral(const char* p, const char* end) {
  LiteralLength longest;
  int line = 1;
  auto seen = [&](size_t bytes, int at) {
    if (bytes > longest.bytes || longest.line == 0) longest = {bytes, at};
  };
  // The compiler skips a byte-order mark and then a first line that begins
  // with '#'.
  if (end - p >= 3 && p[0] == '\xEF' && p[1] == '\xBB' && p[2] == '\xBF') p += 3;
  if (p < end && *p == '#')
    while (p < end && !lineEnd(*p)) p++;
  while (p < end) {
    const char c = *p;
    if (lineEnd(c)) {
      p = pastLineEnd(p, end, line);
    } else if (c == '-' && p + 1 < end && p[1] == '-') {
      p += 2;
      if (int level = longBracket(p, end); level >= 0) {
        p = closeLong(p + level + 2, end, level, line).next;
      } else {
        while (p < end && !lineEnd(*p)) p++;
      }
    } else if (int level = longBracket(p, end); level >= 0) {
      const int at = line;
      Scanned s = closeLong(p + level + 2, end, level, line);
      seen(s.bytes, at);
      p = s.next;
    } else if (c == '"' || c == '\'') {
      const int at = line;
      Scanned s = closeQuoted(p + 1, end, c, line);
      seen(s.bytes, at);
      p = s.next;
    } else {
      p++;
    }
  }
  return longest;
}

// The level of a long bracket at p ('[' followed by '='s and '['), or -1.
int longBracket(const char* p, const char* end) {
  if (p >= end || *p != '[') return -1;
  const char* q = p + 1;
  while (q < end && *q == '=') q++;
  return q < end && *q == '[' ? int(q - p - 1) : -1;
}
