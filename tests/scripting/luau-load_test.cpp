// Loading a script is plain LuaJIT's loading: over a generated corpus of
// token soups, near-valid programs and the shipped scripts with mutations,
// luau_load takes exactly the sources a plain state takes, refuses the rest
// with the same message, and what it takes computes what plain LuaJIT
// computes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "persistence/files.h"
#include "scripting/luau-literals.h"
#include "scripting/luau.h"
#include "shell/folders.h"

namespace {

// A small deterministic generator (SplitMix64): the corpus is the same on
// every run and every machine.
struct Draw {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
  }
  size_t below(size_t n) { return size_t(next() % n); }
  bool chance(int percent) { return below(100) < size_t(percent); }
  template <size_t N>
  const char* pick(const char* const (&list)[N]) {
    return list[below(N)];
  }
};

const char* const lineEnds[] = {"\n", "\r", "\r\n", "\n\r"};

// A source being made: appends without the string class, which a build
// without optimisation makes the dearest part of the corpus.
struct Text {
  char bytes[1 << 16];
  size_t size = 0;
  void clear() { size = 0; }
  void put(const char* s) { put(s, std::strlen(s)); }
  void put(const char* s, size_t n) {
    n = std::min(n, sizeof bytes - size);
    std::memcpy(bytes + size, s, n);
    size += n;
  }
  void put(char c) { put(&c, 1); }
  void put(size_t n, char c) {
    for (; n > 0; n--) put(c);
  }
  std::string str() const { return std::string(bytes, size); }
};

// Token soups, appended to out.
struct Soup {
  Draw& d;
  Text& out;

  void quoted() {
    static const char* const pieces[] = {"a",      "b c",      "end",  "return", "--",      "]]",   "[[",    "\\'",
                                         "\\\"",   "\\\\",     "\\n",  "\\z  ",  "\\z\n  ",  "\\x41", "\\065", "\\9",
                                         "\\u{48}", "\\u{20AC}", "\\\n", "\\\r\n", "\\\n\r", "\\q",  "\\x4",  "\\u{110000}"};
    const char quote = d.chance(50) ? '\'' : '"';
    out.put(quote);
    for (size_t n = d.below(5); n > 0; n--) {
      if (d.chance(8)) out.put(quote == '\'' ? '"' : '\'');
      out.put(d.pick(pieces));
    }
    if (d.chance(3)) out.put(d.pick(lineEnds));  // unfinished
    if (!d.chance(2)) out.put(quote);
  }

  void longBracket(bool comment) {
    static const char* const pieces[] = {"x", "]]", "]=]", "]==]", "[[", "--", "'", "\"", "end", "return f()", " "};
    const size_t level = d.below(4);
    if (comment) out.put("--");
    out.put('[');
    out.put(level, '=');
    out.put('[');
    if (d.chance(30)) out.put(d.pick(lineEnds));
    for (size_t n = d.below(5); n > 0; n--) out.put(d.chance(20) ? d.pick(lineEnds) : d.pick(pieces));
    if (d.chance(4)) return;
    out.put(']');
    out.put(d.chance(10) ? d.below(4) : level, '=');
    out.put(']');
  }

  void token() {
    static const char* const words[] = {"return", "end",   "function", "local",  "if",       "then", "else", "do",
                                        "while",  "nil",   "true",     "and",    "not",      "a",    "b",    "f",
                                        "x",      "__returns__", "tostring", "select", "math.max", "(", ")", "{",
                                        "}",      "[",     "]",        ",",      "=",        ".",    "..",   ":",
                                        ";",      "+",     "-",        "*",      "/",        "#",    "==",   "f(",
                                        "tostring(", "select('#', ", "..."};
    static const char* const numerals[] = {"0xfe-", "0xfe",  "1e-5", "0x1p+4", ".5",     "3",     "1e",   "0x", "5.",
                                           "1e+",   "0xep-1", "1..2", "0xfe--", "2--",    "1e-5--", "0x1P-", "1E+2", "3e"};
    switch (d.below(10)) {
      case 0: quoted(); return;
      case 1: longBracket(false); return;
      case 2:
        if (d.chance(50)) {
          longBracket(true);
        } else {
          out.put("-- ");
          out.put(d.pick(words));
          out.put(d.pick(lineEnds));
        }
        return;
      case 3: out.put(d.pick(numerals)); return;
      default: out.put(d.pick(words)); return;
    }
  }

