#pragma once
// A count of one kind of item: the unit of costs, deliveries, stores and
// recipe inputs and outputs. Keyed by its item in item bags.

#include "foundation/handle.h"

struct Item;

struct Stack {
  Handle<Item> item;
  int count = 0;
};
