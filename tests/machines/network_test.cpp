#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "content/new-game.h"
#include "world/machine-fixture.h"

namespace {

struct Networks : MachineTest {
  Spec shortTower, longTower;

  Networks() {
    for (Spec* s : {&shortTower, &longTower}) {
      *s = wifiSpec;
      s->wifiTower.has = true;
    }
    shortTower.wifiTower.range = fixed(5);
    longTower.wifiTower.range = fixed(20);
  }

  void TearDown() override {
    surface.indexes.wifiNetworks.clear();
    surface.indexes.cableNetworks.clear();
    MachineTest::TearDown();
  }

  // Towers and panels stand on cell centres, where they align.
  Entity towerAt(Id id, double x, double y, Spec* spec = nullptr) { return make(id, spec ? *spec : wifiSpec, pt(x + 0.5, y + 0.5)); }
  ControlPanel panelAt(Id id, double x, double y) { return make(id, panel, pt(x + 0.5, y + 0.5)).controlPanel(); }

  WifiTowerRecord& towerOf(Id id) { return *surface.find(id).wifiTower().record; }
  bool links(Id a, Id b) {
    std::vector<Id> found = wifiLinks(surface, a);
    return std::find(found.begin(), found.end(), b) != found.end();
  }
  ControlPanelRecord& panelOf(Id id) { return *surface.find(id).controlPanel().record; }

  // What the tick does with the tables between two ticks, rebuilds first.
  void nextTick() {
    if (surface.rebuild.wifi) surface.rebuildWifi();
    if (surface.rebuild.cables) surface.rebuildCables();
    for (WifiNetwork& n : surface.indexes.wifiNetworks) {
      n.signals = n.nextSignals;
      n.nextSignals.clear();
    }
    for (CableNetwork& n : surface.indexes.cableNetworks) {
      n.signals = n.nextSignals;
      n.nextSignals.clear();
    }
    // Each panel's step starts by forgetting its previous sends.
    for (ControlPanelRecord& p : surface.pools.controlPanels.vals()) {
      p.wifiPub.clear();
      p.cablePub.clear();
    }
  }

