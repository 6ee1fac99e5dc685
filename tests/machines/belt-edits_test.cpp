// Belts, splitters, launchers, catchers and machines placed, turned,
// removed and pasted back before the removal at random, several edits
// between ticks: in every tick's rebuild phase the belts and the machines'
// neighbours are what a load makes of the same world, and a save loaded at
// random steps plays on as the world does.
// ./test.sh runs a short loop; TALLOWFERN_EDIT_STEPS and TALLOWFERN_EDIT_SEED
// run a longer one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "content/game.h"
#include "content/item.h"
#include "content/spec.h"
#include "edit-run.h"
#include "foundation/rng.h"
#include "persistence/save-folder.h"
#include "world/plan.h"
#include "world/surface.h"

namespace {

std::string list(const auto& ids) {
  std::ostringstream out;
  out << '[';
  for (auto id : ids) out << ' ' << id;
  out << " ]";
  return out.str();
}

// A load of the surface as its save holds it, made without the file into
// the surface m, emptied first: every entity restored at its id with its
// place, heading, state and belt record (ids naming no belt dropped, as the
// loader drops them), all of them indexed in ascending id, then every belt
// rebuilt. m is kept from one call to the next.
void asLoaded(Surface& s, Surface& m) {
  // Emptied as a load empties a surface, but for the grid: only the cells
  // its belts took are cleared.
  for (auto [id, b] : m.pools.belts.each())
    const_cast<IndexCell*>(m.indexCell(CellCoord(m.find(id).hentity->pos)))->entityId = 0;
  m.pools.clear();
  m.removing.clear();
  m.rebuild = Surface::Rebuild();
  m.indexes.entities.clear();
  m.indexes.beltSegments.clear();
  m.indexes.beltSegmentOrder.clear();

  auto beltOr0 = [&](Id id) {
    Entity e = s.find(id);
    return e && e.spec().belt.has ? id : 0;
  };
  for (uint32_t id : s.pools.entities.indicesUsed()) {
    Entity e = s.find(id);
    if (!e) continue;
    const Spec& spec = e.spec();
    Entity c = m.create(id, spec);
    c.hentity->pos = e.hentity->pos;
    c.hentity->dir = e.hentity->dir;
    c.hentity->state = e.hentity->state;
    if (c.hentity->state == Removing) m.removing.insert(id);
    if (!spec.belt.has) continue;
    const BeltRecord& from = *e.hentity->beltRecord;
    BeltRecord& to = *c.hentity->beltRecord;
    to.item = from.item;
    to.offset = from.offset;
    to.next = beltOr0(from.next);
    to.feeder = beltOr0(from.feeder);
    to.delay = from.delay;
    if (spec.belt.splitter && !spec.belt.launcher) *to.beltSplitterRecord = *from.beltSplitterRecord;
  }
  for (uint32_t id : m.pools.entities.indicesUsed())
    if (Entity e = m.find(id)) e.index();
  m.rebuildBelts();
}

// What the rebuild decided, one line per belt and machine: a belt's
// segment (head first), its next when plain, its claim, a splitter's
// outputs, a launcher's catcher, and the heads of the segments its own
// segment delivers into with whether each comes before it in the order.
std::map<Id, std::string> rebuilt(Surface& s) {
  std::map<Id, size_t> place;
  for (size_t i = 0; i < s.indexes.beltSegmentOrder.size(); i++) place[s.indexes.beltSegmentOrder[i]->ids.front()] = i;
  std::map<Id, std::string> out;
  for (auto [id, r] : s.pools.belts.each()) {
    Entity e = s.find(id);
    if (e.hentity->state != Extant) continue;
    const Spec::BeltRole& role = e.spec().belt;
    std::ostringstream line;
    line << "belt";
    if (!r.segment) {
      line << " no segment";
    } else {
      line << " segment " << list(r.segment->ids);
      Id head = r.segment->ids.front();
      std::map<Id, bool> into;  // by head id: handles are addresses
      for (const Handle<BeltSegment>& f : r.segment->feeding) into[f->ids.front()] = place[f->ids.front()] < place[head];
      for (auto [to, first] : into) line << " into " << to << (first ? " first" : " after");
    }
    if (!role.splitter && !role.launcher) line << " next " << r.next;
    line << " feeder " << r.feeder;
    if (role.launcher) {
      line << " catcher " << r.beltLauncherRecord->catcher;
    } else if (role.splitter) {
      const BeltSplitterRecord& sp = *r.beltSplitterRecord;
      line << " outputs " << sp.leftId << ' ' << sp.straightId << ' ' << sp.rightId;
    }
    out[id] = line.str();
  }
  // A machine being removed trades no more.
  auto machine = [&](Id id, const char* kind, const vset<Id>* importers, const vset<Id>& exporters) {
    if (s.find(id).hentity->state != Extant) return;
    out[id] = std::string(kind) + " importers " + (importers ? list(*importers) : "-") + " exporters " + list(exporters);
  };
  for (auto [id, c] : s.pools.crafters.each()) machine(id, "crafter", &c.importers, c.exporters);
  for (auto [id, m] : s.pools.miners.each()) machine(id, "miner", nullptr, m.exporters);
  for (auto [id, w] : s.pools.warehouses.each()) machine(id, "warehouse", &w.importers, w.exporters);
  for (auto [id, t] : s.pools.monorailTowers.each()) machine(id, "tower", &t.importers, t.exporters);
  return out;
}

// Reports the first few lines that differ; true when none does.
bool expectSame(const std::map<Id, std::string>& have, const std::map<Id, std::string>& want, const std::string& when) {
  int reported = 0;
  for (const auto& [id, line] : want) {
    auto it = have.find(id);
    std::string got = it == have.end() ? "missing" : it->second;
    if (got != line && reported++ < 5) ADD_FAILURE() << when << ": " << id << "\n  have " << got << "\n  load " << line;
  }
  EXPECT_EQ(have.size(), want.size()) << when;
  return reported == 0 && have.size() == want.size();
}

// Counts the lines compared.
size_t expectAsLoaded(Surface& s, Surface& mirror, const std::string& when) {
  asLoaded(s, mirror);
  std::map<Id, std::string> want = rebuilt(mirror);
  expectSame(rebuilt(s), want, when);
  return want.size();
}

// Every belt's item, offset, claim and next, and every machine's store. An
// id that names no building is as good as none, as the loader takes it.
std::map<Id, std::string> playState(Surface& s) {
  std::map<Id, std::string> out;
  auto live = [&](Id id) { return s.find(id) ? id : 0; };
  for (auto [id, r] : s.pools.belts.each()) {
    std::ostringstream line;
    line << "item " << (r.item ? r.item->name : "-") << " offset " << r.offset.raw_value() << " feeder "
         << live(r.feeder) << " next " << live(r.next);
    out[id] = line.str();
  }
  for (auto [id, w] : s.pools.warehouses.each()) {
    std::ostringstream line;
    for (const Stack& st : w.stacks) line << st.item->name << " x" << st.count << ' ';
    out[id] = line.str();
  }
  for (auto [id, c] : s.pools.crafters.each()) {
    std::ostringstream line;
    for (const Stack& st : c.io.inputs) line << st.item->name << " x" << st.count << ' ';
    out[id] = line.str();
  }
  return out;
}

struct BeltEdits : SaveFolder {
  static constexpr int x0 = 8, y0 = -8, side = 16;  // the building ground, clear of the hub

