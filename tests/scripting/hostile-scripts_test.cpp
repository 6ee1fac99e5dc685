// Scripts written to hang, crash or exhaust the game, each run in a panel of
// a real world: the tick returns, the panel halts with an error line, and it
// costs nothing afterwards. And the script work of a tick stays within the
// budget of its panels, counted.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/new-game.h"
#include "persistence/save-folder.h"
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
// Coroutines nested in coroutines, and format through __tostring, cost so
// much each that the budget may run out first.
const char* const tooDeepOrLong = "script stopped: ";

// A table constructor of 4,096 constant keys: each run copies a keyed part
// of 64 KiB in one instruction.
const std::string constantTable = [] {
  std::string t = "local t = {";
  for (int i = 0; i < 4096; i++) t += "k" + std::to_string(i) + "=1,";
  return t + "}";
}();
const std::string constantTablesAndNumerals =
    "local z = string.rep('5', 500) .. 'e-800' local x = 0 while true do " + constantTable +
    " for i = 1, 200 do x = z + 0 end end";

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
    {"local t = setmetatable({}, {__tostring = function(t) return string.format('%s', t) end}) tostring(t)",
     tooDeepOrLong},
    {"local t t = setmetatable({}, {__index = function(_, k) return (string.gsub('a', 'a', function() return t.x end)) "
     "end}) local x = t.x",
     tooDeep},
    // Recursion the virtual machine keeps on its own stack runs out of
    // budget long before it runs out of stack.
    {"local t = setmetatable({}, {__index = function(t, k) return t[k] end}) local x = t.x", tooLong},
    {"local t = setmetatable({}, {__tostring = function(t) return tostring(t) end}) tostring(t)", tooDeep},
    {"local function f() return 1 + f() end f()", tooLong},
    // An error at the bottom of a deep metamethod descent, caught and
    // raised again: each descent grows the stack anew.
    {"local t = setmetatable({}, {__index = function(t, k) if k == 0 then error('bottom') end return t[k - 1] end}) "
     "while true do pcall(function() return t[3000] end) end",
     tooLong},
    // Every use of ... copies all of its values in one instruction.
    {"local function g(n, ...) return g(n + 1, n, ...) end g(1)", "more than 256 values through ..."},
    {"local c = coroutine.wrap(function(...) while true do coroutine.yield(select('#', ...)) end end) "
     "local t = {} for i = 1, 200 do t[i] = i end c(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, "
     "20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, "
     "48, 49, 50, 51, 52, 53, 54, 55, 56, 57, table.unpack(t)) while true do c() end",
     "more than 256 values through ..."},
    // Work inside library functions.
    {"string.find(string.rep('a', 500), '.-.-.-.-b')", tooLong},
    {"local s = string.rep('a', 500) while true do s:find(s .. 'b', 1, true) end", tooLong},
    {"local s = string.rep('x', 512) while true do local t = s .. '' end", tooLong},
    {"local t = {} for i = 1, 200 do t[i] = 'x' end while true do table.concat(t) end", tooLong},
    {"while true do pcall(error) end", tooLong},
    {"while true do local c = coroutine.create(function() end) end", tooLong},
    {"for i = 1, 100000 do keep[#keep + 1] = {} end", tooLong},
    {"for i = 1, 1e6 do api.lan_send('signal' .. i, 1) end", tooLong},
    {"local t = api.gui_fields() for i = 1, 3000 do t[i] = i end while true do api.gui_fields() end", tooLong},
    {"local t = {} for i = 1, 1e9 do t[i] = i end", tooLong},
    // Results whose size the script picks.
    {"local a = string.rep('x', 2^30) local b = a .. 'y'", "string.rep: the result would be longer than 512 bytes"},
    {"local t = {table.create(2^26, true), table.create(2^26, true), table.create(2^26, true)}", "size out of range"},
    {"local s = 'x' while true do s = s .. s end", "not enough memory: a string may be at most 512 bytes long"},
    {"local s = string.rep('x', 300) local t = s .. s", "not enough memory: a string may be at most 512 bytes long"},
    {"string.format('%99.99f%99.99f%99.99f', 1e308, 1e308, 1e308)",
     "not enough memory: a string may be at most 512 bytes long"},
    {"print(string.rep('z', 2^24))", "string.rep: the result would be longer"},
    {"local t = {} for i = 1, 1000 do t[i] = i end local x = {table.unpack(t)}", "unpack: more than 256 results"},
    {"local s = string.rep('a', 500) local x = {s:byte(1, -1)}", "string.byte: more than 256 results"},
    // Work once charged far below its cost: each of these ran within its
    // budget and took milliseconds.
    {"local s, r = string.rep('b', 500), string.rep('%0', 256) string.gsub(s, '', r)", tooLong},
    {"string.find(string.rep('b', 500), '[' .. string.rep('a', 510) .. ']')", tooLong},
    {"for i = 1, 330 do string.format('%99.99f', 1e308) end", tooLong},
    {"local t = table.create(12000) t[12000] = true for i = 1, 1000 do next(t) end", tooLong},
    {"local t = table.create(12000) t[12000] = true for i = 1, 1000 do for k in pairs(t) do end end", tooLong},
    {"local t = table.create(16000) for i = 1, 1000 do table.clear(t) end", tooLong},
    {"local z = string.rep('5', 500) .. 'e-800' for i = 1, 2200 do local x = tonumber(z) end", tooLong},
    {"local z = string.rep('5', 500) .. 'e-800' for i = 1, 2200 do local x = math.floor(z) end", tooLong},
    {"for i = 1, 1e6 do local x = tonumber('1e-320') end", tooLong},
    {"local s = string.rep('a', 512) local t = {} for i = 1, 64 do t[i] = s end for i = 1, 100 do table.sort(t) end",
     tooLong},
    {"local a, b = string.rep('a', 512), string.rep('a', 511) .. 'b' while true do local c = a < b end", tooLong},
    // Long strings alike but for a few bytes, all kept: LuaJIT's hash of
    // them may miss those bytes, and each new one was compared with all.
    {"local a = string.rep('a', 500) local i = 0 "
     "while true do i = i + 1 keep[i] = a:sub(1, 200) .. string.format('%06d', i) .. a:sub(207) end",
     tooLong},
    // Strings made outside the shared buffer, or from it past the cap.
    {"local t = {} for i = 1, 200 do t[i] = 0x10FFFF end local s = utf8.char(table.unpack(t))",
     "utf8.char: the result would be longer than 512 bytes"},
    {"local s = string.rep('a', 506) .. 1234567", "not enough memory: a string may be at most 512 bytes long"},
    {"local s = string.rep('a', 500) .. 1 .. 2 .. 3 .. 4 .. 5 .. 6 .. 7 .. 8 .. 9 .. 10 .. 11 .. 12 .. 13",
     "not enough memory: a string may be at most 512 bytes long"},
    // Work the count does not see, or saw too cheaply, stopped by the count
    // or by time. A new keyed part copied in one instruction, then numerals
    // turned into numbers: the reserve for the copy ends with it.
    {constantTablesAndNumerals.c_str(), tooDeepOrLong},
    // Numeric strings turned into numbers by arithmetic, a numeric for,
    // unary minus and %.
    {"local z = '1e-320' local x = 0 while true do x = z + 0 end", tooDeepOrLong},
    {"local z = string.rep('5', 500) .. 'e-800' while true do for i = z, z do end end", tooDeepOrLong},
    {"local z = string.rep('5', 500) .. 'e-800' local x = 0 while true do x = -z end", tooDeepOrLong},
    {"local z = string.rep('5', 500) .. 'e-800' local x = 0 while true do x = z % 7 end", tooDeepOrLong},
    // Hex numerals, by arithmetic and by tonumber.
    {"local z = '0x' .. string.rep('f', 510) local x = 0 while true do x = z + 0 end", tooDeepOrLong},
    {"local z = '0x' .. string.rep('f', 510) while true do local x = tonumber(z) end", tooLong},
    // Reads and writes through a chain of 99 tables.
    {"local t = {} local top = t for i = 1, 99 do local n = {} setmetatable(t, {__index = n, __newindex = n}) t = n end "
     "while true do local x = top.missing top.k = x end",
     tooDeepOrLong},
    // Numbers written into strings by ..
    {"local f = 1 / 3 while true do local s = f .. f .. f .. f .. f .. f .. f .. f end", tooDeepOrLong},
    // Numbers written as text by library functions, inside one call each:
    // within the budget when each was charged as a string, and milliseconds.
    {"local t = {} for i = 1, 20 do t[i] = 1e-300 end for i = 1, 100 do local s = table.concat(t) end", tooLong},
    {"local t = {} for i = 1, 60 do t[i] = 1e-300 end for i = 1, 15 do pcall(table.concat, t) end", tooLong},
    {"local t = {'a', 'b'} for i = 1, 150 do local s = table.concat(t, 1e-300) end", tooLong},
    {"for i = 1, 200 do local n = string.len(1e-300) end", tooLong},
    {"for i = 1, 200 do local s = string.upper(1e-300) end", tooLong},
    {"for i = 1, 200 do local s = string.rep(1e-300, 1) end", tooLong},
    {"for i = 1, 200 do local s = string.rep('a', 2, 1e-300) end", tooLong},
    {"for i = 1, 200 do local s = string.sub(1e-300, 2) end", tooLong},
    {"for i = 1, 200 do local b = string.byte(1e-300) end", tooLong},
    {"for i = 1, 200 do local s = string.format(1e-300) end", tooLong},
    {"for i = 1, 200 do local s = string.format('%s', 1e-300) end", tooLong},
    {"local t = setmetatable({}, {__tostring = function() return 1e-300 end}) "
     "for i = 1, 60 do local s = string.format('%s%s%s%s%s%s%s%s', t, t, t, t, t, t, t, t) end",
     tooLong},
    {"for i = 1, 200 do local a = string.find(1e-300, 'x', 1, true) end", tooLong},
    {"for i = 1, 200 do local a = string.match('x', 1e-300) end", tooLong},
    {"for i = 1, 200 do local a = string.gsub('x', 'y', 1e-300) end", tooLong},
    {"for i = 1, 10 do local a = string.gsub(string.rep('x', 20), 'x', function() return 1e-300 end) end", tooLong},
    {"local r = {x = 1e-300} for i = 1, 20 do local a = string.gsub(string.rep('x', 20), 'x', r) end", tooLong},
    {"for i = 1, 150 do local a = string.split(1e-300, 'e') end", tooLong},
    {"for i = 1, 200 do local a = utf8.len(1e-300) end", tooLong},
    {"for i = 1, 200 do local a = tonumber(1e-300, 16) end", tooLong},
    {"for i = 1, 100 do print(1e-300, 1e-300, 1e-300, 1e-300) end", tooLong},
    {"for i = 1, 200 do api.wifi_recv(1e-300) end", tooLong},
    // A new key in a table with a large array part: each rehash counts it.
    {"local t = table.create(2^20, true) local i = 0 while true do i = i + 1 t[-i] = true t[-i] = nil end",
     tooDeepOrLong},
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
  const char* const tops[] = {
      "while true do end",
      "local t = setmetatable({}, {__index = function(t, k) return t[k] end}) local x = t.x",
  };
  for (const char* top : tops) {
    SCOPED_TRACE(top);
    ControlPanel p = panel(10.5, 10.5, "spin.lua", std::string(top) + "\nfunction main() end");
    // Its first tick included: the first boot fails, and the retry waits.
    for (int t = 0; t < 6; t++) {
      uint64_t spent = luauUnitsSpent(api.L);
      run(1);
      EXPECT_LE(luauUnitsSpent(api.L) - spent, uint64_t(scriptBudget));
      EXPECT_EQ(p.log().size(), size_t(t + 1));
      EXPECT_NE(lastLine(p).find(tooLong), std::string::npos) << lastLine(p);
    }
    s.destroy(p);
    run(1);
  }
}

