// The headless player's building moves: machines on sites, belt lines found
// on the grid, and beams steered by deflectors and joined in combiners.

#include "play/player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <queue>
#include <tuple>

#include "content/item.h"
#include "content/spec.h"
#include "machines/beam.h"
#include "world/plan.h"
#include "world/surface.h"

namespace play {

P2 cellCentre(Cell c) { return P2(fixed(c.x) + fixed(0.5), fixed(c.y) + fixed(0.5)); }

namespace {

Cell cellOf(P2 p) {
  CellCoord c(p);
  return {c.x, c.y};
}
int64_t dist2(P2 a, P2 b) {
  int64_t dx = (a.x - b.x).raw_value() >> 16, dy = (a.y - b.y).raw_value() >> 16;
  return dx * dx + dy * dy;
}

// How far around the two ends a search may wander.
constexpr int searchMargin = 160;

}  // namespace

P2 Rect::centre() const {
  fixed half = fixed(side) / fixed(2);
  return P2(fixed(x0) + half, fixed(y0) + half);
}

Rect around(P2 centre, int side) {
  // Odd sides sit on a cell centre, even ones on a corner.
  int cx = cellOf(centre).x, cy = cellOf(centre).y;
  if (side % 2 != 0) return {cx - side / 2, cy - side / 2, side};
  int rx = int((centre.x + fixed(0.5)).raw_value() >> 16), ry = int((centre.y + fixed(0.5)).raw_value() >> 16);
  return {rx - side / 2, ry - side / 2, side};
}

Player::Player(Game& game) : g(game), s(game.surface) {
  // The hub stands at the origin from the start.
  Entity hub = s.find(1);
  int side = int(round(hub.shape().boundingBox().max.x - hub.shape().boundingBox().min.x).raw_value() >> 16);
  claim(around(hub.hentity->pos, side), Building);
}

Player::Player(Game& game, const Player& memory)
    : g(game),
      s(game.surface),
      used(memory.used),
      beamed(memory.beamed),
      nearMachine(memory.nearMachine),
      catchers(memory.catchers),
      launchers(memory.launchers),
      crystalsUsed(memory.crystalsUsed),
      ends(memory.ends) {}

Player::Use Player::at(Cell c) const { return used.get(key(c)); }

bool Player::open(Cell c) const { return onGround(c) && at(c) == Free && !beamed.count(key(c)); }

bool Player::onGround(Cell c) const {
  // The ground never changes: each cell is looked up once.
  int64_t x = int64_t(c.x) + Game::size / 2, y = int64_t(c.y) + Game::size / 2;
  if (x < 0 || x >= Game::size || y < 0 || y >= Game::size) return false;
  if (ground.empty()) ground.assign(size_t(Game::size) * Game::size, -1);
  int8_t& known = ground[size_t(y * Game::size + x)];
  if (known < 0) {
    CellCoord cc(c.x, c.y);
    known = s.pools.chunks.has(cc.chunkCoord()) && cc.onMoon(g.moon);
  }
  return known;
}

void Player::claim(Rect r, Use u) {
  for (int y = r.y0; y < r.y0 + r.side; y++)
    for (int x = r.x0; x < r.x0 + r.side; x++) {
      used[key({x, y})] = u;
      if (u == Building)
        for (int d = 0; d < 4; d++) nearMachine.insert(key(add({x, y}, d)));
    }
}

Entity Player::build(const std::string& name, P2 pos, int dir, nlohmann::json cfg) {
  Spec& spec = g.getSpec(name);
  // Only what the progress so far has unlocked is in the build bar.
  EXPECT_FALSE(spec.locked) << name;
  Plan plan;
  plan.add(Handle<Spec>(&spec), P2(), fixed(dir), std::move(cfg));
  EXPECT_TRUE(plan.fits(Handle<Surface>(&s), pos)) << name << " at " << pos.x.raw_value() / 65536.0 << ","
                                                    << pos.y.raw_value() / 65536.0;
  plan.place(Handle<Surface>(&s), pos);
  Entity e;
  for (Entity found : s.queryEntities(Shape(Circle(spec.align(pos), fixed(0.1)))))
    if (&found.spec() == &spec) e = found;
  EXPECT_TRUE(e) << name;
  return e;
}

bool Player::machineFits(Rect r, int margin) const {
  for (int y = r.y0 - margin; y < r.y0 + r.side + margin; y++)
    for (int x = r.x0 - margin; x < r.x0 + r.side + margin; x++) {
      Cell c{x, y};
      if (!onGround(c) || at(c) != Free) return false;
    }
  return true;
}

Entity Player::machine(const std::string& name, Rect r, nlohmann::json cfg) {
  claim(r, Building);
  return build(name, r.centre(), 0, std::move(cfg));
}

std::optional<Rect> Player::mine(const std::string& ore, P2 near, int skip) {
  Handle<Item> item = g.findItem(ore);
  std::vector<MineSite> sites;
  for (const Chunk& c : s.pools.chunks.vals())
    if (c.mineSite.item == item) sites.push_back(c.mineSite);
  std::sort(sites.begin(), sites.end(), [&](const MineSite& a, const MineSite& b) {
    return std::tuple(dist2(a.pos, near), a.pos.x, a.pos.y) < std::tuple(dist2(b.pos, near), b.pos.x, b.pos.y);
  });
  for (const MineSite& site : sites) {
    Rect r = around(site.pos, 5);
    if (!machineFits(r, 1)) continue;
    if (skip-- > 0) continue;
    machine("excavator", r);
    return r;
  }
  return std::nullopt;
}

std::optional<Rect> Player::pit(P2 near) {
  std::vector<P2> sites;
  for (const Chunk& c : s.pools.chunks.vals())
    if (c.pitSite.pos != P2()) sites.push_back(c.pitSite.pos);
  std::sort(sites.begin(), sites.end(), [&](P2 a, P2 b) {
    return std::tuple(dist2(a, near), a.x, a.y) < std::tuple(dist2(b, near), b.x, b.y);
  });
  for (P2 site : sites) {
    Rect r = around(site, 5);
    if (!machineFits(r, 1)) continue;
    machine("dump", r);
    return r;
  }
  return std::nullopt;
}

Rect Player::spot(P2 near, int side) {
  Cell c = cellOf(near);
  for (int ring = 0; ring < 200; ring++)
    for (int dy = -ring; dy <= ring; dy++)
      for (int dx = -ring; dx <= ring; dx++) {
        if (std::max(std::abs(dx), std::abs(dy)) != ring) continue;
        Rect r{c.x + dx - side / 2, c.y + dy - side / 2, side};
        if (machineFits(r, 3)) return r;
      }
  ADD_FAILURE() << "no room near the point";
  return {};
}

std::optional<Rect> Player::extend(const std::string& name, int side, nlohmann::json cfg, Beam colour) {
  constexpr int stride = 3;
  // Spots ahead of a beam's end first, where it can go on straight; then,
  // further out, anywhere round it.
  struct Search {
    int ahead, rings, tries;
  };
  for (Search search : {Search{side / 2 + 3, 60, 16}, Search{0, 90, 40}})
    for (size_t i = 0; i < ends.size(); i++) {
      auto [end, dir, beam] = ends[i];
      if (beam != colour) continue;
      Cell first = add(end, dir);
      if (!search.ahead && (!onGround(first) || beamed.count(key(first)) || at(first) == Modifier)) continue;
      Cell c = first;
      for (int k = 0; k < search.ahead; k++) c = add(c, dir);
      int left = search.tries;
      for (int ring = 0; ring < search.rings && left > 0; ring += stride)
        for (int dy = -ring; dy <= ring && left > 0; dy += stride)
          for (int dx = -ring; dx <= ring && left > 0; dx += stride) {
            if (std::max(std::abs(dx), std::abs(dy)) != ring) continue;
            Rect r{c.x + dx - side / 2, c.y + dy - side / 2, side};
            if (!machineFits(r, 3)) continue;
            left--;
            std::optional<BeamPath> path = routeBeam(Rect{end.x, end.y, 1}, first, dir, &r, {});
            if (!path) continue;
            claim(r, Building);
            takeEnd(i);
            build(name, r.centre(), 0, std::move(cfg));
            layBeam(*path, true, colour);
            return r;
          }
    }
  return std::nullopt;
}

void Player::takeEnd(size_t i) {
  Cell end = std::get<0>(ends[i]);
  for (Entity e : s.queryEntities(Shape(Circle(cellCentre(end), fixed(0.1)))))
    if (e.spec().name == "emitter-terminator") e.remove();
  // Out where beams are carried on many times over between ticks, the
  // terminator taken down still stands until the tick clears it: its cell
  // stays out of the way of what is built meanwhile.
  if (reuseBeams)
    used[key(end)] = Modifier;
  else
    used.erase(key(end));
  beamed.insert(key(end));
  ends.erase(ends.begin() + std::ptrdiff_t(i));
}

bool Player::relight(Rect target, Beam colour) {
  // The nearest end first: the shortest way crosses the fewest lines.
  std::vector<size_t> order;
  for (size_t i = 0; i < ends.size(); i++)
    if (std::get<2>(ends[i]) == colour) order.push_back(i);
  P2 to = target.centre();
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return dist2(cellCentre(std::get<0>(ends[a])), to) < dist2(cellCentre(std::get<0>(ends[b])), to);
  });
  for (size_t i : order) {
    auto [end, dir, beam] = ends[i];
    std::optional<BeamPath> path = routeBeam(Rect{end.x, end.y, 1}, add(end, dir), dir, &target, {});
    if (!path) continue;
    takeEnd(i);
    layBeam(*path, true, colour);
    return true;
  }
  return false;
}

