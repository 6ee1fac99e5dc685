// Panels running real scripts through whole ticks: boots and their log lines,
// errors, sleeping, signals over wifi and cable, what a panel sees beside it,
// and the tables the api hands out again and again.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/new-game.h"
#include "scripting/luau.h"
#include "world/surface.h"

namespace {

using Lines = std::vector<std::string>;

// Runs Luau scripts in panels of a complete game and advances it by whole ticks, so networks,
// neighbours and script calls are brought up to date by the game itself. A test stores source text
// under a name, places panels that carry this name, runs some ticks and compares the log. What a
// script prints lands in its panel's log stamped with the tick, which makes the log the main
// window into a script and lets linesAt pick out a single tick. The game, its surface and its
// panel api are references to one shared state, so a change through one shows in the others.
struct PanelScripts : testing::Test {
  Game& g = newGame();
  Surface& s = g.surface;
  ControlPanelAPI& api = g.controlPanelAPI;

  void set(const std::string& name, const std::string& content, int version = 1) {
    // Replaces the whole entry, so storing a known name again with a higher version publishes an
    // upgrade.
    api.scripts[name] = ControlPanelAPI::Script{content, version, false};
  }
  static P2 cell(double x, double y) { return P2(fixed(x), fixed(y)); }
  Entity place(const char* spec, double x, double y) {
    Entity e = s.create(g.getSpec(spec));
    e.move(cell(x, y), fixed(0));
    return e;
  }
  ControlPanel panel(double x, double y, const std::string& script = "") {
    ControlPanel p = place("control_panel", x, y).controlPanel();
    // Written into the record before a tick runs, so the panel's first step finds the name and
    // boots it.
    p.record->script = script;
    return p;
  }
  static Id idOf(const Entity& e) { return e.hentity->id; }
  static Lines lines(const ControlPanel& p) {
    Lines out;
    for (const Message& m : p.log()) out.push_back(m.text);
    return out;
  }
  // The lines logged in tick t.
  static Lines linesAt(const ControlPanel& p, uint64_t t) {
    Lines out;
    for (const Message& m : p.log())
      if (m.stamp == t) out.push_back(m.text);
    return out;
  }
  void run(int ticks) {
    for (int t = 0; t < ticks; t++) g.update();
  }
};

TEST_F(PanelScripts, APanelWithoutScriptSaysItIsANetworkNodeOnlyOnce) {
  ControlPanel p = panel(10.5, 10.5);
  run(5);
  EXPECT_EQ(lines(p), Lines{"no script; acting as network node"});
}

TEST_F(PanelScripts, ABootLogsTheVersionAndMainRunsInTheSameStep) {
  set("count.lua", "n = 0\nfunction main() n = n + 1 print(api.tick(), n) end", 3);
  ControlPanel p = panel(10.5, 10.5, "count.lua");
  run(1);
  uint64_t t = g.tick;
  EXPECT_EQ(lines(p), (Lines{"running count.lua version 3", std::to_string(t) + " 1"}));
  // The chunk sets n to 0 and main adds 1 per tick: 1 at t, 3 at t + 2. Loading the chunk again in
  // between would have started the count over.
  run(2);
  EXPECT_EQ(lines(p).back(), std::to_string(t + 2) + " 3") << "one environment kept from the boot";
  EXPECT_TRUE(p.record->running);
  EXPECT_EQ(p.record->version, 3);
  // All three are nonzero while a script runs. env is a Luau reference, which the last test looks
  // up with lua_getref.
  EXPECT_NE(p.record->main, 0);
  EXPECT_NE(p.record->env, 0);
  EXPECT_NE(p.record->cache, 0);
}

TEST_F(PanelScripts, ErrorsEndUpInTheLogWhichKeepsSixteenLines) {
  set("syntax.lua", "x = = 1");
  ControlPanel broken = panel(10.5, 10.5, "syntax.lua");
  set("raises.lua", "function main() print('once') error('boom') end");
  ControlPanel raises = panel(14.5, 10.5, "raises.lua");
  set("nomain.lua", "x = 1");
  ControlPanel nomain = panel(18.5, 10.5, "nomain.lua");
  set("table.lua", "function main() error({}) end");
  ControlPanel table = panel(22.5, 10.5, "table.lua");

  run(1);
  const std::string syntax = "error: [string \"syntax.lua\"]:2: unexpected symbol near '='";
  EXPECT_EQ(linesAt(broken, g.tick), Lines{syntax}) << "booted once in its first step";
  EXPECT_EQ(lines(raises), (Lines{"running raises.lua version 1", "once", "error: main: [string \"raises.lua\"]:2: boom"}));
  // There is no "running" line, since a script without main fails before its boot is announced.
  EXPECT_EQ(lines(nomain), Lines{"error: main not found"});
  // The error value is a table and not a string, so nothing follows the prefix.
  EXPECT_EQ(lines(table), (Lines{"running table.lua version 1", "error: main: "}));
  EXPECT_FALSE(raises.record->running);

  run(1);
  EXPECT_EQ(linesAt(broken, g.tick), Lines{syntax}) << "retried once in every later step";
  // After 1 + 1 + 20 ticks broken.lua has logged 22 lines, one per tick. The 16 that remain are
  // stamped g.tick - 15 to g.tick.
  run(20);
  ASSERT_EQ(broken.log().size(), 16u);
  EXPECT_EQ(broken.log().back().stamp, g.tick);
  EXPECT_EQ(broken.log().front().stamp, g.tick - 15);
  EXPECT_EQ(lines(raises).size(), 3u) << "main is not called again until a reboot";
  // Failed loads and failed calls must leave the shared Lua stack as they found it, or every retry
  // would make it grow.
  EXPECT_EQ(lua_gettop(api.L), 0);

  raises.reboot();
  run(1);
  EXPECT_EQ(lines(raises).back(), "error: main: [string \"raises.lua\"]:2: boom");
  // The three earlier lines plus four new ones.
  EXPECT_EQ(lines(raises).size(), 7u);  // reboot, running, once, the error
}

TEST_F(PanelScripts, AnEndlessMainIsStoppedAndTheTickGoesOn) {
  set("loop.lua", "function main() while true do end end");
  ControlPanel p = panel(10.5, 10.5, "loop.lua");
  // The first tick cuts main off with an error, which ends the script. The second adds no line but
  // still completes.
  run(2);
  EXPECT_EQ(lines(p), (Lines{"running loop.lua version 1",
                             "error: main: [string \"loop.lua\"]:2: script stopped: it ran too long without returning"}));
  EXPECT_EQ(g.tick, 2u);
}

TEST_F(PanelScripts, SleepingThreeTicksRunsMainAgainFourTicksLater) {
  set("nap.lua", "function main() print(api.tick()) if not slept then slept = true api.sleep(3) end end");
  ControlPanel p = panel(10.5, 10.5, "nap.lua");
  run(1);
  uint64_t t = g.tick;
  // Main runs at t and asks for 3. The steps at t + 1, t + 2 and t + 3 are slept through, so it
  // runs next at t + 4, and then every tick because the global slept stays set.
  run(6);
  EXPECT_EQ(lines(p), (Lines{"running nap.lua version 1", std::to_string(t), std::to_string(t + 4),
                             std::to_string(t + 5), std::to_string(t + 6)}));
}

TEST_F(PanelScripts, NewerVersionsReachRunningPanelsOnlyWithAutoupgrade) {
  set("v.lua", "function main() end");
  ControlPanel fixed = panel(10.5, 10.5, "v.lua");
  ControlPanel follows = panel(14.5, 10.5, "v.lua");
  follows.record->autoupgrade = true;
  run(1);
  set("v.lua", "function main() end -- new", 2);
  // One tick is enough for the panel with autoupgrade to notice version 2, log the change and boot
  // again. The other panel goes on with version 1 and logs nothing.
  run(1);
  EXPECT_EQ(lines(fixed), Lines{"running v.lua version 1"});
  EXPECT_EQ(lines(follows), (Lines{"running v.lua version 1", "script changed", "running v.lua version 2"}));
}

// Wifi: two panels beside one tower each send once; the sums are there the
// tick after and gone the tick after that.
TEST_F(PanelScripts, WifiSumsSentInATickAreReadTheNextTickOnly) {
  place("wifi_tower", 10, 10);
  // sent and last are globals, so they survive from one call of main to the next: sent limits each
  // panel to one round of sends, and last checks that wifi_signals hands out the same table every
  // tick. The %s takes the value to send.
  const char* script = R"(
    function main()
      if not sent then sent = true api.wifi_send("x", %s) api.wifi_send(5, 1) end
      local t = api.wifi_signals()
      local n = 0
      for _ in pairs(t) do n = n + 1 end
      print(api.wifi_recv("x"), t.x or "-", n, tostring(last == nil or last == t))
      last = t
    end)";
  // snprintf cuts off what does not fit, so a script that outgrows 511 characters would be stored
  // incomplete without an error here.
  char text[512];
  std::snprintf(text, sizeof text, script, "5");
  set("five.lua", text);
  // The fraction is lost on the way: 5 and 7.9 are read back as 12, not 12.9.
  std::snprintf(text, sizeof text, script, "7.9");
  set("seven.lua", text);
  ControlPanel a = panel(14.5, 10.5, "five.lua");
  ControlPanel b = panel(6.5, 10.5, "seven.lua");
  ControlPanel far = panel(200.5, 10.5, "five.lua");
  run(1);
  ASSERT_TRUE(a.record->wifiNetwork);
  EXPECT_EQ(a.record->wifiNetwork, b.record->wifiNetwork);
  uint64_t t = g.tick;
  run(2);
  for (ControlPanel p : {a, b}) {
    // Sends are not readable in their own tick, so it makes no difference which panel steps first.
    // back() skips the boot line of this tick.
    EXPECT_EQ(linesAt(p, t).back(), "0 - 0 true");
    EXPECT_EQ(linesAt(p, t + 1), Lines{"12 12 2 true"}) << "both sums, and the name 5";
    // Nobody sent in t + 1, so the sums are gone and the reused table is empty.
    EXPECT_EQ(linesAt(p, t + 2), Lines{"0 - 0 true"});
    // Still active although the last send was two ticks ago.
    EXPECT_TRUE(p.wifiActive());
  }
  EXPECT_FALSE(far.record->wifiNetwork);
  EXPECT_EQ(linesAt(far, t + 1), Lines{"0 - 0 true"}) << "no network, nothing to read";
}