TEST_F(HostileScripts, PrintedLinesAreCutToAThousandBytes) {
  ControlPanel p = panel(10.5, 10.5, "chatty.lua",
                         "local s = string.rep('z', 512)\n"
                         "function main() print(s, s, s) print('x' .. string.rep('\\xC3\\xA4', 255), "
                         "string.rep('\\xC3\\xA4', 250), 'y') error(s, 0) end");
  run(1);
  std::vector<std::string> lines;
  for (const Message& m : p.log()) lines.push_back(m.text);
  ASSERT_EQ(lines.size(), 4u);
  const std::string s(512, 'z');
  EXPECT_EQ(lines[1], (s + " " + s + " " + s).substr(0, 1000));
  // A cut never splits a character.
  EXPECT_EQ(lines[2].size(), 1000u);
  EXPECT_EQ(lines[2].substr(998), "\xC3\xA4");
  EXPECT_EQ(lines[3], "error: main: " + s);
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
  EXPECT_GE(unitsOfATick(std::string(512, 'x')), unitsOfATick("x") + 50);
}

TEST_F(HostileScripts, AScriptOverTheMemoryCapHaltsAndTheOthersGetTheRoomBack) {
  // A cap a few megabytes above what the state holds now, so the test is
  // quick; the real cap works the same way.
  size_t before = luauMemoryUsed(api.L);
  luauSetMemoryCap(api.L, before + (size_t(4) << 20));
  ControlPanel hog = panel(10.5, 10.5, "hog.lua",
                           "keep = {}\nfunction main() for i = 1, 40 do keep[#keep + 1] = string.rep('x', 450) .. "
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
  ControlPanel booter = panel(14.5, 10.5, "booter.lua", "local s = string.rep('y', 512)\nfunction main() end");
  // Without the garbage of the game's set-up, which the collector's first
  // steps would free.
  lua_gc(api.L, LUA_GCCOLLECT, 0);
  lua_gc(api.L, LUA_GCSTOP, 0);
  luauSetMemoryCap(api.L, luauMemoryUsed(api.L) + 512);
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

// Work inside single instructions, which no count sees: a numeric string
// turned into a number by arithmetic. The watchdog thread stops it at the
// time limit (lowered here, so that the budget cannot stop it first), in
// main and at the top level alike.
TEST_F(HostileScripts, TheWatchdogThreadStopsWorkInsideSingleInstructions) {
  luauSetTimeLimit(api.L, 3000);
  const std::string slow[] = {
      "local z = string.rep('5', 500) .. 'e-800' local x = 0 for i = 1, 2200 do x = z + 0 end",
      "local x = 0 for i = 1, 1e6 do x = '1e-320' + 0 end",
      "local z = string.rep('5', 500) .. 'e-800' local x = 0 while true do pcall(function() x = z + 0 end) end",
  };
  for (const std::string& body : slow) {
    SCOPED_TRACE(body);
    ControlPanel inMain = panel(10.5, 10.5, "slow.lua", "function main() " + body + " end");
    ControlPanel atTop = panel(14.5, 10.5, "slow-top.lua", body + "\nfunction main() end");
    ControlPanel calm = panel(18.5, 10.5, "calm.lua", "n = 0\nfunction main() n = n + 1 end");
    run(2);
    EXPECT_FALSE(inMain.record->running);
    EXPECT_EQ(lastLine(inMain), "error: main: [string \"slow.lua\"]:2: script stopped: it took too long");
    EXPECT_FALSE(atTop.record->running);
    EXPECT_EQ(lastLine(atTop), "error: [string \"slow-top.lua\"]:2: script stopped: it took too long");
    EXPECT_TRUE(calm.record->running) << lastLine(calm);
    EXPECT_EQ(lua_gettop(api.L), 0);
    for (ControlPanel p : {inMain, atTop, calm}) s.destroy(p);
    run(1);
  }
}

// A string literal is capped as a made string is, so no comparison or
// conversion of one works through more.
TEST_F(HostileScripts, ALiteralLongerThanAStringMayBeIsACompileError) {
  ControlPanel p = panel(10.5, 10.5, "literal.lua",
                         "local s = '" + std::string(513, 'a') + "'\nfunction main() end");
  ControlPanel fits = panel(14.5, 10.5, "fits.lua",
                            "local s = [==[" + std::string(512, 'a') + "]==] local u = '" + std::string(500, 'b') +
                                "'\n-- " + std::string(9000, 'c') + "\nfunction main() end");
  run(1);
  EXPECT_FALSE(p.record->running);
  EXPECT_NE(lastLine(p).find("a string literal of 513 bytes; a string may be at most 512 bytes long"),
            std::string::npos)
      << lastLine(p);
  EXPECT_TRUE(fits.record->running) << lastLine(fits);
}

// Charges against the work the library does for them, in its own loops'
// rounds: each way of spending costs at least its rounds over the rounds a
// unit buys.
struct Work {
  const char* body;    // main's body
  double rounds;       // rounds of the library's loops it makes
  double roundsPerUnit;  // at most
};

const Work works[] = {
    // 21 matches, each walking a 200-byte replacement.
    {"string.gsub(string.rep('b', 20), '', string.rep('%0', 100))", 21 * 200, 8},
    // 21 starting points, each testing one character against a 500-byte set.
    {"string.find(string.rep('b', 20), '[' .. string.rep('a', 500) .. ']')", 21 * 500, 16},
    // 2,001 slots walked by each of 4 calls, and by a traversal.
    {"local t = table.create(2000) t[2000] = true for i = 1, 4 do next(t) end", 4 * 2001, 8},
    {"local t = table.create(2000) t[2000] = true for k in pairs(t) do end", 2001, 8},
    // A number of 409 bytes written in full.
    {"string.format('%99.99f', 1e308)", 409, 2},
    // 448 comparisons of 504-byte strings, 8 bytes a round.
    {"local s = string.rep('a', 504) local t = {} for i = 1, 64 do t[i] = s end table.sort(t)", 448 * 63, 128},
};

TEST_F(HostileScripts, EachWayOfSpendingIsChargedForTheWorkItDoes) {
  for (const Work& w : works) {
    SCOPED_TRACE(w.body);
    ControlPanel p = panel(10.5, 10.5, "work.lua", std::string("function main()\n") + w.body + "\nend\n");
    run(1);  // boots and runs once
    uint64_t spent = luauUnitsSpent(api.L);
    run(1);
    ASSERT_TRUE(p.record->running) << lastLine(p);
    // Loops charge in batches, so a call may leave part of one uncharged.
    EXPECT_GE(double(luauUnitsSpent(api.L) - spent) + 256, w.rounds / w.roundsPerUnit);
    s.destroy(p);
    run(1);
  }
}

// The instruction count runs on whatever else is charged: a loop that
// allocates every round gets fewer rounds than one that does not.
TEST_F(HostileScripts, ChargesNeverRestartTheInstructionCount) {
  auto roundsOf = [&](const std::string& round) {
    ControlPanel p = panel(10.5, 10.5, "rounds.lua",
                           "function main() local n = 0 while true do n = n + 1 " + round + " api.color(n) end end");
    run(1);
    EXPECT_FALSE(p.record->running);
    EXPECT_NE(lastLine(p).find(tooLong), std::string::npos) << lastLine(p);
    uint32_t rounds = p.record->color;
    s.destroy(p);
    run(1);
    return rounds;
  };
  uint32_t plain = roundsOf("local t = n");
  uint32_t allocating = roundsOf("local t = {}");
  // A plain round is at least 5 instructions (and a call), an allocating one
  // as many plus a block: the budget holds at most this many of each.
  EXPECT_LE(plain, uint32_t(scriptBudget / 5));
  EXPECT_LT(allocating, plain);
  EXPECT_LE(allocating * 9, uint32_t(scriptBudget) + 250);
}

// Numbers written into a string by `..` are charged inside the instruction
// that writes them, by what writing each costs: the same round gets fewer
// rounds out of a budget the dearer its numbers, and the same count every
// run. So are the numbers the library functions write as text.
TEST_F(HostileScripts, NumbersWrittenAsTextAreChargedByWhatWritingThemCosts) {
  ASSERT_TRUE(luauConcatLayoutKnown());
  auto roundsOf = [&](const std::string& value, const std::string& round) {
    ControlPanel p = panel(10.5, 10.5, "joined.lua",
                           "function main() local f, n = " + value + ", 0 local t = {f, f, f, f, f, f, f, f} "
                           "while true do n = n + 1 " + round + " api.color(n) end end");
    run(1);
    EXPECT_FALSE(p.record->running);
    EXPECT_NE(lastLine(p).find("ran too long"), std::string::npos) << lastLine(p);
    uint32_t rounds = p.record->color;
    s.destroy(p);
    run(1);
    return rounds;
  };
  const std::string joined = "local s = f .. f .. f .. f .. f .. f .. f .. f";
  const uint32_t text = roundsOf("'0.33333333333333'", joined), whole = roundsOf("12345", joined),
                 third = roundsOf("1 / 3", joined), tiny = roundsOf("1e-300", joined);
  EXPECT_LT(whole, text);
  EXPECT_LT(third, whole);
  EXPECT_LT(tiny * 4, third);
  EXPECT_EQ(roundsOf("1 / 3", joined), third);
  const char* const written[] = {
      "local s = table.concat(t)",
      "local s = table.concat(t, f, 1, 2)",
      "local a, b, c, d = string.len(f), string.len(f), string.len(f), string.len(f)",
      "local s = string.upper(f)",
      "local s = string.rep(f, 2)",
      "local s = string.format('%s', f)",
      "local s = string.gsub('ab', 'b', f)",
      "local a = string.find(f, 'x', 1, true)",
      "local a = string.split(f, ',')",
      "local a = utf8.len(f)",
      "local a = tonumber(f, 36)",
      "print(f, f, f, f)",
  };
  for (const char* round : written) {
    SCOPED_TRACE(round);
    const uint32_t wholeRounds = roundsOf("12345", round), tinyRounds = roundsOf("1e-300", round);
    EXPECT_LT(tinyRounds * 2, wholeRounds);
    EXPECT_EQ(roundsOf("1e-300", round), tinyRounds);
  }
}

// 200 panels each making 300 names of their own grow the state's string
// table several times; none pays for that growth.
TEST_F(HostileScripts, TwoHundredPanelsKeepingThreeHundredNamesAllRun) {
  ASSERT_TRUE(luauTracksStringTable(api.L));
  api.scripts["names.lua"] = ControlPanelAPI::Script{
      "names = nil\nfunction main() if names then return end names = {} local id = api.id() "
      "for i = 1, 300 do names[i] = 'name ' .. id .. ':' .. i end end",
      1, false};
  std::vector<ControlPanel> panels;
  for (int i = 0; i < 200; i++) {
    Entity e = s.create(g.getSpec("control_panel"));
    e.move(P2(fixed(i % 20 * 2) + fixed(0.5), fixed(i / 20 * 2) + fixed(0.5)), fixed(0));
    panels.push_back(e.controlPanel());
    panels.back().record->script = "names.lua";
  }
  run(3);
  for (const ControlPanel& p : panels) EXPECT_TRUE(p.record->running) << lastLine(p);
}

// A table grown by a thousand entries a tick, or by 400 string keys, reaches
// a million: growing its array part, or moving its keyed part to a larger
// block, costs what filling it did.
TEST_F(HostileScripts, ATableGrowsToAMillionEntriesOverManyTicks) {
  ASSERT_TRUE(luauTracksKeyedParts(api.L));
  const std::string growths[] = {
      "t = {}\nfunction main() local n = #t for i = n + 1, n + 1000 do t[i] = i end api.color(#t) end",
      "t, n = {}, 0\nfunction main() for i = n + 1, n + 400 do t['key ' .. i] = i end n = n + 400 api.color(n) end",
  };
  for (const std::string& script : growths) {
    SCOPED_TRACE(script);
    ControlPanel p = panel(10.5, 10.5, "grow.lua", script);
    run(1);
    for (int tick = 1; tick < 2500 && p.record->running && p.record->color < 1'000'000u; tick++) run(1);
    EXPECT_TRUE(p.record->running) << lastLine(p);
    EXPECT_EQ(p.record->color, 1'000'000u) << lastLine(p);
    s.destroy(p);
    run(1);
  }
}

// Strings the size of a keyed part's block are charged by their bytes: a
// round making one of 359 bytes (a block of 16 nodes with its header)
// costs what one of 352 does.
TEST_F(HostileScripts, StringsShapedLikeKeyedPartsAreChargedByTheirBytes) {
  auto roundsOf = [&](int bytes) {
    ControlPanel p = panel(10.5, 10.5, "shaped.lua",
                           "function main() local s, n = string.rep('x', " + std::to_string(bytes - 5) +
                               "), 0 while true do n = n + 1 local t = s .. 10000 + n api.color(n) end end");
    run(1);
    EXPECT_FALSE(p.record->running);
    uint32_t rounds = p.record->color;
    s.destroy(p);
    run(1);
    return rounds;
  };
  uint32_t shaped = roundsOf(359), plain = roundsOf(352);
  // 6 units of bytes and 4 of the block a round, besides its instructions;
  // the hook stops a spent budget within 250 instructions, some 30 rounds.
  // Refunded bytes would give some 450 rounds, 150 more than the plain ones.
  EXPECT_LE(shaped * (6 + 4), uint32_t(scriptBudget) + 30 * (6 + 4));
  EXPECT_LE(shaped, plain + 30);
}

// The collector never runs inside a script call (nothing is freed there but
// a keyed part or the string table moved), and between calls it keeps pace
// with what scripts allocate: 10 panels making 20 MB of garbage a second
// stay within a few MB.
TEST_F(HostileScripts, TheCollectorRunsBetweenScriptCallsAndKeepsPace) {
  for (int i = 0; i < 10; i++)
    panel(10.5 + 2 * i, 10.5, "litter.lua",
          "keep = {}\nfunction main() for i = 1, 60 do local t = {i, 'litter ' .. i .. api.tick()} "
          "keep[i % 7] = {t, string.rep('y', 200) .. i} end end");
  run(2);
  size_t start = luauMemoryUsed(api.L);
  uint64_t freed = luauFreedInCalls(api.L);
  size_t most = start;
  for (int t = 0; t < 600; t++) {
    run(1);
    most = std::max(most, luauMemoryUsed(api.L));
  }
  EXPECT_EQ(luauFreedInCalls(api.L), freed);
  EXPECT_LT(most, start + (size_t(8) << 20));
  // Between cycles the collector rests until the heap doubles, no longer.
  lua_gc(api.L, LUA_GCCOLLECT, 0);
  lua_gc(api.L, LUA_GCSTOP, 0);
  EXPECT_LT(most, 4 * luauMemoryUsed(api.L));
}

// A script that makes a string and a table every round stops at the same
// round in every run (every new state hashes strings with a new seed), with
// another allocating panel beside it.
TEST_F(HostileScripts, AnAllocatingScriptStopsAtTheSameRoundInEveryRun) {
  std::vector<uint32_t> stops;
  for (int runs = 0; runs < 100; runs++) {
    Game& fresh = newGame(runs % 2 ? 1 : 4);
    Surface& surface = fresh.surface;
    auto place = [&](double x, const std::string& name, const std::string& content) {
      fresh.controlPanelAPI.scripts[name] = ControlPanelAPI::Script{content, 1, false};
      Entity e = surface.create(fresh.getSpec("control_panel"));
      e.move(P2(fixed(x), fixed(10.5)), fixed(0));
      ControlPanel p = e.controlPanel();
      p.record->script = name;
      return p;
    };
    ControlPanel beside = place(14.5, "beside.lua",
                                "n = 0\nfunction main() for i = 1, 40 do n = n + 1 local s = 'round ' .. n "
                                "local t = {s, n} end end");
    ControlPanel p = place(10.5, "alloc.lua",
                           "function main() local n = 0 while true do n = n + 1 local s = 'round ' .. n "
                           "local t = {s} api.color(n) end end");
    for (int t = 0; t < 3; t++) fresh.update();
    ASSERT_FALSE(p.record->running);
    ASSERT_TRUE(beside.record->running) << lastLine(beside);
    stops.push_back(p.record->color);
  }
  for (uint32_t stop : stops) EXPECT_EQ(stop, stops.front());
}

// Scripts refused memory in one tick collect the state once, after every
// panel of the tick.
TEST_F(HostileScripts, RefusalsCollectTheStateOnceATick) {
  ControlPanel hogs[20];
  for (int i = 0; i < 20; i++)
    hogs[i] = panel(10.5 + 2 * i, 10.5, "hog.lua",
                    "keep = {}\nfunction main() for i = 1, 40 do keep[#keep + 1] = string.rep('x', 450) .. #keep end "
                    "end");
  run(1);
  luauSetMemoryCap(api.L, luauMemoryUsed(api.L) + (size_t(1) << 20));
  auto anyRunning = [&] {
    for (const ControlPanel& p : hogs)
      if (p.record->running) return true;
    return false;
  };
  for (int t = 0; t < 500 && anyRunning(); t++) {
    uint64_t collections = luauCollections(api.L);
    run(1);
    EXPECT_LE(luauCollections(api.L) - collections, 1u);
  }
  for (const ControlPanel& p : hogs) {
    EXPECT_FALSE(p.record->running);
    EXPECT_NE(lastLine(p).find("not enough memory"), std::string::npos) << lastLine(p);
  }
}

// A save holding panels of hostile scripts loads, and in its next ten ticks
// every panel either runs within its budget or halts with its error line.
struct SavedHostilePanels : SaveFolder {};

TEST_F(SavedHostilePanels, LoadAndTheirNextTenTicksStayWithinTheBudgets) {
  const std::string bodies[] = {
      "local s, r = string.rep('b', 500), string.rep('%0', 256) string.gsub(s, '', r)",
      "string.find(string.rep('b', 500), '[' .. string.rep('a', 510) .. ']')",
      "for i = 1, 330 do string.format('%99.99f', 1e308) end",
      "local t = table.create(12000) t[12000] = true for i = 1, 1000 do next(t) end",
      "local z = string.rep('5', 500) .. 'e-800' for i = 1, 2200 do local x = tonumber(z) end",
      "local z = string.rep('5', 500) .. 'e-800' local x = 0 for i = 1, 2200 do x = z + 0 end",
  };
  {
    Game& g = smallGame();
    g.create();
    for (size_t i = 0; i < std::size(bodies); i++) {
      std::string name = "hostile" + std::to_string(i) + ".lua";
      g.controlPanelAPI.scripts[name] = ControlPanelAPI::Script{"function main() " + bodies[i] + " end", 1, false};
      Entity e = g.surface.create(g.getSpec("control_panel"));
      e.move(P2(fixed(20 + 2 * int(i)) + fixed(0.5), fixed(20.5)), fixed(0));
      e.controlPanel().record->script = name;
    }
    g.controlPanelAPI.scripts["calm.lua"] = ControlPanelAPI::Script{"n = 0\nfunction main() n = n + 1 end", 1, false};
    Entity e = g.surface.create(g.getSpec("control_panel"));
    e.move(P2(fixed(30.5), fixed(24.5)), fixed(0));
    e.controlPanel().record->script = "calm.lua";
    ::testing::internal::CaptureStdout();
    ASSERT_FALSE(g.save().empty());
    ::testing::internal::GetCapturedStdout();
  }
  Game& g = smallGame();
  ::testing::internal::CaptureStdout();
  bool loaded = g.load();
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(loaded);
  // Lowered, so that the time limit and not the budget stops the panel
  // whose work lies inside single instructions, on any machine.
  luauSetTimeLimit(g.controlPanelAPI.L, 3000);
  Surface& s = g.surface;
  ASSERT_EQ(s.pools.controlPanels.size(), std::size(bodies) + 1);
  for (int t = 0; t < 10; t++) {
    uint64_t spent = luauUnitsSpent(g.controlPanelAPI.L);
    uint64_t tick = g.tick;
    g.update();
    EXPECT_EQ(g.tick, tick + 1);
    EXPECT_LE(luauUnitsSpent(g.controlPanelAPI.L) - spent, (std::size(bodies) + 1) * uint64_t(scriptBudget));
  }
  for (auto [id, rec] : s.pools.controlPanels.each()) {
    std::string last = rec.log.empty() ? "" : rec.log.back().text;
    if (rec.script == "calm.lua") {
      EXPECT_TRUE(rec.running) << last;
    } else {
      EXPECT_FALSE(rec.running) << rec.script;
      // Stopped where it was, or by the tick's bound between calls.
      const bool where = last.rfind("error: main: [string \"" + rec.script + "\"]:2: script stopped: ", 0) == 0;
      EXPECT_TRUE(where || last == std::string("error: main: ") + scriptTimeMessage) << last;
    }
  }
}

// A literal past the cap fails to compile whatever line ends its source
// uses, and the message names its line.
TEST_F(HostileScripts, ALiteralPastTheCapFailsWhateverLineEndsTheSourceUses) {
  const std::string big(30000, 'a');
  const struct {
    std::string source;
    const char* error;
  } literals[] = {
      {"local s = 'x\\\r\n" + big + "'\nfunction main() end", "[string \"literal.lua\"]:2: a string literal of 30002 bytes"},
      {"local s = 'x\\\n\r" + big + "'\nfunction main() end", "[string \"literal.lua\"]:2: a string literal of 30002 bytes"},
      {"local s = 'x\\\r" + big + "'\nfunction main() end", "[string \"literal.lua\"]:2: a string literal of 30002 bytes"},
      {"-- a comment\rlocal s = '" + big + "'\nfunction main() end", "[string \"literal.lua\"]:3: a string literal of 30000 bytes"},
      {"x = 1\r\n-- a comment\r\n\rlocal s = \"" + std::string(513, 'b') + "\"\nfunction main() end",
       "[string \"literal.lua\"]:5: a string literal of 513 bytes"},
      {"local s = [[\r\n" + std::string(300, '\n') + std::string(300, 'c') + "]]\nfunction main() end",
       "[string \"literal.lua\"]:2: a string literal of 600 bytes"},
  };
  for (const auto& l : literals) {
    SCOPED_TRACE(l.error);
    ControlPanel p = panel(10.5, 10.5, "literal.lua", l.source);
    run(1);
    EXPECT_FALSE(p.record->running);
    EXPECT_NE(lastLine(p).find(l.error), std::string::npos) << lastLine(p);
    s.destroy(p);
    run(1);
  }
}

// A string field's value from a save may be longer than a script's strings:
// the script gets no more of it than a string may hold.
TEST_F(HostileScripts, AFieldValueLongerThanAStringReachesTheScriptCut) {
  ControlPanel p = panel(10.5, 10.5, "field.lua",
                         "gui = {title = 't', description = 'd', fields = {x = {title = 'x', type = 'string', "
                         "default = ''}}}\nfunction main() api.color(#api.gui_fields().x) end");
  run(1);
  ASSERT_TRUE(p.record->running) << lastLine(p);
  p.fieldSet("x", std::string(100000, 'v'));
  run(1);
  EXPECT_TRUE(p.record->running) << lastLine(p);
  EXPECT_EQ(p.record->color, uint32_t(scriptStringCap));
}

}  // namespace
