// Scripts written to hang, crash or exhaust the game, each run in a panel of
// a real world: the tick returns, the panel halts with an error line, and it
// costs nothing afterwards. And the script work of a tick stays within the
// budget of its panels, counted.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/new-game.h"
#include "scripting/luau.h"
#include "world/surface.h"

namespace {

struct HostileScripts : testing::Test {
  Game& g = newGame();
  Surface& s = g.surface;
  ControlPanelAPI& api = g.controlPanelAPI;

  ControlPanel panel(double x, double y, const std::string& name, const std::string& content) {
    api.scripts[name] = ControlPanelAPI::Script{content, 1, false};
    Entity e = s.create(g.getSpec("control_panel"));
    e.move(P2(fixed(x), fixed(y)), fixed(0));
    ControlPanel p = e.controlPanel();
    p.record->script = name;
    return p;
  }
  void run(int ticks) {
    for (int t = 0; t < ticks; t++) g.update();
  }
  static std::string lastLine(const ControlPanel& p) { return p.log().empty() ? "" : p.log().back().text; }
};

struct Hostile {
  const char* body;   // the body of main
  const char* error;  // what the panel's error line says
};

const char* const tooLong = "ran too long without returning";
const char* const tooDeep = "nested more than 100 deep";
// Coroutines nested in coroutines cost so much each that the budget may run
// out first.
const char* const tooDeepOrLong = "script stopped: ";

const Hostile hostile[] = {
    // The handler of an error raised by the spent budget is not run.
    {"xpcall(function() while true do end end, function(e) while true do end end)", tooLong},
    {"xpcall(function() while true do end end, function(e) local t = {} for i = 1, 1e9 do t[i] = i end end)",
     tooLong},
    // Library calls back into the script: gsub, coroutines, sort, format, a
    // metamethod reached from gsub.
    {"local function g(s) return (string.gsub('a', 'a', g)) end g('a')", tooDeep},
    {"local function co() local c = coroutine.wrap(co) return c() end co()", tooDeepOrLong},
    {"local function f() local c = coroutine.create(f) local ok, e = coroutine.resume(c) error(e, 0) end f()",
     tooDeepOrLong},
    {"local function cmp(a, b) table.sort({3, 2, 1}, cmp) return a < b end table.sort({3, 2, 1}, cmp)", tooDeep},
    {"local t = setmetatable({}, {__tostring = function(t) return string.format('%s', t) end}) tostring(t)", tooDeep},
    {"local t t = setmetatable({}, {__index = function(_, k) return (string.gsub('a', 'a', function() return t.x end)) "
     "end}) local x = t.x",
     tooDeep},
    // Recursion the virtual machine keeps on its own stack runs out of
    // budget long before it runs out of stack.
    {"local t = setmetatable({}, {__index = function(t, k) return t[k] end}) local x = t.x", tooLong},
    {"local t = setmetatable({}, {__tostring = function(t) return tostring(t) end}) tostring(t)", tooLong},
    {"local function f() return 1 + f() end f()", tooLong},
    // Work inside library functions.
    {"string.find(string.rep('a', 3000), '.-.-.-.-b')", tooLong},
    {"local s = string.rep('a', 4000) while true do s:find(s .. 'b', 1, true) end", tooLong},
    {"local s = string.rep('x', 4000) while true do local t = s .. '' end", tooLong},
    {"local t = {} for i = 1, 200 do t[i] = 'x' end while true do table.concat(t) end", tooLong},
    {"while true do pcall(error) end", tooLong},
    {"while true do local c = coroutine.create(function() end) end", tooLong},
    {"for i = 1, 100000 do keep[#keep + 1] = {} end", tooLong},
    {"for i = 1, 1e6 do api.lan_send('signal' .. i, 1) end", tooLong},
    {"local t = api.gui_fields() for i = 1, 3000 do t[i] = i end while true do api.gui_fields() end", tooLong},
    {"local t = {} for i = 1, 1e9 do t[i] = i end", tooLong},
    // Results whose size the script picks.
    {"local a = string.rep('x', 2^30) local b = a .. 'y'", "string.rep: the result would be longer than 4096 bytes"},
    {"local t = {table.create(2^26, true), table.create(2^26, true), table.create(2^26, true)}", "size out of range"},
    {"local s = 'x' while true do s = s .. s end", "not enough memory: a string may be at most 4096 bytes long"},
    {"local s = string.rep('x', 3000) local t = s .. s", "not enough memory: a string may be at most 4096 bytes long"},
    {"print(string.rep('z', 2^24))", "string.rep: the result would be longer"},
    {"local t = {} for i = 1, 1000 do t[i] = i end local x = {table.unpack(t)}", "unpack: more than 256 results"},
    {"local s = string.rep('a', 1000) local x = {s:byte(1, -1)}", "string.byte: more than 256 results"},
};

TEST_F(HostileScripts, EachHaltsItsPanelWithAnErrorAndCostsNothingAfterwards) {
  for (const Hostile& h : hostile) {
    SCOPED_TRACE(h.body);
    std::string source = std::string("keep = {}\nfunction main()\n") + h.body + "\nend\n";
    ControlPanel p = panel(10.5, 10.5, "hostile.lua", source);
    uint64_t tick = g.tick;
    run(1);
    EXPECT_EQ(g.tick, tick + 1);
    EXPECT_FALSE(p.record->running);
    EXPECT_EQ(lastLine(p).rfind("error: main: ", 0), 0u) << lastLine(p);
    EXPECT_NE(lastLine(p).find(h.error), std::string::npos) << lastLine(p);
    EXPECT_EQ(lua_gettop(api.L), 0);
    // Halted, the panel runs nothing in the next ten ticks.
    uint64_t spent = luauUnitsSpent(api.L);
    size_t lines = p.log().size();
    run(10);
    EXPECT_EQ(luauUnitsSpent(api.L), spent);
    EXPECT_EQ(p.log().size(), lines);
    s.destroy(p);
    run(1);
  }
}

TEST_F(HostileScripts, AScriptThatFailsToBootCostsAtMostOneBudgetATick) {
  ControlPanel p = panel(10.5, 10.5, "spin.lua", "while true do end\nfunction main() end");
  run(1);
  EXPECT_NE(lastLine(p).find(tooLong), std::string::npos) << lastLine(p);
  for (int t = 0; t < 5; t++) {
    uint64_t spent = luauUnitsSpent(api.L);
    run(1);
    EXPECT_LE(luauUnitsSpent(api.L) - spent, uint64_t(scriptBudget));
    EXPECT_NE(lastLine(p).find(tooLong), std::string::npos) << lastLine(p);
  }
}

TEST_F(HostileScripts, PrintedLinesAndErrorsAreCutToAThousandBytes) {
  ControlPanel p = panel(10.5, 10.5, "chatty.lua",
                         "local s = string.rep('z', 4000)\n"
                         "function main() print(s, s, s) print('\\xC3\\xA4' .. string.rep('\\xC3\\xA4', 600)) "
                         "error(s) end");
  run(1);
  std::vector<std::string> lines;
  for (const Message& m : p.log()) lines.push_back(m.text);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], std::string(1000, 'z'));
  // A cut never splits a character.
  EXPECT_EQ(lines[2].size(), 1000u);
  EXPECT_EQ(lines[2].substr(998), "\xC3\xA4");
  EXPECT_EQ(lines[3].size(), 1000u);
  EXPECT_EQ(lines[3].rfind("error: main: ", 0), 0u);
}

