// The main menu: its rows with and without a save, and what Export offers.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "persistence/save-folder.h"
#include "persistence/save-json.h"
#include "screen-fixture.h"
#include "shell/app.h"
#include "shell/file-picker.h"
#include "shell/screens.h"

namespace {

// Finds the menu's choices by clicking instead of knowing their layout: clickAt() reads what a
// click did from the state it changed, and rows() sweeps the panel with it. Each probe has to be
// undone before the next, or the effect of one click would be read as that of another.
struct Menu : ScreenGui {
  void SetUp() override {
    ScreenGui::SetUp();
    smallGame().config.music = false;
  }
  void TearDown() override {
    // The event list, the pickers and run are globals that outlive the test; an open picker or a
    // false run would reach the next one.
    settle();
    ScreenGui::TearDown();
  }

  // Undoes whatever a click on the menu did.
  static void settle() {
    flowing = Flowing{};
    closePickers();
    run = true;
  }

  // Pressed in one frame, released in the next.
  void click(MainMenu& m, ImVec2 at) {
    // A frame with the button still up comes first, so the mouse is already over the row when the
    // press begins.
    frame(m, at);
    frame(m, at, true);
    frame(m, at);
  }

  // What a click at the point did; empty for nothing.
  std::string clickAt(MainMenu& m, ImVec2 at) {
    click(m, at);
    std::string did;
    // The list must hold exactly one event, so a click that posted two would not pass for New or
    // Continue.
    if (flowing.events == std::vector<Flow>{Flow::Creating}) did = "New";
    else if (flowing.events == std::vector<Flow>{Flow::Loading}) did = "Continue";
    else if (m.changeLog) did = "Change Log";
    else if (uploading.active) did = "Import";
    else if (downloading.active) did = "Export";
    else if (!run) did = "Exit";
    // changeLog belongs to the menu, out of reach of the static settle(), so it is cleared here.
    m.changeLog = false;
    settle();
    return did;
  }

  // The panel behind the rows.
  ImRect panel(MainMenu& m) { return extent(frame(m), ImGui::ImColorLinear(0x11111199)); }

  // The choices from top to bottom down the middle of the panel, each with
  // a point over it.
  std::vector<std::pair<std::string, ImVec2>> rows(MainMenu& m) {
    ImRect p = panel(m);
    std::vector<std::pair<std::string, ImVec2>> out;
    // Starts one pixel inside the panel and steps by three, so a row has to be at least three
    // pixels high to be sure of a hit.
    for (float y = p.Min.y + 1; y < p.Max.y; y += 3) {
      ImVec2 at(p.GetCenter().x, y);
      std::string did = clickAt(m, at);
      // A row is hit several times on the way down; only the first hit is kept, so the point lies
      // near the row's upper edge. Gaps between rows give an empty name and are passed over.
      if (!did.empty() && (out.empty() || out.back().first != did)) out.emplace_back(did, at);
    }
    return out;
  }

  std::vector<std::string> names(MainMenu& m) {
    std::vector<std::string> out;
    for (const auto& [name, at] : rows(m)) out.push_back(name);
    return out;
  }