std::vector<size_t> Player::endsNear(std::optional<Cell> near) const {
  std::vector<size_t> order;
  for (size_t i = 0; i < ends.size(); i++) order.push_back(i);
  if (near)
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return dist2(cellCentre(std::get<0>(ends[a])), cellCentre(*near)) <
             dist2(cellCentre(std::get<0>(ends[b])), cellCentre(*near));
    });
  return order;
}

bool Player::fork(Beam colour, std::optional<Cell> near, const char* spec, std::array<std::pair<int, Beam>, 2> outs) {
  for (size_t i : endsNear(near)) {
    auto [end, dir, beam] = ends[i];
    if (beam != colour) continue;
    Cell at = add(end, dir);
    std::array<std::tuple<Cell, int, Beam>, 2> forks;
    for (size_t k = 0; k < 2; k++) {
      int d = (dir + outs[k].first) % 4;
      forks[k] = {add(at, d), d, outs[k].second};
    }
    if (!open(at) || !open(std::get<0>(forks[0])) || !open(std::get<0>(forks[1]))) continue;
    takeEnd(i);
    used[key(at)] = Modifier;
    build(spec, cellCentre(at), dir * 90);
    for (auto [c, d, out] : forks) {
      used[key(c)] = Modifier;
      ends.push_back({c, d, out});
      build("emitter-terminator", cellCentre(c), 0);
    }
    return true;
  }
  return false;
}

