/*
 * Keeps both tables of contents as raw bytes in one static array and reads or changes their fields
 * by offset. Calls that take a table number check it first, and changes end in DiskCache_WriteToc,
 * which here only refreshes the checksum at the front of the table. The start-up guard works on
 * table 1 alone until its limit empties both.
 */
#include <zlib.h>

#include <cstring>

#include "online/community/disk_cache.h"

namespace {

// Not built yet: the tables live in memory only, so a failed start is not seen by the next.
alignas(8) uint8_t s_diskCacheToc[DISKCACHE_TABLE_COUNT][DISKCACHE_TOC_SIZE];

bool Valid(int table) { return table >= 0 && table < DISKCACHE_TABLE_COUNT; }

uint16_t StartupCount(int table) {
  uint16_t count;
  memcpy(&count, &s_diskCacheToc[table][DISKCACHE_TOC_STARTUP_COUNT_OFFSET], sizeof(count));
  return count;
}

void SetStartupCount(int table, uint16_t count) {
  memcpy(&s_diskCacheToc[table][DISKCACHE_TOC_STARTUP_COUNT_OFFSET], &count, sizeof(count));
}

}  // namespace

void DiskCache_Init() {}

void DiskCache_ResetToc(int table) {
  if (!Valid(table)) return;
  memset(s_diskCacheToc[table], 0, DISKCACHE_TOC_SIZE);
  s_diskCacheToc[table][DISKCACHE_TOC_VERSION_OFFSET] = DISKCACHE_TOC_VERSION;
}

bool DiskCache_WriteToc(int table) {
  if (!Valid(table)) return false;
  uint8_t* toc = s_diskCacheToc[table];
  // The sum skips its own four bytes, so storing it does not alter what it covers. An edit made
  // after this call leaves it out of date.
  const uint32_t crc = static_cast<uint32_t>(crc32(0L, toc + 4, DISKCACHE_TOC_SIZE - 4));
  memcpy(toc, &crc, sizeof(crc));
  return true;
}

void DiskCache_Clear(int table) {
  if (!Valid(table)) return;
  DiskCache_ResetToc(table);
  DiskCache_WriteToc(table);
}

int DiskCache_GetStartCounter(int table) { return Valid(table) ? StartupCount(table) : 0; }

void DiskCache_SetStartCounter(int table, int count) {
  if (!Valid(table)) return;
  // Clamped before the narrowing cast: -5 gives 0 and 70000 gives 65535, not the wrapped 4464.
  SetStartupCount(table, static_cast<uint16_t>(count < 0 ? 0 : (count > UINT16_MAX ? UINT16_MAX : count)));
  DiskCache_WriteToc(table);
}

void DiskCache_ResetStartCounter(bool clear) {
  if (clear) {
    DiskCache_Clear(0);
    DiskCache_Clear(1);
  }
  DiskCache_ClearStartupCount(false);
}

void DiskCache_ClearStartupCount(bool clearFlag) {
  SetStartupCount(1, 0);
  if (clearFlag) s_diskCacheToc[1][DISKCACHE_TOC_STARTUP_DISABLED_OFFSET] = 0;
  DiskCache_WriteToc(1);
}

bool DiskCache_IsStartupDisabled() { return s_diskCacheToc[1][DISKCACHE_TOC_STARTUP_DISABLED_OFFSET] != 0; }

void DiskCache_DisableStartup() {
  s_diskCacheToc[1][DISKCACHE_TOC_STARTUP_DISABLED_OFFSET] = 1;
  DiskCache_WriteToc(1);
}

int DiskCache_CountStartup() {
  const int count = StartupCount(1) + 1;
  // From a count of 0, calls return 1, then 2; the third reaches 3, empties both tables and
  // returns 0. Emptying also clears the bad-content mark and the patching mirror.
  if (count >= DISKCACHE_STARTUP_LIMIT) {
    DiskCache_Clear(1);
    DiskCache_Clear(0);
    return 0;
  }
  SetStartupCount(1, static_cast<uint16_t>(count));
  DiskCache_WriteToc(1);
  return count;
}

const uint8_t* DiskCache_GetTocForTest(int table) { return Valid(table) ? s_diskCacheToc[table] : nullptr; }
