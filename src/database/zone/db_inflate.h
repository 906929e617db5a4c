#pragma once
// A stack allocator for zlib's inflate inside one caller's block, so that inflation takes
// nothing from the heap: zlib frees in the reverse order of its allocations.

#include <zlib.h>

#include <cstdint>

constexpr int DB_INFLATE_MAX_ALLOCS = 128;

// The head of a scratch block; the data area follows it directly.
struct DBInflateScratch {
  uint32_t depth;
  uint32_t offsets[DB_INFLATE_MAX_ALLOCS];
  uint32_t capacity;
  uint8_t* data;
};

// Over a block of size bytes (at least the header). A block too small or an allocation past
// its capacity or its 128 slots fails the allocation (zlib then reports Z_MEM_ERROR).
void DB_InitInflateScratch(z_stream* stream, void* block, uint32_t size);
void DB_ClearInflateAllocator(z_stream* stream);
// Without a block, zeroed heap memory.
void* DB_InflateAlloc(void* opaque, uint32_t items, uint32_t size);
void DB_InflateFree(void* opaque, void* pointer);
