// The Luau calls over LuaJIT: loading, guarded C functions, and the limits
// of script calls: the counting allocator with its caps, the budget and its
// count hook, and the depth of library calls back into scripts.

#include "scripting/luau.h"

#include "scripting/luau-blocks.h"
#include "scripting/luau-literals.h"
#include "scripting/luau-returns.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <vector>

#include <dlfcn.h>

#include "scripting/luau-watchdog.h"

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

// LuaJIT rehashes a chain of its string table with a second hash once a new
// string walks more than 32 steps of it. This build's second hash, like its
// first, reads only some bytes of a string of 128 or more, at positions
// picked per process: strings that differ elsewhere still share a chain, and
// making one more compares it with every one before it inside a single
// instruction (3 ms a string with 100,000 held), as does making an old one
// again. The second hash is replaced by one over every byte before any state
// exists, so that those strings spread like any others; a build without the
// hook already hashes every byte there. It must depend only on its
// arguments: a string is found again by hashing it again.
using SecondHash = uint32_t (*)(uint64_t seed, uint32_t first, const char* str, uint32_t len);

uint32_t everyByteHash(uint64_t seed, uint32_t first, const char* str, uint32_t len) {
  constexpr uint64_t k = 0x9e3779b97f4a7c15;
  uint64_t h = (seed ^ (uint64_t(first) << 32 | len)) * k;
  uint32_t i = 0;
  for (; i + 8 <= len; i += 8) {
    uint64_t w;
    std::memcpy(&w, str + i, 8);
    h = (h ^ w) * k;
    h ^= h >> 29;
  }
  uint64_t tail = 0;
  std::memcpy(&tail, str + i, len - i);
  h = (h ^ tail) * k;
  h ^= h >> 32;
  return uint32_t(h);
}

// Only LuaJIT's own hook is replaced: the symbol must lie in the library
// that holds lua_newstate.
[[maybe_unused]] const bool secondHashReplaced = [] {
  void* hook = dlsym(RTLD_DEFAULT, "hash_dense");
  Dl_info hookIn{}, luaIn{};
  if (!hook || !dladdr(hook, &hookIn) || !dladdr(dlsym(RTLD_DEFAULT, "lua_newstate"), &luaIn) ||
      hookIn.dli_fbase != luaIn.dli_fbase)
    return false;
  *static_cast<SecondHash*>(hook) = everyByteHash;
  return true;
}();

const char* const budgetMessage = "script stopped: it ran too long without returning";
const char* const timeMessage = scriptTimeMessage;

// Instructions between two calls of the count hook: often enough that the
// budget ends close to its mark, rarely enough to cost little. The count is
// set when a script call starts and never restarted while it runs, so every
// instruction is counted whatever else is charged meanwhile.
constexpr long hookStep = 250;

// What an allocation costs a running script: a block is worth a few
// instructions (the allocator and the collector handle it), and the bytes of
// a new block a unit per 64. A block that grows (a table's array part, a
// stack) was filled by work already charged, so its growth costs only the
// block's units, and so does a table's keyed part moved to a larger block:
// a table may grow as large as the memory cap allows.
constexpr long unitsPerBlock = 4;
constexpr size_t bytesPerUnit = 64;

// The time limit of this build. Builds under a sanitizer run scripts 10 to 50
// times slower than an optimised one, unoptimised builds several times: their
// limit is larger, so that what passes in one build passes in the others.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr long buildTimeLimit = 100 * scriptTimeLimitMicroseconds;
#elif !defined(__OPTIMIZE__)
constexpr long buildTimeLimit = 10 * scriptTimeLimitMicroseconds;
#else
constexpr long buildTimeLimit = scriptTimeLimitMicroseconds;
#endif

// Growth inside one instruction is real work no count sees: doubling an
// array part of a million entries, moving a keyed part of half a million
// keys or the string table takes tens to hundreds of milliseconds here,
// most of it the system handing out fresh pages (2 to 7 ns a byte moved).
// A budget's time limit grows by what such growth takes: the processor time
// of the move, measured around its blocks (fresh pages are touched inside
// that span), plus growthNanosecondsPerByte of the bytes moved for LuaJIT's
// passes outside it (counting keys, clearing new slots: under 0.1 ns a byte
// here). While a move runs, before it can be measured, the limit holds
// pendingNanosecondsPerByte of its bytes in reserve, so that a machine ten
// times slower finishes it; the reserve ends with the move (the old block
// freed, or the next allocation) and at the latest with the instruction
// that made the block. Only blocks of growthFloor bytes or more count:
// smaller ones take microseconds.
// A script cannot turn this into time for other work beyond a little: a
// measured move adds only what it took; a block doubles only after the
// script filled half of it, an instruction or a charged library step per
// entry, so the bytes' share stays near a nanosecond per unit filled, and
// the largest block is bounded by the memory cap; and the reserve of a large
// block that turns out to be no move lasts only while it is filled, its
// block having cost a unit per 64 bytes.
constexpr size_t growthFloor = size_t(64) << 10;
constexpr int64_t growthNanosecondsPerByte = 1;
constexpr int64_t pendingNanosecondsPerByte = 100;

