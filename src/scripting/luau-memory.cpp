// The counting allocator of a script state: the memory and string caps,
// what its allocations cost a running script, the time the growth of large
// blocks adds to its limit, and the probes that find LuaJIT's shared string
// buffer, string table and table nodes in a new state.

#include "scripting/luau-sandbox.h"

#include <algorithm>
#include <cstdint>

namespace {

// What an allocation costs a running script: a block is worth a few
// instructions (the allocator and the collector handle it), and the bytes of
// a new block a unit per 64. A block that grows (a table's array part, a
// stack) was filled by work already charged, so its growth costs only the
// block's units, and so does a table's keyed part moved to a larger block:
// a table may grow as large as the memory cap allows.
constexpr long unitsPerBlock = 4;
constexpr size_t bytesPerUnit = 64;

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

}  // namespace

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

void luauSetMemoryCap(lua_State* L, size_t bytes) { sandbox(L).cap = bytes; }
size_t luauMemoryUsed(lua_State* L) { return sandbox(L).used; }
size_t luauMemoryKept(lua_State* L) { return sandbox(L).blocks.keptBytes; }

size_t luauMemoryFree(lua_State* L) {
  const Sandbox& s = sandbox(L);
  return s.cap > s.used ? s.cap - s.used : 0;
}

bool luauTracksStringTable(lua_State* L) { return sandbox(L).strings != nullptr; }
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

bool luauCapsMadeStrings(lua_State* L) {
  const Sandbox& s = sandbox(L);
  return s.fill && s.stringHeader;
}
