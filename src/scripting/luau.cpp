// The Luau calls over LuaJIT: loading, guarded C functions, and the limits
// of script calls: the counting allocator with its caps, the budget and its
// count hook, and the depth of library calls back into scripts.

#include "scripting/luau.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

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

const char* const budgetMessage = "script stopped: it ran too long without returning";

// Instructions between two calls of the count hook: often enough that the
// budget ends close to its mark, rarely enough to cost little.
constexpr long hookStep = 250;

// What an allocation costs a running script: a block is worth a few
// instructions (the allocator and the collector handle it), and its bytes a
// unit per 64.
constexpr long unitsPerBlock = 4;
constexpr size_t bytesPerUnit = 64;

// Script work between two collections made for refused allocations that no
// halt preceded: about a tick of 200 panels at their budget.
constexpr uint64_t collectionGap = 200 * uint64_t(scriptBudget);

// Why the latest allocation of a script was refused.
enum class Refusal { none, memory, string };

// The limits of one state, reached from the state through its allocator's
// user data. A state is used by one thread at a time.
struct Sandbox {
  lua_State* L = nullptr;
  size_t used = 0;  // bytes of heap the state holds, allocator headers included
  size_t cap = scriptMemoryCap;
  // LuaJIT builds every string of .., string.rep, format, concat and the
  // case functions in one shared buffer; capping its growth while a script
  // runs caps the length of those strings. Found at start-up (findBuffer).
  void* buffer = nullptr;
  size_t bufferSize = 0;
  bool probing = false;

  bool armed = false;     // a ScriptBudget is live
  int protectedDepth = 0;  // script calls in progress
  long left = 0;          // units left of the budget
  long count = 0;         // the count the hook was last set with
  int callDepth = 0;      // library calls back into scripts in progress
  Refusal refused = Refusal::none;
  bool refusedMemory = false;  // since the outermost budget began
  uint64_t spent = 0;
  bool released = false;        // references let go since the last collection
  uint64_t spentAtCollect = 0;  // spent at the last collection
  uint64_t collections = 0;
};

Sandbox& sandbox(lua_State* L) {
  void* ud = nullptr;
  lua_getallocf(L, &ud);
  return *static_cast<Sandbox*>(ud);
}

bool running(const Sandbox& s) { return s.armed && s.protectedDepth > 0; }

void budgetHook(lua_State* L, lua_Debug*);

// Sets the hook to fire when the budget runs out or after hookStep
// instructions, whichever comes first; at once when it is spent.
void countFrom(Sandbox& s) {
  s.count = s.left <= 0 ? 1 : std::min(hookStep, s.left);
  lua_sethook(s.L, budgetHook, LUA_MASKCOUNT, int(s.count));
}

void budgetHook(lua_State* L, lua_Debug*) {
  Sandbox& s = sandbox(L);
  if (!running(s)) return;
  if (s.left > 0) s.spent += uint64_t(s.count);
  s.left -= s.count;
  if (s.left > 0) {
    if (s.left < s.count) countFrom(s);
    return;
  }
  // From now on every instruction fails, so a pcall inside the script only
  // returns to code that fails at once.
  countFrom(s);
  lua_pushstring(L, budgetMessage);
  lua_error(L);
}

// Takes units off the budget without raising: the allocator cannot. Once
// the budget is spent the hook stops the script at its next instruction.
void charge(Sandbox& s, long units) {
  if (!running(s)) return;
  s.spent += uint64_t(std::max(0L, std::min(units, s.left)));
  s.left -= units;
  if (s.left < s.count) countFrom(s);
}

// The heap a block takes besides its bytes: the allocator's header and
// rounding, about.
constexpr size_t blockOverhead = 16;

// The heap a block of n bytes takes (none for no block).
size_t held(void* p, size_t n) { return p ? n + blockOverhead : 0; }

void* sandboxAlloc(void* ud, void* ptr, size_t osize, size_t nsize) {
  Sandbox& s = *static_cast<Sandbox*>(ud);
  if (!ptr) osize = 0;
  size_t before = held(ptr, osize);
  if (nsize == 0) {
    std::free(ptr);
    s.used -= before;
    if (ptr && ptr == s.buffer) s.buffer = nullptr;
    return nullptr;
  }
  // Only a running script is refused or charged; the game's own use of the
  // state (set-up, references, loading code) always gets its memory.
  if (nsize > osize && running(s)) {
    size_t grow = nsize - osize;
    if (s.used + grow > s.cap) {
      s.refused = Refusal::memory;
      s.refusedMemory = true;
      return nullptr;
    }
    if (ptr && ptr == s.buffer && nsize > scriptStringCap) {
      s.refused = Refusal::string;
      return nullptr;
    }
    charge(s, unitsPerBlock + long(grow / bytesPerUnit));
  }
  void* p = std::realloc(ptr, nsize);
  if (!p) return nullptr;
  s.used = s.used - before + held(p, nsize);
  if (ptr && ptr == s.buffer) {
    s.buffer = p;
    s.bufferSize = nsize;
  } else if (s.probing && nsize == size_t(1) << 17) {
    s.buffer = p;
    s.bufferSize = nsize;
  }
  return p;
}

int panic(lua_State* L) {
  std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", lua_tostring(L, -1));
  return 0;
}

