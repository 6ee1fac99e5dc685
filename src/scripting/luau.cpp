// The Luau calls over LuaJIT: loading, guarded C functions, references, and
// making and closing a state with its limits in place (luau-sandbox.h).

#include "scripting/luau.h"

#include "scripting/luau-literals.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include <dlfcn.h>

#include "scripting/luau-sandbox.h"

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

// LuaJIT rehashes a chain of its string table with a second hash once a new
// string walks more than 32 steps of it. This build's second hash, like its
// first, reads only some bytes of a string of 128 or more, at positions
// picked per process: strings that differ elsewhere still share a chain, and
// making one more compares it with every one before it inside a single
// instruction (3 ms a string with 100,000 held), as does making an old one
// again. The second hash is replaced by one over every byte before any state
// exists, so that those strings spread like any others; a build without the
// hook already hashes every byte there. It must depend only on its
// arguments: a string is found again by hashing it again.
using SecondHash = uint32_t (*)(uint64_t seed, uint32_t first, const char* str, uint32_t len);

uint32_t everyByteHash(uint64_t seed, uint32_t first, const char* str, uint32_t len) {
  constexpr uint64_t k = 0x9e3779b97f4a7c15;
  uint64_t h = (seed ^ (uint64_t(first) << 32 | len)) * k;
  uint32_t i = 0;
  for (; i + 8 <= len; i += 8) {
    uint64_t w;
    std::memcpy(&w, str + i, 8);
    h = (h ^ w) * k;
    h ^= h >> 29;
  }
  uint64_t tail = 0;
  std::memcpy(&tail, str + i, len - i);
  h = (h ^ tail) * k;
  h ^= h >> 32;
  return uint32_t(h);
}

// Only LuaJIT's own hook is replaced: the symbol must lie in the library
// that holds lua_newstate.
[[maybe_unused]] const bool secondHashReplaced = [] {
  void* hook = dlsym(RTLD_DEFAULT, "hash_dense");
  Dl_info hookIn{}, luaIn{};
  if (!hook || !dladdr(hook, &hookIn) || !dladdr(dlsym(RTLD_DEFAULT, "lua_newstate"), &luaIn) ||
      hookIn.dli_fbase != luaIn.dli_fbase)
    return false;
  *static_cast<SecondHash*>(hook) = everyByteHash;
  return true;
}();

// The time limit of this build. Builds under a sanitizer run scripts 10 to 50
// times slower than an optimised one, unoptimised builds several times: their
// limit is larger, so that what passes in one build passes in the others.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr long buildTimeLimit = 100 * scriptTimeLimitMicroseconds;
#elif !defined(__OPTIMIZE__)
constexpr long buildTimeLimit = 10 * scriptTimeLimitMicroseconds;
#else
constexpr long buildTimeLimit = scriptTimeLimitMicroseconds;
#endif

int panic(lua_State* L) {
  std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", lua_tostring(L, -1));
  return 0;
}


}  // namespace

char* luau_compile(const char* source, size_t size, lua_CompileOptions*, size_t* outsize) {
  char* copy = static_cast<char*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(copy, source, size);
  *outsize = size;
  return copy;
}

int luau_load(lua_State* L, const char* chunkname, const char* data, size_t size, int) {
  // The text is compiled exactly as written, and nothing of it runs here:
  // the caller gives the function its environment before any call.
  int status = luaL_loadbufferx(L, data, size, chunkname, "t");
  if (status != 0) return status;
  // A literal is a string the script did not have to make: it is capped as
  // made strings are, so that no single comparison or conversion of one
  // works through more. Only a source the compiler took is measured.
  if (LiteralLength longest = longestLiteral(data, data + size); longest.bytes > scriptStringCap) {
    lua_pop(L, 1);
    // Named as the compiler names the chunk in its own errors.
    const bool plain = *chunkname != '=' && *chunkname != '@';
    lua_pushfstring(L, "%s%s%s:%d: a string literal of %d bytes; a string may be at most %d bytes long",
                    plain ? "[string \"" : "", chunkname + !plain, plain ? "\"]" : "", longest.line,
                    int(longest.bytes), int(scriptStringCap));
    return LUA_ERRSYNTAX;
  }
  luaJIT_setmode(L, -1, LUAJIT_MODE_ALLFUNC | LUAJIT_MODE_OFF);
  return 0;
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
  auto* s = new Sandbox;
  lua_State* L = lua_newstate(sandboxAlloc, s);
  if (!L) {
    delete s;
    throw std::runtime_error("cannot create the script state");
  }
  s->L = L;
  lua_atpanic(L, panic);
  // Count hooks do not fire in compiled traces: the interpreter only.
  luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
  // The collector runs only between budgets (collectorStep).
  lua_gc(L, LUA_GCSTOP, 0);
  luaL_openlibs(L);
  luauOpenLibs(L);
  findBuffer(*s, L);
  findStringTable(*s, L);
  findNodeSize(*s, L);
  // Checked here rather than inside a script's first `..`.
  luauConcatLayoutKnown();
  luauMeterLibs(L);
  luauOpenPatterns(L);
  s->watch.countdown = watchdogFindCountdown(L);
  s->watch.L = L;
  s->watch.hook = budgetHook;
  s->watch.limit.store(buildTimeLimit);
  watchdogStart(s->watch);
  return L;
}

void luauClose(lua_State* L) {
  Sandbox* s = &sandbox(L);
  watchdogClose(s->watch);
  lua_close(L);
  delete s;
}

// References are registry slots handed out from a free list of our own:
// luaL_ref finds a new slot by the registry's length, a search through
// every reference made, and a load makes three for each of its panels.
int lua_ref(lua_State* L, int idx) {
  if (lua_isnil(L, idx)) return LUA_REFNIL;
  lua_pushvalue(L, idx);
  Sandbox* s = sandboxOf(L);
  if (!s) return luaL_ref(L, LUA_REGISTRYINDEX);
  const bool fresh = s->freeRefs.empty();
  const int ref = fresh ? s->refsMade + 1 : s->freeRefs.back();
  lua_rawseti(L, LUA_REGISTRYINDEX, ref);
  // Only once the slot holds the value: a refused allocation leaves both as
  // they were.
  if (fresh)
    s->refsMade = ref;
  else
    s->freeRefs.pop_back();
  return ref;
}

void lua_unref(lua_State* L, int ref) {
  Sandbox* s = sandboxOf(L);
  if (!s) return luaL_unref(L, LUA_REGISTRYINDEX, ref);
  if (ref <= 0) return;
  lua_pushnil(L);
  lua_rawseti(L, LUA_REGISTRYINDEX, ref);
  s->freeRefs.push_back(ref);
}

std::string luaText(lua_State* L, int idx) {
  int t = lua_type(L, idx);
  if (t == LUA_TSTRING) {
    size_t n = 0;
    const char* s = lua_tolstring(L, idx, &n);
    return std::string(s, n);
  }
  if (t != LUA_TNUMBER) return {};
  // Writing a number is work its script pays for (the call ends at its next
  // instruction if that spends the budget).
  luauChargeInside(L, scriptNumberWriteUnits(lua_tonumber(L, idx)));
  lua_pushvalue(L, idx);
  size_t n = 0;
  const char* s = lua_tolstring(L, -1, &n);
  std::string text(s, n);
  lua_pop(L, 1);
  return text;
}
