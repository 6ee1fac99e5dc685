#pragma once
// Crafters and miners that receive beams, and a hand to light the cells
// under a building.

#include "world/machine-fixture.h"

struct WorkTest : MachineTest {
  Spec litCrafter;  // 3 x 3, receives beams
  Spec litMiner;    // 3 x 3, receives beams

  WorkTest() {
    litCrafter = crafter;
    litCrafter.name = "lit-crafter";
    litCrafter.plasmatic.has = true;
    litMiner = minerSpec;
    litMiner.name = "lit-miner";
    litMiner.plasmatic.has = true;
  }

  void TearDown() override {
    surface.game.goals.clear();
    surface.game.current = 0;
    MachineTest::TearDown();
  }

  // Sets the cells under a 3 x 3 building to exactly these colours.
  void light(const Entity& e, std::initializer_list<Beam> beams) {
    CellCoord at(e.hentity->pos);
    for (int y = at.y - 1; y <= at.y + 1; y++)
      for (int x = at.x - 1; x <= at.x + 1; x++) {
        touched.push_back(CellCoord(x, y));
        BeamSet& cell = const_cast<IndexCell*>(surface.indexCell(CellCoord(x, y)))->beams;
        cell = BeamSet{};
        for (Beam b : beams) cell.set(b);
      }
  }
};
