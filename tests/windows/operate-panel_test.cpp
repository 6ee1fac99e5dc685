// A control panel's operate window: the script list, the fields and Commit.
#include "windows/window-operate.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "scripting/control-panel.h"
#include "view/theme.h"
#include "widget-probe.h"
#include "windows-fixture.h"
#include "windows/window-scripts.h"

namespace {

// Works a control panel's operate window from both ends: scripts are set and edit buffers changed
// directly, or rows, combo boxes and Commit are found on screen and clicked. What the player edits
// stays in the buffers of w.panel until Commit writes it to the fields of client, so tests look at
// the buffers before that click and at field() after it. A script has to be run before open() when
// the window is to start with its fields.
struct PanelTabs : PlayingGui {
  WindowOperate& w = windows.operate;
  ControlPanel client;

  void SetUp() override {
    PlayingGui::SetUp();
    theme.defaults();
    // Takes the first spec that has a control panel, so the tests depend on no building's name.
    for (Spec& spec : game->specs.vals())
      if (spec.controlPanel.has) {
        Entity e = game->surface.create(spec);
        e.move(P2(fixed(20.5), fixed(20.5)), fixed(0));
        client = e.controlPanel();
        break;
      }
  }

  void run(const std::string& script) {
    // boot() starts the script that is set at that moment, so the name has to be in place first.
    client.script(script);
    client.boot();
  }

  void open() {
    // The window needs its entity before it is activated. The frames after that bring it up, so
    // that find() can look it up by name.
    w.entity = client;
    w.activate = true;
    play(overWorld);
    play(overWorld);
  }

  // What one frame of the window prints.
  std::string shown() {
    return printedFrame(overWorld, [&] { w.draw(); });
  }

  // The point over the widget label, searched down the left of every window
  // of the operate window; (-1, -1) when it is not drawn.
  ImVec2 find(const std::string& label) {
    ImGuiWindow* root = window((client.spec().title + "##entity-operate").c_str());
    // The windows are gathered before any is searched, because findIn() plays frames and ImGui may
    // reorder or extend its own list while they run. Child windows share the root, and Active
    // leaves out those not drawn in the last frame.
    std::vector<ImGuiWindow*> wins;
    for (ImGuiWindow* win : ImGui::GetCurrentContext()->Windows)
      if (win->RootWindow == root && win->Active) wins.push_back(win);
    for (ImGuiWindow* win : wins)
      if (ImVec2 at = findIn(win, label); at.x >= 0) return at;
    return ImVec2(-1, -1);
  }

  // The point over the widget label drawn directly in win; (-1, -1) when none.
  ImVec2 findIn(ImGuiWindow* win, const std::string& label) {
    ImGuiID id = idIn(win, label.c_str());
    // The centre is tried first, which is enough for a widget that fills its window. Otherwise the
    // pointer goes down near the left edge in steps of 4 pixels, and the first point that hovers
    // the ID is returned, ready to be clicked.
    ImVec2 c = win->InnerRect.GetCenter();
    play(c);
    if (ImGui::GetCurrentContext()->HoveredId == id) return c;
    float x = win->InnerRect.Min.x + 12;
    for (float y = win->InnerRect.Min.y + 1; y < win->InnerRect.Max.y; y += 4) {
      play(ImVec2(x, y));
      if (ImGui::GetCurrentContext()->HoveredId == id) return ImVec2(x, y);
    }
    return ImVec2(-1, -1);
  }

  // Opens the combo box of a field and picks the entry with this label.
  bool choose(const std::string& combo, const std::string& entry) {
    ImVec2 at = find(combo);
    if (at.x < 0) return false;
    click(at);
    // ImGui opens a combo's list as a popup with its own root window, so find() would not reach
    // it. The number in the name is the popup depth, 00 for a list opened from no other popup.
    ImGuiWindow* list = window("##Combo_00");
    if (!list || !list->Active) return false;
    at = findIn(list, entry);
    if (at.x < 0) return false;
    click(at);
    return true;
  }

  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const Message& m : client.log()) out.push_back(m.text);
    return out;
  }

  const ControlPanelAPI::ScriptField* field(const std::string& name) const {
    // Gives a pointer to the field itself, or null when the script has none of that name. Tests
    // call this again after a commit instead of keeping the pointer.
    for (const auto& f : client.fields())
      if (f.name == name) return &f;
    return nullptr;
  }
};

