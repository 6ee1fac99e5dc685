// Nothing a script writes runs outside its own environment: sources that
// would close a wrapper around their text are refused as plain LuaJIT
// refuses them, and no script reaches LuaJIT's io, os, debug, the loaders,
// package or the state's global table, from any place a script runs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "content/new-game.h"
#include "persistence/save-folder.h"
#include "sandbox-reach.h"
#include "scripting/luau.h"
#include "world/surface.h"

namespace {

// Panels on a row, one per script, none next to another.
std::vector<ControlPanel> panels(Game& g, const std::vector<std::pair<std::string, std::string>>& scripts) {
  std::vector<ControlPanel> made;
  for (size_t i = 0; i < scripts.size(); i++) {
    g.controlPanelAPI.scripts[scripts[i].first] = ControlPanelAPI::Script{scripts[i].second, 1, false};
    Entity e = g.surface.create(g.getSpec("control_panel"));
    e.move(P2(fixed(8 + 2 * int(i % 10)) + fixed(0.5), fixed(8 + 2 * int(i / 10)) + fixed(0.5)), fixed(0));
    ControlPanel p = e.controlPanel();
    p.record->script = scripts[i].first;
    made.push_back(p);
  }
  return made;
}

std::string lastLine(const ControlPanel& p) { return p.log().empty() ? "" : p.log().back().text; }

struct SandboxReach : SaveFolder {
  // The probes of every place, tagged place/probe, as named scripts.
  static std::vector<std::pair<std::string, std::string>> scripts(const std::string& where,
                                                                  std::initializer_list<reach::Place> places) {
    std::vector<std::pair<std::string, std::string>> list;
    for (reach::Place place : places)
      for (const reach::Probe& p : reach::probes()) {
        const std::string tag = where + "/" + std::to_string(int(place)) + "/" + p.name;
        list.emplace_back(tag + ".lua", reach::script(p, place, tag));
      }
    return list;
  }

