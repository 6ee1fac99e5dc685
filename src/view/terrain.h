#pragma once
// The ground of the world view: the moon's disc, the region textures, the
// bevels that round terrain steps close in, the site marks and icons, and
// the debug grids of chunks, regions and craters.

#include <array>
#include <cstdint>
#include <string>

#include "geometry/geometry2D.h"
#include "shell/imgui-compat.h"
#include "world/chunk.h"

struct Surface;

// A triangle filled in the colour of a terrain.
struct Bevel {
  Triangle triangle;
  Terrain terrain = Terrain::Land;
};

// The bevels of cell i (0 .. 1023) of a chunk: at each corner where both
// neighbours beside it share a terrain other than the cell's, a triangle
// with legs of 0.2, grown by 0.01, kept only when wholly on the moon.
// Neighbours in chunks never made count as the cell's own terrain; their
// chunks are looked up without being made. Returns how many were written,
// in the order top right, bottom right, bottom left, top left.
int cellBevels(const Surface& s, const Chunk& chunk, int i, std::array<Bevel, 4>& out);

// The named picture centred on a world point, size world units square;
// nothing for an empty name or a picture without a texture.
void drawIcon(const std::string& name, P2 pos, fixed size, ImU32 tint);

// The chunk section of the frame: moon, regions, bevels, sites, chunk and
// region grids (timed by the caller) ...
void drawGround(Surface& s, const Box& view, P2 mouse);
// ... and the crater outlines, drawn outside that timing.
void drawCraters(Surface& s, const Box& view);
