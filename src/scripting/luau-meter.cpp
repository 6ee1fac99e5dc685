// The library functions whose work depends on their arguments, put under the
// script budget: each call is charged for the bytes or elements it works
// through, counted in the depth of calls back into scripts, and capped in
// the results it makes; pcall, xpcall and coroutines are charged for the
// errors they catch.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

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
  if (count > scriptResultsCap) scriptError(L, "string.byte: more than %d results", scriptResultsCap);
  return units(count / 4) + scriptNumberTextAt(L, 1);
}

long costSub(lua_State* L) {
  double n = textLength(L, 1);
  double count = span(std::max(position(numberAt(L, 2, 1), n), 1.0), std::min(position(numberAt(L, 3, -1), n), n));
  return units(count / 8) + scriptNumberTextAt(L, 1);
}

// A number given for a string is written as text first.
long costWholeText(lua_State* L) { return units(textLength(L, 1) / 8) + scriptNumberTextAt(L, 1); }

long costArguments(lua_State* L) { return lua_gettop(L) / 4; }

// Bytes a conversion of string.format writes, from its width, precision and
// argument: a number written in full with a hundred digits costs a unit per
// two bytes, copied text a unit per eight.
long costFormat(lua_State* L) {
  size_t n = 0;
  const char* f = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &n) : "";
  double copied = double(n), converted = 0;
  int arg = 2;
  for (size_t i = 0; i < n; i++) {
    if (f[i] != '%') continue;
    if (++i < n && f[i] == '%') continue;
    while (i < n && std::strchr("-+ #0", f[i])) i++;
    double width = 0, precision = -1;
    while (i < n && f[i] >= '0' && f[i] <= '9') width = width * 10 + (f[i++] - '0');
    if (i < n && f[i] == '.') {
      precision = 0;
      while (++i < n && f[i] >= '0' && f[i] <= '9') precision = precision * 10 + (f[i] - '0');
    }
    if (i >= n) break;
    char c = f[i];
    int a = arg++;
    if (std::strchr("eEgGaA", c)) {
      converted += std::max(width, (precision < 0 ? 6 : precision) + 12);
    } else if (c == 'f' || c == 'F') {
      double x = lua_isnumber(L, a) ? std::fabs(lua_tonumber(L, a)) : 0;
      double whole = x >= 1 && std::isfinite(x) ? std::floor(std::log10(x)) + 1 : 1;
      converted += std::max(width, (precision < 0 ? 6 : precision) + whole + 2);
    } else if (c == 's' || c == 'q') {
      copied += std::max(width, (c == 'q' ? 2 : 1) * textLength(L, a));
      // What __tostring gives may be a number, written as text in turn:
      // charged as the dearest to write.
      if (c == 's' && lua_type(L, a) > LUA_TSTRING && luaL_getmetafield(L, a, "__tostring")) {
        lua_pop(L, 1);
        converted += 2 * double(scriptNumberWriteUnits(std::numeric_limits<double>::denorm_min()));
      }
    } else {
      copied += std::max(width, 24.0);
    }
    if (lua_type(L, a) == LUA_TNUMBER) converted += 2 * double(scriptNumberWriteUnits(lua_tonumber(L, a)));
    if (lua_type(L, a) == LUA_TSTRING && c != 's' && c != 'q') {
      size_t len = 0;
      const char* text = lua_tolstring(L, a, &len);
      converted += 2 * double(scriptNumberTextUnits(text, len));
    }
  }
  return units(converted / 2 + copied / 8) + lua_gettop(L) + scriptNumberTextAt(L, 1);
}

long costRep(lua_State* L) {
  double n = std::trunc(numberAt(L, 2, 0));
  if (!(n >= 1)) return 0;
  double bytes = n * textLength(L, 1) + (n - 1) * textLength(L, 3);
  if (bytes > double(scriptStringCap)) scriptStringTooLong(L, "string.rep");
  return units(bytes / 8) + scriptNumberTextAt(L, 1) + scriptNumberTextAt(L, 3);
}

long costToNumber(lua_State* L) {
  // Another base reads a number given to it as text.
  if (lua_type(L, 1) == LUA_TNUMBER && !lua_isnoneornil(L, 2)) return scriptNumberTextAt(L, 1);
  if (lua_type(L, 1) != LUA_TSTRING) return 0;
  size_t n = 0;
  const char* text = lua_tolstring(L, 1, &n);
  // Another base reads digit by digit.
  if (!lua_isnoneornil(L, 2)) return units(double(n) / 16);
  return scriptNumberTextUnits(text, n);
}

