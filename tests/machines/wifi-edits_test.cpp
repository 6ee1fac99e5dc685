// Wifi towers and panels placed, moved and removed at random, several edits
// between ticks: after every wifi rebuild the towers' links and panels, the
// panels' towers and the networks with their order, senders and sums are
// what the plain pairwise rules make of the world from nothing, and a save
// loaded at random steps holds the same. ./test.sh runs a short loop;
// TALLOWFERN_EDIT_STEPS and TALLOWFERN_EDIT_SEED run a longer one.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "content/game.h"
#include "content/spec.h"
#include "edit-run.h"
#include "foundation/rng.h"
#include "persistence/save-folder.h"
#include "wifi-reference.h"
#include "world/surface.h"

namespace {

using wifiReference::Lines;

// Reports the first few lines that differ; true when none does.
bool expectSame(const Lines& have, const Lines& want, const std::string& when) {
  int reported = 0;
  for (const auto& [key, line] : want) {
    auto it = have.find(key);
    std::string got = it == have.end() ? "missing" : it->second;
    if (got != line && reported++ < 5) ADD_FAILURE() << when << ": " << key << "\n  have " << got << "\n  want " << line;
  }
  for (const auto& [key, line] : have)
    if (!want.count(key) && reported++ < 5) ADD_FAILURE() << when << ": " << key << " not expected: " << line;
  return reported == 0;
}

struct WifiEdits : SaveFolder {
  // The ground: clear of the hub, wide enough for several networks of
  // towers of a short range.
  static constexpr int lo = 12, hi = 64;
  int range = 9;
  prng rng{1};
  std::vector<Id> placed;

  Surface& s() { return game->surface; }

  void shortRange(Game& g) { const_cast<Spec&>(g.getSpec("wifi_tower")).wifiTower.range = fixed(range); }

  void SetUp() override {
    SaveFolder::SetUp();
    shortRange(smallGame(96, 0));
    game->create();
    while (!s().chunkJobs.empty()) game->update();
  }

  // Packed: towers edge to edge in a block, where a placement joins many
  // and a removal splits none, and a row of them each in reach of the next
  // alone, where a removal splits the row.
  bool packed = false;
  // Bridged: three such blocks in a row, each out of the next one's reach
  // but for towers in the gap between them, which reach both: a removal
  // splits packed blocks apart.
  bool bridged = false;

  // A place on the ground, on either side of the hub, now and then off
  // the cell grid; or in the packed block or row, or a block or gap.
  P2 somewhere() {
    if (bridged) {
      const int block = int(choose(rng, 3)), y = 20 + 2 * int(choose(rng, 5));
      if (choose(rng, 3) == 0) return P2{fixed(-41 + 50 * int(choose(rng, 2)) + int(choose(rng, 5)) - 2), fixed(24)};
      return P2{fixed(-70 + 50 * block + 2 * int(choose(rng, 5))), fixed(y)};
    }
    if (packed && choose(rng, 2))
      return P2{fixed(lo + 2 * int(choose(rng, 8))), fixed(lo + 2 * int(choose(rng, 8)))};
    if (packed) return P2{fixed(lo + (range - 1) * int(choose(rng, 7))), fixed(-lo)};
    auto coord = [&] {
      int v = lo + int(choose(rng, hi - lo));
      return choose(rng, 2) ? v : -v;
    };
    P2 p{fixed(coord()), fixed(coord())};
    if (choose(rng, 4) == 0) p = p + P2(fixed::from_raw_value(int64_t(choose(rng, 65536))), fixed(0));
    return p;
  }

  // Whether e stands on another building, which no save may hold.
  bool crowded(Entity e) {
    for (Entity other : s().queryEntities(e.shape()))
      if (other.hentity->id != e.hentity->id) return true;
    return false;
  }

  void edit() {
    uint64_t what = choose(rng, 10);
    if (what < 5 || placed.empty()) {
      Entity e = s().create(game->getSpec(choose(rng, 2) ? "wifi_tower" : "control_panel"));
      e.move(somewhere(), fixed(0));
      if (crowded(e))
        s().destroy(e);
      else
        placed.push_back(e.hentity->id);
      return;
    }
    size_t k = choose(rng, placed.size());
    Entity e = s().find(placed[k]);
    if (!e || e.hentity->state != Extant) {
      placed.erase(placed.begin() + long(k));
      return;
    }
    if (what < 7) {
      P2 was = e.hentity->pos;
      e.move(choose(rng, 3) ? was + P2(fixed(int(choose(rng, 9)) - 4), fixed(int(choose(rng, 9)) - 4)) : somewhere(),
             fixed(0));
      if (crowded(e)) e.move(was, fixed(0));
    } else {
      e.remove();
    }
  }

