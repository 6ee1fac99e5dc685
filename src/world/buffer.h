#pragma once
// Machine item buffers: bags of stacks with the reservations against them.

#include <vector>

#include "foundation/kvset.h"
#include "world/entity.h"
#include "world/stack.h"

// Items reserved against another entity.
struct Claim {
  Id eid = 0;
  Stack stack;
};

// The buffer of crafters and monorail towers. The view bags are derived from
// the other five; whoever changes those recomputes the view before reading it.
struct InputOutput {
  kvset<Handle<Item>, Stack> inputs;
  kvset<Handle<Item>, Stack> outputs;
  kvset<Handle<Item>, Stack> levels;  // how much of each item is wanted
  std::vector<Claim> promised;        // on their way in
  std::vector<Claim> claimed;         // outputs reserved by a taker
  struct View {
    kvset<Handle<Item>, Stack> providing;
    kvset<Handle<Item>, Stack> requesting;
    kvset<Handle<Item>, Stack> containing;
  } view;

  // Recomputes the three views from the other five containers.
  void regen();
};

// The smaller buffer of a sink.
struct InputOnly {
  kvset<Handle<Item>, Stack> inputs;
  kvset<Handle<Item>, Stack> levels;
  std::vector<Claim> promised;
  struct View {
    kvset<Handle<Item>, Stack> requesting;
  } view;

  // Recomputes requesting: levels less promised less inputs, above 0 only.
  void regen();
};