// Cable: linked panels share sums, a panel alone reads its own.
TEST_F(PanelScripts, CableSignalsGoAlongLinksAndComeBackToTheSender) {
  set("lan.lua", R"(
    function main()
      api.lan_send("y", api.id())
      local t = api.lan_signals()
      print(api.lan_recv("y"), t.y or "-")
    end)");
  ControlPanel a = panel(10.5, 10.5, "lan.lua");
  ControlPanel b = panel(30.5, 10.5, "lan.lua");
  ControlPanel alone = panel(50.5, 10.5, "lan.lua");
  // Linked from one side only, yet both panels read the common sum.
  a.link(b);
  // The first tick sends and the second reads. Each panel sends its own id, so a and b both read
  // the sum of their two ids, while alone reads just its own.
  run(2);
  std::string both = std::to_string(idOf(a) + idOf(b));
  std::string own = std::to_string(idOf(alone));
  EXPECT_EQ(linesAt(a, g.tick), Lines{both + " " + both});
  EXPECT_EQ(linesAt(b, g.tick), Lines{both + " " + both});
  EXPECT_EQ(linesAt(alone, g.tick), Lines{own + " " + own});
}

// What a panel sees: the buildings on the four cells beside it, never a
// diagonal one or itself; links only to panels of its own type.
TEST_F(PanelScripts, AScriptSeesTheBuildingsBesideItsPanel) {
  set("look.lua", R"(
    function main()
      local seen = {}
      for _, id in ipairs(api.entities_adjacent()) do
        seen[#seen + 1] = api.entity_type(id) .. "=" .. api.entity_state(id)
      end
      print(table.concat(seen, " "))
    end)");
  ControlPanel p = panel(10.5, 10.5, "look.lua");
  // Centred at 13.5 and 5 wide, it covers x from 11 to 16 and so touches the east edge of the
  // panel's cell, which ends at 11.
  Entity washer = place("washer", 13.5, 10.5);   // east, 5 x 5
  Entity belt = place("belt", 10.5, 11.5);       // south
  Entity splitter = place("belt-splitter", 10.5, 9.5);  // north
  place("belt", 9.5, 9.5);                       // diagonal
  Entity other = place("wifi_tower", 0, 0);
  run(1);
  // The list reads east, south, north; the diagonal belt and the distant tower are not in it. The
  // script walks it with ipairs, so its printed line has the same order.
  EXPECT_EQ(std::vector<uint32_t>(p.record->adjacent.begin(), p.record->adjacent.end()),
            (std::vector<uint32_t>{idOf(washer), idOf(belt), idOf(splitter)}));
  EXPECT_EQ(lines(p).back(), "washer=idle belt=stateless belt-splitter=round-robin");
  p.link(other);
  // No step has run since link(), so the tower was refused by the call itself and not swept out
  // later.
  EXPECT_TRUE(p.record->links.empty()) << "a tower is no panel";
}

// The four reused tables come back as the same objects, refilled: gui
// fields by kind, contents of an adjacent crafter, then of nothing.
TEST_F(PanelScripts, TheReusedTablesAreRefilledInPlace) {
  set("reuse.lua", R"(
    gui = {title = "t", description = "d", fields = {
      n = {title = "N", type = "integer", default = 4},
      s = {title = "S", type = "string", default = "hi"},
      b = {title = "B", type = "boolean", default = true},
      i = {title = "I", type = "item", default = "ice"},
    }}
    function main()
      local f = api.gui_fields()
      print(f.n, f.s, tostring(f.b), f.i, tostring(f == api.gui_fields()))
      local near = api.entities_adjacent()[1]
      local c = api.entity_contents(near)
      print(c.machine or 0, c.ice or 0)
      local again = api.entity_contents(12345)
      local n = 0
      for _ in pairs(again) do n = n + 1 end
      print(tostring(c == again), n, tostring(api.entity_contents() == c), tostring(api.lan_signals() ~= api.wifi_signals()))
    end)");
  ControlPanel p = panel(10.5, 10.5, "reuse.lua");
  Entity washer = place("washer", 13.5, 10.5);
  washer.crafter().recipe(g.recipes.find("machine_washing"));
  CrafterRecord& c = *washer.crafter().record;
  // Put straight into the outputs so that the contents are known without waiting for a craft. Ice
  // is not among them, so c.ice is nil and the script prints 0.
  c.io.outputs.insert(g.findItem("machine")).count = 3;
  c.io.regen();
  run(1);
  Lines got = lines(p);
  // The boot line and the three prints of one call of main.
  ASSERT_EQ(got.size(), 4u);
  // No field was set on the panel, so each one reads as the default from the script's gui table.
  EXPECT_EQ(got[1], "4 hi true ice true");
  EXPECT_EQ(got[2], "3 0");
  // Looking up 12345 returns the table c again, now emptied. A script that needs contents after
  // its next entity_contents call has to copy them first. The last value shows that cable and wifi
  // signals use two separate tables.
  EXPECT_EQ(got[3], "true 0 true true");
  p.fieldSet("i", Handle<Item>());
  run(1);
  // Index 4 is the first print of the second call of main. An explicitly set empty handle wins
  // over the default "ice", which leaves two spaces in a row.
  EXPECT_EQ(lines(p)[4], "4 hi true  true") << "an item field naming no item reads empty";
}

TEST_F(PanelScripts, DestroyingARunningPanelReleasesItsReferences) {
  set("keep.lua", "function main() end");
  ControlPanel p = panel(10.5, 10.5, "keep.lua");
  run(1);
  // Copied before the destroy, because the number is needed to look into the slot afterwards.
  int env = p.record->env;
  ASSERT_NE(env, 0);
  lua_getref(api.L, env);
  EXPECT_TRUE(lua_istable(api.L, -1));
  lua_pop(api.L, 1);
  s.destroy(p);
  // No tick runs in between, so the release happens within destroy. Luau may keep a free-list
  // number in a released slot, so the test asks only that it is no table.
  lua_getref(api.L, env);
  EXPECT_FALSE(lua_istable(api.L, -1)) << "the slot no longer holds the environment";
  lua_pop(api.L, 1);
}

}  // namespace
