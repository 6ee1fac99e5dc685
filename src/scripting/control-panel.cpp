// A control panel's life: boot, halt, reboot, its log and its step in the
// tick. What it sees beside it is panel-neighbours.

#include "scripting/control-panel.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "content/game.h"
#include "content/spec.h"
#include "foundation/result.h"
#include "foundation/text-cut.h"
#include "foundation/trace.h"
#include "scripting/luau.h"
#include "scripting/script-gui.h"
#include "world/surface.h"

Entity* currentEntity = nullptr;
ControlPanel* currentControlPanel = nullptr;

namespace {

constexpr size_t logLines = 16;

ControlPanelAPI& apiOf(ControlPanel& panel) { return panel.hsurface->game.controlPanelAPI; }

// The store's version of a script; asking for a name the store lacks makes
// an empty entry of that name, version 0.
int storedVersion(ControlPanel& panel, const std::string& name) { return apiOf(panel).scripts[name].version; }

// Whether the store holds a version of the panel's script it is to boot:
// a newer one than it runs with autoupgrade, any while it has booted none,
// and never one whose boots the tick's bound stopped.
bool bootDue(ControlPanel& panel) {
  ControlPanelRecord& p = *panel.record;
  if (p.script.empty() || !(p.autoupgrade || p.version == 0)) return false;
  const int stored = storedVersion(panel, p.script);
  return stored > p.version && stored > p.heldVersion;
}

void releaseRefs(ControlPanel& panel) {
  ControlPanelRecord& p = *panel.record;
  lua_State* L = apiOf(panel).L;
  for (int ref : {p.main, p.env, p.cache})
    if (ref != 0) {
      lua_unref(L, ref);
      luauReleased(L);
    }
}

// The boot proper: the fields from the script's gui, then a run of the
// script whose main, environment and fresh cache tables the panel keeps.
// Both share one budget, so a script that cannot boot costs a tick no more
// than one that runs. A gui read that fails for an error of the script's
// own (it does not run, or its gui goes past a cap) stops the boot; a script
// without a gui boots without fields.
Result<std::string> bootScript(ControlPanel& panel) {
  ControlPanelAPI& api = apiOf(panel);
  ControlPanelRecord& p = *panel.record;
  ScriptBudget budget(api.L);
  Result<nlohmann::json> gui = api.scriptGUI(p.script);
  panel.fieldsRebuild(gui);
  if (!gui.ok && !guiAbsent(gui)) return {false, gui.value.get<std::string>()};
  lua_State* L = api.L;
  int main = 0, env = 0, cache = 0;
  Result<std::string> run = scriptRun(L, p.script, [&]() -> Result<std::string> {
    lua_getfield(L, -1, "main");
    bool found = lua_isfunction(L, -1);
    if (found) main = lua_ref(L, -1);
    lua_pop(L, 1);
    if (!found) return {false, "main not found"};
    env = lua_ref(L, -1);
    // Its four reused tables are made on first use: most scripts ask for
    // few of them, and a load boots every panel in one tick.
    lua_createtable(L, 4, 0);
    cache = lua_ref(L, -1);
    lua_pop(L, 1);
    return {true, ""};
  });
  if (!run.ok) {
    // A continuation stopped part way keeps nothing.
    for (int ref : {main, env, cache})
      if (ref != 0) lua_unref(L, ref);
    return run;
  }
  // Only a first boot comes without a halt before it; whatever it held goes.
  releaseRefs(panel);
  p.main = main;
  p.env = env;
  p.cache = cache;
  return run;
}

// One call of main under the instruction budget. The API acts on this panel
// for the call's length only, whether main returns or raises.
void callMain(ControlPanel& panel) {
  ControlPanelRecord& p = *panel.record;
  lua_State* L = apiOf(panel).L;
  int base = lua_gettop(L);
  if (lua_getref(L, p.main) != LUA_TFUNCTION) {
    lua_settop(L, base);
    panel.log("error: main ref invalid (bug! please report)");
    p.running = false;
    return;
  }
  struct Current {
    Current(ControlPanel& panel) { currentEntity = currentControlPanel = &panel; }
    ~Current() { currentEntity = currentControlPanel = nullptr; }
  };
  // Outlives the call: when the script is stopped for memory, the garbage
  // is collected after the panel has let go of it.
  ScriptBudget budget(L);
  int status = 0;
  {
    Current current(panel);
    status = scriptCall(L, 0, 0);
  }
  if (status != 0) {
    std::string message = luaText(L, -1);
    lua_settop(L, base);
    panel.log("error: main: " + message);
    // A stopped panel holds nothing of the state, so the memory of a script
    // stopped for using too much comes back.
    panel.halt();
  }
}

// Links keep to panels (or towers) of the very same type, and never to the
// panel itself.
void dropStaleLinks(ControlPanel& panel) {
  ControlPanelRecord& p = *panel.record;
  if (p.links.empty()) return;
  const Spec& own = panel.spec();
  const bool linkable = own.controlPanel.has || own.monorailTower.has;
  const Id self = panel.hentity->id;
  std::vector<uint32_t> stale;
  for (uint32_t id : p.links) {
    Entity other = panel.hsurface->find(id);
    if (!linkable || id == self || !other || &other.spec() != &own) stale.push_back(id);
  }
  for (uint32_t id : stale) p.links.erase(id);
}

}  // namespace

