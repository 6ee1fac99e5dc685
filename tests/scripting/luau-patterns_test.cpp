// The counted pattern matcher gives what LuaJIT's own string.find, match,
// gmatch and gsub give, for chosen and for generated cases, errors included;
// and a pattern that backtracks without end is stopped by the budget.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "scripting/luau.h"

namespace {

// One call: the function's name, the subject and pattern, then the further
// arguments as Lua source (evaluated in the state).
struct Call {
  // For any value other than "gmatch", the driver looks this up as a field of the string library.
  std::string fn;
  std::string subject;
  std::string pattern;
  // The driver runs this text after "return ", so a string argument needs its own quotes. The bare
  // values "TABLE" and "FUNCTION" are swapped for a replacement table and a replacement function.
  std::string more;
};

// Results as text, one "type:value" per result, or "error:<message>".
std::string describe(lua_State* L, int base) {
  std::string out;
  for (int i = base + 1; i <= lua_gettop(L); i++) {
    out += lua_typename(L, lua_type(L, i));
    out += ':';
    // Other types give their name alone, because a table's or function's address would differ
    // between the two states. Finding "o w" in "hello world" gives "number:5;number:7;".
    if (lua_type(L, i) == LUA_TSTRING || lua_type(L, i) == LUA_TNUMBER) out += luaText(L, i);
    out += ';';
  }
  return out;
}

// The state's own results for call; gmatch lists every match (up to 50).
std::string run(lua_State* L, const Call& call) {
  // In the replacement table, false and absent keys make gsub keep the match. The replacement
  // function returns the second capture, or the first plus "!": "(%w)(%w)" on "abc" gives "bc",
  // and "%w" gives "a!b!c!". gmatch ignores the extra arguments and joins its matches into one
  // string.
  static const char* driver = R"(
    local fn, s, p, more = ...
    local extra = {assert(loadstring("return " .. more))()}
    local repl = {a = "A", b = false, ["("] = 7}
    for i, v in ipairs(extra) do
      if v == "TABLE" then extra[i] = repl end
      if v == "FUNCTION" then extra[i] = function(c, d) return d or (c .. "!") end end
    end
    if fn ~= "gmatch" then return string[fn](s, p, unpack(extra)) end
    local out = {}
    for a, b in string.gmatch(s, p) do
      out[#out + 1] = tostring(a) .. "/" .. tostring(b)
      if #out == 50 then break end
    end
    return table.concat(out, "|")
  )";
  // Everything pushed from here on lies above this mark, so describe sees only the call's results.
  int base = lua_gettop(L);
  if (luaL_loadstring(L, driver) != 0) return "driver: " + luaText(L, -1);
  // The lengths are passed explicitly because subjects and patterns may hold zero bytes, where
  // lua_pushstring would stop.
  lua_pushlstring(L, call.fn.data(), call.fn.size());
  lua_pushlstring(L, call.subject.data(), call.subject.size());
  lua_pushlstring(L, call.pattern.data(), call.pattern.size());
  // An empty list becomes "nil": the driver's table then has length 0 and unpack adds no argument.
  lua_pushstring(L, call.more.empty() ? "nil" : call.more.c_str());
  std::string out;
  // LUA_MULTRET keeps every result, so a differing number of results shows up as a difference too.
  // A raised error becomes text and is compared word for word like any other outcome.
  if (lua_pcall(L, 4, LUA_MULTRET, 0) != 0)
    out = "error:" + luaText(L, -1);
  else
    out = describe(L, base);
  // Drops results or error message alike, so one pair of states can serve thousands of calls.
  lua_settop(L, base);
  return out;
}

// Holds the state under test beside a plain LuaJIT state that serves as the reference. GoogleTest
// builds a new fixture, and so a new pair, for each test.
struct LuauPatterns : testing::Test {
  lua_State* ours = luauNewState();
  lua_State* theirs = luaL_newstate();
  // The driver needs loadstring: scripts cannot reach it, but the state has it.
  LuauPatterns() { luaL_openlibs(theirs); }
  ~LuauPatterns() override {
    luauClose(ours);
    lua_close(theirs);
  }
  // Uses EXPECT, so a mismatch is recorded and the caller decides whether to go on.
  void same(const Call& c) {
    std::string a = run(ours, c), b = run(theirs, c);
    EXPECT_EQ(a, b) << c.fn << "(\"" << c.subject << "\", \"" << c.pattern << "\", " << c.more << ")";
  }
};

std::string repeat(const std::string& s, int n) {
  std::string out;
  while (n-- > 0) out += s;
  return out;
}

TEST_F(LuauPatterns, ChosenCasesGiveTheLibrarysResults) {
  // Subjects with zero bytes need an explicit length: the plain literal "a\0b" arrives as just
  // "a". The pattern of 33 captures is one past Lua's limit of 32.
  const Call cases[] = {
      {"find", "hello world", "o w", ""},
      {"find", "hello world", "l+", ""},
      {"find", "hello", "", "10"},
      {"find", "hello", "", "6"},
      {"find", "hello", "l", "-2"},
      {"find", "hello", "l", "-20"},
      {"find", "hello", "l", "2.9"},
      {"find", "a.c", ".", "1, true"},
      {"find", "a.c", "%.", ""},
      {"find", "abc", "[a", ""},
      {"find", "abc", "x[", ""},
      {"find", "abc", "%", ""},
      {"find", "abc", "(a", ""},
      {"find", "abc", "a)", ""},
      {"find", "abc", "a%)", ""},
      {"find", "abc", "b()", ""},
      {"find", "abc", "%1", ""},
      {"find", "abc", "%f", ""},
      {"find", "abc", "%ba", ""},
      {"find", "a\0b", "a%z", ""},
      {"find", std::string("a\0b", 3), std::string("%z", 2), ""},
      {"find", std::string("a\0b", 3), std::string("a\0.", 3), ""},
      {"find", "THE (quick) fox", "%f[%a]%a+", "5"},
      {"find", "[]]", "[]]", ""},
      {"find", "a-c", "[a-]", "2"},
      {"find", "x^y", "[^^x]", ""},
      {"find", "ab$", "b$", ""},
      {"find", "ab$", "b$c", ""},
      {"find", std::string(300, 'a'), repeat("a?", 300), ""},
      {"find", "abc", repeat("a?", 300), ""},
      {"match", std::string(150, 'a'), repeat("(a)", 33), ""},
      {"match", "key = value", "(%w+)%s*=%s*(%w+)", ""},
      {"match", "  x", "^%s*()", ""},
      {"match", "aaa", "(a)%1", ""},
      {"match", "aaa", "()%1", ""},
      {"match", "f(a(b)c)d", "%b()", ""},
      {"match", "2024-06-01", "(%d+)-(%d+)-(%d+)", ""},
      {"match", "abc", std::string(40, '('), ""},
      {"match", "abc", "[%a-z]+", ""},
      {"match", "a.b", "%W", ""},
      {"match", "ab", "a-b", ""},
      {"match", "aab", "a-b", "2"},
      {"match", "hello", "h?e?l*o?x?", ""},
      {"gmatch", "k=v, a=b", "(%w+)=(%w+)", ""},
      {"gmatch", "abc", "", ""},
      {"gmatch", "^a^a", "^a", ""},
      {"gmatch", "one two  three", "%a+", ""},
      {"gmatch", "abc", "()", ""},
      {"gsub", "hello world", "o", "\"0\""},
      {"gsub", "hello world", "(o)", "\"[%0%1]\""},
      {"gsub", "abc", "%w", "\"%%\""},
      {"gsub", "abc", "b", "\"%a\""},
      {"gsub", "abc", "b", "\"x%\""},
      {"gsub", "abc", "b", "\"%2\""},
      {"gsub", "abc", "b", "\"%1\""},
      {"gsub", "abc", "", "\"-\""},
      {"gsub", "abc", "b*", "\"-\""},
      {"gsub", "abc", "^a", "\"-\""},
      {"gsub", "abc", ".", "\"-\", 1.7"},
      {"gsub", "abc", ".", "\"-\", -1"},
      {"gsub", "abc", ".", "true"},
      {"gsub", "abc", "%w", "\"TABLE\""},
      {"gsub", "a(b", "[%(b]", "\"TABLE\""},
      {"gsub", "abc", "(%w)(%w)", "\"FUNCTION\""},
      {"gsub", "abc", "%w", "\"FUNCTION\""},
      {"gsub", "abc", "%w", "5"},
      {"gsub", "x = 1, y = 2", "(%w+) = (%w+)", "\"%2 = %1\""},
      {"gsub", "abc", "()", "\"%1\""},
  };
  for (const Call& c : cases) same(c);
}

// Generated cases: subjects and patterns drawn from the characters and
// pattern items where the matcher's rules meet.
TEST_F(LuauPatterns, GeneratedCasesGiveTheLibrarysResults) {
  // The fixed seed makes every run draw the same cases, so a failure can be repeated.
  std::mt19937 rng(20240601);
  // The remainder is used directly because the standard fixes mt19937's sequence but not how its
  // distributions map it. The list must not be empty.
  auto pick = [&](const std::vector<std::string>& from) { return from[rng() % from.size()]; };
  const std::vector<std::string> letters = {"a", "b", "c", "(", ")", "%", ".", "-", " ", "1", "x", "]", "^", "$",
                                            std::string(1, '\0')};
  // Broken pieces such as "%" and "[" are included on purpose: joined to their neighbours they
  // form new items or malformed patterns, whose errors must match too.
  const std::vector<std::string> items = {
      "a", "b", "x", ".", "%a", "%d", "%s", "%w", "%p", "%z", "%A", "%S", "[ab]", "[^a]", "[a-c]", "[%a_]",
      "[]]", "[^]a]", "(", ")", "()", "%1", "%2", "%b()", "%bab", "%f[%a]", "%f[^a]", "*", "+", "-", "?",
      "%", "[", "[^", "%.", "%%", "$", "^", "1", " ", std::string(1, '\0'),
  };
  const std::vector<std::string> functions = {"find", "match", "gmatch", "gsub"};
  const std::vector<std::string> findMore = {"", "1", "2", "-1", "-3", "0", "10", "2.5", "1, true", "3, true"};
  const std::vector<std::string> gsubMore = {"\"x\"", "\"%0\"", "\"%1\"", "\"<%1>\"", "\"%%\"", "\"%\"", "\"\"",
                                             "5", "\"TABLE\"", "\"FUNCTION\"", "\"y\", 1", "\"z\", 0"};
  for (int n = 0; n < 10000; n++) {
    Call c;
    c.fn = pick(functions);
    // The subject gets 0 to 11 letters and the pattern below 0 to 6 items, so empty ones occur as
    // well.
    for (int i = int(rng() % 12); i > 0; i--) c.subject += pick(letters);
    for (int i = int(rng() % 7); i > 0; i--) c.pattern += pick(items);
    c.more = c.fn == "gsub" ? pick(gsubMore) : c.fn == "gmatch" ? "" : pick(findMore);
    same(c);
    // Stops at the first mismatch, leaving one case to study instead of thousands of reports.
    if (HasFailure()) break;
  }
}

// The subjects hold no "b", so each way of splitting them must fail. From the first position
// alone, four lazy items over 500 characters can end in about 2.7 billion ways, and an unanchored
// search then moves to the next start.
TEST_F(LuauPatterns, BacktrackingWithoutEndIsStoppedByTheBudget) {
  const char* scripts[] = {
      "return string.find(string.rep('a', 500), '.-.-.-.-b')",
      "return string.match(string.rep('a', 500), '(.*)(.*)(.*)(.*)b')",
      "local n = 0 for a in string.gmatch(string.rep('a', 500), '.-.-.-b') do n = n + 1 end return n",
      "return string.gsub(string.rep('a', 500), '.-.-.-.-b', 'x')",
      "local s = string.rep('a', 512) while true do s:find('.-.-.-b') end",
  };
  for (const char* source : scripts) {
    ASSERT_EQ(luaL_loadstring(ours, source), 0);
    // The call must fail before the message is read: on success, with no results asked for, there
    // would be none on the stack.
    ASSERT_NE(scriptCall(ours, 0, 0), 0) << source;
    // Checking the text tells a stop by the budget from another error, such as a malformed
    // pattern.
    EXPECT_NE(luaText(ours, -1).find("ran too long"), std::string::npos) << source << ": " << luaText(ours, -1);
    // The same state runs the next script, so this also shows that it still works after a stop.
    lua_pop(ours, 1);
  }
}

}  // namespace
