/*
 * Serves script blocks from zeroed C heap memory, aborting on failure.
 */
#include "script/scr_memtree.h"

#include <cstdlib>

void* MT_Alloc(int size, int) {
  void* block = calloc(1, static_cast<size_t>(size > 0 ? size : 1));
  if (!block) abort();
  return block;
}

void MT_Free(void* block, int) { free(block); }