bool Player::branch(Beam colour, std::optional<Cell> near) {
  // A brancher sends the beam on ahead and a quarter turn clockwise.
  return fork(colour, near, "emitter-brancher", {{{0, colour}, {3, colour}}});
}

bool Player::separate(Beam colour, std::optional<Cell> near) {
  std::optional<std::pair<Beam, Beam>> parts = separateBeam(colour);
  if (!parts) return false;
  // A separater sends the first primary a quarter turn anticlockwise and
  // the second a quarter turn clockwise.
  return fork(colour, near, "emitter-separater", {{{3, parts->first}, {1, parts->second}}});
}

std::optional<Line> Player::belt(Rect from, Rect to, const std::string& item) {
  // Starts: a free cell beside the source, pointing away from it.
  std::vector<std::pair<Cell, int>> starts;
  for (int y = from.y0 - 1; y <= from.y0 + from.side; y++)
    for (int x = from.x0 - 1; x <= from.x0 + from.side; x++) {
      Cell c{x, y};
      if (from.has(c)) continue;
      for (int d = 0; d < 4; d++)
        if (from.has(add(c, (d + 2) % 4))) starts.push_back({c, d});
    }
  return route(starts, to, item);
}

std::optional<Line> Player::beltFrom(Cell start, int dir, Rect to) { return route({{start, dir}}, to, ""); }

