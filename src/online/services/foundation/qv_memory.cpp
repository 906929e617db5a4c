#include "online/services/foundation/qv_memory.h"

#include "core/platform/com_error.h"

namespace {

// The process code of an allocation that could not be satisfied (ENOMEM).
constexpr int QV_MEMORY_OUT_OF_MEMORY_CODE = 12;

struct qvMemoryHooks {
  qvMemory::AllocateHook allocate;
  qvMemory::DeallocateHook deallocate;
  qvMemory::ReallocateHook reallocate;
  qvMemory::AlignedAllocateHook alignedAllocate;
  qvMemory::AlignedDeallocateHook alignedDeallocate;
  qvMemory::AlignedReallocateHook alignedReallocate;
  bool initialised;
};

qvMemoryHooks s_qvMemory;

}  // namespace

namespace qvMemory {

void setAllocateHook(AllocateHook hook) { s_qvMemory.allocate = hook; }
void setDeallocateHook(DeallocateHook hook) { s_qvMemory.deallocate = hook; }
void setReallocateHook(ReallocateHook hook) { s_qvMemory.reallocate = hook; }
void setAlignedAllocateHook(AlignedAllocateHook hook) { s_qvMemory.alignedAllocate = hook; }
void setAlignedDeallocateHook(AlignedDeallocateHook hook) { s_qvMemory.alignedDeallocate = hook; }
void setAlignedReallocateHook(AlignedReallocateHook hook) { s_qvMemory.alignedReallocate = hook; }

AllocateHook getAllocateHook() { return s_qvMemory.allocate; }
DeallocateHook getDeallocateHook() { return s_qvMemory.deallocate; }
ReallocateHook getReallocateHook() { return s_qvMemory.reallocate; }

void* allocate(size_t size) {
  if (!s_qvMemory.allocate) return nullptr;
  void* p = s_qvMemory.allocate(size);
  if (!p) Sys_OutOfMemoryError(QV_MEMORY_OUT_OF_MEMORY_CODE);
  return p;
}

void* reallocate(void* pointer, size_t size) {
  if (!s_qvMemory.reallocate) return nullptr;
  void* p = s_qvMemory.reallocate(pointer, size);
  if (!p) Sys_OutOfMemoryError(QV_MEMORY_OUT_OF_MEMORY_CODE);
  return p;
}

void deallocate(void* pointer) {
  if (s_qvMemory.deallocate) s_qvMemory.deallocate(pointer);
}

// The built-in debugging allocator is not provided: nothing in the program asks for it, and
// the game's hooks are installed right after this call.
void initialise(bool) { s_qvMemory.initialised = true; }

bool isInitialised() { return s_qvMemory.initialised; }

}  // namespace qvMemory
