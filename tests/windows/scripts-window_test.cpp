// The scripts window: imports and their messages, the list and the source.
#include "windows/window-scripts.h"

#include <gtest/gtest.h>

#include <string>

#include "view/theme.h"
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

}  // namespace
