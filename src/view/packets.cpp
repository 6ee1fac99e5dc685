// Cable lines, packet streams and wifi links.

#include "view/packets.h"

#include "content/game.h"
#include "foundation/rng.h"
#include "foundation/trace.h"
#include "scripting/control-panel.h"
#include "shell/ui.h"
#include "view/projection.h"
#include "view/theme.h"
#include "view/visible.h"
#include "world/surface.h"

namespace {

// Empty means not filled yet: fillPacketPattern tests for that, and packet needs the entries in
// place before it indexes.
std::vector<bool> packets;

}  // namespace

const std::vector<bool>& packetPattern() { return packets; }

void fillPacketPattern() {
  if (!packets.empty()) return;
  TraceGuard _trace;
  packets.resize(1000);
  prng g(1);
  for (size_t i = 0; i < packets.size(); i++) packets[i] = g() % 2 == 1;
}

bool packet(int64_t k) {
  int64_t slot = k % 1000;
  // k is negative for slots further along the link than start: -3 % 1000 is -3 in C++, and adding
  // 1000 reads slot 997.
  if (slot < 0) slot += 1000;
  return packets[size_t(slot)];
}

int64_t packetSlots(fixed length) {
  // A length of 1 is 65536 raw; divided by 6554 it gives raw 655320, which is 9 and a remainder,
  // so 10 slots. Length 0 gives none.
  fixed q = length / fixed::from_raw_value(6554);
  int64_t raw = q.raw_value();
  int64_t whole = raw >> 16;
  return (raw & 0xffff) ? whole + 1 : whole;
}

void drawCable(Entity a, Entity b) {
  ImGui::DrawLine(project(a.hentity->pos), project(b.hentity->pos), theme.color(SpriteColor::ControlPanelCable), 1);
}

namespace {

void drawStream(Entity x, Entity y, ImU32 color) {
  // The tick advances the pattern, and the id offsets it so that different entities can start at
  // different slots. Id 990 at tick 15 starts at 5.
  uint64_t start = (uint64_t(x.hentity->id) + game->tick) % 1000;
  packetStream(x.hentity->pos, y.hentity->pos, start, [color](P2 p) {
    ImVec2 q = project(p);
    ImGui::DrawRectFilled(q, q + ImVec2(1, 1), color, 0);
  });
}

}  // namespace

void drawPackets(Entity a, Entity b, ImU32 color) {
  TraceGuard _trace;
  drawStream(a, b, color);
  drawStream(b, a, color);
}

const vset<IdPair>& wifiPairs(const Surface& surface) {
  static vset<IdPair> pairs;
  // Callers get a reference to this one set, so the next call overwrites what an earlier caller
  // still holds.
  pairs.clear();
  for (const ControlPanel& panel : visibleControlPanels) {
    Entity tower = surface.find(panel.record->tower);
    // Finds links from the panel's end, even when the tower is not among the visible ones; the
    // loop below works from the tower's end, and the set merges a link found twice.
    if (tower && panel.wifiActive()) pairs.insert(IdPair::of(panel.hentity->id, tower.hentity->id));
  }
  for (const WifiTower& tower : visibleWifiTowers) {
    // A tower placed since the last wifi rebuild has no network yet.
    const WifiNetwork* network = tower.record->network.ptr;
    if (!network || network->signals.empty()) continue;
    Id self = tower.hentity->id;
    for (Id other : wifiLinks(surface, self))
      if (extant(surface.find(other))) pairs.insert(IdPair::of(self, other));
    for (Id id : tower.record->panels) {
      Entity e = surface.find(id);
      // The id must resolve to an extant entity with a control panel before controlPanel() is
      // read.
      if (!extant(e) || !e.spec().controlPanel.has) continue;
      if (e.controlPanel().wifiActive()) pairs.insert(IdPair::of(self, id));
    }
  }
  return pairs;
}

void renderEntitiesWifi(const Surface& surface) {
  const vset<IdPair>& pairs = wifiPairs(surface);
  ImU32 color = theme.color(SpriteColor::WifiPacket);
  ImU32 faint = ImGui::Translucent(color, 0.25f);
  for (const IdPair& pair : pairs) {
    Entity a = surface.find(pair.a), b = surface.find(pair.b);
    if (!a || !b) continue;
    if (game->zoom < lodNear)
      drawPackets(a, b, color);
    else
      ImGui::DrawLine(project(a.hentity->pos), project(b.hentity->pos), faint, 1);
  }
}
