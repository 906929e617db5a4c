/*
 * Threads a free list through the unused items of one block, so taking or returning an item is a
 * swap at the list's head without a search. FixedPool_AddBlock has to run first, as it builds the
 * list. The item freed last is the next one handed out.
 */
#include "core/memory/fixed_pool.h"

#include <cstring>

#include "core/platform/com_error.h"

constexpr uint32_t FIXED_POOL_LINK_SIZE = sizeof(void*);

// The link is copied bytewise: items need not be aligned for the compiler's sake.
static void* FixedPool_Next(const void* item) {
  void* next;
  memcpy(&next, item, sizeof(next));
  return next;
}

static void FixedPool_SetNext(void* item, void* next) { memcpy(item, &next, sizeof(next)); }

void FixedPool_AddBlock(FixedPool* pool, void* block, uint32_t itemSize, uint32_t count) {
  if (itemSize < FIXED_POOL_LINK_SIZE) {
    Com_Error(ERR_FATAL, "FixedPool_AddBlock: item size %u is below %u", itemSize,
              FIXED_POOL_LINK_SIZE);
  }
  // Multiplied in 64 bits, as the product of two 32-bit numbers can wrap.
  uint64_t total = uint64_t{itemSize} * count;
  if (total > UINT32_MAX) {
    Com_Error(ERR_FATAL, "FixedPool_AddBlock: %u items of %u bytes exceed 4 GiB", count, itemSize);
  }
  auto* bytes = static_cast<uint8_t*>(block);
  // With 3 items of 16 bytes the links run 0 to 16 to 32 to null.
  for (uint32_t i = 0; i < count; i++) {
    FixedPool_SetNext(bytes + uint64_t{i} * itemSize,
                      i + 1 < count ? bytes + uint64_t{i + 1} * itemSize : nullptr);
  }
  pool->firstBlock = block;
  pool->freeHead = count ? block : nullptr;
  pool->itemSize = itemSize;
  pool->totalBytes = static_cast<uint32_t>(total);
  pool->itemsInUse = 0;
}

void* FixedPool_Alloc(FixedPool* pool) {
  void* item = pool->freeHead;
  if (!item) return nullptr;
  pool->freeHead = FixedPool_Next(item);
  pool->itemsInUse++;
  return item;
}

// The link overwrites the start of the item, so its contents are gone on return.
void FixedPool_Free(void* item, FixedPool* pool) {
  FixedPool_SetNext(item, pool->freeHead);
  pool->freeHead = item;
  pool->itemsInUse--;
}