TEST_F(PanelTabs, APanelWithoutScriptListsNoScriptSelectedAndHasNoCommit) {
  open();
  std::string text = shown();
  EXPECT_NE(text.find("-- no script --"), std::string::npos) << text;
  EXPECT_NE(text.find("Tower limit"), std::string::npos) << text;
  // There are no fields to write without a script, so the button must be absent and not merely
  // idle.
  EXPECT_EQ(text.find("Commit"), std::string::npos) << text;
}

TEST_F(PanelTabs, WithBothKindsHiddenOnlyTheNoScriptRowIsListed) {
  open();
  w.panel.showBundled = false;
  w.panel.showCustom = false;
  std::string text = shown();
  EXPECT_NE(text.find("-- no script --"), std::string::npos);
  EXPECT_EQ(text.find("Tower limit"), std::string::npos);
}

TEST_F(PanelTabs, ChoosingAScriptRowRunsAndRebootsIt) {
  open();
  // The label has to match to the letter, leading space included, since the widget's ID is hashed
  // from it. The part after "##" is the script's file name and is not displayed.
  ImVec2 row = find(" Tower limit##tower-limit.lua");
  ASSERT_GE(row.x, 0);
  click(row);
  EXPECT_EQ(client.record->script, "tower-limit.lua");
  ASSERT_FALSE(lines().empty());
  EXPECT_NE(lines().back().find("running tower-limit.lua"), std::string::npos);
  // This field is declared by the script, so finding it shows that the script was booted and not
  // just named in the record.
  EXPECT_NE(field("cars"), nullptr);
}

TEST_F(PanelTabs, CommitLogsFieldsUpdatedAndWritesTheEditedBuffers) {
  run("tower-limit.lua");
  open();
  // Writes to the window's buffer as typing would. The field itself keeps its old value until
  // Commit is clicked.
  w.panel.integerFields["cars"] = 7;
  ImVec2 commit = find("Commit");
  ASSERT_GE(commit.x, 0);
  click(commit);
  EXPECT_EQ(lines().back(), "fields updated");
  ASSERT_NE(field("cars"), nullptr);
  EXPECT_EQ(std::get<int>(field("cars")->value), 7);
  // Nothing changed: it logs all the same.
  click(commit);
  EXPECT_EQ(lines().back(), "fields updated");
}

TEST_F(PanelTabs, AnUntouchedLongStringFieldIsNeitherCutNorChangedByCommit) {
  // 83 characters in all, more than the 50 bytes that the edit below allows for the buffer. A
  // commit that copied the buffer back regardless would lose the tail, and the closing "end" makes
  // that visible.
  std::string longText(80, 'x');
  longText += "end";
  game->controlPanelAPI.scripts["long.lua"] = ControlPanelAPI::Script{
      "gui = { title = 'Long', description = 'd', fields = { note = { title = 'Note', type = 'string', default = '" +
          longText + "' } } }\nfunction main() end\n",
      1, false};
  run("long.lua");
  ASSERT_NE(field("note"), nullptr);
  ASSERT_EQ(std::get<std::string>(field("note")->value), longText);
  open();
  ImVec2 commit = find("Commit");
  ASSERT_GE(commit.x, 0);
  click(commit);
  EXPECT_EQ(std::get<std::string>(field("note")->value), longText);

  // An edit is the player's: it is written as typed.
  std::snprintf(w.panel.stringFields["note"].data(), 50, "%s", "short");
  click(commit);
  EXPECT_EQ(std::get<std::string>(field("note")->value), "short");
}

TEST_F(PanelTabs, AScriptWithAnEndlessTopLevelLoopIsLeftOutWithoutFreezingTheWindow) {
  // Listing a script means running its top level to learn its title, so this one has to be stopped
  // from outside. Without such a limit the test would hang instead of failing.
  game->controlPanelAPI.scripts["spin.lua"] = ControlPanelAPI::Script{"while true do end\n", 1, false};
  open();
  std::string text = shown();
  EXPECT_NE(text.find("Tower limit"), std::string::npos);
  EXPECT_EQ(text.find("spin.lua"), std::string::npos);
}

