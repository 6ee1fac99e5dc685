// The Lua state of the control panels: the base environment and its sandbox,
// the built-in scripts, scriptRun and its compile cache, vm_table_grep.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>

#include "content/new-game.h"
#include "scripting/control-panel-api.h"
#include "scripting/luau.h"

namespace {

namespace fs = std::filesystem;

// A game whose state runs the test's scripts.
struct ScriptTest : testing::Test {
  Game& g = newGame();
  // Members are initialised in the order they are declared, so `g` must stay above `api`, and
  // `api` above `L`.
  ControlPanelAPI& api = g.controlPanelAPI;
  lua_State* L = api.L;

  void set(const std::string& name, const std::string& content, int version = 1) {
    api.scripts[name] = ControlPanelAPI::Script{content, version, false};
  }

  // Runs a script and gives the text of its global `result` ("nil", "true",
  // "false", a type name for other values), or "error: " and the message.
  std::string result(const std::string& name) {
    // The continuation fills this through its capture, so it means something only when `scriptRun`
    // reports success.
    std::string text;
    Result<std::string> r = scriptRun(L, name, [&]() -> Result<std::string> {
      // During a continuation the script's own globals table is on top of the stack, so -1 is that
      // table here and the fetched value afterwards.
      lua_getfield(L, -1, "result");
      int t = lua_type(L, -1);
      // Numbers come out as text, so `result = 1` gives "1". A script string reading "nil" or
      // "true" looks the same as the real value.
      text = t == LUA_TBOOLEAN                     ? (lua_toboolean(L, -1) ? "true" : "false")
             : t == LUA_TSTRING || t == LUA_TNUMBER ? luaText(L, -1)
                                                    : lua_typename(L, t);
      // Only the fetched value may go: popping the globals table as well makes `scriptRun` throw.
      lua_pop(L, 1);
      return {true, ""};
    });
    return r.ok ? text : "error: " + r.value;
  }

  // Each call puts new text under the same name and version, so this helper depends on changed
  // text taking effect without a raised version.
  std::string eval(const std::string& expression) {
    set("eval", "result = " + expression);
    return result("eval");
  }
};

TEST_F(ScriptTest, RunningANameTheStoreLacksRunsAnEmptyScriptAndStoresIt) {
  bool called = false;
  Result<std::string> r = scriptRun(L, "nosuch", [&]() -> Result<std::string> {
    // True only if the continuation ran and found a table on top, so one flag proves both.
    called = lua_istable(L, -1);
    return {true, "done"};
  });
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.value, "done");
  EXPECT_TRUE(called);
  const ControlPanelAPI::Script* s = api.scripts.find("nosuch");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->content, "");
  // Version 0 sets the entry made by the run apart from a script stored with `set`, which starts
  // at 1.
  EXPECT_EQ(s->version, 0);
  EXPECT_FALSE(s->bundled);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptTest, AnErrorAtTopLevelReturnsTheMessageAndSkipsTheContinuation) {
  set("bad.lua", "error('boom')");
  bool called = false;
  Result<std::string> r = scriptRun(L, "bad.lua", [&]() -> Result<std::string> {
    called = true;
    return {true, ""};
  });
  EXPECT_FALSE(r.ok);
  // The script has one line, yet the message says 2: reported lines are one higher than those of
  // the stored text. Expected messages elsewhere in these tests count the same way.
  EXPECT_EQ(r.value, "[string \"bad.lua\"]:2: boom");
  EXPECT_FALSE(called);
  set("syntax.lua", "x = = 1");
  // A text that does not compile fails the same way as one that raises an error while running.
  EXPECT_EQ(result("syntax.lua"), "error: [string \"syntax.lua\"]:2: unexpected symbol near '='");
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptTest, AScriptVersionIsCompiledOnce) {
  set("once.lua", "result = 1");
  auto cached = [&] {
    // Compiled code is kept in the registry under the name, a colon and the version.
    lua_getfield(L, LUA_REGISTRYINDEX, "once.lua:1");
    const void* p = lua_isfunction(L, -1) ? lua_topointer(L, -1) : nullptr;
    lua_pop(L, 1);
    return p;
  };
  EXPECT_EQ(result("once.lua"), "1");
  const void* first = cached();
  // Without this check, two null pointers would compare equal below and the test would pass with
  // nothing cached.
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(result("once.lua"), "1");
  EXPECT_EQ(cached(), first);
}

