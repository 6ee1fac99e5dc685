// The keys window's table.
#include "windows/window-keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "windows-fixture.h"

using KeysWindow = PlayingGui;

// The whole list is compared at once, so a missing, added or moved binding fails. The actions at
// index 7, for E, and at index 16, the last, tie combos to what they do.
TEST_F(KeysWindow, ListsTheSeventeenBindingsInOrder) {
  std::vector<std::string> combos;
  for (const KeyBinding& b : keyBindings()) combos.push_back(b.combo);
  EXPECT_EQ(combos, (std::vector<std::string>{"W A S D", "Wheel", "Q", "R", "Left Mouse", "Right Mouse", "F5", "E", "C",
                                              "Left Mouse + Drag", "Control + C", "Control + X", "Control + F",
                                              "Delete", "+ - Pause", "Control + Right Mouse",
                                              "Control + Left Mouse"}));
  EXPECT_STREQ(keyBindings()[7].action, "Toggle Recipes Window");
  EXPECT_STREQ(keyBindings()[16].action, "Paste entity config");
}

TEST_F(KeysWindow, DrawsSeventeenRowsWithoutAHeaderCentredOnTheDisplay) {
  windows.toggle(windows.keys);
  play(overWorld);
  ImGuiWindow* w = window("Keys");
  ASSERT_NE(w, nullptr);
  EXPECT_FLOAT_EQ(w->Size.x, 1920 * 0.3f);
  EXPECT_FLOAT_EQ(w->Pos.x + w->Size.x / 2, 960);
  // The ID is hashed from the window's own, so the table is found only while it is drawn directly
  // in the window, outside any child window or pushed ID.
  ImGuiTable* table = ImGui::TableFindByID(w->GetID("##keys"));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->ColumnsCount, 2);
  // Rows counted from -1: with no header row the last is 16.
  EXPECT_EQ(table->CurrentRow, 16);
  EXPECT_FALSE(table->IsUsingHeaders);
}

TEST_F(KeysWindow, ClosesByItsCloseButtonButNotByALetter) {
  windows.toggle(windows.keys);
  play(overWorld);
  // E is bound to the recipes window, so a press that got through to the world would act on a
  // window other than this one.
  tap(SDL_SCANCODE_E, overWindow);  // over the window: the world's keys are off
  EXPECT_TRUE(windows.keys.active);
  windows.keys.active = false;  // what the title-bar button does
  play(overWorld);
  EXPECT_FALSE(windows.keys.active);
}
