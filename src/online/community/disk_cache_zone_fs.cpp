/*
 * Layers a zone file system over another one, serving zones from the patch cache when a checked
 * copy exists and passing everything else down. OpenFile hands out a pointer to a slot in s_files,
 * and the later calls use Own to tell such a handle from one of the lower layer. Reads finish
 * inside BeginRead; WaitRead only reports the result stored in the slot.
 */
#include "online/community/disk_cache_zone_fs.h"

#include <cstdio>
#include <cstring>

#include "online/community/disk_cache.h"
#include "platform/terminal.h"

namespace {

// Handed out as DBFile pointers; any other pointer belongs to the back-end below.
struct CachedZoneFile {
  uint64_t id;
  uint32_t size;
  bool used;
  int lastResult;
  uint64_t lastRead;
};

CachedZoneFile s_files[DISKCACHE_ZONE_FILE_COUNT];

// Compares addresses without dereferencing the handle, so a pointer from the lower layer is never
// read as a slot.
CachedZoneFile* Own(DBFile* handle) {
  for (CachedZoneFile& file : s_files) {
    if (reinterpret_cast<DBFile*>(&file) == handle) return &file;
  }
  return nullptr;
}

// Every block is checked before the zone is used: a damaged download falls back to the disk
// copy instead of stopping the load half-way.
bool EntryIsSound(uint64_t id, uint32_t size) {
  // Static because a block of 128 KB is large for a stack; calls therefore share it and must not
  // overlap.
  static uint8_t s_span[DISKCACHE_BLOCK_SIZE];
  // The last step may ask for more than is left, which the cache cuts at the entry's size. Size 0
  // reads nothing and counts as sound.
  for (uint32_t offset = 0; offset < size; offset += DISKCACHE_BLOCK_SIZE) {
    uint32_t got = 0;
    if (!DiskCache_ReadRange(DISKCACHE_PATCH, id, DCKIND_LIVE, offset, DISKCACHE_BLOCK_SIZE, s_span, &got, true)) {
      return false;
    }
  }
  return true;
}

class DiskCacheZoneFS final : public DB_FileSysInterface {
 public:
  DB_FileSysInterface* lower = nullptr;

  DBFile* OpenFile(int pathKind, const char* name) override {
    if (pathKind == DB_PATH_ZONE || pathKind == DB_PATH_ZONE_LOCALIZED) {
      if (DBFile* file = OpenCached(name)) return file;
    }
    return lower ? lower->OpenFile(pathKind, name) : nullptr;
  }

  int BeginRead(DBFile* handle, uint64_t offset, uint64_t size, void* buffer) override {
    CachedZoneFile* file = Own(handle);
    if (!file) return lower->BeginRead(handle, offset, size, buffer);
    file->lastRead = 0;
    // Only a read that starts at or past the end is EOF; one that crosses the end succeeds with a
    // shorter count.
    if (size && offset >= file->size) return file->lastResult = DB_READ_EOF;
    // Read in block spans, each span's block checked.
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < size && offset + done < file->size) {
      const uint64_t at = offset + done;
      // The cache checks only the first block of a range, so no span may cross a block border.
      // Offset 131000 with size 1000 gives a span of 72 bytes up to 131072, then one of 928.
      uint64_t span = DISKCACHE_BLOCK_SIZE - at % DISKCACHE_BLOCK_SIZE;
      if (span > size - done) span = size - done;
      uint32_t got = 0;
      if (!DiskCache_ReadRange(DISKCACHE_PATCH, file->id, DCKIND_LIVE, static_cast<uint32_t>(at),
                               static_cast<uint32_t>(span), out + done, &got, true) ||
          got == 0) {
        return file->lastResult = DB_READ_ERROR;
      }
      done += got;
    }
    file->lastRead = done;
    return file->lastResult = DB_READ_OK;
  }

  int WaitRead(DBFile* handle, uint64_t* bytesRead) override {
    CachedZoneFile* file = Own(handle);
    if (!file) return lower->WaitRead(handle, bytesRead);
    // Nothing is pending here, so repeated calls give the same answer until the next BeginRead. A
    // failed read reports 0 bytes, since lastRead is set only on success.
    if (bytesRead) *bytesRead = file->lastResult == DB_READ_OK ? file->lastRead : 0;
    return file->lastResult;
  }

  uint64_t GetFileSize(DBFile* handle) override {
    CachedZoneFile* file = Own(handle);
    return file ? file->size : lower->GetFileSize(handle);
  }

  void CloseFile(DBFile* handle) override {
    if (CachedZoneFile* file = Own(handle)) {
      *file = CachedZoneFile{};
      return;
    }
    lower->CloseFile(handle);
  }

  bool FileExists(int pathKind, const char* name) override {
    // Looks up the name only; the blocks are checked when the zone is opened.
    if ((pathKind == DB_PATH_ZONE || pathKind == DB_PATH_ZONE_LOCALIZED) &&
        DiskCache_FindIdByName(name, DISKCACHE_PATCH, DCKIND_LIVE)) {
      return true;
    }
    return lower && lower->FileExists(pathKind, name);
  }

 private:
  static DBFile* OpenCached(const char* name) {
    const uint64_t id = DiskCache_FindIdByName(name, DISKCACHE_PATCH, DCKIND_LIVE);
    if (!id) return nullptr;
    DiskCacheEntry entry;
    if (!DiskCache_GetEntry(DISKCACHE_PATCH, id, DCKIND_LIVE, &entry)) return nullptr;
    if (!EntryIsSound(id, entry.size)) {
      // The copy came from the network: drop it and read the shipped one.
      Plat_ErrorPrintf("dcache Read error of file '%s'\n", name);
      DiskCache_RemoveEntry(DISKCACHE_PATCH, id, DCKIND_LIVE);
      return nullptr;
    }
    for (CachedZoneFile& file : s_files) {
      if (file.used) continue;
      file = CachedZoneFile{id, entry.size, true, DB_READ_OK, 0};
      return reinterpret_cast<DBFile*>(&file);
    }
    // With all slots in use the cached copy stays in place and OpenFile turns to the lower layer.
    return nullptr;
  }
};

DiskCacheZoneFS s_zoneFs;

}  // namespace

DB_FileSysInterface* DiskCache_ZoneFileSysOver(DB_FileSysInterface* lower) {
  s_zoneFs.lower = lower;
  return &s_zoneFs;
}

void DiskCache_InstallZoneFileSys() {
  // Without this test a second call would make the layer its own lower one, and a zone not in the
  // cache would recurse without end.
  if (DB_ActiveFileSys == &s_zoneFs) return;
  DB_ActiveFileSys = DiskCache_ZoneFileSysOver(DB_ActiveFileSys);
}
