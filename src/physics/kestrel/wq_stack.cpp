/*
 * Hands out temporary memory as a stack: each non-empty request pushes an entry, and a release
 * pops the newest one. The entry records whether its block came from the fixed buffer or from the
 * heap, so that wqStack_Free undoes the right one. Heap blocks leave the used count alone.
 */
#include "physics/kestrel/wq_stack.h"

#include <cstring>

#include "physics/kestrel/wq_hooks.h"

void wqStack_Init(wqStackAllocator* stack, int32_t capacity, int32_t entryCapacity) {
  if (capacity < 0) capacity = 0;
  // At least one entry, because growth doubles the count and zero would stay zero.
  if (entryCapacity < 1) entryCapacity = 1;
  stack->memory = static_cast<uint8_t*>(wqAlloc(capacity, 16));
  stack->used = 0;
  stack->capacity = capacity;
  stack->entries = static_cast<wqStackEntry*>(
      wqAlloc(entryCapacity * static_cast<int32_t>(sizeof(wqStackEntry)), 16));
  stack->entryCount = 0;
  stack->entryCapacity = entryCapacity;
}

// Frees only the buffer and the entry array; blocks that went to the heap must have been released
// through wqStack_Free before this.
void wqStack_Destroy(wqStackAllocator* stack) {
  wqFree(stack->memory);
  wqFree(stack->entries);
  stack->memory = nullptr;
  stack->entries = nullptr;
  stack->used = stack->capacity = 0;
  stack->entryCount = stack->entryCapacity = 0;
}

static void wqStack_GrowEntries(wqStackAllocator* stack) {
  int32_t capacity = stack->entryCapacity * 2;
  auto* entries = static_cast<wqStackEntry*>(
      wqAlloc(capacity * static_cast<int32_t>(sizeof(wqStackEntry)), 16));
  // Only the bookkeeping moves, so pointers already handed out stay valid.
  memcpy(entries, stack->entries, sizeof(wqStackEntry) * static_cast<size_t>(stack->entryCount));
  wqFree(stack->entries);
  stack->entries = entries;
  stack->entryCapacity = capacity;
}

void* wqStack_Alloc(wqStackAllocator* stack, uint32_t size) {
  // No entry is pushed for size 0, matching wqStack_Free, which pops none for null.
  if (size == 0) return nullptr;
  if (stack->entryCount == stack->entryCapacity) wqStack_GrowEntries(stack);
  wqStackEntry* entry = &stack->entries[stack->entryCount];
  // Rounding in 64 bits cannot wrap for sizes near the 32-bit limit. A request of 20 takes 32,
  // which keeps the next block aligned.
  uint64_t rounded = (uint64_t{size} + 15) & ~uint64_t{15};
  entry->size = static_cast<int32_t>(rounded);
  if (uint64_t(stack->used) + rounded <= uint64_t(stack->capacity)) {
    entry->data = stack->memory + stack->used;
    entry->usedHeap = 0;
    stack->used += static_cast<int32_t>(rounded);
  } else {
    wqWarning("The Kestrel stack capacity of %d bytes exceeded. Contact %s\n", stack->capacity,
              WQ_MAINTAINER_CONTACT);
    if (wqHooks_TakeStackOverflowPrint()) {
      wqPrintf("The Kestrel stack capacity of %d bytes exceeded. Contact %s\n", stack->capacity,
               WQ_MAINTAINER_CONTACT);
    }
    entry->data = wqAlloc(static_cast<int32_t>(size), 16);
    entry->usedHeap = 1;
  }
  stack->entryCount++;
  return entry->data;
}

void wqStack_Free(wqStackAllocator* stack, void* pointer) {
  // An empty stack has nothing to release: reading below the entry array would corrupt it.
  if (!pointer || stack->entryCount == 0) return;
  wqStackEntry* entry = &stack->entries[stack->entryCount - 1];
  if (entry->usedHeap) {
    wqFree(entry->data);
  } else {
    stack->used -= entry->size;
  }
  stack->entryCount--;
}
