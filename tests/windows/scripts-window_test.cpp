// The scripts window: imports and their messages, the list and the source.
#include "windows/window-scripts.h"

#include <gtest/gtest.h>

#include <string>

#include "scripting/sandbox-reach.h"
#include "view/theme.h"
#include "world/surface.h"
#include "widget-probe.h"
#include "windows-fixture.h"

namespace {

struct ScriptsWindow : PlayingGui {
  WindowScripts& w = windows.scripts;
  ScriptsWindowState& s = scriptsWindowState();

  void SetUp() override {
    PlayingGui::SetUp();
    theme.defaults();
    IScript drop[8];
    while (!s.iscripts.recv_any(std::span<IScript>(drop)).empty()) {
    }
    s.vsname.clear();
    s.message.clear();
    s.showBundled = s.showCustom = true;
  }

  // What a frame of the open window prints.
  std::string shown() {
    w.active = true;
    return printedFrame(overWorld, [&] { w.draw(); });
  }

  // An import as the file picker hands it over, then the frame that takes it.
  std::string import(const std::string& name, const std::string& content) {
    scriptImported(name, content);
    play(overWorld);
    return s.message;
  }

  static std::string script(const std::string& title) {
    return "gui = { title = '" + title + "', description = 'about " + title + "' }\nfunction main() end\n";
  }
  static const ControlPanelAPI::Script* stored(const std::string& name) {
    return game->controlPanelAPI.scripts.find(name);
  }
};

TEST_F(ScriptsWindow, AnImportCreatesVersionOneThenRaisesTheVersion) {
  EXPECT_EQ(import("a.lua", script("A")), "a.lua created");
  EXPECT_TRUE(w.active) << "the import opens the window";
  ASSERT_NE(stored("a.lua"), nullptr);
  EXPECT_EQ(stored("a.lua")->version, 1);
  EXPECT_FALSE(stored("a.lua")->bundled);
  EXPECT_EQ(s.vsname, "a.lua");

  EXPECT_EQ(import("a.lua", script("A2")), "a.lua updated to version 2");
  EXPECT_EQ(stored("a.lua")->version, 2);
  EXPECT_EQ(stored("a.lua")->content, script("A2"));
}

TEST_F(ScriptsWindow, AFileNamedLikeABundledScriptIsRefused) {
  ASSERT_NE(stored("tower-limit.lua"), nullptr);
  std::string before = stored("tower-limit.lua")->content;
  int version = stored("tower-limit.lua")->version;
  EXPECT_EQ(import("tower-limit.lua", script("Mine")),
            "tower-limit.lua is a bundled script. Please use a unique file name.");
  EXPECT_EQ(stored("tower-limit.lua")->content, before);
  EXPECT_EQ(stored("tower-limit.lua")->version, version);
}

TEST_F(ScriptsWindow, TheOtherExtensionIsAnotherScript) {
  import("a.lua", script("A"));
  EXPECT_EQ(import("a.luau", script("A")), "a.luau created");
  ASSERT_NE(stored("a.lua"), nullptr);
  EXPECT_EQ(stored("a.lua")->version, 1);
  EXPECT_EQ(stored("a.luau")->version, 1);
}

TEST_F(ScriptsWindow, RowsShowTitleAndFileNameAndTheSourceOfTheChosenScript) {
  import("b.lua", script("Beta"));
  std::string text = shown();
  EXPECT_NE(text.find("Beta"), std::string::npos);
  EXPECT_NE(text.find("b.lua"), std::string::npos);
  EXPECT_NE(text.find("about Beta"), std::string::npos) << "the source shows";
  s.showBundled = s.showCustom = false;
  text = shown();
  EXPECT_EQ(text.find("Tower limit"), std::string::npos);
  EXPECT_NE(text.find("about Beta"), std::string::npos) << "the source stays";
}

TEST_F(ScriptsWindow, WithNothingChosenTheFirstScriptByTitleIsShown) {
  shown();
  EXPECT_EQ(s.vsname, scriptList().front().name);
}

TEST_F(ScriptsWindow, TextWithFormatSignsIsPrintedAsItIs) {
  import("%s%n.lua", "-- 100% %d %s %n\n" + script("%x"));
  std::string text = shown();
  EXPECT_NE(text.find("%s%n.lua created"), std::string::npos);
  EXPECT_NE(text.find("-- 100% %d %s %n"), std::string::npos);
}

TEST_F(ScriptsWindow, AnEndlessTopLevelLoopShowsItsErrorAndTheGameGoesOn) {
  EXPECT_EQ(import("spin.lua", "while true do end\n"), "spin.lua created");
  std::string text = shown();
  EXPECT_NE(text.find("ran too long"), std::string::npos) << text;
  EXPECT_NE(text.find("while true do end"), std::string::npos);
  // Left out of the list, so only the source box names it.
  for (const WindowScripts::Script& row : scriptList()) EXPECT_NE(row.name, "spin.lua");
}

// Imported scripts reach nothing of the state's own, read by the window or
// run by a panel; one that would close a wrapper around its text early
// shows plain LuaJIT's refusal.
TEST_F(ScriptsWindow, ImportedScriptsReachNothingOutsideTheirEnvironment) {
  lua_State* L = game->controlPanelAPI.L;
  const std::string before = reach::globalsShown(L);
  reach::begin(L);
  std::vector<std::string> tags;
  std::vector<ControlPanel> made;
  for (reach::Place place : {reach::Place::top, reach::Place::gui, reach::Place::main})
    for (const reach::Probe& p : reach::probes()) {
      const std::string tag = "import/" + std::to_string(int(place)) + "/" + p.name;
      ASSERT_EQ(import(tag + ".lua", reach::script(p, place, tag)), tag + ".lua created");
      tags.push_back(tag);
      if (place != reach::Place::main) continue;
      Entity e = game->surface.create(game->getSpec("control_panel"));
      e.move(P2(fixed(8 + 2 * int(made.size())) + fixed(0.5), fixed(8.5)), fixed(0));
      made.push_back(e.controlPanel());
      made.back().record->script = tag + ".lua";
    }
  shown();
  for (int t = 0; t < 2; t++) game->update();
  for (const ControlPanel& p : made) EXPECT_TRUE(p.record->running) << p.record->script;
  reach::Found f = reach::found(L);
  EXPECT_TRUE(f.forbidden.empty()) << ::testing::PrintToString(f.forbidden);
  EXPECT_TRUE(f.stringLibrary);
  for (const std::string& tag : tags) EXPECT_TRUE(f.strings.count("done:" + tag)) << tag;
  EXPECT_EQ(reach::globalsShown(L), before);

  const std::string escape = "function main() end\nreturn math.max(1) end, io.open('escaped-io.txt', 'w') and function()";
  import("escape.lua", escape);
  lua_State* plain = luaL_newstate();
  const std::string chunk = "local api = api\n" + escape;
  ASSERT_NE(luaL_loadbufferx(plain, chunk.data(), chunk.size(), "escape.lua", "t"), 0);
  const std::string refusal = lua_tostring(plain, -1);
  lua_close(plain);
  std::string text = shown();
  EXPECT_NE(text.find(refusal), std::string::npos) << text;
  EXPECT_EQ(reach::globalsShown(L), before);
}

}  // namespace
