#pragma once
// Address space reserved up front and backed by memory only where committed. Committed pages
// read as zero until written; decommitted pages give their memory back and read as zero again
// once recommitted.

#include <cstdint>

constexpr uint64_t PLAT_PAGE_SIZE = 4096;

// Null when the range cannot be reserved. Nothing is accessible until committed.
void* Plat_VirtualReserve(uint64_t size);
// Page-aligned ranges inside one reservation.
bool Plat_VirtualCommit(void* address, uint64_t size);
void Plat_VirtualDecommit(void* address, uint64_t size);
// The whole reservation, with the size it was reserved with.
void Plat_VirtualRelease(void* address, uint64_t size);
