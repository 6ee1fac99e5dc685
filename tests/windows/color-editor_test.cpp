// The theme colour editor: packing the picker's value, storing it live and
// reloading the pickers.
#include "windows/color-editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <filesystem>
#include <string>

#include "content/game.h"
#include "widget-probe.h"
#include "windows-fixture.h"

namespace {

// Checks the colour editor at three depths: the packing, storing and reloading functions called
// directly on a ColorEdit, the editor drawn alone by frame(), and the whole debug window opened
// with F1 and driven by play(). The theme outlives a single ColorEdit, so SetUp puts the built-in
// colours back before a test changes them. Some tests lean on a picker's starting choice and
// therefore leave its active member alone.
struct ColorEditor : PlayingGui {
  void SetUp() override {
    PlayingGui::SetUp();
    theme.defaults();
  }
};

TEST_F(ColorEditor, PickerValuesPackWithTheGuiRounding) {
  struct Case {
    ImVec4 rgba;
    ImU32 packed;
  };
  // Channels are clamped to 0..1, scaled to 255 and rounded to the nearest, then packed with red
  // in the lowest byte. In the first case 0.5 gives 128 (0x80), so the result is 0xFF0080FF, which
  // is 4278223103; in the last, 2 becomes 0xFF and -1 becomes 0.
  for (Case c : {Case{ImVec4(1, 0.5f, 0, 1), 4278223103u}, Case{ImVec4(0, 0, 0, 0), 0u},
                 Case{ImVec4(2, -1, 1, 0.5f), 0x80FF00FFu}}) {
    EXPECT_EQ(packColor(c.rgba), c.packed);
  }
}

TEST_F(ColorEditor, AnEditedColourIsStoredAtOnceWithoutStyleAlpha) {
  // ImGui multiplies this alpha into the colours it takes through its style. Were that to happen
  // on storing, the top byte would come out near 0x80 instead of 0xFF.
  ImGui::GetStyle().Alpha = 0.5f;
  ColorEdit edit;
  edit.colors.ui.active = UIColor::Selection;
  edit.colors.ui.rgba = ImVec4(1, 0.5f, 0, 1);
  storeEdited(edit.colors.ui);
  EXPECT_EQ(theme.color(UIColor::Selection), 4278223103u);

  edit.colors.terrain.active = Terrain(3);
  edit.colors.terrain.rgba = ImVec4(1, 0.5f, 0, 1);
  storeEdited(edit.colors.terrain);
  EXPECT_EQ(theme.color(Terrain(3)), 4278223103u);

  // No sprite is chosen here, so the value goes to the picker's starting choice, BeltSurface.
  edit.colors.sprite.rgba = ImVec4(1, 0.5f, 0, 1);
  storeEdited(edit.colors.sprite);
  EXPECT_EQ(theme.color(SpriteColor::BeltSurface), 4278223103u);
}

TEST_F(ColorEditor, ReloadPicksTheFirstItemByNameAndReadsStoredColours) {
  ColorEdit edit;
  // Land is not selected in the edit either: the check below works because the terrain picker
  // starts on it.
  theme.color(Terrain::Land, 0xFF0080FFu);
  reloadColors(edit);
  ASSERT_TRUE(edit.colors.item.active);
  EXPECT_EQ(edit.colors.item.active->name, (*game->items.vals().begin()).name);
  EXPECT_EQ(packColor(edit.colors.terrain.rgba), 0xFF0080FFu);
  EXPECT_EQ(packColor(edit.colors.item.rgba), edit.colors.item.active->color);

  // An item edit goes to the item itself.
  edit.colors.item.rgba = ImVec4(0, 1, 0, 1);
  storeEdited(edit.colors.item);
  EXPECT_EQ(edit.colors.item.active->color, 0xFF00FF00u);
}

TEST_F(ColorEditor, TheDebugWindowReloadsThePickerEveryDrawnFrame) {
  tap(SDL_SCANCODE_F1, overWorld);
  ASSERT_TRUE(debug.window.active);
  // The colour changes behind the open window's back, and a single further frame has to bring it
  // into the picker.
  theme.color(UIColor::EmitterHint, 0xFF112233u);
  play(overWorld);
  EXPECT_EQ(packColor(debug.window.edit.colors.ui.rgba), 0xFF112233u);
}

TEST_F(ColorEditor, TheColorsTabDrawsEverySubTab) {
  tap(SDL_SCANCODE_F1, overWorld);
  ASSERT_TRUE(selectTab("colors"));
  for (const char* tab : {"item", "sprite", "ui", "terrain"}) {
    ASSERT_TRUE(selectTab(tab)) << tab;
    play(overWorld);
  }
  // Looking at the picker changes nothing.
  EXPECT_EQ(theme.color(Terrain::Land), ImGui::ImColorLinear(0xa4a09dff));
}

TEST_F(ColorEditor, ASaveThatCannotWriteKeepsTheOldFileAndSaysSo) {
  const std::filesystem::path file = std::filesystem::path(mounted()) / "theme.json";
  const std::string old = R"({"colors":{"Land":1}})";
  // The unnamed stream closes at the end of the statement, so the old text is on disk before the
  // save is tried.
  std::ofstream(file, std::ios::binary) << old;
  const std::filesystem::path temp = file.string() + ".tmp";
  // A folder under the temporary file's name makes the write fail before theme.json is touched.
  std::filesystem::create_directory(temp);
  ColorEdit edit;
  reloadColors(edit);
  // The "save" button is the first thing in the window.
  const ImVec2 save(8, 8);
  // A button fires on release and must be hovered first, hence three frames: pointer over it,
  // pressed, let go.
  auto clickSave = [&] {
    frame([&] { colorEditor(edit); }, save);
    frame([&] { colorEditor(edit); }, save, true);
    frame([&] { colorEditor(edit); }, save);
  };
  auto shown = [&] {
    begin();
    std::string text = printed([&] { colorEditor(edit); });
    end();
    return text;
  };
  ::testing::internal::CaptureStderr();
  clickSave();
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(edit.saveFailed);
  EXPECT_EQ(read(file), old);
  EXPECT_NE(err.find("could not write " + file.string()), std::string::npos) << err;
  EXPECT_NE(shown().find("Theme not saved: the old theme.json is kept."), std::string::npos);

  // The folder is empty, so remove() can delete it. The same edit then saves, which has to clear
  // both the flag and the message.
  std::filesystem::remove(temp);
  clickSave();
  EXPECT_FALSE(edit.saveFailed);
  EXPECT_EQ(shown().find("Theme not saved"), std::string::npos);
  EXPECT_NE(read(file).find("\"ui\""), std::string::npos);
}

TEST_F(ColorEditor, TheFailureLineIsWrappedWholeInsideTheDebugWindow) {
  const std::filesystem::path temp = std::filesystem::path(mounted()) / "theme.json.tmp";
  std::filesystem::create_directory(temp);
  tap(SDL_SCANCODE_F1, overWorld);
  ASSERT_TRUE(selectTab("colors"));
  ImGuiWindow* win = window("debug");
  ASSERT_NE(win, nullptr);
  ImVec2 at = locateInTab(win, "colors", "save");
  ASSERT_GE(at.x, 0);
  ::testing::internal::CaptureStderr();
  click(at);
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(debug.window.edit.saveFailed);
  EXPECT_FALSE(debug.window.edit.oldKept);
  play(overWorld);
  // The window keeps the size it opens with: a third of the display.
  EXPECT_FLOAT_EQ(win->Size.x, ImGui::GetIO().DisplaySize.x * 0.3f);
  ImU32 red = ImGui::ColorConvertFloat4ToU32(ImGui::errorTextColor);
  int shown = 0;
  // With these starting values a frame without any red vertex gives a negative height, so the
  // height check fails too.
  float top = FLT_MAX, bottom = 0;
  for (const ImDrawVert& v : win->DrawList->VtxBuffer) {
    if (v.col != red) continue;
    shown++;
    top = std::min(top, v.pos.y);
    bottom = std::max(bottom, v.pos.y);
    EXPECT_TRUE(win->InnerClipRect.Contains(v.pos)) << v.pos.x << ", " << v.pos.y;
  }
  // Every letter of the line is drawn, on more than one line.
  const std::string line = themeFailureText(false);
  // A drawn letter is a quad of four vertices and a space draws nothing, so a letter clipped away
  // would show up as a lower count.
  EXPECT_EQ(shown, 4 * int(std::count_if(line.begin(), line.end(), [](char c) { return c != ' '; })));
  EXPECT_GT(bottom - top, 1.5f * ImGui::GetTextLineHeight());
  std::filesystem::remove(temp);
}

}  // namespace
