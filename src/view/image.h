#pragma once
// A picture file decoded into RGBA pixels, and the GPU texture made from it.
// Move-only: the texture belongs to exactly one Image, which deletes it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/kvpool.h"

struct Image {
  bool ok = false;          // the last load succeeded
  nlohmann::json info;      // metadata; null for pictures read from files
  std::filesystem::path path;
  std::string _name;        // the file name without its last extension
  size_t _width = 0;
  size_t _height = 0;
  uint64_t texture = 0;     // 0 = none
  std::vector<uint32_t> buffer;  // rows top to bottom, bytes R, G, B, A

  Image() = default;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  Image(Image&& other) noexcept;
  Image& operator=(Image&& other) noexcept;
  // Deletes the texture; images die with their Game, while the GL context lives.
  ~Image();

  // Decodes a four-channel picture; a missing or undecodable file, or one
  // without alpha, leaves ok false and says "failed to load:" on standard
  // output, a success says "loaded image:".
  void load(const std::filesystem::path& file);
  // Makes the texture from the pixels when there is none yet.
  void makeTexture();
};

// The loaded pictures by file name; looking a name up makes an empty record.
extern kvpool<std::string, Image> images;
