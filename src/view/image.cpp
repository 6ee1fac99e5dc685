// Image loading through stb_image, and the image's texture.

#include "view/image.h"

#include <cstring>
#include <iostream>
#include <utility>

#include <stb/stb_image.h>

#include "shell/texture.h"

// Turns picture files into CPU pixels and then GPU textures in two separate steps. load fills the
// buffer and the size but leaves the texture alone, and makeTexture creates one from what load
// left. A move hands the texture on, so it is deleted once.
kvpool<std::string, Image> images;

Image::Image(Image&& other) noexcept { *this = std::move(other); }

Image& Image::operator=(Image&& other) noexcept {
  if (this == &other) return *this;
  if (texture) textureDelete(texture);
  ok = other.ok;
  info = std::move(other.info);
  path = std::move(other.path);
  _name = std::move(other._name);
  _width = other._width;
  _height = other._height;
  // Zeroing the source's handle keeps its destructor from deleting the texture that now lives
  // here.
  texture = std::exchange(other.texture, 0);
  buffer = std::move(other.buffer);
  return *this;
}

Image::~Image() {
  if (texture) textureDelete(texture);
}

void Image::load(const std::filesystem::path& file) {
  buffer.clear();
  path = file;
  ok = false;
  _name = file.stem().string();

  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels = stbi_load(file.string().c_str(), &w, &h, &channels, 4);
  // stb reports the file's own channel count even though four were asked for, so an RGB picture
  // decodes but is refused here with channels at 3.
  if (!pixels || channels != 4) {
    if (pixels) stbi_image_free(pixels);
    const char* why = pixels ? nullptr : stbi_failure_reason();
    std::cout << "failed to load: " << file;
    if (why) std::cout << " " << why;
    std::cout << std::endl;
    return;
  }
  _width = size_t(w);
  _height = size_t(h);
  buffer.resize(_width * _height);
  std::memcpy(buffer.data(), pixels, buffer.size() * 4);
  stbi_image_free(pixels);
  std::cout << "loaded image: " << file << std::endl;
  ok = true;
}

void Image::makeTexture() {
  if (texture == 0) texture = textureCreate(_width, _height, buffer);
}
