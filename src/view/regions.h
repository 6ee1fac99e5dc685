#pragma once
// The terrain textures: one texel per cell, one texture per region of
// 1024 x 1024 cells, repainted chunk by chunk when the ground changes.

#include <cstdint>
#include <span>

#include "world/coord.h"

struct Surface;

// How region textures are made and dropped; the shell's texture calls by
// default. Headless tests put their own here.
struct RegionTextureCalls {
  uint64_t (*create)(uint64_t width, uint64_t height, std::span<const uint32_t> pixels);
  void (*remove)(uint64_t id);
  void (*nearest)(uint64_t id);
};
extern RegionTextureCalls regionTextureCalls;

// Lists the chunks that carry a pit, a mine or a crystal site, in chunk key order.
void rebuildSiteChunks(Surface& surface);
