#pragma once
// The per-world step stack: temporary arrays of one step, handed out by one addition and
// released strictly in reverse order. When the memory runs out a request goes to the
// allocation hook (with a warning) and the step goes on.

#include <cstdint>

struct wqStackEntry {
  void* data;
  int32_t size;  // the request rounded up to 16
  uint8_t usedHeap;
};

struct wqStackAllocator {
  uint8_t* memory;
  int32_t used;
  int32_t capacity;
  wqStackEntry* entries;
  int32_t entryCount;
  int32_t entryCapacity;
};

void wqStack_Init(wqStackAllocator* stack, int32_t capacity, int32_t entryCapacity);
void wqStack_Destroy(wqStackAllocator* stack);
// 16-byte aligned; null for size 0.
void* wqStack_Alloc(wqStackAllocator* stack, uint32_t size);
// Releases the most recent allocation (the pointer is not compared); null does nothing.
void wqStack_Free(wqStackAllocator* stack, void* pointer);
