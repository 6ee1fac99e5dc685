// The settings file: Game::loadConfig and the writer the configuration
// window calls.

#include "persistence/config-file.h"

#include <climits>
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

void writeConfig(const Config& c) { jblurt(configPath(), configJson(c)); }

void Game::loadConfig() {
  TraceGuard _trace;
  json doc;
  if (!jslurp(configPath(), doc)) return;
  Config was = config;
  try {
    if (doc.contains("music")) config.music = doc.at("music").get<bool>();
    if (doc.contains("toolbarHints")) config.toolbarHints = doc.at("toolbarHints").get<bool>();
    if (doc.contains("zoomSpeed")) config.zoomSpeed = doc.at("zoomSpeed").get<float>();
    if (doc.contains("zoomSmoothing")) {
      // 1 means no smoothing; less (or a number no int holds) would stall
      // the zoom or divide by zero.
      double v = doc.at("zoomSmoothing").get<double>();
      config.zoomSmoothing = v >= 1 && v < double(INT_MAX) ? int(v) : 1;
    }
    if (doc.contains("panSpeed")) config.panSpeed = doc.at("panSpeed").get<float>();
  } catch (const std::exception& e) {
    print() << "loadConfig" << e.what();
    config = was;
  }
}
