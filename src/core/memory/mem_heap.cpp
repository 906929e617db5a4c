#include "core/memory/mem_heap.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>

#include "core/platform/com_error.h"
#include "platform/vmem.h"

void* Mem_AllocZeroed(size_t size) {
  // calloc(0) may return null: a zero-byte request still gets a block of its own.
  void* block = std::calloc(size ? size : 1, 1);
  if (!block) {
    Sys_OutOfMemoryError(MEM_OOM_HEAP);
  }
  return block;
}

void Mem_Free(void* block) { std::free(block); }

void* Mem_AlignedAllocZeroed(size_t size, size_t alignment) {
  if (alignment < sizeof(void*)) {
    alignment = sizeof(void*);
  }
  const size_t rounded = (size + alignment - 1) / alignment * alignment;
  void* block = rounded >= size ? std::aligned_alloc(alignment, rounded ? rounded : alignment)
                                : nullptr;
  if (!block) {
    Sys_OutOfMemoryError(MEM_OOM_HEAP);
  }
  std::memset(block, 0, rounded);
  return block;
}

void Mem_AlignedFree(void* block) { std::free(block); }

void* Mem_Alloc(size_t size) { return Mem_AllocZeroed(size); }

void Mem_FreeBlock(void* block) { Mem_Free(block); }

// The page below the memory handed out holds the reservation's size, which the release needs.
void* Mem_VirtualAllocCommitted(size_t size) {
  const uint64_t rounded = (static_cast<uint64_t>(size) + PLAT_PAGE_SIZE - 1) & ~(PLAT_PAGE_SIZE - 1);
  if (rounded < size) {
    Sys_OutOfMemoryError(MEM_OOM_PAGES);
  }
  const uint64_t reservation = rounded + PLAT_PAGE_SIZE;
  auto* base = static_cast<uint8_t*>(Plat_VirtualReserve(reservation));
  if (!base) {
    Sys_OutOfMemoryError(MEM_OOM_PAGES);
  }
  if (!Plat_VirtualCommit(base, PLAT_PAGE_SIZE + size)) {
    Plat_VirtualRelease(base, reservation);
    Sys_OutOfMemoryError(MEM_OOM_PAGES);
  }
  std::memcpy(base, &reservation, sizeof(reservation));
  return base + PLAT_PAGE_SIZE;
}

void Mem_VirtualFree(void* address) {
  if (!address) {
    return;
  }
  uint8_t* base = static_cast<uint8_t*>(address) - PLAT_PAGE_SIZE;
  uint64_t reservation;
  std::memcpy(&reservation, base, sizeof(reservation));
  Plat_VirtualRelease(base, reservation);
}

void Com_Memset(void* dest, int value, size_t size) { std::memset(dest, value, size); }

void Com_Memcpy(void* dest, const void* src, size_t size) { std::memcpy(dest, src, size); }

int32_t Com_LocalTime(int64_t time, int32_t fields[9]) {
  std::time_t t = time ? static_cast<std::time_t>(time) : std::time(nullptr);
  if (fields) {
    // The standard conversion shares one result record between threads.
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    const std::tm* local = std::localtime(&t);
    const std::tm zero = {};
    if (!local) {
      local = &zero;
    }
    fields[0] = local->tm_sec;
    fields[1] = local->tm_min;
    fields[2] = local->tm_hour;
    fields[3] = local->tm_mday;
    fields[4] = local->tm_mon;
    fields[5] = local->tm_year;
    fields[6] = local->tm_wday;
    fields[7] = local->tm_yday;
    fields[8] = local->tm_isdst;
  }
  return static_cast<int32_t>(static_cast<int64_t>(t));
}

// The program's global allocation operators: zeroed memory from the C heap, never null. They
// live beside the entries they call so that any program using these entries also gets them,
// ahead of a sanitizer's own. The aligned forms keep the library's own pair.

void* operator new(std::size_t size) { return Mem_Alloc(size); }
void* operator new[](std::size_t size) { return Mem_Alloc(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Mem_Alloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Mem_Alloc(size); }

void operator delete(void* block) noexcept { Mem_FreeBlock(block); }
void operator delete[](void* block) noexcept { Mem_FreeBlock(block); }
void operator delete(void* block, std::size_t) noexcept { Mem_FreeBlock(block); }
void operator delete[](void* block, std::size_t) noexcept { Mem_FreeBlock(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Mem_FreeBlock(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Mem_FreeBlock(block); }
