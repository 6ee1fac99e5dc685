#pragma once
// The control-panel scripting's one Lua state and its script store: the base
// environment every script sees, the runner that compiles each script once per
// name and version and runs it in a fresh environment, and a script's gui.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "foundation/handle.h"
#include "foundation/kvpool.h"
#include "foundation/result.h"
#include "foundation/vset.h"

struct Item;
struct lua_State;

struct ControlPanelAPI {
  struct Script {
    std::string content;  // the source text
    int version = 0;      // raised by one each time a custom script's content is replaced
    bool bundled = false;  // shipped with the game
  };

  struct ScriptField {
    std::string name;
    std::string title;        // not saved: the script supplies it at boot
    std::string description;  // not saved
    std::string order;        // sort key of the operate window; not saved
    std::variant<Handle<Item>, std::string, int, bool> value;  // the kind is the alternative
    std::vector<std::tuple<std::string, std::string>> options;  // string fields' choices by key; not saved
  };

  // Code compiled in the state for a script name; derived, not saved.
  // The registry also holds the code under the key name:version.
  struct Compiled {
    int version = 0;      // the version it was compiled as
    std::string content;  // the text it was compiled from
    std::string error;    // why it did not compile; empty when it did
    int ref = 0;          // a reference to the code, quicker to reach than its key
  };

  // The Lua globals a script may use, copied into the base environment.
  // buffer and vector do not exist here and so stay absent.
  static constexpr const char* luaExpose[] = {
      "getmetatable", "ipairs", "next",      "pairs",     "pcall",  "rawequal", "rawget", "rawlen",
      "rawset",       "select", "setmetatable", "tonumber", "tostring", "type",  "xpcall", "coroutine",
      "string",       "utf8",   "table",     "math",      "error",  "bit32",    "buffer", "vector",
  };

  // What gui reads in this state have copied out of scripts, for
  // statistics and tests.
  struct GuiCopied {
    uint64_t fields = 0;
    uint64_t options = 0;
    uint64_t bytes = 0;
  };

  lua_State* L = nullptr;
  kvpool<std::string, Script> scripts;  // the script store, by name
  kvpool<std::string, Compiled> compiled;
  GuiCopied guiCopied;
  uint64_t compiles = 0;  // sources compiled in this state, for tests
  // Names whose compiled code was found to be of the store's text during
  // the panels' step under way. Nothing changes the store while the panels
  // step, so a text of many panels is compared once a step rather than
  // once a boot. Empty between steps.
  vset<std::string> currentThisStep;
  bool stepping = false;
  // References to what every run shares: the environments' one metatable
  // and the continuation runner (0 until first needed), and the base
  // environment (0 before init).
  struct Shared {
    int envMeta = 0;
    int continuation = 0;
    int baseEnv = 0;
  } shared;

  // The panels' step: while it lives, the store is taken to stay as it is.
  struct Step {
    ControlPanelAPI& api;
    explicit Step(ControlPanelAPI& api) : api(api) { api.stepping = true; }
    ~Step() {
      api.stepping = false;
      api.currentThisStep.clear();
    }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
  };

  // Makes the state with its libraries; init builds the environment.
  ControlPanelAPI();
  ~ControlPanelAPI();
  ControlPanelAPI(const ControlPanelAPI&) = delete;
  ControlPanelAPI& operator=(const ControlPanelAPI&) = delete;

  // Builds the base environment and api, runs the installation's api.lua and
  // loads the built-in scripts. Runs once the catalogue is complete. Throws
  // when api.lua fails or the scripts folder is missing.
  void init();
  // The same from another installation folder (tests).
  void init(const std::filesystem::path& folder);

  // Runs the script and reads its gui table into a document, or gives the
  // error text as a JSON string.
  Result<nlohmann::json> scriptGUI(const std::string& script_name);
};

// Runs the stored script (created empty when missing) in a fresh environment
// and, when that succeeds, calls cb with the environment on top of the stack.
// cb runs protected and under the instruction budget: a Lua error in it gives
// {false, message}.
Result<std::string> scriptRun(lua_State* L, const std::string& script_name, std::function<Result<std::string>()> cb);

// Prunes the table on top of the stack to the string keys in fields; keys of
// other types stay.
void vm_table_grep(lua_State* L, const vset<std::string>& fields);
