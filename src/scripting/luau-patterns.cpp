// string.find, match, gmatch and gsub: Lua 5.1 patterns, matched by a
// backtracking matcher of our own whose every step is charged to the
// script's budget, so that a pattern that backtracks without end stops.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "scripting/luau.h"

namespace {

constexpr int maxCaptures = 32;
// Nested pattern items (each quantifier, capture or optional item nests one)
// before a pattern is too complex.
constexpr int maxMatchDepth = 200;
// Matcher steps (a pattern item tried at a position) per budget unit.
constexpr long stepsPerUnit = 1;
// A gsub replacement function or table called back.
constexpr long callbackUnits = 8;
constexpr long matchCallUnits = 8;
constexpr long setBytesPerStep = 16;
// Bytes of a gsub replacement string walked per unit, at every match.
constexpr long replacementBytesPerUnit = 8;

constexpr ptrdiff_t capUnfinished = -1;
constexpr ptrdiff_t capPosition = -2;
constexpr char escape = '%';

int uchar(char c) { return static_cast<unsigned char>(c); }

// Character classes in the C locale, as the library has them.
bool isLower(int c) { return c >= 'a' && c <= 'z'; }
bool isUpper(int c) { return c >= 'A' && c <= 'Z'; }
bool isAlpha(int c) { return isLower(c) || isUpper(c); }
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isControl(int c) { return c < 32 || c == 127; }
bool isGraph(int c) { return c > 32 && c < 127; }
bool isPunct(int c) { return isGraph(c) && !isAlpha(c) && !isDigit(c); }
bool isHex(int c) { return isDigit(c) || ((c | 32) >= 'a' && (c | 32) <= 'f'); }

bool classMatch(int c, int cl) {
  bool res;
  switch (cl | 32) {
    case 'a': res = isAlpha(c); break;
    case 'c': res = isControl(c); break;
    case 'd': res = isDigit(c); break;
    case 'g': res = isGraph(c); break;
    case 'l': res = isLower(c); break;
    case 'p': res = isPunct(c); break;
    case 's': res = isSpace(c); break;
    case 'u': res = isUpper(c); break;
    case 'w': res = isAlpha(c) || isDigit(c); break;
    case 'x': res = isHex(c); break;
    case 'z': res = c == 0; break;
    default: return cl == c;
  }
  return isUpper(cl) ? !res : res;
}

// Numbers taken as integers the way the library takes them: truncated, and
// anything out of 32-bit range becomes the lowest value.
int32_t toInt(double d) {
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
  return int32_t(d);
}

int32_t optInt(lua_State* L, int i, int32_t absent) {
  return lua_isnoneornil(L, i) ? absent : toInt(luaL_checknumber(L, i));
}

struct Matcher {
  lua_State* L;
  const char* srcInit;
  const char* srcEnd;
  const char* patEnd;
  int level = 0;
  int depth = 0;
  long steps = 0;
  struct {
    const char* init;
    ptrdiff_t len;
  } capture[maxCaptures];

  // A pattern ends at its first zero byte, as the library's does (%z
  // matches a zero in the subject).
  Matcher(lua_State* L, const char* s, size_t ls, const char* p, size_t lp)
      : L(L), srcInit(s), srcEnd(s + ls), patEnd(p + strnlen(p, lp)) {}

  // One matcher step; a set is walked whole at every step, so an item
  // weighs a step more per setBytesPerStep bytes of it.
  void step(long weight = 1) {
    steps += weight;
    if (steps < 256 * stepsPerUnit) return;
    scriptCharge(L, steps / stepsPerUnit);
    steps = 0;
  }
  static long weightOf(const char* p, const char* ep) { return 1 + long(ep - p) / setBytesPerStep; }

  [[noreturn]] void fail(const char* message) {
    luaL_error(L, "%s", message);
    std::abort();
  }

  void restart() {
    level = 0;
    depth = 0;
  }

  // One past the single-character class at p.
  const char* classEnd(const char* p) {
    char c = *p++;
    if (c == escape) {
      if (p >= patEnd) fail("malformed pattern (ends with '%')");
      return p + 1;
    }
    if (c == '[') {
      if (p < patEnd && *p == '^') p++;
      // The first character of a set is taken as it is, even a ']'.
      do {
        if (p >= patEnd) fail("malformed pattern (missing ']')");
        c = *p++;
        if (c == escape && p < patEnd) p++;
      } while (p >= patEnd || *p != ']');
      return p + 1;
    }
    return p;
  }

