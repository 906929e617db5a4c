#pragma once
// A clean asset database for each test: the database thread is started once per program, and
// every fixture starts from empty pools, an empty registry and an empty zone list.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/files/db_filesys.h"
#include "core/memory/scratch.h"
#include "core/memory/vmem.h"
#include "core/platform/sys_thread.h"
#include "database/db_asslist.h"
#include "database/db_link.h"
#include "database/db_local.h"
#include "database/db_pools.h"
#include "database/db_progress.h"
#include "database/db_rawfile.h"
#include "database/db_stringtable.h"
#include "database/db_thread.h"
#include "database/db_registry.h"
#include "database/zone/db_zone.h"
#include "database/db_transient.h"
#include "database/db_transient_sync.h"
#include "database/load/db_records.h"
#include "database/zone/db_zone_reader.h"
#include "script/scr_stringlist.h"

// Asset names live as long as the zone that holds them; tests keep theirs here for good.
inline const char* KeepName(const std::string& name) {
  static std::mutex mutex;
  static std::set<std::string> names;
  std::lock_guard<std::mutex> lock(mutex);
  return names.insert(name).first->c_str();
}

// A header record of any type: zeroed bytes with the name pointer at the type's offset.
struct TestAsset {
  alignas(16) uint8_t bytes[XASSET_MAX_HEADER_SIZE];
  uint32_t type;

  TestAsset(uint32_t assetType, const char* name, uint8_t fill = 0) : type(assetType) {
    std::memset(bytes, 0, sizeof(bytes));
    // Bytes past the name pointers tell copies apart. The last byte is plain data in every
    // type's record; the bytes at 24 only where no record table reads them as a field.
    if (DB_GetXAssetTypeSize(type) > 32 && !DB_HasXAssetLoader(type)) std::memset(bytes + 24, fill, 8);
    bytes[DB_GetXAssetTypeSize(type) - 1] = fill;
    XAsset asset = {type, bytes};
    DB_SetXAssetName(&asset, name);
  }
  XAssetHeader header() { return bytes; }
};

inline uint8_t TestAssetFill(XAssetHeader header, uint32_t type) {
  return static_cast<uint8_t*>(header)[DB_GetXAssetTypeSize(type) - 1];
}

inline const char* TestAssetName(XAssetHeader header, uint32_t type) {
  XAsset asset = {type, header};
  return DB_GetXAssetName(&asset);
}

// Registers a copy as the loaders do and returns the header the slot received.
inline XAssetHeader TestRegister(uint32_t type, const char* name, uint8_t fill = 0) {
  TestAsset asset(type, name, fill);
  XAssetHeader slot = asset.header();
  DB_AddXAsset(type, &slot);
  return slot;
}

// Registers a raw file of the given bytes, compressed as the zones carry it; the bytes live for
// good, as asset names do.
inline XAssetHeader TestRegisterRawFile(const char* name, const std::string& bytes) {
  static std::mutex mutex;
  static std::vector<std::unique_ptr<std::vector<uint8_t>>> blobs;
  uLongf length = compressBound(static_cast<uLong>(bytes.size()));
  auto packed = std::make_unique<std::vector<uint8_t>>(length);
  EXPECT_EQ(compress(packed->data(), &length, reinterpret_cast<const Bytef*>(bytes.data()),
                     static_cast<uLong>(bytes.size())),
            Z_OK);
  RawFile file = {KeepName(name), static_cast<uint32_t>(length), static_cast<uint32_t>(bytes.size()),
                  reinterpret_cast<const char*>(packed->data())};
  {
    std::lock_guard<std::mutex> lock(mutex);
    blobs.push_back(std::move(packed));
  }
  XAssetHeader slot = &file;
  DB_AddXAsset(ASSET_TYPE_RAWFILE, &slot);
  return slot;
}

// Registers a string table built from comma-separated text (parsed on the calling thread,
// which must be the main thread); its memory lives for good.
inline XAssetHeader TestRegisterStringTable(const char* name, const std::string& csv) {
  StringTable* table = nullptr;
  // Blocks are kept reachable: a table registered again under its name replaces the older one.
  StringTable_ParseCsv(csv.c_str(), &table, KeepName(name), [](size_t size) -> void* {
    static std::mutex mutex;
    static std::vector<std::unique_ptr<uint8_t[]>> blocks;
    std::lock_guard<std::mutex> lock(mutex);
    blocks.push_back(std::make_unique<uint8_t[]>(size));
    return blocks.back().get();
  });
  XAssetHeader slot = table;
  DB_AddXAsset(ASSET_TYPE_STRINGTABLE, &slot);
  return slot;
}

