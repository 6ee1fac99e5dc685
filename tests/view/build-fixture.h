#pragma once
// A new game with generated ground round the origin, for the build input:
// buildings placed by spec name, and frames of the real input driven by
// synthetic keys and mouse buttons.

#include <gtest/gtest.h>

#include <initializer_list>

#include "content/game.h"
#include "content/new-game.h"
#include "content/spec.h"
#include "shell/gui-fixture.h"
#include "world/surface.h"

struct BuildTest : HeadlessGui {
  Game* g = nullptr;
  Surface* s = nullptr;

  void SetUp() override {
    HeadlessGui::SetUp();
    g = &newGame();
    s = &g->surface;
    g->moon = Circle(P2(), fixed(300));
    for (int y = -4; y <= 4; y++)
      for (int x = -4; x <= 4; x++) {
        ChunkCoord c{int16_t(x), int16_t(y)};
        s->pools.chunks.emplace(c, *s, c);
      }
  }
  void TearDown() override {
    game.reset();
    HeadlessGui::TearDown();
  }

  static P2 pt(double x, double y) { return P2(fixed(x), fixed(y)); }
  Handle<Spec> spec(const char* name) { return Handle<Spec>(g->getSpec(name)); }

  Entity place(const char* name, double x, double y, double dir = 0) {
    Entity e = s->create(g->getSpec(name));
    e.move(pt(x, y), fixed(dir));
    return e;
  }
  static Id idOf(Entity e) { return e.hentity->id; }

  // Live entities of a spec, in id order.
  std::vector<Entity> all(const char* name) {
    std::vector<Entity> out;
    const Spec* want = &g->getSpec(name);
    for (Id id = 1; id < s->pools.entities.size(); id++)
      if (Entity e = s->find(id); e && &e.spec() == want && e.hentity->state == Extant) out.push_back(e);
    return out;
  }
};
