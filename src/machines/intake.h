#pragma once
// The belts that hand items into a building: the live belts round its shape
// whose deliver point lies inside it, found afresh each call.

#include "world/surface.h"

template <typename F>
void eachBeltDeliveringInto(const Entity& building, F&& f) {
  Shape own = building.shape();
  for (Belt b : building.hsurface->queryBelts(own.grow(fixed(0.5))))
    if (b.hentity->state == Extant && contains(own, b.deliver())) f(b);
}
