#pragma once
// Where the wifi towers and the panels among them stand, in square buckets,
// so that what lies within a tower's reach is found without testing every
// tower: a load groups the towers into networks bucket by bucket, and a
// later rebuild regroups only round what changed. A packed field has more
// pairs of towers in reach than any list could hold in time, so the links
// are not kept: they are found from the buckets when asked for.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "foundation/handle.h"
#include "geometry/geometry2D.h"
#include "machines/network.h"

struct WifiTowerRecord;
struct ControlPanelRecord;
struct Surface;

// A tower as last placed in the field: its place, and the centre and radius
// of the open disc it reaches.
struct WifiSite {
  uint32_t id = 0;
  P2 pos, centre;
  fixed reach;
  WifiTowerRecord* record = nullptr;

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
    WifiNetwork* network = nullptr;  // the network whose panels list it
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
  // Panels entered among a network's participants since the last rebuild,
  // and those still there: a rebuild keeps only those that sent in their
  // latest step.
  std::vector<uint32_t> heard;
  uint64_t pairTests = 0;  // towers tested against a reach, for tests
  // The work (towers and cells taken in, pairs tested) a search for where
  // a network came apart may take before the network is grouped afresh
  // instead; tests set it low to take that way.
  uint64_t searchTests = uint64_t(1) << 22;
};

// The networks and panels' towers of every tower and panel standing, from
// nothing, as a load makes them.
void wifiFromScratch(Surface& s);
// The same from the last rebuild's, regrouping only round the towers and
// panels that changed since: made, placed, moved, removed or marked for
// removal.
void wifiStep(Surface& s);
// The towers in mutual reach of the tower as the last rebuild found it, in
// ascending id; none for a tower it did not find standing.
std::vector<uint32_t> wifiLinks(const Surface& s, uint32_t tower);