TEST_F(ScriptTest, AScriptRemovedAndImportedAgainRunsItsNewCode) {
  set("s.lua", "result = 'old'");
  EXPECT_EQ(result("s.lua"), "old");
  // The new script has the old one's name and version, so both share the key "s.lua:1"; the code
  // compiled for the old text must not run again.
  api.scripts.erase("s.lua");
  set("s.lua", "result = 'new'");
  EXPECT_EQ(result("s.lua"), "new");
  // A replaced text with a raised version drops the old version's code.
  set("s.lua", "result = 'newer'", 2);
  EXPECT_EQ(result("s.lua"), "newer");
  lua_getfield(L, LUA_REGISTRYINDEX, "s.lua:1");
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);
}

TEST_F(ScriptTest, PanelsKeepSeparateGlobalsButShareApi) {
  set("count.lua", "x = (x or 0) + 1 result = x");
  EXPECT_EQ(result("count.lua"), "1");
  // Still 1: if globals outlived a run, `x` would already be 1 and this would give 2.
  EXPECT_EQ(result("count.lua"), "1");
  set("writer.lua", "api.shared = 42 string.shared = 'yes'");
  // This script never sets `result`, hence nil. Its writes go into the `api` and `string` tables,
  // which the next two scripts read back.
  EXPECT_EQ(result("writer.lua"), "nil");
  EXPECT_EQ(eval("api.shared"), "42");
  EXPECT_EQ(eval("string.shared"), "yes");
  EXPECT_EQ(eval("type(pairs) .. type(math) .. type(api.id) .. type(print)"), "functiontablefunctionfunction");
}

TEST_F(ScriptTest, ScriptsSeeTheExposedGlobalsApiAndItems) {
  for (const char* name : ControlPanelAPI::luaExpose) {
    // `buffer` and `vector` are on the list of exposed names, but scripts are expected to find
    // nothing under them.
    std::string expected = std::string(name) == "buffer" || std::string(name) == "vector" ? "false" : "true";
    EXPECT_EQ(eval(std::string(name) + " ~= nil"), expected) << name;
  }
  // An item can be looked up by name or by numeric id, and both must lead to the same table.
  EXPECT_EQ(eval("api.items.ice == api.items[api.items.ice.id]"), "true");
  EXPECT_EQ(eval("api.items.ice.name .. api.items.ice.category"), "iceresource");
  EXPECT_EQ(eval("api.items.ice.stackSize"), std::to_string(g.items.at("ice").stackSize));
  const char* functions[] = {"id", "tick", "sleep", "color", "gui_fields", "wifi_send", "wifi_recv",
                             "wifi_signals", "lan_send", "lan_recv", "lan_signals", "entities_adjacent",
                             "entity_type", "entity_state", "entity_progress", "entity_contents",
                             "warehouse_capacity", "monorail_capacity", "monorail_cars"};
  for (const char* f : functions) EXPECT_EQ(eval(std::string("type(api.") + f + ")"), "function") << f;
  // api.lua's helpers are there too.
  EXPECT_EQ(eval("type(api.adjacent_of_type)"), "function");
}

// One row per way out of the sandbox; each must find nothing.
TEST_F(ScriptTest, TheSandboxHoldsAgainstEveryEscape) {
  // Each entry is evaluated as an expression. In an `or` chain a single name that holds a value is
  // enough to make the result something other than nil.
  const char* escapes[] = {
      "io", "os", "debug", "require", "load", "loadstring", "dofile", "loadfile", "getfenv", "setfenv",
      "package", "jit", "ffi", "module", "collectgarbage", "newproxy", "gcinfo", "_G", "bit", "unpack",
      "string.dump",
      "('').dump",
      "getmetatable('').__index.dump",
      "rawget(getmetatable('').__index, 'dump')",
      "rawget(getmetatable(setmetatable({}, {})) or {}, 'io')",
      "api.io or api.os or api.require or api.debug",
      "table.io or math.os or coroutine.debug or utf8.io or bit32.os",
      "select(2, pcall(function() return io end))",
      "coroutine.wrap(function() return io or os end)()",
      "(function() local ok, v = pcall(getfenv or error, 0) return ok and v or nil end)()",
  };
  // An entry that raised an error would give a text starting with "error: " and fail too, so each
  // must evaluate cleanly to nil.
  for (const char* escape : escapes) EXPECT_EQ(eval(escape), "nil") << escape;
}

