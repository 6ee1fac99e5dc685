#pragma once
// A fingerprint of a generated world: every crater, and the terrain and the
// three sites of the chunks within `reach` chunks of the origin.

#include <cstdint>
#include <string>

#include "content/game.h"
#include "content/item.h"
#include "world/surface.h"

inline uint64_t newWorldHash(Surface& s, int reach) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](int64_t v) {
    for (int i = 0; i < 8; i++) h = (h ^ uint64_t((v >> (8 * i)) & 0xff)) * 1099511628211ull;
  };
  mix(int64_t(s.craters.size()));
  for (const Circle& c : s.craters) {
    mix(c._c.x.raw_value());
    mix(c._c.y.raw_value());
    mix(c._r.raw_value());
  }
  for (int y = -reach; y < reach; y++)
    for (int x = -reach; x < reach; x++) {
      Chunk& chunk = s.chunkAt(ChunkCoord(int16_t(x), int16_t(y)));
      for (Terrain t : chunk.terrain) mix(int64_t(t));
      mix(int64_t(chunk.crystalSite.beam));
      mix(chunk.crystalSite.pos.x.raw_value());
      mix(chunk.crystalSite.pos.y.raw_value());
      for (char ch : chunk.mineSite.item ? chunk.mineSite.item->name : std::string()) mix(ch);
      mix(chunk.mineSite.pos.x.raw_value());
      mix(chunk.mineSite.pos.y.raw_value());
      mix(chunk.mineSite.rate);
      mix(chunk.pitSite.pos.x.raw_value());
      mix(chunk.pitSite.pos.y.raw_value());
    }
  return h;
}
