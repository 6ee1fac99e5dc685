// The furniture over the world: the speed line and its notices, the log,
// the menu with its tutorial row and its save, and the build bar's cells,
// clicks and hint line, driven through whole frames of the world view.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../windows/widget-probe.h"
#include "build-fixture.h"
#include "shell/file-picker.h"
#include "temp-folder.h"
#include "view/hud.h"
#include "view/render.h"
#include "windows/windows.h"

namespace {

// Replaces the global game and hands out a reference into it, so the reference is dead once a test
// calls game.reset(), which the plain tests do as their last step.
Game& freshGame() {
  newGame();
  return *game;
}

// The game's tick and the last saves of both kinds.
void setSaves(Game& g, uint64_t tick, uint64_t autosaved, bool autoFailed, uint64_t quicksaved, bool quickFailed) {
  // All five values are written together, so a row of a table never inherits a stamp or a failure
  // flag from the row before it.
  g.tick = tick;
  g.autosaved = autosaved;
  g.autosaveFailed = autoFailed;
  g.quicksaved = quicksaved;
  g.quicksaveFailed = quickFailed;
}

TEST(SpeedLine, ShowsTheSpeedPausedOrTheLatestSaveNoticeAndWhetherItFailed) {
  struct Case {
    const char* what;
    int speed;
    uint64_t tick, autosaved, quicksaved;
    bool autoFailed, quickFailed;
    const char* text;
    bool red;  // told as a failure
  };
  // A notice lives while tick minus stamp is below 300: 1000 - 701 = 299 still shows, 1000 - 700 =
  // 300 does not. At tick 299 a stamp of 10 is only 289 ticks old and yet shows nothing, because
  // no notice is given before tick 300. When both saves are recent the autosave is told, even if
  // the quicksave is newer or has failed.
  const Case cases[] = {
      {"normal speed", 1, 1000, 0, 0, false, false, "1x", false},
      {"fast", 4, 1000, 0, 0, false, false, "4x", false},
      {"paused", 0, 1000, 0, 0, false, false, "(paused)", false},
      {"paused after an autosave 100 ticks ago", 0, 1000, 900, 0, false, false, "(autosaved)", false},
      {"a quicksave 299 ticks ago", 1, 1000, 0, 701, false, false, "(quicksaved)", false},
      {"a quicksave 300 ticks ago has gone", 1, 1000, 0, 700, false, false, "1x", false},
      {"the autosave wins over the quicksave", 1, 1000, 950, 990, false, false, "(autosaved)", false},
      {"an old autosave leaves the quicksave", 1, 1000, 100, 990, false, false, "(quicksaved)", false},
      {"no notice in the first 300 ticks", 1, 299, 10, 10, false, false, "1x", false},
      {"a failed quicksave", 1, 1000, 0, 990, false, true, "(quicksave failed)", true},
      {"a failed quicksave while paused", 0, 1000, 0, 990, false, true, "(quicksave failed)", true},
      {"a failed autosave", 1, 1000, 990, 0, true, false, "(autosave failed)", true},
      {"a failed autosave wins over a good quicksave", 1, 1000, 950, 990, true, false, "(autosave failed)", true},
      {"a failed quicksave behind a good autosave", 1, 1000, 950, 990, false, true, "(autosaved)", false},
      {"an old failed quicksave has gone", 1, 1000, 0, 700, false, true, "1x", false},
  };
  Game& g = freshGame();
  for (const Case& c : cases) {
    g.speed = c.speed;
    setSaves(g, c.tick, c.autosaved, c.autoFailed, c.quicksaved, c.quickFailed);
    EXPECT_EQ(speedText(g).text, c.text) << c.what;
    EXPECT_EQ(speedText(g).failed, c.red) << c.what;
  }
  game.reset();
}

// A failed save's notice stays for failureHold seconds of the clock from
// when it first showed, however many ticks pass, until a later save works;
// a good save's notice keeps its 300 ticks.
TEST(SaveNoticeHold, KeepsAFailureOnTheClockUntilItRunsOutOrALaterSaveWorks) {
  struct Step {
    const char* what;
    uint64_t tick, autosaved;
    bool autoFailed;
    uint64_t quicksaved;
    bool quickFailed;
    double now;
    const char* text;
  };
  const double hold = failureHold;
  // The rows are one story and depend on their order. The working autosave at tick 2500 must wipe
  // out the failure held since second 100: at second 102 the line is back to "1x", and the hold
  // alone would not yet have ended it. In the last row the failure is 9000 - 8700 = 300 ticks old
  // when first seen, so no hold begins.
  const Step steps[] = {
      {"nothing saved", 50, 0, false, 0, false, 0, "1x"},
      {"a quicksave fails in the first 300 ticks", 100, 0, false, 100, true, 1, "(quicksave failed)"},
      {"900 ticks later, within the hold", 1000, 0, false, 100, true, 1 + hold - 0.01, "(quicksave failed)"},
      {"the hold has run out", 1000, 0, false, 100, true, 1 + hold + 0.01, "1x"},
      {"another quicksave fails", 2000, 0, false, 2000, true, 100, "(quicksave failed)"},
      {"at a high speed its 300 ticks are gone in a blink", 2400, 0, false, 2000, true, 100.5, "(quicksave failed)"},
      {"an autosave works", 2500, 2500, false, 2000, true, 101, "(autosaved)"},
      {"past the autosave's notice the failure is not back", 2900, 2500, false, 2000, true, 102, "1x"},
      {"an autosave fails", 5000, 5000, true, 2000, true, 200, "(autosave failed)"},
      {"its hold outlasts its ticks", 5400, 5000, true, 2000, true, 201, "(autosave failed)"},
      {"a quicksave then works", 5450, 5000, true, 5450, false, 202, "(quicksaved)"},
      {"and the autosave's failure is not back", 5800, 5000, true, 5450, false, 203, "1x"},
      {"a failure first seen 300 ticks late is old news", 9000, 5000, true, 8700, true, 300, "1x"},
  };
  Game& g = freshGame();
  // One Hud serves all the steps, since the moment a failure first showed has to be remembered
  // from one call to the next.
  Hud h;
  for (const Step& s : steps) {
    setSaves(g, s.tick, s.autosaved, s.autoFailed, s.quicksaved, s.quickFailed);
    // The notices are worked out against the clock first and then passed to speedText, which
    // without them goes by ticks alone.
    SpeedText line = speedText(g, holdSaveNotices(g, h, s.now));
    EXPECT_EQ(line.text, s.text) << s.what;
    // The expected colour is read off the text: exactly the notices with "failed" in them must be
    // flagged as failures.
    EXPECT_EQ(line.failed, std::string(s.text).find("failed") != std::string::npos) << s.what;
  }
  game.reset();
}

TEST(SaveFailedLine, EndsPadShortOfTheRightEdgeAndNeverStartsLeftOfPad) {
  // 1280 - 8 - 300 = 972. The wider text would start at 1280 - 8 - 2000 = -728 and is held at the
  // pad of 8 instead, so its beginning stays readable.
  EXPECT_FLOAT_EQ(rightAligned(300, 1280, 8), 972);
  EXPECT_FLOAT_EQ(rightAligned(2000, 1280, 8), 8) << "wider than the screen: from the left margin";
}

TEST(ActivityLog, TheNoticeLastsThreeHundredTicksAfterTheNewestLine) {
  Game& g = freshGame();
  g.log.clear();
  g.tick = 1000;
  EXPECT_FALSE(activityNotice(g)) << "an empty log";
  g.log.push_back(Message{800, "older"});
  // The last entry counts as the newest whatever its stamp. It is 1000 - 701 = 299 ticks old here;
  // with 700 below it reaches 300 and the notice ends, although the entry before it, stamped 800,
  // is only 200 ticks old.
  g.log.push_back(Message{701, "newest"});
  EXPECT_TRUE(activityNotice(g));
  g.log.back().stamp = 700;
  EXPECT_FALSE(activityNotice(g));
  g.tick = 200;
  g.log.back().stamp = 150;
  EXPECT_FALSE(activityNotice(g)) << "the first 300 ticks";
  game.reset();
}

TEST(ActivityLog, ThePendingCursorBlinksEveryTwentyTicks) {
  // The cursor shows in even blocks of twenty ticks and is a blank in odd ones: 39 / 20 is 1, a
  // blank, and 40 / 20 is 2, the underscore again. The blank is a space, not an empty string.
  EXPECT_STREQ(logCursor(0), "_");
  EXPECT_STREQ(logCursor(19), "_");
  EXPECT_STREQ(logCursor(20), " ");
  EXPECT_STREQ(logCursor(39), " ");
  EXPECT_STREQ(logCursor(40), "_");
}

TEST(ActivityLog, OnlyWholeLinesFitAndATooShortSpaceHoldsNone) {
  // Five lines of 17 take 85 of the 100 units and a sixth would need 102. Negative space gives 0
  // instead of a negative count, and a line height of 0 gives 0 instead of a division by zero.
  EXPECT_EQ(logLines(100, 17), 5);
  EXPECT_EQ(logLines(16, 17), 0);
  EXPECT_EQ(logLines(-3, 17), 0);
  EXPECT_EQ(logLines(100, 0), 0);
}

TEST(Furniture, DisappearsWithinAUnitOfTheWidestZoom) {
  Game& g = freshGame();
  // With a radius of 100 the widest zoom is 2.4 * 100 = 240, the factor the tests below use. 238.5
  // is 1.5 short of it and still shows the furniture; 239.5 is only 0.5 short and hides it.
  g.moon = Circle(P2(), fixed(100));
  g.zoom = 238.5f;
  EXPECT_TRUE(furnitureVisible(g));
  g.zoom = 239.5f;
  EXPECT_FALSE(furnitureVisible(g));
  game.reset();
}

// Whole frames of the world view with the pointer at window positions.
struct HudTest : BuildTest {
  // A copy of the variable's value from before the test, because the pointer from getenv may not
  // survive the setenv that follows.
  std::string xdg;
  // Points into xdg when the variable was set and stays null when it was not, which keeps an empty
  // value apart from a missing one. xdg must not change while this is in use.
  const char* oldXdg = nullptr;
  TempFolder folder;

