#pragma once
// The api table offered to control-panel scripts, its C functions in the
// order scripts see them, and the replacement print. Each acts on the panel
// whose main is running and raises a script error when none is.

#include <span>
#include <string>

#include <lua.hpp>

struct ScriptApiFunction {
  const char* name;       // the member of api
  lua_CFunction fn;
  const char* debugName;  // cb_id, cb_tick, ...
};

// The api functions, in the order ControlPanelAPI::init stores them.
std::span<const ScriptApiFunction> scriptApiFunctions();

int cb_id(lua_State* L);
int cb_tick(lua_State* L);
int cb_sleep(lua_State* L);
int cb_color(lua_State* L);
int cb_gui_fields(lua_State* L);
int cb_wifi_send(lua_State* L);
int cb_wifi_recv(lua_State* L);
int cb_wifi_signals(lua_State* L);
int cb_cable_send(lua_State* L);
int cb_cable_recv(lua_State* L);
int cb_cable_signals(lua_State* L);
int cb_entities_adjacent(lua_State* L);
int cb_entity_type(lua_State* L);
int cb_entity_state(lua_State* L);
int cb_entity_progress(lua_State* L);
int cb_entity_contents(lua_State* L);
int cb_warehouse_capacity(lua_State* L);
int cb_monorail_capacity(lua_State* L);
int cb_monorail_cars(lua_State* L);

// The base environment's print: one line of the current panel's log.
int cb_print(lua_State* L);

// The line print logs: the arguments joined by single spaces, strings and
// numbers as their text, tables as "(table)", anything else as "(type)".
std::string printLine(lua_State* L);