std::optional<Line> Player::route(const std::vector<std::pair<Cell, int>>& starts, Rect to, const std::string& item) {
  // Belts may have to go a long way round the lines already laid.
  int lx = -Game::size / 2, ly = -Game::size / 2, hx = Game::size / 2, hy = Game::size / 2;
  if (routeMargin > 0 && !starts.empty()) {
    int ax = to.x0, ay = to.y0, bx = to.x0 + to.side, by = to.y0 + to.side;
    for (auto [c, d] : starts) {
      ax = std::min(ax, c.x), ay = std::min(ay, c.y);
      bx = std::max(bx, c.x + 1), by = std::max(by, c.y + 1);
    }
    lx = std::max(lx, ax - routeMargin), ly = std::max(ly, ay - routeMargin);
    hx = std::min(hx, bx + routeMargin), hy = std::min(hy, by + routeMargin);
  }
  auto inBox = [&](Cell c) { return c.x >= lx && c.x < hx && c.y >= ly && c.y < hy; };
  auto machineCell = [&](Cell c) { return at(c) == Building; };
  auto free = [&](Cell c) { return inBox(c) && onGround(c) && at(c) == Free; };

  int w = hx - lx, h = hy - ly;
  auto idx = [&](Cell c) { return size_t(c.y - ly) * size_t(w) + size_t(c.x - lx); };
  // Per cell: -2 unseen, -1 a start, else the direction the previous belt points.
  std::vector<int8_t> prev(size_t(w) * size_t(h), -2);
  std::vector<int8_t> startDir(size_t(w) * size_t(h), -1);
  std::vector<int8_t> jump(size_t(w) * size_t(h), 1);
  bool canJump = !g.getSpec("belt-launcher").locked && !g.getSpec("belt-catcher").locked;
  constexpr int maxJump = 6;
  // A catcher nearer to a standing launcher than its own would steal its items.
  auto landsShort = [&](Cell c) {
    for (auto [at, d, k] : launchers) {
      Cell over = at;
      for (int j = 1; j < k; j++)
        if (over = add(over, d); over == c) return true;
    }
    return false;
  };
  std::queue<Cell> open;
  for (auto [c, d] : starts)
    if (free(c) && prev[idx(c)] == -2) {
      startDir[idx(c)] = int8_t(d);
      prev[idx(c)] = -1;
      open.push(c);
    }
  std::optional<std::pair<Cell, int>> end;
  while (!open.empty() && !end) {
    Cell c = open.front();
    open.pop();
    int sd = startDir[idx(c)];
    for (int d = 0; d < 4 && !end; d++) {
      if (sd >= 0 && sd != d) continue;
      Cell behind = add(c, (d + 2) % 4);
      if (sd < 0 && machineCell(behind)) continue;
      Cell n = add(c, d);
      if (to.has(n)) {
        end = {c, d};
        break;
      }
      if (free(n) && prev[idx(n)] == -2) {
        prev[idx(n)] = int8_t(d);
        open.push(n);
      }
      // A launcher here throws over what is in the way to a catcher ahead;
      // a catcher cannot throw on at once.
      if (!canJump || sd >= 0 || jump[idx(c)] > 1 || free(n)) continue;
      for (int k = 2; k <= maxJump; k++) {
        Cell over = add(c, d);
        for (int j = 1; j < k; j++, over = add(over, d))
          if (!inBox(over) || !onGround(over) || machineCell(over) || catchers.count(key(over))) goto blocked;
        {
          Cell land = over;
          if (!free(land) || prev[idx(land)] != -2 || landsShort(land)) continue;
          prev[idx(land)] = int8_t(d);
          jump[idx(land)] = int8_t(k);
          open.push(land);
        }
        continue;
      blocked:
        break;
      }
    }
  }
  if (!end) {
    // A box too small for the way round: the whole moon then.
    if (lx > -Game::size / 2 || ly > -Game::size / 2 || hx < Game::size / 2 || hy < Game::size / 2) {
      int margin = routeMargin;
      routeMargin = 0;
      std::optional<Line> wide = route(starts, to, item);
      routeMargin = margin;
      return wide;
    }
    return std::nullopt;
  }

  // Walk back, giving each belt the direction towards the next.
  std::vector<std::pair<Cell, int>> line{*end};
  std::vector<bool> launches{false};
  for (Cell c = end->first;;) {
    int d = prev[idx(c)];
    if (d < 0) break;
    int k = jump[idx(c)];
    Cell p = c;
    for (int j = 0; j < k; j++) p = add(p, (d + 2) % 4);
    line.push_back({p, d});
    launches.push_back(k > 1);
    if (k > 1) launchers.push_back({p, d, k});
    c = p;
  }
  std::reverse(line.begin(), line.end());
  std::reverse(launches.begin(), launches.end());
  Line out;
  for (size_t i = 0; i < line.size(); i++) {
    auto [c, d] = line[i];
    used[key(c)] = Belt;
    Entity e;
    if (launches[i]) {
      e = build("belt-launcher", cellCentre(c), d * 90);
    } else if (i > 0 && launches[i - 1]) {
      catchers.insert(key(c));
      e = build("belt-catcher", cellCentre(c), d * 90);
    } else if (i == 0 && !item.empty()) {
      nlohmann::json cfg = {{"spec", "belt-splitter"},
                            {"splitter", {{"straight", item}, {"straightAllow", true}}}};
      e = build("belt-splitter", cellCentre(c), d * 90, cfg);
    } else {
      e = build("belt", cellCentre(c), d * 90);
    }
    out.cells.push_back(c);
    if (e) out.ids.push_back(e.hentity->id);
  }
  return out;
}