  // The base fixture comes first because g is used right after it. hud is a global, so it is
  // cleared here lest an open menu or an old failure reach this test.
  void SetUp() override {
    BuildTest::SetUp();
    theme.defaults();
    g->zoom = 50;
    g->zoomTarget = 50;
    hud = Hud{};
    // Saves from the menu go to a folder of the test's own.
    if (const char* x = std::getenv("XDG_DATA_HOME")) xdg = x, oldXdg = xdg.c_str();
    setenv("XDG_DATA_HOME", folder.path.c_str(), 1);
  }
  // The environment, the pickers, the windows and hud all outlive a single test, so each is put
  // back before the base fixture ends. A variable that was not set is removed again, not left
  // empty.
  void TearDown() override {
    if (oldXdg) setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    closePickers();
    windowsReset();
    hud = Hud{};
    BuildTest::TearDown();
  }

  void step(ImVec2 mouse, bool left = false) {
    frame([] { game->surface.render(); }, mouse, left);
  }
  // Builds its frame by hand instead of through step() so that printed() can wrap the render call
  // and return its text. The button is released first, so looking never counts as a press.
  std::string shown(ImVec2 mouse) {
    std::string text;
    ImGui::GetIO().MousePos = mouse;
    ImGui::GetIO().MouseDown[0] = false;
    begin();
    text = printed([] { game->surface.render(); });
    end();
    return text;
  }
  // ImGui sees a click as a change of the button between frames, so hovering, pressing and
  // releasing each need a frame of their own. The effects are in place when this returns.
  void click(ImVec2 at) {
    step(at);
    step(at, true);
    step(at);
  }

