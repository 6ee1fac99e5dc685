// Item and interface icons (placeholder until the full set lands).
#include "assets.h"

void writeIcons(const std::filesystem::path& folder) { std::filesystem::create_directories(folder); }
