#pragma once
// Beam colours and sets of them. Primaries 1-3, secondaries 4-6; a cell lit
// by Red and Blue holds both bits, not Magenta.

#include <cstdint>
#include <string>

enum class Beam : uint32_t {
  None = 0,
  Red = 1,
  Green = 2,
  Blue = 3,
  Cyan = 4,
  Magenta = 5,
  Yellow = 6,
  White = 7,
};

// "None", "Red", ... ; throws with the trace for a value above White.
std::string beamName(Beam beam);

struct BeamSet {
  uint8_t mask = 0;

  // False for None; throws with the trace for a value above White.
  bool has(Beam beam) const;
  // Adds the colour's bit; None adds nothing.
  void set(Beam beam);
};