  void soup() {
    static const char* const gaps[] = {" ", " ", " ", " ", "", "\n", "\r", "\r\n", "\n\r", "\t"};
    for (size_t n = 1 + d.below(24); n > 0; n--) {
      token();
      out.put(d.pick(gaps));
    }
  }
};

// Near-valid programs: nested functions, blocks and returns, spaced so that
// mutations land between tokens.
struct Program {
  Draw& d;
  Text& out;

  void expression(int depth) {
    static const char* const leaves[] = {"1", "0xfe", "1e-5", "0x1p+4", ".5", "'s'", "\"q\\\"\"", "[[l]]",
                                         "[==[ ]] ]==]", "a", "b", "nil", "true", "..."};
    switch (depth <= 0 ? 0 : d.below(9)) {
      case 0: out.put(d.pick(leaves)); return;
      case 1: out.put("f ( "); expression(depth - 1); out.put(" )"); return;
      case 2: out.put("type ( "); expression(depth - 1); out.put(" )"); return;
      case 3: out.put("function ( ... ) "); block(depth - 1); out.put(" end"); return;
      case 4: out.put("( "); expression(depth - 1); out.put(" )"); return;
      case 5: expression(depth - 1); out.put(" .. "); expression(depth - 1); return;
      case 6: out.put("{ "); expression(depth - 1); out.put(" , "); expression(depth - 1); out.put(" }"); return;
      case 7: out.put("select ( '#' , "); expression(depth - 1); out.put(" )"); return;
      default: out.put("math.max ( 1 , 2 )"); return;
    }
  }
  void statement(int depth) {
    switch (d.below(8)) {
      case 0: out.put("local a = "); expression(depth); return;
      case 1: out.put("b = "); expression(depth); return;
      case 2: out.put("function f ( ... ) "); block(depth - 1); out.put(" end"); return;
      case 3: out.put("local function g ( x ) "); block(depth - 1); out.put(" end"); return;
      case 4:
        out.put("if ");
        expression(depth);
        out.put(" then ");
        block(depth - 1);
        out.put(" else ");
        block(depth - 1);
        out.put(" end");
        return;
      case 5: out.put("do "); block(depth - 1); out.put(" end"); return;
      case 6: out.put("f ( "); expression(depth); out.put(" )"); return;
      default: out.put("-- "); out.put(d.pick(lineEnds)); out.put("a = 1"); return;
    }
  }
  void block(int depth) {
    if (depth > 0)
      for (size_t n = d.below(3); n > 0; n--) {
        statement(depth);
        out.put(" ");
      }
    switch (d.below(4)) {
      case 0: out.put("return "); expression(depth); return;
      case 1: out.put("return "); expression(depth); out.put(" , "); expression(depth); return;
      case 2: out.put("return"); return;
      default: return;
    }
  }
};

// A surplus end, a missing piece, a continuation after a return: the edits
// that would let a wrapper around the text be closed early.
std::string mutated(Draw& d, std::string s) {
  static const char* const inserts[] = {" end ", " end , ", " end , function ( ) ", " return ", " return f ( ) end ",
                                        " ) ", " , ", " __returns__ ", " ( ", " local ", " function ( ) "};
  for (size_t n = 1 + d.below(3); n > 0; n--) {
    const size_t at = s.empty() ? 0 : d.below(s.size() + 1);
    if (d.chance(25) && !s.empty()) {
      s.erase(at == s.size() ? at - 1 : at, 1 + d.below(6));
    } else if (d.chance(30)) {
      static Text token;
      token.clear();
      Soup{d, token}.token();
      s.insert(at, token.bytes, token.size);
    } else {
      s.insert(at, d.pick(inserts));
    }
  }
  return s;
}

// What a run left on the stack from base: each value's type and, for those
// with one, its text.
std::string shown(lua_State* L, int base) {
  std::string out;
  for (int i = base + 1; i <= lua_gettop(L); i++) {
    const int t = lua_type(L, i);
    out += lua_typename(L, t);
    if (t == LUA_TNUMBER || t == LUA_TSTRING) {
      lua_pushvalue(L, i);
      size_t n = 0;
      const char* s = lua_tolstring(L, -1, &n);
      out += ":" + std::string(s, n);
      lua_pop(L, 1);
    } else if (t == LUA_TBOOLEAN) {
      out += lua_toboolean(L, i) ? ":true" : ":false";
    }
    out += ";";
  }
  return out;
}

