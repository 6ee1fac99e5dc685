/*
 * Checks how zoomFrame moves the zoom towards its target, how Playing hands out the jobs that run
 * the ticks, and how a save that fails is reported while the old file stays as it was. A frame
 * calls collect() and then handOut(), so a job may still be running between frames; the tests read
 * the tick only after collect(), leave() or the screen's end. The game is a global: the job tests
 * drop it themselves, the file tests leave that to their fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "content/game.h"
#include "content/new-game.h"
#include "persistence/flate.h"
#include "persistence/json-tally.h"
#include "persistence/save-caps.h"
#include "persistence/save-folder.h"
#include "persistence/unwritable.h"
#include "persistence/calibration-file.h"
#include "scripting/script-tick.h"
#include "shell/playing.h"
#include "view/hud.h"

namespace {

// A game on a small empty moon: ticks cost little.
Game& quietGame() {
  Game& g = newGame();
  g.moon = Circle(P2(), fixed(96));
  return g;
}

}  // namespace

TEST(ZoomFrame, EachCaseStepsTheTargetAndEasesTheZoomWithoutPassingIt) {
  struct Case {
    const char* what;
    float zoom, target, wheel, rate, speed;
    int smoothing;
    float wantTarget, wantZoom;
    bool changed;
  };
  // A notch moves the target by a tenth of itself times the zoom speed: 2400 to 2160, or to 1920
  // at speed 2. The zoom then closes 60 / (smoothing * rate) of the gap: with smoothing 5, a gap
  // of 240 shrinks by 48 at 60 fps and by 24 at 120. That share is held at the whole gap, which
  // smoothing 1 at 20 fps would exceed threefold.
  const Case cases[] = {
      {"one notch in at 60 fps", 2400, 2400, 1, 60, 1, 5, 2160, 2352, true},
      {"one notch in at 120 fps closes half as much", 2400, 2400, 1, 120, 1, 5, 2160, 2376, true},
      {"zoom speed scales the notch", 2400, 2400, 1, 60, 2, 5, 1920, 2304, true},
      {"out past the moon is held at 2.4 radii", 2400, 2400, -1, 60, 1, 5, 2400, 2400, true},
      {"no wheel keeps easing", 2352, 2160, 0, 60, 1, 5, 2160, 2313.6f, false},
      {"a gap of 0.1 or less snaps", 2160.05f, 2160, 0, 60, 1, 5, 2160, 2160, false},
      {"at 10 fps or less the zoom snaps", 2400, 2400, 1, 10, 1, 5, 2160, 2160, true},
      {"far in is held at 16", 17, 17, 5, 60, 1, 5, 16, 16.8f, true},
      {"smoothing 1 at 20 fps steps onto the target, not past it", 2400, 2160, 0, 20, 1, 1, 2160, 2160, false},
      {"smoothing 0 steps onto the target", 2400, 2160, 0, 60, 1, 0, 2160, 2160, false},
      {"negative smoothing steps onto the target", 2400, 2160, 0, 60, 1, -3, 2160, 2160, false},
  };
  Game g;
  for (const Case& c : cases) {
    g.zoom = c.zoom;
    g.zoomTarget = c.target;
    g.config.zoomSpeed = c.speed;
    g.config.zoomSmoothing = c.smoothing;
    // The result tells that the wheel turned, not that the target moved: zooming out at the outer
    // limit leaves 2400 as it is and still answers true.
    EXPECT_EQ(zoomFrame(g, c.wheel, c.rate), c.changed) << c.what;
    EXPECT_NEAR(g.zoomTarget, c.wantTarget, 0.01f) << c.what;
    EXPECT_NEAR(g.zoom, c.wantZoom, 0.01f) << c.what;
  }
}

TEST(ZoomFrame, SlowSmoothingAtALowRateConvergesWithoutSwinging) {
  Game g;
  g.zoom = 2400;
  g.zoomTarget = 1000;
  g.config.zoomSmoothing = 1;
  float gap = g.zoom - g.zoomTarget;
  for (int i = 0; i < 20; i++) {
    // Smoothing 1 at 25 fps asks for 60 / 25 = 2.4 times the gap. Unbounded, the first step from a
    // gap of 1400 would land 1960 beyond the target, and each swing after it would be wider.
    zoomFrame(g, 0, 25);
    float now = g.zoom - g.zoomTarget;
    EXPECT_GE(now, 0) << "frame " << i << " stepped past the target";
    EXPECT_LE(now, gap) << "frame " << i;
    gap = now;
  }
  EXPECT_EQ(g.zoom, g.zoomTarget);
}

TEST(ZoomFrame, AMoonTooSmallForSixteenHoldsBothAtSixteen) {
  Game g;
  // The outer limit is 2.4 * 5 = 12 here, below the inner limit of 16, so both cannot hold. The
  // inner one wins, and it lifts the zoom at once instead of easing it there.
  g.moon = Circle(P2(), fixed(5));
  g.zoom = g.zoomTarget = 12;
  zoomFrame(g, -1, 60);
  EXPECT_EQ(g.zoomTarget, 16);
  EXPECT_EQ(g.zoom, 16);
}

TEST(PlayingTickJob, SpeedZeroHandsOutAJobEveryFrameButTheTickStays) {
  Game& g = quietGame();
  g.speed = 0;
  uint64_t tick = g.tick;
  {
    // The block ends the screen, and with it the last job still out, before the tick is read and
    // the game dropped.
    Playing p;
    for (int frame = 0; frame < 100; frame++) {
      p.collect();
      p.handOut(60);
      EXPECT_TRUE(p.updating) << "frame " << frame;
    }
    EXPECT_EQ(p.frames, 100u);
  }
  EXPECT_EQ(g.tick, tick);
  game.reset();
}

TEST(PlayingTickJob, EachJobRunsSpeedUpdatesAndAboveNinetyFpsEverySecondFrame) {
  Game& g = quietGame();
  g.speed = 3;
  Playing p;
  for (int frame = 0; frame < 10; frame++) {
    p.collect();
    p.handOut(60);
  }
  // The tenth job is still out when the loop ends; only after this are all ten in, 10 * 3 = 30
  // updates.
  p.collect();
  EXPECT_EQ(g.tick, 30u);
  for (int frame = 0; frame < 10; frame++) {
    p.collect();
    p.handOut(120);
    EXPECT_EQ(p.updating, frame % 2 == 0) << "frame " << frame;
  }
  p.collect();
  // Ten frames at 120 fps give out five jobs, so 15 updates join the 30.
  EXPECT_EQ(g.tick, 45u);
  game.reset();
}

TEST(PlayingTickJob, LeavingOrDestroyingTheScreenWaitsForTheJobInFlight) {
  Game& g = quietGame();
  g.speed = 10;
  // Held by pointer so that the screen can be destroyed in the middle of the test and the tick
  // read afterwards.
  auto p = std::make_unique<Playing>();
  p->handOut(60);
  p->leave();
  EXPECT_FALSE(p->updating);
  EXPECT_EQ(g.tick, 10u) << "leave returned before the job finished";
  // A screen that was left can hand out again; this second job is the one its destructor has to
  // wait for.
  p->handOut(60);
  p.reset();
  EXPECT_EQ(g.tick, 20u) << "the screen went before its job finished";
  game.reset();
}

// Drops the global game before the save folder is torn down, also when a failed assertion ends the
// test early, so no game outlives the folder its paths point into.
struct Quicksave : SaveFolder {
  void TearDown() override {
    game.reset();
    SaveFolder::TearDown();
  }
};

TEST_F(Quicksave, AFailedQuicksaveSaysSoInTheNoticeAndTheLogAndKeepsTheOldSave) {
  Game& g = smallGame();
  g.create();
  g.tick = 1000;
  quicksave(g);
  EXPECT_FALSE(g.quicksaveFailed);
  EXPECT_EQ(speedText(g).text, "(quicksaved)");
  const std::string before = read(g.path());
  ASSERT_FALSE(before.empty());
  int tried = 0;
  for (const Unwritable& way : Unwritable::all()) {
    // Moves time on, so the stamps checked below can only come from this attempt.
    g.tick += 10;
    // Lines still scheduled come in ahead of the failure's.
    size_t lines = g.log.size() + g.logAt.size();
    // Not every way of blocking the write works on every machine or for every user; one that
    // cannot be set up is passed over, and the count after the loop demands that at least two were
    // tried.
    if (!way.make(g.path())) continue;
    tried++;
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    quicksave(g);
    ::testing::internal::GetCapturedStdout();
    std::string err = ::testing::internal::GetCapturedStderr();
    // Undone before the checks: the old save is read back below, and an assertion that ends the
    // test must not leave the path blocked.
    way.undo(g.path());
    EXPECT_TRUE(g.quicksaveFailed) << way.what;
    // quicksaved records the tick of the attempt, whether or not it succeeded; quicksaveFailed
    // tells the two apart.
    EXPECT_EQ(g.quicksaved, g.tick) << way.what;
    EXPECT_EQ(speedText(g).text, "(quicksave failed)") << way.what;
    EXPECT_TRUE(speedText(g).failed) << way.what;
    ASSERT_EQ(g.log.size(), lines + 1) << way.what;
    EXPECT_EQ(g.log.back().text, "Quicksave failed: the previous save is kept") << way.what;
    EXPECT_EQ(g.log.back().stamp, g.tick) << way.what;
    EXPECT_EQ(read(g.path()), before) << way.what;
    EXPECT_NE(err.find("save failed"), std::string::npos) << way.what << ": " << err;
  }
  EXPECT_GE(tried, 2);
  g.tick += 10;
  quicksave(g);
  EXPECT_EQ(speedText(g).text, "(quicksaved)") << "a good quicksave after a failed one";
  EXPECT_FALSE(speedText(g).failed);
}

// A failed quicksave in the intro does not land between its lines: they
// come in whole, the failure after them, and nothing follows it later.
TEST_F(Quicksave, AFailureInTheIntroFollowsItsWholeText) {
  Game& g = smallGame();
  g.create();
  // A copy, because lines leave logAt as they are written to the log.
  const std::vector<Message> intro = g.logAt;
  ASSERT_GT(intro.size(), 5u);
  while (g.log.size() < 3) g.update();
  ASSERT_FALSE(g.logAt.empty()) << "the intro is still running";
  const Unwritable way = Unwritable::all()[0];
  ASSERT_TRUE(way.make(g.path()));
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  quicksave(g);
  ::testing::internal::GetCapturedStdout();
  ::testing::internal::GetCapturedStderr();
  way.undo(g.path());
  ASSERT_TRUE(g.quicksaveFailed);
  while (g.tick < intro.back().stamp + 100) g.update();
  // The intro's lines in their order, then the failure, whatever else the
  // world wrote around them.
  std::vector<std::string> seen;
  for (const Message& m : g.log)
    if (tellsOfFailure(m) || std::any_of(intro.begin(), intro.end(), [&](const Message& i) { return i.text == m.text; }))
      seen.push_back(m.text);
  // One more than the intro: no intro line is lost or doubled, and the failure is told once.
  ASSERT_EQ(seen.size(), intro.size() + 1);
  for (size_t i = 0; i < intro.size(); i++) EXPECT_EQ(seen[i], intro[i].text) << i;
  // Right after New there was no save to keep.
  EXPECT_EQ(seen.back(), "Quicksave failed: nothing was saved");
  EXPECT_FALSE(std::filesystem::exists(g.path()));
  EXPECT_TRUE(g.logAt.empty());
}

// A world whose save a load would refuse is not saved: with each cap in
// turn lowered below what this world's save holds, F5 and the autosave fail
// as a failed write does, saying why, and the old save stays byte for byte.
// With no old save the line says that nothing was saved.
TEST_F(Quicksave, ASavePastWhatALoadTakesFailsAndKeepsTheOldSave) {
  Game& g = smallGame();
  g.create();
  quicksave(g);
  const std::string before = read(g.path());
  ASSERT_FALSE(g.quicksaveFailed);
  std::vector<uint8_t> text;
  decompressGzip({reinterpret_cast<const uint8_t*>(before.data()), before.size()}, text);
  // Counts what the unpacked save holds. The two limits are set as high as they go, so they do not
  // cut the count short.
  const JsonTally holds = tallyJson({reinterpret_cast<const char*>(text.data()), text.size()}, UINT64_MAX, UINT64_MAX);
  // Each cap one short of what the save holds; later saves only hold more.
  const SaveCaps full;
  struct Cap {
    const char* what;
    SaveCaps caps;
  };
  // Each row lowers one cap and leaves the other two at their full values, so a refusal can only
  // come from the one it names.
  const Cap caps[] = {{"text", {text.size() - 1, full.values, full.containers}},
                      {"values", {full.text, holds.values - 1, full.containers}},
                      {"blocks", {full.text, full.values, holds.containers - 1}}};
  for (const Cap& cap : caps)
    for (bool autosave : {false, true})
      for (bool old : {true, false}) {
        SCOPED_TRACE(std::string(cap.what) + (autosave ? ", autosave" : ", quicksave") + (old ? "" : ", no old save"));
        if (old)
          write(g.path(), before);
        else
          std::filesystem::remove(g.path());
        const std::string which = autosave ? "Autosave" : "Quicksave";
        std::string err;
        {
          // The caps are lowered for this block alone, so the reads and later saves outside it
          // meet the usual ones; err is declared outside to outlast it.
          LoweredSaveCaps lowered(cap.caps);
          ::testing::internal::CaptureStderr();
          ::testing::internal::CaptureStdout();
          // Past the last save's notice, then F5 or the tick that autosaves.
          g.tick += 1000;
          if (autosave) {
            // Puts the clock one tick before the next multiple of 18000, where the autosave falls
            // due. From tick 2000 this gives (0 + 1) * 18000 - 1 = 17999, and the one update
            // reaches 18000.
            g.tick = (g.tick / 18000 + 1) * 18000 - 1;
            g.update();
          } else {
            quicksave(g);
          }
          ::testing::internal::GetCapturedStdout();
          err = ::testing::internal::GetCapturedStderr();
        }
        EXPECT_EQ(speedText(g).text, autosave ? "(autosave failed)" : "(quicksave failed)");
        EXPECT_TRUE(speedText(g).failed);
        // Asserted first, as back() on an empty log is undefined.
        ASSERT_FALSE(g.log.empty());
        EXPECT_EQ(g.log.back().text, which + " failed: the world is too large to save; " +
                                         (old ? "the previous save is kept" : "nothing was saved"));
        EXPECT_TRUE(tellsOfFailure(g.log.back()));
        EXPECT_EQ(g.log.back().stamp, g.tick);
        EXPECT_NE(err.find("save failed: the world is too large to save"), std::string::npos) << err;
        // The two endings exclude each other, so the one that does not fit this run must be
        // absent.
        EXPECT_EQ(err.find(old ? "nothing was saved" : "previous save is kept"), std::string::npos) << err;
        if (old)
          EXPECT_EQ(read(g.path()), before);
        else
          EXPECT_FALSE(std::filesystem::exists(g.path()));
      }
  // With the caps back, the same world saves.
  g.tick += 1000;
  // The refusals have left the world as it was able to be saved, and this success clears the
  // failed mark.
  quicksave(g);
  EXPECT_FALSE(g.quicksaveFailed);
  EXPECT_EQ(speedText(g).text, "(quicksaved)");
}

// A start that has measured the dearest script budget in full keeps the
// figure in the calibration file once the tick that finished it is in.
using Calibration = Quicksave;
TEST_F(Calibration, AStartThatMeasuredInFullKeepsItsFigureForTheNext) {
  quietGame();
  // Drops any figure an earlier test in the same process measured, so the one kept below belongs
  // to this start.
  scriptDearestBudgetMeasureAgain();
  scriptSettleDearestBudget();
  ASSERT_GT(scriptDearestBudgetMeasured(), 0);
  // Measuring alone writes nothing; with no figure on file the answer is 0.
  EXPECT_EQ(readCalibration(), 0);
  Playing p;
  p.handOut(60);
  // The figure is looked for only after the job has been collected, for it is kept once that tick
  // is in.
  p.collect();
  EXPECT_EQ(readCalibration(), scriptDearestBudgetMeasured());
}
