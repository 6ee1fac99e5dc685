// Building previews: a spec's coloured polygons at a position and direction,
// and a plan's previews member by member.

#include <vector>

#include "content/color.h"
#include "content/spec.h"
#include "foundation/trace.h"
#include "view/draw.h"
#include "view/sprite.h"
#include "view/theme.h"
#include "view/visible.h"
#include "world/plan.h"

namespace {

// The base plates of the building kinds that have one, by role.
void appendBase(const Spec& spec, P2 pos, std::vector<PSprite>& out) {
  fixed w = spec.select.boundingBox().width();
  Box s(pos, w, fixed(0));
  auto plate = [&](const Box& b, uint32_t color) {
    std::array<P2, 8> poly = basePoly(b);
    out.push_back(PSprite{color, std::vector<P2>(poly.begin(), poly.end())});
  };
  auto sprite = [&](SpriteColor c) { return theme.color(c); };
  auto twoPlates = [&](SpriteColor outer) {
    plate(s, sprite(outer));
    // Sprites are painted in list order, so the smaller plate on top leaves the outer colour
    // showing as a border.
    plate(s.grow(fixed(-0.5)), sprite(SpriteColor::StructureBase2));
  };
  // The first matching kind wins, so a spec gets at most one kind of base, and none if nothing
  // here matches.
  if (spec.hub.has) {
    plate(s, sprite(SpriteColor::HubBase));
  } else if (spec.emitter.has || spec.modifier.has) {
    // Half the width less about 0.05: width 1 gives 32768 - 3277 = 29491 raw, a radius of about
    // 0.45.
    fixed r = fixed::from_raw_value(w.raw_value() / 2 - 3277);
    out.push_back(PSprite{sprite(SpriteColor::EmitterBase), Circle(pos, r).outline(36)});
  } else if (spec.crafter.has) {
    twoPlates(SpriteColor::StructureBase);
  } else if (spec.monorailTower.has) {
    twoPlates(SpriteColor::MonorailTowerBase);
  } else if (spec.warehouse.has) {
    twoPlates(SpriteColor::WarehouseBase);
  } else if (spec.wifiTower.has) {
    plate(s, sprite(SpriteColor::WifiBase));
    plate(s.grow(fixed(-0.1)), sprite(SpriteColor::StructureBase2));
  } else if (spec.controlPanel.has) {
    plate(s, sprite(SpriteColor::ControlPanelBase));
    plate(s.grow(fixed(-0.1)), ImGui::ImColorLinear(0x000000ff));
    plate(s.grow(fixed(-0.125)), sprite(SpriteColor::ControlPanelScreen));
  }
}

}  // namespace

std::span<const PSprite> Spec::preview(P2 pos, fixed dir) const {
  TraceGuard _trace;
  // Shared by every call; keeps its capacity for the program's life.
  static std::vector<PSprite> out;
  // The returned span views this vector, so the next call for any spec invalidates it; use or copy
  // the sprites first.
  out.clear();
  appendBase(*this, pos, out);
  fixed angle = radians(dir);
  // One pass per layer puts the components after the base in layer order, whatever order the
  // animation lists them in.
  for (uint32_t layer = 0; layer <= 3; layer++) {
    for (const Animation::Component& c : animation.components) {
      if (c.layer != RenderLayer(layer) || !lod(c.lod)) continue;
      PSprite sprite{theme.color(c.color), {}};
      sprite.points.reserve(size_t(c.shape.count(12)));
      for (P2 p : spriteGenerator(c, fixed(0), pos, angle)) sprite.points.push_back(p);
      out.push_back(std::move(sprite));
    }
  }
  return out;
}

PlanSprites Plan::render(P2 at) const { return PlanSprites{layout(at), 0, {}, 0}; }

// Finds the first member with sprites, starting at member itself. When none is left, member equals
// members.size() and sprites is empty.
void PlanSprites::settle() {
  sprite = 0;
  sprites = {};
  for (; member < members.size(); member++) {
    const Plan::Member& m = members[member];
    sprites = m.spec->preview(m.pos, m.dir);
    if (!sprites.empty()) return;
  }
}

// The position lives in the PlanSprites, not in the iterator, so a second begin restarts a
// traversal already under way.
PlanSprites::Iterator PlanSprites::begin() {
  member = 0;
  settle();
  return Iterator{this};
}

PlanSprites::Iterator& PlanSprites::Iterator::operator++() {
  // The next member is previewed only once this one's sprites are used up, because preview reuses
  // their storage. With members of 2, 0 and 3 sprites, the second increment lands on the third
  // member.
  if (++owner->sprite < owner->sprites.size()) return *this;
  owner->member++;
  owner->settle();
  return *this;
}
