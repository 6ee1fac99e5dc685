// The control-panel scripting's Lua state: the base environment, api.lua and
// the built-in scripts, the script runner and vm_table_grep.

#include "scripting/control-panel-api.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "content/game.h"
#include "foundation/print.h"
#include "foundation/trace.h"
#include "persistence/files.h"
#include "scripting/luau.h"
#include "scripting/script-api.h"
#include "shell/folders.h"

namespace {

// Registry keys of the state.
constexpr const char* baseEnvKey = "control_panel_api";
constexpr const char* ownerKey = "control_panel_owner";

ControlPanelAPI& owner(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, ownerKey);
  auto* api = static_cast<ControlPanelAPI*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  if (!api) throw std::runtime_error("lua state without a control-panel API\n" + stackTrace());
  return *api;
}

// Compiles and loads source; pushes the function, or returns the error text
// with nothing pushed.
Result<std::string> load(lua_State* L, const std::string& chunkname, const std::string& source) {
  size_t size = 0;
  char* bytes = luau_compile(source.data(), source.size(), nullptr, &size);
  int status = luau_load(L, chunkname.c_str(), bytes, size, 0);
  std::free(bytes);
  if (status == 0) return {true, ""};
  Result<std::string> failed{false, luaText(L, -1)};
  lua_pop(L, 1);
  return failed;
}

const char* categoryName(Item::Category c) {
  static const char* names[] = {"resource", "material", "component", "automation", "product", "waste"};
  auto i = size_t(c);
  return i < std::size(names) ? names[i] : "resource";
}

// api.items: one table per item, under its id and under its name.
void pushItems(lua_State* L) {
  lua_newtable(L);
  for (const Item& item : game->items.vals()) {
    lua_createtable(L, 0, 6);
    lua_pushlstring(L, item.name.data(), item.name.size());
    lua_setfield(L, -2, "name");
    lua_pushnumber(L, item.id);
    lua_setfield(L, -2, "id");
    lua_pushstring(L, categoryName(item.category));
    lua_setfield(L, -2, "category");
    lua_pushnumber(L, item.mass);
    lua_setfield(L, -2, "mass");
    lua_pushnumber(L, double(uint32_t(item.color)));
    lua_setfield(L, -2, "color");
    lua_pushnumber(L, item.stackSize);
    lua_setfield(L, -2, "stackSize");
    lua_pushvalue(L, -1);
    lua_rawseti(L, -3, item.id);
    lua_setfield(L, -2, item.name.c_str());
  }
}

// The continuation of scriptRun, run protected with the environment on top.
struct Continuation {
  std::function<Result<std::string>()>* cb;
  Result<std::string> result;
  std::exception_ptr thrown;
};

int runContinuation(lua_State* L) {
  auto* c = static_cast<Continuation*>(lua_touserdata(L, 1));
  int depth = lua_gettop(L);
  // Lua errors pass through as LuaJIT's own exceptions; only C++ ones are
  // kept here, to be thrown again once the protected call is over.
  try {
    c->result = (*c->cb)();
    if (lua_gettop(L) < depth) throw std::runtime_error("internal code mishandled lua_State\n" + stackTrace());
  } catch (const std::exception&) {
    c->thrown = std::current_exception();
  }
  return 0;
}

// Pushes what ref refers to, made by make the first time (ref 0). The
// environments' metatable and the continuation runner are made once: a
// load that boots many panels in one tick would otherwise make (and
// collect) one of each per run.
void pushShared(lua_State* L, int& ref, void (*make)(lua_State*)) {
  if (ref != 0) {
    lua_getref(L, ref);
    return;
  }
  make(L);
  ref = lua_ref(L, -1);
}

// The registry key of a script version's code.
std::string compiledKey(const std::string& name, int version) { return name + ":" + std::to_string(version); }

