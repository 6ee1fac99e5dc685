// The build input: the straight tower row and the rail checks of planned
// links.

#include "view/build-input.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "content/spec.h"
#include "foundation/trace.h"
#include "world/coord.h"
#include "world/surface.h"

namespace {

// Laid-out members closer than this to a link point are what it links to.
constexpr fixed linkReach = fixed::from_raw_value(16383);

}  // namespace

Result<Plan> straightMonorailLine(Entity linking, Entity target, P2 mouse) {
  TraceGuard _trace;
  const EntityRecord& from = *linking.hentity;
  Handle<Spec> spec = from.spec;
  const P2 l = from.pos;
  const fixed g = from.dir;
  const fixed r = spec->monorailTower.range;

  P2 t = spec->align(mouse);
  fixed d = g;
  if (target) {
    if (&target.spec() != &*spec) return {};
    t = target.hentity->pos;
    d = target.hentity->dir;
  }
  if (Cardinal(d) != Cardinal(g)) return {};
  if (distance(l, t).raw_value() <= 327679) return {};
  const P2 heading = rotate(South, radians(g));
  const P2 toward = normalize(t - l);
  if ((heading.x * toward.x + heading.y * toward.y).raw_value() <= 64881) return {};
  CellCoord cl(l), ct(t);
  bool row = cl.y == ct.y && cl.x != ct.x, column = cl.x == ct.x && cl.y != ct.y;
  if (!row && !column) return {};

  Result<Plan> out{true, Plan{}};
  Plan& plan = out.value;
  plan.checkOverlap = true;
  plan.add(spec, l - mouse, g, nullptr);
  const long long n = static_cast<long long>(floor(distance(l, t) / r));
  P2 p = l;
  for (long long i = 0; i < n; i++) {
    P2 q = spec->align(p + scale(heading, r));
    plan.members.back().links.insert(q - p);
    plan.add(spec, q - mouse, g, nullptr);
    p = q;
  }
  if (distance(p, t).raw_value() > 32768) {
    plan.members.back().links.insert(t - p);
    plan.add(spec, t - mouse, g, nullptr);
  }
  return out;
}

Rail plannedRail(const Surface& surface, Handle<Spec> from, P2 fromPos, fixed fromDir, Handle<Spec> to, P2 toPos,
                 fixed toDir) {
  Rail rail = Spec::towerRail(from, fromPos, fromDir, to, toPos, toDir);
  if (rail.state == Rail::Valid && rail.obstructed(surface)) rail.state = Rail::Obstructed;
  return rail;
}

bool planRailsClear(const Plan& plan, const Surface& surface, P2 at) {
  TraceGuard _trace;
  std::vector<Plan::Member> laid = plan.layout(at);
  for (const Plan::Member& m : laid) {
    if (!m.spec->monorailTower.has) continue;
    for (P2 link : m.links)
      for (const Plan::Member& o : laid)
        if (distance(o.pos, link) <= linkReach &&
            plannedRail(surface, m.spec, m.pos, m.dir, o.spec, o.pos, o.dir).state != Rail::Valid)
          return false;
  }
  return true;
}
