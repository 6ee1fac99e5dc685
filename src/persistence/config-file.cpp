// The settings file: Game::loadConfig and the writer the configuration
// window calls.

#include "persistence/config-file.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>

#include "content/game.h"
#include "foundation/print.h"
#include "foundation/trace.h"
#include "persistence/files.h"
#include "shell/folders.h"

using json = nlohmann::json;

std::filesystem::path configPath() { return std::filesystem::path(mounted()) / "config.json"; }

json configJson(const Config& c) {
  return {{"music", c.music},
          {"toolbarHints", c.toolbarHints},
          {"zoomSpeed", double(c.zoomSpeed)},
          {"zoomSmoothing", c.zoomSmoothing},
          {"panSpeed", double(c.panSpeed)}};
}

bool writeConfig(const Config& c) { return jblurt(configPath(), configJson(c)); }

namespace {

// Speeds the game can use: the window offers 0.5 to 2, a hand-edited file
// may go further, but far past these the pan step leaves the range of the
// world's numbers.
constexpr double slowest = 0.1;
constexpr double fastest = 10;

// A number from the file: any JSON number, or a boolean read as 1 or 0 (the
// JSON library takes a boolean for a float or an int, not for a double).
double number(const json& v) { return v.is_boolean() ? double(v.get<bool>()) : v.get<double>(); }

// A speed from the file: a value that is no finite number keeps the setting
// as it was, one out of range is clamped; either is said on the console.
void readSpeed(const json& doc, const char* key, float& speed) {
  if (!doc.contains(key)) return;
  double v = number(doc.at(key));
  if (!std::isfinite(v)) {
    print() << "loadConfig" << key << "is not a finite number; kept" << speed;
    return;
  }
  double kept = std::clamp(v, slowest, fastest);
  if (kept != v) print() << "loadConfig" << key << v << "is outside" << slowest << "to" << fastest << "; using" << kept;
  speed = float(kept);
}

}  // namespace

void Game::loadConfig() {
  TraceGuard _trace;
  json doc;
  if (!jslurp(configPath(), doc)) return;
  Config was = config;
  try {
    if (doc.contains("music")) config.music = doc.at("music").get<bool>();
    if (doc.contains("toolbarHints")) config.toolbarHints = doc.at("toolbarHints").get<bool>();
    readSpeed(doc, "zoomSpeed", config.zoomSpeed);
    if (doc.contains("zoomSmoothing")) {
      // 1 means no smoothing; less (or a number no int holds) would stall
      // the zoom or divide by zero. A boolean reads as 1 or 0.
      double v = number(doc.at("zoomSmoothing"));
      config.zoomSmoothing = v >= 1 && v < double(INT_MAX) ? int(v) : 1;
    }
    readSpeed(doc, "panSpeed", config.panSpeed);
  } catch (const std::exception& e) {
    print() << "loadConfig" << e.what();
    config = was;
  }
}
