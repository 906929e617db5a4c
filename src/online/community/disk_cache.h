#pragma once
// The disk cache of downloaded content: two tables of contents, each written whole after every
// change; table 1 also keeps the start-up guard (a count of starts that did not finish and a
// start-up-disabled flag).

#include <cstdint>

constexpr int DISKCACHE_TABLE_COUNT = 2;
constexpr int DISKCACHE_TOC_SIZE = 549648;
constexpr int DISKCACHE_TOC_VERSION = 5;
// Field offsets in a table of contents.
constexpr int DISKCACHE_TOC_VERSION_OFFSET = 4;
constexpr int DISKCACHE_TOC_STARTUP_COUNT_OFFSET = 549644;  // u16
constexpr int DISKCACHE_TOC_STARTUP_DISABLED_OFFSET = 549646;  // u8
constexpr int DISKCACHE_STARTUP_LIMIT = 3;  // the count that empties both tables

// Not built yet: registers the enable setting and opens the cache.
void DiskCache_Init();
// Not built yet: empties the table (DiskCache_ResetToc) and writes it (DiskCache_WriteToc).
void DiskCache_Clear(int table);
// Not built yet: the table's start-up count.
int DiskCache_GetStartCounter(int table);
// Not built yet: sets the table's start-up count and writes the table.
void DiskCache_SetStartCounter(int table, int count);
// Not built yet: sets table 1's start-up count to 0 and writes it; with clear, empties both tables first.
void DiskCache_ResetStartCounter(bool clear);

// Not built yet: a table of contents emptied in memory: all bytes 0, version 5.
void DiskCache_ResetToc(int table);
// Not built yet: stores the CRC-32 of the bytes after the checksum word first, then the table's
// file gets all of it (the tables live in memory only: there is no file yet).
bool DiskCache_WriteToc(int table);
// Not built yet: table 1's start-up count to 0, its start-up-disabled flag cleared when asked;
// table 1 written.
void DiskCache_ClearStartupCount(bool clearFlag);
// Not built yet: table 1's start-up-disabled flag.
bool DiskCache_IsStartupDisabled();
// Not built yet: sets table 1's start-up-disabled flag and writes table 1.
void DiskCache_DisableStartup();
// Not built yet: once per program start: raises table 1's start-up count; at the limit both
// tables are emptied and written. The new count (0 after emptying).
int DiskCache_CountStartup();

// Tests: a table's bytes as they would reach its file.
const uint8_t* DiskCache_GetTocForTest(int table);
