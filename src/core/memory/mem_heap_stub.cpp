/*
 * Backs the zeroed heap calls with calloc and free, aborting on exhaustion.
 */
#include "core/memory/mem_heap.h"

#include <cstdlib>

void* Mem_AllocZeroed(int size) {
  void* block = calloc(1, static_cast<size_t>(size > 0 ? size : 1));
  if (!block) abort();
  return block;
}

void Mem_Free(void* block) { free(block); }
