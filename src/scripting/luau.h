#pragma once
// The script layer: the few Luau C API calls the scripting code uses, built
// over LuaJIT 2.1, plus the limits every script runs under. Scripts are Lua
// 5.1 syntax; the Luau library pieces Lua 5.1 lacks are installed by
// luauOpenLibs (bit32, utf8, rawlen, table.find/clear/create/clone/freeze/
// isfrozen/pack/unpack, string.split, math.clamp/sign/round; no buffer or
// vector).
//
// Limits. Whatever a script calls, the work it causes is counted (never
// timed, so a script stops at the same point on every machine) in units of
// about one virtual-machine instruction:
// - every instruction costs one unit, each allocation a few more plus one
//   per 64 bytes, each error caught by pcall, xpcall or coroutine.resume
//   many, and library functions charge for the bytes, elements or
//   pattern-matching steps they work through and for every number they
//   write as text, by what writing it takes;
// - a panel's boot (its gui read and its top level) and each call of its
//   main may spend scriptBudget units, after which every further
//   instruction fails, error handlers included;
// - the whole state may hold scriptMemoryCap bytes, strings a script makes
//   (and the string literals of its source) scriptStringCap bytes, and
//   library functions that call back into scripts (gsub, sort, coroutines,
//   format) nest at most scriptCallDepthCap deep;
// - as the last line, for work inside single instructions that no count
//   sees (a long numeric string turned into a number by arithmetic), the
//   script calls of a boot or of one call of main may take
//   scriptTimeLimitMicroseconds of the machine's time, plus what growing a
//   large table or the string table took in them: the one limit that
//   depends on the machine, far above what any script within its budget
//   needs on a machine ten times slower, and the scripts of a tick
//   together are bounded by time as well (script-tick.h). The garbage
//   collector runs between budgets, never inside a script call.
// Running out of any of these is an ordinary script error.

#include <cstddef>
#include <cstdint>
#include <string>

#include <lua.hpp>

// Compile options are accepted for the calls' sake; there are none to set.
struct lua_CompileOptions {};

// "Compiles" source: LuaJIT compiles at load, so the bytecode is a malloc'd
// copy of the source for luau_load. The caller frees it with free().
char* luau_compile(const char* source, size_t size, lua_CompileOptions* options, size_t* outsize);

// Loads a chunk as source text only (never precompiled bytecode), compiled
// exactly as written, with the JIT off for it and every function inside it,
// so the instruction budget's count hook always fires. Nothing of it runs:
// the function, in the state's own globals until given an environment, is
// pushed (0 returned), or the compile error or the literal cap's refusal
// (non-zero). env is ignored (0 in every call).
int luau_load(lua_State* L, const char* chunkname, const char* data, size_t size, int env);

// Pushes fn as a C function without upvalues of its own. A std::exception
// thrown by fn becomes a Lua error carrying its text. debugname and cont are
// accepted for the calls' sake.
void lua_pushcclosurek(lua_State* L, lua_CFunction fn, const char* debugname, int nup, lua_CFunction cont);

// Luau's references: lua_ref does not pop the value at idx; references start
// at 1 (0 means none; nil gives LUA_REFNIL).
int lua_ref(lua_State* L, int idx);
void lua_unref(lua_State* L, int ref);
inline int lua_getref(lua_State* L, int ref) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  return lua_type(L, -1);
}

// Units a boot or a call of main may spend. A 50-line script uses a few
// hundred a tick; 200 panels spending all of theirs every tick, whichever
// way, leave a world running about 20 ticks a second or more on 2 cores.
inline constexpr long scriptBudget = 5'000;
// Instructions between two calls of the count hook, which charges them as
// it fires: often enough that the budget ends close to its mark, rarely
// enough to cost little.
inline constexpr long scriptHookStep = 250;
// Bytes the one state may hold, for every script together.
inline constexpr size_t scriptMemoryCap = size_t(128) << 20;
// Bytes of the longest string a script may make (by .., string.rep, format,
// table.concat, gsub and the like). It also bounds what no count sees: one
// comparison of two strings (a < b) is a single instruction however long
// they are, and compares them to the end of their common start (at 1,024
// bytes, 200 panels spending their budgets so took 30 to 57 ms a tick). A
// power of two: strings are made in a buffer that grows by doubling.
inline constexpr size_t scriptStringCap = 512;
// Results of unpack, string.byte and utf8.codepoint, and the values a
// function may hold through `...` (looked at as its instructions are counted).
inline constexpr int scriptResultsCap = 256;
// Nested calls from library functions back into scripts.
inline constexpr int scriptCallDepthCap = 100;
// The processor time a boot or a call of main may take (its script calls) in
// an optimised build; builds under a sanitizer or without optimisation allow
// more (luau.cpp). A budget's most expensive way of spending takes about a
// tenth of a millisecond here, an honest script's up to 3 ms (a table of a
// million keys missing the caches), and the processor clock of a thread here
// jumps now and then by several milliseconds (the system's page faults):
// 5 ms stopped honest scripts.
inline constexpr long scriptTimeLimitMicroseconds = 10'000;
// What a script stopped for its time says.
inline constexpr const char* scriptTimeMessage = "script stopped: it took too long";
// Bytes of a script's source text.
inline constexpr size_t scriptSourceCap = size_t(64) << 10;

