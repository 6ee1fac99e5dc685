#pragma once
// Cutting UTF-8 text short without splitting a character.

#include <cstddef>
#include <string>

// The longest length of at most n at which text ends on a character's
// boundary.
inline size_t characterCut(const std::string& text, size_t n) {
  if (n >= text.size()) return text.size();
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) n--;
  return n;
}
