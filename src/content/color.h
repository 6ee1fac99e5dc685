#pragma once
// Colours written as 0xRRGGBBAA literals, packed for the GUI.

#include <cstdint>

#include <imgui.h>

namespace ImGui {

// Packs 0xRRGGBBAA with its alpha scaled by the style's global alpha. Without
// a GUI context (the headless simulation and its tests) the alpha is kept.
ImU32 ImColorLinear(uint32_t rgba);

}  // namespace ImGui
