// The scripts window: imports and their messages, the list and the source.
#include "windows/window-scripts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scripting/luau.h"
#include "scripting/sandbox-reach.h"
#include "shell/file-picker.h"
#include "view/theme.h"
#include "world/surface.h"
#include "widget-probe.h"
#include "windows-fixture.h"

namespace {

// Plays frames of the scripts window and checks what it stores, says and prints. An import is
// queued, the next frame takes it, and only then do the message, the chosen script and the script
// store show the outcome. The message, the chosen name and the list switches sit in a state
// fetched by reference, so SetUp puts them back by hand before each test. The larger tests go
// further, through the file picker, a save and load, and panels that run imported scripts.
struct ScriptsWindow : PlayingGui {
  WindowScripts& w = windows.scripts;
  ScriptsWindowState& s = scriptsWindowState();

  void SetUp() override {
    PlayingGui::SetUp();
    theme.defaults();
    IScript drop[8];
    // Takes up to eight queued imports at a time until a batch comes back empty; one left over
    // would be taken by the next test's first frame and change its message.
    while (!s.iscripts.recv_any(std::span<IScript>(drop)).empty()) {
    }
    s.vsname.clear();
    s.message.clear();
    s.showBundled = s.showCustom = true;
  }

  void TearDown() override {
    // A test that stops at a failed assertion after opening the picker would otherwise leave it
    // open.
    closePickers();
    PlayingGui::TearDown();
  }

  // What a frame of the open window prints.
  std::string shown() {
    w.active = true;
    return printedFrame(overWorld, [&] { w.draw(); });
  }

  // An import as the file picker hands it over, then the frame that takes it.
  std::string import(const std::string& name, const std::string& content) {
    // If the frame took nothing, the message returned would be the previous one, so callers
    // compare it with text that names the file.
    scriptImported(name, content);
    play(overWorld);
    return s.message;
  }

  static std::string script(const std::string& title) {
    // The title goes between single quotes in Lua source, so it must hold no quote or backslash.
    return "gui = { title = '" + title + "', description = 'about " + title + "' }\nfunction main() end\n";
  }
  static const ControlPanelAPI::Script* stored(const std::string& name) {
    // Points into the store, or is null when the name is absent; look it up again after an import.
    return game->controlPanelAPI.scripts.find(name);
  }

