/*
 * Stores content on disk in caches of fixed-size blocks, each cache with a table held in memory, a
 * table file and a data file. DiskCache_Init loads the tables before entries can be stored or read
 * back. Data arrives whole through DiskCache_WriteEntry, or in pieces: a pending entry is
 * reserved, DiskCache_WriteRange fills it and DiskCache_FinishEntry completes it. Reads turn an
 * entry offset into a block through the entry's bitmap and can compare the bytes with the table's
 * checksums. Table changes happen in memory and reach the file through DiskCache_WriteToc.
 */
#include "online/community/disk_cache.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/config/dvar.h"
#include "core/files/fs.h"
#include "core/memory/com_crc32.h"
#include "core/platform/sys_time.h"
#include "online/community/cached_content.h"

namespace {

constexpr int DISKCACHE_FILE_NAME_SIZE = 64;
constexpr int DISKCACHE_BITMAP_SIZE = DISKCACHE_BLOCK_COUNT / 8;
// Pending entries whose digest is computed as their bytes are written.
constexpr int DISKCACHE_MAX_RUNNING_DIGESTS = 8;

// A pending entry written front to back is hashed and checksummed as its bytes go out, so that
// finishing it needs no read-back. A write anywhere but at the next byte drops the state, and
// the finish reads the entry back instead.
struct DiskCacheRunningDigest {
  // The other fields count only while this is set: dropping a state clears the flag and leaves the
  // old id and kind behind.
  bool used;
  int cache;
  uint64_t id;
  uint32_t kind;
  uint32_t next;  // the entry offset the next write must start at
  EVP_MD_CTX* sha;  // kept across uses: allocated once
  uint32_t blockCrc[DISKCACHE_BLOCK_COUNT];  // by the entry's block index, of the bytes so far
};

alignas(8) DiskCacheToc s_toc[DISKCACHE_TABLE_COUNT];
// 0 stands for a file that is not open, here and in s_dataFile.
int s_tocFile[DISKCACHE_TABLE_COUNT];
int s_dataFile[DISKCACHE_TABLE_COUNT];
alignas(8) uint8_t s_scratch[DISKCACHE_BLOCK_SIZE];
// The block a range read left in the scratch buffer, so that reads walking through a block in
// small pieces read it, and check it, once. Anything else that fills the scratch buffer, writes
// that block or changes a table forgets it.
struct DiskCacheScratchBlock {
  bool valid;
  bool checked;  // against blockCrc
  int cache;
  int block;
  uint32_t want;  // the bytes asked for
  uint32_t got;   // the bytes read
};
DiskCacheScratchBlock s_scratchHolds;
// The tables, files and scratch block are shared by the main thread's content streams and the
// database thread's zone reads: every entry point holds the lock (entry points call others).
std::recursive_mutex s_lock;
DiskCacheRunningDigest s_running[DISKCACHE_MAX_RUNNING_DIGESTS];

void ForgetScratch() { s_scratchHolds.valid = false; }

bool Valid(int cache) { return cache >= 0 && cache < DISKCACHE_TABLE_COUNT; }

bool IsOff() { return Dvar_FindByHash(DISKCACHE_DVAR_DISABLED) && Dvar_GetBoolByHash(DISKCACHE_DVAR_DISABLED); }

// Bit b sits in byte b / 8, lowest bit first: block 10 is byte 1, mask 4.
bool TestBit(const uint8_t* bits, int b) { return (bits[b >> 3] >> (b & 7)) & 1; }
void SetBit(uint8_t* bits, int b) { bits[b >> 3] |= static_cast<uint8_t>(1u << (b & 7)); }
void ClearBit(uint8_t* bits, int b) { bits[b >> 3] &= static_cast<uint8_t>(~(1u << (b & 7))); }

int CountBits(const uint8_t* bits) {
  int count = 0;
  for (int i = 0; i < DISKCACHE_BITMAP_SIZE; ++i) count += __builtin_popcount(bits[i]);
  return count;
}

// Rounds up: 131072 bytes take one block, 131073 take two.
uint32_t BlocksFor(uint32_t size) { return (size + DISKCACHE_BLOCK_SIZE - 1) / DISKCACHE_BLOCK_SIZE; }

uint32_t Crc(const void* data, uint32_t length) { return Com_Crc32(0, data, length); }

// TocIsSound refuses a whole table over one kind not listed here, so a new kind must be added to
// this list too.
bool KnownKind(uint32_t kind) {
  switch (kind) {
    case DCKIND_STORAGE_FILE:
    case DCKIND_MANIFEST:
    case DCKIND_LIVE:
    case DCKIND_DORMANT:
    case DCKIND_ENCRYPTED:
    case DCKIND_COMPRESSED:
    case DCKIND_DECRYPTED_ARCHIVE: return true;
    default: return false;
  }
}

// Id and kind together name an entry, so one id may appear under several kinds. The pointer leads
// into the live table: Compact moves records, so look the entry up again after a removal or an
// eviction.
DiskCacheEntry* Find(int cache, uint64_t id, uint32_t kind) {
  DiskCacheToc& toc = s_toc[cache];
  for (int i = 0; i < toc.entryCount; ++i) {
    if (toc.entries[i].id == id && toc.entries[i].kind == kind) return &toc.entries[i];
  }
  return nullptr;
}

// The block that holds byte k * 131072 of the entry: its k-th block; -1 past them.
int NthBlock(const DiskCacheEntry& entry, uint32_t k) {
  // Whole bytes of the map are skipped by their bit count: a download looks a block up per chunk.
  for (int i = 0; i < DISKCACHE_BITMAP_SIZE; ++i) {
    // An entry's data fills its blocks in rising order, so the bitmap alone gives the sequence.
    // With blocks 0, 2 and 12 set, k = 2 passes byte 0 and its two blocks, becomes 0, and finds
    // bit 12 in byte 1.
    const uint32_t count = static_cast<uint32_t>(__builtin_popcount(entry.blocks[i]));
    if (k >= count) {
      k -= count;
      continue;
    }
    // Needs no upper bound: k is below this byte's count, so the wanted bit is among its eight.
    // The && lets k drop on set bits alone.
    for (int b = i * 8;; ++b) {
      if (TestBit(entry.blocks, b) && k-- == 0) return b;
    }
  }
  return -1;
}

DiskCacheRunningDigest* FindRunning(int cache, uint64_t id, uint32_t kind) {
  for (DiskCacheRunningDigest& run : s_running) {
    if (run.used && run.cache == cache && run.id == id && run.kind == kind) return &run;
  }
  return nullptr;
}

void DropRunning(DiskCacheRunningDigest* run) {
  if (run) run->used = false;
}

// A new pending entry starts one when a slot is free; without one its finish reads it back.
void StartRunning(int cache, uint64_t id, uint32_t kind) {
  // A leftover state under the same id and kind would otherwise take the bytes meant for the new
  // entry.
  DropRunning(FindRunning(cache, id, kind));
  for (DiskCacheRunningDigest& run : s_running) {
    if (run.used) continue;
    if (!run.sha) run.sha = EVP_MD_CTX_new();
    if (!run.sha || EVP_DigestInit_ex(run.sha, EVP_sha256(), nullptr) != 1) return;
    run.used = true;
    run.cache = cache;
    run.id = id;
    run.kind = kind;
    run.next = 0;
    return;
  }
}

// Bytes written at the entry's offset `at`, all within one block; a piece that starts its block
// may bring its checksum along.
void FeedRunning(int cache, const DiskCacheEntry& entry, uint32_t at, const uint8_t* bytes, uint32_t length,
                 const uint32_t* pieceCrc = nullptr) {
  DiskCacheRunningDigest* run = FindRunning(cache, entry.id, entry.kind);
  // A write that put out nothing leaves the state as it is, so a retry at the same offset still
  // continues it.
  if (!run || !length) return;
  // The digest takes bytes in order and cannot go back, so a gap, an overlap or a rewrite ends the
  // state.
  if (at != run->next || EVP_DigestUpdate(run->sha, bytes, length) != 1) {
    DropRunning(run);
    return;
  }
  // Counts the entry's own blocks, not those of the data file. It stays inside blockCrc because
  // the callers have already found the block through NthBlock.
  const uint32_t k = at / DISKCACHE_BLOCK_SIZE;
  if (at % DISKCACHE_BLOCK_SIZE == 0 && pieceCrc) {
    run->blockCrc[k] = *pieceCrc;
  } else {
    // Carries on from an earlier piece of the block. With chunks of 100000 bytes, block 0 gets
    // 100000 bytes from the first and 31072 from the second, whose checksum continues the first
    // one; the second chunk's other 68928 bytes start block 1.
    const uint32_t sofar = at % DISKCACHE_BLOCK_SIZE ? run->blockCrc[k] : 0;
    run->blockCrc[k] = Com_Crc32(sofar, bytes, length);
  }
  run->next = at + length;
}

void DropRunningOfCache(int cache) {
  for (DiskCacheRunningDigest& run : s_running) {
    if (run.cache == cache) run.used = false;
  }
}

// Leaves a zeroed record in the list, marked by kind 0; the caller has to run Compact afterwards
// to close the gap. `toc` must be an element of s_toc, since its position there gives the cache
// number.
void ReleaseBlocks(DiskCacheToc& toc, DiskCacheEntry& entry) {
  ForgetScratch();
  // Has to come before the memset, which wipes the id and kind this lookup needs.
  DropRunning(FindRunning(static_cast<int>(&toc - s_toc), entry.id, entry.kind));
  for (int b = 0; b < DISKCACHE_BLOCK_COUNT; ++b) {
    if (!TestBit(entry.blocks, b)) continue;
    ClearBit(toc.usedBlocks, b);
    toc.blockCrc[b] = 0;
    toc.blockLen[b] = 0;
  }
  memset(&entry, 0, sizeof(entry));
}

// Records whose kind is not 0 move to the front in their order; the rest is zeroed.
void Compact(DiskCacheToc& toc) {
  // The order matters: Place appends new records, so the front of the list is the oldest entry,
  // the one EvictOldest takes first.
  int kept = 0;
  for (int i = 0; i < toc.entryCount; ++i) {
    if (!toc.entries[i].kind) continue;
    if (kept != i) toc.entries[kept] = toc.entries[i];
    ++kept;
  }
  memset(&toc.entries[kept], 0, sizeof(DiskCacheEntry) * static_cast<size_t>(DISKCACHE_MAX_ENTRIES - kept));
  toc.entryCount = kept;
}

// Cache 0 only: the oldest entries go until at least `needed` blocks came free.
int EvictOldest(DiskCacheToc& toc, int needed) {
  int released = 0;
  int i = 0;
  for (; i < toc.entryCount && released < needed; ++i) {
    // Counted before ReleaseBlocks clears the bitmap. Entries go whole, so more than `needed` may
    // come free: 2 needed and an oldest entry of 5 blocks give 5. Pending entries are not spared;
    // a later DiskCache_WriteRange to one finds no entry and returns 0.
    released += CountBits(toc.entries[i].blocks);
    ReleaseBlocks(toc, toc.entries[i]);
  }
  // Waits until the loop is over, because moving records earlier would shift the ones still to be
  // visited.
  Compact(toc);
  return released;
}

// A handle of 0 fails here, so reads and writes on a cache without a data file come back as 0
// bytes.
bool SeekBlock(int file, int block, uint32_t within) {
  const int64_t offset = static_cast<int64_t>(block) * DISKCACHE_BLOCK_SIZE + within;
  return file && FS_Seek(file, static_cast<int>(offset), FS_SEEK_SET) == 0;
}

// Gives 0 for a failed seek, a failed read and the end of the file alike.
int ReadAt(int cache, int block, uint32_t within, void* out, uint32_t length) {
  if (!SeekBlock(s_dataFile[cache], block, within)) return 0;
  const int got = FS_Read(out, static_cast<int>(length), s_dataFile[cache]);
  return got > 0 ? got : 0;
}

int WriteAt(int cache, int block, uint32_t within, const void* data, uint32_t length) {
  // The held copy would no longer match the disk, even after a write that fails partway.
  if (s_scratchHolds.cache == cache && s_scratchHolds.block == block) ForgetScratch();
  if (!SeekBlock(s_dataFile[cache], block, within)) return 0;
  const int put = FS_WriteToHandle(data, static_cast<int>(length), s_dataFile[cache]);
  FS_Flush(s_dataFile[cache]);
  return put > 0 ? put : 0;
}

// Reads the first `length` bytes of the block back and stores their checksum.
bool RefreshBlockCrc(int cache, int block, uint32_t length) {
  ForgetScratch();
  // On success the block's bytes remain in s_scratch, and FinishFromDisk hashes them from there.
  if (ReadAt(cache, block, 0, s_scratch, length) != static_cast<int>(length)) return false;
  s_toc[cache].blockCrc[block] = Crc(s_scratch, length);
  s_toc[cache].blockLen[block] = length;
  return true;
}

// The bytes a whole read delivered against the block's checksum: a second read would check other
// bytes than the caller got.
bool BlockMatches(int cache, int block, const uint8_t* bytes, uint32_t length) {
  return s_toc[cache].blockLen[block] == length && Crc(bytes, length) == s_toc[cache].blockCrc[block];
}

// Reserves blocks and appends the record in memory; data and table are left for the caller to
// write. A full patch cache refuses the entry, while other caches evict old ones to make room.
bool Place(int cache, uint64_t id, uint32_t kind, const char* name, int nameLength, uint64_t tag, uint32_t stamp1,
           uint32_t stamp2, bool pending, uint32_t size) {
  DiskCacheToc& toc = s_toc[cache];
  if (size == 0 || size > DISKCACHE_MAX_SIZE) return false;
  const int needed = static_cast<int>(BlocksFor(size));
  if (toc.entryCount >= DISKCACHE_MAX_ENTRIES) {
    if (cache == DISKCACHE_PATCH) return false;
    // An entry holds at least one block, so asking for one block removes exactly one record.
    EvictOldest(toc, 1);
    if (toc.entryCount >= DISKCACHE_MAX_ENTRIES) return false;
  }
  if (Find(cache, id, kind)) return false;
  // Counted after the eviction above, which may already have freed enough. Needing 5 blocks with 2
  // free, the code below asks for 3 more.
  const int freeBlocks = DISKCACHE_BLOCK_COUNT - CountBits(toc.usedBlocks);
  if (freeBlocks < needed) {
    if (cache == DISKCACHE_PATCH) return false;
    if (EvictOldest(toc, needed - freeBlocks) < needed - freeBlocks) return false;
  }
  // Taken after the evictions, since they compact the list and lower entryCount.
  DiskCacheEntry& entry = toc.entries[toc.entryCount];
  memset(&entry, 0, sizeof(entry));
  int taken = 0;
  for (int b = 0; b < DISKCACHE_BLOCK_COUNT && taken < needed; ++b) {
    // The lowest free blocks are taken, and they need not be neighbours. Reads and writes walk
    // them in the same rising order.
    if (TestBit(toc.usedBlocks, b)) continue;
    SetBit(toc.usedBlocks, b);
    SetBit(entry.blocks, b);
    ++taken;
  }
  entry.id = id;
  entry.kind = kind;
  entry.size = size;
  entry.tag = tag;
  entry.stamp1 = stamp1;
  entry.stamp2 = stamp2;
  entry.pending = pending ? 1 : 0;
  entry.createdMs = Sys_GetTimeMs();
  if (name) {
    // At most DISKCACHE_NAME_SIZE - 1 characters go in, so the zeroed record keeps a terminator
    // for the strcmp in DiskCache_FindIdByName.
    int length = nameLength < DISKCACHE_NAME_SIZE - 1 ? nameLength : DISKCACHE_NAME_SIZE - 1;
    for (int i = 0; i < length && name[i]; ++i) entry.name[i] = name[i];
  }
  ++toc.entryCount;
  return true;
}

// Every record the engine relies on: a table failing any check is not used.
bool TocIsSound(const DiskCacheToc& toc) {
  // Comes before the loop over the entries, which would otherwise run past the array on a bad
  // count.
  if (toc.entryCount < 0 || toc.entryCount > DISKCACHE_MAX_ENTRIES) return false;
  uint8_t seen[DISKCACHE_BITMAP_SIZE] = {};
  for (int b = 0; b < DISKCACHE_BLOCK_COUNT; ++b) {
    if (toc.blockLen[b] > DISKCACHE_BLOCK_SIZE) return false;
  }
  for (int i = 0; i < toc.entryCount; ++i) {
    const DiskCacheEntry& entry = toc.entries[i];
    if (!KnownKind(entry.kind)) return false;
    if (!memchr(entry.name, 0, sizeof(entry.name))) return false;
    if (entry.size == 0 || entry.size > DISKCACHE_MAX_SIZE) return false;
    for (int k = 0; k < DISKCACHE_BITMAP_SIZE; ++k) {
      if (entry.blocks[k] & ~toc.usedBlocks[k]) return false;
      // A block claimed by two entries is refused: releasing one entry would free the other's
      // data.
      if (entry.blocks[k] & seen[k]) return false;
      seen[k] |= entry.blocks[k];
    }
    // The block loops depend on this: with too few blocks they would run out before reaching the
    // entry's size.
    if (static_cast<uint32_t>(CountBits(entry.blocks)) != BlocksFor(entry.size)) return false;
  }
  return true;
}

// Empties a table read as bad, of another version or checksum, failing a record check or under
// the bad-content mark; the patching switch empties it too but stays set. False when emptied.
bool CheckLoadedToc(int cache, bool bad) {
  DiskCacheToc& toc = s_toc[cache];
  if (Dvar_FindByHash(DISKCACHE_DVAR_IGNORE_TOC) && Dvar_GetIntByHash(DISKCACHE_DVAR_IGNORE_TOC)) bad = true;
  // This check and DiskCache_WriteToc both leave out the first four bytes, so crc has to stay the
  // table's first field; inside the range, storing it would change the sum.
  if (bad || toc.version != DISKCACHE_TOC_VERSION ||
      Crc(reinterpret_cast<const uint8_t*>(&toc) + 4, DISKCACHE_TOC_SIZE - 4) != toc.crc || toc.startupDisabled ||
      !TocIsSound(toc)) {
    // The reset zeroes startupDisabled as well, so the mark empties the table once and is gone
    // when OpenCache writes the table back.
    DiskCache_ResetToc(cache);
    return false;
  }
  if (toc.patchingDisabled) {
    DiskCache_ResetToc(cache);
    // Set again after the reset zeroed it, so that the write in OpenCache carries it to the next
    // start.
    toc.patchingDisabled = 1;
    return false;
  }
  return true;
}

// Mode 6 is tried when mode 5 gives no usable handle. A result of 0 is not enough by itself: the
// handle must be non-zero too, because 0 means closed in this code.
int OpenReadWrite(const char* name) {
  int h = 0;
  if (FSH_FOpenFile(name, &h, 5) == 0 && h) return h;
  if (FSH_FOpenFile(name, &h, 6) == 0 && h) return h;
  return 0;
}

// Cache 0 uses toc0.dcache and data0.dcache.
bool OpenCache(int cache) {
  char name[DISKCACHE_FILE_NAME_SIZE];
  snprintf(name, sizeof(name), "%s%d.%s", "toc", cache, "dcache");
  s_tocFile[cache] = OpenReadWrite(name);
  if (!s_tocFile[cache]) return false;
  DiskCacheToc& toc = s_toc[cache];
  if (FS_GetHandleFileLength(s_tocFile[cache]) <= 0) {
    DiskCache_ResetToc(cache);
    DiskCache_WriteToc(cache);
  } else {
    FS_Seek(s_tocFile[cache], 0, FS_SEEK_SET);
    const bool bad = FS_Read(&toc, DISKCACHE_TOC_SIZE, s_tocFile[cache]) != DISKCACHE_TOC_SIZE;
    // An emptied table goes back to disk at once; otherwise the next start would read the rejected
    // one again.
    if (!CheckLoadedToc(cache, bad)) DiskCache_WriteToc(cache);
  }
  snprintf(name, sizeof(name), "%s%d.%s", "data", cache, "dcache");
  s_dataFile[cache] = OpenReadWrite(name);
  return s_dataFile[cache] != 0;
}

}  // namespace

