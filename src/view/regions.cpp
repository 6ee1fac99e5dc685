// Surface::rebuildRegions: painting chunks into region texels and uploading
// the touched regions, then the site chunk lists.

#include "view/regions.h"

#include <set>

#include "content/game.h"
#include "foundation/trace.h"
#include "shell/texture.h"
#include "view/theme.h"
#include "world/query.h"
#include "world/surface.h"

// Brings the terrain textures up to date with the chunks queued in rebuild.chunks.
// Surface::rebuildRegions paints the queued chunks into the pixel arrays of their regions and
// gathers the touched regions in a set. It then replaces each touched region's texture once,
// however many of its chunks changed. Texture calls go through the function table here, and the
// pit, mine and crystal lists are rebuilt last from all chunks.
RegionTextureCalls regionTextureCalls{textureCreate, textureDelete, textureNearest};

namespace {

// Shrunk this much, a chunk's box overlaps only the region holding it.
const fixed chunkInset = fixed::from_raw_value(-6554);

void paintChunk(Surface& s, const Chunk& chunk, RegionCoord rc) {
  Surface::Region& region = s.regions[rc];
  int32_t tlx = 1024 * int32_t(rc.x), tly = 1024 * int32_t(rc.y);
  auto& pixels = *region.pixels;
  for (int i = 0; i < Chunk::side * Chunk::side; i++) {
    CellCoord c(Chunk::side * int32_t(chunk.at.x) + i % Chunk::side, Chunk::side * int32_t(chunk.at.y) + i / Chunk::side);
    // Cells off the moon are left alone, so their texels keep the value they had.
    if (!c.onMoon(s.game.moon)) continue;
    // The index is relative to the region's top left cell. In region (1, 0), cell (1030, 2) lands
    // on texel 2 * 1024 + 6 = 2054.
    pixels[size_t(c.y - tly) * Surface::Region::side + size_t(c.x - tlx)] = theme.color(chunk.terrain[i]);
  }
}

}  // namespace

void rebuildSiteChunks(Surface& s) {
  auto& ix = s.indexes;
  ix.pitChunks.clear();
  ix.mineChunks.clear();
  ix.crystalChunks.clear();
  // Lists are refilled from every chunk, not just the changed ones; a chunk with several kinds of
  // site goes into several lists.
  for (Chunk& chunk : s.pools.chunks.vals()) {
    Handle<Chunk> h(&chunk);
    if (query_detail::HasPit{}(&chunk)) ix.pitChunks.push_back(h);
    if (query_detail::HasMine{}(&chunk)) ix.mineChunks.push_back(h);
    if (query_detail::HasCrystal{}(&chunk)) ix.crystalChunks.push_back(h);
  }
}

void Surface::rebuildRegions() {
  TraceGuard _trace;
  // Row by row, so the uploads run in a fixed order.
  std::set<RegionCoord> dirty;
  for (Handle<Chunk> h : rebuild.chunks) {
    const Chunk& chunk = *h;
    for (RegionCoord rc : queryRegionCoords(chunk.at.box().grow(chunkInset))) {
      paintChunk(*this, chunk, rc);
      dirty.insert(rc);
    }
  }
  rebuild.chunks.clear();
  for (RegionCoord rc : dirty) {
    Region& region = regions[rc];
    // 0 means the region has no texture yet. An old one is dropped from the shell and from
    // game.textures before its replacement is registered in both.
    if (region.texture != 0) {
      regionTextureCalls.remove(region.texture);
      game.textures.erase(region.texture);
    }
    uint64_t name = regionTextureCalls.create(Region::side, Region::side, std::span<const uint32_t>(*region.pixels));
    region.texture = uint32_t(name);
    regionTextureCalls.nearest(name);
    game.textures.insert(name);
  }
  rebuildSiteChunks(*this);
}
