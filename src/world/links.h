#pragma once
// Upkeep of the links between towers and between panels.

#include "world/entity.h"

struct Surface;

// Takes an id out of every tower's and panel's links, so that a later
// building given the same id inherits no rail or cable; flags the rebuilds.
void forgetLinks(Surface& surface, Id id);