// A script with an item field and a string field offering two options.
struct PanelChoices : PanelTabs {
  void SetUp() override {
    PanelTabs::SetUp();
    // The default "gamma" is deliberately none of the option keys, which gives the tests a value
    // that has no text to show.
    game->controlPanelAPI.scripts["choices.lua"] = ControlPanelAPI::Script{
        "gui = { title = 'Choices', description = 'd', fields = {\n"
        "  thing = { title = 'Thing', type = 'item', description = 'd', order = 'a', default = '' },\n"
        "  mode = { title = 'Mode', type = 'string', description = 'd', order = 'b', default = 'gamma',\n"
        "           options = { alpha = 'First', beta = 'Second' } } } }\n"
        "function main() end\n",
        1, false};
    // The script runs before the window opens, so the first frames already have both fields to
    // draw.
    run("choices.lua");
    open();
  }

  ImVec2 commit() { return find("Commit"); }
};

TEST_F(PanelChoices, AnItemFieldShowsItsPlaceholderOnlyUntilAnItemIsChosenAndCannotBeEmptiedAgain) {
  ASSERT_NE(field("thing"), nullptr);
  ASSERT_FALSE(std::get<Handle<Item>>(field("thing")->value));
  EXPECT_NE(shown().find("-- item --"), std::string::npos);

  // The list is in title order; its first entry is picked.
  Handle<Item> first;
  // Finds the smallest title in one pass; the empty handle lets the first item in. On equal titles
  // the earlier item stays.
  for (Item& item : game->items.vals())
    if (!first || item.title < first->title) first = Handle<Item>(item);
  ASSERT_TRUE(choose("Thing##field-thing", first->title + "##" + first->name));
  EXPECT_EQ(w.panel.itemFields["thing"], first);
  std::string text = shown();
  EXPECT_EQ(text.find("-- item --"), std::string::npos) << text;
  EXPECT_NE(text.find(first->title), std::string::npos) << text;

  // Open again: the list offers items only, nothing that empties the field.
  click(find("Thing##field-thing"));
  ImGuiWindow* list = window("##Combo_00");
  ASSERT_TRUE(list && list->Active);
  // findIn() gives a negative x when nothing matches, so the placeholder is not an entry of the
  // list. The printed text is then checked as well, with the list still open.
  EXPECT_LT(findIn(list, "-- item --").x, 0);
  EXPECT_EQ(printedFrame(overWorld, [&] { w.draw(); }).find("-- item --"), std::string::npos);
  // A click elsewhere closes the list.
  click(overWorld);

  ImVec2 at = commit();
  ASSERT_GE(at.x, 0);
  click(at);
  EXPECT_EQ(std::get<Handle<Item>>(field("thing")->value), first);
}

TEST_F(PanelChoices, AnOptionShowsItsTextButStoresItsKey) {
  // The value names no option: the preview is empty.
  std::string text = shown();
  for (const char* shownText : {"First", "Second", "gamma"}) EXPECT_EQ(text.find(shownText), std::string::npos) << text;

  // The entry's label is the option's text followed by its key after "##", so the click is aimed
  // by both, although only the text can be seen.
  ASSERT_TRUE(choose("Mode##field-mode", "Second##beta"));
  // The buffer already holds the key, not the text, before anything is committed.
  EXPECT_STREQ(w.panel.stringFields["mode"].data(), "beta");
  text = shown();
  EXPECT_NE(text.find("Second"), std::string::npos) << text;
  EXPECT_EQ(text.find("beta"), std::string::npos) << text;

  ImVec2 at = commit();
  ASSERT_GE(at.x, 0);
  click(at);
  EXPECT_EQ(std::get<std::string>(field("mode")->value), "beta");
  // Once committed, the key's text is the preview.
  text = shown();
  EXPECT_NE(text.find("Second"), std::string::npos) << text;
}

}  // namespace
