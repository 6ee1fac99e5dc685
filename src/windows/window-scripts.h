#pragma once
// The scripts window: the script library. It lists the stored scripts, shows
// the source of the chosen one and imports custom scripts from files.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/channel.h"
#include "foundation/kvpool.h"
#include "windows/window.h"

struct WindowScripts : Window {
  // One row of a script list, rebuilt every frame.
  struct Script {
    std::string name;  // the key in the script store: the file name
    std::string title;
    std::string description;
    bool bundled = false;
  };

  // A stored script's gui as the lists show it. Reading it runs the
  // script's top level, so it is read once per name and version, unless it
  // failed for what was not the script's own doing (the state full, the
  // time limit): then it is read again once memory came back, or after a
  // wait that doubles with each such failure.
  struct GuiRead {
    int version = -1;  // the version read; -1 before the first read
    bool ok = false;
    std::string title;        // when ok
    std::string description;  // when ok
    std::string error;        // when not
    bool passing = false;     // it failed for a reason that may pass
    size_t memoryFree = 0;    // room left in the state when it failed so
    int wait = 0;             // asks before it is read again
    int waited = 0;           // asks since it failed so
  };

  // The guis read in this game, by the names of the stored scripts.
  kvpool<std::string, GuiRead> guis;

  WindowScripts();
  void draw() override;
};

// One imported file waiting to be taken into the store.
struct IScript {
  std::string name;     // the file name with its extension
  std::string content;  // the file's bytes; none when it is too large
  uint64_t size = 0;    // the file's size in bytes
};

// What the scripts window keeps for the whole run of the program, across
// games; never saved.
struct ScriptsWindowState {
  channel<IScript, -1> iscripts;  // imports not yet taken in
  std::string vsname;             // the script whose source is shown
  std::string message = "Scripts bundled with the game are overwritten by new releases! Use your own unique file "
                        "names when importing.";
  bool showBundled = true;
  bool showCustom = true;
};

ScriptsWindowState& scriptsWindowState();

// Every stored script whose gui reads, by title then name. failed, when
// given, gets the error of each script left out. Each gui is read once per
// name and version (the scripts window's guis).
std::vector<WindowScripts::Script> scriptList(kvpool<std::string, std::string>* failed = nullptr);

// The picker's callback: queues the file and opens the scripts window.
void scriptImported(const std::string& name, const std::string& content);
// The picker's refusal of a file larger than a script may be, unread: queued
// the same way, so the window says why.
void scriptTooLarge(const std::string& name, uint64_t size);
// Takes one queued import into the store, if any, and says how it went in
// the message line.
void scriptTakeImport();
