// The library functions whose work depends on their arguments, put under the
// script budget: each call is charged for the bytes or elements it works
// through, counted in the depth of calls back into scripts, and capped in
// the results it makes; pcall, xpcall and coroutines are charged for the
// errors they catch.

#include <algorithm>
#include <cmath>

#include "scripting/luau.h"

namespace {

// A call through a metered function, a little dearer than a plain one.
constexpr long callUnits = 8;
// An error raised and caught again unwinds the stack, which costs as much as
// a few hundred instructions.
constexpr long caughtErrorUnits = 200;

double numberAt(lua_State* L, int i, double absent) { return lua_isnumber(L, i) ? lua_tonumber(L, i) : absent; }

// Bytes of the text of a string or number argument.
double textLength(lua_State* L, int i) {
  if (lua_type(L, i) == LUA_TSTRING) return double(lua_objlen(L, i));
  return lua_type(L, i) == LUA_TNUMBER ? 24 : 0;
}

double tableLength(lua_State* L, int i) { return lua_istable(L, i) ? double(lua_objlen(L, i)) : 0; }

// Elements from i to j, none when j < i.
double span(double i, double j) { return j >= i ? j - i + 1 : 0; }

// A string position as the library reads it: negative counts from the end.
double position(double pos, double length) { return pos < 0 ? std::max(0.0, length + pos + 1) : pos; }

long units(double n) { return long(std::min(n, 1e12)); }

long costByte(lua_State* L) {
  double n = textLength(L, 1);
  double i = position(numberAt(L, 2, 1), n);
  double count = span(std::max(i, 1.0), std::min(position(numberAt(L, 3, i), n), n));
  if (count > scriptResultsCap) luaL_error(L, "string.byte: more than %d results", scriptResultsCap);
  return units(count / 4);
}

long costSub(lua_State* L) {
  double n = textLength(L, 1);
  double count = span(std::max(position(numberAt(L, 2, 1), n), 1.0), std::min(position(numberAt(L, 3, -1), n), n));
  return units(count / 8);
}

long costWholeText(lua_State* L) { return units(textLength(L, 1) / 8); }

long costArguments(lua_State* L) { return lua_gettop(L) / 4; }

long costFormat(lua_State* L) {
  double bytes = 0;
  for (int i = 1, n = lua_gettop(L); i <= n; i++) bytes += textLength(L, i);
  return units(bytes / 8) + lua_gettop(L);
}

long costRep(lua_State* L) {
  double n = std::trunc(numberAt(L, 2, 0));
  if (!(n >= 1)) return 0;
  double bytes = n * textLength(L, 1) + (n - 1) * textLength(L, 3);
  if (bytes > double(scriptStringCap)) scriptStringTooLong(L, "string.rep");
  return units(bytes / 8);
}

long costToNumber(lua_State* L) { return units(textLength(L, 1) / 16); }

long costConcat(lua_State* L) {
  double count = span(numberAt(L, 3, 1), lua_isnoneornil(L, 4) ? tableLength(L, 1) : numberAt(L, 4, 0));
  return units(count / 2 + double(scriptStringCap) / 64);
}

long costInsert(lua_State* L) {
  if (lua_gettop(L) != 3) return 0;
  return units(span(numberAt(L, 2, 0), tableLength(L, 1)) / 2);
}

long costRemove(lua_State* L) {
  double n = tableLength(L, 1);
  return units(span(numberAt(L, 2, n), n) / 2);
}

long costSort(lua_State* L) {
  double n = tableLength(L, 1);
  double compares = n * std::ceil(std::log2(n + 1));
  return units(compares * (lua_isnoneornil(L, 2) ? 2 : 4));
}

long costMove(lua_State* L) { return units(span(numberAt(L, 2, 1), numberAt(L, 3, 0)) / 2); }

long costUnpack(lua_State* L) {
  double i = numberAt(L, 2, 1);
  double count = span(i, lua_isnoneornil(L, 3) ? tableLength(L, 1) : numberAt(L, 3, i - 1));
  if (count > scriptResultsCap) luaL_error(L, "unpack: more than %d results", scriptResultsCap);
  return units(count / 4);
}

long costAll(lua_State* L) { return units(tableLength(L, 1)); }

long costNothing(lua_State*) { return 0; }

struct Meter {
  const char* library;  // nullptr for a global
  const char* name;
  long (*cost)(lua_State*);
  bool chargesFailure;  // returns false and an error it caught
};

const Meter meters[] = {
    {"string", "byte", costByte, false},      {"string", "char", costArguments, false},
    {"string", "format", costFormat, false},  {"string", "lower", costWholeText, false},
    {"string", "upper", costWholeText, false}, {"string", "reverse", costWholeText, false},
    {"string", "rep", costRep, false},        {"string", "sub", costSub, false},
    {"table", "concat", costConcat, false},   {"table", "insert", costInsert, false},
    {"table", "remove", costRemove, false},   {"table", "sort", costSort, false},
    {"table", "move", costMove, false},       {"table", "unpack", costUnpack, false},
    {"table", "foreach", costAll, false},     {"table", "foreachi", costAll, false},
    {nullptr, "tonumber", costToNumber, false}, {nullptr, "unpack", costUnpack, false},
    {"coroutine", "resume", costNothing, true},
};

// Upvalues: the library's own function and the index of its meter.
int metered(lua_State* L) {
  const Meter& meter = meters[lua_tointeger(L, lua_upvalueindex(2))];
  scriptCharge(L, callUnits + meter.cost(L));
  ScriptCallDepth depth(L);
  int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, n, LUA_MULTRET);
  if (meter.chargesFailure && !lua_toboolean(L, 1)) scriptCharge(L, caughtErrorUnits);
  return lua_gettop(L);
}

