// The Luau library pieces Lua 5.1 lacks: bit32, utf8, rawlen and the extra
// members of table, string and math.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "scripting/luau.h"

namespace {

// ---- bit32: unsigned 32-bit results, arguments taken modulo 2^32 ----

uint32_t checkBits(lua_State* L, int arg) {
  double d = luaL_checknumber(L, arg);
  // Infinities and NaN count as 0; the cast at the end would be undefined for them.
  if (!std::isfinite(d)) return 0;
  double m = std::fmod(std::trunc(d), 4294967296.0);
  // fmod keeps the sign of its first operand, so a negative remainder is moved up into the
  // unsigned range: -1 stays -1 after fmod and becomes 4294967295, all bits set.
  if (m < 0) m += 4294967296.0;
  return uint32_t(m);
}

// A shift or field position: truncated and clamped, so huge or NaN values
// cannot overflow.
int checkSmall(lua_State* L, int arg) {
  double d = luaL_checknumber(L, arg);
  if (std::isnan(d)) return 0;
  d = std::trunc(d);
  // The shifts treat 32 and everything beyond it alike, so clamping to 64 loses nothing for them,
  // and the callers can negate the result without overflow.
  return d < -64 ? -64 : d > 64 ? 64 : int(d);
}

int pushBits(lua_State* L, uint32_t v) {
  // A double holds each 32-bit value exactly, so results above 2^31 stay positive numbers.
  lua_pushnumber(L, double(v));
  return 1;
}

uint32_t andAll(lua_State* L) {
  // Starts from all ones, the neutral value of AND: without arguments band gives 4294967295 and
  // btest gives true.
  uint32_t r = ~0u;
  for (int i = 1, n = lua_gettop(L); i <= n; ++i) r &= checkBits(L, i);
  return r;
}

int bitBand(lua_State* L) { return pushBits(L, andAll(L)); }
int bitBtest(lua_State* L) {
  lua_pushboolean(L, andAll(L) != 0);
  return 1;
}
int bitBor(lua_State* L) {
  uint32_t r = 0;
  for (int i = 1, n = lua_gettop(L); i <= n; ++i) r |= checkBits(L, i);
  return pushBits(L, r);
}
int bitBxor(lua_State* L) {
  uint32_t r = 0;
  for (int i = 1, n = lua_gettop(L); i <= n; ++i) r ^= checkBits(L, i);
  return pushBits(L, r);
}
int bitBnot(lua_State* L) { return pushBits(L, ~checkBits(L, 1)); }

uint32_t shiftLeft(uint32_t x, int d) {
  // C++ leaves a shift by 32 or more undefined, so such distances are answered with 0 before the
  // shift. A negative distance shifts right: x = 8 with d = -2 gives 2.
  if (d < 0) return d <= -32 ? 0 : x >> -d;
  return d >= 32 ? 0 : x << d;
}
int bitLshift(lua_State* L) { return pushBits(L, shiftLeft(checkBits(L, 1), checkSmall(L, 2))); }
int bitRshift(lua_State* L) { return pushBits(L, shiftLeft(checkBits(L, 1), -checkSmall(L, 2))); }
int bitArshift(lua_State* L) {
  uint32_t x = checkBits(L, 1);
  int d = checkSmall(L, 2);
  // Without a set top bit there is no sign to copy in, and a negative distance is a left shift;
  // both are plain logical shifts.
  if (d < 0 || !(x & 0x80000000u)) return pushBits(L, shiftLeft(x, -d));
  // A shift of the whole width leaves copies of the sign bit only, and must not reach the shifts
  // below, which are undefined for 32.
  if (d >= 32) return pushBits(L, ~0u);
  // The second term sets the top d bits that the logical shift left clear. For x = 0x80000000 and
  // d = 4, 0x08000000 is joined with 0xF0000000 to give 0xF8000000.
  return pushBits(L, (x >> d) | ~(~0u >> d));
}
uint32_t rotateLeft(uint32_t x, int d) {
  // Masking also turns a negative distance into the matching left one: -1 becomes 31, and left by
  // 31 is right by 1.
  d &= 31;
  // Distance 0 is answered apart, because x >> 32 would be undefined.
  return d ? (x << d) | (x >> (32 - d)) : x;
}
int bitLrotate(lua_State* L) { return pushBits(L, rotateLeft(checkBits(L, 1), checkSmall(L, 2))); }
int bitRrotate(lua_State* L) { return pushBits(L, rotateLeft(checkBits(L, 1), -checkSmall(L, 2))); }

// The field and width arguments of extract and replace, checked.
uint32_t fieldMask(lua_State* L, int farg, int* field) {
  int f = checkSmall(L, farg);
  // The width stands right after the field in the arguments and is 1 when left out.
  int w = lua_isnoneornil(L, farg + 1) ? 1 : checkSmall(L, farg + 1);
  luaL_argcheck(L, f >= 0, farg, "field cannot be negative");
  luaL_argcheck(L, w > 0, farg + 1, "width must be positive");
  // Field 28 with width 4 reaches bit 31 and passes, width 5 is refused. As the width is at least
  // 1, the field handed back is at most 31, so the callers' shifts by it are defined.
  if (f + w > 32) luaL_error(L, "trying to access non-existent bits");
  *field = f;
  // Width 4 gives 15; width 32 is taken apart since 1u << 32 is undefined.
  return w == 32 ? ~0u : (1u << w) - 1;
}
int bitExtract(lua_State* L) {
  uint32_t x = checkBits(L, 1);
  int f = 0;
  uint32_t mask = fieldMask(L, 2, &f);
  return pushBits(L, (x >> f) & mask);
}
int bitReplace(lua_State* L) {
  uint32_t x = checkBits(L, 1);
  uint32_t v = checkBits(L, 2);
  int f = 0;
  uint32_t mask = fieldMask(L, 3, &f);
  // Clears the field in x, then puts in the low bits of v; bits of v beyond the width are dropped.
  // With x = 0xFF, v = 0, field 4 and width 4, the result is 0x0F.
  return pushBits(L, (x & ~(mask << f)) | ((v & mask) << f));
}
int bitCountlz(lua_State* L) {
  uint32_t x = checkBits(L, 1);
  // The compiler's builtin has no defined result for 0, so 0 is answered here with the full width.
  return pushBits(L, x ? uint32_t(__builtin_clz(x)) : 32);
}
int bitCountrz(lua_State* L) {
  uint32_t x = checkBits(L, 1);
  return pushBits(L, x ? uint32_t(__builtin_ctz(x)) : 32);
}
int bitByteswap(lua_State* L) { return pushBits(L, __builtin_bswap32(checkBits(L, 1))); }

const luaL_Reg bit32Lib[] = {
    {"arshift", bitArshift}, {"band", bitBand},       {"bnot", bitBnot},         {"bor", bitBor},
    {"btest", bitBtest},     {"bxor", bitBxor},       {"byteswap", bitByteswap}, {"countlz", bitCountlz},
    {"countrz", bitCountrz}, {"extract", bitExtract}, {"lrotate", bitLrotate},   {"lshift", bitLshift},
    {"replace", bitReplace}, {"rrotate", bitRrotate}, {"rshift", bitRshift},     {nullptr, nullptr},
};

// ---- utf8: strict decoding (no overlong forms, surrogates or values past U+10FFFF) ----

constexpr uint32_t maxCodePoint = 0x10FFFF;

// Decodes the character at s (n bytes left); returns its length, 0 when invalid.
size_t decode(const unsigned char* s, size_t n, uint32_t* code) {
  // Reads the first byte without looking at n, so callers must pass at least one byte.
  unsigned c = s[0];
  if (c < 0x80) {
    *code = c;
    return 1;
  }
  size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  // A continuation byte cannot start a character, and no valid one starts above 0xF4. The length
  // test comes before the loop below reads the following bytes, so a character cut off at the
  // string's end is invalid rather than read past it.
  if (len == 0 || c > 0xF4 || len > n) return 0;
  // Keeps the payload bits of the lead byte: five for length 2, four for 3, three for 4. For the
  // bytes C3 A9 that is 3, and the loop makes it (3 << 6) | 0x29 = 0xE9.
  uint32_t v = c & (0x7F >> len);
  for (size_t i = 1; i < len; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    v = (v << 6) | (s[i] & 0x3F);
  }
  // The smallest value that needs each length, indexed by length. The bytes C0 80 decode to 0,
  // below 0x80, and are refused as overlong.
  static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < least[len] || v > maxCodePoint || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *code = v;
  return len;
}

// Writes the UTF-8 form of v at out; returns its bytes.
size_t encode(char* out, uint32_t v) {
  // Writes up to four bytes without a bound of its own; the caller keeps that much room. 0xE9
  // becomes C3 A9, the reverse of decode.
  size_t n;
  if (v < 0x80) {
    out[0] = char(v);
    n = 1;
  } else if (v < 0x800) {
    out[0] = char(0xC0 | (v >> 6));
    out[1] = char(0x80 | (v & 0x3F));
    n = 2;
  } else if (v < 0x10000) {
    out[0] = char(0xE0 | (v >> 12));
    out[1] = char(0x80 | ((v >> 6) & 0x3F));
    out[2] = char(0x80 | (v & 0x3F));
    n = 3;
  } else {
    out[0] = char(0xF0 | (v >> 18));
    out[1] = char(0x80 | ((v >> 12) & 0x3F));
    out[2] = char(0x80 | ((v >> 6) & 0x3F));
    out[3] = char(0x80 | (v & 0x3F));
    n = 4;
  }
  return n;
}

// A 1-based string position, negative counting from the end, clamped to
// [0, len + 1].
long long position(lua_State* L, int arg, long long def, size_t len) {
  double d = luaL_optnumber(L, arg, double(def));
  if (std::isnan(d)) return 0;
  d = std::trunc(d);
  // -1 is the last byte: with length 5 it becomes 5, while -9 becomes -3 and is then clamped to 0.
  // For an empty string -1 becomes 0.
  if (d < 0) d = double(len) + d + 1;
  return d < 0 ? 0 : d > double(len) + 1 ? (long long)len + 1 : (long long)d;
}

bool continuation(const char* s) { return (static_cast<unsigned char>(*s) & 0xC0) == 0x80; }

int utf8Char(lua_State* L) {
  scriptCharge(L, lua_gettop(L) / 4);
  // Made here rather than in the state's shared buffer, whose growth caps
  // the other strings: the length is checked as it is written.
  char out[scriptStringCap + 4];
  size_t length = 0;
  for (int i = 1, n = lua_gettop(L); i <= n; ++i) {
    double d = luaL_checknumber(L, i);
    // NaN fails this test as well, so the cast below only sees values in range; a fraction is cut
    // off there.
    luaL_argcheck(L, d >= 0 && d <= maxCodePoint, i, "value out of range");
    // A character is written before the length is checked; the four spare bytes of the buffer hold
    // one that starts right at the cap.
    length += encode(out + length, uint32_t(d));
    if (length > scriptStringCap) scriptStringTooLong(L, "utf8.char");
  }
  lua_pushlstring(L, out, length);
  return 1;
}

// A number given for a string is written as text first.
void chargeNumberText(lua_State* L, int arg) { scriptCharge(L, scriptNumberTextAt(L, arg)); }

int utf8Len(lua_State* L) {
  // Has to come before luaL_checklstring, which replaces a number argument by its text on the
  // stack.
  chargeNumberText(L, 1);
  size_t len = 0;
  const char* s = luaL_checklstring(L, 1, &len);
  long long i = position(L, 2, 1, len);
  long long j = position(L, 3, -1, len);
  // One past the end is allowed, so that an empty string counts 0: there i is 1 and j is 0, and
  // the loop never runs.
  luaL_argcheck(L, i >= 1 && i <= (long long)len + 1, 2, "initial position out of string");
  luaL_argcheck(L, j <= (long long)len, 3, "final position out of string");
  scriptCharge(L, long(std::max(0LL, j - i) / 8));
  double count = 0;
  size_t p = size_t(i - 1);
  // Counts the characters that start at or before byte j. The last may reach beyond j, so decode
  // is given the bytes up to the string's end, not up to j.
  while ((long long)p < j) {
    uint32_t code;
    size_t n = decode(reinterpret_cast<const unsigned char*>(s) + p, len - p, &code);
    if (n == 0) {
      // Invalid bytes are not an error here: the caller gets nil and the 1-based position of the
      // character that failed.
      lua_pushnil(L);
      lua_pushnumber(L, double(p + 1));
      return 2;
    }
    p += n;
    count += 1;
  }
  lua_pushnumber(L, count);
  return 1;
}

int utf8Codepoint(lua_State* L) {
  chargeNumberText(L, 1);
  size_t len = 0;
  const char* s = luaL_checklstring(L, 1, &len);
  long long i = position(L, 2, 1, len);
  // The end defaults to the start, so a call with one position gives one character.
  long long j = position(L, 3, i, len);
  luaL_argcheck(L, i >= 1, 2, "out of range");
  luaL_argcheck(L, j <= (long long)len, 3, "out of range");
  // An empty range returns no values. Past this line i <= j <= len, so each decode has at least
  // one byte to read.
  if (i > j) return 0;
  // The range is measured in bytes, which is never fewer than its characters; this bounds the
  // results before the first is pushed.
  if (j - i >= scriptResultsCap) scriptError(L, "utf8.codepoint: more than %d results", scriptResultsCap);
  scriptCharge(L, long(j - i) / 4);
  // C functions start with little stack room, so a slot for each byte of the range is reserved
  // before the loop pushes.
  luaL_checkstack(L, int(j - i + 1), "string slice too long");
  int pushed = 0;
  size_t p = size_t(i - 1);
  while ((long long)p < j) {
    uint32_t code;
    size_t n = decode(reinterpret_cast<const unsigned char*>(s) + p, len - p, &code);
    if (n == 0) return luaL_error(L, "invalid UTF-8 code");
    lua_pushnumber(L, double(code));
    ++pushed;
    p += n;
  }
  return pushed;
}

int utf8Offset(lua_State* L) {
  chargeNumberText(L, 1);
  size_t len = 0;
  const char* s = luaL_checklstring(L, 1, &len);
  double nd = luaL_checknumber(L, 2);
  // The clamp keeps the cast defined for huge numbers; no string is long enough for it to change a
  // result. Infinities and NaN become 0.
  long long n = std::isfinite(nd) ? (long long)std::trunc(std::fmax(std::fmin(nd, 1e15), -1e15)) : 0;
  // Counting forward starts at the first byte, counting backward just past the last.
  long long i = position(L, 3, n >= 0 ? 1 : (long long)len + 1, len);
  luaL_argcheck(L, i >= 1 && i <= (long long)len + 1, 3, "position out of range");
  scriptCharge(L, long(len / 8));
  long long p = i - 1;
  // With n = 0 the answer is the start of the character that holds byte i. At i = len + 1 the byte
  // looked at is the zero Lua keeps after each string, which is no continuation byte.
  if (n == 0) {
    while (p > 0 && continuation(s + p)) --p;
  } else {
    if (p < (long long)len && continuation(s + p)) return luaL_error(L, "initial position is a continuation byte");
    if (n < 0) {
      // Each round steps back over one character, its continuation bytes first. In the three bytes
      // of "aé", n = -1 starts at p = 3, passes the second byte of é and stops at p = 1, position
      // 2.
      while (n < 0 && p > 0) {
        do --p;
        while (p > 0 && continuation(s + p));
        ++n;
      }
    } else {
      // The character at i is itself the first, so n = 1 moves nowhere. In "aé", n = 2 gives 2, n
      // = 3 gives 4, one past the end, and n = 4 runs out of string.
      --n;
      while (n > 0 && p < (long long)len) {
        do ++p;
        while (p < (long long)len && continuation(s + p));
        --n;
      }
    }
  }
  // A count left over means the string ended before enough characters were passed.
  if (n != 0) {
    lua_pushnil(L);
    return 1;
  }
  lua_pushnumber(L, double(p + 1));
  return 1;
}

int utf8CodesStep(lua_State* L) {
  chargeNumberText(L, 1);
  size_t len = 0;
  const char* s = luaL_checklstring(L, 1, &len);
  double d = luaL_checknumber(L, 2);
  // The loop's control value is 0 at first and afterwards the position returned last. For "éa", 0
  // gives position 1; then 1 decodes two bytes, moves p to 2 and gives position 3.
  size_t p = d < 1 ? 0 : size_t(d) - 1;
  if (d >= 1) {
    // Skip the character returned last time.
    uint32_t code;
    size_t n = p < len ? decode(reinterpret_cast<const unsigned char*>(s) + p, len - p, &code) : 0;
    p += n ? n : 1;
  }
  // Returning nothing gives the for loop a nil, which ends it.
  if (p >= len) return 0;
  uint32_t code;
  if (decode(reinterpret_cast<const unsigned char*>(s) + p, len - p, &code) == 0)
    return luaL_error(L, "invalid UTF-8 code");
  lua_pushnumber(L, double(p + 1));
  lua_pushnumber(L, double(code));
  return 2;
}

int utf8Codes(lua_State* L) {
  chargeNumberText(L, 1);
  // Besides checking, this turns a number into its text in place, so the value pushed below for
  // the step function is already a string.
  luaL_checkstring(L, 1);
  lua_pushcfunction(L, utf8CodesStep);
  lua_pushvalue(L, 1);
  lua_pushnumber(L, 0);
  return 3;
}

const luaL_Reg utf8Lib[] = {
    {"char", utf8Char}, {"codepoint", utf8Codepoint}, {"codes", utf8Codes},
    {"len", utf8Len},   {"offset", utf8Offset},       {nullptr, nullptr},
};

// ---- rawlen ----

int rawLen(lua_State* L) {
  int t = lua_type(L, 1);
  // lua_objlen would also take a number, by way of its text, so other types are refused first. It
  // calls no metamethod.
  luaL_argcheck(L, t == LUA_TTABLE || t == LUA_TSTRING, 1, "table or string expected");
  lua_pushnumber(L, double(lua_objlen(L, 1)));
  return 1;
}

// ---- table ----

// Elements table.create makes at most.
constexpr double tableCreateCap = 1 << 20;

// Frozen tables, weakly keyed, each mapped to its metatable from before the
// freeze (or true). LuaJIT has no read-only tables: a frozen table refuses new
// keys and a new metatable, but its existing keys stay writable.
const char* frozenKey = "luau_frozen";

void pushFrozen(lua_State* L) { lua_getfield(L, LUA_REGISTRYINDEX, frozenKey); }

bool isFrozen(lua_State* L, int idx) {
  // The pushes below move the top, so a relative index is made absolute first: with three values
  // on the stack, -1 becomes 3. Pseudo-indices such as the registry's do not work here.
  idx = idx < 0 ? lua_gettop(L) + idx + 1 : idx;
  pushFrozen(L);
  lua_pushvalue(L, idx);
  lua_rawget(L, -2);
  // An entry is a metatable or true, never nil, so nil means the table was not frozen.
  bool frozen = !lua_isnil(L, -1);
  lua_pop(L, 2);
  return frozen;
}

void checkWritable(lua_State* L, int idx) {
  if (isFrozen(L, idx)) luaL_error(L, "attempt to modify a readonly table");
}

int tableFind(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checkany(L, 2);
  double init = std::trunc(luaL_optnumber(L, 3, 1));
  luaL_argcheck(L, init >= 1, 3, "index out of range");
  // Past the last index an int holds, nothing is found (and NaN fails above).
  if (init > 2147483647.0) {
    lua_pushnil(L);
    return 1;
  }
  ScriptLoopCharge loop(L, 4);
  for (int i = int(init);; i++) {
    loop.step();
    lua_rawgeti(L, 1, i);
    // The search ends at the first nil: in {1, nil, 3} the 3 is not found.
    if (lua_isnil(L, -1)) break;
    // Raw comparison: two tables match only when they are the same one, whatever __eq says.
    if (lua_rawequal(L, -1, 2)) {
      lua_pushnumber(L, i);
      return 1;
    }
    lua_pop(L, 1);
    // Leaves before i++ would overflow the int.
    if (i == 2147483647) break;
  }
  lua_pushnil(L);
  return 1;
}

int tableClear(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  // Needed because the raw writes below never reach the __newindex that freeze installs.
  checkWritable(L, 1);
  scriptChargeTraversal(L, 1);
  ScriptLoopCharge loop(L, 2);
  lua_pushnil(L);
  while (lua_next(L, 1)) {
    loop.step();
    lua_pop(L, 1);
    // The key is pushed again because lua_rawset consumes one copy and lua_next needs the other to
    // go on. Setting an existing field to nil is allowed during a traversal; adding one is not.
    lua_pushvalue(L, -1);
    lua_pushnil(L);
    lua_rawset(L, 1);
  }
  return 0;
}

int tableCreate(lua_State* L) {
  double n = luaL_checknumber(L, 1);
  // NaN fails too, so the cast to int below is defined.
  luaL_argcheck(L, n >= 0 && n <= tableCreateCap, 1, "size out of range");
  int count = int(n);
  scriptCharge(L, count / 4);
  // Without a value the slots are made empty; the value is the argument,
  // never the new table (which sits above it on the stack).
  bool fill = !lua_isnoneornil(L, 2);
  // Drops extra arguments and fills a missing value with nil, so index 2 exists and the new table
  // is at 3.
  lua_settop(L, 2);
  lua_createtable(L, count, 0);
  if (fill)
    for (int i = 1; i <= count; ++i) {
      // Each slot gets the same value: a table passed here is shared by all slots, not copied.
      lua_pushvalue(L, 2);
      lua_rawseti(L, -2, i);
    }
  return 1;
}

int tableClone(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  bool frozen = isFrozen(L, 1);
  // A frozen table always has a __metatable field, set by tableFreeze, so only tables that are not
  // frozen are tested for protection.
  if (!frozen && luaL_getmetafield(L, 1, "__metatable")) luaL_error(L, "table has a protected metatable");
  scriptChargeTraversal(L, 1);
  lua_createtable(L, int(lua_objlen(L, 1)), 0);
  ScriptLoopCharge loop(L, 2);
  lua_pushnil(L);
  while (lua_next(L, 1)) {
    loop.step();
    // A second copy of the key goes below the value: clone, key, key, value. lua_rawset takes the
    // upper pair and leaves the key for lua_next. Nested tables are shared with the original.
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_rawset(L, -4);
  }
  // A clone is never frozen; it gets the metatable from before any freeze.
  if (frozen) {
    pushFrozen(L);
    lua_pushvalue(L, 1);
    lua_rawget(L, -2);
    lua_remove(L, -2);
    // The entry is true when the table had no metatable before the freeze; the clone then gets
    // none either.
    if (lua_istable(L, -1))
      lua_setmetatable(L, -2);
    else
      lua_pop(L, 1);
  } else if (lua_getmetatable(L, 1)) {
    lua_setmetatable(L, -2);
  }
  return 1;
}

int refuseWrite(lua_State* L) { return luaL_error(L, "attempt to modify a readonly table"); }

int tableFreeze(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_argcheck(L, !isFrozen(L, 1), 1, "table is already frozen");
  // A protected metatable must not be replaced. After a freeze the same field is present, but the
  // test above has already given its own message.
  if (luaL_getmetafield(L, 1, "__metatable")) luaL_argerror(L, 1, "table has a protected metatable");
  // The new metatable copies the old one, so the table keeps its behaviour.
  lua_newtable(L);
  // Kept as an absolute index, since the number of values above the new metatable changes below.
  int mt = lua_gettop(L);
  bool had = lua_getmetatable(L, 1);
  if (had) {
    scriptChargeTraversal(L, -1);
    ScriptLoopCharge loop(L, 2);
    lua_pushnil(L);
    // A shallow copy by raw access: later changes to the old metatable's own fields do not reach
    // the frozen table.
    while (lua_next(L, -2)) {
      loop.step();
      lua_pushvalue(L, -2);
      lua_insert(L, -2);
      lua_rawset(L, mt);
    }
  } else {
    // Stands in for the missing metatable; a nil could not be stored and isFrozen would not see
    // the table.
    lua_pushboolean(L, 1);
  }
  // The old metatable (or true) is remembered for clone; getmetatable shows it.
  pushFrozen(L);
  lua_pushvalue(L, 1);
  // The stack is new metatable, old one or true, frozen list, table, so -3 is the old one or true.
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  if (had)
    lua_setfield(L, mt, "__metatable");
  else {
    lua_pop(L, 1);
    // false is enough: setmetatable refuses any __metatable that is not nil, and getmetatable
    // returns false.
    lua_pushboolean(L, 0);
    lua_setfield(L, mt, "__metatable");
  }
  lua_pushcfunction(L, refuseWrite);
  // Set after the copy, so it replaces a __newindex taken over from the old metatable.
  lua_setfield(L, mt, "__newindex");
  lua_setmetatable(L, 1);
  lua_settop(L, 1);
  return 1;
}

int tableIsfrozen(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_pushboolean(L, isFrozen(L, 1));
  return 1;
}

int tablePack(lua_State* L) {
  int n = lua_gettop(L);
  lua_createtable(L, n, 1);
  // The new table goes below the arguments, so the loop can pop them from the last down to the
  // first, each into its own index.
  lua_insert(L, 1);
  for (int i = n; i >= 1; --i) lua_rawseti(L, 1, i);
  // Counts nil arguments as well: pack(1, nil) has n = 2, which the length operator need not give.
  lua_pushnumber(L, n);
  lua_setfield(L, 1, "n");
  return 1;
}

const luaL_Reg tableExtras[] = {
    {"find", tableFind},     {"clear", tableClear},       {"create", tableCreate}, {"clone", tableClone},
    {"freeze", tableFreeze}, {"isfrozen", tableIsfrozen}, {"pack", tablePack},     {nullptr, nullptr},
};

// ---- string.split ----

int stringSplit(lua_State* L) {
  chargeNumberText(L, 1);
  chargeNumberText(L, 2);
  size_t len = 0, seplen = 0;
  const char* s = luaL_checklstring(L, 1, &len);
  const char* sep = luaL_optlstring(L, 2, ",", &seplen);
  scriptCharge(L, long(len / 8));
  ScriptLoopCharge loop(L, 1);
  lua_newtable(L);
  int count = 0;
  // An empty separator splits into single bytes, not UTF-8 characters, and an empty text gives an
  // empty table. It cannot go to the loop below: memmem finds an empty needle at once, and start
  // would never advance.
  if (seplen == 0) {
    for (size_t i = 0; i < len; ++i) {
      loop.step();
      lua_pushlstring(L, s + i, 1);
      lua_rawseti(L, -2, ++count);
    }
    return 1;
  }
  // memmem finds each separator in time linear in the text and separator.
  size_t start = 0;
  while (const void* hit = memmem(s + start, len - start, sep, seplen)) {
    loop.step();
    size_t at = size_t(static_cast<const char*>(hit) - s);
    // Neighbouring separators give an empty piece: "a,,b" becomes "a", "" and "b".
    lua_pushlstring(L, s + start, at - start);
    lua_rawseti(L, -2, ++count);
    start = at + seplen;
  }
  // The rest after the last separator is added even when empty: "a," gives "a" and "", and an
  // empty text gives one empty piece.
  lua_pushlstring(L, s + start, len - start);
  lua_rawseti(L, -2, ++count);
  return 1;
}

// ---- math ----

int mathClamp(lua_State* L) {
  double x = luaL_checknumber(L, 1), lo = luaL_checknumber(L, 2), hi = luaL_checknumber(L, 3);
  // Also fails when either bound is NaN; a NaN x passes and is returned as it is.
  luaL_argcheck(L, lo <= hi, 3, "max must be greater than or equal to min");
  lua_pushnumber(L, x < lo ? lo : x > hi ? hi : x);
  return 1;
}

int mathSign(lua_State* L) {
  double x = luaL_checknumber(L, 1);
  // Zero of either sign and NaN give 0.
  lua_pushnumber(L, x > 0 ? 1 : x < 0 ? -1 : 0);
  return 1;
}

int mathRound(lua_State* L) {
  // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
  lua_pushnumber(L, std::round(luaL_checknumber(L, 1)));
  return 1;
}

const luaL_Reg mathExtras[] = {
    {"clamp", mathClamp}, {"sign", mathSign}, {"round", mathRound}, {nullptr, nullptr},
};

void setAll(lua_State* L, const luaL_Reg* fns) {
  // Expects the target table on top of the stack and leaves it there, as lua_setfield pops each
  // function. A list must end with a null name.
  for (; fns->name; ++fns) {
    lua_pushcfunction(L, fns->func);
    lua_setfield(L, -2, fns->name);
  }
}

}  // namespace