// Installs the Luau library pieces Lua 5.1 lacks and removes string.dump.
void luauOpenLibs(lua_State* L);

// Puts the library functions whose work depends on their arguments under
// the budget: charged by what they work through, capped in what they make,
// and counted in the call depth when they call back into scripts. pcall,
// xpcall and coroutines charge for the errors they catch, and an xpcall
// handler does not run once the budget is spent.
void luauMeterLibs(lua_State* L);

// string.find, match, gmatch and gsub with a matcher whose every step is
// charged to the budget.
void luauOpenPatterns(lua_State* L);

// A new state with LuaJIT's libraries, luauOpenLibs, the metered and
// pattern functions, the JIT off and the memory cap in place. Close it with
// luauClose.
lua_State* luauNewState();
void luauClose(lua_State* L);

// The memory cap of the state (scriptMemoryCap unless changed; tests lower
// it) and the bytes it holds now.
void luauSetMemoryCap(lua_State* L, size_t bytes);
// The time limit of the state (that of the build unless changed;
// tests lower it).
void luauSetTimeLimit(lua_State* L, long microseconds);
long luauTimeLimit(lua_State* L);
size_t luauMemoryUsed(lua_State* L);
// Bytes of large blocks the state holds back for reuse (within the cap).
size_t luauMemoryKept(lua_State* L);
// Bytes the scripts may still take before the memory cap.
size_t luauMemoryFree(lua_State* L);
// Units charged over the state's life, for statistics and tests.
uint64_t luauUnitsSpent(lua_State* L);
// Full collections made after refused allocations, for tests.
uint64_t luauCollections(lua_State* L);
// References into the state were let go (a panel halted): the next
// collection for refused allocations comes at once.
void luauReleased(lua_State* L);
// The panels' step of a tick is over: the next budget refused memory may
// collect the state's garbage again (at most once a tick).
void luauTickEnds(lua_State* L);
// The panels' step of a tick begins on this thread. From here to the next
// luauTickBegins, luauTickTime gives the thread's processor time (in
// nanoseconds) the tick's budgets took, which others' work does not
// lengthen (a budget of a few microseconds is charged its real time, no
// less), with what growing large tables or the string table took left out,
// as the time limit leaves it out; the collector's work between budgets is
// no budget's.
void luauTickBegins(lua_State* L);
int64_t luauTickTime(lua_State* L);
// The budgets that ran in the tick so far.
int luauTickBudgets(lua_State* L);
// The game's own work since the latest budget (compiling a script) is no
// script's time: the tick's time goes on from here.
void luauTickSkip(lua_State* L);
// Whether the state's string table was found, whose growth no script pays.
bool luauTracksStringTable(lua_State* L);
// Whether the count hook's countdown was found, so that a call past its time
// limit stops at its next instruction; without it the count hook notices
// the stop when its count is up.
bool luauStopsAtNextInstruction(lua_State* L);
// The stops the watchdog sent to the thread running a script, for tests.
uint64_t luauStopsSent(lua_State* L);
// Whether the watchdog has read the clock of the latest question it sent the
// thread running a script, for tests that hold that thread up.
bool luauQuestionTimed(lua_State* L);
// Whether a table's keyed part moved to a larger block is known for one (and
// costs only its block units).
bool luauTracksKeyedParts(lua_State* L);
// The most strings in one chain of the state's string table, for tests.
size_t luauLongestStringChain(lua_State* L);
// Blocks freed inside script calls other than a table's keyed part or the
// string table moved: what the collector would free there, for tests.
uint64_t luauFreedInCalls(lua_State* L);