  static float pad() { return ImGui::WindowPadding(); }
  // The centre of row r of the menu (row 0 is its "Menu" button).
  ImVec2 menuRow(int r) {
    // The text and frame sizes need a current font, hence the short frame around the measuring.
    // For that reason this must not be called between another begin() and its end().
    begin();
    ImVec2 calc = ImGui::CalcTextSize("Upgrades [F]");
    float width = (calc.x + calc.y) * 1.25f;
    float frame = ImGui::GetFrameHeight();
    end();
    // Rows are one frame height plus one pad apart. With a pad of 8 and a frame height of 20, row
    // 1 is centred at 8 + 28 + 10 = 46. The column is placed for a window 1920 wide; other widths
    // have to shift it.
    return ImVec2(1920 - pad() - width * 0.5f, pad() + float(r) * (frame + pad()) + frame * 0.5f);
  }
  // Another type on the bar than the one named.
  const char* otherThan(const char* name) {
    // hud.specs is refilled first, so the answer fits the types unlocked now. The pointer belongs
    // to the spec's own name, and the name asked for comes back when the bar holds nothing else.
    buildBarSpecs(*g);
    for (Handle<Spec> s : hud.specs)
      if (s->name != name) return s->name.c_str();
    return name;
  }
  BuildBarLayout bar() const {
    ImGuiStyle& st = ImGui::GetStyle();
    return buildBarLayout(ImVec2(1920, 1080), pad(), st.ItemSpacing.y, 13, unlockedSpecs(*g));
  }
  // The centre of the build bar's cell of a type.
  ImVec2 cell(const char* name) {
    buildBarSpecs(*g);
    BuildBarLayout b = bar();
    int n = int(hud.specs.size());
    // The gaps between cells come off the width before it is shared out. A bar 1000 wide with ten
    // cells and a pad of 8 gives (1000 - 72) / 10 = 92.8, so the cell at index 2 is centred 2 *
    // 100.8 + 46.4 = 248 from the left end.
    float w = (b.toolbarSize.x - float(n - 1) * pad()) / float(n);
    for (int i = 0; i < n; i++)
      if (hud.specs[size_t(i)]->name == name)
        return ImVec2(b.toolbarTopLeft.x + float(i) * (w + pad()) + w * 0.5f, b.toolbarTopLeft.y + b.size * 0.5f);
    // This marks the test as failed but does not stop it, so a point outside the window is
    // returned, where a click can hit nothing.
    ADD_FAILURE() << name << " is not on the build bar";
    return ImVec2(-1, -1);
  }
};

// Lies inside both window sizes used here, 1280 by 720 and 1920 by 1080.
const ImVec2 overWorld(600, 500);

TEST_F(HudTest, TheBuildBarListsTheUnlockedTypesByTheirOrder) {
  g->getSpec("belt").locked = true;
  // The list is a snapshot and does not follow the locked flag by itself, so it is built again
  // after each change. Neighbours may share an order, which is why the check allows equality.
  buildBarSpecs(*g);
  ASSERT_EQ(int(hud.specs.size()), unlockedSpecs(*g));
  for (size_t i = 1; i < hud.specs.size(); i++) EXPECT_LE(hud.specs[i - 1]->order, hud.specs[i]->order);
  for (Handle<Spec> s : hud.specs) EXPECT_FALSE(s->locked) << s->name;
  g->getSpec("belt").locked = false;
  buildBarSpecs(*g);
  EXPECT_EQ(int(hud.specs.size()), unlockedSpecs(*g));
}

TEST_F(HudTest, ClickingACellPicksItsTypeAndASecondClickDropsIt) {
  ImVec2 belt = cell("belt");
  click(belt);
  ASSERT_EQ(g->plan.members.size(), 1u);
  EXPECT_EQ(g->plan.members[0].spec->name, "belt");
  EXPECT_EQ(g->plan.members[0].pos, P2());
  EXPECT_TRUE(g->plan.members[0].cfg.is_null());
  // The same point is used again: with this type as the plan's only member, the click empties the
  // plan instead of picking the type once more.
  click(belt);
  EXPECT_TRUE(g->plan.members.empty());
}

TEST_F(HudTest, ClickingAnotherCellReplacesAWholeBlueprint) {
  // Two belts make a blueprint, so the click on "belt" must not count as the second click that
  // drops a single picked type. The direction of 90 is there to show that replacing the plan also
  // turns it back to 0.
  g->plan.add(spec("belt"), pt(0, 0), fixed(0), nullptr);
  g->plan.add(spec("belt"), pt(1, 0), fixed(0), nullptr);
  g->plan.dir = fixed(90);
  click(cell("belt"));
  ASSERT_EQ(g->plan.members.size(), 1u) << "a blueprint is replaced even by one of its own types";
  EXPECT_EQ(g->plan.members[0].spec->name, "belt");
  EXPECT_EQ(g->plan.dir, fixed(0));
  std::string other = otherThan("belt");
  click(cell(other.c_str()));
  ASSERT_EQ(g->plan.members.size(), 1u);
  EXPECT_EQ(g->plan.members[0].spec->name, other);
}

TEST_F(HudTest, ClicksDoNothingWhilePausedOrUnderAModalWindow) {
  g->speed = 0;
  click(cell("belt"));
  EXPECT_TRUE(g->plan.members.empty()) << "paused";
  // The speed is restored first, so that only the modal window can be what stops the second click.
  // windowsReset() in TearDown closes the window again.
  g->speed = 1;
  windows.keys.active = true;
  ASSERT_TRUE(windows.modal());
  click(cell("belt"));
  EXPECT_TRUE(g->plan.members.empty()) << "a modal window is open";
}

TEST_F(HudTest, ClicksDoNothingAtTheWidestZoomWhereTheBarIsGone) {
  // 2.4 times the radius is the widest zoom. cell() still works out where the cell would be, so
  // the click lands on the right spot with no bar there to take it.
  g->zoom = g->zoomTarget = float(static_cast<double>(g->moon._r)) * 2.4f;
  click(cell("belt"));
  EXPECT_TRUE(g->plan.members.empty());
}

TEST_F(HudTest, TheHintTellsTheHoveredTypeElseWhatIsBeingPlaced) {
  Handle<Spec> belt = spec("belt");
  // An empty handle stands for a pointer over no cell. With an empty plan there is then nothing to
  // tell; one member is named by its title, while two or more are just called a blueprint.
  EXPECT_EQ(buildBarHint(*g, Handle<Spec>()), "");
  EXPECT_EQ(buildBarHint(*g, belt), belt->title + " :: " + belt->blurb);
  g->plan.add(spec("warehouse"), pt(0, 0), fixed(0), nullptr);
  EXPECT_EQ(buildBarHint(*g, Handle<Spec>()), "Placing " + spec("warehouse")->title + " :: [Escape] to cancel");
  g->plan.add(belt, pt(3, 0), fixed(0), nullptr);
  EXPECT_EQ(buildBarHint(*g, Handle<Spec>()), "Placing blueprint :: [Escape] to cancel");
  EXPECT_EQ(buildBarHint(*g, belt), belt->title + " :: " + belt->blurb) << "hovering wins over the blueprint";
}

// The hint is drawn text, not a widget: found among the draw list's commands
// by its vertex count, which tells whether any text sat over the bar.
TEST_F(HudTest, TheHintLineFollowsTheConfigurationSwitchButClicksStillWork) {
  auto hintVertices = [this](bool hints) {
    g->config.toolbarHints = hints;
    ImGui::GetIO().MousePos = cell("belt");
    begin();
    // begin() has opened the window the view draws into, so its list can be fetched before the
    // render and read before end().
    ImDrawList* list = ImGui::GetWindowDrawList();
    game->surface.render();
    BuildBarLayout b = bar();
    int n = 0;
    for (const ImDrawVert& v : list->VtxBuffer)
      if (v.pos.y < b.toolbarTopLeft.y && v.pos.y > b.toolbarTopLeft.y - 20 && v.col == white()) n++;
    end();
    return n;
  };
  // ImGui finds the hovered window at the start of a frame from the windows it already knows, so
  // one frame has to pass before a hover can bring up the hint.
  step(cell("belt"));
  EXPECT_GT(hintVertices(true), 0);
  EXPECT_EQ(hintVertices(false), 0);
  // The last call left the hints switched off, so this click tests the bar without them.
  click(cell("belt"));
  EXPECT_EQ(g->plan.members.size(), 1u);
}

TEST_F(HudTest, TheMenuHasNineRowsInTheTutorialAndEightAfterASkip) {
  ASSERT_TRUE(g->goal().tutorial);
  // The count includes the "Menu" button itself: row 1 is "Skip Tutorial", row 7 "Save" and row 8
  // "Exit".
  EXPECT_EQ(menuItems(*g), 9);
  click(menuRow(0));
  ASSERT_TRUE(hud.showMenu);
  std::string open = squeezed(shown(overWorld));
  EXPECT_NE(open.find("MenuSkipTutorialKeysConfigRecipes[E]Upgrades[F]Scripts[L]SaveExit"), std::string::npos) << open;

  // Skipping removes this row and moves those below up by one, so row 7 is "Save" only while the
  // tutorial runs. The tests that save from the menu rely on that.
  click(menuRow(1));
  EXPECT_FALSE(g->goal().tutorial);
  EXPECT_EQ(g->current, 4u) << "past all four tutorial goals";
  EXPECT_TRUE(hud.showMenu) << "the menu stays open";
  EXPECT_EQ(menuItems(*g), 8);
  open = squeezed(shown(overWorld));
  EXPECT_NE(open.find("MenuKeysConfigRecipes[E]Upgrades[F]Scripts[L]SaveExit"), std::string::npos) << open;

  click(menuRow(0));
  EXPECT_FALSE(hud.showMenu);
}

TEST_F(HudTest, MenuEntriesToggleTheirWindows) {
  click(menuRow(0));
  click(menuRow(2));  // "Keys" below "Skip Tutorial"
  EXPECT_TRUE(windows.keys.activate);
  // No second click on "Menu" is needed, because the menu is still open after "Keys".
  click(menuRow(4));  // "Recipes"
  EXPECT_TRUE(windows.recipes.activate);
}

TEST_F(HudTest, SaveOffersTheSavedBytesForDownload) {
  click(menuRow(0));
  click(menuRow(7));
  EXPECT_TRUE(downloading.active);
  EXPECT_EQ(downloading.filename, "tallowfern.json.gz");
  EXPECT_EQ(downloading.mime, "application/gzip");
  EXPECT_EQ(downloading.buffer, folder.read("quillmarsh/tallowfern/save.json.gz"));
  // Without this, the comparison above could also hold between two empty buffers.
  EXPECT_FALSE(downloading.buffer.empty());
  EXPECT_EQ(g->quicksaved, 0u) << "no notice follows a menu save";
}

TEST_F(HudTest, AFailedSaveShowsAnErrorAndOffersNothing) {
  // A folder where the save file belongs cannot be replaced by the file.
  std::filesystem::create_directories(folder.path / "quillmarsh/tallowfern/save.json.gz/kept");
  click(menuRow(0));
  click(menuRow(7));
  EXPECT_FALSE(downloading.active);
  EXPECT_NE(shown(overWorld).find("Save failed: nothing was written."), std::string::npos);
}

TEST_F(HudTest, TheSaveFailedLineFitsOnTheScreenWholeBelowTheMenu) {
  // The folder inside keeps the obstacle from being empty, so it cannot be swept aside as an empty
  // folder could.
  std::filesystem::create_directories(folder.path / "quillmarsh/tallowfern/save.json.gz/kept");
  const char* text = "Save failed: nothing was written.";
  for (float width : {1280.0f, 1920.0f}) {
    ImGui::GetIO().DisplaySize = ImVec2(width, width * 9 / 16);
    // A fresh Hud drops the failure from the previous width, so the check after the click can only
    // be met by this round's save.
    hud = Hud{};
    hud.showMenu = true;
    // menuRow() reckons with a width of 1920 and the menu keeps to the right edge, so at 1280 the
    // point moves 640 to the left.
    click(menuRow(7) + ImVec2(width - 1920, 0));  // "Save"
    ASSERT_GE(hud.saveFailedAt, 0) << width;
    ImGui::GetIO().MousePos = overWorld;
    begin();
    game->surface.render();
    ImGui::End();
    ImGui::Render();
    // The glyphs of the red line: those past the window's edge are not drawn.
    ImRect red(ImVec2(1e9f, 1e9f), ImVec2(-1e9f, -1e9f));
    // The rectangle starts inside out, so the first red vertex sets both of its corners. If there
    // is none, the minimum stays above the maximum and the assertion below catches it.
    for (const ImDrawVert& v : drawnVertices())
      if (v.col == failureColor) red.Add(v.pos);
    // Glyphs stand a little inside their advances: a glyph's width of slack.
    float slack = ImGui::GetFontSize();
    ASSERT_LT(red.Min.x, red.Max.x) << "no red line at " << width;
    EXPECT_GE(red.GetWidth(), ImGui::CalcTextSize(text).x - slack) << "the line is cut at " << width;
    EXPECT_LE(red.Max.x, width - pad()) << width;
    EXPECT_GE(red.Max.x, width - pad() - slack) << "it ends at the menu's right edge at " << width;
    // menuRow() opens a frame of its own, so it is asked only after the vertices have been read.
    // Row 8 is the last one of the tutorial menu.
    EXPECT_GT(red.Min.y, menuRow(8).y) << "it stands below the menu at " << width;
  }
}

// The red glyphs of a failure stand inside a dark backing of their own,
// whatever ground lies below: the speed line's notice and the menu's line.
TEST_F(HudTest, FailureNoticesStandOnABackingOfTheirOwn) {
  std::filesystem::create_directories(folder.path / "quillmarsh/tallowfern/save.json.gz/kept");
  // The failed quicksave is 10 ticks old and gives the speed line its red notice; the click on
  // "Save" adds the menu's red line, so both stand in the same frame.
  g->tick = 1000;
  g->quicksaved = 990;
  g->quicksaveFailed = true;
  hud.showMenu = true;
  click(menuRow(7));  // "Save"
  ASSERT_GE(hud.saveFailedAt, 0);
  ImGui::GetIO().MousePos = overWorld;
  begin();
  game->surface.render();
  ImGui::End();
  ImGui::Render();
  // The dark rectangles drawn so far, and each red glyph vertex against them.
  std::vector<ImDrawVert> drawn = drawnVertices();
  std::vector<ImRect> backings;
  int top = 0, below = 0;
  // Vertices are walked in drawing order and a glyph is checked only against rectangles already
  // met. A backing drawn later would cover the text and so does not count.
  for (size_t i = 0; i < drawn.size(); i++) {
    const ImDrawVert& v = drawn[i];
    if (v.col == failureBacking && (backings.empty() || !backings.back().Contains(v.pos))) {
      // A filled rectangle: four corners in a row.
      ImRect r(v.pos, v.pos);
      // Stops at another colour or at the end of the list, so a glyph's vertices never stretch the
      // backing.
      for (size_t j = i; j < drawn.size() && j < i + 4 && drawn[j].col == failureBacking; j++) r.Add(drawn[j].pos);
      backings.push_back(r);
    }
    if (v.col != failureColor) continue;
    (v.pos.y > menuRow(8).y ? below : top)++;
    bool backed = false;
    for (const ImRect& b : backings) backed |= b.Contains(v.pos);
    EXPECT_TRUE(backed) << "a red glyph at " << v.pos.x << ", " << v.pos.y << " has no backing drawn before it";
  }
  // ImGui draws four vertices for each visible glyph. "(quicksave failed)" has 17 of them without
  // its space, which makes 68, so 40 leaves room while still calling for most of the text.
  EXPECT_GT(top, 40) << "the speed line's notice";
  EXPECT_GT(below, 40) << "the menu's line";
}

// How many vertices of the failure red the last rendered frame drew on
// the game's own window lists and over every window.
struct RedDrawn {
  int windows = 0;
  int onTop = 0;
};
RedDrawn redDrawn() {
  RedDrawn r;
  ImDrawList* top = ImGui::GetForegroundDrawList();
  for (const ImDrawVert& v : top->VtxBuffer) r.onTop += v.col == failureColor;
  for (const ImDrawVert& v : drawnVertices()) r.windows += v.col == failureColor;
  // drawnVertices() includes the foreground list as well, so its share is taken off to leave the
  // windows' own.
  r.windows -= r.onTop;
  return r;
}

// A failed save is told at every zoom, the widest a game opens in included,
// over the game's windows, also in the intro's first 300 ticks; a good one
// and the speed only near enough.
TEST_F(HudTest, AFailedSaveIsToldAtTheWidestZoomOverTheWindows) {
  g->zoom = g->zoomTarget = float(g->moon._r) * 2.0f * 1.2f;
  ASSERT_FALSE(furnitureVisible(*g));
  // A good quicksave 10 ticks old would be told at a nearer zoom; here both it and the speed must
  // be missing.
  setSaves(*g, 1000, 0, false, 990, false);
  std::string text = shown(overWorld);
  EXPECT_EQ(text.find("(quicksaved)"), std::string::npos);
  EXPECT_EQ(text.find("1x"), std::string::npos);
  // Tick 100 lies in the stretch where good saves give no notice, so this covers the early ticks
  // and the widest zoom at once. The recipes window is opened to have something for the notice to
  // lie over.
  setSaves(*g, 100, 0, false, 90, true);
  windows.toggle(windows.recipes);
  ImGui::GetIO().MousePos = overWorld;
  begin();
  text = printed([] { game->surface.render(); });
  ImGui::End();
  ImGui::Render();
  EXPECT_NE(text.find("(quicksave failed)"), std::string::npos);
  RedDrawn red = redDrawn();
  EXPECT_GT(red.onTop, 40) << "drawn over the windows";
  EXPECT_EQ(red.windows, 0);
}

// A failure's log line, and "(activity)" when it is the newest line, are
// red on their backing; other lines are not.
TEST_F(HudTest, AFailuresLogLineIsRed) {
  g->zoom = g->zoomTarget = float(g->moon._r) * 2.0f * 1.2f;
  g->logAt.clear();
  // At tick 400 the failure is 50 ticks old, recent enough for "(activity)". The ordinary line
  // before it is there to show that the red does not spread to other lines.
  g->log = {Message{10, "Location: Skubalon IV"}, Message{350, saveFailedLine("Quicksave", {SaveFailure::unwritten, true})}};
  for (bool show : {true, false}) {
    SCOPED_TRACE(show ? "the log" : "(activity)");
    g->showLog = show;
    g->tick = 400;
    ImGui::GetIO().MousePos = overWorld;
    begin();
    game->surface.render();
    ImGui::End();
    ImGui::Render();
    RedDrawn red = redDrawn();
    // The ten glyphs of "(activity)" make 40 vertices, between the bounds of 10 and 100. For the
    // open log the upper bound of 400 is a hundred glyphs, which leaves room for the failure's
    // line.
    EXPECT_GT(red.windows, show ? 40 : 10);
    EXPECT_LT(red.windows, show ? 400 : 100) << "only the failure's line";
  }
  // showLog is still false from the loop's last round, so this looks at "(activity)" for an
  // ordinary line of the same age.
  g->log.back().text = "Scanning...";
  begin();
  game->surface.render();
  ImGui::End();
  ImGui::Render();
  EXPECT_EQ(redDrawn().windows, 0) << "an ordinary newest line";
}

TEST_F(HudTest, TheLogShowsTheNewestLinesAndThePendingCursor) {
  g->log.clear();
  // With nothing pending the log must show no cursor, so leftovers would spoil the check for an
  // underscore below.
  g->logAt.clear();
  for (int i = 0; i < 200; i++) g->log.push_back(Message{uint64_t(i), "line " + std::to_string(i)});
  g->showLog = true;
  std::string text = shown(overWorld);
  EXPECT_NE(text.find("line 199"), std::string::npos);
  EXPECT_EQ(text.find("line 0"), std::string::npos) << "the oldest lines do not fit";
  EXPECT_EQ(text.find("_"), std::string::npos);
  // A message stamped 5000 is still to come at tick 40, which brings up the cursor. 40 / 20 is
  // even, so it is in its visible phase, right behind the newest line.
  g->logAt.push_back(Message{5000, "later"});
  g->tick = 40;
  text = shown(overWorld);
  EXPECT_NE(squeezed(text).find("line199_"), std::string::npos);

  click(ImVec2(pad() + 10, pad() + 5));  // "Log"
  EXPECT_FALSE(g->showLog);
  g->tick = 400;
  g->log.back().stamp = 300;
  EXPECT_NE(shown(overWorld).find("(activity)"), std::string::npos);
}

}  // namespace