// Everything reachable from the base environment, through table keys, values
// and metatables, plus the string metatable.
std::set<const void*> reachable(lua_State* L) {
  std::set<const void*> seen;
  std::function<void(int)> walk = [&](int idx) {
    int t = lua_type(L, idx);
    if (t != LUA_TTABLE && t != LUA_TFUNCTION) return;
    // Recording the address before descending ends the walk on tables that refer back to
    // themselves. Functions are recorded but not entered.
    if (!seen.insert(lua_topointer(L, idx)).second || t != LUA_TTABLE) return;
    // The pushes below would shift a relative index, so it is made absolute first: with 5 values
    // on the stack, -1 becomes 5 - 1 + 1 = 5.
    idx = idx < 0 ? lua_gettop(L) + idx + 1 : idx;
    // Nothing is pushed when there is no metatable, which is why the pop sits inside the branch.
    if (lua_getmetatable(L, idx)) {
      walk(-1);
      lua_pop(L, 1);
    }
    lua_pushnil(L);
    while (lua_next(L, idx)) {
      // `lua_next` leaves the key at -2 and the value at -1. Only the value is popped afterwards,
      // as the next step needs the key, so every nested walk must leave the stack as it found it.
      walk(-1);
      walk(-2);
      lua_pop(L, 1);
    }
  };
  lua_getfield(L, LUA_REGISTRYINDEX, "control_panel_api");
  walk(-1);
  // All strings share one metatable, which no table key need lead to, so it is fetched from a
  // string pushed for the purpose.
  lua_pushliteral(L, "");
  lua_getmetatable(L, -1);
  walk(-1);
  // Removes the metatable, the empty string and the base environment.
  lua_pop(L, 3);
  return seen;
}