  prng rng{1};
  // The building on each cell of the ground, 0 for none.
  std::vector<Id> at = std::vector<Id>(side * side, 0);
  std::vector<Id> marked;  // destroyed by the next tick
  int pastedOver = 0;
  struct Kind {
    const char* spec;
    int size;  // cells across
  };
  // Mostly plain belts, so that lines and loops form.
  std::vector<Kind> kinds = {{"belt", 1},          {"belt", 1},          {"belt", 1},     {"belt", 1},
                             {"belt", 1},          {"belt", 1},          {"belt-splitter", 1},
                             {"belt-launcher", 1}, {"belt-catcher", 1},  {"belt-catcher", 1},
                             {"washer", 5},        {"excavator", 5},     {"warehouse", 9}};

  // The world edited is the global game, as the world's code expects.
  Surface& s() { return game->surface; }
  Id& cell(int x, int y) { return at[size_t(y * side + x)]; }

  void SetUp() override {
    SaveFolder::SetUp();
    smallGame(96, 0).create();
    // The scan makes the ground placement needs.
    while (!s().chunkJobs.empty()) game->update();
  }

  // A building of that kind with its corner cell at (x, y) when the cells are free.
  void place(const Kind& k, int x, int y) {
    if (x + k.size > side || y + k.size > side) return;
    for (int j = 0; j < k.size; j++)
      for (int i = 0; i < k.size; i++)
        if (cell(x + i, y + j)) return;
    Entity e = s().create(game->getSpec(k.spec));
    fixed half = fixed(k.size) / fixed(2);
    e.move(P2(fixed(x0 + x) + half, fixed(y0 + y) + half), fixed(int(choose(rng, 4)) * 90));
    Id id = e.hentity->id;
    for (int j = 0; j < k.size; j++)
      for (int i = 0; i < k.size; i++) cell(x + i, y + j) = id;
    if (e.spec().belt.has && e.spec().belt.splitter && !e.spec().belt.launcher) {
      BeltSplitterRecord& sp = *e.beltSplitter().record;
      sp.mode = choose(rng, 2) ? BeltSplitterRecord::Overflow : BeltSplitterRecord::RoundRobin;
      sp.leftAllow = choose(rng, 4) != 0;
      sp.straightAllow = choose(rng, 4) != 0;
      sp.rightAllow = choose(rng, 4) != 0;
    }
  }