  // Clicks the import button, which fills a box of the open window's top
  // row; false when no box shows it.
  bool pressImport() {
    ImGuiWindow* root = window("Scripts");
    if (!root) return false;
    // Collected before any frame is played, because playing one can reorder the ImGui list being
    // walked.
    std::vector<ImGuiWindow*> boxes;
    for (ImGuiWindow* win : ImGui::GetCurrentContext()->Windows)
      if (win->RootWindow == root && win->Active) boxes.push_back(win);
    for (ImGuiWindow* box : boxes) {
      ImVec2 c = box->InnerRect.GetCenter();
      play(c);
      // An ImGui id is seeded by the window that draws the widget, so the same label is hashed
      // anew for each box. The hovered id is only current after the frame that put the mouse
      // there.
      if (ImGui::GetCurrentContext()->HoveredId != idIn(box, "Import Custom Script")) continue;
      click(c);
      return true;
    }
    return false;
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
  // Copied, since the pointer would show any replaced content and the check below would compare it
  // with itself.
  std::string before = stored("tower-limit.lua")->content;
  int version = stored("tower-limit.lua")->version;
  EXPECT_EQ(import("tower-limit.lua", script("Mine")),
            "tower-limit.lua is a bundled script. Please use a unique file name.");
  EXPECT_EQ(stored("tower-limit.lua")->content, before);
  EXPECT_EQ(stored("tower-limit.lua")->version, version);
}

TEST_F(ScriptsWindow, TheOtherExtensionIsAnotherScript) {
  import("a.lua", script("A"));
  // Scripts are keyed by the whole file name; keyed without the extension, this would report
  // version 2.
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
  // With both groups hidden the list is empty, so the text found below can only come from the
  // source box.
  s.showBundled = s.showCustom = false;
  text = shown();
  EXPECT_EQ(text.find("Tower limit"), std::string::npos);
  EXPECT_NE(text.find("about Beta"), std::string::npos) << "the source stays";
}

TEST_F(ScriptsWindow, WithNothingChosenTheFirstScriptByTitleIsShown) {
  shown();
  EXPECT_EQ(s.vsname, scriptList().front().name);
}

// Used as a printf format, %s and %n would read or write through arguments nobody passed. The name
// tests the message, the first line tests the source box.
TEST_F(ScriptsWindow, TextWithFormatSignsIsPrintedAsItIs) {
  import("%s%n.lua", "-- 100% %d %s %n\n" + script("%x"));
  std::string text = shown();
  EXPECT_NE(text.find("%s%n.lua created"), std::string::npos);
  EXPECT_NE(text.find("-- 100% %d %s %n"), std::string::npos);
}

TEST_F(ScriptsWindow, AnEndlessTopLevelLoopShowsItsErrorAndTheGameGoesOn) {
  // The message only tells that the text was stored; the loop's failure appears when the window
  // reads the script.
  EXPECT_EQ(import("spin.lua", "while true do end\n"), "spin.lua created");
  std::string text = shown();
  EXPECT_NE(text.find("ran too long"), std::string::npos) << text;
  EXPECT_NE(text.find("while true do end"), std::string::npos);
  // Left out of the list, so only the source box names it.
  for (const WindowScripts::Script& row : scriptList()) EXPECT_NE(row.name, "spin.lua");
}

TEST_F(ScriptsWindow, AFileLargerThanTheGameRunsIsRefusedUnreadAndTheGameSavesAndLoads) {
  game->moon = Circle(P2(), fixed(96));
  game->create();
  const uint64_t cap = scriptSourceCap;
  struct Case {
    const char* name;
    uint64_t size;
    std::string says;
  };
  // Sizes in the messages round up: 65537 bytes read as 65 KiB, so a file one byte over never
  // seems to equal the limit. GiB is the largest unit seen here, hence 1024 GiB for two to the
  // 40th bytes.
  const Case cases[] = {
      {"big.lua", uint64_t(17) << 20, "big.lua is 17 MiB; a script may be at most 64 KiB"},
      // Reading it would take hours: its size alone refuses it.
      {"huge.lua", uint64_t(1) << 40, "huge.lua is 1024 GiB; a script may be at most 64 KiB"},
      {"over.lua", cap + 1, "over.lua is 65 KiB; a script may be at most 64 KiB"},
      {"fits.lua", cap, "fits.lua created"},
  };
  const size_t before = game->controlPanelAPI.scripts.size();
  w.active = true;
  play(overWorld);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::path file = home / c.name;
    if (c.size <= cap + 1) {
      std::ofstream(file, std::ios::binary) << std::string(c.size, '-');  // one long comment
    } else {
      // The file must exist before it can be resized; growing it this way avoids writing its bytes
      // out.
      std::ofstream(file, std::ios::binary).close();
      std::filesystem::resize_file(file, c.size);
    }
    ASSERT_TRUE(pressImport());
    ASSERT_TRUE(uploading.active);
    // The picker holds the limit itself, so it can refuse by size before reading.
    EXPECT_EQ(uploading.most, cap);
    uploading.pick(file);
    EXPECT_FALSE(uploading.active);
    play(overWorld);
    EXPECT_TRUE(w.active) << "the window opens again to say how it went";
    EXPECT_EQ(s.message, c.says);
    EXPECT_NE(shown().find(c.says), std::string::npos);
  }
  // Of the four files only fits.lua, exactly at the limit, is added.
  EXPECT_EQ(game->controlPanelAPI.scripts.size(), before + 1);
  for (const char* refused : {"big.lua", "huge.lua", "over.lua"}) EXPECT_EQ(stored(refused), nullptr) << refused;
  ASSERT_NE(stored("fits.lua"), nullptr);
  EXPECT_EQ(stored("fits.lua")->content, std::string(cap, '-'));

  // The game goes on, saves, and the save loads.
  const uint64_t tick = game->tick;
  for (int i = 0; i < 3; i++) game->update();
  EXPECT_EQ(game->tick, tick + 3);
  ::testing::internal::CaptureStdout();
  bool saved = !game->save().empty();
  std::string said = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(saved) << said;
  // A fresh game replaces the saved one, so the tick and scripts checked below can only come from
  // the load.
  windowsReset();
  newGame();
  game->moon = Circle(P2(), fixed(96));
  ::testing::internal::CaptureStdout();
  bool loaded = game->load();
  said = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(loaded) << said;
  EXPECT_EQ(game->tick, tick + 3);
  ASSERT_NE(stored("fits.lua"), nullptr);
  EXPECT_EQ(stored("fits.lua")->content.size(), cap);
  EXPECT_EQ(stored("big.lua"), nullptr);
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
      // Probes at the top level or in the gui run when the window reads the script; those in main
      // need a panel to run them.
      if (place != reach::Place::main) continue;
      Entity e = game->surface.create(game->getSpec("control_panel"));
      // Panels stand two apart, at x 8.5, 10.5, 12.5 and so on, so that none overlap.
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
  // The done marks prove that every probe ran to its end; without them an empty forbidden list
  // could mean that nothing ran.
  for (const std::string& tag : tags) EXPECT_TRUE(f.strings.count("done:" + tag)) << tag;
  EXPECT_EQ(reach::globalsShown(L), before);

  const std::string escape = "function main() end\nreturn math.max(1) end, io.open('escaped-io.txt', 'w') and function()";
  import("escape.lua", escape);
  lua_State* plain = luaL_newstate();
  const std::string chunk = "local api = api\n" + escape;
  // Loading only compiles, so nothing in the text runs here.
  ASSERT_NE(luaL_loadbufferx(plain, chunk.data(), chunk.size(), "escape.lua", "t"), 0);
  // Copied before the state closes, as Lua owns the string.
  const std::string refusal = lua_tostring(plain, -1);
  lua_close(plain);
  std::string text = shown();
  EXPECT_NE(text.find(refusal), std::string::npos) << text;
  EXPECT_EQ(reach::globalsShown(L), before);
}

}  // namespace