// Script work between two collections made for refused allocations that no
// halt preceded: about a tick of 200 panels at their budget.
constexpr uint64_t collectionGap = 200 * uint64_t(scriptBudget);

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

Sandbox& sandbox(lua_State* L) {
  void* ud = nullptr;
  lua_getallocf(L, &ud);
  return *static_cast<Sandbox*>(ud);
}

bool running(const Sandbox& s) { return s.armed && s.protectedDepth > 0; }

void budgetHook(lua_State* L, lua_Debug*);

void setHook(Sandbox& s, int count) { watchdogSetHook(s.watch, count); }

// Brings the count hook forward to the next instruction, from inside the
// one running; the hook then counts on in whole steps.
void hookAtNextInstruction(Sandbox& s) {
  if (s.early) return;
  s.early = true;
  setHook(s, 1);
}

void* sandboxAlloc(void* ud, void* ptr, size_t osize, size_t nsize);

// The sandbox of L; null for a state luauNewState did not make.
Sandbox* sandboxOf(lua_State* L) {
  void* ud = nullptr;
  return lua_getallocf(L, &ud) == sandboxAlloc ? static_cast<Sandbox*>(ud) : nullptr;
}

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

// A function holds at most scriptResultsCap values through `...`: every use
// of them (select, a call passing them on, a table made of them) copies
// them all in one instruction, which no count sees, and a coroutine can
// keep tens of thousands across calls (8 ms a call of main once). The
// function running is looked at whenever the count hook fires: a hook on
// every call would cost every honest call, and values added to `...` take
// an instruction a few at a time, so none gets far past the cap unseen.
void checkVarargs(lua_State* L) {
  lua_Debug frame;
  if (!lua_getstack(L, 0, &frame) || !lua_getlocal(L, &frame, -(scriptResultsCap + 1))) return;
  lua_pop(L, 1);
  sandbox(L).raisedInHook = true;
  scriptError(L, "script stopped: a function was given more than %d values through ...", int(scriptResultsCap));
}

void budgetHook(lua_State* L, lua_Debug*) {
  Sandbox& s = sandbox(L);
  if (!running(s)) return;
  s.current = L;
  s.raisedInHook = false;
  // No move spans two instructions.
  if (s.watch.pending.load(std::memory_order_relaxed)) s.watch.pending.store(0);
  if (watchdogStopped(s.watch)) raiseStop(s, L, timeMessage);
  // A firing brought forward counts as a whole step: fewer instructions
  // ran since the last one, and the count starts over.
  if (s.left > 0) {
    s.spent += uint64_t(std::min(hookStep, s.left));
    s.left -= hookStep;
  }
  if (s.left > 0) {
    if (s.early) {
      s.early = false;
      setHook(s, int(hookStep));
    }
    checkVarargs(L);
    return;
  }
  // From now on every instruction fails, so a pcall inside the script only
  // returns to code that fails at once.
  setHook(s, 1);
  raiseStop(s, L, budgetMessage);
}

// Takes units off the budget without raising: the allocator cannot. Once
// the budget is spent the hook stops the script at its next firing.
// Returns what it counted as spent.
uint64_t charge(Sandbox& s, long units) {
  if (!running(s) || units <= 0) return 0;
  uint64_t counted = uint64_t(std::max(0L, std::min(units, s.left)));
  s.spent += counted;
  s.left -= units;
  return counted;
}

// The memory a block of n bytes takes (none for no block).
size_t held(void* p, size_t n) { return p ? blocksHeld(n) : 0; }

// Takes back units charged for the latest block but `kept`.
void refund(Sandbox& s, long kept) {
  if (s.lastUnits <= kept || !running(s)) return;
  uint64_t keptSpent = std::min(s.lastSpent, uint64_t(kept));
  s.left += s.lastUnits - kept;
  s.spent -= s.lastSpent - keptSpent;
}

