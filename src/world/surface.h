#pragma once
// The world state of the moon: every entity and its per-kind records, the
// chunks, the drawing regions, the spatial indexes, the derived belt, beam,
// monorail and network structures, the crater field, the world's random
// generator and the timing statistics.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/handle.h"
#include "foundation/kvpool.h"
#include "foundation/pool.h"
#include "foundation/rng.h"
#include "foundation/timeseries.h"
#include "foundation/vset.h"
#include "foundation/workers.h"
#include "foundation/zeroed.h"
#include "geometry/geometry2D.h"
#include "machines/belt-query.h"
#include "machines/belt.h"
#include "machines/crafter.h"
#include "machines/dump.h"
#include "machines/emitter.h"
#include "machines/hub.h"
#include "machines/miner.h"
#include "machines/monorail-car.h"
#include "machines/monorail-tower.h"
#include "machines/network.h"
#include "machines/rail-cache.h"
#include "machines/sink.h"
#include "machines/warehouse.h"
#include "machines/wifi-field.h"
#include "machines/wifi-tower.h"
#include "scripting/control-panel.h"
#include "scripting/neighbour-view.h"
#include "world/chunk.h"
#include "world/coord.h"
#include "world/entity.h"
#include "world/limbo.h"
#include "world/opensimplex.h"
#include "world/query.h"
#include "world/terrain.h"

struct Game;

// Where and how big craters are: a noise field and the parameters read with it.
struct CraterField {
  OpenSimplex<fixed> noise;
  int32_t minRadius = 5;
  int32_t maxRadius = 32;
  int32_t octaves = 5;
  // Kept as floats; converted to fixed point where they are used.
  float persistence = 0.9f;
  float scale = 0.7f;
  float threshold = 0.45f;
};

struct Surface {
  // One terrain drawing tile of 1024 x 1024 cells. The pixels live on the
  // heap so that a page of regions in the keyed pool stays small.
  struct Region {
    static constexpr int side = 1024;
    uint32_t texture = 0;  // the graphics layer's texture; 0 for none
    std::unique_ptr<std::array<uint32_t, side * side>> pixels = std::make_unique<std::array<uint32_t, side * side>>();
  };

  struct Pools {
    std::unique_ptr<HubRecord> hub;  // the hub is always entity 1
    kvpool<ChunkCoord, Chunk> chunks;
    Limbo limbo;  // ticks before a destroyed id may be reused
    pool<EntityRecord> entities;  // the slot is the id; slot 0 is the empty record
    kvpool<Id, CrafterRecord> crafters;
    kvpool<Id, MinerRecord> miners;
    kvpool<Id, DumpRecord> dumps;
    kvpool<Id, BeltRecord> belts;
    kvpool<Id, BeltSplitterRecord> beltSplitters;
    kvpool<Id, BeltLauncherRecord> beltLaunchers;
    kvpool<Id, SinkRecord> sinks;
    kvpool<Id, EmitterRecord> emitters;
    kvpool<Id, MonorailTowerRecord> monorailTowers;
    kvpool<Id, MonorailCarRecord> monorailCars;
    kvpool<Id, WarehouseRecord> warehouses;
    kvpool<Id, WifiTowerRecord> wifiTowers;
    kvpool<Id, ControlPanelRecord> controlPanels;

    // Every chunk, limbo entry and record gone; slot 0 holds the empty
    // record again, as in a new surface.
    void clear();
  };

  // Requests to the tick to rebuild derived structures.
  struct Rebuild {
    bool belts = false;
    vset<Id> beltsChanged;
    vset<Handle<BeltSegment>> beltSegmentsChanged;
    // Where those belts stood when they changed, also those since destroyed.
    std::vector<CellCoord> beltCellsChanged;
    std::vector<Id> beltsAffected;
    Box beltRebuildBox;
    bool beams = false;
    bool monorails = false;
    // Towers moved, turned or marked for removal: the rails other towers
    // run into them are laid again.
    vset<Id> towersMoved;
    bool wifi = false;
    // Towers and panels indexed or taken out since the last wifi rebuild;
    // until one has run from nothing, the next starts from nothing.
    vset<Id> wifiChanged;
    bool wifiWhole = true;
    bool cables = false;
    vset<Handle<Chunk>> chunks;  // terrain the world view must paint again
  };