// A back-end whose files are a set of names (each opened file is a distinct dummy handle);
// it records every name the database thread asked for.
class TestZoneFileSys final : public DB_FileSysInterface {
 public:
  std::mutex mutex;
  std::set<std::string> existing;
  bool everythingExists = false;
  std::vector<std::string> opened;
  int openCount = 0;
  char handles[512];

  DBFile* OpenFile(int, const char* name) override {
    std::lock_guard<std::mutex> lock(mutex);
    opened.emplace_back(name);
    if (!everythingExists && !existing.count(name)) return nullptr;
    return reinterpret_cast<DBFile*>(&handles[openCount++ % 512]);
  }
  int BeginRead(DBFile*, uint64_t, uint64_t, void*) override { return DB_READ_ERROR; }
  int WaitRead(DBFile*, uint64_t*) override { return DB_READ_ERROR; }
  uint64_t GetFileSize(DBFile*) override { return 0; }
  void CloseFile(DBFile*) override {}
  bool FileExists(int, const char* name) override { return existing.count(name) != 0; }

  std::vector<std::string> TakeOpened() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> out;
    out.swap(opened);
    return out;
  }
};

class DatabaseTest : public ::testing::Test {
 protected:
  TestZoneFileSys fileSys;
  DB_FileSysInterface* savedFileSys = nullptr;

  void SetUp() override {
    static bool started = false;
    if (!started) {
      started = true;
      Scratch_Init();
      DB_InitThread();
    } else if (!Sys_IsDatabaseThreadRunning()) {
      Sys_StartDatabaseThreadSlot(DB_Thread);
    }
    DB_WaitForZoneLoads();
    savedFileSys = DB_ActiveFileSys;
    DB_ActiveFileSys = &fileSys;
    ResetDatabase();
  }

  void TearDown() override {
    DB_WaitForZoneLoads();
    DB_SetZoneReaderHook(nullptr);
    ResetDatabase();
    DB_ActiveFileSys = savedFileSys;
  }

  // The thread ends with the group of cases: other cases of the program start threads of their
  // own in its slot.
  static void TearDownTestSuite() {
    DB_WaitForZoneLoads();
    Sys_StopDatabaseThreadSlot();
  }

  static void ResetDatabase() {
    for (ZoneRecord& zone : g_dbLoad.zones) zone = ZoneRecord{};
    g_dbLoad.loadedCount = 0;
    g_dbLoad.loadedZoneFlags = 0;
    g_dbLoad.currentZone = 0;
    g_dbLoad.zoneLoadMode = 0;
    g_dbLoad.transientOnly = 0;
    g_dbLoad.pendingCount = 0;
    DB_ResetLinkState();
    DB_ResetPoolsForVideoRestart();
    DB_ResetTransientAssetLists();
    // Zone loads open virtual-memory scopes; start every test with empty stacks, room enough in
    // the general region for the bundled common zone with its sounds and player animations, and for the first
    // zone's fonts.
    VMem_InitLayout({128 * VMEM_COMMIT_STEP, 4 * VMEM_COMMIT_STEP, 4 * VMEM_COMMIT_STEP, VMEM_COMMIT_STEP});
    DB_InitTransient();
    DB_InitTransientSync();
    DB_ResetLoadProgress();
    // Each test is a new session: its zones may be built with another compression.
    DB_ResetZoneCompression();
  }

  // A zone record the test registers into, as the database thread would have set it up.
  static uint16_t BeginZone(uint16_t index, const char* name, uint32_t flags) {
    ZoneRecord* zone = &g_dbLoad.zones[index];
    *zone = ZoneRecord{};
    std::snprintf(zone->name, sizeof(zone->name), "%s", name);
    zone->flags = flags;
    g_dbLoad.loadedList[g_dbLoad.loadedCount++] = index;
    g_dbLoad.currentZone = index;
    return index;
  }
};

// The database of a test whose fixture is another one (a lobby, a server): that fixture calls
// these from its own set-up and tear-down.
struct HeldDatabase : DatabaseTest {
  using DatabaseTest::SetUp;
  using DatabaseTest::TearDown;
  using DatabaseTest::TearDownTestSuite;
  void TestBody() override {}
};
