#pragma once
// The large blocks of the scripts' state, mapped by the state itself rather
// than taken from the process's heap. Blocks that grow, shrink and grow again
// (a script's stack, which the collector shrinks between calls; a table's
// array part) would take fresh pages from the system each time, tens of
// microseconds a page here: the state keeps what it freed, with its pages,
// for its next large block, and that reserve counts against the scripts'
// memory cap. The rest of the game's memory is left to the heap's own rules.

#include <cstddef>
#include <unordered_map>
#include <vector>

// Blocks of this many bytes or more are the state's own.
inline constexpr size_t ownBlockFloor = size_t(64) << 10;

struct ScriptBlocks {
  struct Kept {
    void* block;
    size_t mapped;
  };
  struct Live {
    size_t mapped;  // bytes of pages the block holds
    size_t need;    // of those, the pages its size takes
  };
  std::vector<Kept> kept;                 // freed, pages and all
  std::unordered_map<void*, Live> live;   // each block in use
  size_t keptBytes = 0;  // held back for reuse: kept blocks and the unused tails of live ones

  ScriptBlocks() = default;
  ScriptBlocks(const ScriptBlocks&) = delete;
  ScriptBlocks& operator=(const ScriptBlocks&) = delete;
  ~ScriptBlocks();
};

// The bytes a block of n bytes takes of the system's memory: an own block
// its pages, a smaller one its bytes and the heap's header and rounding,
// about.
size_t blocksHeld(size_t n);

// realloc and free for the state: blocks of ownBlockFloor bytes or more are
// mapped and kept here, smaller ones come from the heap. osize is the
// block's size as last asked for (0 for a new block).
void* blocksResize(ScriptBlocks& b, void* ptr, size_t osize, size_t nsize);
void blocksFree(ScriptBlocks& b, void* ptr, size_t osize);
// Gives what is held back to the system until at most `keep` bytes are:
// kept blocks first, the largest first, then the unused tails of live ones.
void blocksRelease(ScriptBlocks& b, size_t keep);
