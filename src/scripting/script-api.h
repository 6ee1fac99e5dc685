#pragma once
// The api table's functions and the print that control-panel scripts call,
// as Lua C functions. Each acts on the panel whose main is running and
// raises a script error when none is.

#include <string>

#include <lua.hpp>

int cb_id(lua_State* L);
int cb_tick(lua_State* L);
int cb_sleep(lua_State* L);
int cb_color(lua_State* L);
int cb_wifi_send(lua_State* L);
int cb_wifi_recv(lua_State* L);
int cb_cable_send(lua_State* L);
int cb_cable_recv(lua_State* L);
int cb_entities_adjacent(lua_State* L);
int cb_entity_type(lua_State* L);
int cb_entity_state(lua_State* L);
int cb_entity_progress(lua_State* L);
int cb_warehouse_capacity(lua_State* L);
int cb_monorail_capacity(lua_State* L);
int cb_monorail_cars(lua_State* L);
int cb_print(lua_State* L);

// The line print logs: the arguments joined by single spaces, strings and
// numbers as their text, tables as "(table)", anything else as "(type)".
std::string printLine(lua_State* L);
