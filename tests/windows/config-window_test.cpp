// The configuration window: what it writes to "config.json" and when.
#include "windows/window-config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "content/game.h"
#include "persistence/config-file.h"
#include "shell/music.h"
#include "windows-fixture.h"

namespace {

// Drives the configuration window as a player would, with pointer and key input played frame by
// frame, then compares game->config with the text of the config file. The window is opened by a
// toggle, so it must be closed before it can be opened again, and config can be looked up only
// after a frame has drawn it. The helpers that search, type or read the draw list use that
// pointer, so openMisc() or a lookup like it comes first. Failing writes are brought about by a
// folder standing where the temporary file would go.
struct ConfigWindow : PlayingGui {
  ImGuiWindow* config = nullptr;

  // Opens the window on its "Misc" tab.
  void openMisc() {
    windows.toggle(windows.config);
    play(overWorld);
    config = window("Config");
    ASSERT_NE(config, nullptr);
    ASSERT_TRUE(selectTab("Misc"));
  }

  // A point near the left end of a slider of the "Misc" tab.
  void find(const char* slider, ImVec2& at) {
    // The point goes out through a reference because ASSERT_GE returns from the function it stands
    // in, which must therefore return void. A negative x means that the slider was not found.
    at = locateInTab(config, "Misc", slider, 20);
    ASSERT_GE(at.x, 0) << slider;
  }

  // Control-click on a slider of the "Misc" tab, type text, press Enter.
  void typeInto(const char* slider, const char* text) {
    ImVec2 at;
    find(slider, at);
    // With Control held, a click turns an ImGui slider into a text field; a plain click would move
    // the value to the pointer instead.
    click(at, {SDL_SCANCODE_LCTRL});
    ASSERT_TRUE(textInputActive());
    type(text, at);
    tap(SDL_SCANCODE_RETURN, at);
  }

  // The window drew its red failure line in the last frame.
  bool saysNotSaved() const {
    // The draw list holds the vertices of the last drawn frame, so a line that has just come up or
    // gone is noticed only after another play().
    ImU32 red = ImGui::ColorConvertFloat4ToU32(ImVec4(1, 0.4f, 0.4f, 1));
    for (const ImDrawVert& v : config->DrawList->VtxBuffer)
      if (v.col == red) return true;
    return false;
  }
};

TEST_F(ConfigWindow, PanSpeedSevenTenthsIsWrittenAsTheFloatWidened) {
  openMisc();
  typeInto("Pan Speed", "0.7");
  EXPECT_FLOAT_EQ(game->config.panSpeed, 0.7f);
  // No float is exactly 0.7: the nearest one, widened to double, prints as 0.699999988079071. A
  // whole float keeps its ".0", as zoomSpeed shows, while zoomSmoothing is an integer and prints
  // as 5.
  EXPECT_EQ(read(configFile()),
            R"({"music":true,"panSpeed":0.699999988079071,"toolbarHints":true,"zoomSmoothing":5,"zoomSpeed":1.0})");
}

// A drag moves the setting every frame but writes the file once, when the
// slider is let go, or when the window closes before that.
TEST_F(ConfigWindow, ADragWritesTheFileWhenItEnds) {
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "the window closed halfway" : "the slider let go");
    // With no file on disk at the start, its mere existence later tells that a write has happened.
    std::filesystem::remove(configFile());
    openMisc();
    ImVec2 at;
    find("Pan Speed", at);
    // Presses on the slider without moving. The button then stays down through the ten steps, so
    // they form a single drag.
    play(at, {}, true);
    std::vector<float> speeds;
    for (int step = 1; step <= 10; step++) {
      play(at + ImVec2(float(step) * 8, 0), {}, true);
      speeds.push_back(game->config.panSpeed);
      EXPECT_FALSE(std::filesystem::exists(configFile())) << "frame " << step << " of the drag";
    }
    EXPECT_LT(speeds.front(), speeds.back()) << "the setting follows the drag";
    if (closed) {
      // The button is still down when the window goes, so the slider is never drawn again to
      // notice a release. The write has to come from the closing itself.
      windows.closeAll();
      play(at + ImVec2(100, 0), {}, true);
      EXPECT_FALSE(windows.config.active);
    } else {
      // The tenth step ended 80 pixels along, so letting go at the same point leaves the value as
      // it was.
      play(at + ImVec2(80, 0));
      EXPECT_TRUE(windows.config.active);
    }
    EXPECT_EQ(read(configFile()), configJson(game->config).dump());
    // Deletes the file and draws more frames: a second write would bring it back.
    std::filesystem::remove(configFile());
    play(overWindow);
    play(overWindow);
    EXPECT_FALSE(std::filesystem::exists(configFile())) << "written once";
    windows.closeAll();
    play(overWorld);
  }
}