// Finds the shared string buffer: string.rep of 100000 bytes grows it, by
// doublings from a power of two, to 2^17 bytes, a size nothing else of a
// new state takes. Then collections shrink it (by half each) below the cap,
// so that no script finds it longer than that.
void findBuffer(Sandbox& s, lua_State* L) {
  lua_getglobal(L, "string");
  lua_getfield(L, -1, "rep");
  lua_pushliteral(L, "x");
  lua_pushinteger(L, 100000);
  s.probing = true;
  lua_call(L, 2, 0);
  s.probing = false;
  lua_pop(L, 1);
  for (int i = 0; i < 16 && s.buffer && s.bufferSize > scriptStringCap; i++) lua_gc(L, LUA_GCCOLLECT, 0);
}

// The message of a refused allocation, which LuaJIT reports as "not enough
// memory", names the cap the script ran into.
void explainRefusal(Sandbox& s, lua_State* L) {
  if (s.refused == Refusal::none || lua_type(L, -1) != LUA_TSTRING) return;
  if (std::strcmp(lua_tostring(L, -1), "not enough memory") != 0) return;
  lua_pop(L, 1);
  char text[160];
  if (s.refused == Refusal::memory)
    std::snprintf(text, sizeof text, "not enough memory: all scripts together may hold %zu MiB", s.cap >> 20);
  else
    std::snprintf(text, sizeof text, "not enough memory: a string may be at most %zu bytes long", scriptStringCap);
  lua_pushstring(L, text);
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
  // A collection starts as soon as the last one ends: garbage of stopped
  // scripts counts against the memory cap, so it must not wait until the
  // heap has doubled (the default), which the cap would never allow.
  lua_gc(L, LUA_GCSETPAUSE, 100);
  luaL_openlibs(L);
  luauOpenLibs(L);
  findBuffer(*s, L);
  luauMeterLibs(L);
  luauOpenPatterns(L);
  return L;
}

void luauClose(lua_State* L) {
  Sandbox* s = &sandbox(L);
  lua_close(L);
  delete s;
}

void luauSetMemoryCap(lua_State* L, size_t bytes) { sandbox(L).cap = bytes; }
size_t luauMemoryUsed(lua_State* L) { return sandbox(L).used; }
uint64_t luauUnitsSpent(lua_State* L) { return sandbox(L).spent; }
uint64_t luauCollections(lua_State* L) { return sandbox(L).collections; }
void luauReleased(lua_State* L) { sandbox(L).released = true; }

ScriptBudget::ScriptBudget(lua_State* L) : L(L) {
  Sandbox& s = sandbox(L);
  outermost = !s.armed;
  if (!outermost) return;
  s.armed = true;
  s.left = scriptBudget;
  s.refusedMemory = false;
}

ScriptBudget::~ScriptBudget() {
  if (!outermost) return;
  Sandbox& s = sandbox(L);
  s.armed = false;
  // LuaJIT collects no garbage to make room for a refused allocation. The
  // room a halted script held comes back here at once; other garbage at most
  // once per collectionGap units of script work, so scripts that are refused
  // every tick (a boot that never fits) do not collect the whole state every
  // tick.
  if (s.refusedMemory && (s.released || s.spent - s.spentAtCollect >= collectionGap)) {
    lua_gc(L, LUA_GCCOLLECT, 0);
    s.released = false;
    s.spentAtCollect = s.spent;
    s.collections++;
  }
  s.refusedMemory = false;
}

int scriptCall(lua_State* L, int nargs, int nresults) {
  ScriptBudget budget(L);
  Sandbox& s = sandbox(L);
  if (s.left <= 0) {
    lua_pop(L, nargs + 1);
    lua_pushstring(L, budgetMessage);
    return LUA_ERRRUN;
  }
  const bool outer = s.protectedDepth == 0;
  if (outer) {
    s.callDepth = 0;
    s.refused = Refusal::none;
    countFrom(s);
  }
  s.protectedDepth++;
  int status = lua_pcall(L, nargs, nresults, 0);
  s.protectedDepth--;
  if (outer) lua_sethook(L, nullptr, 0, 0);
  if (status != 0) explainRefusal(s, L);
  return status;
}

void scriptCharge(lua_State* L, long units) {
  Sandbox& s = sandbox(L);
  if (!running(s)) return;
  charge(s, units);
  if (s.left > 0) return;
  lua_pushstring(L, budgetMessage);
  lua_error(L);
}

ScriptCallDepth::ScriptCallDepth(lua_State* L) : L(L) {
  Sandbox& s = sandbox(L);
  if (s.callDepth >= scriptCallDepthCap)
    luaL_error(L, "script stopped: library calls back into the script nested more than %d deep", scriptCallDepthCap);
  s.callDepth++;
}

ScriptCallDepth::~ScriptCallDepth() { sandbox(L).callDepth--; }

bool scriptBudgetSpent(lua_State* L) {
  const Sandbox& s = sandbox(L);
  return running(s) && s.left <= 0;
}

void scriptStringTooLong(lua_State* L, const char* what) {
  luaL_error(L, "%s: the result would be longer than %d bytes, the most a string may hold", what,
             int(scriptStringCap));
  std::abort();  // luaL_error does not return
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