// Script calls that failed for what was not their script's doing: every
// script together filled the state, or the call met the time limit (which
// a clock that jumps may reach). Trying such a call again later may succeed.
uint64_t luauCallsFailedFromOutside(lua_State* L);

// Gives the work done while it lives one budget of scriptBudget units, and
// its script calls one time limit, unless an enclosing one already did: the
// runs of a boot share one. When it ends after a script was refused memory,
// it collects the state's garbage so that other scripts get the room back,
// once a tick at most; otherwise the collector takes a step for what was
// allocated meanwhile.
class ScriptBudget {
 public:
  explicit ScriptBudget(lua_State* L);
  ~ScriptBudget();
  ScriptBudget(const ScriptBudget&) = delete;
  ScriptBudget& operator=(const ScriptBudget&) = delete;

 private:
  lua_State* L;
  bool outermost;
};

// lua_pcall under the budget (the enclosing one, or one of its own). A script
// that runs out of units or time gets an error at every later instruction,
// so pcall inside it cannot hold it off; once it has run out, further calls
// fail at once. Each of those errors names where the script was when it ran
// out. A refused allocation reads as a message that names the cap.
int scriptCall(lua_State* L, int nargs, int nresults);

// Charges units to the running budget and raises the budget error when it is
// spent. Outside a script call nothing is charged.
void scriptCharge(lua_State* L, long units);
// Charges a walk through every slot of the table at idx (lua_next from nil
// to the end), empty ones included.
void scriptChargeTraversal(lua_State* L, int idx);

// What turning the text s (n bytes) into a number costs, in units.
long scriptNumberTextUnits(const char* s, size_t n);
// What writing the number x as text costs, in units.
long scriptNumberWriteUnits(double x);
// What writing the value at idx as text costs when it is a number, which a
// library function reading it as a string does; 0 for anything else.
long scriptNumberTextAt(lua_State* L, int idx);
// Charges units for work inside the instruction running in a sandbox state
// (none in another state or outside a script call). It cannot raise: a
// budget it ends stops the script at its next instruction.
void luauChargeInside(lua_State* L, long units);
// Whether `..` tells the numbers among its operands from the rest (checked
// once); where it cannot, each operand is charged as a number.
bool luauConcatLayoutKnown();

// Replaces a refused allocation's "not enough memory" at idx, caught by a
// library function inside a script call, with the message that names the
// cap and the line where it was met.
void scriptExplainRefusal(lua_State* L, int idx);

// Whether the strings made in the state's shared buffer are capped as they
// are made (so that a number written into one needs no room past the cap),
// rather than by the buffer's size.
bool luauCapsMadeStrings(lua_State* L);

// Whether a script call is running that must end: its budget spent, its
// time up, or an error of the count hook's in flight (hooks are held off
// until it is caught, so an xpcall handler would run uncounted).
bool scriptBudgetSpent(lua_State* L);

// Charges a loop in library code a unit per `per` rounds, in batches, so that
// a loop through something huge stops part way.
class ScriptLoopCharge {
 public:
  ScriptLoopCharge(lua_State* L, long per) : L(L), per(per) {}
  void step();

 private:
  static constexpr long batch = 64;
  lua_State* L;
  long per;
  long n = 0;
};

// Counts one level of library code calling back into scripts while it
// lives; raises a script error past scriptCallDepthCap.
class ScriptCallDepth {
 public:
  explicit ScriptCallDepth(lua_State* L);
  ~ScriptCallDepth();
  ScriptCallDepth(const ScriptCallDepth&) = delete;
  ScriptCallDepth& operator=(const ScriptCallDepth&) = delete;

 private:
  lua_State* L;
};

// Raises a script error whose message (lua_pushfstring's format) follows
// where the script is ("chunk:line: "): the innermost function of a script
// with a line, past library functions and the game's own chunks, and past
// a coroutine's stack to the thread that resumed it.
[[noreturn]] void scriptError(lua_State* L, const char* format, ...);

// Raises the error of a string the script wanted longer than
// scriptStringCap; what names the function.
[[noreturn]] void scriptStringTooLong(lua_State* L, const char* what);

// The text of the value at idx (strings and numbers); "" for anything else.
// Never converts the value in place. Inside a script call a number is
// charged by what writing it takes (luauChargeInside: it never raises).
std::string luaText(lua_State* L, int idx);
