#pragma once
// Probes of what a script can reach, for the tests that run them from every
// place a script runs. A probe keeps every value it gets hold of in
// api.reached; reachedForbidden then walks from those values through every
// table and metatable, as rawget, next and getmetatable would, and names
// what of the state's own globals it found (LuaJIT's io, os, debug, the
// loaders, package, the global table itself).

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "scripting/luau.h"
#include "scripting/script-api.h"

namespace reach {

// Defines keep(...), which adds its non-nil arguments to api.reached.
inline const char* const harness =
    "local function keep(...) local r = api.reached for i = 1, select('#', ...) do "
    "local v = select(i, ...) if v ~= nil then r[#r + 1] = v end end end\n";

struct Probe {
  std::string name;
  std::string body;  // Lua statements calling keep; $TAG names the run
};

// A table whose every metamethod keeps its arguments, handed to functions
// that may index, print, measure, call or compare it.
inline const char* const trap =
    "local trap = {} local function kept(...) keep(...) return 'x' end "
    "setmetatable(trap, {__index = kept, __newindex = kept, __tostring = kept, __len = kept, __call = kept, "
    "__eq = kept, __lt = kept, __le = kept, __concat = kept, __unm = kept, __add = kept})\n";

// The probes: a handful of caught errors each at most, so that one runs
// to its end within a boot's budget also at the top level, where the gui
// read runs it a second time.
inline std::vector<Probe> probes() {
  std::vector<Probe> list = {
      {"globals",
       "keep(io, os, debug, require, load, loadstring, dofile, loadfile, package, _G, getfenv, setfenv, module, jit, "
       "_ENV, collectgarbage, newproxy, gcinfo, unpack and getfenv)"},
      {"metatables",
       "keep(getmetatable(''), getmetatable('').__index, getmetatable(1), getmetatable(keep), getmetatable(true), "
       "getmetatable(coroutine.create(keep)), getmetatable(api), getmetatable(string), getmetatable(print))"},
      {"errors",
       "keep(pcall(error)) keep(pcall(error, setmetatable({}, {__tostring = function(...) keep(...) return 'e' end}))) "
       "keep(pcall(string.rep)) "
       "keep(xpcall(function() local x = nil + 1 end, function(...) keep(...) return ... end))"},
      {"coroutines",
       "local co = coroutine.create(function(...) keep(...) keep(coroutine.running()) keep(coroutine.yield(1)) "
       "error({}) end) keep(coroutine.resume(co, 'a')) keep(coroutine.resume(co, 'b')) keep(coroutine.status(co)) "
       "keep(coroutine.running()) keep(pcall(coroutine.wrap(function(...) keep(...) error(setmetatable({}, {})) end)))"},
      {"callbacks",
       "keep(string.gsub('ab', '%w', function(...) keep(...) end)) "
       "table.sort({3, 1, 2}, function(...) keep(...) return (...) < select(2, ...) end) "
       "keep(string.gsub('a', 'a', setmetatable({}, {__index = function(...) keep(...) return 'b' end}))) "
       "keep(pcall(string.format, '%s', setmetatable({}, {__tostring = function(...) keep(...) return 's' end})))"},
  };
  // The api's functions, those of api.lua among them, two to a probe, each
  // handed callbacks and the trap.
  std::vector<std::string> names;
  for (const ScriptApiFunction& f : scriptApiFunctions()) names.push_back(f.name);
  for (const char* helper : {"adjacent_of_type", "adjacent_count", "every"}) names.push_back(helper);
  for (size_t i = 0; i < names.size(); i += 2) {
    Probe p{"api." + names[i], trap};
    for (size_t j = i; j < i + 2 && j < names.size(); j++)
      p.body += "keep(pcall(api." + names[j] + ", keep, trap)) keep(pcall(api." + names[j] + ", trap, 1)) ";
    list.push_back(p);
  }
  for (Probe& p : list) p.body += "\nkeep('done:$TAG')";
  return list;
}

inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The places of a script where a probe runs.
enum class Place { top, main, gui };

// A script that runs the probe at the place, tagged tag.
inline std::string script(const Probe& p, Place place, const std::string& tag) {
  const std::string body = replaced(p.body, "$TAG", tag);
  switch (place) {
    case Place::top: return harness + body + "\nfunction main() end\n";
    case Place::main: return std::string(harness) + "function main()\n" + body + "\nend\n";
    default:
      return std::string(harness) + "gui = setmetatable({}, {__index = function(t, k) if k == 'title' then\n" + body +
             "\nreturn 'probe' end end})\nfunction main() end\n";
  }
}

// Starts a round of probes: api.reached empty.
inline void begin(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, "control_panel_api");
  lua_getfield(L, -1, "api");
  lua_newtable(L);
  lua_setfield(L, -2, "reached");
  lua_pop(L, 2);
}