void Player::remove(const Line& line) {
  for (Id id : line.ids)
    if (Entity e = s.find(id)) e.remove();
  for (Cell c : line.cells) {
    used.erase(key(c));
    catchers.erase(key(c));
    std::erase_if(launchers, [&](const auto& l) { return std::get<0>(l) == c; });
  }
}

std::optional<Player::BeamPath> Player::routeBeam(Rect emitter, Cell first, int dir, const Rect* target,
                                                  std::optional<Cell> into, int intoDir) {
  Cell goal = into ? *into : Cell{target->x0 + target->side / 2, target->y0 + target->side / 2};
  int lx = std::min(emitter.x0, goal.x) - searchMargin, ly = std::min(emitter.y0, goal.y) - searchMargin;
  int hx = std::max(emitter.x0, goal.x) + searchMargin, hy = std::max(emitter.y0, goal.y) + searchMargin;
  int w = hx - lx, h = hy - ly;
  auto passable = [&](Cell c) {
    return c.x >= lx && c.x < hx && c.y >= ly && c.y < hy && onGround(c) && !beamed.count(key(c)) &&
           (at(c) != Modifier || (into && c == *into));
  };
  auto canTurn = [&](Cell c) {
    return passable(c) && at(c) == Free && !(into && c == *into) && !(target && target->has(c));
  };
  if (!passable(first)) return std::nullopt;
  // On across the target to the first cell free for a terminator: the cells
  // crossed and the terminator's cell.
  auto through = [&](Cell c, int d) -> std::optional<std::pair<std::vector<Cell>, Cell>> {
    std::vector<Cell> cells;
    for (int step = 0;; step++) {
      Cell n = add(c, d);
      if (step > 40 || !passable(n)) return std::nullopt;
      if (!target->has(n) && at(n) == Free) return std::pair{cells, n};
      cells.push_back(n);
      c = n;
    }
  };

  // Column by column, as the buckets are taken.
  auto idx = [&](Cell c, int d) { return (size_t(c.x - lx) * size_t(h) + size_t(c.y - ly)) * 4 + size_t(d); };
  // A way that costs more than this is not worth a crystal.
  constexpr int costLimit = 1500, stepCost = 1, turnCost = 12;
  // Costs are small whole numbers, so the open states wait in one bucket per
  // cost. A bucket is complete before it is taken (every step costs at
  // least one), and it is taken in the order of cell and heading so that
  // ties always break alike. A state is packed as x, y, heading.
  std::vector<std::vector<uint64_t>> open(costLimit + 1);
  auto pack = [&](Cell c, int d) { return uint64_t(c.x - lx) << 34 | uint64_t(c.y - ly) << 2 | uint64_t(d); };
  // Per state: best cost in the low 15 bits (all set while unreached), and
  // in the top bit whether it was reached by turning on its own cell.
  constexpr uint16_t unreached = 0x7fff, turnedBit = 0x8000;
  reach.assign(size_t(w) * size_t(h) * 4, unreached);
  auto best = [&](size_t k) { return int(reach[k] & unreached); };
  auto turned = [&](size_t k) { return (reach[k] & turnedBit) != 0; };
  auto push = [&](int cost, Cell c, int d, bool turn) {
    size_t k = idx(c, d);
    if (best(k) <= cost) return;
    reach[k] = uint16_t(cost | (turn ? turnedBit : 0));
    if (cost <= costLimit) open[size_t(cost)].push_back(pack(c, d));
  };
  push(0, first, dir, false);
  std::optional<std::tuple<int, int, int>> found;
  for (int cost = 0; cost <= costLimit && !found; cost++) {
    std::vector<uint64_t>& bucket = open[size_t(cost)];
    std::sort(bucket.begin(), bucket.end());
    for (uint64_t state : bucket) {
      int x = int(state >> 34) + lx, y = int((state >> 2) & 0xffffffff) + ly, d = int(state & 3);
      Cell c{x, y};
      if (best(idx(c, d)) < cost) continue;
      if (into && c == *into) {
        // Only the wanted heading counts as arriving; others do not pass on.
        if (intoDir >= 0 && d != intoDir) continue;
        found = {x, y, d};
        break;
      }
      if (target && target->has(c)) {
        // A way in whose run across is blocked is no way in.
        if (!through(c, d)) continue;
        found = {x, y, d};
        break;
      }
      Cell n = add(c, d);
      if (passable(n)) push(cost + stepCost, n, d, false);
      // A deflector on this cell turns the beam a quarter either way.
      if (canTurn(c) && !turned(idx(c, d)))
        for (int nd : {(d + 1) % 4, (d + 3) % 4}) push(cost + turnCost, c, nd, true);
    }
    std::vector<uint64_t>().swap(bucket);
  }
  if (!found) return std::nullopt;

  // Back from the end: a turned state came from its own cell, another from
  // the cell behind.
  BeamPath path;
  std::vector<std::tuple<int, int, int>> states{*found};
  for (auto [x, y, d] = *found; !(Cell{x, y} == first && d == dir && !turned(idx({x, y}, d)));) {
    Cell c{x, y};
    if (turned(idx(c, d))) {
      // The incoming direction: the one of the two whose state costs a turn less.
      int cost = best(idx(c, d));
      int a = (d + 1) % 4;
      int in = best(idx(c, a)) == cost - turnCost && !turned(idx(c, a)) ? a : (d + 3) % 4;
      d = in;
    } else {
      c = add(c, (d + 2) % 4);
      x = c.x;
      y = c.y;
    }
    states.push_back({x, y, d});
    if (states.size() > 100000) return std::nullopt;
  }
  std::reverse(states.begin(), states.end());
  for (size_t i = 0; i < states.size(); i++) {
    auto [x, y, d] = states[i];
    if (i + 1 < states.size() && std::get<0>(states[i + 1]) == x && std::get<1>(states[i + 1]) == y) {
      path.turns.push_back({{x, y}, d * 4 + std::get<2>(states[i + 1])});
      continue;
    }
    // The deflector's own cell is not claimed.
    if (!path.turns.empty() && path.turns.back().first == Cell{x, y}) continue;
    path.cells.push_back({x, y});
  }
  auto [fx, fy, fd] = *found;
  path.end = {fx, fy};
  if (target) {
    std::optional<std::pair<std::vector<Cell>, Cell>> run = through({fx, fy}, fd);
    path.cells.insert(path.cells.end(), run->first.begin(), run->first.end());
    path.end = run->second;
    path.endDir = fd;
  } else {
    path.cells.pop_back();  // the combiner's own cell is not claimed
  }
  // A beam must not cross itself.
  std::unordered_set<int64_t> seen;
  for (Cell c : path.cells)
    if (!seen.insert(key(c)).second) return std::nullopt;
  for (auto [c, code] : path.turns)
    if (seen.count(key(c))) return std::nullopt;
  return path;
}

