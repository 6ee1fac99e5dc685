#include "world/plan.h"

#include <utility>

#include "content/game.h"
#include "content/spec.h"
#include "foundation/trace.h"
#include "machines/monorail-tower.h"
#include "machines/rail.h"
#include "scripting/control-panel.h"
#include "world/config.h"
#include "world/surface.h"

namespace {

// Entities within this distance of a member's position repeat it.
constexpr fixed repeatReach = fixed::from_raw_value(6553);

Shape memberShape(const Plan::Member& m) { return m.spec->rotmov(m.spec->select, m.pos, m.dir); }

// An offset turned by the plan's direction. Quarter turns are exact, so
// offsets that sit on the grid stay on it; any other angle goes through
// radians.
P2 turn(P2 p, fixed degrees) {
  constexpr long long quarter = 90 * fixed::one_raw;
  long long raw = degrees.raw_value();
  if (raw % quarter != 0) return rotate(p, radians(degrees));
  switch ((raw / quarter % 4 + 4) % 4) {
    case 1: return P2(-p.y, p.x);
    case 2: return -p;
    case 3: return P2(p.y, -p.x);
    default: return p;
  }
}

} // namespace

void Plan::add(Handle<Spec> spec, P2 pos, fixed d, nlohmann::json cfg) {
  members.push_back(Member{spec, pos, d, std::move(cfg), {}, 0, members.size()});
}

void Plan::clear() {
  members.clear();
  dir = fixed(0);
}

P2 Plan::origin(P2 at) const {
  if (members.empty()) return at;
  // The first member snaps as it would alone and the others keep their
  // offsets from it. Snapping each member on its own would let two
  // neighbours round towards each other and overlap.
  P2 first = turn(members[0].pos, dir) + at;
  return at + (members[0].spec->align(first) - first);
}

Plan::Member Plan::layoutMember(const Member& member, P2 origin, bool& snapped) const {
  const Spec& spec = *member.spec;
  P2 rigid = turn(member.pos, dir) + origin;
  Member out;
  out.spec = member.spec;
  out.pos = spec.align(rigid);
  snapped = snapped || out.pos != rigid;
  out.dir = spec.orient(dir + member.dir);
  // Links hang off the snapped position, so they follow the building.
  for (P2 link : member.links) out.links.insert(turn(link, dir) + out.pos);
  out.cfg = member.cfg;
  out.index = member.index;
  return out;
}

std::vector<Plan::Member> Plan::layoutAt(P2 at, bool& snapped) const {
  P2 o = origin(at);
  std::vector<Member> out;
  out.reserve(members.size());
  for (const Member& m : members) out.push_back(layoutMember(m, o, snapped));
  return out;
}

std::vector<Plan::Member> Plan::layout(P2 at) const {
  TraceGuard _trace;
  bool snapped = false;
  return layoutAt(at, snapped);
}

Plan::Laid Plan::layoutShaped(P2 at) const {
  Laid laid;
  bool snapped = false;
  laid.members = layoutAt(at, snapped);
  // A member off its grid relative to the first one had to snap on its own
  // and may have moved into a neighbour, so such a plan is checked member
  // against member too.
  if (checkOverlap || snapped) {
    laid.shrunk.reserve(laid.members.size());
    for (const Member& m : laid.members) laid.shrunk.push_back(memberShape(m).grow(fixed(-0.1)));
  }
  return laid;
}

bool Plan::fits(Handle<Surface> surface, P2 at) const {
  TraceGuard _trace;
  Laid laid = layoutShaped(at);
  for (const Member& m : laid.members)
    if (!memberFits(m, laid, *surface)) return false;
  return true;
}

bool Plan::layoutMemberFits(const Member& laidOut, Handle<Surface> surface, P2 at) const {
  TraceGuard _trace;
  return memberFits(laidOut, layoutShaped(at), *surface);
}

