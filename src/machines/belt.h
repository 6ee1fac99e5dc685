#pragma once
// The stored state of belts, splitters, launchers and belt segments. The
// movement, segmenting and cell rules work on these.

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/fixed.h"
#include "foundation/handle.h"
#include "foundation/vset.h"
#include "geometry/geometry2D.h"
#include "world/entity.h"

struct Item;
struct BeltSegment;
struct BeltSplitterRecord;
struct BeltLauncherRecord;

struct BeltRecord : EntityComponentRecord {
  Handle<Item> item;          // the one item on the belt; empty when none
  Handle<BeltSegment> segment;  // empty until the rebuild places the belt
  fixed offset;               // travel from this belt's centre towards next's
  Id next = 0;                // where the item goes next
  Id feeder = 0;              // the upstream belt holding the claim to deliver here
  uint8_t delay = 0;          // ticks before a machine's item is offered back
  // Which one is valid follows from the spec's splitter or launcher flag.
  union {
    BeltSplitterRecord* beltSplitterRecord = nullptr;
    BeltLauncherRecord* beltLauncherRecord;
  };
};

struct BeltSplitterRecord : EntityComponentRecord {
  enum Mode : uint32_t {
    RoundRobin = 0,
    Overflow = 1,
  };

  Mode mode = RoundRobin;
  int robin = 0;
  // Output filters; empty lets any item through.
  Handle<Item> left;
  Handle<Item> straight;
  Handle<Item> right;
  // The belts standing in the three deliver cells.
  Id leftId = 0;
  Id straightId = 0;
  Id rightId = 0;
  bool leftAllow = false;
  bool straightAllow = false;
  bool rightAllow = false;
};

struct BeltLauncherRecord : EntityComponentRecord {
  Id catcher = 0;
};

// A run of belts moved together, head (most downstream) first.
struct BeltSegment {
  vset<Handle<BeltSegment>> feeding;
  vset<Handle<BeltSegment>> feeders;
  std::vector<Id> ids;
  bool done = false;
  bool cycle = false;  // entered the order to break a loop
  Box box;
};

// Per-cell scratch of the belt rebuild.
struct BeltScratch {
  bool pending = false;
  std::array<Id, 3> feeders{};
};
