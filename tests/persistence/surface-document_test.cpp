// The surface document: what a world writes and what reading it restores.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "content/game.h"
#include "content/new-game.h"
#include "save-folder.h"
#include "content/spec.h"
#include "persistence/save-json.h"
#include "world/surface.h"

namespace {

using ::testing::HasSubstr;

// Converts surfaces to JSON and back in memory, without save files, to pin down the document's
// layout and what reading accepts, skips or refuses. The writing tests create a world and compare
// its JSON; the reading tests mostly extend the small document of base() and hand it to from_json,
// through readError() where the message matters. An entity is [id, spec name, [x, y], direction,
// state], its numbers raw fixed-point with 65536 to the unit. Records such as belts and sinks
// stand in sections of their own, tied to their entities by id.
struct SurfaceDocument : ::testing::Test {
  Game& g = smallGame();
  // Has to stay below g: members are initialised in the order they are declared, and this one
  // refers into g.
  Surface& s = g.surface;

  // The document of a surface with just the hub, with extra entries.
  static json base() {
    // The hub has id 1 and stands at raw 32768, which is 0.5, on both axes.
    return json::parse(R"({"hub":null,"seed":5,"chunks":[{"at":[0,0]}],
      "entities":[[1,"hub",[32768,32768],0,"Extant"]]})");
  }

  // Gives the exception's text, or "no error" when reading succeeds, so that one table can expect
  // refusals and successes through the same comparison.
  static std::string readError(const json& doc, Surface& into) {
    try {
      from_json(doc, into);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no error";
  }
};

TEST_F(SurfaceDocument, ANewGameWritesItsSeedChunksAndTheHub) {
  g.create();
  json j = s;
  EXPECT_TRUE(j.at("hub").is_null());
  EXPECT_EQ(j.at("seed"), s.seed);
  EXPECT_GE(j.at("chunks").size(), 4u);
  EXPECT_EQ(j["chunks"][0], json::parse(R"({"at":[-1,-1]})"));
  ASSERT_EQ(j.at("entities").size(), 1u);
  EXPECT_EQ(j["entities"][0], json::parse(R"([1,"hub",[32768,32768],0,"Extant"])"));
  // The hub's sink is the only record a new world holds.
  EXPECT_EQ(j.at("sinks"), json::parse(R"([[1,[[[],[],[]]]]])"));
  // A section without records is left out altogether, not written as an empty array.
  for (const char* none : {"crafters", "belts", "beltSplitters", "monorailTowers", "monorailCars", "warehouses",
                           "controlPanels"})
    EXPECT_FALSE(j.contains(none)) << none;
}

TEST_F(SurfaceDocument, KeysStandInByteOrder) {
  g.create();
  // Without a belt in the world the "belts" section would not be written, and the search below
  // would fail.
  Entity belt = s.create(g.getSpec("belt"));
  belt.move(P2(fixed(20.5), fixed(0.5)), fixed(0));
  std::string text = json(s).dump();
  size_t at = 0;
  for (const char* k : {"\"belts\"", "\"chunks\"", "\"entities\"", "\"hub\"", "\"seed\"", "\"sinks\""}) {
    size_t found = text.find(k);
    ASSERT_NE(found, std::string::npos) << k;
    // Strictly greater holds for the first key too, since the opening brace takes position 0.
    EXPECT_GT(found, at) << k;
    at = found;
  }
  EXPECT_EQ(text.find("\"crafters\""), std::string::npos);
}

TEST_F(SurfaceDocument, PositionAndDirectionAreRawIntegers) {
  g.create();
  Entity e = s.create(g.getSpec("control_panel"));
  e.hentity->pos = P2(fixed(1.5), fixed(-2));
  e.hentity->dir = fixed(90);
  json j = s;
  // 1.5 * 65536 = 98304, -2 * 65536 = -131072 and 90 * 65536 = 5898240. The hub is id 1 at index
  // 0, so the panel is id 2 at index 1.
  EXPECT_EQ(j["entities"][1], json::parse(R"([2,"control_panel",[98304,-131072],5898240,"Extant"])"));
}

TEST_F(SurfaceDocument, IdsKeepTheirSlotsAndGaps) {
  json doc = base();
  doc["entities"].push_back(json::parse(R"([2,"control_panel",[98304,-131072],5898240,"Extant"])"));
  // The state may be null, and the ids between 2 and 40 must stay free instead of being closed up.
  doc["entities"].push_back(json::parse(R"([40,"controlPanel",[0,655360],0,null])"));
  from_json(doc, s);
  for (Id id : {1u, 2u, 40u}) EXPECT_TRUE(s.find(id)) << id;
  for (Id id = 3; id < 40; id++) EXPECT_FALSE(s.pools.entities.has(id)) << id;
  EXPECT_EQ(s.find(40).spec().name, "control_panel");  // through its old name
  EXPECT_EQ(s.find(2).hentity->pos, P2(fixed(1.5), fixed(-2)));
  EXPECT_EQ(s.find(2).hentity->dir, fixed(90));
  EXPECT_EQ(s.seed, 5);
}

// Ids are reused lowest first: a world that once held many buildings keeps
// high ids however few are left, and every one of them comes back.
TEST_F(SurfaceDocument, HighIdsOfFewEntitiesLoad) {
  // The last of these, 4294967231, is the highest id a world can hold; one more is refused, as the
  // damaged entries below check.
  for (Id far : {65665u, 70001u, 4194305u, 16777217u, 4294967231u}) {
    // A new game for each id, so that the storage counted below holds nothing but the hub and this
    // one entity.
    Game& fresh = smallGame();
    json doc = base();
    doc["entities"].push_back(json::array({far, "control_panel", json::array({0, 655360}), 0, "Extant"}));
    EXPECT_EQ(readError(doc, fresh.surface), "no error") << far;
    EXPECT_EQ(fresh.surface.find(far).spec().name, "control_panel") << far;
    // Only the blocks and pages that hold an entity take storage.
    int blocks = 0, pages = 0;
    for (const auto& block : fresh.surface.pools.entities.blocks)
      if (block) {
        blocks++;
        pages += int(std::count_if(block.get(), block.get() + 1024, [](const auto& page) { return page.slots; }));
      }
    // The ids tried here are all past 65535, so each lies in another block than the hub's id 1:
    // two blocks with one used page in each, two pages in all.
    EXPECT_EQ(blocks, far < 65536 ? 1 : 2) << far;
    EXPECT_EQ(pages, 2) << far;
  }
}

TEST_F(SurfaceDocument, UnknownSpecsAndIdZeroAreSkippedAndChunksCollapse) {
  json doc = base();
  doc["entities"].push_back(json::parse(R"([0,"control_panel",[0,0],0,"Extant"])"));
  // The delimiter j is needed because the text itself holds a parenthesis followed by a quote,
  // which would end a plain raw string early.
  doc["entities"].push_back(json::parse(R"j([3,"(no-spec)",[0,0],0,"Extant"])j"));
  doc["entities"].push_back(json::parse(R"([4,"never-a-spec",[0,0],0,"Extant"])"));
  doc["chunks"].push_back(json::parse(R"({"at":[0,0]})"));
  // A record for id 4, whose entity is skipped as an unknown spec: it must be passed over without
  // creating a panel or throwing.
  doc["controlPanels"] = json::parse(R"([[4,[[],"x",false,[]]]])");
  from_json(doc, s);
  EXPECT_FALSE(s.pools.entities.has(3));
  EXPECT_FALSE(s.pools.entities.has(4));
  EXPECT_TRUE(s.pools.controlPanels.empty());
  EXPECT_EQ(s.pools.chunks.size(), 1u);
}

TEST_F(SurfaceDocument, SectionsApplyWhereverTheyStand) {
  json doc = json::parse(R"({"warehouses":[[7,[[["dirt",3],["ice",2]]]]],"seed":1,"chunks":[],
    "belts":[[6,[0,"ice",16384,0]]],
    "entities":[[1,"hub",[32768,32768],0,"Extant"],[6,"belt",[655360,32768],0,"Extant"],
                [7,"warehouse",[0,2621440],0,"Removing"]]})");
  from_json(doc, s);
  EXPECT_EQ(s.pools.belts.find(6)->item, g.findItem("ice"));
  // The record's third value is the raw offset: 16384 / 65536 = 0.25.
  EXPECT_EQ(s.pools.belts.find(6)->offset, fixed(0.25));
  EXPECT_EQ(s.pools.warehouses.find(7)->stacks.size(), 2u);
  // Removed just before the save: queued for the next tick to finish.
  EXPECT_EQ(s.find(7).hentity->state, Removing);
  EXPECT_TRUE(s.removing.has(7));
  EXPECT_TRUE(s.pools.crafters.empty());
}

