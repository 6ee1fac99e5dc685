// Music tracks and the goal sound (placeholder until the encoder lands).
#include "assets.h"

void writeSounds(const std::filesystem::path& folder) { std::filesystem::create_directories(folder); }
