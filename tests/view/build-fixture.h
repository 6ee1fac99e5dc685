#pragma once
// A new game with generated ground round the origin, for the build input:
// buildings placed by spec name, and frames of the real input driven by
// synthetic keys and mouse buttons.

#include <gtest/gtest.h>

#include <initializer_list>

#include "world-view-fixture.h"

struct BuildTest : NewGameGui {
  void SetUp() override {
    NewGameGui::SetUp();
    g->moon = Circle(P2(), fixed(300));
    for (int y = -4; y <= 4; y++)
      for (int x = -4; x <= 4; x++) {
        ChunkCoord c{int16_t(x), int16_t(y)};
        s->pools.chunks.emplace(c, *s, c);
      }
  }

  static P2 pt(double x, double y) { return P2(fixed(x), fixed(y)); }
  Handle<Spec> spec(const char* name) { return Handle<Spec>(g->getSpec(name)); }

  // Live entities of a spec, in id order.
  std::vector<Entity> all(const char* name) {
    std::vector<Entity> out;
    const Spec* want = &g->getSpec(name);
    for (Id id = 1; id < s->pools.entities.size(); id++)
      if (Entity e = s->find(id); e && &e.spec() == want && e.hentity->state == Extant) out.push_back(e);
    return out;
  }
};