// The standard table, string and math libraries and the global unpack must be open already, since
// the functions below are added to them. Until this has run there is no list of frozen tables, and
// clear, clone, freeze and isfrozen depend on it.
void luauOpenLibs(lua_State* L) {
  lua_newtable(L);
  setAll(L, bit32Lib);
  lua_setglobal(L, "bit32");

  lua_newtable(L);
  setAll(L, utf8Lib);
  // %z is how Lua 5.1 patterns write the zero byte. The pattern splits valid text into characters
  // but does not check it as decode does.
  lua_pushliteral(L, "[%z\x01-\x7F\xC2-\xF4][\x80-\xBF]*");
  lua_setfield(L, -2, "charpattern");
  lua_setglobal(L, "utf8");

  lua_pushcfunction(L, rawLen);
  lua_setglobal(L, "rawlen");

  // The first table is the list of frozen tables, the second its metatable. Weak keys let a frozen
  // table be collected once no script uses it; with strong ones the registry would keep each for
  // the life of the state.
  lua_newtable(L);
  lua_newtable(L);
  lua_pushliteral(L, "k");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_setfield(L, LUA_REGISTRYINDEX, frozenKey);

  lua_getglobal(L, "table");
  setAll(L, tableExtras);
  lua_getglobal(L, "unpack");
  lua_setfield(L, -2, "unpack");
  lua_pop(L, 1);

  lua_getglobal(L, "string");
  lua_pushcfunction(L, stringSplit);
  lua_setfield(L, -2, "split");
  // Precompiled bytecode is never loaded; dumping it serves no script.
  lua_pushnil(L);
  lua_setfield(L, -2, "dump");
  lua_pop(L, 1);

  lua_getglobal(L, "math");
  setAll(L, mathExtras);
  lua_pop(L, 1);
}
