#pragma once
// The game's memory hooks under the online middleware, installed once at start-up right after
// the middleware's memory module: every middleware block comes from one fixed arena, and
// running out of it is fatal, so the middleware never sees a null block.

#include <cstddef>
#include <cstdint>

constexpr uint64_t ZQ_MEMORY_ARENA_SIZE = 0x80000;
constexpr int ZQ_MEMORY_OUT_OF_MEMORY_CODE = 12;
// The middleware keeps 8-byte members (string headers, tree nodes, pointers) in its blocks: a
// block is aligned as malloc's are, not to 4, where those members would be misaligned.
constexpr uint64_t ZQ_MEMORY_ALIGNMENT = alignof(std::max_align_t);

// A second call changes nothing.
void zqMemory_InstallHooks();
// A size of 0 is taken as 1.
void* zqMemory_Allocate(size_t size);
void* zqMemory_Reallocate(void* pointer, size_t size);
void zqMemory_Free(void* pointer);
