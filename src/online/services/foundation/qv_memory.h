#pragma once
// Every byte of middleware memory goes through hooks that the game installs once during
// start-up; with none installed allocations answer null. The table is written while start-up
// is single-threaded and only read afterwards, so the hooks must be safe on any thread.

#include <cstddef>

namespace qvMemory {

using AllocateHook = void* (*)(size_t size);
using DeallocateHook = void (*)(void* pointer);
using ReallocateHook = void* (*)(void* pointer, size_t size);
using AlignedAllocateHook = void* (*)(size_t size, size_t alignment);
using AlignedDeallocateHook = void (*)(void* pointer);
using AlignedReallocateHook = void* (*)(void* pointer, size_t size, size_t alignment);

void setAllocateHook(AllocateHook hook);
void setDeallocateHook(DeallocateHook hook);
void setReallocateHook(ReallocateHook hook);
// Kept for the game; the middleware allocates nothing aligned.
void setAlignedAllocateHook(AlignedAllocateHook hook);
void setAlignedDeallocateHook(AlignedDeallocateHook hook);
void setAlignedReallocateHook(AlignedReallocateHook hook);

AllocateHook getAllocateHook();
DeallocateHook getDeallocateHook();
ReallocateHook getReallocateHook();

// Null without an allocate (reallocate) hook; a null answer from an installed hook ends the
// process as out of memory.
void* allocate(size_t size);
void* reallocate(void* pointer, size_t size);
// Hands the pointer, null included, to the deallocate hook; nothing without one.
void deallocate(void* pointer);

// Marks the memory system initialised; the hooks stay as they are (the game installs its own
// next), with or without installDefaults.
void initialise(bool installDefaults);
bool isInitialised();

}  // namespace qvMemory

// Class-level allocation of a middleware class: its objects live in hooked memory, and a
// new-expression yields null while no hook is installed. Placement stays available for objects
// held in place (the crypto factories' storage).
#define QV_MEMORY_CLASS_ALLOCATION                                                  \
  static void* operator new(size_t size) noexcept { return qvMemory::allocate(size); } \
  static void* operator new(size_t, void* place) noexcept { return place; }         \
  static void operator delete(void* pointer) { qvMemory::deallocate(pointer); }     \
  static void operator delete(void*, void*) {}