  std::vector<std::vector<uint32_t>> wifiGroups() {
    std::vector<std::vector<uint32_t>> out;
    for (const WifiNetwork& n : surface.indexes.wifiNetworks) out.emplace_back(n.towers.begin(), n.towers.end());
    return out;
  }
};

using Groups = std::vector<std::vector<uint32_t>>;

TEST_F(Networks, TowersLinkOnlyStrictlyWithinEachOthersReach) {
  struct Case {
    fixed range;  // of both towers
    int apart;
    bool linked;
  };
  // The reach is the range and a tenth: 9.9 reaches exactly 10.
  const fixed reachesTen = fixed::from_raw_value(10 * 65536 - 6554);
  const Case cases[] = {
      {reachesTen, 10, false},
      {reachesTen + fixed::from_raw_value(1), 10, true},
      {fixed(10), 11, false},
      {fixed(10), 10, true},
  };
  for (Case c : cases) {
    wifiSpec.wifiTower.range = c.range;
    towerAt(10, 0, 0);
    towerAt(11, c.apart, 0);
    surface.rebuildWifi();
    EXPECT_EQ(links(10, 11), c.linked) << c.apart;
    EXPECT_EQ(surface.indexes.wifiNetworks.size(), c.linked ? 1u : 2u) << c.apart;
    TearDown();
  }
}

TEST_F(Networks, BothTowersMustReachTheOther) {
  towerAt(10, 0, 0, &longTower);
  towerAt(11, 15, 0, &shortTower);
  surface.rebuildWifi();
  EXPECT_EQ(wifiGroups(), (Groups{{10}, {11}}));
  EXPECT_TRUE(wifiLinks(surface, 10).empty());
}

TEST_F(Networks, ChainsOfTowersMakeOneNetwork) {
  towerAt(10, 0, 0);
  towerAt(12, 8, 0);
  towerAt(11, 16, 0);
  towerAt(13, 100, 0);
  surface.rebuild.wifi = true;
  surface.rebuildWifi();
  EXPECT_FALSE(surface.rebuild.wifi);
  EXPECT_EQ(wifiGroups(), (Groups{{10, 11, 12}, {13}}));
  EXPECT_FALSE(links(10, 11));
  for (Id id : {10, 11, 12}) EXPECT_EQ(towerOf(id).network, Handle<WifiNetwork>(&surface.indexes.wifiNetworks[0]));
}

TEST_F(Networks, PanelsJoinTheNearestCoveringTower) {
  towerAt(10, 0, 0);
  towerAt(11, 12, 0);  // out of reach of the first
  ControlPanel near11 = panelAt(20, 7, 0);
  ControlPanel even = panelAt(21, 6, 0);
  ControlPanel outside = panelAt(22, 6, 40);
  surface.rebuildWifi();
  WifiNetwork& first = surface.indexes.wifiNetworks[0];
  WifiNetwork& second = surface.indexes.wifiNetworks[1];
  EXPECT_EQ(near11.record->tower, 11u);
  EXPECT_EQ(near11.record->wifiNetwork, Handle<WifiNetwork>(&second));
  // Equally far from both: the lower id.
  EXPECT_EQ(even.record->tower, 10u);
  EXPECT_EQ(even.record->wifiNetwork, Handle<WifiNetwork>(&first));
  EXPECT_FALSE(outside.record->wifiNetwork);
  EXPECT_EQ(outside.record->tower, 0u);
  EXPECT_EQ(std::vector<uint32_t>(first.panels.begin(), first.panels.end()), std::vector<uint32_t>{21});
  EXPECT_EQ(std::vector<uint32_t>(towerOf(11).panels.begin(), towerOf(11).panels.end()), std::vector<uint32_t>{20});
}

TEST_F(Networks, LosingTheMiddleTowerSplitsTheNetwork) {
  towerAt(10, 0, 0);
  Entity middle = towerAt(11, 8, 0);
  towerAt(12, 16, 0);
  ControlPanel onMiddle = panelAt(20, 9, 0);
  ControlPanel alone = panelAt(21, 8, 8);
  surface.rebuildWifi();
  ASSERT_EQ(wifiGroups(), (Groups{{10, 11, 12}}));
  EXPECT_EQ(onMiddle.record->tower, 11u);

  middle.remove();
  surface.rebuildWifi();
  EXPECT_EQ(wifiGroups(), (Groups{{10}, {12}}));
  EXPECT_EQ(onMiddle.record->tower, 12u);
  EXPECT_EQ(onMiddle.record->wifiNetwork, Handle<WifiNetwork>(&surface.indexes.wifiNetworks[1]));
  // Out of reach of both ends: no wifi. The tower on its way out keeps no
  // handle to a network that is gone.
  EXPECT_FALSE(alone.record->wifiNetwork);
  EXPECT_FALSE(middle.wifiTower().record->network);
  EXPECT_TRUE(middle.wifiTower().record->panels.empty());
}

TEST_F(Networks, WifiSignalsAddUpAndLastOneTick) {
  towerAt(10, 0, 0);
  ControlPanel a = panelAt(20, 2, 0);
  ControlPanel b = panelAt(21, -2, 0);
  surface.rebuildWifi();
  wifiSend(a, "x", 5);
  wifiSend(b, "x", 7);
  EXPECT_EQ(wifiRecv(a, "x"), 0);  // not before the next tick
  EXPECT_EQ(surface.indexes.wifiNetworks[0].participants.size(), 2u);
  nextTick();
  EXPECT_EQ(wifiRecv(a, "x"), 12);
  EXPECT_EQ(wifiRecv(b, "x"), 12);
  EXPECT_EQ(wifiRecv(b, "y"), 0);
  nextTick();
  EXPECT_EQ(wifiRecv(a, "x"), 0);
  // Sums beyond 32 bits wrap round.
  wifiSend(a, "big", INT32_MAX);
  wifiSend(b, "big", 2);
  nextTick();
  EXPECT_EQ(wifiRecv(a, "big"), INT32_MIN + 1);
}

TEST_F(Networks, ARebuildKeepsTheSendsOfItsTick) {
  towerAt(10, 0, 0);
  ControlPanel a = panelAt(20, 2, 0);
  ControlPanel far = panelAt(21, 40, 0);  // no tower near yet
  surface.rebuildWifi();
  wifiSend(a, "x", 5);
  wifiSend(far, "x", 3);
  EXPECT_EQ(wifiRecv(far, "x"), 0);
  // A tower placed during the tick flags a rebuild that runs before the
  // next tick reads: the sends of both panels survive it.
  towerAt(11, 8, 0);
  towerAt(12, 16, 0);
  towerAt(13, 24, 0);
  towerAt(14, 32, 0);
  surface.rebuild.wifi = true;
  nextTick();
  EXPECT_EQ(wifiRecv(a, "x"), 8);
  EXPECT_EQ(wifiRecv(far, "x"), 8);
}

TEST_F(Networks, ANetworklessPanelKeepsItsSendsToItself) {
  ControlPanel a = panelAt(20, 0, 0);
  surface.rebuildWifi();
  wifiSend(a, "x", 4);
  wifiSend(a, "x", 1);
  EXPECT_EQ(a.record->wifiPub.at("x"), 5);
  nextTick();
  EXPECT_EQ(wifiRecv(a, "x"), 0);
}

TEST_F(Networks, CablesJoinLinkedPanels) {
  ControlPanel a = panelAt(20, 0, 0);
  ControlPanel b = panelAt(21, 5, 0);
  ControlPanel c = panelAt(22, 10, 0);
  ControlPanel d = panelAt(23, 20, 0);
  a.record->links.insert(21);
  b.record->links.insert(20);
  b.record->links.insert(22);
  c.record->links.insert(21);
  d.record->links.insert(99);  // a panel since removed
  surface.rebuild.cables = true;
  surface.rebuildCables();
  EXPECT_FALSE(surface.rebuild.cables);
  ASSERT_EQ(surface.indexes.cableNetworks.size(), 2u);
  const CableNetwork& joined = surface.indexes.cableNetworks[0];
  EXPECT_EQ(std::vector<uint32_t>(joined.panels.begin(), joined.panels.end()), (std::vector<uint32_t>{20, 21, 22}));
  EXPECT_EQ(c.record->cableNetwork, Handle<CableNetwork>(&surface.indexes.cableNetworks[0]));
  EXPECT_EQ(d.record->cableNetwork, Handle<CableNetwork>(&surface.indexes.cableNetworks[1]));

  cableSend(a, "n", 2);
  cableSend(c, "n", 3);
  cableSend(d, "n", 10);
  nextTick();
  EXPECT_EQ(cableRecv(b, "n"), 5);
  // Alone on its own network, it hears itself.
  EXPECT_EQ(cableRecv(d, "n"), 10);
}

TEST_F(Networks, ACableRebuildKeepsTheSendsOfItsTick) {
  ControlPanel a = panelAt(20, 0, 0);
  ControlPanel b = panelAt(21, 5, 0);
  surface.rebuildCables();
  cableSend(a, "n", 2);
  // Linked during the tick: the rebuild before the next tick carries the send.
  a.record->links.insert(21);
  b.record->links.insert(20);
  surface.rebuild.cables = true;
  nextTick();
  EXPECT_EQ(cableRecv(b, "n"), 2);
}

// A rebuild makes its networks in the places of the old ones: none may keep
// what the old one there had summed or held.
TEST_F(Networks, ACableRebuildStartsEachNetworkAfresh) {
  ControlPanel a = panelAt(20, 0, 0);
  ControlPanel b = panelAt(21, 5, 0);
  ControlPanel c = panelAt(22, 10, 0);
  surface.rebuildCables();
  ASSERT_EQ(surface.indexes.cableNetworks.size(), 3u);
  cableSend(a, "n", 2);
  cableSend(b, "n", 3);
  cableSend(c, "m", 4);
  nextTick();
  cableSend(a, "n", 2);
  cableSend(b, "n", 3);
  cableSend(c, "m", 4);
  a.record->links.insert(21);
  b.record->links.insert(20);
  surface.rebuild.cables = true;
  nextTick();
  ASSERT_EQ(surface.indexes.cableNetworks.size(), 2u);
  EXPECT_EQ(cableRecv(a, "n"), 5);
  EXPECT_EQ(cableRecv(c, "n"), 0);
  EXPECT_EQ(cableRecv(c, "m"), 4);
  const CableNetwork& alone = surface.indexes.cableNetworks[1];
  EXPECT_EQ(std::vector<uint32_t>(alone.panels.begin(), alone.panels.end()), std::vector<uint32_t>{22});
  EXPECT_EQ(alone.signals.size(), 1u);
}

// Through the game's own ticks, with the built-in tower and panel: a send of
// one tick is heard in the next one only, also across a rebuild between them.
TEST(NetworkTick, SignalsReachTheScriptsOfTheNextTick) {
  Game& g = newGame();
  Surface& s = g.surface;
  const Spec& towerSpec = *g.specs.find("wifi_tower");
  const Spec& panelSpec = *g.specs.find("control_panel");
  auto put = [&](const Spec& spec, int x) {
    Entity e = s.create(spec);
    e.move(pt(x + 0.5, 20.5), fixed(0));
    return e;
  };
  put(towerSpec, 20);
  ControlPanel sender = put(panelSpec, 22).controlPanel();
  ControlPanel hearer = put(panelSpec, 18).controlPanel();

  int tick = 0;
  std::vector<int> heard;
  s.hooks.jobA = [&] {
    heard.push_back(wifiRecv(hearer, "x"));
    // A panel's step begins by forgetting what it sent the step before.
    sender.record->wifiPub.clear();
    if (tick == 1) wifiSend(sender, "x", 5);
  };
  for (tick = 1; tick <= 3; tick++) {
    g.update();
    // Between ticks 1 and 2 a far tower flags a wifi rebuild.
    if (tick == 1) put(towerSpec, 200);
  }
  EXPECT_EQ(heard, (std::vector<int>{0, 5, 0}));
  EXPECT_EQ(s.indexes.wifiNetworks.size(), 2u);
}

}  // namespace
