// A disk-cache table of contents as a damaged or forged file may hold it: the bytes become the
// entry records (with a valid checksum, so the record checks are reached), and every table that
// is adopted keeps lookups, placing and removing inside its pools.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "online/community/disk_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  static std::vector<uint8_t> toc(DISKCACHE_TOC_SIZE);
  std::fill(toc.begin(), toc.end(), 0);
  DiskCacheToc* table = reinterpret_cast<DiskCacheToc*>(toc.data());
  table->version = DISKCACHE_TOC_VERSION;
  const size_t records = size - 4 < sizeof(table->entries) ? size - 4 : sizeof(table->entries);
  memcpy(table->entries, data + 4, records);
  int32_t count;
  memcpy(&count, data, 4);
  table->entryCount = count % 600;
  // Mostly the used blocks agree with the records, so that sound tables come through.
  if (!(data[0] & 1)) {
    for (const DiskCacheEntry& entry : table->entries) {
      for (size_t k = 0; k < sizeof(table->usedBlocks); ++k) table->usedBlocks[k] |= entry.blocks[k];
    }
  }
  table->crc = static_cast<uint32_t>(crc32(0L, toc.data() + 4, DISKCACHE_TOC_SIZE - 4));
  const int cache = data[1] & 1;
  if (!DiskCache_AdoptTocForTest(cache, toc.data(), toc.size())) return 0;

  const DiskCacheEntry& first = table->entries[0];
  DiskCache_FindIdByName(first.name, cache, first.kind);
  static DiskCacheEntry list[DISKCACHE_MAX_ENTRIES];
  DiskCache_ListEntriesByKind(cache, 0xFFFFFFFFu, list, DISKCACHE_MAX_ENTRIES);
  uint8_t buffer[64];
  uint32_t got = 0;
  DiskCache_ReadRange(cache, first.id, first.kind, data[2], sizeof(buffer), buffer, &got, true);
  DiskCache_WriteEntry(cache, 0xF00D, DCKIND_LIVE, "fuzz", 4, 0, 0, 0, true, static_cast<uint32_t>(count) & 0x3FFFFFFF,
                       nullptr);
  DiskCache_SetKind(cache, first.id, first.kind, DCKIND_DORMANT);
  DiskCache_RemoveEntry(cache, first.id, DCKIND_DORMANT);
  DiskCache_Reset(cache);
  return 0;
}