// Growth work of `bytes` moved that took `measured` nanoseconds.
void allowGrowth(Sandbox& s, size_t bytes, int64_t measured) {
  if (!running(s) || bytes < growthFloor) return;
  s.watch.allowance.fetch_add(std::max<int64_t>(measured, 0) + int64_t(bytes) * growthNanosecondsPerByte);
}

// The string table's old block is freed right after its new one is made:
// the new one is the table now, and what it was charged comes back.
void stringTableMoved(Sandbox& s) {
  s.strings = s.lastBlock;
  s.stringsSize = s.lastSize;
  refund(s, 0);
}

bool powerOfTwo(size_t n) { return n >= 2 && (n & (n - 1)) == 0; }

// Whether n bytes are a keyed part: two or more nodes, a power of two.
bool nodeArraySize(const Sandbox& s, size_t n) { return s.nodeSize && n % s.nodeSize == 0 && powerOfTwo(n / s.nodeSize); }

// Whether the block holds nodes as LuaJIT lays them out (value, key, and the
// next node of the hash chain in the same block or none), tried on the first
// node and some 256 spread over the rest. A string never passes: its length
// lies where the first node's link is.
bool holdsNodes(const Sandbox& s, const void* block, size_t n) {
  const auto* words = static_cast<const uint64_t*>(block);
  const size_t nodes = n / s.nodeSize, step = std::max<size_t>(1, nodes / 256);
  const uintptr_t begin = reinterpret_cast<uintptr_t>(block), end = begin + n;
  for (size_t i = 0; i < nodes; i += step) {
    uint64_t next = words[i * 3 + 2];
    if (next != 0 && (next < begin || next >= end || (next - begin) % s.nodeSize != 0)) return false;
  }
  return true;
}

// A table's keyed part moves when it is full: LuaJIT makes the new block,
// puts every key in it, then frees the old one, so the block allocated just
// before is the new part. The collector never runs inside a script call, so
// nothing else frees a block there; sizes and contents are checked as well,
// so that no other block is taken for a keyed part.
bool nodesMoved(const Sandbox& s, void* old, size_t oldSize) {
  if (!s.lastBlock || s.lastBlock == old || !nodeArraySize(s, oldSize) || !nodeArraySize(s, s.lastSize)) return false;
  return holdsNodes(s, s.lastBlock, s.lastSize) && holdsNodes(s, old, oldSize);
}

// The most the shared string buffer may grow to while a script runs: room
// for the 32 bytes LuaJIT reserves for each number of a concatenation of as
// many values as a call may take, beside a string up to the cap.
constexpr size_t bufferCap = size_t(16) << 10;

// Whether the block asked for is the shared buffer grown past its cap or a
// string made from it longer than scriptStringCap. A refused string leaves
// the buffer empty: the error ends what it was making, and no later block
// of that size is taken for the string again.
bool stringTooLong(Sandbox& s, void* ptr, size_t nsize) {
  if (!s.fill || !s.stringHeader) return ptr && ptr == s.buffer && nsize > scriptStringCap;
  if (ptr) return ptr == s.buffer && nsize > bufferCap;
  char** fill = s.fill;  // write pointer, end, start
  const size_t held = size_t(fill[0] - fill[2]);
  if (held <= scriptStringCap || nsize != s.stringHeader + ((held + 4) & ~size_t(3))) return false;
  fill[0] = fill[2];
  return true;
}

// Gives back what the state keeps beyond `keep`. The system's unmapping of
// tens of megabytes takes milliseconds, more on a machine short of memory:
// the game's work, not the running script's, so its time is allowed.
void releaseKept(Sandbox& s, size_t keep) {
  const int64_t started = running(s) ? threadClock() : 0;
  blocksRelease(s.blocks, keep);
  if (started) s.watch.allowance.fetch_add(std::max<int64_t>(threadClock() - started, 0));
}

// What the state holds back for reuse (freed blocks, the tails of shrunk
// ones) counts within the cap with what it holds: past it, it goes back to
// the system. Only the game's own use of the state takes it past the cap.
void holdWithinCap(Sandbox& s) {
  if (s.blocks.keptBytes && s.used + s.blocks.keptBytes > s.cap) releaseKept(s, s.cap - std::min(s.cap, s.used));
}

// Notes where the running script is, for the message of a refused
// allocation. Reading the stack takes no memory.
void noteWhere(Sandbox& s) { writeWhere(s.current ? s.current : s.L, s.where, sizeof s.where); }