  struct Indexes {
    kvpool<ChunkCoord, vset<Id>> entities;  // per chunk, the entities overlapping it
    std::vector<BeamInstance> beamInstances;
    pool<BeltSegment> beltSegments;
    std::vector<Handle<BeltSegment>> beltSegmentOrder;  // downstream first
    // Derived: the belts of beltSegmentOrder, read straight by the belt
    // pass, grouped into networks that never touch one another's belts,
    // each network's belts in that order, and cut into chunks of whole
    // networks that may move on several threads at once. Made again after a
    // belt rebuild or any creation or destruction (beltPassStale), or when
    // the order was replaced. The pass walks the records alone and turns to
    // the steps for belts with an item.
    std::vector<BeltRecord*> beltPassRecords;
    std::vector<BeltStep> beltPass;
    std::vector<uint32_t> beltPassChunks;  // where each chunk starts, then the end
    bool beltPassStale = true;
    const Handle<BeltSegment>* beltPassOrder = nullptr;
    size_t beltPassOrderSize = 0;
    // The pass under way: open from before the fork until the belts have
    // moved; the chunks taken, from either end, and the chunks moved.
    std::atomic<bool> beltPassOpen{false};
    twoends beltPassNext;
    std::atomic<uint32_t> beltPassDone{0};
    // Derived: the crafters, monorail towers and warehouses of the IO step
    // in its order, grouped so that no two groups share a neighbour, each
    // group in that order, and cut into chunks of whole groups that may
    // trade on several threads at once. Made again after any creation,
    // destruction or scan of a machine's neighbours (ioGroupsStale).
    struct IOMachine {
      enum Kind : uint8_t { Crafter, Tower, Warehouse };
      Id id;
      Kind kind;
      void* record;
    };
    std::vector<IOMachine> ioGroups;
    std::vector<uint32_t> ioGroupChunks;  // where each chunk starts, then the end
    bool ioGroupsStale = true;
    twoends ioGroupNext;
    zeroed<IndexCell> indexCells;  // Game::size squared, row by row
    kvpool<Id, kvpool<Id, std::vector<Id>>> monorailRoutes;
    // Rails laid since the last monorail rebuild, by shape: a load or a
    // batch of relinks searches each shape once.
    RailCache railShapes;
    // Buildings and cells looked at by panels' neighbour scans, for tests.
    uint64_t panelScanVisits = 0;
    std::deque<WifiNetwork> wifiNetworks;
    WifiField wifiField;
    std::deque<CableNetwork> cableNetworks;
    std::vector<Handle<Chunk>> pitChunks;
    std::vector<Handle<Chunk>> mineChunks;
    std::vector<Handle<Chunk>> crystalChunks;
  };

  // Performance-counter ticks: the render series per drawn frame, the update
  // series per tick.
  struct Stats {
    TimeSeries<uint64_t> renderFrame, renderChunks, renderRegionRebuild, renderEntities, renderEntitiesBelts,
        renderEntitiesStructures, renderEntitiesIcons1, renderEntitiesScreensavers, renderEntitiesMechanisms,
        renderEntitiesEffects, renderEntitiesRails, renderEntitiesCables, renderEntitiesIcons2, renderEntitiesCars,
        renderEntitiesWifi, renderBeams;
    TimeSeries<uint64_t> updateLimbo, updateChunkJobs, updateRebuildBelts, updateRebuildBeams,
        updateRebuildMonorails, updateRebuildWifi, updateRebuildCables, updateChunks, updateIO, updateHub,
        updateSinks, updateMiners, updateDumps, updateBelts, updateEmitters, updateCrafters, updateMonorailTowers,
        updateMonorailCars, updateWarehouses, updateWifiTowers, updateControlPanels, updateWifiNetworks,
        updateCableNetworks, updateRemoving;

