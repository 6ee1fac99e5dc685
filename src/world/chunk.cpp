/*
 * Turns a terrain kind into its fixed English name, and throws with a stack trace for an unknown
 * value.
 */
#include "world/chunk.h"

#include <stdexcept>

#include "foundation/trace.h"

std::string terrainName(Terrain t) {
  switch (t) {
  case Terrain::Land: return "Land";
  case Terrain::Crater: return "Crater";
  case Terrain::Valley: return "Valley";
  case Terrain::Hill: return "Hill";
  case Terrain::Scar: return "Scar";
  }
  throw std::runtime_error(stackTrace());
}