void* sandboxAlloc(void* ud, void* ptr, size_t osize, size_t nsize) {
  Sandbox& s = *static_cast<Sandbox*>(ud);
  if (!ptr) osize = 0;
  size_t before = held(ptr, osize);
  if (nsize == 0) {
    // A move is the growth of the structure moved: its new block costs only
    // its block units, and what the move took counts in the time allowed.
    size_t moved = 0;
    if (ptr && ptr == s.strings && s.lastBlock) {
      stringTableMoved(s);
      moved = osize + s.lastSize;
    } else if (ptr && s.probingNodes && !s.nodeSize && s.lastBlock && osize == 4 * 24 && s.lastSize == 2 * osize) {
      s.nodeSize = 24;
      if (nodesMoved(s, ptr, osize))
        s.nodeMoves++;
      else
        s.nodeSize = 0;
    } else if (ptr && (running(s) || s.probingNodes) && nodesMoved(s, ptr, osize)) {
      refund(s, unitsPerBlock);
      s.nodeMoves++;
      moved = osize + s.lastSize;
    } else if (ptr && running(s)) {
      s.freedInCalls++;
    }
    if (s.probingStrings && ptr && s.lastBlock && s.lastSize == 2 * osize && osize >= 2048) {
      s.strings = s.lastBlock;
      s.stringsSize = s.lastSize;
    }
    s.lastBlock = nullptr;
    blocksFree(s.blocks, ptr, osize);
    s.used -= before;
    holdWithinCap(s);
    if (ptr && ptr == s.buffer) s.buffer = nullptr;
    if (moved && s.lastTimed) allowGrowth(s, moved, threadClock() - s.lastClock);
    if (s.watch.pending.load(std::memory_order_relaxed)) s.watch.pending.store(0);
    return nullptr;
  }
  s.lastBlock = nullptr;
  if (s.watch.pending.load(std::memory_order_relaxed)) s.watch.pending.store(0);
  if (nsize > osize) s.allocatedSinceStep += nsize - osize;
  // An array part that grows (2^k + 1 slots of 8 bytes; a stack never has
  // that size once it is this large) is timed with its fresh pages touched.
  const bool timed = running(s) && nsize >= growthFloor && nsize > osize;
  const bool arrayGrowth = timed && ptr && nsize % 8 == 0 && powerOfTwo(nsize / 8 - 1);
  int64_t started = timed ? threadClock() : 0;
  long units = 0;
  // Only a running script is refused or charged; the game's own use of the
  // state (set-up, references, loading code) always gets its memory.
  if (nsize > osize && running(s) && !s.explaining) {
    const size_t grow = blocksHeld(nsize) - std::min(blocksHeld(nsize), before);
    // What the state holds back for reuse counts within the cap: it goes
    // before a script is refused.
    // A timed growth's time covers its release already.
    if (s.used + grow + s.blocks.keptBytes > s.cap) {
      const size_t keep = s.cap - std::min(s.cap, s.used + grow);
      if (timed)
        blocksRelease(s.blocks, keep);
      else
        releaseKept(s, keep);
    }
    if (s.used + grow + s.blocks.keptBytes > s.cap) {
      s.refused = Refusal::memory;
      s.refusedMemory = true;
      noteWhere(s);
      return nullptr;
    }
    if (stringTooLong(s, ptr, nsize)) {
      s.refused = Refusal::string;
      noteWhere(s);
      return nullptr;
    }
    units = unitsPerBlock + (ptr ? 0 : long(nsize / bytesPerUnit));
  }
  if (arrayGrowth) s.watch.pending.store(int64_t(osize + nsize) * pendingNanosecondsPerByte);
  void* p = blocksResize(s.blocks, ptr, osize, nsize);
  if (!p) {
    s.watch.pending.store(0);
    return nullptr;
  }
  s.used = s.used - before + held(p, nsize);
  holdWithinCap(s);
  if (arrayGrowth) {
    for (size_t at = osize; at < nsize; at += 4096) static_cast<char*>(p)[at] = 0;
    allowGrowth(s, osize + nsize, threadClock() - started);
    s.watch.pending.store(0);
  }
  // A new keyed part or string table is filled before the old one goes,
  // which ends the reserve. A keyed part that is no move (a new table's,
  // copied from a constructor) is filled within the instruction that made
  // it: the hook fires at the next one and ends the reserve there.
  if (timed && !ptr && (nodeArraySize(s, nsize) || nsize == 2 * s.stringsSize)) {
    s.watch.pending.store(int64_t(nsize + nsize / 2) * pendingNanosecondsPerByte);
    if (nodeArraySize(s, nsize)) hookAtNextInstruction(s);
  }
  if (ptr && ptr == s.buffer) {
    s.buffer = p;
    s.bufferSize = nsize;
  } else if (s.probing && nsize == size_t(1) << 17) {
    s.buffer = p;
    s.bufferSize = nsize;
  }
  if (!ptr) {
    s.lastBlock = p;
    s.lastSize = nsize;
    s.lastClock = started;
    s.lastTimed = timed;
    s.lastUnits = running(s) ? units : 0;
    s.lastSpent = charge(s, units);
  } else {
    charge(s, units);
  }
  return p;
}