Entity Plan::layoutMemberOverlays(const Member& laidOut, Handle<Surface> surface) const {
  TraceGuard _trace;
  const Spec* spec = &*laidOut.spec;
  for (Entity e : surface->queryEntities(memberShape(laidOut).grow(fixed(-0.01)))) {
    const EntityRecord& r = *e.hentity;
    if (&e.spec() == spec && distance(r.pos, laidOut.pos) <= repeatReach && r.dir == laidOut.dir) return e;
  }
  return Entity();
}

bool Plan::memberFits(const Member& m, const Laid& laid, Surface& surface) const {
  const Spec& spec = *m.spec;
  Shape shape = memberShape(m);

  for (size_t i = 0; i < laid.shrunk.size(); i++)
    if (laid.members[i].index != m.index && overlaps(shape, laid.shrunk[i])) return false;

  // Laying a building over its own twin only replaces its settings.
  if (layoutMemberOverlays(m, Handle<Surface>(surface))) return true;

  if (!surface.fits(shape)) return false;

  // Emitters, miners and dumps stand exactly on their sites.
  Shape near = Shape(Circle(m.pos, fixed(1)));
  auto onSite = [&](auto&& sites) {
    for (const auto& site : sites)
      if (site.pos == m.pos) return true;
    return false;
  };
  if (spec.emitter.has && !onSite(surface.queryCrystalSites(near))) return false;
  if (spec.miner.has && !onSite(surface.queryMineSites(near))) return false;
  if (spec.dump.has && !onSite(surface.queryPitSites(near))) return false;

  if (spec.monorailTower.has) {
    for (Entity e : surface.queryEntities(Shape(Circle(shape.centroid(), fixed(50))))) {
      if (e.hentity->state != Extant || !e.spec().monorailTower.has) continue;
      for (const Rail& rail : e.monorailTower().record->rails.vals())
        if (rail.wouldBeObstructed(shape)) return false;
    }
  }
  return true;
}

void Plan::place(Handle<Surface> surface, P2 at) {
  TraceGuard _trace;
  Laid shaped = layoutShaped(at);
  // All or nothing: every member is tested before anything is built.
  for (const Member& m : shaped.members)
    if (!memberFits(m, shaped, *surface)) return;
  // A refused configuration throws before any member is built.
  for (const Member& m : shaped.members) checkConfig(*m.spec, surface->game, m.cfg);

  std::vector<Member>& laid = shaped.members;
  for (Member& m : laid) {
    Entity e = layoutMemberOverlays(m, surface);
    // A twin on its way out is kept rather than lost at the end of the tick.
    if (e) e.cancelRemoval();
    if (!e) {
      e = surface->create(*m.spec);
      e.move(m.pos, m.dir);
    }
    e.config(m.cfg);
    m.id = e.hentity->id;
  }

  // Links only once every member stands. A link is made to the building of
  // the member's own type at the point, never to a car passing over it.
  for (Member& m : laid) {
    Entity e = surface->find(m.id);
    if (!e || &e.spec() != &*m.spec) continue;
    auto each = [&](auto&& link) {
      for (P2 p : m.links)
        if (Entity other = surface->linkableAt(m.spec, p)) link(other);
    };
    if (m.spec->monorailTower.has) each([&](Entity other) { e.monorailTower().link(other); });
    if (m.spec->controlPanel.has) each([&](Entity other) { e.controlPanel().link(other); });
  }
}

bool Surface::fits(const Shape& shape) const {
  TraceGuard _trace;
  Shape t = shape.grow(fixed(-0.01));

  // Only where the world has been generated.
  bool first = true;
  ChunkCoord last;
  for (CellCoord c : queryCellCoords(t)) {
    ChunkCoord at = c.chunkCoord();
    if (!first && at == last) continue;
    if (!pools.chunks.has(at)) return false;
    first = false;
    last = at;
  }

  Shape moon(game.moon);
  for (int i = 0, n = t.count(12); i < n; i++)
    if (!contains(moon, t.index(i, 12))) return false;

  // Only cars (layer 1) may stand in the way.
  for (Entity e : queryEntities(t))
    if (e.spec().layer == 0) return false;
  return true;
}
