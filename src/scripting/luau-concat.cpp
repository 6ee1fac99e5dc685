// `..` writes every number among its operands into the string it makes, all
// inside one instruction, which the count hook sees as one: eight numbers
// like 1/3 take over a microsecond, eight like 1e-300 ten. LuaJIT's
// interpreter hands every `..` to one helper of the library; the link wraps
// that helper (-Wl,--wrap=lj_meta_cat, with LuaJIT linked statically) so
// that the numbers it is about to write are charged first.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <lua.hpp>

#include "scripting/luau.h"

namespace {

// A value slot as LuaJIT 2.1 lays it out on 64-bit machines (GC64): a
// number is a plain double; every other value has its type in the top 17
// bits, which read as a number type code above the highest one. Checked
// once against a `..` made for it (layoutKnown); where it does not hold,
// every operand is charged as a number.
constexpr uint32_t highestNumberType = ~13u;

bool slotIsNumber(const void* slot) {
  int64_t word = 0;
  std::memcpy(&word, slot, sizeof word);
  return uint32_t(word >> 47) <= highestNumberType;
}

double slotNumber(const void* slot) {
  double x = 0;
  std::memcpy(&x, slot, sizeof x);
  return x;
}

// Numbers seen by the check, on the thread making it.
thread_local int checkNumbers = -1;

bool checkLayout() {
  lua_State* L = luaL_newstate();
  if (!L) return false;
  luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
  checkNumbers = 0;
  const char* probe = "local a, b, c = 1.5, 'x', -2 ^ 40 return a .. b .. c .. b .. 'y'";
  bool ok = luaL_loadstring(L, probe) == 0 && lua_pcall(L, 0, 1, 0) == 0 && lua_type(L, -1) == LUA_TSTRING &&
            checkNumbers == 2;
  checkNumbers = -1;
  lua_close(L);
  return ok;
}

}  // namespace

bool luauConcatLayoutKnown() {
  static const bool known = checkLayout();
  return known;
}

extern "C" {

// The library's own helper: concatenates the values from top - left to top
// (left negative when called from C), or sets up a __concat metamethod.
void* __real_lj_meta_cat(lua_State* L, void* top, int left);

void* __wrap_lj_meta_cat(lua_State* L, void* top, int left) {
  const int operands = std::abs(left) + 1;
  const char* last = static_cast<const char*>(top);
  constexpr size_t slot = 8;
  if (checkNumbers >= 0) {
    for (int i = 0; i < operands; i++) checkNumbers += slotIsNumber(last - i * slot);
    return __real_lj_meta_cat(L, top, left);
  }
  long units = 0;
  const bool known = luauConcatLayoutKnown();
  for (int i = 0; i < operands; i++) {
    const char* at = last - i * slot;
    if (!known)
      units += scriptNumberWriteUnits(0.5);
    else if (slotIsNumber(at))
      units += scriptNumberWriteUnits(slotNumber(at));
  }
  luauChargeInside(L, units);
  return __real_lj_meta_cat(L, top, left);
}

}  // extern "C"
