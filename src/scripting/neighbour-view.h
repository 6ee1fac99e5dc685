#pragma once
// What panels' scripts read of the belts and monorail towers beside them.
// The belt pass and the monorail job change those buildings while the
// panels run, so the tick takes this view before its parallel part and
// scripts read it instead; their changes to towers wait in it until the
// parallel part is over. Derived, not saved.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "world/entity.h"
#include "world/stack.h"

struct Surface;

struct NeighbourView {
  struct Seen {
    Id id = 0;
    bool occupied = false;     // a tower holds a car
    int32_t maxShipments = 0;  // a tower's, with the scripts' changes
    uint32_t first = 0;        // its contents: stacks[first, first + count)
    uint32_t count = 0;
  };
  std::vector<Seen> seen;  // ascending id
  std::vector<Stack> stacks;
  std::vector<std::pair<Id, int32_t>> shipments;  // towers' maxShipments set by scripts, in order
  std::vector<Id> scratch;
  bool taken = false;  // between take and apply: the tick's parallel part

  // The belts and towers beside the panels that have a script.
  void take(Surface& s);
  // A building of the view; null when the view does not hold it (as
  // between ticks, when scripts read the world itself).
  const Seen* find(Id id) const;
  std::span<const Stack> contents(const Seen& seen) const;
  // During the tick, queues the change to the tower (a tower of the view
  // shows it at once); between ticks the tower changes at once.
  void setMaxShipments(Surface& s, Id id, int32_t n);
  // Makes the queued changes in order and empties the view.
  void apply(Surface& s);
};
