/*
 * Splits the literal into four bytes, red highest, scales each to 0–1 and lets ImGui repack them.
 */
#include "content/color.h"

namespace ImGui {

ImU32 ImColorLinear(uint32_t rgba) {
  float alpha = GetCurrentContext() ? GetStyle().Alpha : 1.0f;
  auto channel = [&](int shift) { return float((rgba >> shift) & 0xFF) / 255.0f; };
  return ColorConvertFloat4ToU32(ImVec4(channel(24), channel(16), channel(8), channel(0) * alpha));
}

}  // namespace ImGui
