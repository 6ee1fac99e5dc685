// A world comes into being new (Game::create) or from a save
// (Surface::loaded, after the save's records are restored).

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "content/game.h"
#include "foundation/trace.h"
#include "scripting/panel-neighbours.h"
#include "world/surface.h"

namespace {

// The opening lines of the log: seconds after the previous line, and text.
constexpr std::pair<int, std::string_view> intro[] = {
    {2, "Location: Skubalon IV"},
    {1, ""},
    {1, "Survey notes:"},
    {2, "- Old Empire waste facility (type 3b; a tallow-fern)"},
    {2, "- Energy crystals present (zero-point tech; still active)"},
    {2, "- Reclaimable resources estimated worth: 7 trillion kudos"},
    {1, ""},
    {1, "Directives:"},
    {2, "- Excavate the identified sites"},
    {2, "- Power the facility using the crystals"},
    {2, "- Deliver all resources requested by the Hub"},
    {1, ""},
};

constexpr uint64_t ticksPerSecond = 60;

}  // namespace

void Game::create() {
  TraceGuard _trace;
  creating.total = 5;
  creating.stage = 0;

  uint64_t stamp = 0;
  for (auto [delay, text] : intro) {
    stamp += uint64_t(delay) * ticksPerSecond;
    logAt.push_back({stamp, std::string(text)});
  }
  creating.stage++;

  surface.created();
}

void Surface::created() {
  TraceGuard _trace;
  generateCraters();
  game.creating.stage++;

  for (ChunkCoord at : {ChunkCoord{-1, -1}, ChunkCoord{-1, 0}, ChunkCoord{0, -1}, ChunkCoord{0, 0}}) chunkAt(at);
  game.creating.stage++;

  // The hub is always entity 1; moving it indexes it.
  Entity hub = create(1, game.getSpec("hub"));
  hub.move(P2(), fixed(0));
  game.creating.stage++;

  scanTerrain();
  game.creating.stage++;
}

void Surface::loaded(EarlyCraters* early) {
  TraceGuard _trace;
  std::vector<Chunk*> chunks;
  for (Chunk& chunk : pools.chunks.vals()) chunks.push_back(&chunk);

  // Nothing but the world view reads the ground, so the craters and every
  // chunk's terrain are made on the crew while this thread draws the sites,
  // indexes the entities and rebuilds; the ground is whole before the load
  // ends.
  CrewJob ground(&game.crew, [this, &chunks, early] {
    // The seed was restored, so the craters come out as they were made;
    // those started early count only when made for this seed.
    if (early && early->job && early->seed == seed) {
      early->job->wait();
      craterField.noise.reseed(seed);
      craters = std::move(early->craters);
      craterIndex.rebuild(craters);
    } else {
      generateCraters();
    }
    game.loading.stage++;
    constexpr int perBand = 16;
    int bands = int((chunks.size() + perBand - 1) / perBand);
    shareOut(&game.crew, bands, [&](int b) {
      size_t end = std::min(chunks.size(), size_t(b + 1) * perBand);
      for (size_t i = size_t(b) * perBand; i < end; i++) chunks[i]->generateTerrain();
    });
    game.loading.stage++;
  });

  for (Chunk* chunk : chunks) {
    chunk->generateCrystalSite();
    chunk->generateMineSite();
    chunk->generatePitSite();
    rebuild.chunks.insert(Handle<Chunk>(chunk));
  }

  // Each entity once. The standing panels find their neighbours in the
  // wifi rebuild below, all in one scan once every building stands; panels
  // on their way out, which it leaves alone, find theirs here, as they were
  // when saved.
  for (Id id : pools.entities.indicesUsed())
    if (Entity e = find(id)) e.index(Entity::PanelScan::later);
  std::vector<ControlPanel> leaving;
  for (Entity e : pools.controlPanels.keys() | find())
    if (e.hentity->state != Extant) leaving.push_back(e.controlPanel());
  scanAdjacent(*this, leaving);
  game.loading.stage++;

  rebuildBelts();
  game.loading.stage++;

  rebuildBeams();
  game.loading.stage++;

  // Every tower laid its rails with every other standing.
  rebuild.monorails = false;
  rebuild.towersMoved.clear();
  indexes.monorailRoutes.clear();
  indexes.railShapes.clear();
  game.loading.stage++;

  rebuildWifi();
  rebuildCables();
  game.loading.stage++;

  ground.wait();
  scanTerrain();
  game.loading.stage++;
}

void Surface::rebuildBelts() {
  TraceGuard _trace;
  // With no changes listed the incremental rebuild covers the whole moon.
  rebuild.beltsChanged.clear();
  rebuild.beltSegmentsChanged.clear();
  rebuild.beltCellsChanged.clear();
  rebuildBeltsInc();
}