  // c against the set from p ('[') to ec (its ']').
  bool setMatch(int c, const char* p, const char* ec) const {
    bool sig = true;
    if (p[1] == '^') {
      sig = false;
      p++;
    }
    while (++p < ec) {
      if (*p == escape) {
        p++;
        if (classMatch(c, uchar(*p))) return sig;
      } else if (p[1] == '-' && p + 2 < ec) {
        p += 2;
        if (uchar(p[-2]) <= c && c <= uchar(*p)) return sig;
      } else if (uchar(*p) == c) {
        return sig;
      }
    }
    return !sig;
  }

  bool singleMatch(const char* s, const char* p, const char* ep) const {
    if (s >= srcEnd) return false;
    int c = uchar(*s);
    switch (*p) {
      case '.': return true;
      case escape: return classMatch(c, uchar(p[1]));
      case '[': return setMatch(c, p, ep - 1);
      default: return uchar(*p) == c;
    }
  }

  const char* match(const char* s, const char* p) {
    if (++depth > maxMatchDepth) fail("pattern too complex");
    const char* r = matchHere(s, p);
    depth--;
    return r;
  }

  const char* matchHere(const char* s, const char* p) {
    for (;;) {
      step();
      if (p == patEnd) return s;
      switch (*p) {
        case '(':
          if (p + 1 < patEnd && p[1] == ')') return startCapture(s, p + 2, capPosition);
          return startCapture(s, p + 1, capUnfinished);
        case ')': return endCapture(s, p + 1);
        case '$':
          if (p + 1 == patEnd) return s == srcEnd ? s : nullptr;
          break;
        case escape:
          if (p + 1 >= patEnd) break;
          if (p[1] == 'b') {
            s = matchBalance(s, p + 2);
            if (!s) return nullptr;
            p += 4;
            continue;
          }
          if (p[1] == 'f') {
            p += 2;
            if (p >= patEnd || *p != '[') fail("missing '[' after '%f' in pattern");
            const char* ep = classEnd(p);
            step(2 * weightOf(p, ep));
            int before = s == srcInit ? 0 : uchar(s[-1]);
            int here = s < srcEnd ? uchar(*s) : 0;
            if (setMatch(before, p, ep - 1) || !setMatch(here, p, ep - 1)) return nullptr;
            p = ep;
            continue;
          }
          if (isDigit(uchar(p[1]))) {
            s = matchCapture(s, uchar(p[1]));
            if (!s) return nullptr;
            p += 2;
            continue;
          }
          break;
        default: break;
      }
      const char* ep = classEnd(p);
      if (long extra = weightOf(p, ep) - 1) step(extra);
      bool m = singleMatch(s, p, ep);
      switch (ep < patEnd ? *ep : '\0') {
        case '?':
          if (m)
            if (const char* r = match(s + 1, ep + 1)) return r;
          p = ep + 1;
          continue;
        case '*': return maxExpand(s, p, ep);
        case '+': return m ? maxExpand(s + 1, p, ep) : nullptr;
        case '-': return minExpand(s, p, ep);
        default:
          if (!m) return nullptr;
          s++;
          p = ep;
          continue;
      }
    }
  }

  const char* maxExpand(const char* s, const char* p, const char* ep) {
    ptrdiff_t i = 0;
    const long weight = weightOf(p, ep);
    while (singleMatch(s + i, p, ep)) {
      step(weight);
      i++;
    }
    for (; i >= 0; i--)
      if (const char* r = match(s + i, ep + 1)) return r;
    return nullptr;
  }

  const char* minExpand(const char* s, const char* p, const char* ep) {
    const long weight = weightOf(p, ep);
    for (;;) {
      if (const char* r = match(s, ep + 1)) return r;
      step(weight);
      if (!singleMatch(s, p, ep)) return nullptr;
      s++;
    }
  }

  const char* matchBalance(const char* s, const char* p) {
    if (p + 1 >= patEnd) fail("unbalanced pattern");
    if (s >= srcEnd || *s != *p) return nullptr;
    char open = p[0], close = p[1];
    int depthOpen = 1;
    while (++s < srcEnd) {
      step();
      if (*s == close) {
        if (--depthOpen == 0) return s + 1;
      } else if (*s == open) {
        depthOpen++;
      }
    }
    return nullptr;
  }

  const char* startCapture(const char* s, const char* p, ptrdiff_t what) {
    if (level >= maxCaptures) fail("too many captures");
    capture[level].init = s;
    capture[level].len = what;
    level++;
    const char* r = match(s, p);
    if (!r) level--;
    return r;
  }