TEST_F(ConfigWindow, AWriteThatFailsKeepsTheOldFileAndTheWindowSaysSo) {
  const std::string old = R"({"music":false})";
  std::ofstream(configFile(), std::ios::binary) << old;
  // The temporary file beside it cannot be made where a folder stands.
  const std::filesystem::path temp = configFile().string() + ".tmp";
  std::filesystem::create_directory(temp);
  openMisc();
  EXPECT_FALSE(saysNotSaved());
  ::testing::internal::CaptureStderr();
  typeInto("Pan Speed", "0.7");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(read(configFile()), old);
  EXPECT_NE(err.find("could not write " + configFile().string()), std::string::npos) << err;
  play(overWorld);
  EXPECT_TRUE(saysNotSaved());

  std::filesystem::remove(temp);
  typeInto("Pan Speed", "0.8");
  play(overWorld);
  EXPECT_FALSE(saysNotSaved()) << "the next good write clears the line";
  // The float nearest to 0.8 widens to 0.800000011920929. Only this part of the text is compared,
  // as the other settings do not matter here.
  EXPECT_NE(read(configFile()).find("\"panSpeed\":0.800000011920929"), std::string::npos) << read(configFile());
}

// Unticking "Music" where no file can be written: the line stands above the
// tab bar on either tab, in view however many tracks there are, and says
// whether a file from before was kept.
TEST_F(ConfigWindow, TheFailureLineIsInViewOnEitherTabAndSaysWhatWasKept) {
  for (int i = 0; i < 12; i++) tracks.push_back(Track{"track-" + std::to_string(i) + ".ogg", 0, true});
  const std::filesystem::path temp = configFile().string() + ".tmp";
  for (bool old : {true, false}) {
    SCOPED_TRACE(old ? "a file from before" : "no file before");
    std::filesystem::remove(configFile());
    if (old) std::ofstream(configFile(), std::ios::binary) << R"({"music":true})";
    std::filesystem::create_directory(temp);
    // The click below flips the checkbox and the turn before left the music off, so it is switched
    // on again first.
    game->config.music = true;
    windows.toggle(windows.config);
    play(overWorld);
    config = window("Config");
    ASSERT_NE(config, nullptr);
    ASSERT_TRUE(selectTab("Sound"));
    ImVec2 at = locateInTab(config, "Sound", "Music");
    ASSERT_GE(at.x, 0);
    ::testing::internal::CaptureStderr();
    click(at);
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(game->config.music);
    EXPECT_TRUE(windows.config.writeFailed);
    EXPECT_EQ(windows.config.oldKept, old);
    for (const char* name : {"Sound", "Misc"}) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(selectTab(name));
      play(overWorld);
      // A window that could scroll could carry the failure line out of view, which the twelve
      // tracks are there to provoke.
      EXPECT_EQ(config->ScrollMax.y, 0) << "the window itself scrolls";
      ImVec2 centre;
      ImGuiID tab = 0;
      ASSERT_TRUE(tabCentre(name, centre, tab));
      // The line is recognised by its colour alone, so this must stay equal to the colour the
      // window draws it in.
      ImU32 red = ImGui::ColorConvertFloat4ToU32(ImVec4(1, 0.4f, 0.4f, 1));
      int shown = 0;
      for (const ImDrawVert& v : config->DrawList->VtxBuffer) {
        if (v.col != red) continue;
        shown++;
        EXPECT_TRUE(config->InnerClipRect.Contains(v.pos)) << v.pos.x << ", " << v.pos.y;
        EXPECT_LT(v.pos.y, centre.y) << "below the tab bar";
      }
      // Keeps the loop from passing on nothing: at four vertices a letter, more than 40 means at
      // least eleven letters.
      EXPECT_GT(shown, 40);
    }
    std::filesystem::remove(temp);
    windows.closeAll();
    play(overWorld);
    // Puts the flag back by hand, so that the next turn can pass only on a failure of its own.
    windows.config.writeFailed = false;
  }
  tracks.clear();
  EXPECT_EQ(std::string(configFailureText(true)), "Settings not saved: the old config.json is kept.");
  EXPECT_EQ(std::string(configFailureText(false)),
            "Settings not saved: config.json could not be written, so the next start uses the defaults.");
}