void DiskCache_RegisterDvars() {
  if (!Dvar_FindByHash(DISKCACHE_DVAR_DISABLED)) Dvar_RegisterBool(DISKCACHE_DVAR_DISABLED, "disable_dcache", false, 0);
}

bool DiskCache_Init() {
  const std::lock_guard<std::recursive_mutex> guard(s_lock);
  if (IsOff()) return false;
  bool usable = true;
  for (int cache = 0; cache < DISKCACHE_TABLE_COUNT; ++cache) {
    // A cache with a file already open is passed over, so a repeated call does not load an old
    // table over the live one. A failure does not end the loop, and the remaining caches are still
    // opened.
    if (!s_tocFile[cache] && !s_dataFile[cache] && !OpenCache(cache)) usable = false;
  }
  return usable;
}

// Writes no table, so changes that have not gone through DiskCache_WriteToc are lost. The handles
// return to 0, which lets DiskCache_Init open the files again.
void DiskCache_Shutdown() {
  const std::lock_guard<std::recursive_mutex> guard(s_lock);
  for (int cache = 0; cache < DISKCACHE_TABLE_COUNT; ++cache) {
    if (s_tocFile[cache]) FS_FCloseFile(s_tocFile[cache]);
    if (s_dataFile[cache]) FS_FCloseFile(s_dataFile[cache]);
    s_tocFile[cache] = 0;
    s_dataFile[cache] = 0;
    DropRunningOfCache(cache);
    ForgetScratch();
    memset(&s_toc[cache], 0, sizeof(s_toc[cache]));
  }
}

