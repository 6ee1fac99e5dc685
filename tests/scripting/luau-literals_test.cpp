// The literal scanner measures each string literal as the compiler reads
// it, whatever line ends the source uses.

#include <gtest/gtest.h>

#include <string>

#include "scripting/luau-literals.h"

namespace {

struct Measured {
  std::string source;
  size_t bytes;  // of the longest literal
  int line;      // where it begins
};

std::string a(size_t n) { return std::string(n, 'a'); }

TEST(LiteralScanner, MeasuresEachLiteralAsTheCompilerReadsIt) {
  const Measured cases[] = {
      {"local s = '" + a(10) + "'", 10, 1},
      {"local s = \"x\\n\\65\\x41\\u{20AC}\\u{7F}\\z   \n  y\"", 9, 1},
      // A backslash before any line end is one byte, and the pair is one end.
      {"local s = 'x\\\r\n" + a(600) + "'", 602, 1},
      {"local s = 'x\\\n\r" + a(600) + "'", 602, 1},
      {"local s = 'x\\\r" + a(600) + "'", 602, 1},
      {"local s = 'x\\\r\r" + a(600) + "'\n", 2, 1},
      // A comment ends at any line end.
      {"-- c\rlocal s = '" + a(600) + "'", 600, 2},
      {"-- c\r\nlocal s = '" + a(600) + "'", 600, 2},
      {"-- c\n\rlocal s = '" + a(600) + "'", 600, 2},
      {"--[==[ ' ]] ]==]local s = '" + a(20) + "'", 20, 1},
      // A quoted string ends unfinished at a line end no backslash escapes
      // (which the compiler refuses).
      {"local s = 'x\r" + a(600) + "'", 1, 1},
      // Long brackets: a line end just after the opening is not part of the
      // value, any other is one byte.
      {"local s = [[\r\n" + a(10) + "\r\n" + a(10) + "]]", 21, 1},
      {"local s = [==[" + a(10) + "]]" + a(5) + "]=]" + "]==]", 20, 1},
      {"\r\n\r\n\n\rlocal s = [[" + a(3) + "]]", 3, 4},
      // Lines counted through every kind of end.
      {"local x = 1\r\nlocal y = 2\rlocal z = 3\n\rlocal s = '" + a(4) + "'", 4, 4},
      // A first line that begins with '#' is no code.
      {"#!/bin/sh '\nlocal s = '" + a(7) + "'", 7, 2},
      {"local s = 'unclosed", 8, 1},
      // A numeral takes a sign only after its exponent letter, 'p' in hex:
      // the dashes after these begin comments.
      {"local x = 0xfe-- '" + a(600) + "\nlocal s = 'ab'", 2, 2},
      {"local x = 1e-5--[[ '" + a(600) + "]] local s = 'abc'", 3, 1},
      {"local x = 0x1p+4--[==[\n'" + a(600) + "]==] local s = 'abcd'", 4, 2},
      // The byte-order mark, then the '#' line, are skipped; bytes past 0x7F
      // are name bytes.
      {"\xEF\xBB\xBF#!x '\nlocal s = '" + a(5) + "'", 5, 2},
      {"local \x80x = 'ab' .. \"" + a(3) + "\"", 3, 1},
  };
  for (const Measured& c : cases) {
    SCOPED_TRACE(c.source.substr(0, 40));
    LiteralLength l = longestLiteral(c.source.data(), c.source.data() + c.source.size());
    EXPECT_EQ(l.bytes, c.bytes);
    EXPECT_EQ(l.line, c.line);
  }
}

TEST(LiteralScanner, ASourceWithoutLiteralsHasNone) {
  const std::string source = "local x = 1 -- 'not a literal'\nreturn x";
  LiteralLength l = longestLiteral(source.data(), source.data() + source.size());
  EXPECT_EQ(l.bytes, 0u);
  EXPECT_EQ(l.line, 0);
}

}  // namespace
