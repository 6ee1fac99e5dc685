#pragma once
// String builder: cat() << a << b, optionally with one separator character
// between values. Converts to std::string, or to a C string that stays valid
// while the builder lives (for GUI calls).

#include <sstream>
#include <string>
#include <utility>

struct cat {
  bool first = true;
  std::ostringstream str;
  std::string out;
  char sep = 0;

  explicit cat(char separator = 0) : sep(separator) {}
  // Each link of a chain is a move; everything after the first value gets the separator.
  cat(cat&& other) noexcept : first(false), str(std::move(other.str)), sep(other.sep) {}

  operator std::string() {
    refresh();
    return out;
  }
  operator const char*() {
    refresh();
    return out.c_str();
  }

private:
  // Rewrite out only when the text changed, so a second conversion keeps the pointer.
  void refresh() {
    std::string now = str.str();
    if (now != out) out = std::move(now);
  }
};

// Values (and stream manipulators) go through their standard stream operators;
// a filesystem path is written quoted with its quotes and backslashes escaped.
template <typename V>
cat operator<<(cat&& c, const V& value) {
  if (!c.first && c.sep) c.str << c.sep;
  c.str << value;
  c.first = false;
  return std::move(c);
}

template <typename V>
cat& operator<<(cat& c, const V& value) {
  if (!c.first && c.sep) c.str << c.sep;
  c.str << value;
  c.first = false;
  return c;
}