// Arguments a function turns into numbers: a numeric string costs what its
// conversion does.
long costNumberStrings(lua_State* L) {
  long total = 0;
  for (int i = 1, n = lua_gettop(L); i <= n; i++)
    if (lua_type(L, i) == LUA_TSTRING) {
      size_t len = 0;
      const char* text = lua_tolstring(L, i, &len);
      total += scriptNumberTextUnits(text, len);
    }
  return total;
}

// A number written as text.
long costToString(lua_State* L) { return scriptNumberTextAt(L, 1); }

// The elements, and each number among them (and a number separator) by what
// writing it takes. The elements are looked at once their count is paid
// for, so that no more are looked at than a budget allows.
long costConcat(lua_State* L) {
  // The range as the library takes it: truncated to 32 bits, anything out
  // of that range the lowest value.
  auto libraryInt = [](double d) -> int64_t { return d > -2147483649.0 && d < 2147483648.0 ? int32_t(d) : INT32_MIN; };
  const int64_t first = libraryInt(numberAt(L, 3, 1));
  const int64_t last = lua_isnoneornil(L, 4) ? int32_t(tableLength(L, 1)) : libraryInt(numberAt(L, 4, 0));
  const double count = last >= first ? double(last - first + 1) : 0;
  scriptCharge(L, units(count / 2 + double(scriptStringCap) / 64));
  long written = scriptNumberTextAt(L, 2);
  // Outside a script call nothing was charged, so nothing bounds the walk.
  if (!lua_istable(L, 1) || count > 2.0 * double(scriptBudget)) return written;
  for (int64_t i = first; i <= last; i++) {
    lua_rawgeti(L, 1, int(i));
    written += scriptNumberTextAt(L, -1);
    lua_pop(L, 1);
  }
  return written;
}

long costInsert(lua_State* L) {
  if (lua_gettop(L) != 3) return 0;
  return units(span(numberAt(L, 2, 0), tableLength(L, 1)) / 2);
}

long costRemove(lua_State* L) {
  double n = tableLength(L, 1);
  return units(span(numberAt(L, 2, n), n) / 2);
}

// Comparisons, and without a comparator the bytes each compares: strings
// are compared a word at a time up to the shorter one's length, so each
// comparison is charged for the longest string of the array.
long costSort(lua_State* L) {
  double n = tableLength(L, 1);
  double compares = n * std::ceil(std::log2(n + 1));
  if (!lua_isnoneornil(L, 2)) return units(compares * 4);
  double longest = 0;
  if (lua_istable(L, 1)) {
    scriptCharge(L, units(n / 8));
    for (double i = 1; i <= n; i++) {
      lua_rawgeti(L, 1, int(i));
      if (lua_type(L, -1) == LUA_TSTRING) longest = std::max(longest, double(lua_objlen(L, -1)));
      lua_pop(L, 1);
    }
  }
  return units(compares * (2 + longest / 128));
}

long costMove(lua_State* L) { return units(span(numberAt(L, 2, 1), numberAt(L, 3, 0)) / 2); }

long costUnpack(lua_State* L) {
  double i = numberAt(L, 2, 1);
  double count = span(i, lua_isnoneornil(L, 3) ? tableLength(L, 1) : numberAt(L, 3, i - 1));
  if (count > scriptResultsCap) scriptError(L, "unpack: more than %d results", scriptResultsCap);
  return units(count / 4);
}

long costAll(lua_State* L) { return units(tableLength(L, 1)); }

long costNothing(lua_State*) { return 0; }

