#pragma once
// The string literals of a source, measured as the compiler reads them: a
// literal is capped as made strings are, checked once the compiler has taken
// the source: its numerals, names and line ends then follow the compiler's
// rules, and only comments and literals need reading.

#include <cstddef>

struct LiteralLength {
  size_t bytes = 0;  // of the literal's value
  int line = 0;      // where the literal begins; 0 when there is none
};

// The longest string literal of a source, in the bytes of its value (an
// escape is one byte, \u{...} up to four, \z none, a line end one), and the
// line it begins on. Comments are skipped. Line ends are those the compiler
// takes: LF, CR, and either pair of the two. Only a source the compiler took
// is measured exactly; another is measured as far as it goes.
LiteralLength longestLiteral(const char* p, const char* end);

// The level of a long bracket at p ('[' followed by '='s and '['), or -1.
int longBracket(const char* p, const char* end);
