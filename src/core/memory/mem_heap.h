#pragma once
// The C-heap and page entries every subsystem calls. Exhaustion is fatal: none returns null.

#include <cstddef>
#include <cstdint>

// Out-of-memory codes.
constexpr int MEM_OOM_HEAP = 3;
constexpr int MEM_OOM_PAGES = 5;

void* Mem_AllocZeroed(size_t size);
void Mem_Free(void* block);
void* Mem_AlignedAllocZeroed(size_t size, size_t alignment);
void Mem_AlignedFree(void* block);
// What the global allocation operators are.
void* Mem_Alloc(size_t size);
void Mem_FreeBlock(void* block);

// Page-aligned memory of its own reservation, committed at once.
void* Mem_VirtualAllocCommitted(size_t size);
void Mem_VirtualFree(void* address);

void Com_Memset(void* dest, int value, size_t size);
void Com_Memcpy(void* dest, const void* src, size_t size);

// time 0 is now; with fields, the nine calendar fields of the local time (seconds, minutes,
// hours, day of month, month, year, weekday, day of year, daylight flag) as the C runtime's
// local-time conversion gives them. Returns the time value's low 32 bits.
int32_t Com_LocalTime(int64_t time, int32_t fields[9]);
