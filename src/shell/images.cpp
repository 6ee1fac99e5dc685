// The game's icons and loose textures, and the icon loading of the start-up jobs.
#include "shell/images.h"

#include <filesystem>

#include "content/game.h"
#include "shell/folders.h"
#include "shell/texture.h"

std::map<std::string, Image, std::less<>> images;
std::vector<uint64_t> textures;

void releaseImages() {
  for (uint64_t t : textures) textureDelete(t);
  textures.clear();
  images.clear();
}

void releaseGameTextures(Game& g) {
  for (uint64_t t : g.textures) textureDelete(t);
  g.textures.clear();
}

void loadIcon(const std::string& name) {
  // Two items may share one icon file: it is read once.
  if (images.contains(name)) return;
  Image& image = images[name];
  image.load(std::filesystem::path(installed()) / "icon" / name);
  image.makeTexture();
}
