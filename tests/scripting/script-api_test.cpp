// The api functions and print as scripts call them: argument rules,
// truncation, results, and the panel they act on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripting/luau.h"
#include "scripting/script-api.h"
#include "world/building-fixture.h"

namespace {

// Runs short Lua snippets against the C callbacks and checks what they return, log or write to the
// panel's record. SetUp fills a fresh Lua state for each test and builds one panel, which run
// makes current just for the length of a call. eval goes through run and hands its value back in
// the Lua global result, so snippets must share the state's global table. Tests that need
// neighbours or a cable network add them around the panel before running code.
struct ScriptApi : BuildingTest {
  lua_State* L = nullptr;
  ControlPanel p;

  static Id idOf(const Entity& e) { return e.hentity->id; }

  void SetUp() override {
    BuildingTest::SetUp();
    L = luauNewState();
    const std::pair<const char*, lua_CFunction> fns[] = {
        {"id", cb_id},
        {"tick", cb_tick},
        {"sleep", cb_sleep},
        {"color", cb_color},
        {"wifi_send", cb_wifi_send},
        {"wifi_recv", cb_wifi_recv},
        {"lan_send", cb_cable_send},
        {"lan_recv", cb_cable_recv},
        {"entities_adjacent", cb_entities_adjacent},
        {"entity_type", cb_entity_type},
        {"entity_state", cb_entity_state},
        {"entity_progress", cb_entity_progress},
        {"warehouse_capacity", cb_warehouse_capacity},
        {"monorail_capacity", cb_monorail_capacity},
        {"monorail_cars", cb_monorail_cars},
    };
    lua_newtable(L);
    for (auto [name, fn] : fns) {
      lua_pushcclosurek(L, fn, name, 0, nullptr);
      // Pops the function and leaves the table on top, ready for the next name.
      lua_setfield(L, -2, name);
    }
    lua_setglobal(L, "api");
    lua_pushcclosurek(L, cb_print, "cb_print", 0, nullptr);
    lua_setglobal(L, "print");
    p = build(panel, pt(10.5, 10.5)).controlPanel();
  }
  void TearDown() override {
    luauClose(L);
    currentEntity = nullptr;
    currentControlPanel = nullptr;
    game->tick = 0;
    surface.indexes.cableNetworks.clear();
    BuildingTest::TearDown();
  }

