#pragma once
// The limits of one script state, kept by the units that share this header:
// luau.cpp makes and closes the state, luau-memory counts its allocations,
// luau-budget runs the budget and its count hook, luau-tick-time times a
// tick's budgets, luau-collector steps the collector between budgets and
// luau-messages writes the errors' text.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <lua.hpp>

#include "scripting/luau-blocks.h"
#include "scripting/luau-watchdog.h"
#include "scripting/luau.h"

// Why the latest allocation of a script was refused.
enum class Refusal { none, memory, string };

// The limits of one state, reached from the state through its allocator's
// user data. A state is used by one thread at a time; only the watchdog
// reaches in from another, through `watch`.
struct Sandbox {
  lua_State* L = nullptr;
  size_t used = 0;  // bytes the state holds in use: its own blocks' pages, heap blocks with their headers
  size_t cap = scriptMemoryCap;
  // The state's large blocks, kept with their pages for reuse.
  ScriptBlocks blocks;
  // LuaJIT builds every string of .., string.rep, format, concat and the
  // case functions in one shared buffer, then makes the string from what it
  // holds. The buffer reserves room for a number before writing it, so it
  // may grow to bufferCap; the string made from it is capped, known by its
  // size and the buffer's fill (`fill` points at the buffer's write
  // pointer, followed by its end and start). Found at start-up (findBuffer);
  // without `fill` or `stringHeader` the buffer alone is capped, at the cap.
  void* buffer = nullptr;
  size_t bufferSize = 0;
  bool probing = false;
  char** fill = nullptr;
  size_t stringHeader = 0;  // bytes of a string's block besides its text
  // The running thread as last seen, and where the latest refused
  // allocation happened in it ("chunk:line: "), for the refusal's message.
  lua_State* current = nullptr;
  char where[96] = "";
  bool explaining = false;  // the message of a refusal or a stop is being made
  // Where the budget's script was when its units or time ran out: every
  // later stop of the budget names the same place.
  char stopWhere[96] = "";
  bool stopNoted = false;
  // Script calls that failed for what was not their own doing: the state
  // full, or the time limit (which a clock that jumps may reach).
  uint64_t failedFromOutside = 0;
  // The state's string table, shared by every script: whichever script
  // happens to make the string that grows it does not pay for it. Found at
  // start-up (findStringTable); the block allocated just before the table's
  // old block is freed is its new one.
  void* strings = nullptr;
  size_t stringsSize = 0;
  bool probingStrings = false;
  // Bytes of a node of a table's keyed part, found at start-up
  // (findNodeSize); 0 when the layout is not the one expected, and every
  // keyed part is then charged as new memory.
  size_t nodeSize = 0;
  bool probingNodes = false;
  uint64_t nodeMoves = 0;
  void* lastBlock = nullptr;  // the block of the latest allocation, until the next allocator call
  size_t lastSize = 0;
  long lastUnits = 0;    // taken off the budget for it
  uint64_t lastSpent = 0;  // counted as spent for it
  bool lastTimed = false;  // it is large, and lastClock says when it was asked for
  int64_t lastClock = 0;

  // The collector runs only between budgets (collectorStep), never inside a
  // script call: its steps there would take the script's time and budget.
  size_t allocatedSinceStep = 0;
  // The collector rests after a cycle until the heap has grown, as LuaJIT's
  // own pacing does: stepped by hand, it would begin the next cycle at once.
  bool cycling = false;       // a collection cycle is under way
  size_t nextCycle = 0;       // heap bytes at which the next cycle begins
  size_t cycleAllocated = 0;  // bytes allocated since the cycle under way began
  uint64_t freedInCalls = 0;  // blocks freed inside script calls that were no move

  // The tick in progress (luauTickBegins): the processor time its budgets
  // took; the latest reading of the thread's processor time with the
  // steady clock at that moment (both 0 outside a tick); and the steady
  // clock when the budget in progress began.
  int64_t tickTime = 0;
  int64_t tickClock = 0;
  int64_t tickSteady = 0;
  int64_t budgetSteady = 0;
  int tickBudgets = 0;
  bool early = false;     // the count hook fires at the next instruction, before its step is up
  bool armed = false;     // a ScriptBudget is live
  int protectedDepth = 0;  // script calls in progress
  long left = 0;          // units left of the budget
  int callDepth = 0;      // library calls back into scripts in progress
  // The thread each of them was called in: a coroutine's stack ends where
  // it was resumed, and the script's line may lie in the thread below.
  lua_State* callers[scriptCallDepthCap] = {};
  // An error the count hook raised is in flight: LuaJIT holds hooks off
  // until it is caught, so an xpcall handler would run uncounted.
  bool raisedInHook = false;
  Refusal refused = Refusal::none;
  bool refusedMemory = false;  // since the outermost budget began
  bool collectedThisTick = false;
  uint64_t spent = 0;
  bool released = false;        // references let go since the last collection
  uint64_t spentAtCollect = 0;  // spent at the last collection
  uint64_t collections = 0;
  int refsMade = 0;           // registry slots 1 to refsMade have been references
  std::vector<int> freeRefs;  // of those, the ones let go

  // The last line against work inside single instructions that no count
  // sees: a budget's script calls may take the watchdog's limit of the
  // machine's time, after which the count hook stops the script at its next
  // instruction (luau-watchdog.cpp).
  Watchdog watch;
};

inline Sandbox& sandbox(lua_State* L) {
  void* ud = nullptr;
  lua_getallocf(L, &ud);
  return *static_cast<Sandbox*>(ud);
}

inline bool running(const Sandbox& s) { return s.armed && s.protectedDepth > 0; }

void* sandboxAlloc(void* ud, void* ptr, size_t osize, size_t nsize);

// The sandbox of L; null for a state luauNewState did not make.
inline Sandbox* sandboxOf(lua_State* L) {
  void* ud = nullptr;
  return lua_getallocf(L, &ud) == sandboxAlloc ? static_cast<Sandbox*>(ud) : nullptr;
}

// The budget's count hook, and setting it (luau-budget.cpp).
void budgetHook(lua_State* L, lua_Debug*);
void setHook(Sandbox& s, int count);
void hookAtNextInstruction(Sandbox& s);
// Takes units off the budget without raising; returns what it counted as
// spent (luau-budget.cpp).
uint64_t charge(Sandbox& s, long units);

// Where the script is, the stop of a spent budget and the message of a
// refused allocation (luau-messages.cpp).
void writeWhere(lua_State* L, char* out, size_t size);
[[noreturn]] void raiseStop(Sandbox& s, lua_State* L, const char* message);
void explainRefusal(Sandbox& s, lua_State* L, int idx);

// The collector's step between budgets, and a full collection
// (luau-collector.cpp).
void collectorStep(Sandbox& s);
void collectAll(Sandbox& s);

// The start-up probes of a new state (luau-memory.cpp).
void findBuffer(Sandbox& s, lua_State* L);
void findStringTable(Sandbox& s, lua_State* L);
void findNodeSize(Sandbox& s, lua_State* L);

// A budget's first call begins in a tick, and it ended (luau-tick-time.cpp).
int64_t tickBudgetBegins(Sandbox& s);
void tickBudgetEnds(Sandbox& s);
