// The packet pattern and streams, cable and wifi links, and a wifi tower
// drawn before the wifi rebuild has given it a network.

#include <gtest/gtest.h>

#include <vector>

#include "foundation/rng.h"
#include "machines/wifi-field.h"
#include "machines/wifi-tower.h"
#include "scripting/control-panel.h"
#include "view/packets.h"
#include "view/visible.h"
#include "world-view-fixture.h"

namespace {


struct PacketsTest : WorldViewTest {
  void SetUp() override {
    WorldViewTest::SetUp();
    fillPacketPattern();
  }
  // Lit slots of a stream along +x, as distances from its start; the unit
  // direction may be a raw step long, so each is rounded to 1/16 of a unit.
  static std::vector<long long> lit(fixed length, uint64_t start) {
    std::vector<long long> out;
    packetStream(P2(), P2(length, fixed(0)), start, [&](P2 p) { out.push_back((p.x.raw_value() + 2) / 4 * 4); });
    return out;
  }
};

TEST_F(PacketsTest, ThePatternIsTheOddOutputsOfAGeneratorSeededWithOne) {
  const std::vector<bool>& pattern = packetPattern();
  ASSERT_EQ(pattern.size(), 1000u);
  prng g(1);
  int on = 0;
  for (size_t i = 0; i < 1000; i++) {
    EXPECT_EQ(pattern[i], g() % 2 == 1) << i;
    on += pattern[i];
  }
  EXPECT_GT(on, 400);
  EXPECT_LT(on, 600);
}

TEST_F(PacketsTest, SlotsWrapRoundThePatternBothWays) {
  const std::vector<bool>& pattern = packetPattern();
  const std::pair<int64_t, size_t> cases[] = {{0, 0}, {999, 999}, {1000, 0}, {-1, 999}, {-1000, 0}, {-1001, 999}, {-2500, 500}};
  for (auto [k, slot] : cases) EXPECT_EQ(packet(k), bool(pattern[slot])) << k;
}

TEST_F(PacketsTest, ALinkOfAThirdOfAUnitAndALittleGetsFourSlotsATenthApart) {
  EXPECT_EQ(packetSlots(fixed(0.35)), 4);
  EXPECT_EQ(packetSlots(fixed(0.4)), 4);
  EXPECT_EQ(packetSlots(fixed(0)), 0);
  // A start whose four slots are all lit shows every slot.
  const std::vector<bool>& pattern = packetPattern();
  uint64_t start = 0;
  for (uint64_t s = 3; s < 1000; s++)
    if (pattern[s] && pattern[s - 1] && pattern[s - 2] && pattern[s - 3]) {
      start = s;
      break;
    }
  ASSERT_NE(start, 0u);
  EXPECT_EQ(lit(fixed(0.35), start), (std::vector<long long>{1640, 8192, 14748, 21300}));
}

TEST_F(PacketsTest, AStreamStartingNearSlotZeroReadsTheEndOfThePattern) {
  const std::vector<bool>& pattern = packetPattern();
  // Slots 1, 0, then -1 and -2: the pattern's last entries, not far beyond it.
  std::vector<long long> want;
  const size_t slots[] = {1, 0, 999, 998};
  for (int i = 0; i < 4; i++)
    if (pattern[slots[i]]) want.push_back((1638 + 6554 * i + 2) / 4 * 4);
  EXPECT_EQ(lit(fixed(0.35), 1), want);
}

TEST_F(PacketsTest, TheDotsMoveATenthOfAUnitATickAwayFromTheStart) {
  std::vector<long long> now = lit(fixed(5), 500), next = lit(fixed(5), 501);
  for (long long& x : now) x = x / 6554 + 1;  // the slot one further on
  for (long long& x : next) x = x / 6554;
  std::erase_if(now, [](long long i) { return i >= 50; });
  std::erase_if(next, [](long long i) { return i == 0; });
  EXPECT_EQ(now, next);
}

TEST_F(PacketsTest, AWifiTowerPlacedSinceTheLastRebuildIsSkippedUntilItHasANetwork) {
  Entity tower = place("wifi_tower", 5.5, 5.5);
  ASSERT_FALSE(tower.wifiTower().record->network);
  visibleWifiTowers.push_back(tower.wifiTower());
  EXPECT_NO_THROW(EXPECT_TRUE(wifiPairs(*s).empty()));
  clearVisibleLists();
  // And a whole frame close in, before any tick.
  EXPECT_NO_THROW(s->render());
}

TEST_F(PacketsTest, OnlyTowersCarryingSignalsAndActivePanelsMakeWifiLinks) {
  Entity t1 = place("wifi_tower", 0.5, 0.5), t2 = place("wifi_tower", 6.5, 0.5);
  Entity panel = place("control_panel", 0.5, 3.5);
  g->update();  // the wifi rebuild
  WifiTower a = t1.wifiTower();
  ASSERT_TRUE(a.record->network);
  ASSERT_EQ(wifiLinks(*s, idOf(t1)), std::vector<Id>{idOf(t2)});
  ControlPanel p = panel.controlPanel();
  p.record->tower = idOf(t1);
  a.record->panels.insert(idOf(panel));
  visibleWifiTowers.push_back(a);
  visibleControlPanels.push_back(p);

  EXPECT_TRUE(wifiPairs(*s).empty()) << "no signal, no participant";
  a.record->network->signals["x"] = 1;
  EXPECT_EQ(wifiPairs(*s).span().size(), 1u);
  EXPECT_TRUE(wifiPairs(*s).has(IdPair::of(idOf(t2), idOf(t1))));
  a.record->network->signals.clear();
  p.record->wifiNetwork = a.record->network;
  a.record->network->participants.insert(idOf(panel));
  EXPECT_EQ(wifiPairs(*s).span().size(), 1u) << "the panel's own pair, signals or not";
  EXPECT_TRUE(wifiPairs(*s).has(IdPair::of(idOf(panel), idOf(t1))));
  clearVisibleLists();
}

TEST_F(PacketsTest, WifiLinksArePacketsCloseInAndFaintLinesFarOut) {
  Entity t1 = place("wifi_tower", 0.5, 0.5), t2 = place("wifi_tower", 6.5, 0.5);
  g->update();
  WifiTower a = t1.wifiTower();
  ASSERT_TRUE(a.record->network);
  a.record->network->signals["x"] = 1;
  visibleWifiTowers.push_back(a);
  zoom(400);
  EXPECT_EQ(added([&] { renderEntitiesWifi(*s); }), 4);
  zoom(50);
  // Two streams of 60 slots, each lit slot a 4-vertex pixel.
  int drawn = added([&] { renderEntitiesWifi(*s); });
  EXPECT_EQ(drawn % 4, 0);
  EXPECT_GT(drawn, 4 * 30);
  EXPECT_LT(drawn, 4 * 90);
  clearVisibleLists();
  (void)t2;
}

}  // namespace
