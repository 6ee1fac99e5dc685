// The script layer over LuaJIT: loading, guarded C functions, references,
// the instruction budget and the Luau library pieces.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "scripting/luau.h"

namespace {

struct LuauTest : testing::Test {
  lua_State* L = luauNewState();
  ~LuauTest() override { luauClose(L); }

  // Runs source under the budget; returns "error: <message>" or the text of
  // its first result.
  std::string run(const std::string& source) {
    size_t size = 0;
    char* bytes = luau_compile(source.data(), source.size(), nullptr, &size);
    int status = luau_load(L, "test", bytes, size, 0);
    std::free(bytes);
    if (status != 0) {
      std::string e = "error: " + luaText(L, -1);
      lua_pop(L, 1);
      return e;
    }
    if (scriptCall(L, 0, 1) != 0) {
      std::string e = "error: " + luaText(L, -1);
      lua_pop(L, 1);
      return e;
    }
    std::string text = lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false")
                       : lua_isnil(L, -1)   ? "nil"
                                            : luaText(L, -1);
    lua_pop(L, 1);
    return text;
  }
};

// A script and what it gives: its first result, or the error it raises.
struct Case {
  const char* source;
  const char* result;
};

TEST_F(LuauTest, LibraryPiecesGiveLuauResults) {
  const Case cases[] = {
      {"return bit32.band(-1, 0xff)", "255"},
      {"return bit32.bnot(0)", "4294967295"},
      {"return bit32.bor(0x80000000, 1)", "2147483649"},
      {"return bit32.bxor(5, 3)", "6"},
      {"return bit32.lshift(1, 31)", "2147483648"},
      {"return bit32.lshift(1, 32)", "0"},
      {"return bit32.rshift(0x80000000, 31)", "1"},
      {"return bit32.rshift(1, -2)", "4"},
      {"return bit32.arshift(0x80000000, 4)", "4160749568"},
      {"return bit32.arshift(0x80000000, 40)", "4294967295"},
      {"return bit32.lrotate(0x80000001, 1)", "3"},
      {"return bit32.rrotate(3, 1)", "2147483649"},
      {"return bit32.extract(0xf0, 4, 4)", "15"},
      {"return bit32.replace(0, 5, 8, 4)", "1280"},
      {"return bit32.btest(2, 4)", "false"},
      {"return bit32.countlz(1)", "31"},
      {"return bit32.countrz(0)", "32"},
      {"return bit32.band(2^32 + 7)", "7"},
      {"return bit32.band(0/0)", "0"},
      {"return select(2, pcall(bit32.extract, 1, 30, 4))", "trying to access non-existent bits"},
      {"return utf8.char(72, 228, 8364, 128512)", "H\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"return utf8.len('H\xC3\xA4\xE2\x82\xAC')", "3"},
      {"return select(2, utf8.len('a\\255b'))", "2"},
      {"return utf8.len('\\192\\128')", "nil"},
      {"return utf8.codepoint('\xE2\x82\xAC')", "8364"},
      {"return utf8.offset('a\xC3\xA4" "b', 3)", "4"},
      {"return utf8.offset('a\xC3\xA4" "b', -1)", "4"},
      {"local s = '' for p, c in utf8.codes('a\xC3\xA4') do s = s .. p .. ':' .. c .. ' ' end return s",
       "1:97 2:228 "},
      {"return ('x\xC3\xA4'):match(utf8.charpattern, 2)", "\xC3\xA4"},
      {"return rawlen({1, 2, 3})", "3"},
      {"return rawlen('abcd')", "4"},
      {"return table.find({'a', 'b', 'c'}, 'c')", "3"},
      {"return table.find({'a', 'b', 'c'}, 'a', 2)", "nil"},
      {"local t = {1, x = 2} table.clear(t) return next(t)", "nil"},
      {"local t = table.create(3, 'v') return #t .. t[3]", "3v"},
      {"local t = table.create(3) return #t .. tostring(t[1]) .. tostring(next(t))", "0nilnil"},
      {"return table.find({'a'}, 'a', 1e10)", "nil"},
      {"return (pcall(table.find, {'a'}, 'a', 0/0))", "false"},
      {"return table.find({'a', 'b'}, 'b', 2.5)", "2"},
      {"local t = {1, 2, x = 3, [10] = 4} local n = 0 for k, v in pairs(t) do n = n + v end return n", "10"},
      {"local t = {5, 6, y = 7} local n, k, v = 0, next(t) while k do n = n + v k, v = next(t, k) end return n",
       "18"},
      {"local t = table.create(100) t[100] = 'last' t.x = 'y' local k, v = next(t) return k .. v", "100last"},
      {"return select(2, pcall(next, {}, 'missing')) ~= nil", "true"},
      {"return tonumber('0x10') + tonumber('1e2') + tonumber('12', 16)", "134"},
      {"local a = {1, k = 2} local b = table.clone(a) return (a ~= b) and b.k + b[1]", "3"},
      {"local t = table.freeze({a = 1}) return table.isfrozen(t)", "true"},
      {"local t = table.freeze({}) return select(2, pcall(function() t.x = 1 end)):match('readonly') ~= nil", "true"},
      {"local t = table.freeze({}) return (pcall(setmetatable, t, {}))", "false"},
      {"local t = table.freeze({a = 1}) return table.isfrozen(table.clone(t))", "false"},
      {"return table.isfrozen({})", "false"},
      {"return table.pack(1, nil, 3).n", "3"},
      {"return table.unpack({4, 5})", "4"},
      {"return table.concat(string.split('a,,b'), '|')", "a||b"},
      {"return table.concat(('a--b'):split('--'), '|')", "a|b"},
      {"return table.concat(string.split('abc', ''), '|')", "a|b|c"},
      {"return #string.split('')", "1"},
      {"return math.clamp(5, 1, 3)", "3"},
      {"return (pcall(math.clamp, 1, 3, 2))", "false"},
      {"return math.sign(-2.5)", "-1"},
      {"return math.sign(0)", "0"},
      {"return math.round(2.5)", "3"},
      {"return math.round(-2.5)", "-3"},
      {"return string.dump", "nil"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.source), c.result) << c.source;
}

TEST_F(LuauTest, PrecompiledBytecodeIsRefused) {
  const std::string chunk = "\x1bLJ\x02\x00";
  size_t size = 0;
  char* bytes = luau_compile(chunk.data(), chunk.size(), nullptr, &size);
  EXPECT_NE(luau_load(L, "binary", bytes, size, 0), 0);
  std::free(bytes);
  EXPECT_NE(luaText(L, -1).find("wrong mode"), std::string::npos) << luaText(L, -1);
}

TEST_F(LuauTest, CompileErrorsShowAtLoad) {
  EXPECT_EQ(run("return +"), "error: [string \"test\"]:1: unexpected symbol near '+'");
}

int throwing(lua_State*) { throw std::runtime_error("callback failed"); }

TEST_F(LuauTest, AnExceptionInACallbackBecomesALuaError) {
  lua_pushcclosurek(L, throwing, "throwing", 0, nullptr);
  lua_setglobal(L, "throwing");
  EXPECT_EQ(run("return select(2, pcall(throwing))"), "callback failed");
  EXPECT_EQ(run("throwing() return 1"), "error: callback failed");
}

TEST_F(LuauTest, ReferencesDoNotPopAndStartAtOne) {
  lua_newtable(L);
  int ref = lua_ref(L, -1);
  EXPECT_GE(ref, 1);
  EXPECT_EQ(lua_gettop(L), 1);
  EXPECT_EQ(lua_getref(L, ref), LUA_TTABLE);
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  lua_unref(L, ref);
  lua_settop(L, 0);
  EXPECT_EQ(lua_getref(L, ref), LUA_TNIL) << "a reference let go holds nothing";
  lua_settop(L, 0);

  // Live references never share a slot; one let go is handed out again.
  std::vector<int> refs;
  for (int i = 0; i < 5; i++) {
    lua_pushinteger(L, i);
    refs.push_back(lua_ref(L, -1));
    lua_pop(L, 1);
  }
  EXPECT_EQ(std::set<int>(refs.begin(), refs.end()).size(), refs.size());
  lua_unref(L, refs[2]);
  lua_pushliteral(L, "again");
  int again = lua_ref(L, -1);
  lua_pop(L, 1);
  EXPECT_EQ(again, refs[2]);
  for (int i : {0, 1, 3, 4}) {
    lua_getref(L, refs[size_t(i)]);
    EXPECT_EQ(lua_tointeger(L, -1), i);
    lua_pop(L, 1);
  }
  lua_pushnil(L);
  EXPECT_EQ(lua_ref(L, -1), LUA_REFNIL);
  lua_settop(L, 0);
}

TEST_F(LuauTest, EndlessLoopsEndWithAnErrorInsteadOfHanging) {
  const char* loops[] = {
      "while true do end",
      "local i = 0 repeat i = i + 1 until false",
      "for i = 1, math.huge do end",
      "local function f() return f() end return f()",
      "while true do pcall(function() while true do end end) end",
      "while true do pcall(error) end",
      "local co = coroutine.wrap(function() while true do end end) co()",
      "local t = setmetatable({}, {__index = function(t, k) while true do end end}) return t.x",
      "string.gsub(string.rep('x', 100), '.', function() while true do end end)",
  };
  for (const char* loop : loops) {
    std::string result = run(loop);
    EXPECT_NE(result.find("ran too long"), std::string::npos) << loop << " gave " << result;
  }
  // The state stays usable and the next call gets a fresh budget.
  EXPECT_EQ(run("local n = 0 for i = 1, 1000 do n = n + i end return n"), "500500");
}

// pcall, xpcall and coroutine.wrap are the library's, charged for what they
// catch: their results stay the library's.
TEST_F(LuauTest, ErrorCatchersGiveTheLibrarysResults) {
  const Case cases[] = {
      {"return select('#', pcall(function() return 1, nil, 3 end))", "4"},
      {"return select(2, pcall(error, 'x', 0))", "x"},
      {"return select(2, xpcall(function(a, b) return a + b end, print, 2, 3))", "5"},
      {"return select(2, xpcall(function() error('x', 0) end, function(e) return e .. '!' end))", "x!"},
      {"return select(2, pcall(xpcall, print))", "bad argument #2 to '?' (function expected, got no value)"},
      {"return select(2, pcall(xpcall, print, nil))", "bad argument #2 to '?' (function expected, got nil)"},
      {"return select(2, pcall(coroutine.wrap(function() error('boom', 0) end)))", "boom"},
      {"local w = coroutine.wrap(function() end) w() return select(2, pcall(w))", "cannot resume dead coroutine"},
      {"local w = coroutine.wrap(function(a) local b = coroutine.yield(a + 1) return b * 2 end) return w(1) + w(10)",
       "22"},
      // A yield inside pcall inside a coroutine still works.
      {"local w = coroutine.wrap(function() pcall(coroutine.yield, 7) return 8 end) return w() + w()", "15"},
      {"return (coroutine.resume(coroutine.create(function() error('x') end)))", "false"},
      {"return table.maxn({1, 2, [10] = 3, x = 4})", "10"},
      {"return tonumber('  12  ')", "12"},
      {"return ('ab'):rep(3, ',')", "ab,ab,ab"},
      {"return #string.rep('x', 512) + #(string.rep('x', 256) .. string.rep('y', 256))", "1024"},
      {"return table.concat({'a', 'b', 'c'}, '-', 2)", "b-c"},
      {"local t = {3, 1, 2} table.sort(t, function(a, b) return a > b end) return table.concat(t)", "321"},
      {"return select('#', table.unpack({1, 2, 3}))", "3"},
      {"return select('#', string.byte('abc', 1, -1))", "3"},
      {"local t = {} for i = 1, 256 do t[i] = i end return (function(...) return select('#', ...) end)(table.unpack(t))",
       "256"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.source), c.result) << c.source;
}

// Over a cap a script gets an error; the state runs on.
TEST_F(LuauTest, LimitsAreScriptErrors) {
  const Case cases[] = {
      {"return string.rep('x', 513)", "string.rep: the result would be longer than 512 bytes"},
      {"return string.rep('ab', 150, '--')", "string.rep: the result would be longer than 512 bytes"},
      {"local s = string.rep('x', 500) return s .. s", "not enough memory: a string may be at most 512 bytes long"},
      {"local t = {} for i = 1, 100 do t[i] = string.rep('x', 100) end return table.concat(t)",
       "not enough memory: a string may be at most 512 bytes long"},
      {"return string.format('%s%s', string.rep('x', 500), string.rep('y', 500))",
       "not enough memory: a string may be at most 512 bytes long"},
      {"return string.format('%99.99f%99.99f', 1e308, 1e308)",
       "not enough memory: a string may be at most 512 bytes long"},
      {"return (string.gsub(string.rep('x', 500), 'x', 'yy'))", "string.gsub: the result would be longer"},
      {"return table.create(2^21)", "size out of range"},
      {"return table.unpack({}, 1, 257)", "unpack: more than 256 results"},
      {"local t = {} for i = 1, 256 do t[i] = i end "
       "return (function(...) local n = 0 for i = 1, 1000 do n = n + select('#', ...) end return n end)(0, table.unpack(t))",
       "a function was given more than 256 values through ..."},
      {"return utf8.codepoint(string.rep('a', 300), 1, -1)", "utf8.codepoint: more than 256 results"},
      {"local function f() return string.gsub('a', 'a', f) end return f()", "nested more than 100 deep"},
      {"while true do local ok = pcall(error) end", "ran too long"},
  };
  for (const Case& c : cases) {
    std::string result = run(c.source);
    EXPECT_EQ(result.rfind("error: ", 0), 0u) << c.source << " gave " << result;
    EXPECT_NE(result.find(c.result), std::string::npos) << c.source << " gave " << result;
    EXPECT_EQ(run("return 1 + 1"), "2");
  }
}

TEST_F(LuauTest, TheBudgetCountsInstructionsAndWhatLibraryCallsWorkThrough) {
  auto spent = [&](const std::string& source) {
    uint64_t before = luauUnitsSpent(L);
    run(source);
    return luauUnitsSpent(L) - before;
  };
  // A numeric for loop is one instruction a round.
  uint64_t small = spent("for i = 1, 1000 do end"), large = spent("for i = 1, 5000 do end");
  EXPECT_NEAR(double(large - small), 4000, 300);
  // Library work is charged by its size.
  uint64_t shortFind = spent("local s = string.rep('a', 64) for i = 1, 20 do s:find('b', 1, true) end");
  uint64_t longFind = spent("local s = string.rep('a', 512) for i = 1, 20 do s:find('b', 1, true) end");
  EXPECT_GT(longFind, shortFind + 500);
  // Many digits of a number near one are read the long way, 3 to 7 us each
  // here: about a hundred units or more.
  uint64_t shortNumber = spent("local z = '1.5' for i = 1, 10 do local x = tonumber(z) end");
  uint64_t nearOne = spent("local z = string.rep('1', 300) .. 'e-300' for i = 1, 10 do local x = tonumber(z) end");
  EXPECT_GT(nearOne, shortNumber + 10 * 100);
  // A run that spends everything stops at the budget.
  EXPECT_GE(spent("while true do end"), uint64_t(scriptBudget) - 1);
}

// A memory cap a little above what the state holds: a script that grows a
// table without end stops at it, and the state runs on.
TEST_F(LuauTest, TheMemoryCapStopsAScriptAndTheStateRunsOn) {
  luauSetMemoryCap(L, luauMemoryUsed(L) + (size_t(1) << 20));
  // Each call adds what its budget allows, until a call finds no room.
  std::string result;
  for (int calls = 0; calls < 1000 && result.rfind("error", 0) != 0; calls++)
    result = run("t = t or {} for i = 1, 2 do t[#t + 1] = {string.rep('x', 450)} t[#t + 1] = #t .. string.rep('y', 450) "
                 "end");
  EXPECT_NE(result.find("not enough memory: all scripts together may hold"), std::string::npos) << result;
  run("t = nil");
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(run("local t = {} for i = 1, 1000 do t[i] = i end return #t"), "1000");
}

// Long strings that differ only in a few bytes, the window moving along them:
// LuaJIT's hashes of such strings read some bytes only, at positions picked
// per process, so some window is always missed. No chain of the string table
// grows past the collisions LuaJIT allows before it rehashes a chain (32),
// and every string is found again as the same string.
TEST_F(LuauTest, StringsAlikeButForAFewBytesDoNotPileUpInOneChain) {
  constexpr int perWindow = 128;
  constexpr size_t length = 500;
  ASSERT_TRUE(luauTracksStringTable(L));
  std::vector<std::string> made;
  for (size_t window = 0; window + 9 <= length; window += 8)
    for (int i = 0; i < perWindow; i++) {
      std::string s(length, 'a');
      std::snprintf(s.data() + window, 9, "%08d", i);
      s[window + 8] = 'a';
      made.push_back(std::move(s));
    }
  lua_newtable(L);
  const int keep = lua_gettop(L);
  for (size_t n = 0; n < made.size(); n++) {
    lua_pushlstring(L, made[n].data(), made[n].size());
    lua_rawseti(L, keep, int(n + 1));
  }
  EXPECT_LE(luauLongestStringChain(L), 48u);
  for (size_t n = 0; n < made.size(); n++) {
    lua_pushlstring(L, made[n].data(), made[n].size());
    lua_rawgeti(L, keep, int(n + 1));
    ASSERT_TRUE(lua_rawequal(L, -1, -2)) << n;
    lua_pop(L, 2);
  }
  lua_pop(L, 1);
}

// The state left with little room, its garbage gone first.
void leaveLittleRoom(lua_State* L) {
  lua_gc(L, LUA_GCCOLLECT, 0);
  lua_gc(L, LUA_GCSTOP, 0);
  luauSetMemoryCap(L, luauMemoryUsed(L) + (size_t(16) << 10));
}

// What a script is told when it runs into a cap: the cap, and the line it
// happened on, whether the error ends the call or a pcall inside it catches
// it.
struct CapError {
  const char* line;  // the third line of the chunk, where the cap is met
  const char* message;
  bool full = false;  // the state has little room left
};

const CapError capErrors[] = {
    {"local s = string.rep('x', 300) local t = s .. s", "not enough memory: a string may be at most 512 bytes long"},
    {"local t = {} for i = 1, 20 do t[i] = string.rep('x', 30) end local s = table.concat(t)",
     "not enough memory: a string may be at most 512 bytes long"},
    {"local s = string.format('%99.99f%99.99f', 1e308, 1e308)",
     "not enough memory: a string may be at most 512 bytes long"},
    {"local s = string.rep('a', 506) .. 1234567", "not enough memory: a string may be at most 512 bytes long"},
    {"local s = string.rep('x', 513)", "string.rep: the result would be longer than 512 bytes"},
    {"local t = {} for i = 1, 200 do t[i] = 0x10FFFF end local s = utf8.char(table.unpack(t))",
     "utf8.char: the result would be longer than 512 bytes"},
    {"local x = {table.unpack({}, 1, 257)}", "unpack: more than 256 results"},
    {"local x = {string.byte(string.rep('a', 300), 1, -1)}", "string.byte: more than 256 results"},
    {"local t = {} for i = 1, 256 do t[i] = i end local n = (function(...) local n = 0 for i = 1, 1000 do "
     "n = n + select('#', ...) end return n end)(0, table.unpack(t))",
     "script stopped: a function was given more than 256 values through ..."},
    {"local function f() return string.gsub('a', 'a', f) end local x = f()",
     "script stopped: library calls back into the script nested more than 100 deep"},
    {"local t = {} for i = 1, 60 do t[i] = string.rep('x', 490) .. i end",
     "not enough memory: all scripts together may hold", true},
};

TEST_F(LuauTest, EachCapErrorNamesItsLineInsideAndOutsidePcall) {
  for (const CapError& c : capErrors) {
    SCOPED_TRACE(c.line);
    const std::string where = "[string \"test\"]:3: ";
    if (c.full) leaveLittleRoom(L);
    std::string outside = run(std::string("local a = 1\nlocal b = 2\n") + c.line + "\nreturn 'ran'");
    EXPECT_EQ(outside.rfind("error: " + where, 0), 0u) << outside;
    EXPECT_NE(outside.find(c.message), std::string::npos) << outside;
    if (c.full) leaveLittleRoom(L);
    std::string inside =
        run(std::string("local ok, e = pcall(function()\nlocal b = 2\n") + c.line + "\nend)\nreturn e");
    EXPECT_EQ(inside.rfind(where, 0), 0u) << inside;
    EXPECT_NE(inside.find(c.message), std::string::npos) << inside;
    luauSetMemoryCap(L, scriptMemoryCap);
  }
}

// Each cap met in each form a script may call a library function in names
// the script's own line, never a line of the game's own wrappers, also when
// the function is handed straight to pcall, xpcall or coroutine.wrap. `$L`
// is the function, `$A` its arguments; the cap is met on line 3. A return
// that ends in a call is a tail call: the returning function's frame is
// gone while a library function it called runs, so a cap met there names
// the nearest line the frames left show (`tail`), none at all when the
// chunk itself returned.
struct CallForm {
  const char* text;
  const char* tail;  // where a cap met in a library function called by a return names
};

const CallForm callForms[] = {
    {"local b = 2\nlocal r = ($L)($A)\nreturn 'ran'", "[string \"test\"]:3: "},
    {"local ok, e = pcall(function()\nlocal r = ($L)($A)\nend) return e", "[string \"test\"]:3: "},
    {"local b = 2\nlocal ok, e = pcall($L, $A) return e", "[string \"test\"]:3: "},
    {"local b = 2\nlocal ok, e = xpcall($L, function(m) return m end, $A) return e", "[string \"test\"]:3: "},
    {"local b = 2\nlocal r = coroutine.wrap($L)($A)\nreturn 'ran'", "[string \"test\"]:3: "},
    // The caller's line, where it called the function that returned.
    {"local function f()\nreturn ($L)($A)\nend local r = f() return 'ran'", "[string \"test\"]:4: "},
    {"local b = 2\nreturn ($L)($A)", ""},
    // The line of the xpcall that called the function that returned.
    {"local ok, e = xpcall(function()\nreturn ($L)($A)\nend, function(m) return m end) return e",
     "[string \"test\"]:2: "},
};

struct CapCall {
  const char* setup;  // line 1
  const char* function;
  const char* arguments;
  const char* message;
  bool full = false;      // the state has little room left
  long timeLimit = 0;     // microseconds, when lowered
  // Met in a script function, whose frame shows its line whatever called
  // it, rather than in the library function itself.
  bool inScript = false;
};

// A function of the script whose nesting through gsub has no end.
const char* const nests = "function(g) return string.gsub('a', 'a', function() return g(g) end) end";

const CapCall capCalls[] = {
    {"local b = 1", "table.create", "8000", "not enough memory: all scripts together may hold", true},
    {"local t = {string.rep('x', 300), string.rep('y', 300)}", "table.concat", "t",
     "not enough memory: a string may be at most 512 bytes long"},
    {"local s, t = string.rep('x', 300), string.rep('y', 300)", "string.format", "'%s%s', s, t",
     "not enough memory: a string may be at most 512 bytes long"},
    {"local s = string.rep('x', 300)", "string.rep", "s, 2", "string.rep: the result would be longer than 512 bytes"},
    {"local t = {} for i = 1, 300 do t[i] = i end", "table.unpack", "t", "unpack: more than 256 results"},
    {"local b = 1", nests, nests, "script stopped: library calls back into the script nested more than 100 deep"},
    {"local t = {} for i = 1, 256 do t[i] = i end",
     "function(...) local n = 0 for i = 1, 1000 do n = n + select('#', ...) end return n end", "0, unpack(t)",
     "script stopped: a function was given more than 256 values through ...", false, 0, true},
    // The budget spent by a library function's charge, and by a loop.
    {"for i = 1, 4400 do end", "table.create", "16000", "script stopped: it ran too long without returning"},
    {"local b = 1", "function() while true do local s = string.format('%5.1f', 1.5) end end", "1",
     "script stopped: it ran too long without returning", false, 0, true},
    // Work no count sees (30 us a number read here), stopped by time long
    // before the budget, in a loop and in what gsub calls back.
    {"local z = '1e-320'", "function(z) local x = 0 while true do x = z + 0 end end", "z",
     "script stopped: it took too long", false, 1000, true},
    {"local z = '1e-320'", "string.gsub", "string.rep('x', 200), '.', function() for i = 1, 3 do local x = z + 0 end end",
     "script stopped: it took too long", false, 1000, true},
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

TEST_F(LuauTest, EachCapInEachFormOfCallNamesTheScriptsLine) {
  const long timeLimit = luauTimeLimit(L);
  for (const CapCall& c : capCalls)
    for (const CallForm& form : callForms) {
      const std::string source =
          std::string(c.setup) + "\n" + replaced(replaced(form.text, "$L", c.function), "$A", c.arguments);
      SCOPED_TRACE(source);
      if (c.full) leaveLittleRoom(L);
      if (c.timeLimit) luauSetTimeLimit(L, c.timeLimit);
      std::string result = run(source);
      luauSetMemoryCap(L, scriptMemoryCap);
      luauSetTimeLimit(L, timeLimit);
      // Caught by the script, or the call's own error.
      if (result.rfind("error: ", 0) == 0) result.erase(0, 7);
      const std::string where = c.inScript ? "[string \"test\"]:3: " : form.tail;
      // A stop by time may land while the library function itself runs,
      // between two calls back into the script: then it names what a cap
      // met in that function names.
      const bool library = std::string(c.function).rfind("function", 0) != 0;
      const bool either = c.timeLimit && library && result.rfind(std::string(form.tail) + c.message, 0) == 0;
      EXPECT_TRUE(result.rfind(where + c.message, 0) == 0 || either) << result;
      EXPECT_EQ(run("return 1 + 1"), "2");
    }
}

// A return that ends in a call passes on what the call gives, all of it,
// wherever it stands; a source that does not compile says what it always
// said.
TEST_F(LuauTest, ReturnsThatEndInACallGiveWhatTheCallGives) {
  const Case cases[] = {
      {"local function f() return 1, nil, nil end local function g() return f() end return select('#', g())", "3"},
      {"local function g() return end local function h() return g() end return select('#', h())", "0"},
      {"return ('ab'):rep(2)", "abab"},
      {"local s = 'return f()' return #s", "10"},
      {"--[[ return x() ]] return (tostring)(5) -- return y()", "5"},
      {"local s = [==[\nreturn g()]==] return tostring(#s)", "10"},
      {"local t = {f = function() return 'x' end} return t.f()", "x"},
      {"local function f() return {1, 2} end return #f()", "2"},
      {"repeat local x = 1 return tostring(x) until true", "1"},
      {"if false then return tostring(1) elseif true then return tostring(2) else return tostring(3) end", "2"},
      {"return (function() return 'y' end)()", "y"},
      {"local function f(...) return ... end return select('#', f(1, 2, 3))", "3"},
      {"return tostring{}:sub(1, 5)", "table"},
      {"return string.upper'q'", "Q"},
      {"local co = coroutine.wrap(function() return coroutine.yield(1) end) co() return co('z')", "z"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.source), c.result) << c.source;
  for (const char* broken : {"return f(", "return f() x", "local function f() return g() en", "return 'a"}) {
    lua_State* plain = luaL_newstate();
    ASSERT_NE(luaL_loadbuffer(plain, broken, std::strlen(broken), "test"), 0);
    EXPECT_EQ(run(broken), "error: " + luaText(plain, -1)) << broken;
    lua_close(plain);
  }
}

TEST_F(LuauTest, AStringUpToTheCapIsMadeWhateverGoesIntoIt) {
  ASSERT_TRUE(luauCapsMadeStrings(L));
  EXPECT_EQ(run("return #(string.rep('a', 481) .. 7)"), "482");
  EXPECT_EQ(run("return #(string.rep('a', 505) .. 1234567)"), "512");
  EXPECT_EQ(run("return #(string.rep('a', 480) .. 1.5 .. 2.5 .. 3.25 .. 4e300)"), "496");
  EXPECT_EQ(run("return #string.format('%s%d', string.rep('a', 510), 42)"), "512");
  EXPECT_EQ(run("local t = {string.rep('a', 500)} for i = 1, 12 do t[#t + 1] = 1 end return #table.concat(t)"),
            "512");
  // As many numbers as one expression may join, each given room for 32
  // bytes while the string is made.
  std::string many = "return #(1";
  for (int i = 2; i <= 150; i++) many += " .. " + std::to_string(i);
  EXPECT_EQ(run(many + ")"), "342");
  // One byte more is refused, and the state makes strings on afterwards.
  EXPECT_NE(run("return string.rep('a', 506) .. 1234567").find("a string may be at most 512 bytes long"),
            std::string::npos);
  EXPECT_EQ(run("local t = {} for i = 1, 64 do t[i] = 8 end return #table.concat(t)"), "64");
}

}  // namespace
