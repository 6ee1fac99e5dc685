#pragma once
// Signal links of the control panels: cable lines, the packets that crawl
// along cable and wifi links close in, and the wifi links themselves.

#include <compare>
#include <cstdint>
#include <vector>

#include "foundation/fixed.h"
#include "foundation/vset.h"
#include "geometry/geometry2D.h"
#include "shell/imgui-compat.h"
#include "world/entity.h"

struct Surface;

// Two entity ids, the smaller first, so that a link found from either end
// is one pair; ordered by a, then b.
struct IdPair {
  Id a = 0;
  Id b = 0;

  static constexpr IdPair of(Id x, Id y) noexcept { return x < y ? IdPair{x, y} : IdPair{y, x}; }
  friend constexpr auto operator<=>(const IdPair&, const IdPair&) noexcept = default;
};

// The on/off pattern of packet slots: 1000 entries from a generator seeded
// with 1, the same in every run. Filled on first use by the frame.
const std::vector<bool>& packetPattern();
void fillPacketPattern();
// Whether slot k of the pattern is on; any k wraps round the 1000 slots, so
// links of any length read the pattern.
bool packet(int64_t k);

// Slots of a stream along a link this long: one per 0.1 units, rounded up.
int64_t packetSlots(fixed length);

// Calls put with each lit point of the stream from x to y, whose pattern
// starts at slot start: slot i sits 0.025 + 0.1 i from x and shows pattern
// entry start - i, so the dots move 0.1 units a tick away from x.
template <typename F>
void packetStream(P2 x, P2 y, uint64_t start, F&& put) {
  int64_t n = packetSlots(distance(x, y));
  P2 dir = normalize(y - x);
  for (int64_t i = 0; i < n; i++)
    if (packet(int64_t(start) - i)) put(x + scale(dir, fixed::from_raw_value(1638 + 6554 * i)));
}

// A 1-pixel cable line between two panels.
void drawCable(Entity a, Entity b);
// Both packet streams of a link, one pixel per lit slot.
void drawPackets(Entity a, Entity b, ImU32 color);

// The wifi links to draw: panels to their towers, towers carrying signals
// to their linked towers and active panels. The set is reused frame to frame.
const vset<IdPair>& wifiPairs(const Surface& surface);
void renderEntitiesWifi(const Surface& surface);
