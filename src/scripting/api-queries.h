#pragma once
// The script API's answers apart from the scripting state: what a panel's
// script may learn of the buildings beside it, what it may change, and how
// its number arguments become integers.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "foundation/fixed.h"
#include "scripting/control-panel.h"
#include "world/stack.h"

struct Game;

// Truncated toward zero; NaN gives 0 and a number beyond the range its
// nearest bound.
int32_t truncInt32(double v);
int64_t truncInt64(double v);
// Truncated to 64 bits as above, then the low 32 bits kept (ids, colours).
uint32_t truncLow32(double v);

// Live, Extant and beside the panel: the only buildings a script sees.
bool inspectable(const ControlPanel& panel, Id id);
// Each answer is empty (null, nullopt, no stacks, 0) for a building the
// panel may not inspect.
const std::string* entityType(const ControlPanel& panel, Id id);
const char* entityState(const ControlPanel& panel, Id id);
std::optional<fixed> entityProgress(const ControlPanel& panel, Id id);
std::span<const Stack> entityContents(const ControlPanel& panel, Id id);
// A tower's maxShipments; setting keeps it at 0 or more.
int32_t monorailCars(const ControlPanel& panel, Id id);
void setMonorailCars(ControlPanel& panel, Id id, int32_t n);
// How much of the named item a warehouse or a monorail car holds; 0 for a
// name that is no item's.
int warehouseCapacity(const Game& g, const std::string& item);
int monorailCapacity(const Game& g, const std::string& item);
