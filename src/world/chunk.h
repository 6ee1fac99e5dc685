#pragma once
// Ground and resources of the moon: the terrain of a cell, the chunk of
// 32 x 32 cells with its three sites, and the per-cell index record.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "foundation/handle.h"
#include "geometry/geometry2D.h"
#include "machines/beam.h"
#include "world/coord.h"
#include "world/entity.h"

struct Item;
struct Surface;

enum class Terrain : uint8_t {
  Land = 0,
  Crater = 1,
  Valley = 2,
  Hill = 3,
  Scar = 4,  // never made by the generators
};

// "Land", "Crater", "Valley", "Hill", "Scar"; also the theme's keys.
std::string terrainName(Terrain t);

// Energy crystals; present when beam is not None.
struct CrystalSite {
  Beam beam = Beam::None;
  P2 pos;
};

// Ore; present when item is set.
struct MineSite {
  Handle<Item> item;
  P2 pos;
  int rate = 1;
};

// A pit for dumps; present when it lies farther than 0.1 from the origin.
struct PitSite {
  P2 pos;
};

struct Chunk {
  static constexpr int side = 32;

  Surface& surface;
  ChunkCoord at;
  // Row by row from the chunk's top-left cell.
  std::array<Terrain, side * side> terrain{};
  CrystalSite crystalSite;
  MineSite mineSite;
  PitSite pitSite;

  Chunk(Surface& s, ChunkCoord c) : surface(s), at(c) {}

  // Fill terrain from the craters and the terrain noise; each site generator
  // resets its site, then draws it anew.
  void generateTerrain();
  void generateCrystalSite();
  void generateMineSite();
  void generatePitSite();

  // Index of a cell of this chunk in terrain.
  int terrainIndex(CellCoord c) const { return (c.y - side * at.y) * side + (c.x - side * at.x); }
};

// What the index grid knows of one cell.
struct IndexCell {
  Id entityId = 0;  // the belt or modifier standing here
  BeamSet beams;    // the colours crossing the cell
};

// "entityId:" and the id, then "beam:" and the name of each colour present,
// one per line.
std::ostream& operator<<(std::ostream& os, const IndexCell& cell);
