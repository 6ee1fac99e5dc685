// The Luau calls over LuaJIT: loading, guarded C functions and the
// instruction budget of script calls.

#include "scripting/luau.h"

#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

int guardedCFunction(lua_State* L) {
  auto fn = reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(1)));
  // Only std::exception is caught here: LuaJIT's own errors travel as foreign
  // exceptions through this frame and must not be stopped.
  try {
    return fn(L);
  } catch (const std::exception& e) {
    lua_pushstring(L, e.what());
  }
  return lua_error(L);
}

// Instructions between two calls of the count hook.
constexpr int hookStep = 1000;

// The budget of the script call running on this thread; a state is used by
// one thread at a time.
thread_local int budgetLeft = 0;
thread_local bool budgetArmed = false;

void budgetHook(lua_State* L, lua_Debug*) {
  budgetLeft -= hookStep;
  if (budgetLeft > 0) return;
  // From now on every instruction fails, so a pcall inside the script only
  // returns to code that fails at once.
  lua_sethook(L, budgetHook, LUA_MASKCOUNT, 1);
  lua_pushstring(L, "script stopped: it ran too long without returning");
  lua_error(L);
}

}  // namespace

char* luau_compile(const char* source, size_t size, lua_CompileOptions*, size_t* outsize) {
  char* copy = static_cast<char*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(copy, source, size);
  *outsize = size;
  return copy;
}

int luau_load(lua_State* L, const char* chunkname, const char* data, size_t size, int) {
  int status = luaL_loadbufferx(L, data, size, chunkname, "t");
  if (status == 0) luaJIT_setmode(L, -1, LUAJIT_MODE_ALLFUNC | LUAJIT_MODE_OFF);
  return status;
}

void lua_pushcclosurek(lua_State* L, lua_CFunction fn, const char*, int nup, lua_CFunction) {
  if (nup != 0) {
    lua_pushcclosure(L, fn, nup);
    return;
  }
  lua_pushlightuserdata(L, reinterpret_cast<void*>(fn));
  lua_pushcclosure(L, guardedCFunction, 1);
}

lua_State* luauNewState() {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  luauOpenLibs(L);
  return L;
}

int scriptCall(lua_State* L, int nargs, int nresults) {
  if (budgetArmed) return lua_pcall(L, nargs, nresults, 0);
  budgetArmed = true;
  budgetLeft = scriptBudget;
  lua_sethook(L, budgetHook, LUA_MASKCOUNT, hookStep);
  int status = lua_pcall(L, nargs, nresults, 0);
  lua_sethook(L, nullptr, 0, 0);
  budgetArmed = false;
  return status;
}

std::string luaText(lua_State* L, int idx) {
  int t = lua_type(L, idx);
  if (t == LUA_TSTRING) {
    size_t n = 0;
    const char* s = lua_tolstring(L, idx, &n);
    return std::string(s, n);
  }
  if (t != LUA_TNUMBER) return {};
  lua_pushvalue(L, idx);
  size_t n = 0;
  const char* s = lua_tolstring(L, -1, &n);
  std::string text(s, n);
  lua_pop(L, 1);
  return text;
}
