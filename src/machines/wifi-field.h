#pragma once
// Where the wifi towers and the panels among them stand, in square buckets,
// so that what lies within a tower's reach is found without testing every
// tower: a load links each tower to the towers round it, and a later
// rebuild relinks only what stood or stands in reach of what changed.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "foundation/handle.h"
#include "geometry/geometry2D.h"
#include "machines/network.h"

struct WifiTowerRecord;
struct ControlPanelRecord;
struct Surface;

// A tower as last linked: its place, and the centre and radius of the open
// disc it reaches.
struct WifiSite {
  uint32_t id = 0;
  P2 pos, centre;
  fixed reach;
  WifiTowerRecord* record = nullptr;
  uint32_t slot = 0;  // its place among the towers of a rebuild from nothing

  bool reaches(P2 p) const;
};

struct PanelSite {
  uint32_t id = 0;
  P2 pos;
};

struct WifiField {
  // The towers and panels standing at the last rebuild, by bucket of place.
  std::unordered_map<uint64_t, std::vector<WifiSite>> towers;
  std::unordered_map<uint64_t, std::vector<PanelSite>> panels;
  struct Tower {
    P2 pos;
    WifiTowerRecord* record = nullptr;
    Handle<WifiNetwork> network;
  };
  struct Panel {
    P2 pos;
    ControlPanelRecord* record = nullptr;
    uint32_t tower = 0;
  };
  std::unordered_map<uint32_t, Tower> towerAt;
  std::unordered_map<uint32_t, Panel> panelAt;
  fixed widest;  // the farthest any tower reached beyond its place
  // Buckets are 2^(shift - 16) units square, chosen by a rebuild from
  // nothing so that a bucket holds a few towers.
  int shift = 16 + 3;
  // The deque as the last rebuild left it: one emptied or refilled since
  // holds networks this field knows nothing of.
  size_t networks = 0;
  const WifiNetwork* first = nullptr;
  uint64_t pairTests = 0;  // towers tested against a reach, for tests
};

// The links, networks and panels' towers of every tower and panel standing,
// from nothing, as a load makes them.
void wifiFromScratch(Surface& s);
// The same from the last rebuild's, relinking only round the towers and
// panels that changed since: placed, moved, removed or marked for removal.
void wifiStep(Surface& s);