  void edit() {
    if (!marked.empty() && choose(rng, 4) == 0) {
      pasteOver(s().find(marked[choose(rng, marked.size())]));
      return;
    }
    int x = int(choose(rng, side)), y = int(choose(rng, side));
    Entity e = s().find(cell(x, y));
    if (!e) {
      place(kinds[choose(rng, kinds.size())], x, y);
      return;
    }
    if (e.hentity->state != Extant) return;
    if (choose(rng, 3) == 0 && e.spec().belt.has) {
      e.rotate();
      return;
    }
    if (choose(rng, 2) == 0) {
      e.remove();
      marked.push_back(e.hentity->id);
    }
  }

  // A copy of a building marked for removal pasted on it before the tick:
  // the building stands on.
  void pasteOver(Entity e) {
    Id id = e.hentity->id;
    Plan plan;
    plan.add(e.hentity->spec, P2(), e.hentity->dir, e.config());
    plan.place(Handle<Surface>(s()), e.hentity->pos);
    ASSERT_EQ(e.hentity->state, Extant);
    marked.erase(std::find(marked.begin(), marked.end(), id));
    pastedOver++;
  }

  // Items on a few empty belts, so that claims come and go.
  void putItems() {
    Handle<Item> items[] = {game->findItem("ice"), game->findItem("machine")};
    for (int k = 0; k < 4; k++) {
      Entity e = s().find(cell(int(choose(rng, side)), int(choose(rng, side))));
      if (!e || !e.spec().belt.has) continue;
      BeltRecord& r = *e.belt().record;
      if (!r.item) r.item = items[choose(rng, 2)];
    }
  }

  void tick() {
    game->update();
    // Marked buildings went at the end of the tick.
    for (Id id : marked)
      for (Id& c : at)
        if (c == id) c = 0;
    marked.clear();
  }

  // The game saved and loaded, then both run on, compared tick by tick.
  void playsOnAfterALoad(int ticks) {
    std::unique_ptr<Game> loaded = savedAndLoaded();
    if (!loaded) return;
    for (int t = 0; t < ticks; t++) {
      tick();
      std::swap(game, loaded);
      game->update();
      std::swap(game, loaded);
      if (!expectSame(playState(s()), playState(loaded->surface), "tick " + std::to_string(t) + " after the load")) return;
    }
  }
};

TEST_F(BeltEdits, AfterAnyEditBeltsAndMachinesAreWhatALoadMakes) {
  EditRun run(63, 2000, 800);
  rng = run.rng;
  const int steps = run.steps;

  Surface mirror(*game, s().seed);
  size_t compared = 0;
  int checks = 0, loads = 0;
  int tickNo = 0;
  auto check = [&](std::string_view phase) {
    if (phase != "chunks") return;
    compared += expectAsLoaded(s(), mirror, "tick " + std::to_string(tickNo));
    checks++;
  };
  s().hooks.phase = check;
  for (int step = 0; step < steps;) {
    bool saveHere = false;
    for (int n = 1 + int(choose(rng, 6)); n > 0 && step < steps; n--, step++) {
      edit();
      saveHere = saveHere || run.loadsAfter(step);
    }
    putItems();
    tickNo++;
    tick();
    if (HasFailure()) break;
    if (saveHere) {
      s().hooks.phase = nullptr;
      playsOnAfterALoad(200);
      loads++;
      if (HasFailure()) break;
      s().hooks.phase = check;
    }
  }
  s().hooks.phase = nullptr;
  EXPECT_GT(checks, steps / 6);
  EXPECT_GT(compared, size_t(checks) * 50);
  EXPECT_GE(loads, 1);
  EXPECT_GT(pastedOver, steps / 40);
}

}  // namespace
