#include "platform/vmem.h"

#include <sys/mman.h>

void* Plat_VirtualReserve(uint64_t size) {
  void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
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
    munmap(address, size);
  }
}