TEST_F(ScriptTest, NothingReachableFromTheBaseEnvironmentIsForbidden) {
  std::set<const void*> seen = reachable(L);
  // `print` is listed although scripts do have a function of that name: theirs must not be the
  // state's own.
  const char* forbidden[] = {"io", "os", "debug", "require", "load", "loadstring", "dofile", "loadfile",
                             "getfenv", "setfenv", "package", "jit", "module", "collectgarbage", "newproxy",
                             "_G", "gcinfo", "print"};
  for (const char* name : forbidden) {
    lua_getglobal(L, name);
    // A missing global has a null address, which is never in the set, so the check below would
    // pass without testing anything.
    ASSERT_FALSE(lua_isnil(L, -1)) << name;
    EXPECT_FALSE(seen.count(lua_topointer(L, -1))) << name << " is reachable";
    lua_pop(L, 1);
  }
  // Nor is anything inside the forbidden libraries.
  for (const char* lib : {"io", "os", "debug", "package", "jit"}) {
    lua_getglobal(L, lib);
    lua_pushnil(L);
    while (lua_next(L, -2)) {
      if (lua_isfunction(L, -1) || lua_istable(L, -1)) {
        EXPECT_FALSE(seen.count(lua_topointer(L, -1))) << lib << "." << luaText(L, -2) << " is reachable";
      }
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
}

TEST_F(ScriptTest, EndlessLoopsEndWithAnErrorAtTopLevelAndInCallbacks) {
  set("spin.lua", "while true do end");
  EXPECT_NE(result("spin.lua").find("ran too long"), std::string::npos);

  set("main.lua", "function main() while true do pcall(function() while true do end end) end end");
  // The inner `pcall` catches an error and the outer loop starts it again, so the stop has to get
  // past both.
  int main = 0;
  Result<std::string> r = scriptRun(L, "main.lua", [&]() -> Result<std::string> {
    lua_getfield(L, -1, "main");
    // The reference keeps the function alive after `scriptRun` returns. The value itself stays on
    // the stack and is popped next.
    main = lua_ref(L, -1);
    lua_pop(L, 1);
    return {true, ""};
  });
  ASSERT_TRUE(r.ok) << r.value;
  lua_getref(L, main);
  // A nonzero status means failure, with the message left on top of the stack.
  ASSERT_NE(scriptCall(L, 0, 0), 0);
  EXPECT_NE(luaText(L, -1).find("ran too long"), std::string::npos) << luaText(L, -1);
  lua_pop(L, 1);
  lua_unref(L, main);

  set("gui.lua", "result = setmetatable({}, {__index = function() while true do end end})");
  r = scriptRun(L, "gui.lua", [&]() -> Result<std::string> {
    lua_getfield(L, -1, "result");
    // Running the script only builds the table; the endless `__index` starts with this read, so
    // the time limit must cover continuations as well.
    lua_getfield(L, -1, "title");
    lua_pop(L, 2);
    return {true, ""};
  });
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.value.find("ran too long"), std::string::npos) << r.value;
  EXPECT_EQ(lua_gettop(L), 0);
}

// A script may be named as the game's own chunks are ("=..."), whose lines
// messages skip: its messages still name its lines, under its whole name.
TEST_F(ScriptTest, AScriptNamedAsTheGamesOwnChunksStillNamesItsLines) {
  set("=wrappers", "local a = 1\nlocal s = string.rep('x', 600)");
  // The call asks for 600 bytes where 512 are allowed. It is on the text's second line, reported
  // as 3.
  EXPECT_EQ(result("=wrappers"), "error: =wrappers:3: string.rep: the result would be longer than 512 bytes, the most a string may hold");
  set("=spin", "local a = 1\nwhile true do end");
  EXPECT_EQ(result("=spin"), "error: =spin:3: script stopped: it ran too long without returning");
  set("plain.lua", "local a = 1\nwhile true do end");
  EXPECT_EQ(result("plain.lua"), "error: [string \"plain.lua\"]:3: script stopped: it ran too long without returning");
}

TEST_F(ScriptTest, ALuaErrorInTheContinuationIsAFailedResult) {
  set("meta.lua", "result = setmetatable({}, {__index = function() error('no title') end})");
  Result<std::string> r = scriptRun(L, "meta.lua", [&]() -> Result<std::string> {
    lua_getfield(L, -1, "result");
    // The error leaves the continuation here, so the pop after it never runs and `scriptRun` has
    // to restore the stack.
    lua_getfield(L, -1, "title");
    lua_pop(L, 2);
    return {true, ""};
  });
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, "[string \"meta.lua\"]:2: no title");
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptTest, AContinuationThatPopsTooMuchThrowsAndOneThatLeavesValuesIsCleanedUp) {
  set("plain.lua", "");
  EXPECT_THROW(scriptRun(L, "plain.lua",
                         [&]() -> Result<std::string> {
                           // This takes away the globals table itself. A mistake in the calling
                           // C++ code is thrown, while a script's error comes back as a failed
                           // result.
                           lua_pop(L, 1);
                           return {true, ""};
                         }),
               std::runtime_error);
  EXPECT_EQ(lua_gettop(L), 0);
  Result<std::string> r = scriptRun(L, "plain.lua", [&]() -> Result<std::string> {
    lua_pushnumber(L, 1);
    lua_pushnumber(L, 2);
    return {true, "left"};
  });
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptTest, VmTableGrepKeepsTheListedStringKeysAndEveryOtherKey) {
  set("t.lua", "result = {a = 1, b = 2, c = 3, [true] = 4, [{}] = 5, [7] = 6}");
  ASSERT_TRUE(scriptRun(L, "t.lua", [&]() -> Result<std::string> {
    lua_getfield(L, -1, "result");
    // Of the string keys only "b" stays: "a" and "c" are not listed, and "z" is not in the table,
    // so listing it adds nothing. The keys true, {} and 7 are not strings and stay.
    vm_table_grep(L, {"b", "z"});
    EXPECT_TRUE(lua_istable(L, -1));
    std::set<std::string> keys;
    lua_pushnil(L);
    while (lua_next(L, -2)) {
      lua_pop(L, 1);
      // Only a string key is read as text, because converting a number key in place would confuse
      // the next `lua_next`.
      keys.insert(lua_type(L, -1) == LUA_TSTRING ? luaText(L, -1) : lua_typename(L, lua_type(L, -1)));
    }
    EXPECT_EQ(keys, (std::set<std::string>{"b", "boolean", "table", "number"}));
    // With an empty list every string key goes, "b" included, which leaves the three others.
    vm_table_grep(L, {});
    keys.clear();
    lua_pushnil(L);
    while (lua_next(L, -2)) {
      lua_pop(L, 1);
      keys.insert(lua_typename(L, lua_type(L, -1)));
    }
    EXPECT_EQ(keys, (std::set<std::string>{"boolean", "table", "number"}));
    lua_pop(L, 1);
    return {true, ""};
  }).ok);
}

