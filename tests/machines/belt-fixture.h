#pragma once
// Belts laid through the real indexing step over the shared surface, the
// rebuild and the belt pass run as the tick runs them, and a tear-down
// that also drops the segments.

#include <vector>

#include "world/machine-fixture.h"

// Belt directions in degrees: South, West, North, East.
constexpr double S = 0, W = 90, N = 180, E = 270;

struct BeltTest : MachineTest {
  Spec catcher;

  BeltTest() {
    catcher = belt;
    catcher.name = "catcher";
    catcher.belt.catcher = true;
  }

  void TearDown() override {
    surface.indexes.beltSegments.clear();
    surface.indexes.beltSegmentOrder.clear();
    MachineTest::TearDown();
  }

  // A belt of the spec in cell (x, y), placed and indexed as the build tool does.
  Entity lay(Id id, int x, int y, double dir, Spec* spec = nullptr) {
    Entity e = surface.create(id, spec ? *spec : belt);
    e.hentity->pos = pt(x + 0.5, y + 0.5);
    e.hentity->dir = fixed(dir);
    e.index();
    return e;
  }
  // A run of belts from (x, y) heading dir, ids counting up from id.
  void run(Id id, int x, int y, double dir, int n) {
    CellCoord at(x, y);
    for (int i = 0; i < n; ++i) {
      lay(id + Id(i), at.x, at.y, dir);
      at = add(at, Cardinal(fixed(dir)));
    }
  }

  void rebuild() {
    if (surface.rebuild.belts) surface.rebuildBeltsInc();
  }
  // The tick's belt work: a rebuild when one is due, then one belt pass.
  void tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      rebuild();
      surface.updateBelts();
    }
  }

  BeltRecord& rec(Id id) { return *surface.find(id).belt().record; }
  BeltSplitterRecord& split(Id id) { return *surface.find(id).beltSplitter().record; }
  BeltLauncherRecord& launch(Id id) { return *surface.find(id).beltLauncher().record; }
  void carry(Id id, Item& item, double offset = 0) {
    rec(id).item = Handle<Item>(&item);
    rec(id).offset = fixed(offset);
  }
  bool holds(Id id, Item& item) { return rec(id).item == Handle<Item>(&item); }

  // The segments in processing order, each as its ids, head first.
  std::vector<std::vector<Id>> order() {
    std::vector<std::vector<Id>> out;
    for (const Handle<BeltSegment>& s : surface.indexes.beltSegmentOrder) out.push_back(s->ids);
    return out;
  }
  std::vector<Id> idsOf(Id belt) { return rec(belt).segment->ids; }
};