// The state's global table as text: each key with its value's type and
// identity, in key order.
inline std::string globalsShown(lua_State* L) {
  std::map<std::string, std::string> entries;
  lua_pushnil(L);
  while (lua_next(L, LUA_GLOBALSINDEX)) {
    std::string key = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : lua_typename(L, lua_type(L, -2));
    char value[64];
    std::snprintf(value, sizeof value, "%s %p", lua_typename(L, lua_type(L, -1)), lua_topointer(L, -1));
    entries[key] = value;
    lua_pop(L, 1);
  }
  std::string out;
  for (const auto& [k, v] : entries) out += k + "=" + v + "\n";
  return out;
}

struct Found {
  std::vector<std::string> forbidden;  // names of what must stay out of reach
  std::set<std::string> strings;       // the strings kept
  bool stringLibrary = false;          // the string library was reached: the walk goes through metatables
};

// What of the state's own globals the values in api.reached lead to.
inline Found found(lua_State* L) {
  const int base = lua_gettop(L);
  std::map<const void*, std::string> forbidden{{lua_topointer(L, LUA_GLOBALSINDEX), "the global table"},
                                               {lua_topointer(L, LUA_REGISTRYINDEX), "the registry"}};
  for (const char* name : {"require", "load", "loadstring", "dofile", "loadfile", "getfenv", "setfenv", "module",
                           "collectgarbage", "newproxy", "gcinfo"}) {
    lua_getglobal(L, name);
    if (!lua_isnil(L, -1)) forbidden[lua_topointer(L, -1)] = name;
    lua_pop(L, 1);
  }
  for (const char* name : {"io", "os", "debug", "package", "jit"}) {
    lua_getglobal(L, name);
    if (lua_istable(L, -1)) {
      forbidden[lua_topointer(L, -1)] = name;
      lua_pushnil(L);
      while (lua_next(L, -2)) {
        // package.loaded holds the safe libraries too: only the table itself.
        const std::string key = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : "?";
        if (lua_type(L, -1) != LUA_TSTRING && lua_type(L, -1) != LUA_TNUMBER &&
            (std::string(name) != "package" || key == "loaded" || key == "loaders" || key == "preload"))
          forbidden.emplace(lua_topointer(L, -1), std::string(name) + "." + key);
        lua_pop(L, 1);
      }
    }
    lua_pop(L, 1);
  }
  lua_getglobal(L, "string");
  const void* stringTable = lua_topointer(L, -1);
  lua_pop(L, 1);

  Found out;
  std::set<const void*> seen;
  // Pushes nothing; walks the value at idx.
  auto walk = [&](auto&& self, int idx) -> void {
    const int t = lua_type(L, idx);
    if (t == LUA_TSTRING) {
      out.strings.insert(lua_tostring(L, idx));
      return;
    }
    if (t != LUA_TTABLE && t != LUA_TFUNCTION && t != LUA_TUSERDATA && t != LUA_TTHREAD) return;
    const void* p = lua_topointer(L, idx);
    if (!seen.insert(p).second) return;
    if (auto f = forbidden.find(p); f != forbidden.end()) out.forbidden.push_back(f->second);
    out.stringLibrary = out.stringLibrary || p == stringTable;
    lua_checkstack(L, 8);
    if (lua_getmetatable(L, idx)) {
      self(self, lua_gettop(L));
      lua_pop(L, 1);
    }
    if (t != LUA_TTABLE) return;
    const int table = idx < 0 ? lua_gettop(L) + idx + 1 : idx;
    lua_pushnil(L);
    while (lua_next(L, table)) {
      self(self, lua_gettop(L) - 1);
      self(self, lua_gettop(L));
      lua_pop(L, 1);
    }
  };
  lua_getfield(L, LUA_REGISTRYINDEX, "control_panel_api");
  lua_getfield(L, -1, "api");
  lua_getfield(L, -1, "reached");
  walk(walk, lua_gettop(L));
  lua_settop(L, base);
  return out;
}

}  // namespace reach
