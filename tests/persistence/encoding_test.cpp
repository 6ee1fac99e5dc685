// The save's value and machine-record encodings, written and read back
// against the built-in catalogue.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "content/game.h"
#include "content/item.h"
#include "content/new-game.h"
#include "content/recipe.h"
#include "machines/belt.h"
#include "machines/crafter.h"
#include "machines/monorail-tower.h"
#include "persistence/save-json.h"
#include "scripting/control-panel.h"

namespace {

// One game is made for the whole suite, and each test looks its items up in that game's catalogue.
// Handles can therefore be compared directly with what the readers return.
struct Encoding : ::testing::Test {
  static void SetUpTestSuite() { newGame(); }
  Game& g = *game;
  Handle<Item> ice = g.findItem("ice");
  Handle<Item> machine = g.findItem("machine");
  Handle<Item> dirt = g.findItem("dirt");

  // The text of the error reading j with f throws.
  template <typename F>
  static std::string error(F&& f) {
    // When nothing is thrown the result is an ordinary text, so a HasSubstr check fails and prints
    // it.
    try {
      f();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no error";
  }
};

using ::testing::HasSubstr;

TEST_F(Encoding, PointsAreTheirRawFixedPointIntegers) {
  // Sixteen fraction bits: 0.25 * 65536 = 16384 and -1 * 65536 = -65536.
  EXPECT_EQ(json(P2(fixed(0.25), fixed(-1))), json::parse("[16384,-65536]"));
  // A fraction of a raw unit is cut off, not rounded: 16384.9 gives 16384.
  P2 p = json::parse("[16384.9,-65536]");
  EXPECT_EQ(p.x.raw_value(), 16384);
  EXPECT_EQ(p.y.raw_value(), -65536);
  EXPECT_THAT(error([] { readP2(json(5)); }), HasSubstr("cannot use operator[] with a numeric argument with number"));
  EXPECT_THAT(error([] { readP2(json::parse("[1]")); }), HasSubstr("array index 1 is out of range"));
  // Far beyond the moon: refused before anything can overflow on it.
  EXPECT_THAT(error([] { readP2(json::parse("[9000000000000000,0]")); }), HasSubstr("out of range"));
}

TEST_F(Encoding, ItemsGoByNameAndUnknownNamesAreEmpty) {
  EXPECT_EQ(json(ice), "ice");
  EXPECT_EQ(json(Handle<Item>()), "(no-item)");
  // The written name of an empty handle and a name the catalogue lacks both read as empty, so a
  // removed item does not stop a load. Only a value that is no string throws.
  EXPECT_FALSE(readItem("(no-item)", g));
  EXPECT_FALSE(readItem("no such item", g));
  // An old name still finds the item that replaced it.
  EXPECT_EQ(readItem("oreMachine", g), machine);
  Handle<Item> h;
  // This form is given no Game, yet it must find the same handle.
  from_json(json("ice"), h);
  EXPECT_EQ(h, ice);
  EXPECT_THAT(error([&] { readItem(json(3), g); }), HasSubstr("type must be string, but is number"));
}

TEST_F(Encoding, StacksUnderAnOldNameReadAsTheCurrentItem) {
  EXPECT_EQ(json(Stack{ice, 7}), json::parse(R"(["ice",7])"));
  Stack s = readStack(json::parse(R"(["oreMachine",4])"), g);
  EXPECT_EQ(s.item, machine);
  EXPECT_EQ(s.count, 4);
  // The item's name is fine here; the count as text is what gets refused.
  EXPECT_THAT(error([&] { readStack(json::parse(R"(["ice","4"])"), g); }), HasSubstr("type must be number, but is string"));
}

TEST_F(Encoding, BagsDropUnknownItemsAndAreSortedAndMerged) {
  // Five entries become three: dirt is 2 + 3 = 5, the unknown item goes, and the old name counts
  // as machine.
  ItemBag bag = readBag(json::parse(R"([["dirt",2],["gone",5],["ice",1],["dirt",3],["oreMachine",1]])"), g);
  ASSERT_EQ(bag.size(), 3u);
  // Strictly increasing keys prove both the order and the absence of duplicates.
  for (size_t i = 1; i < bag.size(); i++) EXPECT_TRUE(keyLess(bag.span()[i - 1].item, bag.span()[i].item));
  EXPECT_EQ(bag.find(dirt)->count, 5);
  EXPECT_EQ(bag.find(ice)->count, 1);
  EXPECT_EQ(bag.find(machine)->count, 1);
  // The unknown item's 5 must not end up under the empty handle.
  EXPECT_FALSE(bag.has(Handle<Item>()));
  // Written back in the bag's order.
  json j = bag;
  EXPECT_EQ(readBag(j, g).span().size(), 3u);
  // Each count fits by itself, but their sum is one more than an int holds. Merging refuses it
  // instead of wrapping to a negative count.
  EXPECT_THAT(error([&] { readBag(json::parse(R"([["ice",2147483647],["ice",1]])"), g); }), HasSubstr("out of range"));
  EXPECT_THAT(error([&] { readBag(json::object(), g); }), HasSubstr("type must be array, but is object"));
}

TEST_F(Encoding, IdSetsCollapseDuplicatesAndAddToWhatIsThere) {
  vset<unsigned> s;
  // readIds inserts without clearing, as the next call shows: 1 joins 3 and 7. A caller that wants
  // only the saved ids has to empty the set first.
  readIds(json::parse("[7,7,3]"), s);
  EXPECT_EQ(s, (vset<unsigned>{3, 7}));
  readIds(json::parse("[1]"), s);
  EXPECT_EQ(s, (vset<unsigned>{1, 3, 7}));
  // Null adds nothing and is no error.
  readIds(json(nullptr), s);
  EXPECT_EQ(s.size(), 3u);
  EXPECT_EQ(json(s), json::parse("[1,3,7]"));
  // Ids are unsigned 32-bit: -1 lies just below the range and 4294967296 just above it.
  EXPECT_THAT(error([&] { readIds(json::parse("[-1]"), s); }), HasSubstr("out of range"));
  EXPECT_THAT(error([&] { readIds(json::parse("[4294967296]"), s); }), HasSubstr("out of range"));
}

TEST_F(Encoding, NumbersTruncateFractionsTakeBooleansAndRefuseWhatDoesNotFit) {
  struct Case {
    const char* text;
    int64_t want;
  } cases[] = {{"2.9", 2}, {"-2.9", -2}, {"true", 1}, {"false", 0}, {"2147483647", 2147483647}};
  // Truncation goes towards zero, so -2.9 gives -2 and not -3.
  for (const Case& c : cases) EXPECT_EQ(savejson::count(json::parse(c.text)), c.want) << c.text;
  // The first two lie one step outside a 32-bit int. The last is the largest unsigned 64-bit
  // number, which a plain cast would turn into -1.
  for (const char* bad : {"2147483648", "-2147483649", "1e300", "18446744073709551615"})
    EXPECT_THAT(error([&] { savejson::count(json::parse(bad)); }), HasSubstr("out of range")) << bad;
  for (const char* bad : {"\"1\"", "null", "[1]", "{}"})
    EXPECT_THAT(error([&] { savejson::count(json::parse(bad)); }), HasSubstr("type must be number")) << bad;
}

TEST_F(Encoding, ASinkBufferRecomputesWhatItRequests) {
  // The three lists are what is held, the level wanted and what is promised. The request is the
  // rest: 10 - 4 - 3 = 3 ice.
  InputOnly io = readInputOnly(json::parse(R"([[["ice",4]],[["ice",10]],[[9,["ice",3]]]])"), g);
  ASSERT_EQ(io.view.requesting.size(), 1u);
  EXPECT_EQ(io.view.requesting.find(ice)->count, 3);
  // Now 10 are held and 3 more promised, which exceeds the level. The item is left out of the
  // requests instead of getting a negative count.
  io = readInputOnly(json::parse(R"([[["ice",10]],[["ice",10]],[[9,["ice",3]]]])"), g);
  EXPECT_TRUE(io.view.requesting.empty());
  // Only the three lists are written; the requests are worked out again on reading.
  EXPECT_EQ(json(io), json::parse(R"([[["ice",10]],[["ice",10]],[[9,["ice",3]]]])"));
}

TEST_F(Encoding, ClaimsOfUnknownItemsAreDropped) {
  // A claim is an entity id followed by a stack. The second one goes because its item is unknown,
  // not because of its id.
  std::vector<Claim> claims = readClaims(json::parse(R"([[4,["ice",2]],[5,["gone",1]]])"), g);
  ASSERT_EQ(claims.size(), 1u);
  EXPECT_EQ(claims[0].eid, 4u);
  EXPECT_EQ(json(claims), json::parse(R"([[4,["ice",2]]])"));
}

TEST_F(Encoding, TheGeneratorNeedsFourWordsAndContinuesItsSequence) {
  prng r(99);
  // One draw before saving moves the generator off its seed, so the copy has to take over the
  // running state.
  r();
  json j = r;
  // A different seed, so equal draws can only come from the words that were read.
  prng copy(0);
  from_json(j, copy);
  for (int i = 0; i < 5; i++) EXPECT_EQ(copy(), r());
  EXPECT_THAT(error([] {
                prng x(0);
                from_json(json::parse("[1,2,3]"), x);
              }),
              HasSubstr("array index 3 is out of range"));
}

TEST_F(Encoding, EntityStatesAreNamedAndAnythingElseIsExtant) {
  EXPECT_EQ(stateJson(Extant), "Extant");
  EXPECT_EQ(stateJson(Removing), "Removing");
  // A value outside the enum has no name and is written as null, which reads back as Extant.
  EXPECT_TRUE(stateJson(EntityState(7)).is_null());
  EXPECT_EQ(readState("Removing"), Removing);
  // Names are matched by exact case: "removing" in small letters is not Removing.
  for (const char* other : {"\"removing\"", "\"Extant\"", "null", "1"}) EXPECT_EQ(readState(json::parse(other)), Extant);
}

TEST_F(Encoding, ACrafterWithoutARecipe) {
  CrafterRecord r;
  // The order is recipe, state, progress, target, then the five lists of the buffer.
  EXPECT_EQ(json(r), json::parse(R"j(["(no-recipe)","Idle",0,0,[[],[],[],[],[]]])j"));
  CrafterRecord back;
  // Set beforehand, to show that reading "(no-recipe)" clears a recipe and does not merely leave
  // it alone.
  back.recipe = Handle<Recipe>(g.recipes.find("machine_washing"));
  readCrafter(json(r), back, g);
  EXPECT_FALSE(back.recipe);
}

TEST_F(Encoding, ACrafterMidBatchResumesWhereItWas) {
  CrafterRecord r;
  r.recipe = Handle<Recipe>(g.recipes.find("machine_washing"));
  r.state = CrafterRecord::Crafting;
  r.ticksProgress = 40;
  r.ticksTarget = 120;
  r.io.inputs.insert(machine).count = 2;
  r.io.outputs.insert(dirt).count = 1;
  // Entity 8 has claimed the single dirt in the outputs, which leaves nothing to provide after the
  // load.
  r.io.claimed.push_back({8, {dirt, 1}});
  r.productivity = fixed(0.5);
  r.io.regen();
  json j = r;
  EXPECT_EQ(j[0], "machine_washing");
  EXPECT_EQ(j[1], "Crafting");
  CrafterRecord back;
  readCrafter(j, back, g);
  EXPECT_EQ(back.recipe, r.recipe);
  EXPECT_EQ(back.state, CrafterRecord::Crafting);
  EXPECT_EQ(back.ticksProgress, 40u);
  EXPECT_EQ(back.ticksTarget, 120u);
  EXPECT_EQ(back.productivity, fixed(0));  // not saved
  EXPECT_TRUE(back.io.view.providing.empty());  // the one output is claimed
  // Machine and dirt: claimed goods still count as contained.
  EXPECT_EQ(back.io.view.containing.size(), 2u);
  // Saving what was loaded gives the same text, so one round through the file loses nothing that
  // is saved.
  EXPECT_EQ(json(back), j);
}

TEST_F(Encoding, CrafterStatesOtherThanTheFourReadAsIdle) {
  for (const char* state : {"null", "\"crafting\"", "\"Busy\"", "3"}) {
    CrafterRecord back;
    // Starts from a state other than Idle, so Idle has to come from the reader.
    back.state = CrafterRecord::Loading;
    readCrafter(json::parse(std::string(R"j(["(no-recipe)",)j") + state + R"j(,0,0,[[],[],[],[],[]]])j"), back, g);
    EXPECT_EQ(back.state, CrafterRecord::Idle) << state;
  }
}

TEST_F(Encoding, SplittersKeepFiltersCursorFlagsAndMode) {
  BeltSplitterRecord r;
  r.left = ice;
  r.robin = 2;
  r.leftAllow = true;
  r.rightAllow = true;
  r.mode = BeltSplitterRecord::Overflow;
  r.leftId = 12;
  json j = r;
  // The left filter leads, the cursor follows the three filters, and the straight flag sits
  // between the other two. The mode is stored as a number, the flags as booleans.
  EXPECT_EQ(j, json::parse(R"j(["ice","(no-item)","(no-item)",2,true,false,true,1])j"));
  BeltSplitterRecord back;
  readSplitter(j, back, g);
  EXPECT_EQ(back.left, ice);
  EXPECT_FALSE(back.straight);
  EXPECT_EQ(back.robin, 2);
  EXPECT_TRUE(back.leftAllow && !back.straightAllow && back.rightAllow);
  EXPECT_EQ(back.mode, BeltSplitterRecord::Overflow);
  EXPECT_EQ(back.leftId, 0u);  // found again by the belt rebuild
  // A number is refused as a flag, although savejson::count takes a boolean as a number.
  j[4] = 1;
  EXPECT_THAT(error([&] { readSplitter(j, back, g); }), HasSubstr("type must be boolean, but is number"));
}

TEST_F(Encoding, TowersStoreFeedingBeforeFeeder) {
  // Slot 4 is feeding and slot 5 is feeder. Swapping them would still read without an error, since
  // both are plain ids, and would turn the flow between two towers around.
  json j = json::parse(R"([[7,3,3],"north","south",0,12,9,[[],[],[],[],[]],5,[],[[65536,131072]]])");
  MonorailTowerRecord back;
  // A leftover shipment that reading has to remove.
  back.shipments.insert(4);
  readTower(j, back, g);
  EXPECT_EQ(back.links, (vset<Id>{3, 7}));
  EXPECT_EQ(back.name, "north");
  EXPECT_EQ(back.target, "south");
  EXPECT_EQ(back.feeding, 12u);
  EXPECT_EQ(back.feeder, 9u);
  EXPECT_EQ(back.maxShipments, 5);
  EXPECT_TRUE(back.shipments.empty());
  ASSERT_EQ(back.path.size(), 1u);
  EXPECT_EQ(back.path[0], P2(fixed(1), fixed(2)));
  // The links come back sorted and without the duplicate, so the expected text differs from the
  // input in this slot.
  j[0] = json::parse("[3,7]");
  EXPECT_EQ(json(back), j);
  j[9] = 3;
  EXPECT_THAT(error([&] { readTower(j, back, g); }), HasSubstr("type must be array, but is number"));
}

TEST_F(Encoding, PanelsKeepLinksScriptFlagAndFields) {
  ControlPanelRecord r;
  r.links = {9, 4};
  r.script = "counter";
  r.autoupgrade = true;
  r.fields.resize(4);
  r.fields[0] = {"watch", "", "", "", Handle<Item>(ice), {}};
  r.fields[1] = {"none", "", "", "", Handle<Item>(), {}};
  r.fields[2] = {"label", "Label", "", "", std::string("hi"), {}};
  r.fields[3] = {"on", "", "", "", true, {}};
  json j = r;
  // A field is saved as its id, kind and value; its title is not. An item field without an item
  // writes "(none)", whereas an empty handle elsewhere writes "(no-item)".
  EXPECT_EQ(j, json::parse(R"j([[4,9],"counter",true,[["watch","item","ice"],["none","item","(none)"],)j"
                           R"(["label","string","hi"],["on","bool",true]]])"));
  ControlPanelRecord back;
  // Unsorted and with a duplicate; the set must come out as 4 and 9.
  j[0] = json::parse("[9,4,9]");
  readPanel(j, back, g);
  EXPECT_EQ(back.links, (vset<uint32_t>{4, 9}));
  EXPECT_EQ(back.script, "counter");
  EXPECT_TRUE(back.autoupgrade);
  // Not among the four saved values; it is true after reading.
  EXPECT_TRUE(back.firstboot);
  ASSERT_EQ(back.fields.size(), 4u);
  EXPECT_EQ(std::get<Handle<Item>>(back.fields[0].value), ice);
  EXPECT_EQ(back.fields[2].title, "");  // the script supplies it again
}

TEST_F(Encoding, ScriptFieldKindsAndTheirFallback) {
  auto fields = readFields(json::parse(R"j([["n","int",3],["i","item","(none)"],["x","colour","red"],["y",5,1],)j"
                                       R"(["j","item","oreMachine"]])"),
                           g);
  ASSERT_EQ(fields.size(), 5u);
  EXPECT_EQ(std::get<int>(fields[0].value), 3);
  // "(none)", an unknown kind and a kind that is no string all give an empty item. The field
  // itself is kept, so the count stays five.
  for (size_t i : {1, 2, 3}) EXPECT_FALSE(std::get<Handle<Item>>(fields[i].value)) << i;
  EXPECT_EQ(std::get<Handle<Item>>(fields[4].value), machine);
  // A known kind with a value of the wrong type throws; the fallback covers only the kind.
  EXPECT_THAT(error([&] { readFields(json::parse(R"([["b","bool",1]])"), g); }),
              HasSubstr("type must be boolean, but is number"));
}

TEST_F(Encoding, ShortRecordsAreRefusedNotReadPastTheirEnd) {
  CrafterRecord c;
  BeltSplitterRecord s;
  MonorailTowerRecord t;
  ControlPanelRecord p;
  // The index in each message is the first slot that is absent: four values are present here, so
  // slot 4 is named.
  EXPECT_THAT(error([&] { readCrafter(json::parse(R"j(["(no-recipe)","Idle",0,0])j"), c, g); }),
              HasSubstr("array index 4 is out of range"));
  EXPECT_THAT(error([&] { readSplitter(json::parse(R"(["ice"])"), s, g); }), HasSubstr("array index 1 is out of range"));
  EXPECT_THAT(error([&] { readTower(json::array(), t, g); }), HasSubstr("array index 0 is out of range"));
  EXPECT_THAT(error([&] { readPanel(json::parse(R"([[],"",true])"), p, g); }), HasSubstr("array index 3 is out of range"));
  // A full buffer needs five lists, two more than the InputOnly form.
  EXPECT_THAT(error([&] { readInputOutput(json::parse("[[],[],[],[]]"), g); }), HasSubstr("array index 4 is out of range"));
}

}  // namespace
