#pragma once
// The transport layer under the buildings: cables between linked control
// panels, belts as continuous strips with their animated parts and items,
// splitter gates, launcher wheels and track, and the belt debug overlays.

#include <cstdint>

#include "geometry/geometry2D.h"
#include "shell/imgui-compat.h"
#include "world/entity.h"

struct Surface;
struct BeltRecord;

// One bevelled plate per visible belt segment (a plain box far out, where
// the offset is not applied).
void drawBeltsBase(ImU32 color, P2 offset);
// The squares that close the gaps where a segment hands into the next, for
// the segments whose box overlaps the view.
void drawBeltsJoins(const Surface& surface, const Box& view, ImU32 color, P2 offset);

// How a splitter shows one of its outputs.
enum class Gate {
  Open,     // handing an item over to it now
  Closed,   // allowed, idle
  Blocked,  // not allowed
};
Gate splitterGate(const BeltRecord& splitter, Id output, bool allow);

// The turn of a launcher's wheels at a tick, in whole steps of 12 degrees:
// the tick modulo 30 while it has a catcher, else 0. The left wheel turns by
// -12 degrees a step, the right by +12.
int64_t launcherFrame(uint64_t tick, Id catcher);

void renderEntitiesCables(const Surface& surface);
void renderEntitiesBelts(const Surface& surface, const Box& view);
// The beltsAffected and beltFeeds overlays, when switched on.
void renderBeltDebug(const Surface& surface, Entity hovering);
