// The api functions and print that control-panel scripts call. Each acts on
// the panel whose main is running and answers bad arguments with nil, 0,
// false, an empty table or no effect.

#include "scripting/script-api.h"

#include <lua.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "content/game.h"
#include "content/item.h"
#include "content/spec.h"
#include "foundation/vset.h"
#include "machines/network.h"
#include "scripting/api-queries.h"
#include "scripting/control-panel-api.h"
#include "scripting/control-panel.h"
#include "scripting/luau.h"
#include "world/surface.h"

namespace {

// The running panel. Outside a panel's main (a script's top level, or a
// stray call from the game) there is none, and that is the script's error.
ControlPanel& current(lua_State* L) {
  if (!currentControlPanel) luaL_error(L, "api functions work only while a panel's main runs");
  return *currentControlPanel;
}

bool number(lua_State* L, int i) { return lua_isnumber(L, i) != 0; }
bool text(lua_State* L, int i) { return lua_isstring(L, i) != 0; }
std::string textAt(lua_State* L, int i) { return luaText(L, i); }
Id idAt(lua_State* L, int i) { return truncLow32(lua_tonumber(L, i)); }

// An id argument when the call has exactly one and it is a number.
bool oneId(lua_State* L, Id& id) {
  if (lua_gettop(L) != 1 || !number(L, 1)) return false;
  id = idAt(L, 1);
  return true;
}

}  // namespace

int cb_id(lua_State* L) {
  lua_pushinteger(L, current(L).hentity->id);
  return 1;
}

int cb_tick(lua_State* L) {
  lua_pushinteger(L, lua_Integer(current(L).hsurface->game.tick));
  return 1;
}

int cb_sleep(lua_State* L) {
  ControlPanel& panel = current(L);
  panel.record->sleep = number(L, 1) ? truncInt32(lua_tonumber(L, 1)) : 0;
  return 0;
}

int cb_color(lua_State* L) {
  ControlPanel& panel = current(L);
  bool ok = number(L, 1);
  if (ok) panel.record->color = truncLow32(lua_tonumber(L, 1));
  lua_pushboolean(L, ok);
  return 1;
}

namespace {

// The panel's reused table in slot 1 to 4 of its cache, pushed; made there
// on first use. A panel without a cache (never booted) gets a new table, so
// the call still works.
void pushReused(lua_State* L, const ControlPanel& panel, int slot) {
  if (lua_getref(L, panel.record->cache) == LUA_TTABLE) {
    lua_rawgeti(L, -1, slot);
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushvalue(L, -1);
      lua_rawseti(L, -3, slot);
    }
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  lua_newtable(L);
}

// Names filled in this call; reused so a steady call allocates nothing once
// the names fit.
vset<std::string>& filledNames() {
  thread_local vset<std::string> names;
  names.clear();
  return names;
}

// Each entry of a reused table costs the script about as much as its own
// store of a new key would: charged for all of a call's entries at once.
long fillUnits(size_t entries) { return long(2 * entries); }

void rawSet(lua_State* L, const std::string& name, vset<std::string>& filled) {
  lua_pushlstring(L, name.data(), name.size());
  lua_insert(L, -2);
  lua_rawset(L, -3);
  filled.insert(name);
}

// Fills the reused table with every signal of a network (none without one)
// and drops the names of earlier calls.
template <typename Network>
int signalsTable(lua_State* L, int slot, Handle<Network> (*networkOf)(const ControlPanel&)) {
  const ControlPanel& panel = current(L);
  Handle<Network> network = networkOf(panel);
  scriptCharge(L, fillUnits(network ? network->signals.size() : 0));
  pushReused(L, panel, slot);
  vset<std::string>& filled = filledNames();
  if (network)
    for (auto [name, value] : network->signals.each()) {
      lua_pushinteger(L, value);
      rawSet(L, name, filled);
    }
  vm_table_grep(L, filled);
  return 1;
}

Handle<WifiNetwork> wifiOf(const ControlPanel& panel) { return panel.record->wifiNetwork; }
Handle<CableNetwork> cableOf(const ControlPanel& panel) { return panel.record->cableNetwork; }

}  // namespace

