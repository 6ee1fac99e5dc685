#pragma once
// A count of one kind of item: the unit of costs, deliveries, stores and
// recipe inputs and outputs. Keyed by its item in item bags.

#include <span>

#include "foundation/handle.h"
#include "foundation/kvset.h"

struct Item;

struct Stack {
  Handle<Item> item;
  int count = 0;

  // No item, or nothing of it.
  bool empty() const { return !item || count <= 0; }

  // The first stack of the item with a positive count; empty when there is
  // none or the item is empty.
  static Stack find(std::span<const Stack> stacks, Handle<Item> item);
  // Takes up to want's count of its item out of the bag, erasing the entry
  // when that empties it; returns what was taken.
  static Stack remove(kvset<Handle<Item>, Stack>& bag, Stack want);
};