struct Meter {
  const char* library;  // nullptr for a global
  const char* name;
  long (*cost)(lua_State*);
  bool chargesFailure;  // returns false and an error it caught
  long base = callUnits;  // what the call itself costs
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
    {nullptr, "tostring", costToString, false, 1},
    {"coroutine", "resume", costNothing, true},
    // Functions of numbers take numeric strings too, and convert them.
    {"math", "abs", costNumberStrings, false, 1},   {"math", "ceil", costNumberStrings, false, 1},
    {"math", "floor", costNumberStrings, false, 1}, {"math", "sqrt", costNumberStrings, false, 1},
    {"math", "exp", costNumberStrings, false, 1},   {"math", "log", costNumberStrings, false, 1},
    {"math", "log10", costNumberStrings, false, 1}, {"math", "sin", costNumberStrings, false, 1},
    {"math", "cos", costNumberStrings, false, 1},   {"math", "tan", costNumberStrings, false, 1},
    {"math", "asin", costNumberStrings, false, 1},  {"math", "acos", costNumberStrings, false, 1},
    {"math", "atan", costNumberStrings, false, 1},  {"math", "atan2", costNumberStrings, false, 1},
    {"math", "sinh", costNumberStrings, false, 1},  {"math", "cosh", costNumberStrings, false, 1},
    {"math", "tanh", costNumberStrings, false, 1},  {"math", "pow", costNumberStrings, false, 1},
    {"math", "fmod", costNumberStrings, false, 1},  {"math", "modf", costNumberStrings, false, 1},
    {"math", "frexp", costNumberStrings, false, 1}, {"math", "ldexp", costNumberStrings, false, 1},
    {"math", "deg", costNumberStrings, false, 1},   {"math", "rad", costNumberStrings, false, 1},
    {"math", "min", costNumberStrings, false, 1},   {"math", "max", costNumberStrings, false, 1},
    {"math", "random", costNumberStrings, false, 1}, {"math", "clamp", costNumberStrings, false, 1},
    {"math", "sign", costNumberStrings, false, 1},  {"math", "round", costNumberStrings, false, 1},
    {"bit32", "arshift", costNumberStrings, false, 1}, {"bit32", "band", costNumberStrings, false, 1},
    {"bit32", "bnot", costNumberStrings, false, 1},  {"bit32", "bor", costNumberStrings, false, 1},
    {"bit32", "btest", costNumberStrings, false, 1}, {"bit32", "bxor", costNumberStrings, false, 1},
    {"bit32", "byteswap", costNumberStrings, false, 1}, {"bit32", "countlz", costNumberStrings, false, 1},
    {"bit32", "countrz", costNumberStrings, false, 1}, {"bit32", "extract", costNumberStrings, false, 1},
    {"bit32", "lrotate", costNumberStrings, false, 1}, {"bit32", "lshift", costNumberStrings, false, 1},
    {"bit32", "replace", costNumberStrings, false, 1}, {"bit32", "rrotate", costNumberStrings, false, 1},
    {"bit32", "rshift", costNumberStrings, false, 1},
};

// Upvalues: the library's own function and the index of its meter.
int metered(lua_State* L) {
  const Meter& meter = meters[lua_tointeger(L, lua_upvalueindex(2))];
  scriptCharge(L, meter.base + meter.cost(L));
  ScriptCallDepth depth(L);
  int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, n, LUA_MULTRET);
  if (meter.chargesFailure && !lua_toboolean(L, 1)) {
    scriptExplainRefusal(L, 2);
    scriptCharge(L, caughtErrorUnits);
  }
  return lua_gettop(L);
}

// ---- next and pairs, charged for every slot they walk ----

// LuaJIT 2.1's table as it lays it out with 64-bit references: next walks
// the array part, then the hash part, slot by slot, past every empty one.
// The layout is checked once against a table made for it (layoutKnown);
// where it does not hold, next is charged per call and the time limit is
// its only bound.
struct TableLayout {
  uint64_t nextgc;
  uint8_t marked, gct, nomm;
  int8_t colo;
  uint32_t unused;
  const uint64_t* array;
  uint64_t gclist, metatable;
  const uint64_t* node;  // three words a node: value, key, next
  uint32_t asize, hmask;
};
constexpr uint64_t nilWord = ~uint64_t(0);
constexpr uint64_t pointerBits = (uint64_t(1) << 47) - 1;

std::atomic<int> layoutKnown{-1};

const TableLayout& layoutOf(lua_State* L, int idx) { return *static_cast<const TableLayout*>(lua_topointer(L, idx)); }

