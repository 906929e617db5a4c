#pragma once
// The disk cache of downloaded content: two tables, each with a failed-start counter.

constexpr int DISKCACHE_TABLE_COUNT = 2;

// Not built yet: registers the enable setting and opens the cache.
void DiskCache_Init();
// Not built yet: empties the table and writes it.
void DiskCache_Clear(int table);
// Not built yet: the table's failed-start counter.
int DiskCache_GetStartCounter(int table);
// Not built yet: sets the table's failed-start counter and writes the table.
void DiskCache_SetStartCounter(int table, int count);
// Not built yet: sets table 1's failed-start counter to 0 and writes it; with clear, empties both tables first.
void DiskCache_ResetStartCounter(bool clear);
