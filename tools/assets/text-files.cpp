// Font links and the change log.
#include <fstream>
#include <stdexcept>
#include <utility>

#include "assets.h"

namespace fs = std::filesystem;

// Both writers here replace what an earlier run left, so the tool can run again on the same
// folder. Failures leave as exceptions, which main turns into a message and exit code 1. The font
// links have to come first: creating their folder also creates the root that the change log is
// written into.
void writeFontLinks(const fs::path& folder) {
  const std::pair<const char*, const char*> links[] = {
      {"NotoSans-Regular.ttf", "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"},
      {"NotoSans-Bold.ttf", "/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf"},
      {"NotoSansMath-Regular.ttf", "/usr/share/fonts/truetype/noto/NotoSansMath-Regular.ttf"},
      {"NotoSansSymbols-Regular.ttf", "/usr/share/fonts/truetype/noto/NotoSansSymbols-Regular.ttf"},
      {"NotoSansSymbols2-Regular.ttf", "/usr/share/fonts/truetype/noto/NotoSansSymbols2-Regular.ttf"},
      {"DejaVuSansMono.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"},
      // No emoji font is packaged; Symbola stands in for both weights.
      {"NotoEmoji-Regular.ttf", "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf"},
      {"NotoEmoji-Bold.ttf", "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf"},
  };
  fs::create_directories(folder);
  for (auto [name, target] : links) {
    fs::path link = folder / name;
    std::error_code ec;
    // create_symlink throws if the name is taken, so the old entry goes first. This removes a link
    // itself, not the font it points to. A missing entry is no error, and if removal fails, the
    // create_symlink below throws.
    fs::remove(link, ec);
    // A missing target still gets its link: the game skips unreadable fonts.
    fs::create_symlink(target, link);
  }
}

// Opening the stream creates no folders, so the parent of file must already exist.
void writeChangelog(const fs::path& file) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + file.string());
  out << "A250527\n"
         "- The game opens in its own window, with music and the goal sound.\n"
         "- Belts, crafters, miners, beams, rails and the hub run in deterministic ticks.\n"
         "- New worlds with craters, valleys, hills and sites.\n";
}