  const char* endCapture(const char* s, const char* p) {
    int l = level - 1;
    while (l >= 0 && capture[l].len != capUnfinished) l--;
    if (l < 0) fail("invalid pattern capture");
    capture[l].len = s - capture[l].init;
    const char* r = match(s, p);
    if (!r) capture[l].len = capUnfinished;
    return r;
  }

  int captureIndex(int digit) {
    int l = digit - '1';
    if (l < 0 || l >= level || capture[l].len == capUnfinished) fail("invalid capture index");
    return l;
  }

  const char* matchCapture(const char* s, int digit) {
    int l = captureIndex(digit);
    ptrdiff_t len = capture[l].len;
    if (len >= 0 && srcEnd - s >= len && std::memcmp(capture[l].init, s, size_t(len)) == 0) return s + len;
    return nullptr;
  }

  // Capture i of the match from s to e; the whole match when i is 0 and the
  // pattern has no captures.
  void pushCapture(int i, const char* s, const char* e) {
    if (i >= level) {
      if (i != 0) fail("invalid capture index");
      lua_pushlstring(L, s, size_t(e - s));
      return;
    }
    ptrdiff_t len = capture[i].len;
    if (len == capUnfinished) fail("unfinished capture");
    if (len == capPosition)
      lua_pushinteger(L, capture[i].init - srcInit + 1);
    else
      lua_pushlstring(L, capture[i].init, size_t(len));
  }

