#pragma once
// Reading a script's gui (ControlPanelAPI::scriptGUI): what one read may copy
// out of a script into the game's own memory.

#include <cstddef>

#include <nlohmann/json_fwd.hpp>

#include "foundation/result.h"

// Caps of one gui read, for all of its fields together; going past is a
// script error. An honest gui (a few fields, an item choice listing every
// item) needs a small part of them.
inline constexpr size_t guiFieldsCap = 64;      // entries of gui.fields
inline constexpr size_t guiOptionsCap = 256;    // entries of options tables
inline constexpr size_t guiTextCap = 16 << 10;  // bytes of text

// The gui read failed only because the script offers no usable gui (none,
// or one without a title or description), not for an error of its own.
bool guiAbsent(const Result<nlohmann::json>& gui);
