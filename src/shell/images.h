#pragma once
// The pictures of the current game: icons by file name, and loose textures.
// They live on the GUI side (the simulation has no GL), exactly as long as
// the game: a new game starts with none, and they go before the GL context.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "view/image.h"

struct Game;

// Item and interface icons, keyed by their file name in the "icon" folder.
// ::Image, because files that open the GUI library's namespace also see its Image.
extern std::map<std::string, ::Image, std::less<>> images;
// Textures made outside any Image; deleted with the game's pictures.
extern std::vector<uint64_t> textures;

// Deletes the loose textures, then the images with theirs.
void releaseImages();
// Deletes the textures a game made for itself (its region textures).
void releaseGameTextures(Game& g);

// Loads installed()/"icon"/name under the key name unless it is already
// there, and gives the image a texture even when the file was missing.
void loadIcon(const std::string& name);
