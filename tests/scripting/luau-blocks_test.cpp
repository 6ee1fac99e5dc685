// The state's own large blocks: kept with their pages when freed or shrunk,
// reused for the next large block, counted while kept, and given back when
// the scripts need the room.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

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

}  // namespace
