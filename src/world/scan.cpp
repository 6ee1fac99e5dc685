/*
 * Fills chunkJobs with the moon's chunks not yet in the pool, sorted by centroid distance so that
 * the nearest are queued first.
 */
#include "world/scan.h"

#include <algorithm>
#include <utility>

#include "content/game.h"
#include "foundation/trace.h"
#include "world/query.h"
#include "world/surface.h"

std::vector<ChunkCoord> chunksByDistance(const Circle& moon) {
  // Each distance is taken once rather than twice per comparison; the order
  // is the same.
  std::vector<std::pair<fixed, ChunkCoord>> keyed;
  // Distance is measured from P2(), not from the moon's own centre; the pair keeps it beside its
  // chunk for the sort.
  for (ChunkCoord c : queryChunkCoords(Shape(moon))) keyed.emplace_back(distance(P2(), c.centroid()), c);
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ChunkCoord> out;
  out.reserve(keyed.size());
  for (const auto& k : keyed) out.push_back(k.second);
  return out;
}

void Surface::scanTerrain() {
  TraceGuard guard;
  const Shape moon(game.moon);
  for (ChunkCoord c : chunksByDistance(game.moon)) {
    if (pools.chunks.has(c)) continue;
    if (overlaps(moon, Shape(c.box()))) chunkJobs.push_back(c);
  }
  // Tests the whole queue, so jobs left from an earlier scan also bring the message.
  if (!chunkJobs.empty()) game.log.push_back(Message{game.tick, "Scanning..."});
}
