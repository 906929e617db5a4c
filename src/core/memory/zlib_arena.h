#pragma once
// A stack arena for zlib streams inside a caller's block: slices are handed out in order and
// released last-in first-out, as zlib releases them at the end of a stream. Without an arena
// the callbacks use the C heap.

#include <cstdint>

struct z_stream_s;

constexpr int ZLIB_ARENA_MAX_SLICES = 128;

struct ZlibArena {
  uint32_t count;  // live slices
  int32_t offsets[ZLIB_ARENA_MAX_SLICES];  // offsets[k + 1] is the end of slice k
  uint32_t capacity;  // stored only
  uint8_t* data;
};
static_assert(sizeof(ZlibArena) == 528, "the arena header is 528 bytes");

void ZlibArena_Init(z_stream_s* stream, void* arena, uint32_t blockSize);
void* ZlibArena_Alloc(void* arena, uint32_t items, uint32_t size);
void ZlibArena_Free(void* arena, void* block);
