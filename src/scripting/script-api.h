#pragma once
// The api table offered to control-panel scripts: its C functions in the
// order scripts see them, and the replacement print.

#include <span>

#include <lua.hpp>

struct ScriptApiFunction {
  const char* name;       // the member of api
  lua_CFunction fn;
  const char* debugName;  // cb_id, cb_tick, ...
};

// The api functions, in the order ControlPanelAPI::init stores them.
std::span<const ScriptApiFunction> scriptApiFunctions();

// The base environment's print: one line of the current panel's log.
int cb_print(lua_State* L);
