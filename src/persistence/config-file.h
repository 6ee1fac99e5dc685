#pragma once
// The player's settings file "config.json" in the per-user folder: read at
// start-up by Game::loadConfig, written whole by the configuration window.

#include <filesystem>

#include <nlohmann/json.hpp>

struct Config;

std::filesystem::path configPath();
// All five settings under their names; the speeds widened to double.
nlohmann::json configJson(const Config& config);
// Writes configJson to configPath; false when it could not, the old file
// then kept and the reason on standard error.
bool writeConfig(const Config& config);