  int pushCaptures(const char* s, const char* e) {
    int n = (level == 0 && s) ? 1 : level;
    luaL_checkstack(L, n, "too many captures");
    for (int i = 0; i < n; i++) pushCapture(i, s, e);
    return n;
  }
};

bool hasSpecials(const char* p, size_t lp) {
  for (size_t i = 0; i < lp; i++)
    if (p[i] && std::strchr("^$*+?.([%-", p[i])) return true;
  return false;
}

// A call of one of the functions: numbers given for its subject and pattern
// are written as text first.
void chargeCall(lua_State* L) { scriptCharge(L, matchCallUnits + scriptNumberTextAt(L, 1) + scriptNumberTextAt(L, 2)); }

int findAux(lua_State* L, bool find) {
  chargeCall(L);
  size_t ls = 0, lp = 0;
  const char* s = luaL_checklstring(L, 1, &ls);
  const char* p = luaL_checklstring(L, 2, &lp);
  int64_t init = optInt(L, 3, 1);
  init = init < 0 ? init + int64_t(ls) : init - 1;
  if (init < 0) init = 0;
  if (init > int64_t(ls)) init = int64_t(ls);
  if (find && (lua_toboolean(L, 4) || !hasSpecials(p, lp))) {
    scriptCharge(L, long((ls - size_t(init) + lp) / 16));
    const void* hit = lp == 0 ? s + init : memmem(s + init, ls - size_t(init), p, lp);
    if (!hit) {
      lua_pushnil(L);
      return 1;
    }
    ptrdiff_t at = static_cast<const char*>(hit) - s;
    lua_pushinteger(L, at + 1);
    lua_pushinteger(L, at + ptrdiff_t(lp));
    return 2;
  }
  Matcher m(L, s, ls, p, lp);
  bool anchor = lp > 0 && *p == '^';
  if (anchor) p++;
  const char* s1 = s + init;
  do {
    m.restart();
    if (const char* e = m.match(s1, p)) {
      if (!find) return m.pushCaptures(s1, e);
      lua_pushinteger(L, s1 - s + 1);
      lua_pushinteger(L, e - s);
      return m.pushCaptures(nullptr, nullptr) + 2;
    }
  } while (s1++ < m.srcEnd && !anchor);
  lua_pushnil(L);
  return 1;
}

int stringFind(lua_State* L) { return findAux(L, true); }
int stringMatch(lua_State* L) { return findAux(L, false); }

// Upvalues: the subject, the pattern and where the next match starts.
int gmatchStep(lua_State* L) {
  scriptCharge(L, matchCallUnits);
  size_t ls = 0, lp = 0;
  const char* s = lua_tolstring(L, lua_upvalueindex(1), &ls);
  const char* p = lua_tolstring(L, lua_upvalueindex(2), &lp);
  Matcher m(L, s, ls, p, lp);
  for (const char* src = s + lua_tointeger(L, lua_upvalueindex(3)); src <= m.srcEnd; src++) {
    m.restart();
    if (const char* e = m.match(src, p)) {
      ptrdiff_t next = e - s;
      // An empty match moves on by one, or the loop would find it again.
      if (e == src) next++;
      lua_pushinteger(L, next);
      lua_replace(L, lua_upvalueindex(3));
      return m.pushCaptures(src, e);
    }
  }
  return 0;
}

int stringGmatch(lua_State* L) {
  chargeCall(L);
  luaL_checkstring(L, 1);
  luaL_checkstring(L, 2);
  lua_settop(L, 2);
  lua_pushinteger(L, 0);
  lua_pushcclosure(L, gmatchStep, 3);
  return 1;
}

// The text gsub builds, never longer than a script's string may be.
struct Output {
  lua_State* L;
  std::string text;
  void add(const char* s, size_t n) {
    if (text.size() + n > scriptStringCap) scriptStringTooLong(L, "string.gsub");
    text.append(s, n);
  }
};

// The replacement string for the match from s to e: %0 to %9 name captures,
// % before anything else stands for that character.
void addString(Matcher& m, Output& out, const char* s, const char* e) {
  lua_State* L = m.L;
  size_t l = 0;
  const char* news = lua_tolstring(L, 3, &l);
  // The replacement is walked at every match, whatever it adds.
  scriptCharge(L, long(l) / replacementBytesPerUnit);
  for (size_t i = 0; i < l; i++) {
    if (news[i] != escape) {
      out.add(news + i, 1);
      continue;
    }
    i++;
    // A lone % at the end stands for the terminating zero byte.
    char c = i < l ? news[i] : '\0';
    if (!isDigit(uchar(c))) {
      out.add(&c, 1);
    } else if (c == '0') {
      out.add(s, size_t(e - s));
    } else {
      m.pushCapture(c - '1', s, e);
      size_t n = 0;
      const char* text = lua_tolstring(L, -1, &n);
      out.add(text, n);
      lua_pop(L, 1);
    }
  }
}

void addValue(Matcher& m, Output& out, const char* s, const char* e, int type) {
  lua_State* L = m.L;
  if (type == LUA_TFUNCTION) {
    scriptCharge(L, callbackUnits);
    lua_pushvalue(L, 3);
    int n = m.pushCaptures(s, e);
    lua_call(L, n, 1);
  } else if (type == LUA_TTABLE) {
    m.pushCapture(0, s, e);
    lua_gettable(L, 3);
  } else {
    addString(m, out, s, e);
    return;
  }
  if (!lua_toboolean(L, -1)) {
    // nil or false keeps the match as it was.
    lua_pop(L, 1);
    out.add(s, size_t(e - s));
    return;
  }
  if (!lua_isstring(L, -1)) luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
  scriptCharge(L, scriptNumberTextAt(L, -1));
  size_t n = 0;
  const char* text = lua_tolstring(L, -1, &n);
  out.add(text, n);
  lua_pop(L, 1);
}

int stringGsub(lua_State* L) {
  chargeCall(L);
  scriptCharge(L, scriptNumberTextAt(L, 3));
  size_t ls = 0, lp = 0;
  const char* src = luaL_checklstring(L, 1, &ls);
  const char* p = luaL_checklstring(L, 2, &lp);
  int type = lua_type(L, 3);
  int32_t most = optInt(L, 4, int32_t(ls + 1));
  luaL_argcheck(L, type == LUA_TNUMBER || type == LUA_TSTRING || type == LUA_TFUNCTION || type == LUA_TTABLE, 3,
                "string/function/table expected");
  ScriptCallDepth depth(L);
  Matcher m(L, src, ls, p, lp);
  bool anchor = lp > 0 && *p == '^';
  if (anchor) p++;
  Output out{L, {}};
  int32_t n = 0;
  const char* s = src;
  while (n < most) {
    m.restart();
    const char* e = m.match(s, p);
    if (e) {
      n++;
      addValue(m, out, s, e, type);
    }
    if (e && e > s) {
      s = e;
    } else if (s < m.srcEnd) {
      out.add(s++, 1);
    } else {
      break;
    }
    if (anchor) break;
  }
  out.add(s, size_t(m.srcEnd - s));
  lua_pushlstring(L, out.text.data(), out.text.size());
  lua_pushinteger(L, n);
  return 2;
}

}  // namespace

void luauOpenPatterns(lua_State* L) {
  const luaL_Reg functions[] = {
      {"find", stringFind}, {"match", stringMatch}, {"gmatch", stringGmatch}, {"gsub", stringGsub}};
  lua_getglobal(L, "string");
  for (const luaL_Reg& f : functions) {
    lua_pushcfunction(L, f.func);
    lua_setfield(L, -2, f.name);
  }
  lua_pop(L, 1);
}