bool checkLayout(lua_State* L) {
  lua_createtable(L, 7, 3);
  lua_pushboolean(L, 1);
  lua_rawseti(L, -2, 3);
  lua_pushboolean(L, 1);
  lua_setfield(L, -2, "x");
  const TableLayout& t = layoutOf(L, -1);
  bool ok = t.asize == 8 && t.hmask == 3 && t.array[3] != nilWord && t.array[2] == nilWord;
  int used = 0;
  for (uint32_t j = 0; ok && j <= t.hmask; j++) used += t.node[3 * j] != nilWord;
  lua_getfield(L, -1, "x");
  lua_pop(L, 2);
  return ok && used == 1;
}

// Slots of the table at idx that a traversal walks.
double slotsOf(lua_State* L, int idx) {
  if (layoutKnown.load() != 1) return double(lua_objlen(L, idx));
  const TableLayout& t = layoutOf(L, idx);
  return double(t.asize) + double(t.hmask) + 1;
}

// Whether the node key word names the value at idx, of type `type`.
bool sameKey(lua_State* L, int idx, int type, uint64_t key) {
  switch (type) {
    case LUA_TNUMBER: {
      double d = lua_tonumber(L, idx);
      uint64_t bits;
      std::memcpy(&bits, &d, sizeof bits);
      return bits == key;
    }
    case LUA_TSTRING:
    case LUA_TTABLE:
    case LUA_TFUNCTION:
    case LUA_TTHREAD: return reinterpret_cast<uintptr_t>(lua_topointer(L, idx)) == (key & pointerBits);
    default: return false;
  }
}

// Where the traversal after the key at 2 of the table at 1 goes on: an
// index in the array part, or past it in the hash part; ~0 when unknown.
// The node the latest call stopped at is tried first, so a traversal finds
// each key at once; another hash key is searched for, charged per node.
struct NextCursor {
  const void* table = nullptr;
  uint32_t index = 0;
};
thread_local NextCursor cursor;

// Slots a call of next walks at most without a charge per slot.
constexpr uint32_t smallTableSlots = 16;

uint32_t startOf(lua_State* L, const TableLayout& t, ScriptLoopCharge& walk) {
  const int type = lua_type(L, 2);
  if (type == LUA_TNIL) return 0;
  if (type == LUA_TNUMBER) {
    double d = lua_tonumber(L, 2);
    if (d >= 0 && d < double(t.asize) && d == std::floor(d)) return uint32_t(d) + 1;
  }
  const void* table = &t;
  if (cursor.table == table && cursor.index >= t.asize && cursor.index - t.asize <= t.hmask &&
      sameKey(L, 2, type, t.node[3 * (cursor.index - t.asize) + 1]))
    return cursor.index + 1;
  for (uint32_t j = 0; j <= t.hmask; j++) {
    walk.step();
    if (t.node[3 * j] != nilWord && sameKey(L, 2, type, t.node[3 * j + 1])) return t.asize + j + 1;
  }
  return ~0u;
}

// What the library's next gives for the table at 1 and the key at 2.
int libraryNext(lua_State* L) {
  if (lua_next(L, 1)) return 2;
  lua_pushnil(L);
  return 1;
}

// Called for every step of every pairs loop: the checks take the cheapest
// calls first.
int chargedNext(lua_State* L) {
  if (lua_type(L, 1) != LUA_TTABLE) luaL_checktype(L, 1, LUA_TTABLE);
  if (lua_gettop(L) != 2) lua_settop(L, 2);
  scriptCharge(L, 1);
  if (layoutKnown.load() != 1) return libraryNext(L);
  const TableLayout& t = layoutOf(L, 1);
  // Most tables a script walks are small: finding the key and the slots
  // after it costs no more than the call, which is charged already.
  if (t.asize + t.hmask < smallTableSlots) return libraryNext(L);
  ScriptLoopCharge walk(L, 8);
  uint32_t i = startOf(L, t, walk);
  if (i == ~0u) {
    // A key the table does not hold: the library says so.
    scriptCharge(L, long(slotsOf(L, 1) / 8));
    return libraryNext(L);
  }
  for (; i < t.asize; i++) {
    walk.step();
    if (t.array[i] != nilWord) {
      lua_pushnumber(L, double(i));
      lua_rawgeti(L, 1, int(i));
      return 2;
    }
  }
  for (uint32_t j = i - t.asize; j <= t.hmask; j++) {
    walk.step();
    if (t.node[3 * j] != nilWord) {
      cursor = {&t, t.asize + j};
      break;
    }
  }
  return libraryNext(L);
}