// True for pending entries too; DiskCache_GetEntry shows the flag that tells them apart.
bool DiskCache_HasEntry(int cache, uint64_t id, uint32_t kind) {
  const std::lock_guard<std::recursive_mutex> guard(s_lock);
  return Valid(cache) && !IsOff() && Find(cache, id, kind) != nullptr;
}

uint64_t DiskCache_FindIdByName(const char* name, int cache, uint32_t kind) {
  const std::lock_guard<std::recursive_mutex> guard(s_lock);
  if (!Valid(cache) || !name || DiskCache_IsStartupDisabled()) return 0;
  const DiskCacheToc& toc = s_toc[cache];
  for (int i = 0; i < toc.entryCount; ++i) {
    const DiskCacheEntry& entry = toc.entries[i];
    // Pending entries are passed over. When several entries share the name and kind, the first in
    // the table wins, which is the oldest.
    if (entry.kind == kind && !entry.pending && strcmp(entry.name, name) == 0) return entry.id;
  }
  return 0;
}

bool DiskCache_GetEntry(int cache, uint64_t id, uint32_t kind, DiskCacheEntry* out) {
  const std::lock_guard<std::recursive_mutex> guard(s_lock);
  if (!Valid(cache)) return false;
  const DiskCacheEntry* entry = Find(cache, id, kind);
  if (!entry) return false;
  // Copied under the lock, because a pointer into the table could go stale with the next Compact.
  // A null `out` just asks whether the entry exists.
  if (out) *out = *entry;
  return true;
}

