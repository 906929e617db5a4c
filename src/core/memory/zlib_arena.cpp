/*
 * Serves a zlib stream's memory requests by bumping through the caller's block. A slice starts
 * where offsets[count] says the previous one ended, so taking or releasing one only moves count.
 */
#include "core/memory/zlib_arena.h"

#include <zlib.h>

#include "core/memory/mem_heap.h"
#include "core/platform/com_error.h"

static voidpf ZlibArena_AllocCallback(voidpf opaque, uInt items, uInt size) {
  return ZlibArena_Alloc(opaque, items, size);
}

static void ZlibArena_FreeCallback(voidpf opaque, voidpf block) { ZlibArena_Free(opaque, block); }

void ZlibArena_Init(z_stream_s* stream, void* arena, uint32_t blockSize) {
  auto* a = static_cast<ZlibArena*>(arena);
  // The block must be larger than the 528-byte header: 65536 bytes leave 65008 for slices.
  a->capacity = blockSize - sizeof(ZlibArena);
  a->data = static_cast<uint8_t*>(arena) + sizeof(ZlibArena);
  a->count = 0;
  a->offsets[0] = 0;
  stream->zalloc = ZlibArena_AllocCallback;
  stream->zfree = ZlibArena_FreeCallback;
  stream->opaque = arena;
}

void* ZlibArena_Alloc(void* arena, uint32_t items, uint32_t size) {
  const uint32_t n = items * size;
  if (!arena) {
    return Mem_AllocZeroed(n);
  }
  auto* a = static_cast<ZlibArena*>(arena);
  // Beyond these limits the slices would run past the block or the offset table; this runs
  // inside zlib's frames, so it ends the process instead of unwinding.
  const uint32_t start = static_cast<uint32_t>(a->offsets[a->count]);
  if (a->count + 1 >= ZLIB_ARENA_MAX_SLICES || n > a->capacity - start) {
    Sys_Error("ZlibArena_Alloc: arena of %u bytes exhausted on %u bytes (%u slices)", a->capacity,
              n, a->count);
  }
  a->count++;
  a->offsets[a->count] = static_cast<int32_t>(start + n);
  return a->data + start;
}

// Within an arena, block is not looked at: the newest slice goes, so releases must run in reverse
// order. After slices of 100 and 50 bytes the offsets are 0, 100, 150; one release makes the next
// slice start at 100.
void ZlibArena_Free(void* arena, void* block) {
  if (!arena) {
    Mem_Free(block);
    return;
  }
  auto* a = static_cast<ZlibArena*>(arena);
  if (a->count > 0) {
    a->count--;
  }
}