void ControlPanel::log(const std::string& text) {
  std::vector<Message>& lines = record->log;
  lines.push_back({hsurface->game.tick, text.substr(0, characterCut(text, logLineBytes))});
  if (lines.size() > logLines) lines.erase(lines.begin(), lines.end() - logLines);
}

std::span<const Message> ControlPanel::log() const { return record->log; }

bool ControlPanel::wifiActive() const {
  const ControlPanelRecord& p = *record;
  return p.wifiNetwork && p.wifiNetwork->participants.has(hentity->id);
}

Handle<CableNetwork> ControlPanel::cableNetwork() const { return record->cableNetwork; }

void ControlPanel::boot() {
  TraceGuard _trace;
  ControlPanelRecord& p = *record;
  if (p.script.empty()) {
    log("no script; acting as network node");
    return;
  }
  Result<std::string> booted = bootScript(*this);
  if (!booted.ok) {
    log("error: " + booted.value);
    return;
  }
  p.running = true;
  p.version = storedVersion(*this, p.script);
  // What the panel's scripts took before (another version, boots that
  // failed) says nothing of this one; its first tick counts whole.
  p.recent = {};
  log("running " + p.script + " version " + std::to_string(p.version));
}

void ControlPanel::halt() {
  ControlPanelRecord& p = *record;
  releaseRefs(*this);
  p.main = 0;
  p.env = 0;
  p.cache = 0;
  p.running = false;
}

void ControlPanel::reboot() {
  TraceGuard _trace;
  log("reboot");
  record->heldVersion = 0;
  halt();
  boot();
}

void ControlPanel::stopForTime() {
  ControlPanelRecord& p = *record;
  if (p.running) {
    log(std::string("error: main: ") + scriptTimeMessage);
    halt();
    return;
  }
  // Its boots failed and are tried every tick, each costing the tick again;
  // one that stopped itself in its call tries nothing more anyway.
  if (!bootDue(*this)) return;
  // A boot its own time limit stopped has said so, where it was.
  if (p.log.empty() || !p.log.back().text.ends_with(scriptTimeMessage)) log(std::string("error: ") + scriptTimeMessage);
  p.heldVersion = storedVersion(*this, p.script);
}

void ControlPanel::update() {
  TraceGuard _trace;
  if (hentity->state != Extant) return;
  ControlPanelRecord& p = *record;
  dropStaleLinks(*this);
  p.wifiPub.clear();
  p.cablePub.clear();
  if (p.sleep > 0) {
    p.sleep--;
    return;
  }
  bool booted = false;
  if (p.firstboot) {
    p.firstboot = false;
    boot();
    booted = true;
  }
  // One boot a tick at most: a first boot that failed left the version at 0,
  // and its retry waits for the next tick.
  if (!booted && bootDue(*this)) {
    if (p.version != 0) log("script changed");
    p.reboot = true;
  }
  if (p.script.empty() && p.running) {
    log("script removed");
    p.reboot = true;
  }
  if (p.reboot) {
    p.reboot = false;
    halt();
    boot();
  }
  if (!p.running) return;
  callMain(*this);
}
