#pragma once
// The disk cache of downloaded content: two caches, each a table of contents and a data file of
// fixed-size blocks. The tables live in memory and are written back whole after every change;
// table 1 also keeps the start-up guard (a count of starts that did not finish, a bad-content
// mark and a mirror of the patching switch).

#include <cstddef>
#include <cstdint>

constexpr int DISKCACHE_TABLE_COUNT = 2;
constexpr int DISKCACHE_GENERAL = 0;
constexpr int DISKCACHE_PATCH = 1;
constexpr int DISKCACHE_TOC_SIZE = 549648;
constexpr int DISKCACHE_TOC_VERSION = 5;
constexpr int DISKCACHE_MAX_ENTRIES = 512;
constexpr int DISKCACHE_BLOCK_SIZE = 131072;
constexpr int DISKCACHE_BLOCK_COUNT = 6144;
constexpr uint32_t DISKCACHE_MAX_SIZE = static_cast<uint32_t>(DISKCACHE_BLOCK_SIZE) * DISKCACHE_BLOCK_COUNT;
constexpr int DISKCACHE_NAME_SIZE = 128;
constexpr int DISKCACHE_DIGEST_SIZE = 32;
// Field offsets in a table of contents.
constexpr int DISKCACHE_TOC_VERSION_OFFSET = 4;
constexpr int DISKCACHE_TOC_STARTUP_COUNT_OFFSET = 549644;  // u16
constexpr int DISKCACHE_TOC_STARTUP_DISABLED_OFFSET = 549646;  // u8
constexpr int DISKCACHE_TOC_PATCHING_DISABLED_OFFSET = 549647;  // u8
constexpr int DISKCACHE_STARTUP_LIMIT = 3;  // the count that empties both tables

// The cache is off: start-up does not open it, and whole-entry calls fail.
constexpr uint32_t DISKCACHE_DVAR_DISABLED = 0x668C853C;
// Registered elsewhere: when non-zero, reading a table fails, so both caches start empty.
constexpr uint32_t DISKCACHE_DVAR_IGNORE_TOC = 0x64B3F696;

enum DiskCacheKind : uint32_t {
  DCKIND_STORAGE_FILE = 2,
  DCKIND_MANIFEST = 8,
  DCKIND_LIVE = 16,
  DCKIND_DORMANT = 32,
  DCKIND_ENCRYPTED = 64,
  DCKIND_COMPRESSED = 128,
  DCKIND_DECRYPTED_ARCHIVE = 256,
};

struct DiskCacheEntry {
  uint64_t id;
  uint32_t kind;  // 0 marks a cleared record
  uint32_t size;
  uint8_t blocks[DISKCACHE_BLOCK_COUNT / 8];
  uint32_t createdMs;
  uint32_t stamp1;
  uint32_t stamp2;
  char name[DISKCACHE_NAME_SIZE];
  uint8_t digest[DISKCACHE_DIGEST_SIZE];
  uint8_t pad0[4];
  uint64_t tag;
  uint8_t pending;
  uint8_t pad1[7];
};
static_assert(sizeof(DiskCacheEntry) == 976);
static_assert(offsetof(DiskCacheEntry, createdMs) == 784);
static_assert(offsetof(DiskCacheEntry, name) == 796);
static_assert(offsetof(DiskCacheEntry, tag) == 960);
static_assert(offsetof(DiskCacheEntry, pending) == 968);

struct DiskCacheToc {
  uint32_t crc;  // CRC-32 of every byte after it
  uint8_t version;
  uint8_t pad[3];
  DiskCacheEntry entries[DISKCACHE_MAX_ENTRIES];  // the first entryCount in use, oldest first
  uint32_t blockCrc[DISKCACHE_BLOCK_COUNT];
  uint32_t blockLen[DISKCACHE_BLOCK_COUNT];
  uint8_t usedBlocks[DISKCACHE_BLOCK_COUNT / 8];
  int32_t entryCount;
  uint16_t startupCount;
  uint8_t startupDisabled;
  uint8_t patchingDisabled;
};
static_assert(sizeof(DiskCacheToc) == DISKCACHE_TOC_SIZE);
static_assert(offsetof(DiskCacheToc, entries) == 8);
static_assert(offsetof(DiskCacheToc, blockCrc) == 499720);
static_assert(offsetof(DiskCacheToc, blockLen) == 524296);
static_assert(offsetof(DiskCacheToc, usedBlocks) == 548872);
static_assert(offsetof(DiskCacheToc, entryCount) == 549640);
static_assert(offsetof(DiskCacheToc, startupCount) == DISKCACHE_TOC_STARTUP_COUNT_OFFSET);
static_assert(offsetof(DiskCacheToc, startupDisabled) == DISKCACHE_TOC_STARTUP_DISABLED_OFFSET);
static_assert(offsetof(DiskCacheToc, patchingDisabled) == DISKCACHE_TOC_PATCHING_DISABLED_OFFSET);