void Player::layBeam(const BeamPath& path, bool terminate, Beam colour) {
  for (Cell c : path.cells)
    if (at(c) != Modifier) beamed.insert(key(c));
  for (auto [c, code] : path.turns) {
    int in = code / 4, out = code % 4;
    // A deflector at 0 mirrors (dx, dy) to (-dy, -dx); one at 90 to (dy, dx).
    Cell a = steps[in], b = steps[out];
    int deg = (b.x == -a.y && b.y == -a.x) ? 0 : 90;
    used[key(c)] = Modifier;
    build("emitter-deflector", cellCentre(c), deg);
  }
  if (terminate) {
    used[key(path.end)] = Modifier;
    ends.push_back({path.end, path.endDir, colour});
    build("emitter-terminator", cellCentre(path.end), 0);
  }
}

std::optional<Player::Lay> Player::planFrom(Beam primary, const Rect* target, std::optional<Cell> into,
                                            int intoDir) {
  Cell goal = into ? *into : Cell{target->x0 + target->side / 2, target->y0 + target->side / 2};
  std::vector<CrystalSite> sites;
  for (const Chunk& c : s.pools.chunks.vals())
    if (c.crystalSite.beam == primary && !crystalsUsed.count(key(cellOf(c.crystalSite.pos))))
      sites.push_back(c.crystalSite);
  P2 g0 = cellCentre(goal);
  std::sort(sites.begin(), sites.end(), [&](const CrystalSite& a, const CrystalSite& b) {
    return std::tuple(dist2(a.pos, g0), a.pos.x, a.pos.y) < std::tuple(dist2(b.pos, g0), b.pos.x, b.pos.y);
  });
  auto score = [](const BeamPath& p) { return p.cells.size() + 12 * p.turns.size(); };
  if (reuseBeams) {
    std::vector<std::tuple<Cell, int, Beam>> mine;
    for (auto e : ends)
      if (std::get<2>(e) == primary) mine.push_back(e);
    std::sort(mine.begin(), mine.end(), [&](const auto& a, const auto& b) {
      return dist2(cellCentre(std::get<0>(a)), g0) < dist2(cellCentre(std::get<0>(b)), g0);
    });
    for (auto [end, dir, beam] : mine)
      if (std::optional<BeamPath> p = routeBeam(Rect{end.x, end.y, 1}, add(end, dir), dir, target, into, intoDir))
        return Lay{P2(), dir, *p, end};
  }
  for (size_t i = 0; i < sites.size() && i < 6; i++) {
    Rect e = around(sites[i].pos, 3);
    if (!machineFits(e, 0)) continue;
    std::optional<Lay> bestLay;
    for (int d = 0; d < 4; d++) {
      std::optional<BeamPath> p = routeBeam(e, add(cellOf(sites[i].pos), d), d, target, into, intoDir);
      if (p && (!bestLay || score(*p) < score(bestLay->path))) bestLay = Lay{sites[i].pos, d, *p, std::nullopt};
    }
    if (bestLay) return bestLay;
  }
  return std::nullopt;
}

