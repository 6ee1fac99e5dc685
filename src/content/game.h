#pragma once
// The one game state object, reached everywhere through `game`. This holds the
// built-in catalogue, the upgrade settings, the goals, the world-generation
// settings, the log, the worker crew and the one world; the windows and the
// scripting join it as they land.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "content/goal.h"
#include "content/item.h"
#include "content/recipe.h"
#include "content/spec.h"
#include "content/upgrade.h"
#include "foundation/fixed.h"
#include "foundation/handle.h"
#include "foundation/kvpool.h"
#include "foundation/kvset.h"
#include "foundation/rng.h"
#include "foundation/vset.h"
#include "foundation/workers.h"
#include "geometry/geometry2D.h"
#include "scripting/control-panel-api.h"
#include "world/message.h"
#include "world/plan.h"
#include "world/stack.h"
#include "world/surface.h"

// Progress of creating or loading a world, read by the main thread's progress
// bar while the background thread advances it.
struct StageProgress {
  std::atomic<uint64_t> stage = 0;
  std::atomic<uint64_t> total = 0;
};

// The player's settings kept in "config.json" in the per-user folder.
struct Config {
  bool music = true;         // music tracks play
  bool toolbarHints = true;  // the build bar shows its hints
  float zoomSpeed = 1.0f;    // zoom step multiplier per mouse-wheel notch
  int zoomSmoothing = 5;     // how gradually the zoom follows; 1 is none
  float panSpeed = 1.0f;     // W, A, S, D panning speed multiplier
};

struct Game {
  int64_t seed = 0;
  uint64_t tick = 0;
  int speed = 1;
  uint32_t sequence = 0;
  // World units across the smaller side of the screen; a new game shows the whole moon.
  float zoom = 0;
  float zoomTarget = 0;
  P2 crossHair;
  prng rng;

  vset<Handle<Item>> ores;
  vset<Handle<Spec>> miners;
  vset<Handle<Spec>> emitters;

  // World generation: site radii and the chance of a site per cell.
  fixed crystalRadius = fixed(2);
  fixed mineRadius = fixed(3);
  fixed pitRadius = fixed(3);
  fixed weightPit = fixed::from_raw_value(164);
  fixed weightMine = fixed::from_raw_value(1311);
  fixed weightCrystal = fixed::from_raw_value(328);

  // The index grid has size x size cells centred on the origin.
  static constexpr int size = 2000;
  Circle moon;
  bool showLog = true;
  std::vector<Message> log;  // the player's log, oldest first
  std::vector<Message> logAt;  // lines due at a later tick, in the order they were scheduled
  uint64_t autosaved = 0;      // tick of the last autosave
  uint64_t quicksaved = 0;
  bool autosaveFailed = false;   // the last autosave wrote nothing
  bool quicksaveFailed = false;  // the last quicksave wrote nothing
  SaveOutcome lastSave;          // how the last save of any kind went
  StageProgress loading;
  StageProgress creating;
  Config config;

  // The build input's state; derived, not saved.
  struct BoxSelection {
    bool active = false;  // a box is being dragged
    P2 start;
    P2 finish;
  };
  Plan plan;                // what follows the pointer to be placed
  Plan clip;                // the last copied or cut selection
  nlohmann::json enconfig;  // the last copied building settings; null before
  BoxSelection selecting;
  Id linking = 0;     // end of the link chain; 0 for none
  vset<Id> selected;  // the selection
  // Textures the game owns (region textures); derived, not saved.
  vset<uint64_t> textures;
  // Debug drawing switches of the world view; derived, not saved.
  // The one Lua state of the control panels and the script store. Declared
  // before the world so that it outlives the panels holding its references.
  ControlPanelAPI controlPanelAPI;

  // The moon. Built right after the settings above, which it reads.
  Surface surface;

  kvpool<std::string, Spec> specs;
  kvpool<std::string, Handle<Spec>> specRedirect;
  kvpool<std::string, Item> items;
  kvpool<std::string, Handle<Item>> itemRedirect;
  kvpool<std::string, Recipe> recipes;
  kvpool<std::string, Handle<Recipe>> recipeRedirect;
  std::array<Handle<Item>, 256> idToItem;
  uint8_t maxItemId = 0;
  // One stack of count 1 per item, so a single item can be offered as a span.
  kvset<Handle<Item>, Stack> singleStacks;

  size_t current = 0;
  std::deque<Goal> goals;
  kvpool<Upgrade::Category, std::vector<Upgrade>> upgrades;
  Increments increments;

  workers crew;  // four threads: the tick jobs and the world generation's bands

  // The crew's size is only ever changed by tests that check the tick does
  // not depend on it.
  explicit Game(size_t crewThreads = 4);
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // Builds the whole catalogue; runs once, after this game became `game`.
  void init();

  // Item by key or old name; never creates a record.
  Handle<Item> findItem(const std::string& name) const;

  // Raises the tier's setting to its increment, never lowering it. Neither
  // checks nor sets `bought`.
  void upgradeApply(Handle<Upgrade> upgrade);
  // The hub holds every cost stack of the tier.
  bool upgradeReady(Handle<Upgrade> upgrade) const;
  // Pays the tier's cost from the hub, applies it and marks it bought; does
  // not check readiness.
  void upgradeBuy(Handle<Upgrade> upgrade);

  Goal& goal();
  const Goal& goal() const;
  // Makes goal i current, meeting and unlocking every goal before it; clamps to the last.
  void toGoal(size_t i);

  // The building type of a name or old name; throws when there is none.
  Spec& getSpec(const std::string& name);

  // One tick: the tick counter, the scheduled log, the item series, the
  // world, the goal check and the autosave.
  void update();
  // Writes a failure's line to the log. Lines still scheduled (the intro)
  // come in whole first, stamped now: the failure follows them rather than
  // being read as one of them.
  void logFailure(std::string_view text);
  // Meets the current goal when the hub holds everything it wants.
  void goalCheck();
  // Fills this fresh game with a new world. Runs on the new-game thread.
  void create();

  // The save file "save.json.gz" and the older plain "save.json", both in
  // the per-user folder.
  std::filesystem::path path() const;
  std::filesystem::path oldPath() const;
  // Writes the whole game to path() and returns the compressed bytes; empty
  // when nothing was written (the previous save is then untouched), with
  // lastSave telling why. A save past the caps a load holds it to is not
  // written.
  std::vector<uint8_t> save();
  // Fills this newly built game from the save; false, with a console line
  // saying why, when the save is missing or cannot be used. A failed load
  // leaves the world empty again, never half loaded.
  bool load();
  // The same from other files: the compressed one when it opens, else the
  // plain one (an import is loaded from beside the save before replacing it).
  bool load(const std::filesystem::path& packed, const std::filesystem::path& plain);
  // Reads "config.json" into config; a bad file changes nothing.
  void loadConfig();

  // The playing screen's steps (defined with the screen, on the GUI side):
  // the world drawn between two tick jobs, then the game windows.
  void render();
  void overlay();

  // The content tables, one builder each, in the order init runs them.
  void initItems();
  void initRecipes();
  void initSpecs();
  void initUpgrades();
  void initGoals();
};

extern std::unique_ptr<Game> game;

// How many of the item the hub holds; 0 in a world without a hub.
int hubHolds(const Game& g, Handle<Item> item);
// The category's first tier not bought yet; empty when all are.
Handle<Upgrade> nextUpgrade(Game& g, Upgrade::Category category);
