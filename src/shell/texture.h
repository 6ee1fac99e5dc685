#pragma once
// OpenGL textures for every picture the program shows. Main thread only,
// with the window's context current.

#include <cstdint>
#include <span>

// An RGBA texture (bytes red, green, blue, alpha in each word), repeating at
// its edges and filtered linearly; returns its GL name as a texture id.
uint64_t textureCreate(uint64_t width, uint64_t height, std::span<const uint32_t> pixels);
// Deletes the texture named by the id's low 32 bits; nothing without a current context.
void textureDelete(uint64_t id);
// Switches the texture to nearest filtering, for pixel-exact pictures.
void textureNearest(uint64_t id);