// The few globals both runs see, from each state's own globals: those the
// game runs as LuaJIT's own (its metered library functions name no
// function in their argument errors).
const char* const safeGlobals[] = {"type", "select", "error", "rawequal"};

// Gives the function on top an environment of the safe globals of L.
void safeEnvironment(lua_State* L) {
  lua_newtable(L);
  for (const char* name : safeGlobals) {
    lua_getglobal(L, name);
    lua_setfield(L, -2, name);
  }
  lua_setfenv(L, -2);
}

constexpr int plainInstructions = 200'000;

void plainStop(lua_State* L, lua_Debug*) { luaL_error(L, "plain run stopped"); }

struct Loaded {
  bool ok;
  std::string text;  // the error, or what the run gave
  bool stopped = false;  // the run ran out of its count
  // Plain only: the longest string constant of the compiled code, and the
  // longest of those no name could have made.
  size_t longestConstant = 0, longestUnnamed = 0;
};

// The string constants of a compiled chunk, nested functions and table
// templates included, as (longest, longest that is not a name).
const char* const constantsWalker = R"(
local funck = require("jit.util").funck
return function(f)
  local longest, unnamed = 0, 0
  local function see(s)
    if type(s) ~= "string" then return end
    if #s > longest then longest = #s end
    if #s > unnamed and not s:find("^[%a_\128-\255][%w_\128-\255]*$") then unnamed = #s end
  end
  local function walk(fn)
    local i = -1
    while true do
      local k = funck(fn, i)
      if k == nil then break end
      if type(k) == "proto" or type(k) == "function" then walk(k)
      elseif type(k) == "table" then for key, v in pairs(k) do see(key) see(v) end
      else see(k) end
      i = i - 1
    end
  end
  walk(f)
  return longest, unnamed
end
)";

// Whether the parser may fold a literal away (a constant condition, `not`
// of a constant): its constants then say nothing about the literals.
bool mayFoldLiterals(const std::string& source) {
  for (const char* word : {"if", "while", "until", "not", "and"})
    if (source.find(word) != std::string::npos) return true;
  return false;
}

struct LoadCorpus : testing::Test {
  lua_State* L = luauNewState();
  lua_State* plain = luaL_newstate();
  int walker = 0;
  int compared = 0, bothLoaded = 0, bothRan = 0, literalsMeasured = 0;