// table.maxn walks the whole table, so it goes through it charging as it goes.
int tableMaxn(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  ScriptLoopCharge loop(L, 2);
  double most = 0;
  lua_pushnil(L);
  while (lua_next(L, 1)) {
    loop.step();
    lua_pop(L, 1);
    if (lua_type(L, -1) == LUA_TNUMBER) most = std::max(most, lua_tonumber(L, -1));
  }
  lua_pushnumber(L, most);
  return 1;
}

// (ok, ...): passes its arguments on, charging for a caught error.
int caught(lua_State* L) {
  if (!lua_toboolean(L, 1)) scriptCharge(L, caughtErrorUnits);
  return lua_gettop(L);
}

int spent(lua_State* L) {
  lua_pushboolean(L, scriptBudgetSpent(L));
  return 1;
}

// pcall, xpcall and coroutine.wrap over the library's own. A budget error
// raised by the count hook runs an xpcall handler while the hook is held
// off, so the handler would run uncounted: once the budget is spent a
// handler passes the error on untouched instead. coroutine.wrap resumes
// through the metered resume, so coroutines nested in coroutines count in
// the call depth.
const char* wrappers = R"(
local pcall, xpcall, create, resume, caught, spent, error, type, select = ...
local function handled(handler)
  return function(e)
    if spent() then return e end
    return handler(e)
  end
end
local function pass(ok, ...)
  if ok then return ... end
  error((...), 0)
end
return function(...) return caught(pcall(...)) end,
  function(f, ...)
    local handler = ...
    if type(handler) ~= "function" then return xpcall(f, ...) end
    return caught(xpcall(f, handled(handler), select(2, ...)))
  end,
  function(f)
    local co = create(f)
    return function(...) return pass(resume(co, ...)) end
  end
)";

void wrapErrorCatchers(lua_State* L) {
  if (luaL_loadbuffer(L, wrappers, std::char_traits<char>::length(wrappers), "=wrappers") != 0) lua_error(L);
  luaJIT_setmode(L, -1, LUAJIT_MODE_ALLFUNC | LUAJIT_MODE_OFF);
  // The wrappers see only what they are given, not the globals.
  lua_newtable(L);
  lua_setfenv(L, -2);
  lua_getglobal(L, "pcall");
  lua_getglobal(L, "xpcall");
  lua_getglobal(L, "coroutine");
  lua_getfield(L, -1, "create");
  lua_getfield(L, -2, "resume");
  lua_remove(L, -3);
  lua_pushcfunction(L, caught);
  lua_pushcfunction(L, spent);
  lua_getglobal(L, "error");
  lua_getglobal(L, "type");
  lua_getglobal(L, "select");
  lua_call(L, 9, 3);
  lua_getglobal(L, "coroutine");
  lua_insert(L, -2);
  lua_setfield(L, -2, "wrap");
  lua_pop(L, 1);
  lua_setglobal(L, "xpcall");
  lua_setglobal(L, "pcall");
}

}  // namespace

void ScriptLoopCharge::step() {
  if (++n < per * batch) return;
  n = 0;
  scriptCharge(L, batch);
}

void luauMeterLibs(lua_State* L) {
  for (size_t i = 0; i < std::size(meters); i++) {
    const Meter& m = meters[i];
    if (m.library)
      lua_getglobal(L, m.library);
    else
      lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_getfield(L, -1, m.name);
    // Functions the library writes in Lua are counted by the hook already.
    if (lua_iscfunction(L, -1)) {
      lua_pushinteger(L, lua_Integer(i));
      lua_pushcclosure(L, metered, 2);
      lua_setfield(L, -2, m.name);
    } else {
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  lua_getglobal(L, "table");
  lua_pushcfunction(L, tableMaxn);
  lua_setfield(L, -2, "maxn");
  lua_pop(L, 1);
  wrapErrorCatchers(L);
}
