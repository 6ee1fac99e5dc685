// A panel's step without a script to run: its log, sleeping, stale links,
// removal, and what the world view asks of it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/building-fixture.h"

namespace {

// Drives a control panel by calling its update directly, so a test decides exactly how many steps
// happen and what lies between them. Tests place a panel, write its record fields by hand to fake
// a situation such as a running script, step it, and then read the record and the log as plain
// text. Nothing advances the tick or rebuilds networks on its own here, so a test that needs
// either does it itself, and TearDown resets both.
struct PanelLife : BuildingTest {
  Spec wifi;
  PanelLife() {
    wifi.name = "wifi";
    wifi.wifiTower.has = true;
    wifi.wifiTower.range = fx(10);
    wifi.select = box(-0.5, -0.5, 0.5, 0.5);
  }
  static Id idOf(const Entity& e) { return e.hentity->id; }
  ControlPanel place(double x, double y, Spec* spec = nullptr) {
    return build(spec ? *spec : panel, pt(x, y)).controlPanel();
  }
  static std::vector<std::string> lines(const ControlPanel& p) {
    std::vector<std::string> out;
    for (const Message& m : p.log()) out.push_back(m.text);
    return out;
  }
  // Resets the tick set by the log test and the networks built by the wifi test before the base
  // class tears down its own part.
  void TearDown() override {
    game->tick = 0;
    surface.indexes.wifiNetworks.clear();
    surface.indexes.cableNetworks.clear();
    BuildingTest::TearDown();
  }
};

using Lines = std::vector<std::string>;

TEST_F(PanelLife, APanelWithoutScriptSaysItIsANetworkNodeOnce) {
  ControlPanel p = place(10.5, 10.5);
  for (int t = 0; t < 5; t++) p.update();
  EXPECT_EQ(lines(p), Lines{"no script; acting as network node"});
  EXPECT_FALSE(p.record->firstboot);
  EXPECT_FALSE(p.record->running);
}

TEST_F(PanelLife, TheLogKeepsTheLatestSixteenLinesStampedWithTheTick) {
  ControlPanel p = place(10.5, 10.5);
  for (int i = 0; i < 40; i++) {
    // Line i carries stamp 100 + i. Of 40 lines the last 16 are i = 24 to 39, hence stamps 124 to
    // 139.
    game->tick = uint64_t(100 + i);
    p.log("line " + std::to_string(i));
  }
  ASSERT_EQ(p.log().size(), 16u);
  EXPECT_EQ(p.log().front().text, "line 24");
  EXPECT_EQ(p.log().front().stamp, 124u);
  EXPECT_EQ(p.log().back().text, "line 39");
  EXPECT_EQ(p.log().back().stamp, 139u);
}

TEST_F(PanelLife, ASleepingPanelSkipsItsStepsButForgetsItsSends) {
  ControlPanel p = place(10.5, 10.5);
  p.record->sleep = 3;
  for (int step = 1; step <= 3; step++) {
    // Refilled in each pass because the step empties both maps; otherwise the later passes would
    // only look at maps that were empty already.
    p.record->wifiPub["x"] = step;
    p.record->cablePub["y"] = step;
    p.update();
    EXPECT_TRUE(p.record->wifiPub.empty() && p.record->cablePub.empty()) << step;
    EXPECT_TRUE(p.record->firstboot) << "asleep, not booted, in step " << step;
    EXPECT_EQ(p.record->sleep, 3 - step);
  }
  // Three steps took sleep from 3 to 0 without booting, so the fourth is the first to boot.
  p.update();
  EXPECT_FALSE(p.record->firstboot);
  EXPECT_EQ(lines(p), Lines{"no script; acting as network node"});
}

TEST_F(PanelLife, APanelBeingRemovedDoesNothingInItsStep) {
  ControlPanel p = place(10.5, 10.5);
  // A pending send serves as a marker: a step that got as far as clearing sends, which even a
  // sleeping panel does, would have emptied it.
  p.record->wifiPub["x"] = 1;
  p.hentity->state = Removing;
  p.update();
  EXPECT_TRUE(p.record->firstboot);
  EXPECT_EQ(p.record->wifiPub.size(), 1u);
  EXPECT_TRUE(p.log().empty());
  p.hentity->state = Extant;
}

TEST_F(PanelLife, TheStepDropsLinksToWhatIsNoPanelOfItsTypeAnyMore) {
  ControlPanel p = place(10.5, 10.5);
  ControlPanel kept = place(14.5, 10.5);
  ControlPanel gone = place(18.5, 10.5);
  Entity other = build(console, pt(22.5, 10.5));
  p.link(kept);
  p.link(gone);
  p.link(p);  // never to itself
  EXPECT_FALSE(p.record->links.has(idOf(p)));
  // Links that stopped meeting the rule: a destroyed panel, another type, itself.
  Id goneId = idOf(gone);
  surface.destroy(gone);
  // Inserted into the record directly to get past link(), which refuses the panel itself, so that
  // the sweep in update has something to drop.
  p.record->links.insert(idOf(other));
  p.record->links.insert(idOf(p));
  p.update();
  EXPECT_EQ(std::vector<uint32_t>(p.record->links.begin(), p.record->links.end()), std::vector<uint32_t>{idOf(kept)});
  EXPECT_FALSE(p.record->links.has(goneId));
}

TEST_F(PanelLife, ClearingTheScriptOfARunningPanelRemovesItAndLeavesANode) {
  ControlPanel p = place(10.5, 10.5);
  p.update();
  p.record->running = true;  // as if it ran a script
  p.script("");
  // This single step clears running and announces the node again, which is why the node line
  // stands on both sides of the removal.
  p.update();
  EXPECT_EQ(lines(p), (Lines{"no script; acting as network node", "script removed", "no script; acting as network node"}));
  EXPECT_FALSE(p.record->running);
}

TEST_F(PanelLife, ARebootIsLoggedAndHaltsBeforeBooting) {
  ControlPanel p = place(10.5, 10.5);
  p.record->running = true;
  // No script was loaded, so this is no real reference; it only has to be nonzero to show that the
  // reboot sets it to 0.
  p.record->main = 7;
  // Both expected lines are there without an update, so reboot() halts and boots within the call.
  p.reboot();
  EXPECT_EQ(lines(p), (Lines{"reboot", "no script; acting as network node"}));
  EXPECT_FALSE(p.record->running);
  EXPECT_EQ(p.record->main, 0);
}

TEST_F(PanelLife, ChoosingAnotherScriptStartsItsVersionOver) {
  ControlPanel p = place(10.5, 10.5);
  p.record->version = 3;
  p.script("");
  EXPECT_EQ(p.record->version, 3) << "the same name changes nothing";
  p.script("sorter.lua");
  EXPECT_EQ(p.record->version, 0);
  EXPECT_EQ(p.record->script, "sorter.lua");
}

TEST_F(PanelLife, WifiActiveOnlyAfterSendingOnItsNetwork) {
  build(wifi, pt(10.5, 10.5));
  ControlPanel near = place(12.5, 10.5);
  ControlPanel far = place(40.5, 10.5);
  // Called by hand since no whole tick runs here. The tower reaches 10: near is 2 cells away, far
  // is 30.
  surface.rebuildWifi();
  surface.rebuildCables();
  ASSERT_TRUE(near.record->wifiNetwork);
  EXPECT_FALSE(near.wifiActive());
  wifiSend(near, "x", 1);
  wifiSend(far, "x", 1);
  EXPECT_TRUE(near.wifiActive());
  EXPECT_FALSE(far.wifiActive()) << "no network";
  // A panel without links still gets a cable network, one of its own.
  EXPECT_TRUE(far.cableNetwork());
  EXPECT_NE(far.cableNetwork(), near.cableNetwork());
}

}  // namespace