void DiskCache_RegisterDvars();
// Opens and validates both caches ("toc%d.dcache", "data%d.dcache" in the writable game
// folder); true when both are usable. A table that is unreadable, of another version, fails its
// checksum or any check of its records, or carries the bad-content mark starts empty.
bool DiskCache_Init();
void DiskCache_Shutdown();

bool DiskCache_HasEntry(int cache, uint64_t id, uint32_t kind);
// The id of the finished entry with that name and kind; 0 when none.
uint64_t DiskCache_FindIdByName(const char* name, int cache, uint32_t kind);
bool DiskCache_GetEntry(int cache, uint64_t id, uint32_t kind, DiskCacheEntry* out);
bool DiskCache_DigestMatches(int cache, uint64_t id, uint32_t kind, const uint8_t* digest);
// Appends every entry whose kind has a bit of the mask; the count appended.
int DiskCache_ListEntriesByKind(int cache, uint32_t kindMask, DiskCacheEntry* out, int capacity);
bool DiskCache_WriteEntry(int cache, uint64_t id, uint32_t kind, const char* name, int nameLength, uint64_t tag,
                          uint32_t stamp1, uint32_t stamp2, bool pending, uint32_t size, const void* data);
// For pending entries; the bytes written.
uint32_t DiskCache_WriteRange(int cache, uint64_t id, uint32_t kind, uint32_t offset, uint32_t length, const void* data);
// Sets the size, clears pending, refreshes the block checksums and stores the SHA-256 digest.
bool DiskCache_FinishEntry(int cache, uint64_t id, uint32_t kind, uint32_t size);
// The whole entry, every block checked; a failed read removes the entry.
bool DiskCache_ReadEntry(int cache, uint64_t id, uint32_t kind, uint32_t size, void* out);
// Up to size; the first block checked when asked.
bool DiskCache_ReadRange(int cache, uint64_t id, uint32_t kind, uint32_t offset, uint32_t length, void* out,
                         uint32_t* bytesRead, bool checkFirstBlock);
bool DiskCache_SetKind(int cache, uint64_t id, uint32_t kind, uint32_t newKind);
bool DiskCache_RemoveEntry(int cache, uint64_t id, uint32_t kind);
// Empties the cache and writes its table.
void DiskCache_Reset(int cache);

int DiskCache_GetStartCounter(int table);
// Sets the table's start-up count and writes the table.
void DiskCache_SetStartCounter(int table, int count);
// Sets table 1's start-up count to 0 and writes it; with clear, empties both tables first.
void DiskCache_ResetStartCounter(bool clear);

// A table of contents emptied in memory: all bytes 0, version 5.
void DiskCache_ResetToc(int table);
// Stores the checksum and writes the whole table to its file; false when not all of it went.
bool DiskCache_WriteToc(int table);
// Table 1's start-up count to 0, its bad-content mark cleared when asked; table 1 written.
void DiskCache_ClearStartupCount(bool clearFlag);
bool DiskCache_IsStartupDisabled();
void DiskCache_DisableStartup();
bool DiskCache_GetPatchingDisabled();
void DiskCache_SetPatchingDisabled(bool disabled);
// Once per program start: raises table 1's start-up count; at the limit both tables are emptied
// and written. The new count (0 after emptying).
int DiskCache_CountStartup();

// Tests and fuzzing: a table given as its file's bytes, checked as at start-up; false when it
// was emptied.
bool DiskCache_AdoptTocForTest(int table, const void* bytes, size_t size);
// Tests: a table's bytes as they reach its file.
const uint8_t* DiskCache_GetTocForTest(int table);
