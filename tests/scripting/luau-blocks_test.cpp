// The state's own large blocks: kept with their pages when freed or shrunk,
// reused for the next large block, counted while kept, and given back when
// the scripts need the room.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "peak-memory.h"
#include "scripting/luau-blocks.h"
#include "scripting/luau.h"

namespace {

TEST(ScriptBlocksTest, LargeBlocksAreKeptAndReusedWithTheirContents) {
  ScriptBlocks b;
  const size_t big = ownBlockFloor * 4;
  auto* p = static_cast<char*>(blocksResize(b, nullptr, 0, big));
  ASSERT_NE(p, nullptr);
  std::memset(p, 7, big);
  // Halved, as the collector shrinks a stack: the pages stay, held back.
  auto* q = static_cast<char*>(blocksResize(b, p, big, big / 2));
  EXPECT_EQ(q, p);
  EXPECT_EQ(b.keptBytes, big / 2);
  // Grown again, in place, its contents whole.
  q = static_cast<char*>(blocksResize(b, q, big / 2, big));
  EXPECT_EQ(q, p);
  EXPECT_EQ(b.keptBytes, 0u);
  EXPECT_EQ(q[big - 1], 7);
  // Freed, then asked for again: the same block.
  blocksFree(b, q, big);
  EXPECT_EQ(b.keptBytes, big);
  void* again = blocksResize(b, nullptr, 0, big);
  EXPECT_EQ(again, p);
  EXPECT_EQ(b.keptBytes, 0u);
  // A small block moved into a large one, and back, keeps its bytes.
  auto* small = static_cast<char*>(blocksResize(b, nullptr, 0, 100));
  std::memcpy(small, "tallow", 7);
  auto* grown = static_cast<char*>(blocksResize(b, small, 100, big));
  EXPECT_STREQ(grown, "tallow");
  auto* shrunk = static_cast<char*>(blocksResize(b, grown, big, 100));
  EXPECT_STREQ(shrunk, "tallow");
  blocksFree(b, shrunk, 100);
  blocksFree(b, again, big);
  blocksRelease(b, 0);
  EXPECT_EQ(b.keptBytes, 0u);
  EXPECT_TRUE(b.kept.empty());
}

// What the state keeps counts within the scripts' cap: it gives way to a
// script that needs the room.
TEST(ScriptBlocksTest, WhatTheStateKeepsCountsWithinTheCap) {
  lua_State* L = luauNewState();
  auto runs = [&](const char* source) {
    size_t size = 0;
    char* bytes = luau_compile(source, std::strlen(source), nullptr, &size);
    EXPECT_EQ(luau_load(L, "blocks", bytes, size, 0), 0);
    std::free(bytes);
    const bool ok = scriptCall(L, 0, 0) == 0;
    if (!ok) ADD_FAILURE() << luaText(L, -1);
    lua_settop(L, 0);
    return ok;
  };
  // An array part of about 96 KiB, then let go: kept.
  EXPECT_TRUE(runs("local t = table.create(12000)"));
  lua_gc(L, LUA_GCCOLLECT, 0);
  lua_gc(L, LUA_GCSTOP, 0);
  EXPECT_GE(luauMemoryKept(L), size_t(96) << 10);
  // Room for 80 KiB more, not for that and what is kept besides.
  const size_t cap = luauMemoryUsed(L) + (size_t(100) << 10);
  luauSetMemoryCap(L, cap);
  EXPECT_TRUE(runs("local t = table.create(10000)"));
  EXPECT_LE(luauMemoryUsed(L) + luauMemoryKept(L), cap);
  luauClose(L);
}

// Calls within budget fill tables of 2^17 entries and empty them down to
// 2^16 - 1, so that each array part shrinks to about half its block and
// keeps the other half's pages: what the state holds and keeps together
// never passes the cap, until a script is refused for the cap, and the
// process's memory grows by little more than the cap.
TEST(ScriptBlocksTest, TablesHalfEmptiedAcrossCallsKeepTheStateWithinTheCap) {
  // Resident memory the state may add besides the cap: the heap's own
  // rounding (0.1 to 0.6 MiB measured here), and under a sanitizer the
  // freed heap blocks its allocator holds back (19 MiB measured) and its
  // shadow memory.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr double marginMiB = 64;
#else
  constexpr double marginMiB = 8;
#endif
  const char* source = R"(
    local held, t, n, emptying = {}, nil, 0, false
    local full, half = 131072, 65535
    function main()
      if not t then t, n, emptying = {}, 0, false held[#held + 1] = t end
      if not emptying then
        local to = math.min(n + 1000, full)
        for i = n + 1, to do t[i] = true end
        n = to
        emptying = n == full
      else
        local to = math.max(n - 1000, half)
        for i = n, to + 1, -1 do t[i] = nil end
        n = to
        -- A new key rehashes the table: its array part shrinks to fit.
        if n == half then t.shrink = true t = nil end
      end
    end
  )";
  resetPeak();
  const double before = residentMiB();
  lua_State* L = luauNewState();
  size_t size = 0;
  char* bytes = luau_compile(source, std::strlen(source), nullptr, &size);
  ASSERT_EQ(luau_load(L, "halves", bytes, size, 0), 0);
  std::free(bytes);
  ASSERT_EQ(scriptCall(L, 0, 0), 0) << luaText(L, -1);
  size_t most = 0, mostKept = 0, usedAtRefusal = 0;
  std::string refused;
  for (int call = 0; call < 100000 && refused.empty(); call++) {
    lua_getglobal(L, "main");
    if (scriptCall(L, 0, 0) != 0) {
      refused = luaText(L, -1);
      usedAtRefusal = luauMemoryUsed(L);
    }
    lua_settop(L, 0);
    most = std::max(most, luauMemoryUsed(L) + luauMemoryKept(L));
    mostKept = std::max(mostKept, luauMemoryKept(L));
  }
  const double peak = peakMiB() - before;
  luauClose(L);
  EXPECT_NE(refused.find("not enough memory: all scripts together may hold 128 MiB"), std::string::npos) << refused;
  EXPECT_LE(most, scriptMemoryCap);
  // What was kept went back before the script was refused: refused with
  // the state all but full of what it uses (a 1 MiB array part at most
  // was asked for on top).
  EXPECT_GE(usedAtRefusal + (size_t(2) << 20), scriptMemoryCap);
  // The shrunk tables did keep their tails, until the cap took them back.
  EXPECT_GE(mostKept, size_t(32) << 20);
  EXPECT_LE(peak, double(scriptMemoryCap >> 20) + marginMiB);
  std::printf("peak resident growth %.1f MiB, most held and kept %.1f MiB, most kept %.1f MiB, refused at %.1f MiB\n",
              peak, double(most) / (1 << 20), double(mostKept) / (1 << 20), double(usedAtRefusal) / (1 << 20));
}

}  // namespace