  // Runs code as the panel's main would; the error text, "" when none.
  std::string run(const std::string& code, bool asPanel = true) {
    // With asPanel false both pointers stay null, as the previous run left them, so the callbacks
    // find no panel.
    if (asPanel) currentEntity = currentControlPanel = &p;
    std::string error;
    // A failed load skips the call, and either failure leaves just its message on the stack, which
    // is popped below. Success leaves nothing, since no results are asked for.
    if (luaL_loadstring(L, code.c_str()) || lua_pcall(L, 0, 0, 0)) {
      error = luaText(L, -1);
      lua_pop(L, 1);
    }
    // Reached after script errors too, because lua_pcall returns them as a status.
    currentEntity = currentControlPanel = nullptr;
    return error;
  }
  // The value of a Lua expression, as text ("nil" for nil).
  std::string eval(const std::string& expr) {
    // The assignment keeps just the first value and turns a call without results into nil. If the
    // snippet fails, result still holds the value of an earlier eval, so the failure is reported
    // here.
    EXPECT_EQ(run("result = " + expr), "");
    lua_getglobal(L, "result");
    std::string out = lua_isnil(L, -1) ? "nil" : lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false")
                                                                       : luaText(L, -1);
    lua_pop(L, 1);
    return out;
  }
  // "(none)" tells an empty log from an empty line, which print() does write.
  std::string lastLine() { return p.log().empty() ? "(none)" : p.log().back().text; }
};

TEST_F(ScriptApi, CallsOutsideAPanelsMainAreScriptErrorsNotCrashes) {
  for (const char* code : {"api.id()", "api.sleep(3)", "print('x')", "api.entity_type(1)", "api.monorail_cars(1, 2)"}) {
    std::string error = run(code, false);
    EXPECT_NE(error.find("only while a panel's main runs"), std::string::npos) << code << ": " << error;
  }
  EXPECT_TRUE(p.log().empty());
  EXPECT_EQ(p.record->sleep, 0);
}

TEST_F(ScriptApi, IdTickSleepAndColor) {
  game->tick = 77;
  EXPECT_EQ(eval("api.id()"), std::to_string(idOf(p)));
  EXPECT_EQ(eval("api.tick()"), "77");
  struct Case {
    const char* code;
    int sleep;
  };
  // Fractions are cut toward zero (-1.5 gives -1), numeric strings count as numbers, anything else
  // or nothing gives 0, and 1e20 stops at the largest 32-bit int.
  for (Case c : {Case{"api.sleep(3)", 3}, Case{"api.sleep(2.9)", 2}, Case{"api.sleep(-1.5)", -1}, Case{"api.sleep('4')", 4},
                 Case{"api.sleep('x')", 0}, Case{"api.sleep()", 0}, Case{"api.sleep(1e20)", 2147483647}}) {
    // A value no case expects, so the cases that end at 0 prove the call wrote it.
    p.record->sleep = 99;
    EXPECT_EQ(run(c.code), "");
    EXPECT_EQ(p.record->sleep, c.sleep) << c.code;
  }
  EXPECT_EQ(eval("api.color('red')"), "false");
  EXPECT_EQ(p.record->color, 0u);
  EXPECT_EQ(eval("api.color(4278190335)"), "true");
  EXPECT_EQ(p.record->color, 4278190335u);
  // 2^32 + 5 wraps to 5, where sleep would have clamped.
  EXPECT_EQ(eval("api.color(4294967296 + 5)"), "true");
  EXPECT_EQ(p.record->color, 5u) << "the low 32 bits";
}

TEST_F(ScriptApi, PrintJoinsItsArgumentsIntoOneLogLine) {
  struct Case {
    const char* code;
    const char* line;
  };
  // Arguments are joined by one space. An empty string still gets its separator, hence the
  // trailing space after 2.5.
  const Case cases[] = {
      {"print(1, nil, {}, 'a')", "1 (type) (table) a"},
      {"print()", ""},
      {"print(true, print, 2.5, '')", "(type) (type) 2.5 "},
      {"print(1e15, -0.1)", "1e+15 -0.1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.code), "");
    EXPECT_EQ(lastLine(), c.line) << c.code;
  }
  // The arguments themselves are left as they were.
  EXPECT_EQ(eval("(function() local n = 5; print(n); return type(n) end)()"), "number");
}

TEST_F(ScriptApi, SignalsTruncateTheirValuesAndTakeNumbersAsNames) {
  surface.rebuildCables();
  ASSERT_TRUE(p.record->cableNetwork);
  // Sends under one name add up: 2.9 and -2.9 become 2 and -2, leaving x at 0, where rounding down
  // would give -1. The table as a name and 'z' as a value are dropped, so just x and "5" remain.
  EXPECT_EQ(run("api.lan_send('x', 2.9); api.lan_send('x', -2.9); api.lan_send(5, 1); api.lan_send({}, 1);"
                "api.lan_send('y', 'z'); api.wifi_send('w', 7)"),
            "");
  EXPECT_EQ(*p.record->cablePub.find("x"), 0);
  EXPECT_EQ(*p.record->cablePub.find("5"), 1);
  EXPECT_EQ(p.record->cablePub.size(), 2u);
  EXPECT_EQ(*p.record->wifiPub.find("w"), 7) << "kept by the panel without a wifi network";
  // Readable in the next tick.
  CableNetwork& net = *p.record->cableNetwork;
  // Does by hand the step that makes sent signals readable, as no tick runs here.
  net.signals = net.nextSignals;
  EXPECT_EQ(eval("api.lan_recv('5')"), "1");
  EXPECT_EQ(eval("api.lan_recv(5)"), "1");
  EXPECT_EQ(eval("api.lan_recv('nothing')"), "0");
  EXPECT_EQ(eval("api.lan_recv()"), "0");
  EXPECT_EQ(eval("api.wifi_recv('w')"), "0");
}

TEST_F(ScriptApi, EntityFunctionsTakeExactlyOneIdOfABuildingBesideThePanel) {
  Entity crafter = build(assembler, pt(12.5, 10.5));
  Entity t = build(tower, pt(9.5, 10.5));
  Entity far = build(block, pt(30.5, 30.5));
  std::string c = std::to_string(idOf(crafter)), tw = std::to_string(idOf(t));
  // Expected in the order the two were built, without the distant block.
  EXPECT_EQ(eval("table.concat(api.entities_adjacent(), ',')"), c + "," + tw);
  EXPECT_EQ(eval("api.entity_type(" + c + ")"), "assembler");
  // The appended ".7" makes a fractional id, which is truncated to the real one.
  EXPECT_EQ(eval("api.entity_type(" + c + ".7)"), "assembler");
  EXPECT_EQ(eval("api.entity_type(" + c + ", 1)"), "nil");
  EXPECT_EQ(eval("api.entity_type()"), "nil");
  EXPECT_EQ(eval("api.entity_type('x')"), "nil");
  EXPECT_EQ(eval("api.entity_type(" + std::to_string(idOf(far)) + ")"), "nil");
  EXPECT_EQ(eval("api.entity_state(" + c + ")"), "idle");
  EXPECT_EQ(eval("api.entity_state(" + tw + ")"), "unoccupied");
  // Idle reads as 0, while a building out of reach gives nil.
  EXPECT_EQ(eval("api.entity_progress(" + c + ")"), "0");
  EXPECT_EQ(eval("api.entity_progress(" + std::to_string(idOf(far)) + ")"), "nil");
  // The tower's car limit, read and set.
  t.monorailTower().record->maxShipments = 2;
  EXPECT_EQ(eval("api.monorail_cars(" + tw + ")"), "2");
  EXPECT_EQ(eval("api.monorail_cars(" + c + ")"), "0");
  // Counts the results, since eval would show both nil and no result as "nil".
  EXPECT_EQ(eval("select('#', api.monorail_cars('x'))"), "0");
  // Setting returns nothing, and a negative limit becomes 0.
  EXPECT_EQ(eval("select('#', api.monorail_cars(" + tw + ", -4))"), "0");
  EXPECT_EQ(t.monorailTower().record->maxShipments, 0);
  EXPECT_EQ(run("api.monorail_cars(" + tw + ", 3, 1)"), "");
  EXPECT_EQ(t.monorailTower().record->maxShipments, 0) << "three arguments change nothing";
  EXPECT_EQ(run("api.monorail_cars(" + tw + ", 3.9)"), "");
  EXPECT_EQ(t.monorailTower().record->maxShipments, 3);
}

TEST_F(ScriptApi, CapacitiesWantOneItemName) {
  ore.stackSize = 50;
  game->itemRedirect["ore"] = &ore;
  game->increments.warehouseCapacity = 10;
  // 10 stacks of 50 make 500.
  EXPECT_EQ(eval("api.warehouse_capacity('ore')"), "500");
  EXPECT_EQ(eval("api.warehouse_capacity('ore', 1)"), "0");
  EXPECT_EQ(eval("api.warehouse_capacity('gold')"), "0");
  EXPECT_EQ(eval("api.monorail_capacity('ore')"), "50");
  // Put back here because this fixture's own TearDown does not reset the increments.
  game->increments = Increments{};
}

}  // namespace