void Player::commit(const Lay& lay, bool terminate, Beam colour) {
  if (lay.fromEnd) {
    for (size_t i = 0; i < ends.size(); i++)
      if (std::get<0>(ends[i]) == *lay.fromEnd) {
        takeEnd(i);
        break;
      }
    layBeam(lay.path, terminate, colour);
    return;
  }
  claim(around(lay.crystal, 3), Modifier);
  crystalsUsed.insert(key(cellOf(lay.crystal)));
  build("emitter", lay.crystal, lay.dir * 90);
  layBeam(lay.path, terminate, colour);
}

void Player::reserve(const Lay& lay) {
  for (Cell c : lay.path.cells) beamed.insert(key(c));
  for (auto [c, code] : lay.path.turns) used[key(c)] = Modifier;
  if (!lay.fromEnd) {
    claim(around(lay.crystal, 3), Modifier);
    crystalsUsed.insert(key(cellOf(lay.crystal)));
  }
}

bool Player::light(Rect target, Beam colour) {
  std::optional<std::pair<Beam, Beam>> mixed = separateBeam(colour);
  if (!mixed) {
    std::optional<Lay> lay = planFrom(colour, &target, {});
    if (lay) commit(*lay, true, colour);
    return bool(lay);
  }
  auto [a, b] = *mixed;
  // A combiner a few cells off one side, sending its beam across the target.
  for (int dist = 3; dist < 14; dist++)
    for (int side = 0; side < 4; side++) {
      int mid = target.side / 2;
      Cell edge = side == 0 ? Cell{target.x0 + mid, target.y0 - 1}
                : side == 1 ? Cell{target.x0 + target.side, target.y0 + mid}
                : side == 2 ? Cell{target.x0 + mid, target.y0 + target.side}
                            : Cell{target.x0 - 1, target.y0 + mid};
      int dir = side;  // 0 South from above, 1 West from the right, 2 North from below, 3 East from the left
      Cell x = edge;
      for (int k = 1; k < dist; k++) x = add(x, (dir + 2) % 4);
      if (!open(x)) continue;
      Rect self{x.x, x.y, 1};
      std::optional<BeamPath> out = routeBeam(self, add(x, dir), dir, &target, {});
      if (!out || !out->turns.empty()) continue;
      // Keep the primaries off the combined beam's way and off each other.
      auto saved = std::make_tuple(used, beamed, crystalsUsed);
      for (Cell c : out->cells) beamed.insert(key(c));
      used[key(x)] = Modifier;
      used[key(out->end)] = Modifier;
      std::optional<Lay> la = planFrom(a, nullptr, x);
      std::optional<Lay> lb;
      if (la) {
        reserve(*la);
        lb = planFrom(b, nullptr, x);
      }
      std::tie(used, beamed, crystalsUsed) = saved;
      if (!la || !lb) continue;
      used[key(x)] = Modifier;
      for (Cell c : out->cells) beamed.insert(key(c));
      commit(*la, false, a);
      commit(*lb, false, b);
      build("emitter-combiner", cellCentre(x), dir * 90);
      layBeam(*out, true, colour);
      return true;
    }
  return false;
}

