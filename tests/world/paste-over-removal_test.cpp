// Buildings removed and pasted back on their own cells. A row of belts
// feeding a washer: whether the paste comes before the removal is carried
// out or after it, the row stands after the tick, runs the pasted recipe,
// moves items as an untouched twin row does, and comes back so from a save.
// Linked towers and cabled panels pasted back before the tick keep their
// rails, cables and networks as they were.

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "content/game.h"
#include "content/item.h"
#include "content/spec.h"
#include "machines/belt.h"
#include "machines/crafter.h"
#include "machines/monorail-tower.h"
#include "machines/wifi-tower.h"
#include "scripting/control-panel.h"
#include "persistence/save-folder.h"
#include "world/plan.h"
#include "world/surface.h"

using json = nlohmann::json;

namespace {

constexpr int beltsInRow = 5;
constexpr int rowX = 20;

// The cells of a row at height y: the belts from west to east, then the
// washer they feed.
std::vector<P2> rowCells(int y) {
  std::vector<P2> out;
  for (int i = 0; i < beltsInRow; i++) out.push_back(P2(fixed(rowX + i) + fixed(0.5), fixed(y) + fixed(0.5)));
  out.push_back(P2(fixed(rowX + beltsInRow) + fixed(2.5), fixed(y) + fixed(0.5)));
  return out;
}

json recipe(const char* name) { return json{{"spec", "washer"}, {"crafter", {{"recipe", name}}}}; }

// What stands on each cell of the row and what it holds; the ids are left
// out, as a row built anew has others.
std::string rowState(Surface& s, int y) {
  std::ostringstream out;
  for (P2 p : rowCells(y)) {
    Entity e = s.entityAt(p);
    if (!e || e.hentity->state != Extant) {
      out << "nothing; ";
      continue;
    }
    out << e.spec().name;
    if (e.spec().belt.has) {
      const BeltRecord& r = *e.belt().record;
      out << ' ' << (r.item ? r.item->name : "-") << '@' << r.offset.raw_value();
    }
    if (e.spec().crafter.has) {
      Crafter c = e.crafter();
      out << ' ' << (c.recipe() ? c.recipe()->name : "-") << " in";
      for (const Stack& st : c.record->io.inputs) out << ' ' << st.item->name << 'x' << st.count;
      out << " out";
      for (const Stack& st : c.record->io.outputs) out << ' ' << st.item->name << 'x' << st.count;
    }
    out << "; ";
  }
  return out.str();
}

struct PasteOverRemoval : SaveFolder {
  Surface& s() { return game->surface; }

  void SetUp() override {
    SaveFolder::SetUp();
    smallGame(96, 0).create();
    // The scan makes the ground placement needs.
    while (!s().chunkJobs.empty()) game->update();
  }

  void build(int y) {
    std::vector<P2> cells = rowCells(y);
    for (int i = 0; i < beltsInRow; i++) s().create(game->getSpec("belt")).move(cells[i], fixed(270));
    Entity washer = s().create(game->getSpec("washer"));
    washer.move(cells.back(), fixed(0));
    washer.config(recipe("machine_washing"));
  }

  // The row as a copy takes it: every building with its settings, around
  // the first belt.
  Plan copy(int y) {
    Plan plan;
    P2 origin = rowCells(y)[0];
    for (P2 p : rowCells(y)) {
      Entity e = s().entityAt(p);
      plan.add(e.hentity->spec, e.hentity->pos - origin, e.hentity->dir, e.config());
    }
    return plan;
  }

  void remove(int y) {
    for (P2 p : rowCells(y)) s().entityAt(p).remove();
  }

