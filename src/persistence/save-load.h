#pragma once
// Reading a save into a new game, with the reason a refused one gives the
// player.

#include <cstddef>
#include <filesystem>
#include <string>

struct Game;

// Fills the newly built g from the compressed file when it opens, else the
// plain one (Game::load). Empty when it loaded; otherwise the first problem
// found as one sentence for the screen, the world left empty again.
std::string loadSave(Game& g, const std::filesystem::path& packed, const std::filesystem::path& plain);

// A problem's text as a sentence of at most sentenceCap bytes: the JSON
// library's "[json.exception...]" tag dropped, the first letter made
// capital, a full stop added when it ends without one, and a longer text
// cut at a character's start with "...".
inline constexpr size_t sentenceCap = 300;
std::string sentence(std::string text);
