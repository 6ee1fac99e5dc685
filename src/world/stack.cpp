/*
 * Finds or withdraws stacks by item; an empty Stack means no match.
 */
#include "world/stack.h"

Stack Stack::find(std::span<const Stack> stacks, Handle<Item> item) {
  if (!item) return {};
  for (const Stack& s : stacks)
    if (s.item == item && s.count > 0) return s;
  return {};
}

Stack Stack::remove(kvset<Handle<Item>, Stack>& bag, Stack want) {
  if (want.empty()) return {};
  auto it = bag.find(want.item);
  if (it == bag.end()) return {};
  if (it->count > want.count) {
    it->count -= want.count;
    return want;
  }
  // Holding 5 and wanting 5 also lands here, leaving no zero-count entry; copied before erase
  // invalidates it.
  Stack taken = *it;
  bag.erase(it);
  return taken;
}