  void putOn(int y, const char* item) {
    Entity first = s().entityAt(rowCells(y)[0]);
    ASSERT_TRUE(first && first.spec().belt.has);
    BeltRecord& r = *first.belt().record;
    r.item = game->findItem(item);
    r.offset = fixed(0);
  }
};

TEST_F(PasteOverRemoval, ARowPastedOnItsOwnCellsStandsWithItsSettingsAndWorksAsBefore) {
  enum When { rightAway, afterALoad, afterATick };
  struct Case {
    const char* what;
    int y;
    When when;
  };
  const Case cases[] = {
      {"pasted before the removal is carried out", -15, rightAway},
      {"saved while marked, pasted in the loaded game before its first tick", -5, afterALoad},
      {"pasted after a tick", 5, afterATick},
  };
  const int reference = -25;
  build(reference);
  for (const Case& c : cases) build(c.y);
  game->update();

  std::vector<Plan> plans;
  for (const Case& c : cases) {
    plans.push_back(copy(c.y));
    // The building's own settings since the copy give way to the pasted ones.
    s().entityAt(rowCells(c.y).back()).config(recipe("weapon_cleaning"));
    remove(c.y);
  }
  auto paste = [&](When when) {
    for (size_t i = 0; i < std::size(cases); i++)
      if (cases[i].when == when) plans[i].place(Handle<Surface>(s()), rowCells(cases[i].y)[0]);
  };
  paste(rightAway);
  // No tick has run since the marks: the game might as well be paused.
  std::unique_ptr<Game> loaded = savedAndLoaded();
  ASSERT_TRUE(loaded);
  // The copies name the loaded game's building types from here on.
  for (Plan& plan : plans)
    for (Plan::Member& m : plan.members) m.spec = Handle<Spec>(loaded->getSpec(m.spec->name));
  game = std::move(loaded);
  EXPECT_FALSE(s().removing.empty());
  paste(afterALoad);
  game->update();
  paste(afterATick);
  game->update();

  EXPECT_TRUE(s().removing.empty());
  const std::string idle = rowState(s(), reference);
  ASSERT_EQ(idle.find("nothing"), std::string::npos) << idle;
  for (const Case& c : cases) EXPECT_EQ(rowState(s(), c.y), idle) << c.what;

  // Items sent down every row at once travel each row alike, into the washer.
  auto feed = [&](const char* item) {
    putOn(reference, item);
    for (const Case& c : cases) putOn(c.y, item);
  };
  auto run = [&](int ticks, const std::string& when) {
    for (int t = 0; t < ticks; t++) {
      if (t % 20 == 0) feed(t % 40 == 0 ? "machine" : "ice");
      game->update();
      std::string want = rowState(s(), reference);
      for (const Case& c : cases)
        if (rowState(s(), c.y) != want) {
          ADD_FAILURE() << c.what << ", " << when << " tick " << t << "\n  have " << rowState(s(), c.y)
                        << "\n  want " << want;
          return;
        }
    }
  };
  run(200, "before the save");
  std::string worked = rowState(s(), reference);
  EXPECT_NE(worked, idle);
  // The belts carried both ingredients into the washer.
  EXPECT_NE(worked.find("machine_washing in icex1 machinex1"), std::string::npos) << worked;

  std::unique_ptr<Game> again = savedAndLoaded();
  ASSERT_TRUE(again);
  std::swap(game, again);
  EXPECT_TRUE(s().removing.empty());
  for (const Case& c : cases) EXPECT_EQ(rowState(s(), c.y), worked) << c.what << ", loaded";
  run(200, "after the load");
  std::string loadedState = rowState(s(), reference);
  std::swap(game, again);
  run(200, "beside the load");
  EXPECT_EQ(rowState(s(), reference), loadedState);
}

// Two linked monorail towers, the first also linked from a tower left
// standing, two cabled panels beside them and a wifi tower.
TEST_F(PasteOverRemoval, LinksAndNetworksOfBuildingsPastedBackAreAsTheyWere) {
  const P2 o = P2(fixed(20), fixed(-30));
  auto at = [&](double x, double y) { return o + P2(fixed(x), fixed(y)); };
  auto make = [&](const char* spec, P2 pos) {
    Entity e = s().create(game->getSpec(spec));
    e.move(pos, fixed(0));
    return e.hentity->id;
  };
  const std::vector<Id> copied = {make("monorail_tower", at(10, 0)), make("monorail_tower", at(10, 20)),
                                  make("control_panel", at(12.5, 0.5)), make("control_panel", at(15.5, 0.5)),
                                  make("wifi_tower", at(13, 4))};
  const Id outside = make("monorail_tower", at(10, -20));
  auto find = [&](Id id) { return s().find(id); };
  ASSERT_TRUE(find(copied[0]).monorailTower().link(find(copied[1])));
  ASSERT_TRUE(find(outside).monorailTower().link(find(copied[0])));
  find(copied[2]).controlPanel().link(find(copied[3]));
  game->update();

  // Every link, rail, cable, neighbour and network by id, with whether the
  // panels share their networks.
  auto links = [&] {
    std::ostringstream out;
    for (Id id : copied) out << id << (find(id).hentity->state == Extant ? " standing" : " marked") << "; ";
    for (Id id : {copied[0], copied[1], outside}) {
      const MonorailTowerRecord& t = *find(id).monorailTower().record;
      out << "tower " << id << " links";
      for (Id l : t.links) out << ' ' << l;
      out << " rails";
      for (auto [to, rail] : t.rails.each()) out << ' ' << to << ':' << int(rail.state) << ':' << rail.path.size();
      out << "; ";
    }
    const ControlPanelRecord& p = *find(copied[2]).controlPanel().record;
    const ControlPanelRecord& q = *find(copied[3]).controlPanel().record;
    for (const ControlPanelRecord* r : {&p, &q}) {
      out << "panel links";
      for (Id l : r->links) out << ' ' << l;
      out << " beside";
      for (Id a : r->adjacent) out << ' ' << a;
      out << " tower " << r->tower << " wifi " << bool(r->wifiNetwork) << " cable " << bool(r->cableNetwork) << "; ";
    }
    out << "one cable " << (p.cableNetwork == q.cableNetwork) << " one wifi " << (p.wifiNetwork == q.wifiNetwork);
    const WifiTowerRecord& w = *find(copied[4]).wifiTower().record;
    out << "; wifi panels";
    for (Id l : w.panels) out << ' ' << l;
    return out.str();
  };
  const std::string before = links();
  ASSERT_NE(before.find(":0:"), std::string::npos) << before;  // rails laid
  ASSERT_NE(before.find("one cable 1 one wifi 1"), std::string::npos) << before;

  // Copied as a selection is: links only among the copied buildings.
  Plan plan;
  auto has = [&](Id id) { return std::find(copied.begin(), copied.end(), id) != copied.end(); };
  for (Id id : copied) {
    Entity e = find(id);
    plan.add(e.hentity->spec, e.hentity->pos - o, e.hentity->dir, e.config());
    auto link = [&](Id to) {
      if (has(to)) plan.members.back().links.insert(find(to).hentity->pos - e.hentity->pos);
    };
    if (e.spec().monorailTower.has)
      for (Id to : e.monorailTower().record->links) link(to);
    if (e.spec().controlPanel.has)
      for (Id to : e.controlPanel().record->links) link(to);
  }
  for (Id id : copied) find(id).remove();
  plan.place(Handle<Surface>(s()), o);
  EXPECT_TRUE(s().removing.empty());
  game->update();
  EXPECT_EQ(links(), before);

  std::unique_ptr<Game> loaded = savedAndLoaded();
  ASSERT_TRUE(loaded);
  std::swap(game, loaded);
  game->update();
  EXPECT_EQ(links(), before) << "loaded";
  std::swap(game, loaded);
}

}  // namespace
