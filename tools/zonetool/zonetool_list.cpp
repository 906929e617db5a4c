#include "zonetool_list.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/files/db_filesys.h"
#include "core/memory/vmem.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "database/db_assettypes.h"
#include "database/db_local.h"
#include "database/db_registry.h"
#include "database/db_thread.h"
#include "database/db_zonelist.h"
#include "database/zone/db_zone.h"

namespace {

// The one zone file, served to the database thread as the back-end's only file.
class ListFileSys final : public DB_FileSysInterface {
 public:
  ListFileSys(const char* path, const uint8_t* data, size_t size) : path_(path), data_(data), size_(size) {}

  DBFile* OpenFile(int, const char* name) override {
    return path_ == name ? reinterpret_cast<DBFile*>(&handle_) : nullptr;
  }
  int BeginRead(DBFile*, uint64_t offset, uint64_t size, void* buffer) override {
    if (offset >= size_) {
      last_ = 0;
      return DB_READ_EOF;
    }
    last_ = size < size_ - offset ? size : size_ - offset;
    memcpy(buffer, data_ + offset, last_);
    return DB_READ_OK;
  }
  int WaitRead(DBFile*, uint64_t* bytesRead) override {
    if (bytesRead) *bytesRead = last_;
    return DB_READ_OK;
  }
  uint64_t GetFileSize(DBFile*) override { return size_; }
  void CloseFile(DBFile*) override {}
  bool FileExists(int, const char* name) override { return path_ == name; }

 private:
  std::string path_;
  const uint8_t* data_;
  size_t size_;
  uint64_t last_ = 0;
  char handle_ = 0;
};

uint16_t FindZoneIndex(const char* name) {
  for (uint32_t i = 1; i < DB_ZONE_SLOT_COUNT; i++) {
    const ZoneRecord* zone = DB_GetZoneRecord(i);
    if (zone && strcmp(zone->name, name) == 0) return static_cast<uint16_t>(i);
  }
  return 0;
}

// Entries are handed out in index order, so this is the order the zone registered them in.
void PrintZoneAssets(uint16_t zoneIndex) {
  for (uint32_t i = 1; i < XASSET_ENTRY_POOL_SIZE; i++) {
    XAssetEntry* entry = DB_GetXAssetEntry(i);
    if (entry->zoneIndex != zoneIndex || !entry->asset.header) continue;
    printf("%s %s\n", DB_GetXAssetTypeName(entry->asset.type), DB_GetXAssetName(&entry->asset));
  }
}

}  // namespace

int ZoneTool_List(const char* zoneName, const uint8_t* file, size_t size) {
  if (size < 8 || (memcmp(file, ZONE_MAGIC_SIGNED, 8) != 0 && memcmp(file, ZONE_MAGIC_UNSIGNED, 8) != 0)) {
    fprintf(stderr, "zonetool: not a zone file\n");
    return 1;
  }
  VMem_Init();
  DB_InitThread();
  const bool isSigned = memcmp(file, ZONE_MAGIC_SIGNED, 8) == 0;
  if (isSigned) {
    // A signed file is read as the engine reads every zone file: opened through the back-end
    // on the database thread.
    ListFileSys fileSys((std::string(zoneName) + ".ff").c_str(), file, size);
    DB_ActiveFileSys = &fileSys;
    // Flag 0x8 asks for the file alone, without language, patch or cache variants.
    const ZoneLoadRequest request = {zoneName, DB_ZONE_FLAG_LOAD_SCREEN, 0};
    DB_LoadZones(&request, 1, DB_LOAD_SYNC);
    DB_WaitForZoneLoads();
    DB_ActiveFileSys = nullptr;
  } else {
    // The reader takes unsigned payloads only from zones held in memory.
    // The database's own zone bookkeeping, as its thread sets it up for a zone.
    ZoneRecord* zone = &g_dbLoad.zones[1];
    *zone = ZoneRecord{};
    snprintf(zone->name, sizeof(zone->name), "%s", zoneName);
    zone->data = file;
    zone->dataSize = size;
    g_dbLoad.loadedList[g_dbLoad.loadedCount++] = 1;
    g_dbLoad.currentZone = 1;
    VMem_BeginScope(zone->name, 0);
    ComErrorJumpPoint point;
    DB_ReadZoneFile(&zone->memory, zone, zone->signature, false);
    g_dbLoad.currentZone = 0;
  }
  const uint16_t zoneIndex = FindZoneIndex(zoneName);
  if (!zoneIndex) {
    fprintf(stderr, "zonetool: the zone did not load\n");
    return 1;
  }
  PrintZoneAssets(zoneIndex);
  return 0;
}
