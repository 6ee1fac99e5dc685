#pragma once
// Beam colours and sets of them. Primaries 1-3, secondaries 4-6; a cell lit
// by Red and Blue holds both bits, not Magenta.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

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

// What a combiner sends for the colours that reached it (None for an empty
// slot): Green and Blue give Cyan, else Red and Blue Magenta, else Red and
// Green Yellow, else None. Repeats count once; secondaries never mix.
Beam combineBeams(Beam a, Beam b, Beam c);

// The two primaries a secondary splits into, in the order a separater sends
// them (its direction + 270, then + 90); nothing for any other colour.
std::optional<std::pair<Beam, Beam>> separateBeam(Beam beam);