int panic(lua_State* L) {
  std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", lua_tostring(L, -1));
  return 0;
}

// The collector takes steps only here, between budgets, for what was
// allocated since its last step: at LuaJIT's own pace, a step for each KiB
// (it works through twice the bytes allocated) while a cycle is under way;
// budgets that allocate less wait for others to make up a KiB.
// It is stopped again after each step, as a step leaves it running.
// A cycle walks every live object, and a step at least one whole object:
// cycles run back to back would walk a state of large tables once every few
// KiB allocated (a tick of 200 panels growing tables spent 45 ms so). As
// LuaJIT paces itself, the next cycle begins when the heap has grown to
// twice what the last one found live, or half way from that to the cap.
// What was allocated while a cycle ran survived it, live or not: it does
// not count as live.
void cycleEnded(Sandbox& s) {
  const size_t live = s.used > s.cycleAllocated ? s.used - s.cycleAllocated : 0;
  s.cycling = false;
  s.nextCycle = live + std::min(live, (s.cap - std::min(live, s.cap)) / 2);
  s.cycleAllocated = 0;
}

void collectorStep(Sandbox& s) {
  const size_t kb = s.allocatedSinceStep >> 10;
  if (kb == 0) return;
  s.allocatedSinceStep &= 1023;
  if (!s.cycling && s.used < s.nextCycle) return;
  s.cycling = true;
  s.cycleAllocated += kb << 10;
  if (lua_gc(s.L, LUA_GCSTEP, int(std::min<size_t>(kb, size_t(1) << 30)))) cycleEnded(s);
  lua_gc(s.L, LUA_GCSTOP, 0);
}

void collectAll(Sandbox& s) {
  lua_gc(s.L, LUA_GCCOLLECT, 0);
  lua_gc(s.L, LUA_GCSTOP, 0);
  s.allocatedSinceStep = 0;
  s.cycleAllocated = 0;
  cycleEnded(s);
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
  lua_call(L, 2, 1);
  s.probing = false;
  // The buffer's write pointer, end and start lie together in the state's
  // own block, which begins with the main thread; the string just made
  // gives the bytes a string's block holds before its text.
  if (s.buffer) {
    auto** words = reinterpret_cast<char**>(L);
    char* const start = static_cast<char*>(s.buffer);
    for (size_t i = 2; i < 1024 / sizeof(char*) && !s.fill; i++)
      if (words[i] == start && words[i - 1] == start + s.bufferSize && words[i - 2] >= start &&
          words[i - 2] <= start + s.bufferSize)
        s.fill = &words[i - 2];
  }
  const char* block = static_cast<const char*>(lua_topointer(L, -1));
  const char* text = lua_tostring(L, -1);
  if (block && text > block && text - block <= 64) s.stringHeader = size_t(text - block);
  lua_pop(L, 2);
  for (int i = 0; i < 16 && s.buffer && s.bufferSize > scriptStringCap; i++) collectAll(s);
}

// Finds the string table: new strings until it doubles, which makes its new
// block and frees the old one, half the size, right after.
void findStringTable(Sandbox& s, lua_State* L) {
  s.probingStrings = true;
  for (int i = 0; i < 1 << 16 && !s.strings; i++) {
    lua_pushfstring(L, "probe %d", i);
    lua_pop(L, 1);
  }
  s.probingStrings = false;
  collectAll(s);
}

// Finds the size of a table's nodes: a keyed part of 4 nodes that takes a
// fifth key moves to a block of 8, then a ninth key to 16. Both moves must
// be recognised, the first from its sizes (4 nodes of three words, LuaJIT's
// layout with 64-bit references), or keyed parts are charged as new memory.
void findNodeSize(Sandbox& s, lua_State* L) {
  lua_createtable(L, 0, 4);
  s.probingNodes = true;
  for (int i = 1; i <= 9; i++) {
    lua_pushfstring(L, "node probe %d", i);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
  }
  s.probingNodes = false;
  if (s.nodeMoves != 2) s.nodeSize = 0;
  lua_pop(L, 1);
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

// What a return ending in a call passes its results through: its arguments.
int passOn(lua_State* L) { return lua_gettop(L); }

}  // namespace

