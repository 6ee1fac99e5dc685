#pragma once
// The stored state of belts, splitters, launchers and belt segments. The
// movement, segmenting and cell rules work on these.

#include <cstdint>
#include <vector>

#include "foundation/fixed.h"
#include "foundation/handle.h"
#include "foundation/minivec.h"
#include "foundation/vset.h"
#include "geometry/geometry2D.h"
#include "world/coord.h"
#include "world/entity.h"
#include "world/stack.h"

struct Item;
struct BeltSegment;
struct BeltSplitterRecord;
struct BeltLauncherRecord;

// One cache line to a record: the belt pass reads every belt's each tick.
struct alignas(64) BeltRecord : EntityComponentRecord {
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
  // The throw at that catcher, worked out again whenever the belt pass is
  // built: a building that comes, goes or moves rebuilds the pass, and so
  // does the belt rebuild that picks a new catcher. Never saved.
  Id aimNext = 0;          // the catcher while it stands, else 0
  fixed reach = fixed(1);  // the way to the catcher; one belt without one
};

// A belt: the entity plus its record. The cell rules below hold for every
// belt; splitters and launchers differ only where noted.
struct Belt : Entity {
  Handle<BeltRecord> record;

  using Entity::remove;

  CellCoord cellCoord() const;
  // The neighbour straight ahead and its centre.
  CellCoord deliverCellCoord() const;
  P2 deliver() const;
  // The centre of the cell behind, where the belt takes items from.
  P2 collect() const;
  // Cells that may feed the belt: behind, right, left; only behind for a splitter.
  minivec<CellCoord, 3> feederCells() const;
  // Cells the belt delivers into: ahead; ahead, right, left for a splitter;
  // none for a launcher.
  minivec<CellCoord, 3> feedingCells() const;

  // The standing belts this one takes from, in feeder-cell order, and those
  // it hands into, in feeding-cell order.
  minivec<Id, 3> feeders() const;
  minivec<Id, 3> feeding() const;
  // The belts this one may hand its item to and so hold a claim on: the
  // next of a plain belt; a splitter's outputs and the belt straight ahead
  // its overflow mode looks at (its next is one of them, else 0); a
  // launcher's catcher.
  minivec<Id, 4> claimTargets() const;
  // Gives up every claim it holds: a claim ends with its claimant's
  // removal, move or turn.
  void letGo() const;

  Handle<Item> item() const { return record->item; }
  Handle<BeltSegment> segment() const { return record->segment; }
  // Where the item is drawn: offset units along the way to next, or the
  // belt's own position while next names nothing live.
  P2 payload() const;

  // The belt's item with count 1 when the stack asks for that very item.
  Stack remove(Stack stack);
  // One tick: moves the item on and hands it over when it arrives.
  void update();
};

struct BeltSplitter : Entity {
  Handle<BeltSplitterRecord> record;

  // The filter of each output; empty lets any item through.
  Handle<Item> left() const { return record->left; }
  Handle<Item> straight() const { return record->straight; }
  Handle<Item> right() const { return record->right; }
  // The distinct output filters, straight first, then right, then left.
  minivec<Handle<Item>, 3> filters() const;
  CellCoord rightDeliverCellCoord() const;
  CellCoord leftDeliverCellCoord() const;
  // Whether an allowed output hands items into the box.
  bool deliveringTo(const Box& box) const;
};

struct BeltLauncher : Entity {
  Handle<BeltLauncherRecord> record;
};

// One belt as the belt pass walks it beside its record: the lookup of the
// belt its item goes to, kept while the record's next still names that id.
// Entities are made and destroyed only between passes, and either makes the
// pass again, so a kept lookup never outlives its slot. Small, because the
// pass reads one for every belt that holds an item.
struct BeltStep {
  BeltRecord* nextRecord = nullptr;  // null unless a live belt
  Id id = 0;
  Id nextId = 0;
  bool splitter = false;  // false for a launcher, whose spec may carry both flags
  bool launcher = false;
  bool facesBack = false;  // the belt ahead hands into this belt's cell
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

// The quadrant a belt faces.
Cardinal quadrant(const Entity& e);
// The cell one unit straight ahead of a belt, where a splitter's overflow
// mode looks first: the deliver cell for a quarter turn.
CellCoord aheadCell(const EntityRecord& r);
// The ticks a machine's item waits on a belt before it is offered again:
// the whole part of one cell's travel time when that is two or more.
uint8_t beltDelay(fixed beltSpeed);
