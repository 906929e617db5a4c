/*
 * Serves small requests from one free list per size class and passes larger ones straight to the
 * allocation hook. A request size indexes a byte map to find its class. The class's list then
 * gives up its head, or a new chunk is carved when the list is empty. Freeing pushes the block
 * back on the same list, so the next request of that class reuses it first. The size map is shared
 * by all allocators and must exist before the first allocation, which Init ensures. Chunk memory
 * is released only in Destroy.
 */
#include "physics/kestrel/wq_block_allocator.h"

#include <cstring>

#include "physics/kestrel/wq_hooks.h"

const int32_t WQ_BLOCK_CLASS_SIZES[WQ_BLOCK_CLASS_COUNT] = {
    16, 32, 64, 96, 128, 160, 192, 224, 256, 320, 384, 448, 512, 768, 1280};

// Shared by every world's allocator; built by the first Init (world creation runs on one thread).
static struct {
  uint8_t sizeMap[WQ_BLOCK_MAX_SIZE + 1];
  bool sizeMapBuilt;
} s_blocks;

static void wqBlockAllocator_BuildSizeMap() {
  int cls = 0;
  for (int size = 1; size <= WQ_BLOCK_MAX_SIZE; size++) {
    // One step is enough because size grows by one and the class sizes ascend: 16 stays in class
    // 0, 17 moves to class 1 (32 bytes), and 100 lands in class 4 (128 bytes).
    if (size > WQ_BLOCK_CLASS_SIZES[cls]) cls++;
    s_blocks.sizeMap[size] = static_cast<uint8_t>(cls);
  }
  s_blocks.sizeMapBuilt = true;
}

int wqBlockAllocator_ClassOf(int32_t size) {
  if (!s_blocks.sizeMapBuilt) wqBlockAllocator_BuildSizeMap();
  return s_blocks.sizeMap[size];
}

static void* wqBlock_Next(void* block) {
  void* next;
  memcpy(&next, block, sizeof(next));
  return next;
}

// The link lives inside the free block itself, so the smallest class must be able to hold a
// pointer. Writing it overwrites the start of whatever the block held.
static void wqBlock_SetNext(void* block, void* next) { memcpy(block, &next, sizeof(next)); }

void wqBlockAllocator_Init(wqBlockAllocator* allocator) {
  if (!s_blocks.sizeMapBuilt) wqBlockAllocator_BuildSizeMap();
  allocator->chunkCapacity = WQ_BLOCK_CHUNK_GROWTH;
  allocator->chunkCount = 0;
  int32_t bytes = WQ_BLOCK_CHUNK_GROWTH * static_cast<int32_t>(sizeof(wqBlockChunk));
  allocator->chunks = static_cast<wqBlockChunk*>(wqAlloc(bytes, 16));
  memset(allocator->chunks, 0, static_cast<size_t>(bytes));
  memset(allocator->freeLists, 0, sizeof(allocator->freeLists));
}

void wqBlockAllocator_Destroy(wqBlockAllocator* allocator) {
  // Requests above the class maximum are not recorded in any chunk, so this loop does not release
  // them.
  for (int32_t i = 0; i < allocator->chunkCount; i++) wqFree(allocator->chunks[i].memory);
  wqFree(allocator->chunks);
  allocator->chunks = nullptr;
  allocator->chunkCount = 0;
  allocator->chunkCapacity = 0;
  memset(allocator->freeLists, 0, sizeof(allocator->freeLists));
}

// Capacity grows by a fixed step, from 128 to 256 to 384 records. Only the records move; the chunk
// memory they point to stays put, so blocks already handed out remain valid.
static void wqBlockAllocator_GrowChunks(wqBlockAllocator* allocator) {
  int32_t capacity = allocator->chunkCapacity + WQ_BLOCK_CHUNK_GROWTH;
  int32_t bytes = capacity * static_cast<int32_t>(sizeof(wqBlockChunk));
  auto* chunks = static_cast<wqBlockChunk*>(wqAlloc(bytes, 16));
  memcpy(chunks, allocator->chunks, sizeof(wqBlockChunk) * static_cast<size_t>(allocator->chunkCount));
  memset(chunks + allocator->chunkCount, 0,
         sizeof(wqBlockChunk) * static_cast<size_t>(capacity - allocator->chunkCount));
  wqFree(allocator->chunks);
  allocator->chunks = chunks;
  allocator->chunkCapacity = capacity;
}

// Carves a new chunk for the class, hands out its first block and lists the rest.
static void* wqBlockAllocator_NewChunk(wqBlockAllocator* allocator, int cls) {
  if (allocator->chunkCount == allocator->chunkCapacity) wqBlockAllocator_GrowChunks(allocator);
  int32_t blockSize = WQ_BLOCK_CLASS_SIZES[cls];
  // The division rounds down and only whole blocks are requested: class 448 gets 8 blocks, 3584
  // bytes in all, and class 1280 gets 3.
  int32_t blockCount = WQ_BLOCK_CHUNK_BYTES / blockSize;
  auto* memory = static_cast<uint8_t*>(wqAlloc(blockCount * blockSize, 16));
  wqBlockChunk* chunk = &allocator->chunks[allocator->chunkCount++];
  chunk->memory = memory;
  chunk->blockSize = blockSize;
  chunk->blockCount = blockCount;
  for (int32_t i = 0; i + 1 < blockCount; i++) {
    wqBlock_SetNext(memory + i * blockSize, memory + (i + 1) * blockSize);
  }
  wqBlock_SetNext(memory + (blockCount - 1) * blockSize, nullptr);
  // The class list was empty when this was called, so overwriting its head loses nothing.
  allocator->freeLists[cls] = blockCount > 1 ? memory + blockSize : nullptr;
  return memory;
}

void* wqBlockAllocator_Alloc(wqBlockAllocator* allocator, int32_t size, bool allowLarge) {
  if (size <= 0) return nullptr;
  (void)allowLarge;
  if (size > WQ_BLOCK_MAX_SIZE) return wqAlloc(size, 16);
  int cls = s_blocks.sizeMap[size];
  void* block = allocator->freeLists[cls];
  if (block) {
    allocator->freeLists[cls] = wqBlock_Next(block);
    return block;
  }
  return wqBlockAllocator_NewChunk(allocator, cls);
}

void wqBlockAllocator_Free(wqBlockAllocator* allocator, void* pointer, int32_t size,
                           bool allowLarge) {
  if (size <= 0 || !pointer) return;
  (void)allowLarge;
  if (size > WQ_BLOCK_MAX_SIZE) {
    wqFree(pointer);
    return;
  }
  // The class comes from the caller's size alone, so a different size could put the block on
  // another class's list.
  int cls = s_blocks.sizeMap[size];
  wqBlock_SetNext(pointer, allocator->freeLists[cls]);
  allocator->freeLists[cls] = pointer;
}