char* luau_compile(const char* source, size_t size, lua_CompileOptions*, size_t* outsize) {
  char* copy = static_cast<char*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(copy, source, size);
  *outsize = size;
  return copy;
}

int luau_load(lua_State* L, const char* chunkname, const char* data, size_t size, int) {
  // A literal is a string the script did not have to make: it is capped as
  // made strings are, so that no single comparison or conversion of one
  // works through more.
  if (LiteralLength longest = longestLiteral(data, data + size); longest.bytes > scriptStringCap) {
    // Named as the compiler names the chunk in its own errors.
    const bool plain = *chunkname != '=' && *chunkname != '@';
    lua_pushfstring(L, "%s%s%s:%d: a string literal of %d bytes; a string may be at most %d bytes long",
                    plain ? "[string \"" : "", chunkname + !plain, plain ? "\"]" : "", longest.line,
                    int(longest.bytes), int(scriptStringCap));
    return LUA_ERRSYNTAX;
  }
  // Returns that end in a call keep their frame (luau-returns.h); a source
  // the rewrite does not compile is loaded as it is, for its own message.
  if (std::string passed = passReturnsThrough(data, size); !passed.empty()) {
    if (luaL_loadbufferx(L, passed.data(), passed.size(), chunkname, "t") == 0) {
      luaJIT_setmode(L, -1, LUAJIT_MODE_ALLFUNC | LUAJIT_MODE_OFF);
      lua_pushcfunction(L, passOn);
      if (lua_pcall(L, 1, 1, 0) == 0) return 0;
    }
    lua_pop(L, 1);
  }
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
  // The collector runs only between budgets (collectorStep).
  lua_gc(L, LUA_GCSTOP, 0);
  luaL_openlibs(L);
  luauOpenLibs(L);
  findBuffer(*s, L);
  findStringTable(*s, L);
  findNodeSize(*s, L);
  // Checked here rather than inside a script's first `..`.
  luauConcatLayoutKnown();
  luauMeterLibs(L);
  luauOpenPatterns(L);
  s->watch.countdown = watchdogFindCountdown(L);
  s->watch.L = L;
  s->watch.hook = budgetHook;
  s->watch.limit.store(buildTimeLimit);
  watchdogStart(s->watch);
  return L;
}

void luauClose(lua_State* L) {
  Sandbox* s = &sandbox(L);
  watchdogClose(s->watch);
  lua_close(L);
  delete s;
}

void luauSetMemoryCap(lua_State* L, size_t bytes) { sandbox(L).cap = bytes; }
void luauSetTimeLimit(lua_State* L, long microseconds) {
  sandbox(L).watch.limit.store(microseconds);
}
size_t luauMemoryUsed(lua_State* L) { return sandbox(L).used; }
size_t luauMemoryKept(lua_State* L) { return sandbox(L).blocks.keptBytes; }
size_t luauMemoryFree(lua_State* L) {
  const Sandbox& s = sandbox(L);
  return s.cap > s.used ? s.cap - s.used : 0;
}
uint64_t luauUnitsSpent(lua_State* L) { return sandbox(L).spent; }
uint64_t luauCollections(lua_State* L) { return sandbox(L).collections; }
void luauReleased(lua_State* L) { sandbox(L).released = true; }

// References are registry slots handed out from a free list of our own:
// luaL_ref finds a new slot by the registry's length, a search through
// every reference made, and a load makes three for each of its panels.
int lua_ref(lua_State* L, int idx) {
  if (lua_isnil(L, idx)) return LUA_REFNIL;
  lua_pushvalue(L, idx);
  Sandbox* s = sandboxOf(L);
  if (!s) return luaL_ref(L, LUA_REGISTRYINDEX);
  const bool fresh = s->freeRefs.empty();
  const int ref = fresh ? s->refsMade + 1 : s->freeRefs.back();
  lua_rawseti(L, LUA_REGISTRYINDEX, ref);
  // Only once the slot holds the value: a refused allocation leaves both as
  // they were.
  if (fresh)
    s->refsMade = ref;
  else
    s->freeRefs.pop_back();
  return ref;
}