// A print copies its line into the log: a loop of long prints must run out
// of budget as soon as a loop of other library calls over as many bytes.
TEST_F(HostileScripts, APrintIsChargedForTheBytesItCopies) {
  auto unitsOfATick = [&](const std::string& text) {
    ControlPanel p = panel(10.5, 10.5, "printer.lua",
                           "local s = string.rep('x', " + std::to_string(text.size()) + ")\nfunction main() print(s) end");
    run(1);  // boots and runs once
    uint64_t spent = luauUnitsSpent(api.L);
    run(1);
    uint64_t units = luauUnitsSpent(api.L) - spent;
    EXPECT_EQ(lastLine(p), text);
    s.destroy(p);
    run(1);
    return units;
  };
  EXPECT_GE(unitsOfATick(std::string(1000, 'x')), unitsOfATick("x") + 100);
}

TEST_F(HostileScripts, AScriptOverTheMemoryCapHaltsAndTheOthersGetTheRoomBack) {
  // A cap a few megabytes above what the state holds now, so the test is
  // quick; the real cap works the same way.
  size_t before = luauMemoryUsed(api.L);
  luauSetMemoryCap(api.L, before + (size_t(4) << 20));
  ControlPanel hog = panel(10.5, 10.5, "hog.lua",
                           "keep = {}\nfunction main() for i = 1, 20 do keep[#keep + 1] = string.rep('x', 1000) .. "
                           "#keep end end");
  ControlPanel calm = panel(14.5, 10.5, "calm.lua", "n = 0\nfunction main() n = n + 1 local t = {n} end");
  run(1);
  int ticks = 1;
  while (hog.record->running && ticks < 1000) run(1), ticks++;
  EXPECT_FALSE(hog.record->running) << ticks;
  EXPECT_NE(lastLine(hog).find("not enough memory: all scripts together may hold"), std::string::npos)
      << lastLine(hog);
  // The hog's memory came back: the other panel runs on.
  run(10);
  EXPECT_TRUE(calm.record->running) << lastLine(calm);
  EXPECT_LT(luauMemoryUsed(api.L), before + (size_t(1) << 20));
}

