#pragma once
// The flow's screens before play: starting, main menu, creating and loading.

#include <atomic>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "shell/flow.h"

// Builds a new game (the previous one goes), then runs the start-up jobs
// one per frame behind a progress bar and moves on to the main menu.
struct Starting : Screen {
  std::deque<std::function<void()>> jobs;  // front first
  size_t done = 0;
  size_t total = 0;
  bool firstRender = true;

  Starting();
  void render() override;
  // Queues f; it counts as done once it has run.
  void job(std::function<void()> f);
};

// Installs a new game in place of the current one, whose crew is stopped
// before its world goes; the old game's pictures go with it.
void replaceGame();

struct MainMenu : Screen {
  bool changeLog = false;  // the change-log window is open
  std::string error;       // why the last import was refused
  void render() override;
  void overlay() override;
};

// Whether a save file (either name) exists.
bool saveExists();
// The main menu's import of the file the player picked: a ".json" or ".gz"
// file is written beside the save and loaded from there; other names are
// ignored. An empty file is refused with a message in error. True when the
// loading screen was requested.
bool importSave(const std::filesystem::path& picked, const std::string& bytes, std::string& error);
// An imported file waiting for the loading screen.
struct PendingImport {
  std::filesystem::path aside;   // the copy beside the save; empty for none
  std::filesystem::path picked;  // the file the player picked, which the screens name
};
extern PendingImport importing;

// The title and progress panel shared by the waiting screens.
void waitingPanel(float fraction);

// A new world is made on a background thread.
struct Creating : Screen {
  std::atomic<bool> done = false;
  std::atomic<bool> failed = false;
  std::vector<std::string> log;
  std::string error;  // what stopped the thread; read only once done
  std::thread thread;

  Creating();
  ~Creating() override;
  void leave() override;
  void render() override;
};

// The save (or an imported file) is loaded on a background thread.
struct Loading : Screen {
  std::atomic<bool> done = false;
  std::atomic<bool> failed = false;
  std::vector<std::string> log;
  PendingImport imported;  // the import being loaded; none for the save
  std::string error;  // why the load was refused, as a sentence; read only once done
  std::thread thread;

  Loading();
  ~Loading() override;
  void leave() override;
  void render() override;
  // The thread's body: loads, then puts an import in place of the save.
  void body();
};

inline constexpr const char* loadFailedText =
    "Failed to load the save file. It may be from an old version of the game, or corrupt.";