void lua_unref(lua_State* L, int ref) {
  Sandbox* s = sandboxOf(L);
  if (!s) return luaL_unref(L, LUA_REGISTRYINDEX, ref);
  if (ref <= 0) return;
  lua_pushnil(L);
  lua_rawseti(L, LUA_REGISTRYINDEX, ref);
  s->freeRefs.push_back(ref);
}
bool luauTracksStringTable(lua_State* L) { return sandbox(L).strings != nullptr; }
bool luauStopsAtNextInstruction(lua_State* L) { return sandbox(L).watch.countdown != nullptr; }
uint64_t luauStopsSent(lua_State* L) { return sandbox(L).watch.stops.load(); }
bool luauTracksKeyedParts(lua_State* L) { return sandbox(L).nodeSize != 0; }

size_t luauLongestStringChain(lua_State* L) {
  const Sandbox& s = sandbox(L);
  if (!s.strings) return 0;
  const auto* chains = static_cast<const uintptr_t*>(s.strings);
  size_t longest = 0;
  for (size_t i = 0; i < s.stringsSize / sizeof(uintptr_t); i++) {
    size_t n = 0;
    // The low bit marks a rehashed chain; a string's first word is the link
    // to the next.
    for (uintptr_t o = chains[i] & ~uintptr_t(1); o; o = *reinterpret_cast<const uintptr_t*>(o)) n++;
    longest = std::max(longest, n);
  }
  return longest;
}
uint64_t luauFreedInCalls(lua_State* L) { return sandbox(L).freedInCalls; }
uint64_t luauCallsFailedFromOutside(lua_State* L) { return sandbox(L).failedFromOutside; }

void luauTickEnds(lua_State* L) {
  Sandbox& s = sandbox(L);
  s.collectedThisTick = false;
  s.tickClock = s.tickSteady = 0;
}

namespace {

// Reading the thread's processor time is a system call of one to two
// microseconds, as long as an honest budget's own work, so a budget reads
// it only when it matters:
// - a budget whose real time stays within shortBudgetNanoseconds is charged
//   that: at least its processor time and at most that much more, far below
//   what a budget may take in a tick;
// - a longer one reads it at its end and is charged the processor time since
//   the latest reading less the real time from that reading to its start,
//   which the game's own work took (a collector step, panels without
//   scripts, compiling): exact unless the thread was held up there, and
//   then short by at most markGapNanoseconds;
// - a budget that begins more than markGapNanoseconds after the latest
//   reading reads it first, which bounds how much a thread held up between
//   the two can take off the charge (some ten readings in a tick of 200
//   honest panels).
constexpr int64_t shortBudgetNanoseconds = 20'000;
constexpr int64_t markGapNanoseconds = 100'000;

int64_t steadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void tickMark(Sandbox& s) {
  s.tickClock = threadClock();
  s.tickSteady = steadyNow();
}

// A budget's first call begins: the processor time it counts from.
int64_t tickBudgetBegins(Sandbox& s) {
  if (s.tickClock == 0) return 0;
  s.budgetSteady = steadyNow();
  if (s.budgetSteady - s.tickSteady > markGapNanoseconds) {
    tickMark(s);
    s.budgetSteady = s.tickSteady;
  }
  return s.tickClock;
}

// It ended: what it took, growth left out, is the tick's.
void tickBudgetEnds(Sandbox& s) {
  if (s.tickClock == 0) return;
  const int64_t now = steadyNow();
  int64_t spent = now - s.budgetSteady;
  if (spent > shortBudgetNanoseconds) {
    const int64_t clock = threadClock();
    spent = std::min(spent, clock - s.tickClock - (s.budgetSteady - s.tickSteady));
    s.tickClock = clock;
    s.tickSteady = now;
  }
  s.tickTime += std::max<int64_t>(0, spent - s.watch.allowance.load());
  s.tickBudgets++;
}

}  // namespace

void luauTickBegins(lua_State* L) {
  Sandbox& s = sandbox(L);
  s.tickTime = 0;
  s.tickBudgets = 0;
  tickMark(s);
}

int64_t luauTickTime(lua_State* L) { return sandbox(L).tickTime; }
int luauTickBudgets(lua_State* L) { return sandbox(L).tickBudgets; }

void luauTickSkip(lua_State* L) {
  Sandbox& s = sandbox(L);
  if (s.tickClock != 0) tickMark(s);
}
long luauTimeLimit(lua_State* L) { return sandbox(L).watch.limit.load(); }

ScriptBudget::ScriptBudget(lua_State* L) : L(L) {
  Sandbox& s = sandbox(L);
  outermost = !s.armed;
  if (!outermost) return;
  s.armed = true;
  s.left = scriptBudget;
  s.refusedMemory = false;
  s.stopWhere[0] = 0;
  s.stopNoted = false;
}