TEST_F(SurfaceDocument, MissingKeysAndDamagedEntriesAreRefused) {
  struct Case {
    const char* what;
    json doc;
    const char* error;
  };
  auto with = [](const char* k, json v) {
    json d = base();
    d[k] = std::move(v);
    return d;
  };
  auto without = [](const char* k) {
    json d = base();
    d.erase(k);
    return d;
  };
  // Valid ids end at 4294967231, so 4294967232 is the first one refused. The far position is 2^62
  // raw, or 2^46 units. The two short records differ because id 1 is the hub: it has a sink, so
  // its record is read and the third list is missed, but it is no belt, so the belt record is
  // never looked into.
  Case cases[] = {
      {"no seed", without("seed"), "key 'seed' not found"},
      {"no chunks", without("chunks"), "key 'chunks' not found"},
      {"no entities", without("entities"), "key 'entities' not found"},
      {"chunk without at", with("chunks", json::parse("[{}]")), "key 'at' not found"},
      {"short entity", with("entities", json::parse(R"([[1,"hub",[0,0],0]])")), "array index 4 is out of range"},
      {"string id", with("entities", json::parse(R"([["1","hub",[0,0],0,null]])")), "type must be number, but is string"},
      {"id past the pool", with("entities", json::parse(R"([[4294967232,"hub",[0,0],0,null]])")),
       "entity id 4294967232 is beyond the 4294967232 ids a world can hold"},
      {"largest id", with("entities", json::parse(R"([[4294967295,"hub",[0,0],0,null]])")), "is beyond"},
      {"twice", with("entities", json::parse(R"([[1,"hub",[0,0],0,null],[1,"hub",[0,0],0,null]])")), "listed twice"},
      {"far away", with("entities", json::parse(R"([[1,"hub",[0,4611686018427387904],0,null]])")), "out of range"},
      {"entities a number", with("entities", json(3)), "type must be array, but is number"},
      {"short belt", with("belts", json::parse("[[1,[0]]]")), "no error"},  // the hub is no belt: passed over
      {"short sink", with("sinks", json::parse("[[1,[[[],[]]]]]")), "array index 2 is out of range"},
  };
  for (const Case& c : cases) {
    // Each case reads into a new game, so nothing a refused document left behind can reach the
    // next one.
    Game& fresh = smallGame();
    EXPECT_THAT(readError(c.doc, fresh.surface), HasSubstr(c.error)) << c.what;
  }
}

}  // namespace
