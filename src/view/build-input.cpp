// The build input: the dispatch chain of placing, linking, picking, turning
// and removing, the straight tower row, the box selection, the clipboard and
// the copied building settings.

#include "view/build-input.h"

#include <algorithm>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/game.h"
#include "content/spec.h"
#include "foundation/print.h"
#include "foundation/trace.h"
#include "machines/monorail-tower.h"
#include "scripting/control-panel.h"
#include "shell/keys.h"
#include "shell/ui.h"
#include "view/draw.h"
#include "view/projection.h"
#include "view/render.h"
#include "view/theme.h"
#include "windows/windows.h"
#include "world/coord.h"
#include "world/surface.h"

// Turns one frame's mouse and keys into changes to the surface, the plan in hand, the selection
// and the link being drawn. buildInput reads the input into a Chain, whose run() tries the general
// commands first and then hands over to one mode: placing, box selection, selection commands or
// hovering. The modes share their state through Game, where a non-empty plan outranks an active
// box, and that outranks a selection. Turning and most removals are postponed through the Frame,
// while placing, linking and cutting act at once. The functions before the Chain work out tower
// rows and rails, and those after it copy and draw the selection.
Result<Plan> straightMonorailLine(Entity linking, Entity target, P2 mouse) {
  TraceGuard _trace;
  const EntityRecord& from = *linking.hentity;
  Handle<Spec> spec = from.spec;
  const P2 l = from.pos;
  const fixed g = from.dir;
  const fixed r = spec->monorailTower.range;

  // Without a target the row ends at the aligned pointer and keeps the first tower's direction.
  // With one, it ends exactly on the target, which must be of the same spec.
  P2 t = spec->align(mouse);
  fixed d = g;
  if (target) {
    if (&target.spec() != &*spec) return {};
    t = target.hentity->pos;
    d = target.hentity->dir;
  }
  if (Cardinal(d) != Cardinal(g)) return {};
  // Compared as raw fixed values, bounds included: a distance equal to the limit is still refused.
  // It also keeps normalize below from getting a zero vector.
  if (distance(l, t).raw_value() <= 327679) return {};
  const P2 heading = rotate(South, radians(g));
  const P2 toward = normalize(t - l);
  // The dot product of two unit vectors nears 1 only when the end lies straight ahead; an end
  // behind the tower gives a negative value.
  if ((heading.x * toward.x + heading.y * toward.y).raw_value() <= 64881) return {};
  CellCoord cl(l), ct(t);
  // The angle test lets a slight slant through; this one demands a shared row or column of cells.
  bool row = cl.y == ct.y && cl.x != ct.x, column = cl.x == ct.x && cl.y != ct.y;
  if (!row && !column) return {};

  Result<Plan> out{true, Plan{}};
  Plan& plan = out.value;
  plan.checkOverlap = true;
  // Positions are stored relative to the pointer, so laying the plan out at the same mouse gives
  // back world positions. Member 0 is the existing tower, and towerLink counts on that.
  plan.add(spec, l - mouse, g, nullptr);
  // Whole ranges that fit. With a range of 10 and a distance of 25, n is 2: towers go at 10 and 20
  // and a last one at 25. At a distance of 20 the second lands on the end and none is added.
  const long long n = static_cast<long long>(floor(distance(l, t) / r));
  P2 p = l;
  for (long long i = 0; i < n; i++) {
    P2 q = spec->align(p + scale(heading, r));
    // The link is added before the next member, while back() is still the tower it starts from. It
    // is kept as an offset, not an id, since the new towers do not exist yet.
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

// Obstruction is tested only on a rail that is otherwise valid, so an earlier reason for refusal
// is kept in its state.
Rail plannedRail(const Surface& surface, Handle<Spec> from, P2 fromPos, fixed fromDir, Handle<Spec> to, P2 toPos,
                 fixed toDir) {
  Rail rail = Spec::towerRail(from, fromPos, fromDir, to, toPos, toDir);
  if (rail.state == Rail::Valid && rail.obstructed(surface)) rail.state = Rail::Obstructed;
  return rail;
}

// Lays the plan out at the given point and tests the rail of each link between its towers. Other
// members are passed over, so a plan without towers is clear.
bool planRailsClear(const Plan& plan, const Surface& surface, P2 at) {
  TraceGuard _trace;
  std::vector<Plan::Member> laid = plan.layout(at);
  bool clear = true;
  for (const Plan::Member& m : laid) {
    if (!m.spec->monorailTower.has) continue;
    forEachLinked(m, laid, [&](const Plan::Member& o) {
      if (plannedRail(surface, m.spec, m.pos, m.dir, o.spec, o.pos, o.dir).state != Rail::Valid) clear = false;
    });
  }
  return clear;
}

// With nothing hovered the target is the plan's first member as laid out at the pointer, so the
// plan must not be empty then. A hovered building counts with its own position and direction,
// wherever over it the pointer is.
Plan::Member railTarget(const Plan& plan, Entity hovering, P2 mouse) {
  if (!hovering) return plan.layout(mouse).front();
  const EntityRecord& h = *hovering.hentity;
  Plan::Member to;
  to.spec = h.spec;
  to.pos = h.pos;
  to.dir = h.dir;
  return to;
}

// The clipboard and the copied settings are left alone, so both outlast a reset. A linking id of 0
// means no link is being drawn.
void resetBuild(Game& g) {
  g.plan.members.clear();
  g.plan.dir = fixed(0);
  g.selected.clear();
  g.selecting.active = false;
  g.linking = 0;
}

namespace {

// This frame's keys and buttons, read once through the key layer.
struct Input {
  bool plain = false;    // no Control, Shift or Alt
  bool control = false;  // left Control alone
  bool leftReleased = false, rightReleased = false, leftClicked = false;
  bool leftHeld = false, rightHeld = false, leftDragging = false;

  static Input read() {
    Input in;
    in.plain = ImGui::NoModKeys();
    in.control = ImGui::OnlyModKey(SDL_SCANCODE_LCTRL);
    in.leftReleased = ImGui::IsMouseReleased(ImGuiMouseButton_Left);
    in.rightReleased = ImGui::IsMouseReleased(ImGuiMouseButton_Right);
    // The false turns off repeats, so a button held down counts as one click.
    in.leftClicked = ImGui::IsMouseClicked(ImGuiMouseButton_Left, false);
    in.leftHeld = ImGui::IsMouseDown(ImGuiMouseButton_Left);
    in.rightHeld = ImGui::IsMouseDown(ImGuiMouseButton_Right);
    in.leftDragging = ImGui::IsMouseDragging(ImGuiMouseButton_Left);
    return in;
  }
  static bool released(char letter) { return ImGui::KeyReleased(ImGui::LetterKey(letter)); }
};

Id idOf(Entity e) { return e.hentity->id; }

// The hub and the cars are never picked, copied, cut or deleted.
bool neverPicked(const Spec& s) { return s.hub.has || s.monorailCar.has; }
bool linkable(const Spec& s) { return s.monorailTower.has || s.controlPanel.has; }
bool plainBelt(const Spec& s) { return s.belt.has && !s.belt.launcher && !s.belt.catcher && !s.belt.splitter; }
bool operable(const Spec& s) {
  return s.crafter.has || (s.belt.has && s.belt.splitter) || s.controlPanel.has || s.monorailTower.has;
}
// Cars are ruled out even when their spec can turn.
bool turnable(const Spec& s) { return s.turns() && !s.monorailCar.has; }

// Lives for one buildInput call and holds references only. Postponed work may run after it is
// gone, so the lambdas below capture the surface's pointer and ids, never this.
struct Chain {
  Surface& surface;
  Frame& f;
  Game& g;
  Input in;

  void reset() { f.reset(); }

  // The single member has a zero offset, so it sits right at the pointer; reset() comes first so
  // that nothing of the former plan remains beside it.
  void pick(Handle<Spec> spec, fixed dir) {
    reset();
    g.plan.add(spec, P2(), dir, nullptr);
  }

  // The building is looked up again when the work runs, so one that has gone by then is skipped.
  void removeLater(Id id) {
    Surface* s = &surface;
    f.postpone.push_back([s, id] {
      if (Entity e = s->find(id)) e.remove();
    });
  }

  void rotateLater(Id id) {
    Surface* s = &surface;
    f.postpone.push_back([s, id] {
      if (Entity e = s->find(id)) e.rotate();
    });
  }

  // The never-picked test is made when the work runs, on whatever the id names then.
  void removeManyLater(std::vector<Id> ids) {
    Surface* s = &surface;
    f.postpone.push_back([s, ids = std::move(ids)] {
      for (Id id : ids)
        if (Entity e = s->find(id); e && !neverPicked(e.spec())) e.remove();
    });
  }

  bool fits() const { return g.plan.fits(&surface, f.mouse); }

  // Rows 1 to 7 run in every state; the rest by mode. True when one acted.
  void run() {
    Plan& plan = g.plan;
    if (in.plain && ImGui::KeyReleased(SDL_SCANCODE_ESCAPE)) return reset();
    // A mine site wins over a crystal site, and both over a building. Over the hub or a car
    // nothing is picked and the key falls through to the rows below; over empty ground it resets.
    if (in.plain && Input::released('q')) {
      if (f.hoveringMineSite.item && !g.miners.empty()) return pick(*g.miners.begin(), fixed(0));
      if (f.hoveringCrystalSite.beam != Beam::None && !g.emitters.empty()) return pick(*g.emitters.begin(), fixed(0));
      if (f.hovering && !neverPicked(f.hovering.spec()))
        return pick(f.hovering.hentity->spec, f.hovering.hentity->dir);
      if (!f.hovering) return reset();
    }
    // Tests the held button, not a click, so sweeping the pointer with it down removes one
    // building after another, even with a plan in hand.
    if (in.plain && in.rightHeld && f.hovering && !neverPicked(f.hovering.spec())) return removeLater(idOf(f.hovering));
    if (in.control && Input::released('v')) {
      reset();
      // A copy, so the clipboard can be pasted again.
      plan = g.clip;
      return;
    }
    if (!plan.members.empty()) return placing();
    if (g.selecting.active) return boxSteps();
    if (!g.selected.empty()) return selectionCommands();
    if (f.hovering) return hovered();
    if (in.plain && in.leftReleased) return reset();
    // A click only notes the corner. The box becomes active in a later frame, once the mouse is
    // dragged, and then uses this start.
    if (in.plain && in.leftClicked) {
      reset();
      g.selecting.start = f.mouse;
      return;
    }
    if (in.plain && in.leftDragging) {
      reset();
      g.selecting.active = true;
      g.selecting.finish = f.mouse;
    }
  }

  void placing() {
    if (!in.plain) return;
    Plan& plan = g.plan;
    const bool one = plan.members.size() == 1;
    if (Input::released('r')) {
      // Quarter turns that stay within 0 to 270: 270 goes back to 0 rather than on to 360.
      plan.dir = plan.dir == fixed(270) ? fixed(0) : plan.dir + fixed(90);
      return;
    }
    if (Input::released('c') && one && plan.members[0].spec->cycle.next) return cycleVariant(plan.members[0]);
    if (!in.leftReleased && !in.leftHeld) return;
    if (in.leftReleased) {
      const Plan::Member& m = plan.members[0];
      // A lone tower or panel of the same spec as the one being linked from means a link, so this
      // comes before plain placing.
      if (one && f.linking && linkable(f.linking.spec()) && &f.linking.spec() == &*m.spec) {
        if (m.spec->monorailTower.has) return towerLink();
        if (m.spec->controlPanel.has) return panelLink();
      }
      if (one && linkable(*m.spec) && !f.linking && fits()) {
        // The position is taken before placing, then used to find the new building, whose id
        // starts the link for the next click.
        P2 at = plan.layout(f.mouse)[0].pos;
        plan.place(&surface, f.mouse);
        Entity made = surface.linkableAt(m.spec, at);
        g.linking = made ? idOf(made) : 0;
        return;
      }
      if (fits()) plan.place(&surface, f.mouse);
      return;
    }
    // Held: plain belts follow the pointer cell by cell.
    if (std::ranges::all_of(plan.members, [](const Plan::Member& m) { return plainBelt(*m.spec); }) && fits())
      plan.place(&surface, f.mouse);
  }

  // Steps through the ring of variants to the next unlocked one.
  void cycleVariant(Plan::Member& m) {
    Handle<Spec> at = m.spec;
    // The step count bounds the walk should the ring never lead back to the start. In a ring A, B,
    // C with B locked, A goes to C; with both others locked the walk returns to A and nothing
    // changes.
    for (size_t steps = 0; steps <= g.specs.size() && at->cycle.next; steps++) {
      at = at->cycle.next;
      if (at == m.spec || !at->locked) break;
    }
    if (at == m.spec) return;
    m.spec = at;
    // The settings belonged to the former variant and are dropped with it.
    m.cfg = nullptr;
  }

  void towerLink() {
    Entity tower = f.linking;
    Entity hov = f.hovering;
    if (hov && idOf(hov) == idOf(tower)) return;
    Handle<Spec> spec = tower.hentity->spec;

    Result<Plan> row = straightMonorailLine(tower, hov, f.mouse);
    // More than two members means at least one tower between the ends. A row of just two is left
    // to the single-link steps below, which can also unlink.
    if (row.ok && row.value.members.size() > 2) {
      // The row the preview shows is built whole or not at all: a rail it
      // could not link refuses it.
      if (!row.value.fits(&surface, f.mouse) || !planRailsClear(row.value, surface, f.mouse)) return;
      row.value.place(&surface, f.mouse);
      std::vector<Plan::Member> laid = row.value.layout(f.mouse);
      // laid[0] is the tower already standing, so the link from it to the first new one is made
      // here.
      if (Entity first = surface.linkableAt(spec, laid[1].pos)) tower.monorailTower().link(first);
      Entity end = surface.linkableAt(spec, laid.back().pos);
      // Linking goes on from the far end, so the next click extends the line.
      g.linking = end ? idOf(end) : 0;
      return;
    }

    const EntityRecord& from = *tower.hentity;
    Plan::Member target = railTarget(g.plan, hov, f.mouse);
    Rail rail = plannedRail(surface, spec, from.pos, from.dir, target.spec, target.pos, target.dir);
    const bool canLink = rail.state == Rail::Valid;

    // An existing tower is linked or unlinked wherever over it the pointer
    // is: the one-tower plan need not fit there.
    if (hov && &hov.spec() == &*spec) {
      MonorailTower t = tower.monorailTower();
      // Releasing on a linked tower unlinks it, whatever the state of the rail. Otherwise link is
      // tried only when the rail is valid, and the link's start moves on only if it succeeds.
      if (t.linked(hov)) {
        t.unlink(hov);
      } else if (canLink && t.link(hov)) {
        g.linking = idOf(hov);
      }
      return;
    }
    if (!fits() || !canLink) return;
    g.plan.place(&surface, f.mouse);
    // Found by spec and position; if no such tower stands there, the former start is kept.
    Entity made = surface.linkableAt(spec, target.pos);
    if (!made) return;
    tower.monorailTower().link(made);
    g.linking = idOf(made);
  }

  void panelLink() {
    Entity panel = f.linking;
    Entity hov = f.hovering;
    if (hov && idOf(hov) == idOf(panel)) return;
    Handle<Spec> spec = panel.hentity->spec;
    // The range is widened by a few raw units, so a distance that comes out a hair over it still
    // counts.
    const fixed reach = spec->controlPanel.range + fixed::from_raw_value(6554);
    if (distance(panel.hentity->pos, spec->align(f.mouse)) > reach) return;
    ControlPanelRecord& rec = *panel.controlPanel().record;
    if (hov && rec.links.has(idOf(hov))) {
      // The link is taken out of both panels' records, then the cables are flagged for rebuilding
      // because the records were edited directly.
      rec.links.erase(idOf(hov));
      if (ControlPanel other = hov.controlPanel(); other.record) other.record->links.erase(idOf(panel));
      surface.rebuild.cables = true;
      return;
    }
    if (hov) {
      panel.controlPanel().link(hov);
      g.linking = idOf(hov);
      return;
    }
    if (!fits()) return;
    P2 at = g.plan.layout(f.mouse)[0].pos;
    g.plan.place(&surface, f.mouse);
    Entity made = surface.linkableAt(spec, at);
    if (!made) return;
    panel.controlPanel().link(made);
    g.linking = idOf(made);
  }

  // The far corner follows the pointer while dragging, and the release closes the box and fills
  // the selection. The release is taken with modifier keys down too, so pressing one midway cannot
  // leave the box open.
  void boxSteps() {
    Game::BoxSelection& box = g.selecting;
    if (in.plain && in.leftDragging) {
      box.finish = f.mouse;
      return;
    }
    if (!in.leftReleased) return;
    box.finish = f.mouse;
    box.active = false;
    // Only the hub is left out. Cars can be selected, which is why copying, cutting and deleting
    // test neverPicked themselves.
    for (Entity e : surface.queryEntities(Shape(Box(box.start, box.finish))))
      if (!e.spec().hub.has) g.selected.insert(idOf(e));
  }

  void selectionCommands() {
    if (in.plain && in.leftClicked) {
      reset();
      g.selecting.start = f.mouse;
      return;
    }
    if (in.control && Input::released('c')) {
      // copyToPlan reads g.selected, so the selection is cleared only afterwards.
      copyToPlan(surface);
      g.selected.clear();
      return;
    }
    if (in.control && Input::released('x')) {
      // The copy must come before the removal, since it reads positions, settings and links from
      // the standing buildings.
      copyToPlan(surface);
      for (Id id : g.selected)
        if (Entity e = surface.find(id); e && !neverPicked(e.spec())) e.remove();
      g.selected.clear();
      return;
    }
    if (in.plain && ImGui::KeyReleased(SDL_SCANCODE_DELETE)) {
      removeManyLater(std::vector<Id>(g.selected.begin(), g.selected.end()));
      return;
    }
    if (in.control && Input::released('f')) {
      for (Id id : g.selected)
        if (Entity e = surface.find(id)) e.flush();
      g.selected.clear();
    }
  }

  void hovered() {
    // A copy of the handle, so the resets below cannot change which building is acted on.
    Entity hov = f.hovering;
    const Spec& spec = hov.spec();
    if (in.plain && in.leftReleased && operable(spec)) {
      reset();
      windows.operate.entity = hov;
      windows.operate.activate = true;
      return;
    }
    if (in.plain && Input::released('r') && turnable(spec)) return rotateLater(idOf(hov));
    if (in.control && in.rightReleased) {
      reset();
      g.enconfig = hov.config();
      // Settings hold the player's own text: bytes that are not UTF-8 are
      // replaced rather than refused.
      print() << g.enconfig.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      return;
    }
    if (in.control && in.leftReleased) {
      reset();
      // The settings are not used up: the same copy can be given to one building after another.
      hov.config(g.enconfig);
    }
  }
};

}  // namespace

void buildInput(Surface& surface, Frame& f) {
  TraceGuard _trace;
  Chain{surface, f, surface.game, Input::read()}.run();
}

// Rebuilds the plan from the selected buildings and stores a copy as the clipboard. The selection
// itself stays. If none of the ids is found, both the plan and the clipboard end up empty.
void copyToPlan(Surface& surface) {
  TraceGuard _trace;
  Game& g = surface.game;
  Plan& plan = g.plan;
  plan.members.clear();
  plan.dir = fixed(0);

  std::vector<Entity> live;
  for (Id id : g.selected)
    if (Entity e = surface.find(id)) live.push_back(e);

  P2 origin(fixed(0.5), fixed(0.5));
  if (!live.empty()) {
    // The box starts from the first building rather than from zero, which would stretch it to the
    // world's origin.
    Box b = live[0].shape().boundingBox();
    for (Entity e : live) {
      Box o = e.shape().boundingBox();
      b.min = P2(std::min(b.min.x, o.min.x), std::min(b.min.y, o.min.y));
      b.max = P2(std::max(b.max.x, o.max.x), std::max(b.max.y, o.max.y));
    }
    // The centre of the cell holding the box's midpoint (rounded up to the
    // next raw unit), so copies land on the grid as the originals stood.
    auto centre = [](fixed lo, fixed hi) {
      long long span = hi.raw_value() - lo.raw_value();
      // An odd span is rounded up: 5 raw units give 2 + 1 = 3. A box from 1 to 4 has its middle at
      // 2.5, whose cell centre is 2.5; one from 0 to 4 has it at 2, which also gives 2.5.
      fixed mid = fixed::from_raw_value(lo.raw_value() + span / 2 + span % 2);
      return floor(mid) + fixed(0.5);
    };
    origin = P2(centre(b.min.x, b.max.x), centre(b.min.y, b.max.y));
  }

  for (Entity e : live) {
    const Spec& spec = e.spec();
    // The hub and the cars are skipped only here, so a selected car still counts towards the
    // origin.
    if (neverPicked(spec)) continue;
    const EntityRecord& r = *e.hentity;
    plan.add(r.spec, r.pos - origin, r.dir, e.config());
    Plan::Member& m = plan.members.back();
    // A link is kept only if its other end stands and is selected too. It is stored as an offset
    // between the two, so it holds wherever the copy is placed.
    auto linkTo = [&](Id id) {
      Entity other = surface.find(id);
      if (other && other.hentity->state == Extant && g.selected.has(id)) m.links.insert(other.hentity->pos - r.pos);
    };
    if (spec.monorailTower.has) {
      for (Id id : e.monorailTower().links()) linkTo(id);
    } else if (spec.controlPanel.has) {
      for (Id id : e.controlPanel().record->links) linkTo(id);
    }
  }
  g.clip = plan;
}

void drawSelection(const Surface& surface) {
  TraceGuard _trace;
  const Game& g = surface.game;
  const ImU32 color = theme.color(UIColor::Selection);
  auto outline = [&](Entity e) {
    Shape shape = e.shape();
    drawPoly(shape.points(12), color, 1);
  };
  for (Id id : g.selected)
    if (Entity e = surface.find(id)) outline(e);
  if (!g.selecting.active) return;
  // The same query and hub test as in boxSteps, so the outlines show what a release at this point
  // would select.
  for (Entity e : surface.queryEntities(Shape(Box(g.selecting.start, g.selecting.finish))))
    if (!e.spec().hub.has) outline(e);
  ImGui::DrawRect(project(g.selecting.finish), project(g.selecting.start), color);
}