bool DiskCache_DigestMatches(int cache, uint64_t id, uint32_t kind, const uint8_t* digest) {
  const std::lock_guard<std::recursive_mutex> guard(s_lock);
  if (!Valid(cache) || !digest) return false;
  const DiskCacheEntry* entry = Find(cache, id, kind);
  // DiskCache_FinishEntry is what stores a digest. Until then the field holds the zeros from
  // Place, and it keeps them in entries written whole by DiskCache_WriteEntry.
  return entry && memcmp(entry->digest, digest, DISKCACHE_DIGEST_SIZE) == 0;
}

int DiskCache_ListEntriesByKind(int cache, uint32_t kindMask, DiskCacheEntry* out, int capacity) {
  const std::lock_guard<std::recursive_mutex> guard(s_lock);
  if (!Valid(cache)) return 0;
  int count = 0;
  const DiskCacheToc& toc = s_toc[cache];
  for (int i = 0; i < toc.entryCount && count < capacity; ++i) {
    // Kinds are matched as bits, so one mask can ask for several. Entries with id 0 are left out,
    // and the list stops at `capacity` without a sign that more would follow.
    if (toc.entries[i].id && (toc.entries[i].kind & kindMask)) out[count++] = toc.entries[i];
  }
  return count;
}

bool DiskCache_WriteEntry(int cache, uint64_t id, uint32_t kind, const char* name, int nameLength, uint64_t tag,
                          uint32_t stamp1, uint32_t stamp2, bool pending, uint32_t size, const void* data) {
  const std::lock_guard<std::recursive_mutex> guard(s_lock);
  if (!Valid(cache) || IsOff()) return false;
  // An entry under the same id and kind is replaced. Since it was just found, a false removal
  // means the table could not be written, and then the whole cache is emptied.
  if (Find(cache, id, kind) && !DiskCache_RemoveEntry(cache, id, kind)) DiskCache_Reset(cache);
  // Stands after the removal, so a call with size 0 deletes the old entry and returns false.
  if (size == 0) return false;
  if (!Place(cache, id, kind, name, nameLength, tag, stamp1, stamp2, pending, size)) return false;
  // Here `data` is ignored and nothing goes to disk: the blocks are merely reserved, and the
  // record is saved with the next table write.
  if (pending) {
    StartRunning(cache, id, kind);
    return true;
  }
  DiskCacheEntry* entry = Find(cache, id, kind);
  if (!entry || !data || entry->size != size || static_cast<uint32_t>(CountBits(entry->blocks)) != BlocksFor(size)) {
    return false;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  uint32_t done = 0;
  for (int b = 0; b < DISKCACHE_BLOCK_COUNT && done < size; ++b) {
    if (!TestBit(entry->blocks, b)) continue;
    const uint32_t length = size - done < DISKCACHE_BLOCK_SIZE ? size - done : DISKCACHE_BLOCK_SIZE;
    if (WriteAt(cache, b, 0, bytes + done, length) != static_cast<int>(length)) return false;
    // The checksum of the bytes that went out: reading them back would give the same.
    s_toc[cache].blockCrc[b] = Crc(bytes + done, length);
    s_toc[cache].blockLen[b] = length;
    done += length;
  }
  return DiskCache_WriteToc(cache);
}

// The result may be less than `length`; the caller can go on from `offset` plus that count.
// Checksums change in memory, and DiskCache_FinishEntry writes the table.
uint32_t DiskCache_WriteRange(int cache, uint64_t id, uint32_t kind, uint32_t offset, uint32_t length,
                              const void* data) {
  const std::lock_guard<std::recursive_mutex> guard(s_lock);
  if (!Valid(cache) || !data) return 0;
  DiskCacheEntry* entry = Find(cache, id, kind);
  if (!entry) return 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  uint32_t written = 0;
  // The head, up to the end of its block: its checksum waits for the finish.
  const uint32_t within = offset % DISKCACHE_BLOCK_SIZE;
  // Offset 130000 with length 5000 leaves 1072 bytes of room in block 0; the loop below then
  // writes the other 3928 from the start of block 1.
  if (within && length) {
    const int block = NthBlock(*entry, offset / DISKCACHE_BLOCK_SIZE);
    if (block < 0) return 0;
    const uint32_t room = DISKCACHE_BLOCK_SIZE - within;
    const uint32_t piece = length < room ? length : room;
    const int put = WriteAt(cache, block, within, bytes, piece);
    written += static_cast<uint32_t>(put);
    FeedRunning(cache, *entry, offset, bytes, written);
    // A short head must stop here: the loop writes from the start of a block and needs offset +
    // written to fall on a block boundary.
    if (static_cast<uint32_t>(put) != piece) return written;
  }
  while (written < length) {
    const uint32_t at = offset + written;
    const int block = NthBlock(*entry, at / DISKCACHE_BLOCK_SIZE);
    if (block < 0) break;
    const uint32_t piece = length - written < DISKCACHE_BLOCK_SIZE ? length - written : DISKCACHE_BLOCK_SIZE;
    const int put = WriteAt(cache, block, 0, bytes + written, piece);
    if (put <= 0) break;
    // The checksum of the bytes that went out: reading them back would give the same.
    const uint32_t crc = Crc(bytes + written, static_cast<uint32_t>(put));
    s_toc[cache].blockCrc[block] = crc;
    // A chunk that ends inside the block records just its own length; the finish replaces it with
    // the block's full one.
    s_toc[cache].blockLen[block] = static_cast<uint32_t>(put);
    FeedRunning(cache, *entry, at, bytes + written, static_cast<uint32_t>(put), &crc);
    written += static_cast<uint32_t>(put);
    // A short write leaves the block's rest unwritten: the caller sees the count.
    if (static_cast<uint32_t>(put) != piece) break;
  }
  return written;
}

namespace {

// Every block's checksum and the digest from what the writes handed over, in order.
bool FinishFromRunning(int cache, DiskCacheEntry& entry, DiskCacheRunningDigest& run) {
  // Checksums kept by the entry's block index move to the data file's block numbers. The last
  // block is recorded with what remains: 300000 bytes give 131072, 131072 and 37856.
  uint32_t remaining = entry.size;
  for (uint32_t k = 0; remaining; ++k) {
    const int block = NthBlock(entry, k);
    if (block < 0) return false;
    const uint32_t length = remaining < DISKCACHE_BLOCK_SIZE ? remaining : DISKCACHE_BLOCK_SIZE;
    s_toc[cache].blockCrc[block] = run.blockCrc[k];
    s_toc[cache].blockLen[block] = length;
    remaining -= length;
  }
  unsigned int digestLength = 0;
  return EVP_DigestFinal_ex(run.sha, entry.digest, &digestLength) == 1 && digestLength == DISKCACHE_DIGEST_SIZE;
}

// The same from the data on disk, for entries not written front to back.
bool FinishFromDisk(int cache, DiskCacheEntry& entry) {
  CachedContentCrypto* crypto = CachedContentCrypto_Get();
  if (!crypto->BeginHash()) return false;
  uint32_t remaining = entry.size;
  for (uint32_t k = 0; remaining; ++k) {
    const int block = NthBlock(entry, k);
    const uint32_t length = remaining < DISKCACHE_BLOCK_SIZE ? remaining : DISKCACHE_BLOCK_SIZE;
    if (block < 0 || !RefreshBlockCrc(cache, block, length)) {
      // A hash once begun is ended on failure too; the throwaway buffer keeps its result out of
      // entry.digest.
      uint8_t discard[DISKCACHE_DIGEST_SIZE];
      crypto->EndHash(discard);
      return false;
    }
    crypto->UpdateHash(s_scratch, length);
    remaining -= length;
  }
  return crypto->EndHash(entry.digest);
}

}  // namespace

bool DiskCache_FinishEntry(int cache, uint64_t id, uint32_t kind, uint32_t size) {
  const std::lock_guard<std::recursive_mutex> guard(s_lock);
  if (!Valid(cache)) return false;
  DiskCacheEntry* entry = Find(cache, id, kind);
  // The final size may differ from the reserved one if it needs as many blocks: 300000 bytes
  // reserve 3, so any size from 262145 to 393216 can be finished.
  if (!entry || size == 0 || static_cast<uint32_t>(CountBits(entry->blocks)) != BlocksFor(size)) return false;
  entry->size = size;
  ForgetScratch();
  DiskCacheRunningDigest* run = FindRunning(cache, id, kind);
  // The running state serves when it has taken in exactly `size` bytes from offset 0; in other
  // cases the data is read back.
  const bool done = run && run->next == size ? FinishFromRunning(cache, *entry, *run) : FinishFromDisk(cache, *entry);
  // Dropped on success and failure alike, as finalising uses the hash up. After a failure the
  // entry stays pending, and another attempt reads from disk.
  DropRunning(run);
  if (!done) return false;
  // Only complete data makes the entry visible.
  entry->pending = 0;
  return DiskCache_WriteToc(cache);
}

bool DiskCache_ReadEntry(int cache, uint64_t id, uint32_t kind, uint32_t size, void* out) {
  const std::lock_guard<std::recursive_mutex> guard(s_lock);
  if (!Valid(cache) || IsOff() || !out) return false;
  const DiskCacheEntry* entry = Find(cache, id, kind);
  if (!entry) return false;
  // A size other than the stored one skips the loop and counts as a failure, so the entry is
  // removed below.
  bool ok = entry->size == size && static_cast<uint32_t>(CountBits(entry->blocks)) == BlocksFor(size);
  uint8_t* bytes = static_cast<uint8_t*>(out);
  uint32_t done = 0;
  for (int b = 0; ok && b < DISKCACHE_BLOCK_COUNT && done < size; ++b) {
    if (!TestBit(entry->blocks, b)) continue;
    const uint32_t length = size - done < DISKCACHE_BLOCK_SIZE ? size - done : DISKCACHE_BLOCK_SIZE;
    // Bytes land in the caller's buffer before they are checked, so `out` may be partly filled
    // when the result is false.
    ok = ReadAt(cache, b, 0, bytes + done, length) == static_cast<int>(length) &&
         BlockMatches(cache, b, bytes + done, length);
    done += length;
  }
  if (!ok && !DiskCache_RemoveEntry(cache, id, kind)) DiskCache_Reset(cache);
  return ok;
}

// A range running past the entry's end is cut there and can still return true. False may come with
// some bytes delivered, and *bytesRead then tells how many.
bool DiskCache_ReadRange(int cache, uint64_t id, uint32_t kind, uint32_t offset, uint32_t length, void* out,
                         uint32_t* bytesRead, bool checkFirstBlock) {
  const std::lock_guard<std::recursive_mutex> guard(s_lock);
  if (bytesRead) *bytesRead = 0;
  if (!Valid(cache) || !out) return false;
  const DiskCacheEntry* entry = Find(cache, id, kind);
  if (!entry) return false;
  // Summed in 64 bits, because offset + length could pass 4294967295 and wrap to a small end.
  uint64_t end = static_cast<uint64_t>(offset) + length;
  if (end > entry->size) end = entry->size;
  // Covers length 0 and an offset at or past the end. Beyond this line offset is below
  // entry->size, so the subtraction for `want` cannot wrap.
  if (end <= offset) return false;
  length = static_cast<uint32_t>(end - offset);
  uint8_t* bytes = static_cast<uint8_t*>(out);
  const uint32_t within = offset % DISKCACHE_BLOCK_SIZE;
  const uint32_t k = offset / DISKCACHE_BLOCK_SIZE;
  const int first = NthBlock(*entry, k);
  if (first < 0) return false;
  // The entry's bytes in that block, whole.
  const uint32_t want = entry->size - k * DISKCACHE_BLOCK_SIZE < DISKCACHE_BLOCK_SIZE
                            ? entry->size - k * DISKCACHE_BLOCK_SIZE
                            : DISKCACHE_BLOCK_SIZE;
  DiskCacheScratchBlock& held = s_scratchHolds;
  // The block is read from its start even when the range begins inside it, since its checksum
  // covers it from there. `want` is part of the match because a new entry size can change how much
  // of the block counts.
  if (!held.valid || held.cache != cache || held.block != first || held.want != want) {
    const int read = ReadAt(cache, first, 0, s_scratch, want);
    held = {read > 0, false, cache, first, want, read > 0 ? static_cast<uint32_t>(read) : 0};
  }
  const uint32_t got = held.valid ? held.got : 0;
  if (got <= within) return false;
  if (checkFirstBlock && !held.checked) {
    if (got != s_toc[cache].blockLen[first] || Crc(s_scratch, got) != s_toc[cache].blockCrc[first]) return false;
    held.checked = true;
  }
  uint32_t delivered = got - within;
  if (delivered > length) delivered = length;
  memcpy(bytes, s_scratch + within, delivered);
  // These bytes go straight to `out`, past the scratch buffer; checkFirstBlock does not reach
  // them.
  while (delivered < length) {
    // A short read leaves the next byte inside a block: it is read from its own place.
    const uint32_t at = offset + delivered;
    const uint32_t in = at % DISKCACHE_BLOCK_SIZE;
    const int block = NthBlock(*entry, at / DISKCACHE_BLOCK_SIZE);
    const uint32_t room = DISKCACHE_BLOCK_SIZE - in;
    const uint32_t piece = length - delivered < room ? length - delivered : room;
    const int read = block < 0 ? 0 : ReadAt(cache, block, in, bytes + delivered, piece);
    if (read <= 0) {
      if (bytesRead) *bytesRead = delivered;
      return false;
    }
    delivered += static_cast<uint32_t>(read);
  }
  if (bytesRead) *bytesRead = delivered;
  return true;
}

// Works in memory; the new kind is saved with the next table write. newKind must be one KnownKind
// accepts: 0 would make Compact drop the record, and an unlisted kind would get the table emptied
// at the next load.
bool DiskCache_SetKind(int cache, uint64_t id, uint32_t kind, uint32_t newKind) {
  const std::lock_guard<std::recursive_mutex> guard(s_lock);
  if (!Valid(cache)) return false;
  DiskCacheEntry* entry = Find(cache, id, kind);
  if (!entry) return false;
  // The state is filed under the old kind and would not be found again; the finish reads the entry
  // back instead.
  DropRunning(FindRunning(cache, id, kind));
  entry->kind = newKind;
  return true;
}

// False means that there is no such entry or that the table write failed; in the second case the
// entry is already gone from memory.
bool DiskCache_RemoveEntry(int cache, uint64_t id, uint32_t kind) {
  const std::lock_guard<std::recursive_mutex> guard(s_lock);
  if (!Valid(cache)) return false;
  DiskCacheEntry* entry = Find(cache, id, kind);
  if (!entry) return false;
  ReleaseBlocks(s_toc[cache], *entry);
  Compact(s_toc[cache]);
  return DiskCache_WriteToc(cache);
}

void DiskCache_Reset(int cache) {
  const std::lock_guard<std::recursive_mutex> guard(s_lock);
  if (!Valid(cache)) return;
  DiskCache_ResetToc(cache);
  DiskCache_WriteToc(cache);
}

// Clears the start counter and both flags along with the entries, in memory alone. The data file
// is not touched: its blocks merely count as free.
void DiskCache_ResetToc(int table) {
  const std::lock_guard<std::recursive_mutex> guard(s_lock);
  if (!Valid(table)) return;
  DropRunningOfCache(table);
  ForgetScratch();
  memset(&s_toc[table], 0, sizeof(s_toc[table]));
  s_toc[table].version = DISKCACHE_TOC_VERSION;
}

bool DiskCache_WriteToc(int table) {
  const std::lock_guard<std::recursive_mutex> guard(s_lock);
  if (!Valid(table)) return false;
  DiskCacheToc& toc = s_toc[table];
  toc.crc = Crc(reinterpret_cast<const uint8_t*>(&toc) + 4, DISKCACHE_TOC_SIZE - 4);
  const int h = s_tocFile[table];
  if (!h || FS_Seek(h, 0, FS_SEEK_SET) != 0) return false;
  const int put = FS_WriteToHandle(&toc, DISKCACHE_TOC_SIZE, h);
  FS_Flush(h);
  return put == DISKCACHE_TOC_SIZE;
}

int DiskCache_GetStartCounter(int table) {
  const std::lock_guard<std::recursive_mutex> guard(s_lock);
  return Valid(table) ? s_toc[table].startupCount : 0;
}

void DiskCache_SetStartCounter(int table, int count) {
  const std::lock_guard<std::recursive_mutex> guard(s_lock);
  if (!Valid(table)) return;
  // Held to the 16-bit field: -3 is stored as 0 and 70000 as 65535.
  s_toc[table].startupCount = static_cast<uint16_t>(count < 0 ? 0 : (count > UINT16_MAX ? UINT16_MAX : count));
  DiskCache_WriteToc(table);
}

void DiskCache_ResetStartCounter(bool clear) {
  const std::lock_guard<std::recursive_mutex> guard(s_lock);
  if (clear) {
    DiskCache_Reset(0);
    DiskCache_Reset(1);
  }
  DiskCache_ClearStartupCount(false);
}

void DiskCache_ClearStartupCount(bool clearFlag) {
  const std::lock_guard<std::recursive_mutex> guard(s_lock);
  s_toc[DISKCACHE_PATCH].startupCount = 0;
  if (clearFlag) s_toc[DISKCACHE_PATCH].startupDisabled = 0;
  DiskCache_WriteToc(DISKCACHE_PATCH);
}

bool DiskCache_IsStartupDisabled() {
  const std::lock_guard<std::recursive_mutex> guard(s_lock);
  return s_toc[DISKCACHE_PATCH].startupDisabled != 0;
}

// DiskCache_FindIdByName answers 0 from here on, and the next load of the patch table empties it.
void DiskCache_DisableStartup() {
  const std::lock_guard<std::recursive_mutex> guard(s_lock);
  s_toc[DISKCACHE_PATCH].startupDisabled = 1;
  DiskCache_WriteToc(DISKCACHE_PATCH);
}

bool DiskCache_GetPatchingDisabled() {
  const std::lock_guard<std::recursive_mutex> guard(s_lock);
  return s_toc[DISKCACHE_PATCH].patchingDisabled != 0;
}

// Entries stay in the table until it is next loaded; CheckLoadedToc then empties it and keeps the
// switch.
void DiskCache_SetPatchingDisabled(bool disabled) {
  const std::lock_guard<std::recursive_mutex> guard(s_lock);
  s_toc[DISKCACHE_PATCH].patchingDisabled = disabled ? 1 : 0;
  DiskCache_WriteToc(DISKCACHE_PATCH);
}

int DiskCache_CountStartup() {
  const std::lock_guard<std::recursive_mutex> guard(s_lock);
  const int count = s_toc[DISKCACHE_PATCH].startupCount + 1;
  // The call that would reach the limit empties both caches instead, which also sets the counter
  // back to 0.
  if (count >= DISKCACHE_STARTUP_LIMIT) {
    DiskCache_Reset(DISKCACHE_PATCH);
    DiskCache_Reset(DISKCACHE_GENERAL);
    return 0;
  }
  s_toc[DISKCACHE_PATCH].startupCount = static_cast<uint16_t>(count);
  // Saved at once, so the count carries over to the next start unless something clears it first.
  DiskCache_WriteToc(DISKCACHE_PATCH);
  return count;
}

bool DiskCache_AdoptTocForTest(int table, const void* bytes, size_t size) {
  const std::lock_guard<std::recursive_mutex> guard(s_lock);
  if (!Valid(table)) return false;
  DropRunningOfCache(table);
  ForgetScratch();
  memset(&s_toc[table], 0, sizeof(s_toc[table]));
  memcpy(&s_toc[table], bytes, size < sizeof(DiskCacheToc) ? size : sizeof(DiskCacheToc));
  // A short image was padded with zeros and a long one cut; either way the size marks it bad and
  // the table is emptied.
  return CheckLoadedToc(table, size != sizeof(DiskCacheToc));
}

// Points at the live table, not a copy: later calls change what it shows, and the lock is released
// on return.
const uint8_t* DiskCache_GetTocForTest(int table) {
  const std::lock_guard<std::recursive_mutex> guard(s_lock);
  return Valid(table) ? reinterpret_cast<const uint8_t*>(&s_toc[table]) : nullptr;
}
