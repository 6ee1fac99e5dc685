#pragma once
// The string literals of a source, measured as the compiler reads them: a
// literal is capped as made strings are, so the cap is checked before the
// source is compiled.

#include <cstddef>

struct LiteralLength {
  size_t bytes = 0;  // of the literal's value
  int line = 0;      // where the literal begins; 0 when there is none
};

// The longest string literal of a source, in the bytes of its value (an
// escape is one byte, \u{...} up to four, \z none, a line end one), and the
// line it begins on. Comments are skipped. Line ends are those the compiler
// takes: LF, CR, and either pair of the two. A malformed source is measured
// as far as it goes: the compiler reports it.
LiteralLength longestLiteral(const char* p, const char* end);

// The level of a long bracket at p ('[' followed by '='s and '['), or -1.
int longBracket(const char* p, const char* end);
