// tallowfern-assets: writes every installation file that no package ships
// into the folder given as its one argument.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "assets.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tallowfern-assets <folder>\n");
    return 2;
  }
  try {
    std::filesystem::path root = argv[1];
    writeFontLinks(root / "font");
    writeChangelog(root / "changelog.txt");
    writeIcons(root / "icon");
    writeSounds(root / "sound");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tallowfern-assets: %s\n", e.what());
    return 1;
  }
  return 0;
}