    // The render series, then the update series, each in declaration order.
    template <typename F>
    void eachRender(F&& f) {
      for (TimeSeries<uint64_t>* s :
           {&renderFrame, &renderChunks, &renderRegionRebuild, &renderEntities, &renderEntitiesBelts,
            &renderEntitiesStructures, &renderEntitiesIcons1, &renderEntitiesScreensavers,
            &renderEntitiesMechanisms, &renderEntitiesEffects, &renderEntitiesRails, &renderEntitiesCables,
            &renderEntitiesIcons2, &renderEntitiesCars, &renderEntitiesWifi, &renderBeams})
        f(*s);
    }
    template <typename F>
    void eachUpdate(F&& f) {
      for (TimeSeries<uint64_t>* s :
           {&updateLimbo, &updateChunkJobs, &updateRebuildBelts, &updateRebuildBeams, &updateRebuildMonorails,
            &updateRebuildWifi, &updateRebuildCables, &updateChunks, &updateIO, &updateHub, &updateSinks,
            &updateMiners, &updateDumps, &updateBelts, &updateEmitters, &updateCrafters, &updateMonorailTowers,
            &updateMonorailCars, &updateWarehouses, &updateWifiTowers, &updateControlPanels,
            &updateWifiNetworks, &updateCableNetworks, &updateRemoving})
        f(*s);
    }
    template <typename F>
    void each(F&& f) {
      eachRender(f);
      eachUpdate(f);
    }
  };

  Game& game;
  vset<Id> removing;  // marked for removal this tick
  Pools pools;
  Rebuild rebuild;
  Indexes indexes;
  NeighbourView panelView;  // what panels read of moving neighbours during a tick
  int64_t seed;
  std::vector<ChunkCoord> chunkJobs;  // waiting to be generated, oldest first
  kvpool<RegionCoord, Region> regions;
  std::vector<Circle> craters;
  prng rng;
  CraterField craterField;
  CraterIndex craterIndex;  // craters by the chunks they reach; generateCraters rebuilds it
  Stats stats;

  Surface(Game& g, int64_t seed);
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  // The entity of an id. The record part is empty for 0, for ids beyond the
  // pool and for free slots; liveness is the Entity's own test.
  Entity find(Id id) const {
    Surface* self = const_cast<Surface*>(this);
    EntityRecord* r = id != 0 && pools.entities.has(id) ? &self->pools.entities[id] : nullptr;
    return Entity{Handle<Surface>(self), Handle<EntityRecord>(r)};
  }
  // ids | find(): the live entities among the ids, lazily, in the ids' order.
  query_detail::FindIds find() const { return {this}; }

  // The chunk at a coordinate, made and generated first when missing.
  Chunk& chunkAt(ChunkCoord at);
  // Rebuilds the craters of the whole moon from the seed, sharing the work
  // with the crew when one is given.
  void generateCraters();
  void generateCraters(workers* crew);
  // Starts the craters of that seed on the crew, into `early`. The job reads
  // copies and the moon only, so the surface may be restored meanwhile.
  void startCraters(EarlyCraters& early, int64_t savedSeed) const;
  // Queues the moon's missing chunks, nearest first.
  void scanTerrain();

  // A new entity of the spec at the lowest free id out of limbo, unplaced:
  // at the origin and in no index until it is moved.
  Entity create(const Spec& spec);
  // The same at exactly that id, growing the pool; the slot must be free.
  Entity create(Id id, const Spec& spec);
  // Unindexes a live entity, erases its records and puts its id in limbo.
  void destroy(Entity entity);
  // One tick of limbo: ids whose countdown runs out may be handed out again.
  void updateLimbo();
  // Destroys the entities marked for removal this tick.
  void updateRemoving();

  // The machines trade items with their belts: the hub, miners and dumps,
  // then crafters, monorail towers and warehouses, each in ascending id.
  void updateIO();
  // The belts in the index cells under the shape, row by row, whatever their state.
  BeltQuery queryBelts(const Shape& shape) const;
  // The belt on a grid cell whatever its state; empty when there is none.
  Entity beltAt(CellCoord c) const;

  // The index-grid entry of a cell, or null outside the grid.
  const IndexCell* indexCell(CellCoord c) const;

  ChunkQuery queryChunks(const Shape& shape) const;
  EntityQuery queryEntities(const Shape& shape) const;
  ControlPanelQuery queryControlPanels(const Shape& shape) const;
  IndexCellQuery queryIndexCells(const Shape& shape) const;
  IndexEntityQuery queryIndexEntities(const Shape& shape) const;
  CraterQuery queryCraters(const Shape& shape) const;
  CrystalSiteQuery queryCrystalSites(const Shape& shape) const;
  MineSiteQuery queryMineSites(const Shape& shape) const;
  PitSiteQuery queryPitSites(const Shape& shape) const;

