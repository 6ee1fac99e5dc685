// Saves of worlds no game makes, each made from a real save by one edit:
// refused with a line naming the problem and the file left as it was, or
// loaded with the reference that names nothing dropped.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "busy-world.h"
#include "persistence/flate.h"
#include "persistence/save-json.h"
#include "persistence/save-load.h"
#include "save-folder.h"
#include "world/world-check.h"

namespace {

using ::testing::HasSubstr;

// Keeps the busy world's save as a JSON document that each case edits, writes out and loads. The
// helpers return references into that document, so assigning through them changes the save itself.
struct ImpossibleWorlds : SaveFolder {
  json doc;  // the busy world's save

  void SetUp() override {
    SaveFolder::SetUp();
    smallGame();
    buildBusyWorld(*game);
    ::testing::internal::CaptureStdout();
    std::vector<uint8_t> packed = game->save(), text;
    ::testing::internal::GetCapturedStdout();
    // The save is packed; editing needs its plain text.
    decompressGzip(packed, text);
    doc = json::parse(std::string(text.begin(), text.end()));
    // With the file at path() gone, the loads below can only find what a case writes to oldPath().
    std::filesystem::remove(game->path());
  }

  json& surface() { return doc["surfaces"][0]; }

  // The first entity entry of the spec.
  json& entity(const std::string& spec) {
    // An entity entry is id, spec name, position, direction and state, in that order. The edits
    // address these slots by number.
    for (json& e : surface()["entities"])
      if (e[1] == spec) return e;
    // A misspelt name stops the test here instead of leaving the save unedited.
    throw std::runtime_error("no " + spec);
  }
  Id idOf(const std::string& spec) { return entity(spec)[0].get<Id>(); }
  // The record of id in a section.
  json& record(const char* section, Id id) {
    // A section is a list of pairs of id and record; the id ties the record to its entity entry.
    for (json& r : surface()[section])
      if (r[0] == id) return r[1];
    throw std::runtime_error("no record");
  }
  // One above the highest id in use, so it cannot clash with an entity of the save.
  Id freeId() {
    Id top = 0;
    for (const json& e : surface()["entities"]) top = std::max(top, e[0].get<Id>());
    return top + 1;
  }
  // Adds the entity entry alone, without a record in any section. Positions are raw fixed point,
  // hence the shifts by 16 in the cases.
  void add(const std::string& spec, const json& at) {
    surface()["entities"].push_back({freeId(), spec, at, 0, "Extant"});
  }
};

// A case either has a refusal text or a dropped check, and the null refusal decides which of the
// two is used.
struct Case {
  const char* what;
  std::function<void(ImpossibleWorlds&)> edit;
  const char* refusal;                        // the line's words; null when it loads
  std::function<bool(ImpossibleWorlds&, Surface&)> dropped;  // after a load: the reference is gone
};

TEST_F(ImpossibleWorlds, AreRefusedWithTheirProblemOrLoadWithoutTheReference) {
  // These four reach the record of the first entity of their kind. They look it up at each call,
  // because doc is put back between cases and an older reference would not survive that.
  auto warehouse = [](ImpossibleWorlds& w) -> json& { return w.record("warehouses", w.idOf("warehouse")); };
  auto car = [](ImpossibleWorlds& w) -> json& { return w.record("monorailCars", w.idOf("monorail_car")); };
  auto tower = [](ImpossibleWorlds& w) -> json& { return w.record("monorailTowers", w.idOf("monorail_tower")); };
  auto panel = [](ImpossibleWorlds& w) -> json& { return w.record("controlPanels", w.idOf("control_panel")); };
  const Case cases[] = {
      {"two hubs", [](ImpossibleWorlds& w) { w.add("hub", {0, 60 << 16}); }, "is a second hub", {}},
      {"a warehouse on a warehouse", [](ImpossibleWorlds& w) { w.add("warehouse", w.entity("warehouse")[2]); },
       "overlap", {}},
      {"a splitter over an excavator",
       [](ImpossibleWorlds& w) { w.add("belt-splitter", w.entity("excavator")[2]); }, "overlap", {}},
      {"a building off the generated ground", [](ImpossibleWorlds& w) { w.add("warehouse", {90 << 16, 90 << 16}); },
       "stands off the generated ground", {}},
      {"a car off every rail", [](ImpossibleWorlds& w) { w.add("monorail_car", {600 << 16, 0}); },
       "is off every rail", {}},
      {"a tower half a cell off its grid",
       [](ImpossibleWorlds& w) { w.entity("monorail_tower")[2][0] = w.entity("monorail_tower")[2][0].get<int64_t>() + 32768; },
       "stands off the grid", {}},
      {"a tower turned 45 degrees", [](ImpossibleWorlds& w) { w.entity("monorail_tower")[3] = 45 << 16; },
       "faces no quarter turn", {}},
      {"a chunk off the moon", [](ImpossibleWorlds& w) { w.surface()["chunks"].push_back({{"at", {200, 7}}}); },
       "chunk 200, 7 lies off the moon", {}},
      {"a car carrying -2147483648 ice", [&](ImpossibleWorlds& w) { car(w)[0] = {"ice", INT32_MIN}; },
       "holds -2147483648 ice", {}},
      {"a car carrying more than a car of the highest tier takes", [&](ImpossibleWorlds& w) { car(w)[0] = {"ice", 451}; },
       "holds 451 ice, more than the 450 it takes", {}},
      {"warehouse stacks of 2^31-1", [&](ImpossibleWorlds& w) { warehouse(w)[0] = json::array({json::array({"ice", INT32_MAX})}); },
       "more than the 2500 it takes", {}},
      {"a crafter holding -1 dirt",
       [](ImpossibleWorlds& w) { w.record("crafters", w.idOf("washer"))[4][1] = json::array({json::array({"dirt", -1})}); }, "holds -1 dirt",
       {}},
      {"a splitter's next naming a non-belt",
       [](ImpossibleWorlds& w) { w.record("belts", w.idOf("belt-splitter"))[0] = w.idOf("excavator"); }, nullptr,
       [](ImpossibleWorlds& w, Surface& s) { return s.pools.belts.at(w.idOf("belt-splitter")).next == 0; }},
      {"a car's controller 4294967295", [&](ImpossibleWorlds& w) { car(w)[2] = UINT32_MAX; }, nullptr,
       [](ImpossibleWorlds& w, Surface& s) { return s.pools.monorailCars.at(w.idOf("monorail_car")).controller == 0; }},
      {"a panel linked to no entity", [&](ImpossibleWorlds& w) { panel(w)[0].push_back(999999); }, nullptr,
       [](ImpossibleWorlds& w, Surface& s) {
         // Both halves matter: the bad id is gone, and the genuine link to the other panel is
         // still there.
         const vset<Id>& links = s.pools.controlPanels.at(w.idOf("control_panel")).links;
         return !links.has(999999) && links.size() == 1;
       }},
      {"a panel linked to a crafter", [&](ImpossibleWorlds& w) { panel(w)[0].push_back(w.idOf("washer")); }, nullptr,
       [](ImpossibleWorlds& w, Surface& s) {
         // The one link left is the other panel; the crafter exists but is nothing a panel can be
         // linked to.
         return s.pools.controlPanels.at(w.idOf("control_panel")).links.size() == 1;
       }},
      {"a tower linked to an excavator", [&](ImpossibleWorlds& w) { tower(w)[0].push_back(w.idOf("excavator")); },
       nullptr,
       [](ImpossibleWorlds& w, Surface& s) {
         // Again the id names a real entity, but not a tower.
         return s.pools.monorailTowers.at(w.idOf("monorail_tower")).links.size() == 1;
       }},
      {"a tower linked beyond its range",
       [&](ImpossibleWorlds& w) {
         // Taken before add(), which works out the same id for the new tower. Asked afterwards,
         // freeId() would give the next one, which names nothing.
         Id far = w.freeId();
         // 44 cells from the tower at y 16, where the linked pair stands 28 apart.
         w.add("monorail_tower", {-40 << 16, 60 << 16});
         tower(w)[0].push_back(far);
       },
       nullptr,
       [](ImpossibleWorlds& w, Surface& s) {
         return s.pools.monorailTowers.at(w.idOf("monorail_tower")).links.size() == 1;
       }},
      {"claims naming no car", [&](ImpossibleWorlds& w) { tower(w)[6][3] = {{777777, {"ice", 1}}}; }, nullptr,
       [](ImpossibleWorlds& w, Surface& s) {
         // Slot 6 of a tower is its buffer, and slot 3 in there holds the promises. The edit
         // replaces the list with a single claim by an id that no car has.
         return s.pools.monorailTowers.at(w.idOf("monorail_tower")).io.promised.empty();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The edit works on doc itself, so the copy is put back once the text is taken. Without it
    // each case would also carry the edits of the ones before.
    json saved = doc;
    c.edit(*this);
    std::string bytes = doc.dump();
    doc = saved;
    // Plain JSON, not packed, goes to the old path.
    write(game->oldPath(), bytes);
    // A new game for each case, so nothing loaded by the previous one can satisfy the checks.
    smallGame();
    ::testing::internal::CaptureStdout();
    // An empty answer means loaded; otherwise it is the sentence for the player.
    std::string why = loadSave(*game, game->path(), game->oldPath());
    bool ok = why.empty();
    std::string said = ::testing::internal::GetCapturedStdout();
    // Holds for both outcomes: loading does not rewrite the file, even when it drops a reference.
    EXPECT_EQ(read(game->oldPath()), bytes);
    if (c.refusal) {
      EXPECT_FALSE(ok);
      EXPECT_THAT(said, HasSubstr(c.refusal));
      // The screen's sentence names the same problem (its first letter
      // capital when the problem starts it).
      EXPECT_THAT(why, HasSubstr(std::string(c.refusal).substr(1)));
      EXPECT_EQ(why.back(), '.') << why;
      // A refused save leaves no ground behind, so the world is not half loaded.
      EXPECT_EQ(game->surface.pools.chunks.size(), 0u);
    } else {
      // Stops here on a refusal, since the checks below look up records that would not exist.
      ASSERT_TRUE(ok) << said;
      EXPECT_TRUE(c.dropped(*this, game->surface));
      // Dropping the reference must leave a world that passes the full check.
      EXPECT_EQ(impossibility(game->surface), "");
    }
  }
}

// The busy world itself, and the same world saved again, pass.
TEST_F(ImpossibleWorlds, TheGamesOwnWorldPasses) {
  // The world is checked as built, without a save in between. If this failed, the refusals above
  // could come from the world and not from their edits.
  smallGame();
  buildBusyWorld(*game);
  EXPECT_EQ(impossibility(game->surface), "");
}

}  // namespace
