#pragma once
// A per-user folder of its own for each test, so saves and settings never
// touch the player's, and helpers to read and write the files in it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "content/game.h"
#include "content/new-game.h"
#include "persistence/save-caps.h"
#include "shell/folders.h"

// A new game on a moon of this radius: craters and the terrain scan cover
// only that, so making and loading worlds stays quick under the sanitizers.
inline Game& smallGame(int radius = 96, size_t crewThreads = 4) {
  Game& g = newGame(crewThreads);
  g.moon = Circle(P2(), fixed(radius));
  return g;
}

// The save's caps lowered for as long as it lives.
struct LoweredSaveCaps {
  SaveCaps was = saveCaps;
  explicit LoweredSaveCaps(SaveCaps caps) { saveCaps = caps; }
  ~LoweredSaveCaps() { saveCaps = was; }
  LoweredSaveCaps(const LoweredSaveCaps&) = delete;
  LoweredSaveCaps& operator=(const LoweredSaveCaps&) = delete;
};

struct SaveFolder : ::testing::Test {
  std::filesystem::path home;

  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tallowfern-XXXXXX").string();
    home = mkdtemp(pattern.data());
    setenv("XDG_DATA_HOME", home.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(home); }

  static std::filesystem::path folder() { return mounted(); }

  // The game saved and the save loaded into a small game of its own; the
  // game saved stays the global one. Empty, with a failure added, when
  // either step fails.
  static std::unique_ptr<Game> savedAndLoaded() {
    ::testing::internal::CaptureStdout();
    bool saved = !game->save().empty();
    std::string said = ::testing::internal::GetCapturedStdout();
    if (!saved) {
      ADD_FAILURE() << "not saved: " << said;
      return nullptr;
    }
    std::unique_ptr<Game> original = std::move(game);
    smallGame(96, 0);
    ::testing::internal::CaptureStdout();
    bool ok = game->load();
    said = ::testing::internal::GetCapturedStdout();
    std::unique_ptr<Game> loaded = std::move(game);
    game = std::move(original);
    if (!ok) {
      ADD_FAILURE() << "not loaded: " << said;
      return nullptr;
    }
    return loaded;
  }

  static std::string read(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  static void write(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << bytes;
  }
};
