#pragma once
// The number of heap allocations made so far, on any thread. alloc-counter.h
// counts them; files that only read the count include this one.

#include <atomic>
#include <cstdint>

inline std::atomic<uint64_t> heapAllocations{0};
