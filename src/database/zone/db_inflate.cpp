/*
 * Gives zlib's inflate a stack allocator inside one block, falling back to the heap when none is
 * set. The block travels as the stream's opaque pointer, so it must stay in place until inflation
 * ends.
 */
#include "database/zone/db_inflate.h"

#include "core/memory/mem_heap.h"

void DB_InitInflateScratch(z_stream* stream, void* block, uint32_t size) {
  DBInflateScratch* scratch = static_cast<DBInflateScratch*>(block);
  scratch->depth = 0;
  scratch->offsets[0] = 0;
  scratch->capacity = size > sizeof(DBInflateScratch) ? size - static_cast<uint32_t>(sizeof(DBInflateScratch)) : 0;
  scratch->data = static_cast<uint8_t*>(block) + sizeof(DBInflateScratch);
  stream->zalloc = DB_InflateAlloc;
  stream->zfree = DB_InflateFree;
  stream->opaque = block;
}

void DB_ClearInflateAllocator(z_stream* stream) {
  stream->zalloc = nullptr;
  stream->zfree = nullptr;
  stream->opaque = nullptr;
}

void* DB_InflateAlloc(void* opaque, uint32_t items, uint32_t size) {
  const uint64_t bytes = uint64_t{items} * size;
  if (!opaque) return Mem_AllocZeroed(bytes ? bytes : 1);
  DBInflateScratch* scratch = static_cast<DBInflateScratch*>(opaque);
  // The slot above depth takes this block's end, so at most 127 blocks are live at once.
  if (scratch->depth + 1 >= DB_INFLATE_MAX_ALLOCS) return nullptr;
  // zlib keeps pointers into its state: every allocation is kept 16-byte aligned.
  const uint64_t start = scratch->offsets[scratch->depth];
  // From start 16, a 20-byte request ends at 36, rounded up to 48.
  const uint64_t end = (start + bytes + 15) & ~uint64_t{15};
  if (end > scratch->capacity) return nullptr;
  scratch->offsets[scratch->depth + 1] = static_cast<uint32_t>(end);
  scratch->depth++;
  return scratch->data + start;
}

void DB_InflateFree(void* opaque, void* pointer) {
  if (!opaque) {
    Mem_Free(pointer);
    return;
  }
  DBInflateScratch* scratch = static_cast<DBInflateScratch*>(opaque);
  // The pointer is not compared: the newest block goes.
  if (scratch->depth) scratch->depth--;
}
