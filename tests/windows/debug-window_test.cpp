// The debug window: stepping, goals, the plots' lines and the demo window.
#include "windows/window-debug.h"

#include <gtest/gtest.h>

#include "content/game.h"
#include "windows-fixture.h"

namespace {

// Tests the debug window's functions by direct calls, its tabs drawn alone by frame(), and the
// whole window opened with F1. For a tab drawn alone the tests move the pointer down the left
// edge, compare ImGui's HoveredId with the ID that the widget gets inside the same draw, and click
// where the two agree. Stepping changes the running game, so those tests note the tick they began
// with and check the difference.
struct DebugWindow : PlayingGui {
  // A hub whose current goal wants nothing: the next tick meets it.
  void goalDueNextTick() {
    game->surface.create(1, game->getSpec("hub"));
    game->goals[game->current].stacks.clear();
  }
};

TEST_F(DebugWindow, StepAdvancesOneTickAndLeavesTheGamePaused) {
  Game& g = *game;
  // Starts from a running speed, so that the 0 below can only come from the step.
  g.speed = 3;
  uint64_t tick = g.tick;
  debugStep(g);
  EXPECT_EQ(g.tick, tick + 1);
  EXPECT_EQ(g.speed, 0);
  debugStep(g);
  EXPECT_EQ(g.tick, tick + 2);
}

TEST_F(DebugWindow, StepThatMeetsAGoalStillLeavesTheGamePaused) {
  goalDueNextTick();
  Game& g = *game;
  size_t current = g.current;
  uint64_t tick = g.tick;
  debugStep(g);
  // The goal moves on within the one tick of the step, and the game has to be paused after that as
  // well.
  EXPECT_EQ(g.current, current + 1);
  EXPECT_EQ(g.tick, tick + 1);
  EXPECT_EQ(g.speed, 0);
}

TEST_F(DebugWindow, StepAndResumeButtonsOfTheStuffTab) {
  goalDueNextTick();
  Game& g = *game;
  uint64_t tick = g.tick;
  bool step = false, resume = false;
  ImGuiID stepId = 0, resumeId = 0;
  auto draw = [&] {
    debugStuffTab(g, debug);
    // An ID depends on the window and the ID stack in force when it is taken, so both are read
    // inside the drawing function.
    stepId = ImGui::GetID("step");
    resumeId = ImGui::GetID("resume");
  };
  // Walk down the test window's left edge to find the buttons.
  for (int y = 0; y < 600 && !(step && resume); y += 3) {
    frame(draw, ImVec2(8, float(y)));
    ImGuiID hovered = ImGui::GetCurrentContext()->HoveredId;
    if (hovered == stepId && !step) {
      // Pressed in one frame and let go in the next: the button acts on the release.
      frame(draw, ImVec2(8, float(y)), true);
      frame(draw, ImVec2(8, float(y)));
      step = true;
      EXPECT_EQ(g.tick, tick + 1);
      EXPECT_EQ(g.speed, 0);
    } else if (hovered == resumeId && step && !resume) {
      frame(draw, ImVec2(8, float(y)), true);
      frame(draw, ImVec2(8, float(y)));
      resume = true;
      EXPECT_EQ(g.speed, 1);
      // Resuming sets the speed and runs no tick itself, so the count is still the one the step
      // left.
      EXPECT_EQ(g.tick, tick + 1);
    }
  }
  EXPECT_TRUE(step);
  EXPECT_TRUE(resume);
}

TEST_F(DebugWindow, TheSwitchesOfTheStuffTabSetTheDebugFlags) {
  // The first checkbox sits under the two lines of text.
  bool found = false;
  for (int y = 0; y < 200 && !found; y += 3) {
    ImGuiID id = 0;
    frame([&] { debugStuffTab(*game, debug); id = ImGui::GetID("chunks"); }, ImVec2(8, float(y)));
    if (ImGui::GetCurrentContext()->HoveredId == id) {
      frame([&] { debugStuffTab(*game, debug); }, ImVec2(8, float(y)), true);
      frame([&] { debugStuffTab(*game, debug); }, ImVec2(8, float(y)));
      // Ends the walk after one click, as a second on the same checkbox would switch the flag off
      // again.
      found = true;
    }
  }
  EXPECT_TRUE(found);
  EXPECT_TRUE(debug.chunks);
  EXPECT_FALSE(debug.regions);
}

TEST_F(DebugWindow, GoalButtonsJumpBackAndForth) {
  Game& g = *game;
  g.toGoal(5);
  ASSERT_EQ(g.current, 5u);
  ImGuiID id = 0;
  auto draw = [&] {
    debugGoalsTab(g);
    // Repeats the ID scope of the button for goal 2, which has the goal's index pushed before its
    // name. The name alone would hash to another ID.
    ImGui::PushID(2);
    id = ImGui::GetID(g.goals[2].name.c_str());
    ImGui::PopID();
  };
  bool clicked = false;
  for (int y = 0; y < 400 && !clicked; y += 3) {
    frame(draw, ImVec2(8, float(y)));
    if (ImGui::GetCurrentContext()->HoveredId == id) {
      frame(draw, ImVec2(8, float(y)), true);
      frame(draw, ImVec2(8, float(y)));
      clicked = true;
    }
  }
  ASSERT_TRUE(clicked);
  EXPECT_EQ(g.current, 2u);
}

TEST_F(DebugWindow, PlotsHaveOneLinePerSeriesOfSixtySamples) {
  Surface::Stats& stats = game->surface.stats;
  auto render = renderLines(stats, 1000);
  auto update = updateLines(stats, 1000);
  // The counts and the few labels below pin the order: a series added or moved ahead of one of
  // them shifts its index. The frequency does not matter while there are no samples.
  ASSERT_EQ(render.size(), 16u);
  ASSERT_EQ(update.size(), 22u);
  EXPECT_EQ(render.front().label, "renderFrame");
  EXPECT_EQ(render[6].label, "renderEntitiesScreensavers");
  EXPECT_EQ(render.back().label, "renderBeams");
  EXPECT_EQ(update.front().label, "updateLimbo");
  EXPECT_EQ(update[20].label, "updateControlPanels");
  EXPECT_EQ(update.back().label, "updateRemoving");
  for (const auto& l : update) EXPECT_EQ(l.label.find("Networks"), std::string::npos) << l.label;
  // No samples yet: zeros.
  for (const auto& l : render) {
    ASSERT_EQ(l.values.size(), 60u);
    for (float v : l.values) EXPECT_EQ(v, 0);
  }
}

TEST_F(DebugWindow, PlotValuesAreMillisecondsOldestFirst) {
  Surface::Stats& stats = game->surface.stats;
  const uint64_t frequency = 1000000;  // counts per second
  // update() opens a new sample and add() counts into it, so the first value moves from index 59
  // to 58 when the second sample opens. At 1000000 counts a second, 2000 counts are 2 ms.
  stats.renderFrame.update();
  stats.renderFrame.add(2000);  // 2 ms
  stats.renderFrame.update();
  stats.renderFrame.add(5000);  // 5 ms, the newest
  stats.updateRemoving.update();
  stats.updateRemoving.add(30000);  // beyond the plot's range, still plotted
  auto render = renderLines(stats, frequency);
  EXPECT_FLOAT_EQ(render[0].values[59], 5);
  EXPECT_FLOAT_EQ(render[0].values[58], 2);
  EXPECT_FLOAT_EQ(render[0].values[57], 0);
  EXPECT_FLOAT_EQ(updateLines(stats, frequency).back().values[59], 30);
}

TEST_F(DebugWindow, OpensWithTheDemoWindowAndHidesBothWhenClosed) {
  tap(SDL_SCANCODE_F1, overWorld);
  ASSERT_TRUE(debug.window.active);
  ImGuiWindow* demo = window("Dear ImGui Demo");
  ImGuiWindow* dbg = window("debug");
  ASSERT_NE(demo, nullptr);
  ASSERT_NE(dbg, nullptr);
  EXPECT_TRUE(demo->Active);
  EXPECT_TRUE(dbg->Active);
  EXPECT_FLOAT_EQ(dbg->Size.x, 1920 * 0.3f);
  // Every tab draws.
  for (const char* tab : {"update", "goals", "upgrades", "colors", "stuff", "render"}) {
    ASSERT_TRUE(selectTab(tab)) << tab;
    play(overWorld);
  }
  tap(SDL_SCANCODE_F1, overWorld);
  EXPECT_FALSE(debug.window.active);
  // ImGui keeps a window's object after it closes and clears Active once a frame passes without
  // it. So a frame is drawn first, and the lookups below still find both windows.
  play(overWorld);
  EXPECT_FALSE(window("Dear ImGui Demo")->Active);
  EXPECT_FALSE(window("debug")->Active);
}

TEST_F(DebugWindow, RebuildChunkTexturesMarksEveryChunk) {
  Surface& s = game->surface;
  s.chunkAt(ChunkCoord(0, 0));
  s.chunkAt(ChunkCoord(1, 0));
  // Empties the list first, so that the marks counted below come from rebuildChunkTextures()
  // alone. Asking for at least two keeps the comparison from holding with no chunks at all.
  s.rebuild.chunks.clear();
  rebuildChunkTextures(s);
  EXPECT_EQ(s.rebuild.chunks.size(), s.pools.chunks.size());
  EXPECT_GE(s.rebuild.chunks.size(), 2u);
}

}  // namespace