int cb_gui_fields(lua_State* L) {
  const ControlPanel& panel = current(L);
  scriptCharge(L, fillUnits(panel.record->fields.size()));
  pushReused(L, panel, 1);
  vset<std::string>& filled = filledNames();
  for (const ControlPanelAPI::ScriptField& field : panel.record->fields) {
    const auto& v = field.value;
    if (const Handle<Item>* item = std::get_if<Handle<Item>>(&v)) {
      const std::string& name = *item ? (*item)->name : std::string();
      lua_pushlstring(L, name.data(), name.size());
    } else if (const std::string* s = std::get_if<std::string>(&v)) {
      // A value from a save may be longer than a script's strings may be.
      lua_pushlstring(L, s->data(), std::min(s->size(), scriptStringCap));
    } else if (const int* n = std::get_if<int>(&v)) {
      lua_pushinteger(L, *n);
    } else {
      lua_pushboolean(L, std::get<bool>(v));
    }
    rawSet(L, field.name, filled);
  }
  vm_table_grep(L, filled);
  return 1;
}

int cb_wifi_signals(lua_State* L) { return signalsTable<WifiNetwork>(L, 3, wifiOf); }
int cb_cable_signals(lua_State* L) { return signalsTable<CableNetwork>(L, 2, cableOf); }

int cb_entity_contents(lua_State* L) {
  const ControlPanel& panel = current(L);
  pushReused(L, panel, 4);
  vset<std::string>& filled = filledNames();
  // Further arguments are ignored; id 0 names nothing.
  Id id = number(L, 1) ? idAt(L, 1) : 0;
  std::span<const Stack> contents = id != 0 ? entityContents(panel, id) : std::span<const Stack>();
  scriptCharge(L, fillUnits(contents.size()));
  for (const Stack& st : contents) {
    if (!st.item) continue;
    lua_pushinteger(L, st.count);
    rawSet(L, st.item->name, filled);
  }
  vm_table_grep(L, filled);
  return 1;
}

namespace {

// Signals a panel's sends have filled in so far: its own and its network's.
template <typename Network>
size_t signalCount(const kvpool<std::string, int>& own, const Handle<Network>& network) {
  return own.size() + (network ? network->nextSignals.size() : 0);
}
size_t wifiCount(const ControlPanel& p) { return signalCount(p.record->wifiPub, p.record->wifiNetwork); }
size_t cableCount(const ControlPanel& p) { return signalCount(p.record->cablePub, p.record->cableNetwork); }

// A send wants a name (a string or a number) and a number; a read a name. A
// new name is inserted into sorted tables, dearer the more names they hold,
// and kept until the next tick: a send is charged for both.
int send(lua_State* L, void (*to)(ControlPanel&, const std::string&, int), size_t (*count)(const ControlPanel&)) {
  ControlPanel& panel = current(L);
  if (!text(L, 1) || !number(L, 2)) return 0;
  std::string name = textAt(L, 1);
  scriptCharge(L, 1 + long(name.size() / 16 + count(panel) / 2));
  to(panel, name, truncInt32(lua_tonumber(L, 2)));
  return 0;
}

int recv(lua_State* L, int (*from)(const ControlPanel&, const std::string&)) {
  const ControlPanel& panel = current(L);
  lua_pushinteger(L, text(L, 1) ? from(panel, textAt(L, 1)) : 0);
  return 1;
}

}  // namespace

int cb_wifi_send(lua_State* L) { return send(L, wifiSend, wifiCount); }
int cb_wifi_recv(lua_State* L) { return recv(L, wifiRecv); }
int cb_cable_send(lua_State* L) { return send(L, cableSend, cableCount); }
int cb_cable_recv(lua_State* L) { return recv(L, cableRecv); }

int cb_entities_adjacent(lua_State* L) {
  const ControlPanel& panel = current(L);
  const vset<uint32_t>& adjacent = panel.record->adjacent;
  lua_createtable(L, int(adjacent.size()), 0);
  int i = 1;
  for (uint32_t id : adjacent) {
    lua_pushinteger(L, id);
    lua_rawseti(L, -2, i++);
  }
  return 1;
}

namespace {

// The answer about the one building the call names: nil when the call names
// none or the panel may not inspect it.
template <typename Ask, typename Push>
int aboutOne(lua_State* L, Ask ask, Push push) {
  const ControlPanel& panel = current(L);
  Id id = 0;
  auto answer = oneId(L, id) ? ask(panel, id) : decltype(ask(panel, id)){};
  if (answer)
    push(*answer);
  else
    lua_pushnil(L);
  return 1;
}

}  // namespace

