// Returns that end in a call rewritten to pass their results through a
// function of our own, so that the returning function's frame, and its line,
// stay while the call runs.
#include "scripting/luau-returns.h"

#include "scripting/luau-literals.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace {

enum class Kind { name, string, other };

struct Token {
  Kind kind;
  std::string_view text;
};

bool nameByte(unsigned char c) { return c == '_' || std::isalnum(c) || c >= 0x80; }

// Past the close of a long bracket of `level` whose opening ends before p;
// null when it has none.
const char* pastLong(const char* p, const char* end, int level) {
  for (; p < end; p++) {
    if (*p != ']') continue;
    const char* q = p + 1;
    while (q < end && *q == '=') q++;
    if (q < end && *q == ']' && q - p - 1 == level) return q + 1;
  }
  return nullptr;
}

// Past the close of a quoted string whose opening quote is at p; null when
// it is left open (a line end no backslash escapes, or the end).
const char* pastQuoted(const char* p, const char* end) {
  const char quote = *p++;
  while (p < end && *p != quote) {
    if (*p == '\n' || *p == '\r') return nullptr;
    if (*p != '\\') {
      p++;
      continue;
    }
    // An escaped line end may be a pair of bytes.
    p = std::min(p + 2, end);
    if (p < end && (*p == '\n' || *p == '\r') && p[-1] != *p && (p[-1] == '\n' || p[-1] == '\r')) p++;
  }
  return p < end ? p + 1 : nullptr;
}

// The tokens of a source, comments left out; false for what cannot be read.
bool tokens(const char* p, const char* end, std::vector<Token>& out) {
  while (p < end) {
    const unsigned char c = static_cast<unsigned char>(*p);
    const char* start = p;
    if (std::isspace(c)) {
      p++;
      continue;
    }
    if (c == '-' && p + 1 < end && p[1] == '-') {
      p += 2;
      if (int level = longBracket(p, end); level >= 0) {
        p = pastLong(p + level + 2, end, level);
        if (!p) return false;
      } else {
        while (p < end && *p != '\n' && *p != '\r') p++;
      }
      continue;
    }
    Kind kind = Kind::other;
    if (int level = longBracket(p, end); level >= 0) {
      p = pastLong(p + level + 2, end, level);
      kind = Kind::string;
    } else if (c == '"' || c == '\'') {
      p = pastQuoted(p, end);
      kind = Kind::string;
    } else if (std::isdigit(c) || (c == '.' && p + 1 < end && std::isdigit(static_cast<unsigned char>(p[1])))) {
      // As the compiler reads a number: name bytes, points, and a sign
      // after an exponent's letter.
      for (p++; p < end; p++) {
        const char e = p[-1] | 0x20;
        if (!nameByte(static_cast<unsigned char>(*p)) && *p != '.' && !((*p == '-' || *p == '+') && (e == 'e' || e == 'p')))
          break;
      }
    } else if (nameByte(c)) {
      while (p < end && nameByte(static_cast<unsigned char>(*p))) p++;
      kind = Kind::name;
    } else {
      p++;
    }
    if (!p) return false;
    out.push_back({kind, std::string_view(start, size_t(p - start))});
  }
  return true;
}

bool is(const Token& t, const char* text) { return t.text == text; }

bool isAnyOf(const Token& t, std::initializer_list<const char*> texts) {
  return std::any_of(texts.begin(), texts.end(), [&](const char* x) { return is(t, x); });
}

// Whether the token ends the expressions of a return at the outermost level.
bool endsReturn(const Token& t) {
  if (t.kind == Kind::name)
    return isAnyOf(t, {"end", "else", "elseif", "until", "return", "local", "break", "goto", "while", "for", "if", "do",
                       "repeat", "then"});
  return t.kind == Kind::other && isAnyOf(t, {";", ")", "]", "}"});
}

// The end of the expressions of the return at `at` (one past the last), and
// whether they are a single one that ends as a call can.
struct Span {
  size_t end;
  bool passes;
};

Span returnSpan(const std::vector<Token>& ts, size_t at) {
  int brackets = 0, blocks = 0;
  bool comma = false;
  size_t i = at + 1;
  for (; i < ts.size(); i++) {
    const Token& t = ts[i];
    if (brackets == 0 && blocks == 0) {
      if (endsReturn(t)) break;
      if (t.kind == Kind::other && is(t, ",")) comma = true;
    }
    if (t.kind == Kind::other) {
      if (isAnyOf(t, {"(", "[", "{"})) brackets++;
      if (isAnyOf(t, {")", "]", "}"})) brackets--;
    } else if (t.kind == Kind::name) {
      if (isAnyOf(t, {"function", "do", "if", "repeat"})) blocks++;
      if (isAnyOf(t, {"end", "until"})) blocks--;
    }
  }
  if (i == at + 1 || comma) return {i, false};
  const Token& last = ts[i - 1];
  return {i, last.kind == Kind::string || (last.kind == Kind::other && isAnyOf(last, {")", "}"}))};
}

}  // namespace

std::string passReturnsThrough(const char* source, size_t size) {
  const char* end = source + size;
  // A first line the compiler skips (a byte-order mark, '#') must stay first.
  if (size > 0 && (source[0] == '#' || source[0] == '\xEF')) return {};
  std::vector<Token> ts;
  if (!tokens(source, end, ts)) return {};
  // Where text goes in: after the return, and after the last token of what
  // it returns.
  struct Insert {
    const char* at;
    const char* text;
  };
  std::vector<Insert> inserts;
  for (size_t i = 0; i < ts.size(); i++) {
    if (ts[i].kind != Kind::name || !is(ts[i], "return")) continue;
    Span span = returnSpan(ts, i);
    if (!span.passes) continue;
    inserts.push_back({ts[i].text.data() + ts[i].text.size(), " __returns__("});
    inserts.push_back({ts[span.end - 1].text.data() + ts[span.end - 1].text.size(), ")"});
  }
  if (inserts.empty()) return {};
  std::stable_sort(inserts.begin(), inserts.end(), [](const Insert& a, const Insert& b) { return a.at < b.at; });
  std::string out = "local __returns__ = ... return function(...) ";
  out.reserve(out.size() + size + inserts.size() * 16 + 8);
  const char* from = source;
  for (const Insert& in : inserts) {
    out.append(from, in.at);
    out += in.text;
    from = in.at;
  }
  out.append(from, end);
  out += "\nend";
  return out;
}
