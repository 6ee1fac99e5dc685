#pragma once
// The script layer: the few Luau C API calls the scripting code uses, built
// over LuaJIT 2.1, plus the guarded call every script runs under. Scripts are
// Lua 5.1 syntax; the Luau library pieces Lua 5.1 lacks are installed by
// luauOpenLibs (bit32, utf8, rawlen, table.find/clear/create/clone/freeze/
// isfrozen/pack/unpack, string.split, math.clamp/sign/round; no buffer or
// vector).

#include <cstddef>
#include <string>

#include <lua.hpp>

// Compile options are accepted for the calls' sake; there are none to set.
struct lua_CompileOptions {};

// "Compiles" source: LuaJIT compiles at load, so the bytecode is a malloc'd
// copy of the source for luau_load. The caller frees it with free().
char* luau_compile(const char* source, size_t size, lua_CompileOptions* options, size_t* outsize);

// Loads a chunk as source text only (never precompiled bytecode) with the JIT
// off for it and every function inside it, so the instruction budget's count
// hook always fires. Returns 0 and pushes the function, or non-zero and pushes
// the compile error. env is ignored (0 in every call).
int luau_load(lua_State* L, const char* chunkname, const char* data, size_t size, int env);

// Pushes fn as a C function without upvalues of its own. A std::exception
// thrown by fn becomes a Lua error carrying its text. debugname and cont are
// accepted for the calls' sake.
void lua_pushcclosurek(lua_State* L, lua_CFunction fn, const char* debugname, int nup, lua_CFunction cont);

// Luau's references: lua_ref does not pop the value at idx; references start
// at 1 (0 means none; nil gives LUA_REFNIL).
inline int lua_ref(lua_State* L, int idx) {
  lua_pushvalue(L, idx);
  return luaL_ref(L, LUA_REGISTRYINDEX);
}
inline void lua_unref(lua_State* L, int ref) { luaL_unref(L, LUA_REGISTRYINDEX, ref); }
inline int lua_getref(lua_State* L, int ref) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  return lua_type(L, -1);
}

// Installs the Luau library pieces Lua 5.1 lacks and removes string.dump.
void luauOpenLibs(lua_State* L);

// A new state with LuaJIT's libraries and luauOpenLibs.
lua_State* luauNewState();

// Virtual-machine instructions one call into a script may run before it is
// stopped with an error: a few milliseconds of plain Lua, and well under a
// second even when every instruction raises and catches an error. Counted,
// not timed, so whether a script is stopped never depends on the machine.
inline constexpr int scriptBudget = 1'000'000;

// lua_pcall under the instruction budget. A script that runs out gets an
// error at every later instruction, so pcall inside it cannot hold it off.
// Nested calls share the outer call's budget.
int scriptCall(lua_State* L, int nargs, int nresults);

// The text of the value at idx (strings and numbers); "" for anything else.
// Never converts the value in place.
std::string luaText(lua_State* L, int idx);