bool Player::lightRow(Cell head, int dir, int length, Beam colour) {
  // A brancher forks along its own direction and a quarter turn clockwise.
  Cell fork = add(head, (dir + 3) % 4), end = head;
  std::vector<Cell> row;
  for (int i = 0; i < length; i++) row.push_back(end = add(end, dir));
  end = add(end, dir);
  std::optional<std::pair<Beam, Beam>> mixed = separateBeam(colour);
  bool primary = !mixed;
  if (!open(head) || !open(end) || (primary && !open(fork))) return false;
  for (Cell c : row)
    if (!onGround(c) || beamed.count(key(c)) || at(c) == Modifier) return false;
  // The row and the head's cells are out of the way of the beams brought in.
  auto saved = std::make_tuple(used, beamed, crystalsUsed);
  for (Cell c : row) beamed.insert(key(c));
  used[key(head)] = Modifier;
  used[key(end)] = Modifier;
  if (primary) used[key(fork)] = Modifier;
  std::vector<Beam> parts{colour};
  if (mixed) parts = {mixed->first, mixed->second};
  std::vector<Lay> lays;
  for (Beam part : parts) {
    std::optional<Lay> lay = planFrom(part, nullptr, head, primary ? dir : -1);
    if (!lay) break;
    // The next primary keeps off this one's way.
    reserve(*lay);
    lays.push_back(*lay);
  }
  std::tie(used, beamed, crystalsUsed) = saved;
  if (lays.size() != parts.size()) return false;
  used[key(head)] = Modifier;
  if (primary) used[key(fork)] = Modifier;
  for (Cell c : row) beamed.insert(key(c));
  for (size_t i = 0; i < lays.size(); i++) commit(lays[i], false, parts[i]);
  if (primary) {
    build("emitter-brancher", cellCentre(head), dir * 90);
    build("emitter-terminator", cellCentre(fork), 0);
  } else {
    build("emitter-combiner", cellCentre(head), dir * 90);
  }
  used[key(end)] = Modifier;
  ends.push_back({end, dir, colour});
  build("emitter-terminator", cellCentre(end), 0);
  return true;
}

}  // namespace play
