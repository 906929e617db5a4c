#pragma once
// CRC-32 with zlib's polynomial and values (`crc32(crc, data, length)` gives the same result), by
// carry-less multiplication on processors that have it, by zlib elsewhere.

#include <cstddef>
#include <cstdint>

// Continues `crc` (0 to start) over `length` bytes, as zlib's crc32 does.
uint32_t Com_Crc32(uint32_t crc, const void* data, size_t length);
