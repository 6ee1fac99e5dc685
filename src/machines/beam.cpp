/*
 * Gives each colour but None its own bit in a BeamSet, so combining tests which primaries are
 * present, whatever their order; splitting is a fixed table.
 */
#include "machines/beam.h"

#include <stdexcept>

#include "foundation/trace.h"

namespace {

uint8_t beamBit(Beam beam) {
  auto v = static_cast<uint32_t>(beam);
  // Without this, 9 would shift to 256, which the byte cast cuts to 0, the same as None.
  if (v > 7) throw std::runtime_error(stackTrace());
  // None is answered apart because v - 1 would wrap round; Blue, 3, gives 4.
  return v == 0 ? 0 : uint8_t(1u << (v - 1));
}

}  // namespace

std::string beamName(Beam beam) {
  static const char* const names[] = {"None", "Red", "Green", "Blue", "Cyan", "Magenta", "Yellow", "White"};
  auto v = static_cast<uint32_t>(beam);
  if (v > 7) throw std::runtime_error(stackTrace());
  return names[v];
}

bool BeamSet::has(Beam beam) const { return (mask & beamBit(beam)) != 0; }

void BeamSet::set(Beam beam) { mask |= beamBit(beam); }

Beam combineBeams(Beam a, Beam b, Beam c) {
  BeamSet in;
  for (Beam beam : {a, b, c}) in.set(beam);
  // Red, Green and Blue together stop here as Cyan, not White.
  if (in.has(Beam::Green) && in.has(Beam::Blue)) return Beam::Cyan;
  if (in.has(Beam::Red) && in.has(Beam::Blue)) return Beam::Magenta;
  if (in.has(Beam::Red) && in.has(Beam::Green)) return Beam::Yellow;
  return Beam::None;
}

std::optional<std::pair<Beam, Beam>> separateBeam(Beam beam) {
  switch (beam) {
    case Beam::Cyan: return std::pair{Beam::Green, Beam::Blue};
    case Beam::Magenta: return std::pair{Beam::Red, Beam::Blue};
    case Beam::Yellow: return std::pair{Beam::Red, Beam::Green};
    default: return std::nullopt;
  }
}