  // Some panels send, as their steps do: each standing one forgets what it
  // sent before, and a third of them send, into their networks as they
  // stand and into their own records, which rebuilds carry into the
  // networks they join.
  void send() {
    for (auto [id, p] : s().pools.controlPanels.each()) {
      if (!wifiReference::standing(s(), id)) continue;
      p.wifiPub.clear();
      if (choose(rng, 3) != 0) continue;
      ControlPanel panel = s().find(id).controlPanel();
      wifiSend(panel, choose(rng, 2) ? "a" : "b", int(choose(rng, 5)) - 2);
    }
  }

  // After each wifi rebuild of a tick, the world against the plain rules.
  int checks = 0;
  bool rebuilding = false;
  std::string when;
  void watch() {
    s().hooks.phase = [this](std::string_view phase) {
      if (phase == "rebuildWifi") rebuilding = s().rebuild.wifi;
      if (phase != "rebuildCables" || !rebuilding) return;
      rebuilding = false;
      checks++;
      expectSame(wifiReference::held(s()), wifiReference::fromScratch(s()), when);
      expectSame(wifiReference::neighbours(s(), false), wifiReference::neighbours(s(), true), when);
    };
  }

  // The game saved and loaded: the loaded world holds what the plain rules
  // make of it, and the same as the world saved.
  void loadAndCompare() {
    s().hooks.phase = nullptr;
    ::testing::internal::CaptureStdout();
    bool saved = !game->save().empty();
    std::string said = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(saved) << said;
    Lines before = wifiReference::fromScratch(s());
    std::unique_ptr<Game> original = std::move(game);
    shortRange(smallGame(96, 0));
    ::testing::internal::CaptureStdout();
    bool ok = game->load();
    said = ::testing::internal::GetCapturedStdout();
    std::unique_ptr<Game> loaded = std::move(game);
    game = std::move(original);
    ASSERT_TRUE(ok) << said;
    Surface& l = loaded->surface;
    // Sends are not saved: a load's networks start without them.
    Lines want = before;
    for (auto& [key, line] : want)
      if (key.starts_with("network ")) line = line.substr(0, line.find(" senders ")) + " senders [ ] sums";
    expectSame(wifiReference::held(l), want, when + " loaded");
    expectSame(wifiReference::held(l), wifiReference::fromScratch(l), when + " loaded, against its own");
    watch();
  }
};

// What a run of edits saw.
struct Tally {
  int loads = 0;
  size_t most = 0;  // networks at once
  size_t towers = 0;  // towers at once
  int splits = 0;   // ticks after which more networks stood on no more towers
};

Tally editRun(WifiEdits& t, EditRun& run) {
  t.rng = run.rng;
  const int steps = run.steps;
  t.watch();
  Tally out;
  int tickNo = 0;
  for (int step = 0; step < steps;) {
    bool loadHere = false;
    for (int n = 1 + int(choose(t.rng, 6)); n > 0 && step < steps; n--, step++) {
      t.edit();
      loadHere = loadHere || run.loadsAfter(step);
    }
    t.send();
    t.when = "tick " + std::to_string(++tickNo);
    const size_t networks = t.s().indexes.wifiNetworks.size(), towers = t.s().pools.wifiTowers.size();
    game->update();
    out.most = std::max(out.most, t.s().indexes.wifiNetworks.size());
    out.towers = std::max(out.towers, t.s().pools.wifiTowers.size());
    if (t.s().indexes.wifiNetworks.size() > networks && t.s().pools.wifiTowers.size() <= towers) out.splits++;
    if (t.HasFailure()) break;
    if (loadHere) {
      t.loadAndCompare();
      out.loads++;
      if (t.HasFailure()) break;
    }
  }
  t.s().hooks.phase = nullptr;
  EXPECT_GT(t.checks, steps / 4);
  EXPECT_GE(out.loads, 2);
  return out;
}

TEST_F(WifiEdits, AfterAnyEditTheNetworksAreWhatARebuildFromNothingMakes) {
  EditRun run(69, 1500, 600);
  Tally seen = editRun(*this, run);
  // Enough towers and panels came and went for several networks at once.
  EXPECT_GT(seen.most, 5u);
  EXPECT_GT(s().pools.wifiTowers.size(), 20u);
}

TEST_F(WifiEdits, PackedBlocksMergeAndRowsSplitAsARebuildFromNothingMakesThem) {
  packed = true;
  EditRun run(7, 1500, 600);
  Tally seen = editRun(*this, run);
  EXPECT_GT(seen.most, 3u);
  EXPECT_GT(seen.splits, 10);
  EXPECT_GT(seen.towers, 20u);
}

TEST_F(WifiEdits, BridgesBetweenPackedBlocksSplitThemAsARebuildFromNothingMakesThem) {
  // A reach several buckets wide, so that a search crosses cells of many.
  bridged = true;
  range = 36;
  shortRange(*game);
  EditRun run(11, 1500, 600);
  Tally seen = editRun(*this, run);
  EXPECT_GT(seen.splits, 10);
  EXPECT_GT(seen.towers, 20u);
}

}  // namespace