// Globals a script reads and has not set come from the base environment.
// Scripts never reach an environment itself (no getfenv), and the shared
// metatable is sealed all the same.
void makeEnvMeta(lua_State* L) {
  lua_createtable(L, 0, 2);
  lua_getfield(L, LUA_REGISTRYINDEX, baseEnvKey);
  lua_setfield(L, -2, "__index");
  lua_pushboolean(L, false);
  lua_setfield(L, -2, "__metatable");
}

void makeContinuation(lua_State* L) { lua_pushcfunction(L, runContinuation); }

}  // namespace

ControlPanelAPI::ControlPanelAPI() : L(luauNewState()) {
  lua_pushlightuserdata(L, this);
  lua_setfield(L, LUA_REGISTRYINDEX, ownerKey);
}

ControlPanelAPI::~ControlPanelAPI() { luauClose(L); }

void ControlPanelAPI::init() { init(installed()); }

void ControlPanelAPI::init(const std::filesystem::path& folder) {
  TraceGuard _trace;
  int base = lua_gettop(L);

  lua_newtable(L);
  for (const char* name : luaExpose) {
    lua_getglobal(L, name);
    lua_setfield(L, -2, name);
  }
  lua_newtable(L);
  for (const ScriptApiFunction& f : scriptApiFunctions()) {
    lua_pushcclosurek(L, f.fn, f.debugName, 0, nullptr);
    lua_setfield(L, -2, f.name);
  }
  pushItems(L);
  lua_setfield(L, -2, "items");
  lua_setfield(L, -2, "api");
  lua_pushcclosurek(L, cb_print, "cb_print", 0, nullptr);
  lua_setfield(L, -2, "print");
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, baseEnvKey);
  // Environments made from now on read this base.
  for (int* ref : {&shared.baseEnv, &shared.envMeta})
    if (*ref != 0) lua_unref(L, *ref);
  shared.envMeta = 0;
  shared.baseEnv = lua_ref(L, -1);
  lua_pop(L, 1);

  // Code without an environment of its own (api.lua) sees api too.
  lua_getfield(L, LUA_REGISTRYINDEX, baseEnvKey);
  lua_getfield(L, -1, "api");
  lua_setglobal(L, "api");
  lua_pop(L, 1);

  // api.lua runs with the state's own globals and may extend api.
  Result<std::string> loaded = load(L, "api.lua", slurp(folder / "api.lua"));
  if (!loaded.ok) throw std::runtime_error(loaded.value + "\n" + stackTrace());
  if (lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
    std::string message = luaText(L, -1);
    lua_settop(L, base);
    throw std::runtime_error(message + "\n" + stackTrace());
  }
  lua_settop(L, base);

  // Built-in scripts. An unreadable folder counts as empty; a missing one is
  // an installation fault and throws.
  std::error_code ec;
  std::filesystem::directory_iterator listing(folder / "scripts", ec);
  if (ec && ec != std::errc::permission_denied)
    throw std::filesystem::filesystem_error("cannot list the built-in scripts", folder / "scripts", ec);
  for (const auto& entry : std::filesystem::directory_iterator(listing)) {
    if (entry.path().extension() != ".lua" || !entry.is_regular_file()) continue;
    scripts[entry.path().filename().string()] = Script{slurp(entry.path()), 1, true};
    print() << "loaded script" << entry.path();
  }
}