// With the state all but full, a boot is refused memory and tried again
// every tick: that must not collect the whole state every tick.
TEST_F(HostileScripts, ABootThatNeverFitsDoesNotCollectTheStateEveryTick) {
  ControlPanel booter = panel(14.5, 10.5, "booter.lua", "local s = string.rep('y', 4000)\nfunction main() end");
  luauSetMemoryCap(api.L, luauMemoryUsed(api.L) + 2048);
  uint64_t collections = luauCollections(api.L);
  run(20);
  EXPECT_FALSE(booter.record->running);
  EXPECT_NE(lastLine(booter).find("not enough memory"), std::string::npos) << lastLine(booter);
  EXPECT_LE(luauCollections(api.L) - collections, 1u);
}

// 200 panels whose scripts spend nearly all their budget every tick, and 200
// whose scripts would spin for ever: each tick's script work, counted in
// units, stays within 200 budgets.
TEST_F(HostileScripts, TheScriptWorkOfATickStaysWithinTheBudgetsOfItsPanels) {
  api.scripts["busy.lua"] = ControlPanelAPI::Script{
      "function main() local x = 0 for i = 1, " + std::to_string(scriptBudget * 45 / 100) + " do x = x + i end end", 1,
      false};
  api.scripts["spin.lua"] = ControlPanelAPI::Script{"function main() while true do end end", 1, false};
  auto build = [&](const std::string& script, double y) {
    std::vector<ControlPanel> panels;
    for (int i = 0; i < 200; i++) {
      Entity e = s.create(g.getSpec("control_panel"));
      e.move(P2(fixed(i % 20 * 2) + fixed(0.5), fixed(y + i / 20 * 2) + fixed(0.5)), fixed(0));
      panels.push_back(e.controlPanel());
      panels.back().record->script = script;
    }
    return panels;
  };
  std::vector<ControlPanel> busy = build("busy.lua", 0);
  run(1);  // boots
  for (int t = 0; t < 5; t++) {
    uint64_t spent = luauUnitsSpent(api.L);
    run(1);
    uint64_t tick = luauUnitsSpent(api.L) - spent;
    EXPECT_LE(tick, 200 * uint64_t(scriptBudget));
    EXPECT_GE(tick, 200 * uint64_t(scriptBudget) * 8 / 10);
  }
  for (const ControlPanel& p : busy) EXPECT_TRUE(p.record->running) << lastLine(p);

  std::vector<ControlPanel> spin = build("spin.lua", 50);
  uint64_t spent = luauUnitsSpent(api.L);
  run(1);
  EXPECT_LE(luauUnitsSpent(api.L) - spent, 400 * uint64_t(scriptBudget));
  for (const ControlPanel& p : spin) EXPECT_FALSE(p.record->running);
}

}  // namespace