  std::map<std::string, ImVec2> points(MainMenu& m) {
    std::map<std::string, ImVec2> out;
    // The map loses the order of the rows. Asking it with [] for a missing name yields the point
    // (0, 0), so the tests check contains() first or assert what the click did.
    for (const auto& [name, at] : rows(m)) out[name] = at;
    return out;
  }
};

TEST_F(Menu, WithoutASaveThereIsNoContinueOrExportAndThePanelIsTwoRowsShorter) {
  MainMenu m;
  float row = ImGui::GetIO().Fonts->Fonts[0]->FontSize + 2 * ImGui::GetStyle().FramePadding.y;
  float pad = ImGui::WindowPadding();
  // For n rows this is n row heights and n + 3 pads: 6 rows take 9 pads, 8 rows take 11.
  auto height = [&](int rows) { return float(rows) * row + float(rows + 1) * pad + 2 * pad; };

  EXPECT_EQ(names(m), (std::vector<std::string>{"New", "Change Log", "Import", "Exit"}));
  // Four choices answer a click, yet the panel is six rows high: two rows' height does nothing
  // when clicked. A save adds Continue and Export, which makes eight.
  EXPECT_FLOAT_EQ(panel(m).GetHeight(), height(6));

  for (const std::filesystem::path& save : {game->path(), game->oldPath()}) {
    // One byte that is no readable save is enough: the menu goes by the file's presence, under
    // either name.
    SaveFolder::write(save, "x");
    EXPECT_EQ(names(m), (std::vector<std::string>{"New", "Continue", "Change Log", "Import", "Export", "Exit"}))
        << save;
    EXPECT_FLOAT_EQ(panel(m).GetHeight(), height(8)) << save;
    std::filesystem::remove(save);
  }
}

TEST_F(Menu, ImportAsksForSavesByTheirTwoExtensions) {
  MainMenu m;
  std::map<std::string, ImVec2> at = points(m);
  ASSERT_TRUE(at.contains("Import"));
  click(m, at["Import"]);
  ASSERT_TRUE(uploading.active);
  EXPECT_EQ(uploading.exts, (std::vector<std::string>{".json", ".gz"}));
}

TEST_F(Menu, AnImportLargerThanAnySaveIsRefusedByThePickerUnread) {
  MainMenu m;
  std::map<std::string, ImVec2> at = points(m);
  click(m, at["Import"]);
  ASSERT_TRUE(uploading.active);
  EXPECT_EQ(uploading.most, saveTextCap);
  const std::filesystem::path big = home.path / "big.gz";
  std::ofstream(big).close();
  // The empty file is stretched to one byte past the cap, so the test need not write the bytes
  // itself.
  std::filesystem::resize_file(big, saveTextCap + 1);
  uploading.pick(big);
  EXPECT_TRUE(uploading.active) << "the picker stays open to pick another";
  EXPECT_TRUE(flowing.events.empty());
  // No copy in the save folder and no event above: the pick was turned down before any import
  // began.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(mounted()) / "import.json.gz"));
  EXPECT_TRUE(m.error.empty()) << m.error;
  // The refusal is drawn by the picker, not by the menu, whose own error stays empty.
  begin();
  std::string text = printed([] { drawPickers(); });
  end();
  EXPECT_NE(text.find("big.gz is too large: at most 48 MiB can be read."), std::string::npos) << text;
}

TEST_F(Menu, ExportOffersTheCompressedSaveWhenThereIsOneElseThePlainOne) {
  struct Case {
    const char* what;
    bool packed, plain;
    const char* name;
    const char* mime;
    const char* bytes;
  };
  const Case cases[] = {
      {"only the compressed save", true, false, "tallowfern.json.gz", "application/gzip", "packed"},
      {"only the plain save", false, true, "tallowfern.json", "application/json", "plain"},
      {"both", true, true, "tallowfern.json.gz", "application/gzip", "packed"},
  };
  MainMenu m;
  for (const Case& c : cases) {
    // Both files go first, since the case before may have left one that this case must not see.
    std::filesystem::remove(game->path());
    std::filesystem::remove(game->oldPath());
    if (c.packed) SaveFolder::write(game->path(), "packed");
    if (c.plain) SaveFolder::write(game->oldPath(), "plain");
    // The sweep clicks Export too, but clickAt() settles after each click, so what downloading
    // holds below comes from the single click that follows.
    std::map<std::string, ImVec2> at = points(m);
    ASSERT_TRUE(at.contains("Export")) << c.what;
    click(m, at["Export"]);
    ASSERT_TRUE(downloading.active) << c.what;
    EXPECT_EQ(downloading.filename, c.name) << c.what;
    EXPECT_EQ(downloading.mime, c.mime) << c.what;
    EXPECT_EQ(downloading.buffer, c.bytes) << c.what;
    settle();
  }
}

}  // namespace
