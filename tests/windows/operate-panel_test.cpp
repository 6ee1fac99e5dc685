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

struct PanelTabs : PlayingGui {
  WindowOperate& w = windows.operate;
  ControlPanel client;

  void SetUp() override {
    PlayingGui::SetUp();
    theme.defaults();
    for (Spec& spec : game->specs.vals())
      if (spec.controlPanel.has) {
        Entity e = game->surface.create(spec);
        e.move(P2(fixed(20.5), fixed(20.5)), fixed(0));
        client = e.controlPanel();
        break;
      }
  }

  void run(const std::string& script) {
    client.script(script);
    client.boot();
  }

  void open() {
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
    std::vector<ImGuiWindow*> wins;
    for (ImGuiWindow* win : ImGui::GetCurrentContext()->Windows)
      if (win->RootWindow == root && win->Active) wins.push_back(win);
    for (ImGuiWindow* win : wins) {
      ImGuiID id = idIn(win, label.c_str());
      ImVec2 c = win->InnerRect.GetCenter();
      play(c);
      if (ImGui::GetCurrentContext()->HoveredId == id) return c;
      float x = win->InnerRect.Min.x + 12;
      for (float y = win->InnerRect.Min.y + 1; y < win->InnerRect.Max.y; y += 4) {
        play(ImVec2(x, y));
        if (ImGui::GetCurrentContext()->HoveredId == id) return ImVec2(x, y);
      }
    }
    return ImVec2(-1, -1);
  }

  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const Message& m : client.log()) out.push_back(m.text);
    return out;
  }

  const ControlPanelAPI::ScriptField* field(const std::string& name) const {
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
  ImVec2 row = find(" Tower limit##tower-limit.lua");
  ASSERT_GE(row.x, 0);
  click(row);
  EXPECT_EQ(client.record->script, "tower-limit.lua");
  ASSERT_FALSE(lines().empty());
  EXPECT_NE(lines().back().find("running tower-limit.lua"), std::string::npos);
  EXPECT_NE(field("cars"), nullptr);
}

TEST_F(PanelTabs, CommitLogsFieldsUpdatedAndWritesTheEditedBuffers) {
  run("tower-limit.lua");
  open();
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
  game->controlPanelAPI.scripts["spin.lua"] = ControlPanelAPI::Script{"while true do end\n", 1, false};
  open();
  std::string text = shown();
  EXPECT_NE(text.find("Tower limit"), std::string::npos);
  EXPECT_EQ(text.find("spin.lua"), std::string::npos);
}

}  // namespace