  LoadCorpus() {
    luaL_openlibs(plain);
    luaJIT_setmode(plain, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    if (luaL_loadstring(plain, constantsWalker) != 0 || lua_pcall(plain, 0, 1, 0) != 0)
      ADD_FAILURE() << lua_tostring(plain, -1);
    walker = luaL_ref(plain, LUA_REGISTRYINDEX);
  }
  ~LoadCorpus() override {
    luauClose(L);
    lua_close(plain);
  }

  Loaded ours(const std::string& source) {
    const int base = lua_gettop(L);
    if (luau_load(L, "corpus", source.data(), source.size(), 0) != 0) {
      Loaded r{false, lua_tostring(L, -1)};
      lua_settop(L, base);
      return r;
    }
    safeEnvironment(L);
    Loaded r{true, ""};
    if (scriptCall(L, 0, LUA_MULTRET) != 0) {
      r.text = "error " + luaText(L, -1);
      r.stopped = r.text.find("script stopped") != std::string::npos;
    } else {
      r.text = shown(L, base);
    }
    lua_settop(L, base);
    return r;
  }

  // measure: find the longest string constants too.
  Loaded theirs(const std::string& source, bool measure) {
    const int base = lua_gettop(plain);
    if (luaL_loadbufferx(plain, source.data(), source.size(), "corpus", "t") != 0) {
      Loaded r{false, lua_tostring(plain, -1)};
      lua_settop(plain, base);
      return r;
    }
    Loaded r{true, ""};
    lua_rawgeti(plain, LUA_REGISTRYINDEX, walker);
    lua_pushvalue(plain, -2);
    if (!measure) {
      lua_settop(plain, base + 1);
    } else if (lua_pcall(plain, 1, 2, 0) == 0) {
      r.longestConstant = size_t(lua_tonumber(plain, -2));
      r.longestUnnamed = size_t(lua_tonumber(plain, -1));
    } else {
      ADD_FAILURE() << lua_tostring(plain, -1);
    }
    lua_settop(plain, base + 1);
    safeEnvironment(plain);
    lua_sethook(plain, plainStop, LUA_MASKCOUNT, plainInstructions);
    if (lua_pcall(plain, 0, LUA_MULTRET, 0) != 0) {
      r.text = "error " + std::string(lua_tostring(plain, -1) ? lua_tostring(plain, -1) : "");
      r.stopped = r.text.find("plain run stopped") != std::string::npos;
    } else {
      r.text = shown(plain, base);
    }
    lua_sethook(plain, nullptr, 0, 0);
    lua_settop(plain, base);
    return r;
  }

  void compare(const std::string& source) {
    compared++;
    const bool measure = !mayFoldLiterals(source);
    Loaded a = ours(source), b = theirs(source, measure);
    const LiteralLength longest = longestLiteral(source.data(), source.data() + source.size());
    if (b.ok && longest.bytes > scriptStringCap) {
      EXPECT_FALSE(a.ok) << source;
      EXPECT_NE(a.text.find("a string literal of"), std::string::npos) << source;
      return;
    }
    ASSERT_EQ(a.ok, b.ok) << "[" << source << "]\nours: " << a.text << "\nplain: " << b.text;
    if (!a.ok) {
      ASSERT_EQ(a.text, b.text) << "[" << source << "]";
      return;
    }
    bothLoaded++;
    // The literal scanner reads what the compiler read.
    if (measure) {
      literalsMeasured++;
      EXPECT_LE(longest.bytes, b.longestConstant) << "[" << source << "]";
      EXPECT_GE(longest.bytes, b.longestUnnamed) << "[" << source << "]";
    }
    if (a.stopped || b.stopped) return;
    bothRan++;
    ASSERT_EQ(a.text, b.text) << "[" << source << "]";
  }
};

TEST_F(LoadCorpus, LoadsWhatPlainLuaJITLoadsAndRunsItAlike) {
  Draw d{20261218};
  static Text text;
  Soup soup{d, text};
  for (int i = 0; i < 60'000; i++) {
    text.clear();
    soup.soup();
    ASSERT_NO_FATAL_FAILURE(compare(text.str()));
  }
  Program program{d, text};
  for (int i = 0; i < 36'000; i++) {
    text.clear();
    program.block(3);
    ASSERT_NO_FATAL_FAILURE(compare(d.chance(60) ? mutated(d, text.str()) : text.str()));
  }
  // The shipped scripts, as they are and edited.
  std::vector<std::string> shipped{slurp(std::filesystem::path(installed()) / "api.lua")};
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(installed()) / "scripts"))
    shipped.push_back(slurp(entry.path()));
  ASSERT_GE(shipped.size(), 2u);
  for (const std::string& text : shipped) {
    ASSERT_FALSE(text.empty());
    ASSERT_NO_FATAL_FAILURE(compare(text));
    for (int i = 0; i < 1'500; i++) ASSERT_NO_FATAL_FAILURE(compare(mutated(d, text)));
  }
  EXPECT_GE(compared, 100'000);
  // Enough of the corpus loads and runs for the runs to be compared.
  EXPECT_GT(bothLoaded, 10'000);
  EXPECT_GT(bothRan, 8'000);
  EXPECT_GT(literalsMeasured, 5'000);
}

// Sources whose first lines the compiler skips, and line ends of every kind.
TEST_F(LoadCorpus, HeadersAndLineEndsAreReadAsTheCompilerReadsThem) {
  const char* const sources[] = {
      "\xEF\xBB\xBFreturn 1",      "#!x\nreturn 2",        "\xEF\xBB\xBF#!x\r\nreturn 3", "#x",
      "\xEF\xBB\xBF",              "return '\\\r\n'",      "return [[\r\nx\n\ry]]",       "return 0xfe-- [[\n, 1",
      "return 1e-5--[[x\n]], 2",   "return 0x1p+4",        "return .5",                   "return 0xfe-1",
      "return '\\z \r\n x'",       "return #'\\u{20AC}'", "return 1\x80",                "a\x80 = 1 return a\x80",
      "return --[==[ ]] ]==] 7",   "return [=[]]]=]",      "return 1 --[[ x",             "return '\\0'",
  };
  for (const char* s : sources) ASSERT_NO_FATAL_FAILURE(compare(std::string(s, std::strlen(s)))) << s;
  ASSERT_NO_FATAL_FAILURE(compare(std::string("return '\0', 1", 12)));
}

}  // namespace
