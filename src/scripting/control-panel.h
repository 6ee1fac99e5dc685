#pragma once
// The stored state of a control panel: its script, its network attachments,
// its links and its log.

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "foundation/handle.h"
#include "foundation/kvpool.h"
#include "foundation/result.h"
#include "foundation/vset.h"
#include "machines/network.h"
#include "scripting/control-panel-api.h"
#include "scripting/script-tick.h"
#include "world/entity.h"
#include "world/message.h"

struct ControlPanelRecord : EntityComponentRecord {
  Handle<WifiNetwork> wifiNetwork;
  Handle<CableNetwork> cableNetwork;
  Id tower = 0;               // wifi tower attached to, 0 for none
  vset<uint32_t> links;       // panels cabled to this one
  // Beside the network handles and links: a cable rebuild reads these of
  // every panel.
  kvpool<std::string, int> cablePub;  // sent on cables in the latest step
  vset<uint32_t> adjacent;    // entities next to the panel
  std::string script;         // name in the store; empty for none
  int version = 0;            // version last booted; 0 when not booted
  bool running = false;
  bool firstboot = true;
  bool reboot = false;
  bool autoupgrade = false;
  // Registry references in the scripting state; 0 for none.
  int env = 0;
  int main = 0;
  int cache = 0;
  int sleep = 0;              // further steps to skip
  std::vector<ControlPanelAPI::ScriptField> fields;
  kvpool<std::string, int> wifiPub;   // sent on wifi in the latest step
  std::vector<Message> log;   // oldest first, at most 16
  uint32_t color = 0;         // packed GUI colour set by the script
  // What its scripts took lately, by which the tick's bound judges it; a
  // loaded panel starts from nothing.
  RecentScripts recent;
  // The store's version of its script whose boots the tick's bound stopped:
  // they are tried again once the store holds a newer one, the panel is
  // given another script or the player reboots it. 0 for none.
  int heldVersion = 0;
  // All but links, script, autoupgrade and fields are derived, not saved.
};

// Bytes a log line keeps at most: a line is for the player to read, and a
// script must not fill the game's memory through its log.
inline constexpr size_t logLineBytes = 1000;

struct ControlPanel : Entity {
  Handle<ControlPanelRecord> record;

  // Starts the panel's script: runs its top level and keeps its main.
  void boot();
  // Stops the panel's script and drops its references.
  void halt();
  // The panel's step in the tick: flags, sleep, reboots and one call of main.
  void update();
  // Appends a line stamped with the game tick, keeping the last 16; a line
  // longer than logLineBytes is cut there.
  void log(const std::string& text);
  std::span<const Message> log() const;
  // Has a wifi network and has sent on it since the network was built.
  bool wifiActive() const;
  Handle<CableNetwork> cableNetwork() const;
  // Refills adjacent with the buildings beside the panel.
  void scanAdjacent();
  // Names the script to run; another name starts its version over.
  void script(const std::string& name);
  // Notes the restart in the panel's log and restarts its script.
  void reboot();
  // Stopped by the tick's bound: logs the time limit's message and halts;
  // boots that failed are not tried again until the script changes.
  void stopForTime();
  // Cables this panel and another of the very same type, both ways.
  void link(Entity other);

  // The script's fields in ascending name order, with the player's values.
  std::span<const ControlPanelAPI::ScriptField> fields() const;
  // Gives the first field called name the value, whatever its kind was; a
  // name the panel lacks changes nothing. No reboot.
  void fieldSet(const std::string& name, std::variant<Handle<Item>, std::string, int, bool> val);
  // Boot's rebuild of the fields from the script's gui (scriptGUI): a field
  // whose name and kind stay keeps its value, the others take the script's
  // default; an unreadable gui leaves no fields.
  void fieldsRebuild(const Result<nlohmann::json>& gui);
};

// The panel whose main runs at this moment; null outside a panel's call of
// main. The script API acts on it.
extern Entity* currentEntity;
extern ControlPanel* currentControlPanel;
