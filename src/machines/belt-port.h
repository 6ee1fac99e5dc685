#pragma once
// A machine's neighbouring belt as the IO step trades with it. The step runs
// every tick for every machine and neighbour, so a plain belt is answered
// straight from its records, exactly as the entity's item operations answer
// for a belt; any other kind of building goes through those operations.
// The belt-port test runs both on the same belts and compares.

#include <span>

#include "content/game.h"
#include "content/spec.h"
#include "world/surface.h"

struct BeltPort {
  Entity entity;               // the standing neighbour; empty when there is none
  BeltRecord* belt = nullptr;  // its record when the belt is its only item role
  bool splitter = false;       // the spec's splitter flag

  explicit operator bool() const { return entity.hentity.ptr != nullptr; }

  int accepting(Handle<Item> item) const {
    if (!belt) return entity.accepting(item);
    return belt->item ? 0 : 1;
  }
  // What the belt offers: its item once it has waited its delay.
  std::span<const Stack> providing() const {
    if (!belt) return entity.providing();
    if (!belt->item || belt->delay != 0) return {};
    const kvset<Handle<Item>, Stack>& singles = entity.hsurface->game.singleStacks;
    auto it = singles.find(belt->item);
    return it != singles.end() ? std::span<const Stack>(&*it, 1) : std::span<const Stack>();
  }
  // An empty belt takes one of the stack; returns the rest.
  Stack insert(Stack stack) {
    if (!belt) return entity.insert(stack);
    if (stack.empty()) return stack;
    if (!belt->item) {
      belt->item = stack.item;
      belt->offset = fixed();
      belt->delay = beltDelay(entity.hsurface->game.increments.beltSpeed);
      stack.count -= 1;
    }
    return stack.count > 0 ? stack : Stack{};
  }
  // The belt's item, when the stack asks for that very item.
  Stack remove(Stack stack) {
    if (!belt) return entity.remove(stack);
    if (stack.empty() || belt->item != stack.item) return {};
    belt->item = Handle<Item>();
    belt->offset = fixed();
    return {stack.item, 1};
  }
};

// The neighbour of that id when it is live and Extant; empty otherwise.
inline BeltPort beltPort(const Surface& surface, Id id) {
  Entity e = surface.find(id);
  if (!e || e.hentity.ptr->state != Extant) return {};
  const Spec& s = *e.hentity.ptr->spec.ptr;
  BeltPort port{e};
  port.splitter = s.belt.splitter;
  // Roles that the item operations ask before or after the belt's.
  bool onlyBelt = s.belt.has && !s.sink.has && !s.crafter.has && !s.monorailTower.has && !s.warehouse.has;
  if (onlyBelt) port.belt = e.hentity.ptr->beltRecord;
  return port;
}