  // The belt or modifier on the point's cell, else the first entity in a
  // 0.1-unit box round it, else an empty Entity.
  Entity entityAt(const P2& pos) const;
  // The first entity of that very spec in a 0.1-unit box round the point,
  // when the spec links (monorail towers, control panels); else empty.
  Entity linkableAt(Handle<Spec> spec, const P2& pos) const;

  // The Extant monorail towers of that name, in ascending id.
  std::vector<MonorailTower> monorailTowersByName(const std::string& name) const;

  // Whether a building of this outline may stand here: on generated ground,
  // inside the moon, and over nothing but cars.
  bool fits(const Shape& shape) const;

  // --- the tick, a new world, a reload ---------------------------------------

  // The world's part of a tick: every phase in a fixed order, each timed
  // into its series; in the parallel part this thread runs job A and then
  // moves belts, while the game's crew runs job B and moves belts too.
  void update();
  // The surface's part of a new world: craters, the four chunks round the
  // origin, the hub at the origin, the scan for the rest.
  void created();
  // After a save's entities and records are restored: regenerates what a
  // save does not hold, indexes every entity and rebuilds the derived
  // structures. Craters started early for the surface's seed are taken
  // rather than made again.
  void loaded(EarlyCraters* early = nullptr);
  // One frame of the world view and the world input, between two ticks.
  // Defined by the GUI library (view/render.cpp); the simulation never calls it.
  void render();
  // Repaints the chunks waiting in rebuild.chunks into their regions,
  // replaces those regions' textures and lists the chunks with sites again.
  // Defined by the GUI library (view/regions.cpp), main thread only.
  void rebuildRegions();

  // Every belt segment from scratch.
  void rebuildBelts();

  // The derived structures the machines own; each clears its own flag.
  void rebuildBeltsInc();
  void rebuildBeams();
  // Lays again every rail into a tower of rebuild.towersMoved, as the other
  // tower's relink would, and empties the set.
  void relinkMoved();
  void rebuildWifi();
  void rebuildCables();
  // The machine steps of the tick's parallel part: job A, job B, the belts.
  void updateMiners();
  void updateCrafters();
  void updateWifiTowers();
  void updateControlPanels();
  void updateMonorailTowers();
  void updateMonorailCars();
  // The belt pass: every belt in segment order, network by network. The
  // tick opens it before the fork; the jobs help with what is left once
  // their own steps are done, and updateBelts, on the tick's thread, moves
  // the rest and returns when every belt has moved. Called alone it opens
  // the pass itself.
  void openBeltPass();
  void helpBelts();
  void updateBelts();

  // During a tick's parallel part (fork to join) the entity pool and the
  // chunk index are read-only: job A and the belt pass make no structural
  // changes, and job B makes, moves and removes its cars only through the
  // three calls below, which the tick's thread applies in order after the
  // join. Job B sees its own edits from the next tick on.
  struct Deferred {
    enum class Kind : uint8_t { Create, Move, Remove };
    struct Edit {
      Kind kind = Kind::Create;
      Id id = 0;
      Handle<Spec> spec;
      P2 pos;
      fixed dir;
      std::function<void(Entity)> init;
    };
    std::vector<Edit> edits;  // in the order they were asked for
    vset<Id> reserved;        // ids handed out for creations not yet made
  };
  Deferred deferred;

  // The id the entity will have, chosen as create(spec) would choose it once
  // the earlier creations are made. init fills the new entity's records (and
  // may set its position) before it is indexed.
  Id createLater(const Spec& spec, std::function<void(Entity)> init = {});
  void moveLater(Id id, const P2& pos, fixed dir);
  void removeLater(Id id);
  // Makes the queued edits in order, then forgets them.
  void applyDeferred();

  // Extra work inside the parallel part, after each part's own steps: jobA
  // on the tick's thread before it moves belts, jobB on the crew, belts on
  // the tick's thread after the pass; each keeps to the rules of the part
  // it joins. phase hears each phase the tick's thread enters. For the
  // debug tools and the tests.
  struct TickHooks {
    std::function<void()> jobA;
    std::function<void()> jobB;
    std::function<void()> belts;
    std::function<void(std::string_view)> phase;
  };
  TickHooks hooks;
};

// --- the calls of the views' pieces ---------------------------------------

inline Entity query_detail::FindIn::operator()(Id id) const { return surface->find(id); }

inline Chunk* query_detail::ChunkIn::operator()(ChunkCoord c) const {
  return const_cast<Chunk*>(surface->pools.chunks.find(c));
}
