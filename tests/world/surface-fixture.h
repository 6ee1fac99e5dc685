#pragma once
// A game with one surface and a few building types, and a way to stand an
// entity in the surface's pools and indexes by hand.

#include <gtest/gtest.h>

#include <vector>

#include "content/game.h"
#include "content/spec.h"
#include "geometry/geometry-test-util.h"
#include "world/surface.h"

inline fixed fx(double v) { return fixed(v); }
inline Shape box(double x0, double y0, double x1, double y1) { return Shape(Box(pt(x0, y0), pt(x1, y1))); }

// Building a surface zeroes its whole index grid, so a suite shares one and
// each test leaves it as it found it.
struct SurfaceTest : ::testing::Test {
  static inline Game* game = nullptr;
  static inline Surface* shared = nullptr;
  static void SetUpTestSuite() {
    game = new Game;
    shared = new Surface(*game, 42);
  }
  static void TearDownTestSuite() {
    delete shared;
    delete game;
  }

  Surface& surface = *shared;
  std::vector<CellCoord> touched;
  Spec block;   // a 1 x 1 building
  Spec wide;    // 4 x 4, across chunk borders where placed so
  Spec panel;   // control panel
  Spec tower;   // monorail tower
  Spec tower2;  // a second tower type
  Spec belt;

  SurfaceTest() {
    for (Spec* s : {&block, &panel, &tower, &tower2, &belt}) s->select = box(-0.5, -0.5, 0.5, 0.5);
    wide.select = box(-2, -2, 2, 2);
    block.name = "block";
    wide.name = "wide";
    panel.name = "panel";
    panel.controlPanel.has = true;
    tower.name = "tower";
    tower.monorailTower.has = true;
    tower2.name = "tower2";
    tower2.monorailTower.has = true;
    belt.name = "belt";
    belt.belt.has = true;
  }

  void TearDown() override {
    surface.pools.clear();
    surface.removing.clear();
    surface.rebuild = Surface::Rebuild();
    surface.indexes.entities.clear();
    surface.regions.clear();
    surface.craters.clear();
    for (CellCoord c : touched) *const_cast<IndexCell*>(surface.indexCell(c)) = IndexCell();
  }

  void setCell(CellCoord c, Id id) {
    touched.push_back(c);
    const_cast<IndexCell*>(surface.indexCell(c))->entityId = id;
  }

  EntityRecord& record(Id id, Spec* spec, P2 pos) {
    EntityRecord& r = surface.pools.entities.emplace_at(id);
    r.id = id;
    r.spec = Handle<Spec>(spec);
    r.pos = pos;
    return r;
  }

  // Listed under the chunks its shape overlaps; belts also in their cell.
  Entity place(Id id, Spec& spec, P2 pos) {
    record(id, &spec, pos);
    Entity e = surface.find(id);
    for (ChunkCoord c : queryChunkCoords(e.shape())) surface.indexes.entities[c].insert(id);
    if (spec.belt.has && surface.indexCell(CellCoord(pos))) setCell(CellCoord(pos), id);
    return e;
  }

  template <typename R>
  static std::vector<Id> ids(R&& entities) {
    std::vector<Id> out;
    for (Entity e : entities) out.push_back(e.hentity->id);
    return out;
  }
};