int chargedPairs(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushvalue(L, 1);
  lua_pushnil(L);
  return 3;
}

void chargeTraversals(lua_State* L) {
  int expected = -1;
  layoutKnown.compare_exchange_strong(expected, checkLayout(L) ? 1 : 0);
  lua_pushcfunction(L, chargedNext);
  lua_pushvalue(L, -1);
  lua_setglobal(L, "next");
  lua_pushcclosure(L, chargedPairs, 1);
  lua_setglobal(L, "pairs");
}

// table.maxn walks the whole table, so it goes through it charging as it goes.
int tableMaxn(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  scriptChargeTraversal(L, 1);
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

// The library's string.len is written in Lua, and writes a number given to
// it as text inside one instruction: this one is charged for that.
int stringLength(lua_State* L) {
  scriptCharge(L, scriptNumberTextAt(L, 1));
  size_t n = 0;
  luaL_checklstring(L, 1, &n);
  lua_pushinteger(L, lua_Integer(n));
  return 1;
}

// (ok, ...): passes its arguments on, charging for a caught error.
int caught(lua_State* L) {
  if (!lua_toboolean(L, 1)) {
    scriptExplainRefusal(L, 2);
    scriptCharge(L, caughtErrorUnits);
  }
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

long scriptNumberTextUnits(const char* s, size_t n) {
  const char* end = s + n;
  const char* p = s;
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) p++;
  if (p < end && (*p == '-' || *p == '+')) p++;
  // Hexadecimal text is read digit by digit, every digit kept (5 ns a
  // byte here); anything but a number stops at its first stray byte.
  if (end - p >= 2 && p[0] == '0' && (p[1] | 32) == 'x') return long(n / 2);
  // Decimal text is turned into the nearest double with arbitrary precision:
  // the work grows with the significant digits (read up to 800) and with
  // the power of ten of the value, as long as that lies where doubles do.
  double digits = 0, magnitude = 0;
  bool point = false, significant = false;
  for (; p < end; p++) {
    if (*p == '.' && !point) {
      point = true;
      continue;
    }
    if (*p < '0' || *p > '9') break;
    if (*p != '0') significant = true;
    if (significant) {
      digits += 1;
      if (!point) magnitude += 1;
    } else if (point) {
      magnitude -= 1;
    }
  }
  if (p < end && (*p | 32) == 'e') {
    p++;
    bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) p++;
    double exponent = 0;
    for (; p < end && *p >= '0' && *p <= '9'; p++) exponent = std::min(exponent * 10 + (*p - '0'), 1e6);
    magnitude += negative ? -exponent : exponent;
  }
  double base = double(n) / 16;
  if (!significant || std::fabs(magnitude) > 400) return units(base);
  double v = std::fabs(magnitude), d = std::min(digits, 800.0);
  if (v <= 22 && d <= 17) return units(base);
  // The long way has a cost of its own (a microsecond here), and many
  // digits of a value near one cost about 11 ns a digit.
  return units(32 + base + (v * v / 100 + d * v / 64 + d / 4) * 5 / 4);
}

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
  lua_getglobal(L, "string");
  lua_pushcfunction(L, stringLength);
  lua_setfield(L, -2, "len");
  lua_pop(L, 1);
  wrapErrorCatchers(L);
  chargeTraversals(L);
}

long scriptNumberTextAt(lua_State* L, int idx) {
  return lua_type(L, idx) == LUA_TNUMBER ? scriptNumberWriteUnits(lua_tonumber(L, idx)) : 0;
}

void scriptChargeTraversal(lua_State* L, int idx) { scriptCharge(L, long(slotsOf(L, idx) / 16)); }

long scriptNumberWriteUnits(double x) {
  // Whole numbers of 32-bit range are written digit by digit (60 ns here);
  // others go through the general conversion, whose work grows with the
  // power of two of the value: 140 ns for 1/3, 600 ns near 1e300, 1.3 us
  // near 1e-300. A unit is worth 50 to 60 ns of the dearest counted work.
  if (std::fabs(x) < 2147483648.0 && x == std::trunc(x)) return 1;
  int exponent = 0;
  if (std::isfinite(x)) std::frexp(x, &exponent);
  return 4 + std::abs(exponent) / 32;
}
