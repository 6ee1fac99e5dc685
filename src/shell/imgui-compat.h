#pragma once
// The one place that bridges the Dear ImGui release we build against (1.86)
// and the newer calls the game is written for. Include this instead of
// <imgui.h> in GUI code; never test the version anywhere else.

#ifndef IMGUI_DEFINE_MATH_OPERATORS
#define IMGUI_DEFINE_MATH_OPERATORS
#endif
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>

// Child windows take no flags of their own before 1.90.
using ImGuiChildFlags = int;
enum : int { ImGuiChildFlags_None = 0 };

namespace ImGui {

// Newer releases give BeginChild separate child flags; ours takes a border bool.
inline bool BeginChild(const char* id, const ImVec2& size, ImGuiChildFlags, ImGuiWindowFlags flags) {
  return BeginChild(id, size, false, flags);
}

// Texture ids are pointers in 1.86; the game carries 64-bit values.
inline ImTextureID ToTextureID(uint64_t id) { return reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(id)); }
inline uint64_t FromTextureID(ImTextureID id) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(id)); }

}  // namespace ImGui
