// The messages of script errors: where the script was, the stop of a spent
// budget, and refused allocations named by the cap they met.

#include "scripting/luau-sandbox.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Chunks named "=..." are the game's own (the error catchers' wrappers and
// the like): the player never wrote their lines. scriptRun names no script
// so.
bool ownChunk(const lua_Debug& frame) { return frame.source && frame.source[0] == '='; }

// Writes where the script is in thread L ("chunk:line: "): the innermost
// function of a script with a line, as library functions have none. False
// when no function has one. Reads the stack only: it takes no memory.
bool writeWhereIn(lua_State* L, char* out, size_t size) {
  lua_Debug frame;
  for (int level = 0; level < 1000 && lua_getstack(L, level, &frame); level++) {
    if (!lua_getinfo(L, "Sl", &frame)) return false;
    if (frame.currentline > 0 && !ownChunk(frame)) {
      std::snprintf(out, size, "%s:%d: ", frame.short_src, frame.currentline);
      return true;
    }
  }
  return false;
}

}  // namespace

// Writes where the script running in L is: in L, else (a coroutine that
// runs a library function alone) in the threads that resumed it, innermost
// first. "" when no script function has a line.
void writeWhere(lua_State* L, char* out, size_t size) {
  out[0] = 0;
  const Sandbox* s = sandboxOf(L);
  if (writeWhereIn(L, out, size) || !s) return;
  for (int i = std::min(s->callDepth, scriptCallDepthCap) - 1; i >= 0; i--)
    if (s->callers[i] != L && writeWhereIn(s->callers[i], out, size)) return;
}

// Stops the running script with the message of its spent units or time,
// after where it was when they ran out. The message's memory is the game's.
[[noreturn]] void raiseStop(Sandbox& s, lua_State* L, const char* message) {
  if (!s.stopNoted) {
    writeWhere(L, s.stopWhere, sizeof s.stopWhere);
    s.stopNoted = true;
  }
  s.explaining = true;
  lua_pushfstring(L, "%s%s", s.stopWhere, message);
  s.explaining = false;
  lua_error(L);
  std::abort();  // lua_error does not return
}

// The message of a refused allocation at idx, which LuaJIT reports as "not
// enough memory", names the cap the script ran into and where it did.
void explainRefusal(Sandbox& s, lua_State* L, int idx) {
  if (s.refused == Refusal::none || lua_type(L, idx) != LUA_TSTRING) return;
  if (std::strcmp(lua_tostring(L, idx), "not enough memory") != 0) return;
  if (idx < 0) idx = lua_gettop(L) + idx + 1;
  char text[256];
  if (s.refused == Refusal::memory)
    std::snprintf(text, sizeof text, "%snot enough memory: all scripts together may hold %zu MiB", s.where, s.cap >> 20);
  else
    std::snprintf(text, sizeof text, "%snot enough memory: a string may be at most %zu bytes long", s.where,
                  scriptStringCap);
  s.refused = Refusal::none;
  s.explaining = true;
  lua_pushstring(L, text);
  s.explaining = false;
  lua_replace(L, idx);
}

void scriptExplainRefusal(lua_State* L, int idx) { explainRefusal(sandbox(L), L, idx); }

void scriptStringTooLong(lua_State* L, const char* what) {
  scriptError(L, "%s: the result would be longer than %d bytes, the most a string may hold", what,
              int(scriptStringCap));
}

void scriptError(lua_State* L, const char* format, ...) {
  char where[96];
  writeWhere(L, where, sizeof where);
  va_list args;
  va_start(args, format);
  lua_pushstring(L, where);
  lua_pushvfstring(L, format, args);
  va_end(args);
  lua_concat(L, 2);
  lua_error(L);
  std::abort();  // lua_error does not return
}
