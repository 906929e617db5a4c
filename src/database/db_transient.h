#pragma once
// Transient zones as the virtual-memory regions hand them their allocations.

#include <cstdint>

// Not built yet: an allocation of the transient zone being loaded, from its file slot.
void* DB_AllocTransient(uint64_t size, uint64_t alignment);