int cb_entity_type(lua_State* L) {
  auto type = [](const ControlPanel& p, Id id) {
    const std::string* name = entityType(p, id);
    return name ? std::optional<std::string_view>(*name) : std::nullopt;
  };
  return aboutOne(L, type, [&](std::string_view name) { lua_pushlstring(L, name.data(), name.size()); });
}

int cb_entity_state(lua_State* L) {
  auto state = [](const ControlPanel& p, Id id) {
    const char* word = entityState(p, id);
    return word ? std::optional<std::string_view>(word) : std::nullopt;
  };
  return aboutOne(L, state, [&](std::string_view word) { lua_pushlstring(L, word.data(), word.size()); });
}

int cb_entity_progress(lua_State* L) {
  return aboutOne(L, entityProgress, [&](fixed f) { lua_pushnumber(L, double(f.raw_value()) / 65536.0); });
}


namespace {

int capacityOf(lua_State* L, int (*capacity)(const Game&, const std::string&)) {
  const ControlPanel& panel = current(L);
  int n = lua_gettop(L) == 1 && lua_type(L, 1) == LUA_TSTRING ? capacity(panel.hsurface->game, textAt(L, 1)) : 0;
  lua_pushinteger(L, n);
  return 1;
}

}  // namespace

int cb_warehouse_capacity(lua_State* L) { return capacityOf(L, warehouseCapacity); }
int cb_monorail_capacity(lua_State* L) { return capacityOf(L, monorailCapacity); }

int cb_monorail_cars(lua_State* L) {
  ControlPanel& panel = current(L);
  int args = lua_gettop(L);
  if (args == 1 && number(L, 1)) {
    lua_pushinteger(L, monorailCars(panel, idAt(L, 1)));
    return 1;
  }
  if (args == 2 && number(L, 1) && number(L, 2)) setMonorailCars(panel, idAt(L, 1), truncInt32(lua_tonumber(L, 2)));
  return 0;
}

int cb_print(lua_State* L) {
  ControlPanel& panel = current(L);
  std::string line = printLine(L);
  // Charged like a library call over the bytes it copies into the log.
  scriptCharge(L, 8 + long(line.size() / 8));
  panel.log(line);
  return 0;
}

std::string printLine(lua_State* L) {
  std::string line;
  // The log keeps logLineBytes of a line; what is past them is never copied.
  auto add = [&](const char* text, size_t n) { line.append(text, std::min(n, logLineBytes + 4 - line.size())); };
  int args = lua_gettop(L);
  for (int i = 1; i <= args && line.size() <= logLineBytes; i++) {
    if (i > 1) add(" ", 1);
    int type = lua_type(L, i);
    if (type == LUA_TSTRING) {
      size_t n = 0;
      const char* text = lua_tolstring(L, i, &n);
      add(text, n);
    } else if (type == LUA_TNUMBER) {
      std::string text = luaText(L, i);
      add(text.data(), text.size());
    } else if (type == LUA_TTABLE) {
      add("(table)", 7);
    } else {
      add("(type)", 6);
    }
  }
  return line;
}

namespace {

const ScriptApiFunction functions[] = {
    {"id", cb_id, "cb_id"},
    {"tick", cb_tick, "cb_tick"},
    {"sleep", cb_sleep, "cb_sleep"},
    {"color", cb_color, "cb_color"},
    {"gui_fields", cb_gui_fields, "cb_gui_fields"},
    {"wifi_send", cb_wifi_send, "cb_wifi_send"},
    {"wifi_recv", cb_wifi_recv, "cb_wifi_recv"},
    {"wifi_signals", cb_wifi_signals, "cb_wifi_signals"},
    {"lan_send", cb_cable_send, "cb_cable_send"},
    {"lan_recv", cb_cable_recv, "cb_cable_recv"},
    {"lan_signals", cb_cable_signals, "cb_cable_signals"},
    {"entities_adjacent", cb_entities_adjacent, "cb_entities_adjacent"},
    {"entity_type", cb_entity_type, "cb_entity_type"},
    {"entity_state", cb_entity_state, "cb_entity_state"},
    {"entity_progress", cb_entity_progress, "cb_entity_progress"},
    {"entity_contents", cb_entity_contents, "cb_entity_contents"},
    {"warehouse_capacity", cb_warehouse_capacity, "cb_warehouse_capacity"},
    {"monorail_capacity", cb_monorail_capacity, "cb_monorail_capacity"},
    {"monorail_cars", cb_monorail_cars, "cb_monorail_cars"},
};

}  // namespace

std::span<const ScriptApiFunction> scriptApiFunctions() { return functions; }