Result<std::string> scriptRun(lua_State* L, const std::string& script_name, std::function<Result<std::string>()> cb) {
  TraceGuard _trace;
  ControlPanelAPI& api = owner(L);
  const ControlPanelAPI::Script& script = api.scripts[script_name];
  int base = lua_gettop(L);
  // The top level and the continuation share one budget.
  ScriptBudget budget(L);

  // The cached code (or compile error: a script that does not compile is
  // retried every tick, and is not parsed again each time) is used only while
  // it came from the current text: a script removed and imported again starts
  // over at version 1.
  ControlPanelAPI::Compiled* compiled = api.compiled.find(script_name);
  bool current = compiled && compiled->version == script.version &&
                 ((api.stepping && api.currentThisStep.has(script_name)) || compiled->content == script.content);
  if (current && api.stepping) api.currentThisStep.insert(script_name);
  if (current) {
    if (!compiled->error.empty()) return {false, compiled->error};
    lua_getref(L, compiled->ref);
  } else {
    Result<std::string> loaded{false, "script of " + std::to_string(script.content.size()) +
                                          " bytes; a script may hold at most " + std::to_string(scriptSourceCap)};
    if (script.content.size() <= scriptSourceCap) {
      api.compiles++;
      // A chunk named "=..." is the game's own, whose lines no message
      // names: a script so named is shown by its name as a file is.
      loaded = load(L, (script_name[0] == '=' ? "@" : "") + script_name, "local api = api\n" + script.content);
      luauTickSkip(L);
    }
    // Code of the name's earlier text is dropped; running panels keep their
    // own references to what they booted.
    if (compiled && compiled->error.empty()) {
      lua_pushnil(L);
      lua_setfield(L, LUA_REGISTRYINDEX, compiledKey(script_name, compiled->version).c_str());
      lua_unref(L, compiled->ref);
    }
    ControlPanelAPI::Compiled& made = api.compiled[script_name];
    made = ControlPanelAPI::Compiled{script.version, script.content, loaded.ok ? "" : loaded.value, 0};
    if (!loaded.ok) return loaded;
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, compiledKey(script_name, script.version).c_str());
    made.ref = lua_ref(L, -1);
  }

  // A fresh environment: globals the script sets land in it, the rest are
  // read from the base environment.
  lua_newtable(L);
  pushShared(L, api.shared.envMeta, makeEnvMeta);
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  if (!lua_setfenv(L, -3)) {
    lua_settop(L, base);
    return {false, "failed to set env (game bug; please report)"};
  }
  lua_insert(L, -2);
  // Stack: E, the function, a copy of it for the call.
  lua_pushvalue(L, -1);
  int status = scriptCall(L, 0, 0);
  // The cached code lets go of E: a panel that halts leaves nothing of its
  // globals behind. Functions the run made keep E as theirs.
  if (api.shared.baseEnv != 0)
    lua_getref(L, api.shared.baseEnv);
  else
    lua_newtable(L);  // no base environment before init
  lua_setfenv(L, status != 0 ? -3 : -2);
  if (status != 0) {
    Result<std::string> failed{false, luaText(L, -1)};
    lua_settop(L, base);
    return failed;
  }
  lua_pop(L, 1);

  // Stack: E. The continuation runs protected with E on top.
  Continuation c{&cb, {}, nullptr};
  pushShared(L, api.shared.continuation, makeContinuation);
  lua_pushlightuserdata(L, &c);
  lua_pushvalue(L, -3);
  if (scriptCall(L, 2, 0) != 0) c.result = {false, luaText(L, -1)};
  lua_settop(L, base);
  if (c.thrown) std::rethrow_exception(c.thrown);
  return c.result;
}

void vm_table_grep(lua_State* L, const vset<std::string>& fields) {
  // Reused buffers: the per-tick API calls that prune their tables allocate
  // nothing once these have grown.
  thread_local std::string text;
  thread_local std::vector<std::string> stale;
  size_t count = 0;
  // A script may have stored any number of keys of its own in the table,
  // and emptied them again.
  scriptChargeTraversal(L, -1);
  ScriptLoopCharge loop(L, 2);
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    loop.step();
    lua_pop(L, 1);
    // Only string keys: reading a number key's text would change the key in
    // place and break the traversal.
    if (lua_type(L, -1) != LUA_TSTRING) continue;
    size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    text.assign(s, n);
    if (fields.has(text)) continue;
    if (count == stale.size()) stale.emplace_back();
    stale[count++].assign(s, n);
  }
  for (size_t i = 0; i < count; ++i) {
    lua_pushlstring(L, stale[i].data(), stale[i].size());
    lua_pushnil(L);
    lua_rawset(L, -3);
  }
}
