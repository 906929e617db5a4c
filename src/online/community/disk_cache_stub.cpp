#include "online/community/disk_cache.h"

// Not built yet: the counters live in memory only, so a failed start is not seen by the next.
static int s_diskCacheStubCounters[DISKCACHE_TABLE_COUNT];

static bool DiskCache_StubValid(int table) { return table >= 0 && table < DISKCACHE_TABLE_COUNT; }

void DiskCache_Init() {}

void DiskCache_Clear(int table) {
  if (DiskCache_StubValid(table)) s_diskCacheStubCounters[table] = 0;
}

int DiskCache_GetStartCounter(int table) {
  return DiskCache_StubValid(table) ? s_diskCacheStubCounters[table] : 0;
}

void DiskCache_SetStartCounter(int table, int count) {
  if (DiskCache_StubValid(table)) s_diskCacheStubCounters[table] = count;
}

void DiskCache_ResetStartCounter(bool clear) {
  if (clear) {
    DiskCache_Clear(0);
    DiskCache_Clear(1);
  }
  s_diskCacheStubCounters[1] = 0;
}
