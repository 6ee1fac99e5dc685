#include "world/coord.h"

#include <ostream>
#include <stdexcept>

#include "content/game.h"
#include "foundation/trace.h"

namespace {

P2 at(long long x, long long y) { return P2(fixed(x), fixed(y)); }

// Shrinks the box by just under 0.01 on every side, then tests its corners
// strictly inside the moon, stopping at the first one outside.
bool insideMoon(const Box& b, const Circle& moon) {
  Box s = b.grow(fixed::from_raw_value(-655));
  const Shape m(moon);
  return contains(m, P2(s.min.x, s.min.y)) && contains(m, P2(s.max.x, s.min.y)) &&
         contains(m, P2(s.min.x, s.max.y)) && contains(m, P2(s.max.x, s.max.y));
}

// The current game's moon; outside a game (tools, tests) the moon every game
// builds: centred on the origin, radius 1000.
const Circle& currentMoon() {
  static const Circle standard(P2(), fixed(1000));
  return game ? game->moon : standard;
}

} // namespace

Box CellCoord::box() const { return Box(at(x, y), at(x + 1ll, y + 1ll)); }

bool CellCoord::onMoon() const { return onMoon(currentMoon()); }
bool CellCoord::onMoon(const Circle& moon) const { return insideMoon(box(), moon); }

Box ChunkCoord::box() const { return Box(at(32ll * x, 32ll * y), at(32ll * x + 32, 32ll * y + 32)); }
P2 ChunkCoord::centroid() const { return at(32ll * x + 16, 32ll * y + 16); }

bool ChunkCoord::onMoon() const { return onMoon(currentMoon()); }
bool ChunkCoord::onMoon(const Circle& moon) const { return insideMoon(box(), moon); }

Box RegionCoord::box() const { return Box(at(1024ll * x, 1024ll * y), at(1024ll * x + 1024, 1024ll * y + 1024)); }
P2 RegionCoord::centroid() const { return at(1024ll * x + 512, 1024ll * y + 512); }

CellCoord add(CellCoord c, Cardinal d) {
  switch (d.value) {
  case 0: return {c.x, c.y + 1};
  case 1: return {c.x - 1, c.y};
  case 2: return {c.x, c.y - 1};
  case 3: return {c.x + 1, c.y};
  }
  throw std::runtime_error(stackTrace());
}

std::ostream& operator<<(std::ostream& os, CellCoord c) { return os << c.x << ',' << c.y; }
std::ostream& operator<<(std::ostream& os, ChunkCoord c) { return os << c.x << ',' << c.y; }
std::ostream& operator<<(std::ostream& os, RegionCoord c) { return os << c.x << ',' << c.y; }