TEST_F(ScriptTest, TheInstalledScriptsAreBundledAtVersionOne) {
  ASSERT_FALSE(api.scripts.empty());
  for (auto [name, script] : api.scripts.each()) {
    EXPECT_TRUE(script.bundled) << name;
    EXPECT_EQ(script.version, 1) << name;
    // Running each one also shows that its top level raises no error and sets no global `result`.
    EXPECT_EQ(result(name), "nil") << name;
  }
}

struct InstallTest : testing::Test {
  // The process id keeps test processes running at the same time out of each other's folders.
  fs::path dir = fs::temp_directory_path() / ("tallowfern-install-" + std::to_string(::getpid()));
  InstallTest() {
    newGame();
    fs::create_directories(dir / "scripts");
  }
  ~InstallTest() override { fs::remove_all(dir); }
  // The temporary stream closes at the end of the statement, so the text is on disk before `init`
  // reads it.
  void write(const fs::path& p, const std::string& text) { std::ofstream(dir / p) << text; }
};

TEST_F(InstallTest, OnlyFilesEndingInLowerCaseLuaAreLoaded) {
  write("scripts/foo.lua", "result = 1");
  write("scripts/Foo.LUA", "result = 2");
  write("scripts/foo.luau", "result = 3");
  ControlPanelAPI api;
  testing::internal::CaptureStdout();
  api.init(dir);
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(api.scripts.size(), 1u);
  const ControlPanelAPI::Script* foo = api.scripts.find("foo.lua");
  ASSERT_NE(foo, nullptr);
  EXPECT_EQ(foo->content, "result = 1");
  EXPECT_EQ(foo->version, 1);
  EXPECT_TRUE(foo->bundled);
  // The inserted character is the opening quote of the path. Comparing the whole output also shows
  // that the two skipped files print nothing.
  EXPECT_EQ(out, "loaded script " + (dir / "scripts" / "foo.lua").string().insert(0, "\"") + "\"\n");
}

TEST_F(InstallTest, AMissingApiLuaIsEmptyAndABrokenOneThrows) {
  {
    ControlPanelAPI api;
    // There is no api.lua in the folder yet, and `init` accepts that.
    EXPECT_NO_THROW(api.init(dir));
  }
  write("api.lua", "function api.twice(x) return 2 * x end");
  {
    ControlPanelAPI api;
    api.init(dir);
    api.scripts["t"] = {"result = api.twice(21)", 1, false};
    std::string seen;
    scriptRun(api.L, "t", [&]() -> Result<std::string> {
      lua_getfield(api.L, -1, "result");
      seen = luaText(api.L, -1);
      lua_pop(api.L, 1);
      return {true, ""};
    });
    // The helper defined in api.lua is visible to an ordinary script: 2 * 21 = 42.
    EXPECT_EQ(seen, "42");
  }
  write("api.lua", "error('broken')");
  {
    ControlPanelAPI api;
    // An error in api.lua makes `init` itself throw, unlike one in a panel's script, which is
    // returned to the caller.
    EXPECT_THROW(api.init(dir), std::runtime_error);
  }
}

TEST_F(InstallTest, AMissingScriptsFolderThrows) {
  fs::remove_all(dir / "scripts");
  ControlPanelAPI api;
  // Unlike api.lua, the scripts folder is required, and the file system's own exception reaches
  // the caller.
  EXPECT_THROW(api.init(dir), fs::filesystem_error);
}

}  // namespace