ScriptBudget::~ScriptBudget() {
  if (!outermost) return;
  Sandbox& s = sandbox(L);
  s.armed = false;
  // The collections below are every script's garbage, no budget's time.
  if (s.watch.timing.load()) {
    watchdogEnd(s.watch);
    tickBudgetEnds(s);
  }
  // LuaJIT collects no garbage to make room for a refused allocation. The
  // room a halted script held comes back here at once, other garbage at
  // most once per collectionGap units of script work (a boot that never
  // fits is refused every tick), and either at most once a tick, however
  // many scripts are refused in it.
  if (s.refusedMemory && !s.collectedThisTick &&
      (s.released || s.spent - s.spentAtCollect >= collectionGap)) {
    collectAll(s);
    s.released = false;
    s.spentAtCollect = s.spent;
    s.collections++;
    s.collectedThisTick = true;
  }
  s.refusedMemory = false;
  collectorStep(s);
}

int scriptCall(lua_State* L, int nargs, int nresults) {
  ScriptBudget budget(L);
  Sandbox& s = sandbox(L);
  const bool outer = s.protectedDepth == 0;
  // In a tick, the budget's time counts from the end of the one before,
  // or from a fresh reading after the game's own work.
  if (outer && !s.watch.timing.load()) watchdogBegin(s.watch, tickBudgetBegins(s));
  if (s.left <= 0 || watchdogStopped(s.watch)) {
    if (outer && s.left > 0) s.failedFromOutside++;
    lua_pop(L, nargs + 1);
    s.explaining = true;
    lua_pushfstring(L, "%s%s", s.stopWhere, s.left <= 0 ? budgetMessage : timeMessage);
    s.explaining = false;
    return LUA_ERRRUN;
  }
  if (outer) {
    s.callDepth = 0;
    s.raisedInHook = false;
    s.refused = Refusal::none;
    s.current = L;
    setHook(s, int(hookStep));
  }
  s.protectedDepth++;
  int status = lua_pcall(L, nargs, nresults, 0);
  s.protectedDepth--;
  if (outer) {
    setHook(s, 0);
    s.early = false;
  }
  if (status != 0 && outer && (s.refusedMemory || watchdogStopped(s.watch))) s.failedFromOutside++;
  if (status != 0) explainRefusal(s, L, -1);
  return status;
}

void luauChargeInside(lua_State* L, long units) {
  Sandbox* s = sandboxOf(L);
  if (!s || !running(*s) || units <= 0) return;
  charge(*s, units);
  if (s->left <= 0) hookAtNextInstruction(*s);
}

void scriptCharge(lua_State* L, long units) {
  Sandbox& s = sandbox(L);
  if (!running(s)) return;
  charge(s, units);
  // Library loops charge as they go: they stop here past the deadline too.
  if (watchdogStopped(s.watch)) raiseStop(s, L, timeMessage);
  if (s.left > 0) return;
  raiseStop(s, L, budgetMessage);
}

ScriptCallDepth::ScriptCallDepth(lua_State* L) : L(L) {
  Sandbox& s = sandbox(L);
  if (s.callDepth >= scriptCallDepthCap)
    scriptError(L, "script stopped: library calls back into the script nested more than %d deep", scriptCallDepthCap);
  s.callers[s.callDepth++] = L;
  s.current = L;
}

// The library function returns into the script of its own thread.
ScriptCallDepth::~ScriptCallDepth() {
  Sandbox& s = sandbox(L);
  s.callDepth--;
  s.current = L;
}

void scriptExplainRefusal(lua_State* L, int idx) { explainRefusal(sandbox(L), L, idx); }

bool luauCapsMadeStrings(lua_State* L) {
  const Sandbox& s = sandbox(L);
  return s.fill && s.stringHeader;
}

bool scriptBudgetSpent(lua_State* L) {
  const Sandbox& s = sandbox(L);
  return running(s) && (s.left <= 0 || watchdogStopped(s.watch) || s.raisedInHook);
}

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

std::string luaText(lua_State* L, int idx) {
  int t = lua_type(L, idx);
  if (t == LUA_TSTRING) {
    size_t n = 0;
    const char* s = lua_tolstring(L, idx, &n);
    return std::string(s, n);
  }
  if (t != LUA_TNUMBER) return {};
  // Writing a number is work its script pays for (the call ends at its next
  // instruction if that spends the budget).
  luauChargeInside(L, scriptNumberWriteUnits(lua_tonumber(L, idx)));
  lua_pushvalue(L, idx);
  size_t n = 0;
  const char* s = lua_tolstring(L, -1, &n);
  std::string text(s, n);
  lua_pop(L, 1);
  return text;
}
