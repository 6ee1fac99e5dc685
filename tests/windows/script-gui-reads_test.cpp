// The operate and scripts windows read a script's gui (which runs its top
// level) once per name and version, however many frames they draw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripting/control-panel.h"
#include "scripting/luau.h"
#include "view/theme.h"
#include "windows-fixture.h"
#include "windows/window-scripts.h"

namespace {

struct GuiReads : PlayingGui {
  void SetUp() override {
    PlayingGui::SetUp();
    theme.defaults();
  }

  // A script whose top level counts its runs in api.reads.
  static std::string counted(const std::string& title) {
    return "api.reads = (api.reads or 0) + 1\ngui = {title = '" + title + "', description = 'd'}\nfunction main() end\n";
  }
  static int reads(const char* counter = "reads") {
    lua_State* L = game->controlPanelAPI.L;
    lua_getglobal(L, "api");
    lua_getfield(L, -1, counter);
    int n = int(lua_tonumber(L, -1));
    lua_pop(L, 2);
    return n;
  }
  static bool listed(const std::string& title) {
    for (const WindowScripts::Script& row : scriptList())
      if (row.title == title) return true;
    return false;
  }

  void frames(int n) {
    for (int i = 0; i < n; i++) play(overWorld);
  }
  void closeAll() {
    windows.closeAll();
    play(overWorld);
  }
};

TEST_F(GuiReads, EachWindowReadsAGuiOncePerNameAndVersion) {
  game->controlPanelAPI.scripts["counted.lua"] = ControlPanelAPI::Script{counted("First"), 1, false};
  // One whose gui never reads is not run again either.
  game->controlPanelAPI.scripts["spin.lua"] =
      ControlPanelAPI::Script{"api.spins = (api.spins or 0) + 1\nwhile true do end\n", 1, false};
  // A panel without a script: its window lists every script but boots none.
  Entity e = game->surface.create(game->getSpec("control_panel"));
  e.move(P2(fixed(20.5), fixed(20.5)), fixed(0));
  windows.operate.entity = e;
  windows.operate.activate = true;
  frames(30);
  ASSERT_TRUE(windows.operate.active);
  EXPECT_EQ(reads(), 1);
  closeAll();

  windows.toggle(windows.scripts);
  frames(30);
  ASSERT_TRUE(windows.scripts.active);
  EXPECT_EQ(reads(), 1);
  closeAll();

  // A new version, imported as the file picker hands it over: read once more.
  scriptImported("counted.lua", counted("Second"));
  frames(30);
  ASSERT_TRUE(windows.scripts.active);
  EXPECT_EQ(game->controlPanelAPI.scripts.at("counted.lua").version, 2);
  EXPECT_EQ(reads(), 2);
  closeAll();
  windows.operate.entity = e;
  windows.operate.activate = true;
  frames(30);
  EXPECT_EQ(reads(), 2);
  EXPECT_TRUE(listed("Second"));
  EXPECT_FALSE(listed("First"));
  EXPECT_EQ(reads(), 2);
  EXPECT_EQ(reads("spins"), 1);
}

// A script gone from the store leaves the windows' reads with it, so one of
// the same name and version added later is read anew.
TEST_F(GuiReads, AScriptGoneFromTheStoreIsForgotten) {
  ControlPanelAPI& api = game->controlPanelAPI;
  api.scripts["gone.lua"] = ControlPanelAPI::Script{counted("Before"), 1, false};
  windows.toggle(windows.scripts);
  frames(3);
  ASSERT_TRUE(windows.scripts.active);
  EXPECT_TRUE(windows.scripts.guis.has("gone.lua"));
  EXPECT_EQ(reads(), 1);

  api.scripts.erase("gone.lua");
  frames(1);
  EXPECT_FALSE(windows.scripts.guis.has("gone.lua"));
  EXPECT_EQ(windows.scripts.guis.size(), api.scripts.size());

  api.scripts["gone.lua"] = ControlPanelAPI::Script{counted("After"), 1, false};
  frames(1);
  EXPECT_EQ(reads(), 2);
  EXPECT_TRUE(listed("After"));
  EXPECT_FALSE(listed("Before"));
}

// A read refused memory because every script together filled the state is
// no fault of the script: once memory is back, the script is listed again.
// A fault of its own (here, its budget) is kept.
TEST_F(GuiReads, AScriptReadWhileTheStateWasFullIsListedOnceMemoryIsBack) {
  ControlPanelAPI& api = game->controlPanelAPI;
  api.scripts["roomy.lua"] = ControlPanelAPI::Script{
      "local pad = {} for i = 1, 100 do pad[i] = {i} end\n" + counted("Roomy"), 1, false};
  api.scripts["spin.lua"] =
      ControlPanelAPI::Script{"api.spins = (api.spins or 0) + 1\nwhile true do end\n", 1, false};
  lua_State* L = api.L;
  lua_gc(L, LUA_GCCOLLECT, 0);
  lua_gc(L, LUA_GCSTOP, 0);
  luauSetMemoryCap(L, luauMemoryUsed(L) + 1024);
  EXPECT_FALSE(listed("Roomy"));
  EXPECT_FALSE(listed("Roomy"));
  luauSetMemoryCap(L, scriptMemoryCap);
  EXPECT_TRUE(listed("Roomy"));
  EXPECT_EQ(reads(), 1);
  // With room, the endless loop fails on its own budget: that is kept.
  const int spins = reads("spins");
  for (int i = 0; i < 10; i++) EXPECT_TRUE(listed("Roomy"));
  EXPECT_EQ(reads(), 1);
  EXPECT_EQ(reads("spins"), spins);
}

}  // namespace