TEST_F(ConfigWindow, TypedValuesAreClampedToTheSliderRange) {
  openMisc();
  // ImGui does not by default hold typed slider values to the range, so the window has to ask for
  // it. Here 5 comes down to 2, then 0 goes up to 1 and 0.1 up to 0.5.
  typeInto("Pan Speed", "5");
  EXPECT_EQ(game->config.panSpeed, 2.0f);
  typeInto("Zoom Smoothing", "0");
  EXPECT_EQ(game->config.zoomSmoothing, 1);
  typeInto("Zoom Speed", "0.1");
  EXPECT_EQ(game->config.zoomSpeed, 0.5f);
  EXPECT_EQ(read(configFile()),
            R"({"music":true,"panSpeed":2.0,"toolbarHints":true,"zoomSmoothing":1,"zoomSpeed":0.5})");
}

TEST_F(ConfigWindow, AnUntouchedOpenAndCloseLeavesTheFileAlone) {
  // A rewrite would list all five settings without spaces and drop the unknown key, so even one
  // that changed no setting would show in the comparison.
  std::string mine = R"({"music":false, "extra":1})";
  std::ofstream(configFile(), std::ios::binary) << mine;
  windows.toggle(windows.config);
  for (int i = 0; i < 5; i++) play(overWindow);
  ASSERT_TRUE(selectTab("Misc"));
  for (int i = 0; i < 5; i++) play(overWindow);
  windows.closeAll();
  play(overWorld);
  EXPECT_FALSE(windows.config.active);
  EXPECT_EQ(read(configFile()), mine);
}

TEST_F(ConfigWindow, MusicCheckboxWritesAtOnceButTrackEnablesWriteNothing) {
  tracks = {Track{"a.ogg", 0, true}, Track{"b.ogg", 0, true}};
  windows.toggle(windows.config);
  play(overWorld);
  ImGuiWindow* w = window("Config");
  ASSERT_NE(w, nullptr);
  ImVec2 centre;
  ImGuiID tab = 0;
  ASSERT_TRUE(tabCentre("Sound", centre, tab));

  // Walk down the "Enable" column.
  ImGuiTable* table = ImGui::TableFindByID(ImHashStr("##tracks", 0, tab));
  ASSERT_NE(table, nullptr);
  float right = table->Columns[2].MinX + 8;
  bool toggled = false;
  // Each step is a two-hundredth of the inner height. The walk clicks what it hovers and stops
  // once a track is off, before a second click could switch it on again.
  for (int i = 0; i <= 200 && !toggled; i++) {
    ImVec2 p(right, w->InnerRect.Min.y + (w->InnerRect.GetHeight()) * float(i) / 200);
    play(p);
    if (ImGui::GetCurrentContext()->HoveredId != 0) {
      click(p);
      toggled = !tracks[0].enable || !tracks[1].enable;
    }
  }
  EXPECT_TRUE(toggled);
  // This must be checked before the "Music" click, which does write the file.
  EXPECT_FALSE(std::filesystem::exists(configFile()));

  ImGuiID music = ImHashStr("Music", 0, tab);
  float x = w->InnerRect.Min.x + 10;
  ImVec2 at = locate(music, ImVec2(x, w->InnerRect.Min.y), ImVec2(x, w->InnerRect.Max.y));
  ASSERT_GE(at.x, 0);
  click(at);
  EXPECT_FALSE(game->config.music);
  EXPECT_EQ(read(configFile()),
            R"({"music":false,"panSpeed":1.0,"toolbarHints":true,"zoomSmoothing":5,"zoomSpeed":1.0})");
  tracks.clear();
}

}  // namespace
