#include "zonetool_list.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/files/db_filesys.h"
#include "core/memory/vmem.h"
#include "core/platform/com_error.h"
#include "database/db_assettypes.h"
#include "database/db_local.h"
#include "database/db_registry.h"
#include "database/db_thread.h"
#include "database/db_zonelist.h"
#include "database/zone/db_zone.h"

namespace {

constexpr uint16_t LIST_ZONE = 1;

// The zone file, and the files beside it that it names (the image packs of its streamed
// images), as the back-end's files.
class ListFileSys final : public DB_FileSysInterface {
 public:
  ListFileSys(std::string folder, std::string zoneFile, const uint8_t* data, size_t size)
      : folder_(std::move(folder)), zoneFile_(std::move(zoneFile)), data_(data), size_(size) {}

  DBFile* OpenFile(int, const char* name) override {
    Open& file = files_.emplace_back();
    if (zoneFile_ == name) {
      file.bytes.assign(data_, data_ + size_);
    } else {
      std::ifstream in(folder_ + name, std::ios::binary);
      if (!in) {
        files_.pop_back();
        return nullptr;
      }
      file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return reinterpret_cast<DBFile*>(&file);
  }
  int BeginRead(DBFile* handle, uint64_t offset, uint64_t size, void* buffer) override {
    Open* file = reinterpret_cast<Open*>(handle);
    if (offset >= file->bytes.size()) {
      file->last = 0;
      return DB_READ_EOF;
    }
    file->last = size < file->bytes.size() - offset ? size : file->bytes.size() - offset;
    memcpy(buffer, file->bytes.data() + offset, file->last);
    return DB_READ_OK;
  }
  int WaitRead(DBFile* handle, uint64_t* bytesRead) override {
    if (bytesRead) *bytesRead = reinterpret_cast<Open*>(handle)->last;
    return DB_READ_OK;
  }
  uint64_t GetFileSize(DBFile* handle) override { return reinterpret_cast<Open*>(handle)->bytes.size(); }
  void CloseFile(DBFile*) override {}
  bool FileExists(int, const char* name) override {
    return zoneFile_ == name || std::ifstream(folder_ + name).good();
  }

 private:
  struct Open {
    std::vector<uint8_t> bytes;
    uint64_t last = 0;
  };
  std::string folder_;
  std::string zoneFile_;
  const uint8_t* data_;
  size_t size_;
  std::deque<Open> files_;
};

// Entries that the registry holds: those in the hash buckets and behind them as overrides. An
// entry that registration gave back (a duplicate) keeps its zone index on the free list.
std::vector<bool> LiveEntries() {
  std::vector<bool> live(XASSET_ENTRY_POOL_SIZE, false);
  for (uint32_t bucket = 0; bucket < XASSET_BUCKET_COUNT; bucket++) {
    for (uint32_t i = DB_GetBucketHead(bucket); i != 0; i = DB_GetXAssetEntry(i)->nextHash) {
      for (uint32_t o = i; o != 0; o = DB_GetXAssetEntry(o)->nextOverride) live[o] = true;
    }
  }
  return live;
}

// Entries are handed out in index order, so this is the order the zone registered them in.
void PrintZoneAssets(uint16_t zoneIndex) {
  const std::vector<bool> live = LiveEntries();
  for (uint32_t i = 1; i < XASSET_ENTRY_POOL_SIZE; i++) {
    XAssetEntry* entry = DB_GetXAssetEntry(i);
    if (!live[i] || entry->zoneIndex != zoneIndex || !entry->asset.header) continue;
    printf("%s %s\n", DB_GetXAssetTypeName(entry->asset.type), DB_GetXAssetName(&entry->asset));
  }
}

uint32_t HeaderVersion(const uint8_t* file, size_t size) {
  uint32_t version = 0;
  if (size >= 12) memcpy(&version, file + 8, 4);
  return version;
}

}  // namespace

int ZoneTool_List(const char* path, const char* zoneName, const uint8_t* file, size_t size) {
  if (size < 8 || (memcmp(file, ZONE_MAGIC_SIGNED, 8) != 0 && memcmp(file, ZONE_MAGIC_UNSIGNED, 8) != 0)) {
    fprintf(stderr, "zonetool: %s: not a zone file\n", path);
    return 1;
  }
  const bool isSigned = memcmp(file, ZONE_MAGIC_SIGNED, 8) == 0;
  // The reader skips an unsigned zone of another version without a word.
  if (!isSigned && HeaderVersion(file, size) != ZONE_VERSION) {
    fprintf(stderr, "zonetool: %s: zone version %u, this engine reads %u\n", path, HeaderVersion(file, size),
            ZONE_VERSION);
    return 1;
  }
  VMem_Init();
  DB_InitThread();
  // The zone is read on this thread into a slot set up as the database thread sets up its
  // zones, so that a refused file ends as an error here. A signed file comes through the
  // back-end, as the engine reads zone files; the reader takes unsigned payloads only from
  // zones held in memory.
  const std::string fileName = std::string(zoneName) + ".ff";
  const char* slash = strrchr(path, '/');
  ListFileSys fileSys(slash ? std::string(path, slash + 1) : std::string(), fileName, file, size);
  DB_ActiveFileSys = &fileSys;
  ZoneRecord* zone = &g_dbLoad.zones[LIST_ZONE];
  *zone = ZoneRecord{};
  snprintf(zone->name, sizeof(zone->name), "%s", zoneName);
  if (isSigned) {
    zone->fileHandle = fileSys.OpenFile(0, fileName.c_str());
  } else {
    zone->data = file;
    zone->dataSize = size;
  }
  g_dbLoad.loadedList[g_dbLoad.loadedCount++] = LIST_ZONE;
  g_dbLoad.currentZone = LIST_ZONE;
  VMem_BeginScope(zone->name, 0);
  try {
    ComErrorJumpPoint point;
    DB_ReadZoneFile(&zone->memory, zone, zone->signature, false);
  } catch (const ComErrorJump&) {
    fprintf(stderr, "zonetool: %s: %s\n", path, Com_GetErrorText());
    Com_ResetErrorState();
    return 1;
  }
  g_dbLoad.currentZone = 0;
  PrintZoneAssets(LIST_ZONE);
  return 0;
}
