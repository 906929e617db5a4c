#include "platform/vmem.h"

#include <sys/mman.h>

// Under the leak checker the reserved ranges are roots: the engine keeps heap pointers in its
// own pools (zones hold the device objects their records made), and the checker scans only the
// heap, the stacks and the globals unless told. Only the committed, readable pages are read.
#if defined(__SANITIZE_ADDRESS__)
#define Q7_LEAK_ROOTS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define Q7_LEAK_ROOTS 1
#endif
#endif
#ifdef Q7_LEAK_ROOTS
#include <sanitizer/lsan_interface.h>
#endif

void* Plat_VirtualReserve(uint64_t size) {
  void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
#ifdef Q7_LEAK_ROOTS
  __lsan_register_root_region(p, size);
#endif
  return p;
}

bool Plat_VirtualCommit(void* address, uint64_t size) {
  return size == 0 || mprotect(address, size, PROT_READ | PROT_WRITE) == 0;
}

void Plat_VirtualDecommit(void* address, uint64_t size) {
  if (size == 0) {
    return;
  }
  // A fresh mapping over the range drops its pages at once and keeps the range reserved.
  mmap(address, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
}

void Plat_VirtualRelease(void* address, uint64_t size) {
  if (address) {
#ifdef Q7_LEAK_ROOTS
    __lsan_unregister_root_region(address, size);
#endif
    munmap(address, size);
  }
}
