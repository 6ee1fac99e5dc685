#pragma once
// The generators of the installation files, one per kind.

#include <filesystem>

// Links to the Debian font files under the names the game opens.
void writeFontLinks(const std::filesystem::path& folder);
void writeChangelog(const std::filesystem::path& file);
// Item icons named by the catalogue and the interface icons, as PNG.
void writeIcons(const std::filesystem::path& folder);
// The music tracks and the goal sound, as Ogg Vorbis with TITLE tags.
void writeSounds(const std::filesystem::path& folder);