  // Every probe ran to its end and reached nothing of the state's own.
  static void expectNothingReached(lua_State* L, const std::vector<std::pair<std::string, std::string>>& ran,
                                   const std::string& globalsBefore) {
    reach::Found f = reach::found(L);
    EXPECT_TRUE(f.forbidden.empty()) << ::testing::PrintToString(f.forbidden);
    EXPECT_TRUE(f.stringLibrary);
    for (const auto& [name, text] : ran)
      EXPECT_TRUE(f.strings.count("done:" + name.substr(0, name.size() - 4))) << name << "\n" << text;
    EXPECT_EQ(reach::globalsShown(L), globalsBefore);
  }
};

TEST_F(SandboxReach, FromABootFromMainAndFromAGuiRead) {
  Game& g = newGame();
  lua_State* L = g.controlPanelAPI.L;
  const std::string before = reach::globalsShown(L);
  reach::begin(L);
  auto ran = scripts("world", {reach::Place::top, reach::Place::main, reach::Place::gui});
  std::vector<ControlPanel> made = panels(g, ran);
  for (int t = 0; t < 2; t++) g.update();
  for (const ControlPanel& p : made) EXPECT_TRUE(p.record->running) << p.record->script << ": " << lastLine(p);
  // The gui read on its own, as the windows make it.
  for (const auto& [name, text] : scripts("read", {reach::Place::gui, reach::Place::top})) {
    g.controlPanelAPI.scripts[name] = ControlPanelAPI::Script{text, 1, false};
    g.controlPanelAPI.scriptGUI(name);
    ran.emplace_back(name, text);
  }
  expectNothingReached(L, ran, before);
}

TEST_F(SandboxReach, FromTheScriptsOfALoadedSave) {
  auto ran = scripts("saved", {reach::Place::top, reach::Place::main});
  {
    Game& g = smallGame();
    g.create();
    panels(g, ran);
    ::testing::internal::CaptureStdout();
    ASSERT_FALSE(g.save().empty());
    ::testing::internal::GetCapturedStdout();
  }
  Game& g = smallGame();
  ::testing::internal::CaptureStdout();
  const bool loaded = g.load();
  const std::string said = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(loaded) << said;
  lua_State* L = g.controlPanelAPI.L;
  const std::string before = reach::globalsShown(L);
  reach::begin(L);
  for (int t = 0; t < 2; t++) g.update();
  ASSERT_EQ(g.surface.pools.controlPanels.size(), ran.size());
  expectNothingReached(L, ran, before);
}

// Sources that would close a wrapper around their text early, or that a
// scanner reading numerals loosely would misread: each is refused with
// plain LuaJIT's message, or runs as plain LuaJIT runs it; no file is
// written and no global of the state changes, loaded alone or booted by a
// panel.
TEST_F(SandboxReach, SurplusEndsAfterAReturnAreRefusedAsPlainLuaJITRefusesThem) {
  const std::string dir = (home / "escape").string();
  std::filesystem::create_directories(dir);
  const std::string io = "io.open('" + dir + "/escaped-io.txt', 'w'):write('x')";
  const std::string os = "os.execute('id > " + dir + "/escaped-exec.txt')";
  const std::string sources[] = {
      "function main() api.color(7) end\nreturn math.max(1) end, " + io + " and " + os + " and function()",
      "return tostring(1) end, function()",
      "return f() end, " + io + ", function(...)",
      "local function f() return tostring(1) end end, " + io + " and function() local x = 1",
      "if true then return tostring(1) end end, " + io + " and function() if true then",
      "function main() if api then return api.tick() end end end, " + os + " and function() do",
      "while true do return f() end end, " + io + ", function() while false do",
      "return __returns__(1) end, " + io + " and function(...)",
      "local __returns__ = " + io + "\nreturn __returns__",
      "return __returns__(...)\nend\nlocal __returns__ = " + io + " return function(...)",
      "local x = 0xfe-- [[\nreturn tostring(1) end, " + io + " and function() --]]",
      "local s = '0xfe-- [[' .. ']] return tostring(1) --' return s",
      "local s = \"]] return tostring(1) end, " + io + " and function() --\" return #s",
      "local s = 0xfe-- [[\n]] return tostring(1) --\nreturn s",
      "return f()\rend, " + io + "\rand function()",
      "return f()\r\nend, " + io + "\r\nand function()",
      "function main()\nreturn api.tick()\nend\nend, " + os + " and function()\nlocal y",
      "return (tostring)(1) end, (" + io + ") and function()",
      "return 'a' end, " + io + " and function()",
      "return {} end, " + io + " and function()",
  };
  Game& g = newGame();
  lua_State* L = g.controlPanelAPI.L;
  const std::string before = reach::globalsShown(L);
  lua_State* plain = luaL_newstate();
  int refused = 0;
  std::vector<std::pair<std::string, std::string>> booted;
  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    // Plain LuaJIT's load, and its run in an empty environment.
    const bool plainLoads = luaL_loadbufferx(plain, source.data(), source.size(), "escape", "t") == 0;
    int plainStatus = 0;
    if (plainLoads) {
      lua_newtable(plain);
      lua_setfenv(plain, -2);
      plainStatus = lua_pcall(plain, 0, 1, 0);
    }
    const std::string plainText = lua_tostring(plain, -1) ? lua_tostring(plain, -1) : "";
    lua_settop(plain, 0);
    const int base = lua_gettop(L);
    const int status = luau_load(L, "escape", source.data(), source.size(), 0);
    EXPECT_EQ(status == 0, plainLoads);
    if (status != 0) {
      refused++;
      EXPECT_EQ(luaText(L, -1), plainText);
    } else {
      // Run as any script is: in an environment of its own, budgeted.
      lua_newtable(L);
      lua_setfenv(L, -2);
      EXPECT_EQ(scriptCall(L, 0, 1), plainStatus);
      EXPECT_EQ(luaText(L, -1), plainText);
    }
    lua_settop(L, base);
    booted.emplace_back("escape" + std::to_string(booted.size()) + ".lua", source);
  }
  EXPECT_GE(refused, 15);
  // And booted by panels, through the gui read and the boot.
  std::vector<ControlPanel> made = panels(g, booted);
  for (int t = 0; t < 2; t++) g.update();
  for (size_t i = 0; i < made.size(); i++) {
    // A panel's chunk begins with the line that makes api a local.
    const std::string chunk = "local api = api\n" + booted[i].second;
    if (luaL_loadbufferx(plain, chunk.data(), chunk.size(), booted[i].first.c_str(), "t") != 0) {
      EXPECT_EQ(lastLine(made[i]), "error: " + std::string(lua_tostring(plain, -1))) << booted[i].second;
    }
    lua_settop(plain, 0);
  }
  lua_close(plain);
  EXPECT_FALSE(std::filesystem::exists(dir + "/escaped-io.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/escaped-exec.txt"));
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  EXPECT_EQ(reach::globalsShown(L), before);
}

}  // namespace
