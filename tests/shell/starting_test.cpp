// The starting screen's job queue and the progress bar it shares with the
// creating and loading screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "persistence/calibration-file.h"
#include "persistence/save-folder.h"
#include "scripting/script-tick.h"
#include "screen-fixture.h"
#include "shell/icons.h"
#include "shell/screens.h"
#include "view/theme.h"

namespace {

using WaitingScreens = ScreenGui;

// The bar is about a hundred pixels wide and never fills less than one.
constexpr float barSlack = 0.02f;

TEST_F(WaitingScreens, StartingRunsOneJobAFrameInOrderAndThenAsksForTheMenu) {
  // Settings and a theme of the player's own, so their jobs show when they run.
  SaveFolder::write(std::filesystem::path(mounted()) / "config.json", R"({"zoomSpeed":3})");
  theme.defaults();
  theme.color(UIColor::Button, IM_COL32(1, 2, 3, 255));
  theme.save();
  theme.color(UIColor::Button, IM_COL32(9, 9, 9, 255));
  releaseImages();

  Starting s;
  // Item icons in item name order (a shared file counts as a job of its
  // own), then the interface icons.
  std::vector<std::pair<std::string, std::string>> byName;
  for (const Item& item : game->items.vals())
    if (!item.icon.empty()) byName.emplace_back(item.name, item.icon);
  std::sort(byName.begin(), byName.end());
  std::vector<std::string> icons;
  for (const auto& [name, icon] : byName) icons.push_back(icon);
  ASSERT_LT(std::set<std::string>(icons.begin(), icons.end()).size(), icons.size())
      << "the case of two items sharing one icon file is not covered";
  for (const char* name : interfaceIcons) icons.push_back(name);

  const size_t total = byName.size() + 16;
  EXPECT_EQ(s.total, total);
  EXPECT_EQ(s.jobs.size(), total);
  EXPECT_EQ(s.done, 0u);
  EXPECT_EQ(game->config.zoomSpeed, 1.0f) << "a job ran before the first frame";

  std::set<std::string> loaded;
  for (size_t n = 1; n <= total; n++) {
    float shown = bar(frame(s));
    EXPECT_EQ(s.done, n);
    EXPECT_EQ(s.jobs.size(), total - n);
    EXPECT_NEAR(shown, float(n) / float(total), barSlack) << "frame " << n;
    EXPECT_TRUE(flowing.events.empty()) << "frame " << n;
    EXPECT_EQ(game->config.zoomSpeed, n >= 2 ? 3.0f : 1.0f) << "frame " << n << ": the settings are the second";
    EXPECT_EQ(theme.color(UIColor::Button), n >= 3 ? IM_COL32(1, 2, 3, 255) : IM_COL32(9, 9, 9, 255))
        << "frame " << n << ": the theme is the third";
    // The first job, the music, shows nothing here: it is the one that
    // changed none of these.
    if (n <= 3) {
      EXPECT_TRUE(images.empty()) << "frame " << n;
      continue;
    }
    // Each icon job adds its own file, or nothing when an earlier one read it.
    const std::string& icon = icons[n - 4];
    std::set<std::string> now;
    for (const auto& [name, image] : images) now.insert(name);
    std::set<std::string> want = loaded;
    want.insert(icon);
    EXPECT_EQ(now, want) << "frame " << n << " should load " << icon;
    loaded = now;
  }
  // The frame after the last job asks for the menu; the bar stays full.
  EXPECT_NEAR(bar(frame(s)), 1.0f, barSlack);
  EXPECT_EQ(flowing.events, std::vector<Flow>{Flow::MainMenu});
  EXPECT_EQ(s.done, total);
  theme.defaults();
}

// The calibration file of earlier starts reaches the scripts' allowance
// with the settings: a figure far below this start's holds it at half.
TEST_F(WaitingScreens, TheCalibrationFileIsReadWithTheSettings) {
  SaveFolder::write(calibrationPath(), R"({"dearestBudgetNanoseconds":[1000]})");
  Starting s;
  while (s.done < s.total) frame(s);
  const int64_t held = scriptDearestBudgetNanoseconds();
  scriptRememberDearestBudget(0);
  EXPECT_EQ(held, scriptDearestBudgetNanoseconds() / 2);
}

TEST_F(WaitingScreens, TheStartingBarNeverDividesByLessThanTen) {
  struct Case {
    size_t jobs;
    std::vector<float> bars;  // after each frame
  };
  const Case cases[] = {
      {3, {0.1f, 0.2f, 0.3f, 0.3f}},
      {10, {0.1f, 0.2f}},
      {20, {0.05f, 0.1f, 0.15f, 0.2f, 0.25f}},
  };
  for (const Case& c : cases) {
    Starting s;
    s.jobs.clear();
    s.total = 0;
    int ran = 0;
    for (size_t i = 0; i < c.jobs; i++) s.job([&ran] { ran++; });
    EXPECT_EQ(s.total, c.jobs);
    for (size_t n = 0; n < c.bars.size(); n++)
      EXPECT_NEAR(bar(frame(s)), c.bars[n], barSlack) << c.jobs << " jobs, frame " << n + 1;
    EXPECT_EQ(ran, int(std::min(c.jobs, c.bars.size())));
  }
}

TEST_F(WaitingScreens, CreatingAndLoadingShowTheirOwnStagesOverAtLeastTen) {
  struct Case {
    uint64_t stage, total;
    float bar;
  };
  const Case cases[] = {
      {0, 0, 0},        {3, 5, 0.3f},     {5, 5, 0.5f},  {7, 0, 0.7f},
      {8, 16, 0.5f},    {16, 16, 1},      {20, 16, 1},   {12, 10, 1},
  };
  smallGame();
  Creating creating;
  creating.leave();
  ASSERT_FALSE(creating.failed) << creating.error;
  // The world was made already: the load is refused, and its bar stays
  // where it stopped.
  Loading loading;
  loading.leave();
  ASSERT_TRUE(loading.failed);
  for (const Case& c : cases) {
    // Each screen reads its own counters: the other one holds a full stage.
    game->creating.stage = c.stage;
    game->creating.total = c.total;
    game->loading.stage = 100;
    game->loading.total = 1;
    EXPECT_NEAR(bar(frame(creating)), c.bar, barSlack) << "creating " << c.stage << "/" << c.total;
    game->loading.stage = c.stage;
    game->loading.total = c.total;
    game->creating.stage = 100;
    game->creating.total = 1;
    EXPECT_NEAR(bar(frame(loading)), c.bar, barSlack) << "loading " << c.stage << "/" << c.total;
  }
}

}  // namespace
