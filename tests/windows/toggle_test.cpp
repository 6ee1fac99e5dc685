// Opening and closing the game windows: requests, the toggle keys over the
// world, F1, the file pickers and text fields.
#include "windows/windows.h"

#include <gtest/gtest.h>

#include "windows-fixture.h"

namespace {

const SDL_Scancode E = SDL_SCANCODE_E, F = SDL_SCANCODE_F, L = SDL_SCANCODE_L;

// Which of the six windows are open, in member order, as 0/1 digits.
std::string open() {
  std::string s;
  for (Window* w : windows.all()) s += w->active ? '1' : '0';
  return s;
}

}  // namespace

using WindowToggle = PlayingGui;

TEST_F(WindowToggle, ToggleOpensOneWindowAndAsksTheOthersToClose) {
  windows.keys.active = windows.config.active = true;
  windows.toggle(windows.recipes);
  EXPECT_TRUE(windows.recipes.activate);
  EXPECT_TRUE(windows.keys.deactivate);
  EXPECT_TRUE(windows.config.deactivate);
  EXPECT_FALSE(windows.scripts.deactivate);  // closed windows are untouched
  windows.toggle(windows.keys);              // an open window is asked to close
  EXPECT_TRUE(windows.keys.deactivate);
  EXPECT_FALSE(windows.keys.activate);
}

TEST_F(WindowToggle, CloseAllKeepsPendingOpenRequests) {
  windows.keys.active = true;
  windows.upgrades.activate = true;
  windows.closeAll();
  EXPECT_TRUE(windows.keys.deactivate);
  EXPECT_TRUE(windows.upgrades.activate);
  EXPECT_FALSE(windows.upgrades.deactivate);
}

TEST_F(WindowToggle, RequestsApplyAroundTheDrawing) {
  windows.toggle(windows.keys);
  play(overWorld);
  EXPECT_TRUE(windows.keys.active);
  EXPECT_FALSE(windows.keys.appearing);  // cleared at the end of the pass
  EXPECT_TRUE(windows.modal());
  windows.closeAll();
  play(overWorld);
  EXPECT_FALSE(windows.keys.active);
  EXPECT_FALSE(windows.keys.deactivate);
  EXPECT_FALSE(windows.modal());
}

TEST_F(WindowToggle, EOverTheWorldOpensRecipesAndClosesTheOthersThenClosesIt) {
  windows.toggle(windows.keys);
  play(overWorld);
  ASSERT_EQ(open(), "010000");
  tap(E, overWorld);
  EXPECT_EQ(open(), "000100");
  tap(E, overWorld);
  EXPECT_EQ(open(), "000000");
}

TEST_F(WindowToggle, EOverTheRecipesWindowClosesIt) {
  tap(E, overWorld);
  ASSERT_EQ(open(), "000100");
  tap(E, overWindow);
  EXPECT_EQ(open(), "000000");
}

TEST_F(WindowToggle, FOverRecipesDoesNothingButOverTheWorldSwapsToUpgrades) {
  tap(E, overWorld);
  tap(F, overWindow);
  EXPECT_EQ(open(), "000100");
  tap(F, overWorld);
  EXPECT_EQ(open(), "000010");
}

TEST_F(WindowToggle, EscapeOverAWindowWithAToggleKeyClosesIt) {
  tap(L, overWorld);
  ASSERT_EQ(open(), "000001");
  tap(SDL_SCANCODE_ESCAPE, overWindow);
  EXPECT_EQ(open(), "000000");
}

TEST_F(WindowToggle, ModifiersSuppressEveryToggleKey) {
  struct Case {
    SDL_Scancode key;
    SDL_Scancode mod;
  };
  for (Case c : {Case{E, SDL_SCANCODE_LCTRL}, Case{L, SDL_SCANCODE_LSHIFT}, Case{F, SDL_SCANCODE_LALT},
                 Case{E, SDL_SCANCODE_RCTRL}, Case{L, SDL_SCANCODE_RSHIFT}, Case{F, SDL_SCANCODE_RALT}}) {
    tap(c.key, overWorld, {c.mod});
    EXPECT_EQ(open(), "000000") << c.key << " with " << c.mod;
  }
  // Over an open window, too.
  tap(E, overWorld);
  tap(E, overWindow, {SDL_SCANCODE_LCTRL});
  EXPECT_EQ(open(), "000100");
}

TEST_F(WindowToggle, F1TogglesDebugAnywhereAndClosesNothing) {
  windows.toggle(windows.keys);
  play(overWorld);
  tap(SDL_SCANCODE_F1, overWindow);
  EXPECT_TRUE(debug.window.active);
  EXPECT_EQ(open(), "010000");
  tap(SDL_SCANCODE_F1, overWorld, {SDL_SCANCODE_LCTRL});  // no modifier test for F1
  EXPECT_FALSE(debug.window.active);
  EXPECT_EQ(open(), "010000");
}

TEST_F(WindowToggle, APickerClosesTheSixButNotDebug) {
  tap(E, overWorld);
  tap(SDL_SCANCODE_F1, overWorld);
  play(overWorld, {}, false, true);
  EXPECT_EQ(open(), "000000");
  EXPECT_TRUE(debug.window.active);
  // Nor do the keys open anything while a picker is open.
  play(overWorld, {E}, false, true);
  play(overWorld, {}, false, true);
  EXPECT_EQ(open(), "000000");
}

TEST_F(WindowToggle, TypingIntoATextFieldTogglesNothing) {
  static char text[32];
  text[0] = 0;
  // A text field of a window outside the six, as the debug and demo windows have.
  extra = [] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(300, 80));
    ImGui::Begin("field");
    ImGui::InputText("##text", text, sizeof text);
    ImGui::End();
  };
  click(ImVec2(100, 40));
  ASSERT_TRUE(textInputActive());
  for (SDL_Scancode k : {E, F, L}) {
    play(overWorld, {k});
    ImGui::GetIO().AddInputCharacter(k == E ? 'e' : k == F ? 'f' : 'l');
    play(overWorld);
  }
  EXPECT_STREQ(text, "efl");
  EXPECT_EQ(open(), "000000");
  // Once the field lets go of the keyboard the letters are commands again.
  tap(SDL_SCANCODE_ESCAPE, overWorld);
  ASSERT_FALSE(textInputActive());
  tap(E, overWorld);
  EXPECT_EQ(open(), "000100");
}

TEST_F(WindowToggle, ANewGameStartsWithEveryWindowClosed) {
  tap(E, overWorld);
  tap(SDL_SCANCODE_F1, overWorld);
  newGame();
  windowsReset();
  EXPECT_EQ(open(), "000000");
  EXPECT_FALSE(debug.window.active);
  EXPECT_EQ(windows.recipes.toggle, E);
  for (Window* w : windows.all()) EXPECT_TRUE(w->modal);
}
