// A map's zone groups built by zonetool, loaded, replaced by another map's and unloaded whole.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/memory/vmem.h"
#include "core/platform/sys_thread.h"
#include "database/db_mapzones.h"
#include "online/platform/live_error.h"
#include "database/db_test_support.h"
#include "database/db_zone_files.h"
#include "database/zone/db_zone_reader.h"

namespace {

using zonefiles::FolderFileSys;
using zonefiles::ZoneFolder;

// What the registry and the memory stacks hold when nothing is loaded.
struct RegistryShape {
  uint32_t freeEntries;
  std::vector<int> freeHeaders;
  uint32_t scopes[VMEM_STACK_COUNT];
  int transientRecords;

  static RegistryShape Take() {
    RegistryShape shape;
    shape.freeEntries = DB_CountFreeXAssetEntries();
    for (uint32_t type = 0; type < ASSET_TYPE_COUNT; type++) {
      shape.freeHeaders.push_back(DB_IsRecordXAssetType(type) ? DB_CountFreePoolElements(type) : 0);
    }
    for (int s = 0; s < VMEM_STACK_COUNT; s++) shape.scopes[s] = VMem_GetRegion(VMEM_REGION_GENERAL)->stacks[s].scopeCount;
    shape.transientRecords = DB_GetTransientRecordCount();
    return shape;
  }
  bool operator==(const RegistryShape&) const = default;
};

std::vector<std::string> ListedZones() {
  std::vector<std::string> names;
  for (int i = 0; i < DB_GetLoadedZoneCount(); i++) names.push_back(DB_GetZoneRecord(DB_GetLoadedZoneIndex(i))->name);
  return names;
}

class DbMapZones : public DatabaseTest {
 protected:
  ZoneFolder folder;
  FolderFileSys folderFs{folder.dir};

  void SetUp() override {
    DatabaseTest::SetUp();
    // The map load parses the game-type list, which takes the main thread's parse sessions.
    static const bool mainThread = (Sys_InitMainThread(), true);
    (void)mainThread;
    // An online game: bots are not enabled unless a test enables them.
    Live_SetOnlineGame(true);
    VMem_InitLayout({64 * VMEM_MIB, VMEM_MIB, 64 * VMEM_MIB, VMEM_COMMIT_STEP});
    DB_ResetZoneCompression();
    DB_ActiveFileSys = &folderFs;
    // The engine's first zone with the defaults that unloaded assets fall back on.
    // The map load rebuilds the game-type list, which may not be empty.
    BuildZone("code_pre_gfx_mp", {"rawfile codescripts/$default", "stringtable mp/defaultStringTable.csv",
                                  "localize CGAME_UNKNOWN", "rawfile maps/mp/gametypes/_gametypes.txt"});
    BuildZone("eng_code_pre_gfx_mp", {});
    BuildZone("common_core_mp", {"stringtable mp/core.csv", "rawfile maps/mp/shared.gsc"});
    BuildZone("eng_common_core_mp", {"localize CORE_TEXT"});
    for (const char* map : {"mp_test", "mp_other"}) {
      const std::string name = map;
      BuildZone(name + "_path", {"rawfile maps/mp/" + name + "_path.gsc"});
      // The map brings the shared script again: the first registered copy stays.
      BuildZone(name, {"rawfile maps/mp/" + name + ".gsc", "rawfile maps/mp/shared.gsc"});
      BuildZone("eng_" + name, {"localize " + name + "_TEXT"});
    }
  }

  void TearDown() override {
    DB_WaitForZoneLoads();
    DB_UnloadAllZones();
    Live_SetOnlineGame(false);
    DatabaseTest::TearDown();
  }

  void BuildZone(const std::string& zone, const std::vector<std::string>& assets) {
    folder.WriteManifest(zone, assets);
    folder.Build(zone);
  }

  static void LoadPermanentZone() {
    const ZoneLoadRequest request = {"code_pre_gfx_mp", DB_ZONE_FLAG_PERMANENT, 0};
    DB_LoadZones(&request, 1, DB_LOAD_SYNC);
  }
};

TEST_F(DbMapZones, AMapWithoutBotsListsItsCommonZoneThenItsPathAndItself) {
  MapZoneList list;
  DB_BuildMapZoneList(&list, "mp_test");
  ASSERT_EQ(list.count, 3u);
  EXPECT_EQ(list.groupCount[0], 1u);
  EXPECT_EQ(list.groupCount[1], 0u);
  EXPECT_EQ(list.groupCount[2], 2u);
  const struct {
    const char* name;
    uint32_t flags;
    uint64_t size;
  } expected[] = {{"common_core_mp", 0x4, 0x5000000}, {"mp_test_path", 0x4, 0x40000}, {"mp_test", 0x24, 0x3C00000}};
  for (int i = 0; i < 3; i++) {
    EXPECT_STREQ(list.requests[i].name, expected[i].name);
    EXPECT_EQ(list.requests[i].loadFlags, expected[i].flags);
    EXPECT_EQ(list.requests[i].unloadFlags, 0u);
    EXPECT_EQ(list.sizes[i], expected[i].size);
  }
}

TEST_F(DbMapZones, AnOfflineGameListsTheBotsZoneBeforeThePath) {
  Live_SetOnlineGame(false);
  MapZoneList list;
  DB_BuildMapZoneList(&list, "mp_test");
  ASSERT_EQ(list.count, 4u);
  EXPECT_EQ(list.groupCount[2], 3u);
  EXPECT_STREQ(list.requests[1].name, "common_bots_mp");
  EXPECT_STREQ(list.requests[2].name, "mp_test_path");
}

TEST_F(DbMapZones, TheGroupsLoadAnotherMapReplacesThemAndTheFullUnloadLeavesTheRegistryAsBefore) {
  const RegistryShape before = RegistryShape::Take();
  LoadPermanentZone();
  DB_LoadMapZones("mp_test", 0);
  DB_WaitForZoneLoads();
  EXPECT_EQ(ListedZones(), (std::vector<std::string>{"eng_code_pre_gfx_mp", "code_pre_gfx_mp", "eng_common_core_mp",
                                                     "common_core_mp", "mp_test_path", "eng_mp_test", "mp_test"}));
  for (const char* name : {"maps/mp/mp_test.gsc", "maps/mp/mp_test_path.gsc", "maps/mp/shared.gsc"}) {
    EXPECT_TRUE(DB_XAssetExists(ASSET_TYPE_RAWFILE, name)) << name;
  }
  const XAssetEntry* shared = DB_FindXAssetEntry(ASSET_TYPE_RAWFILE, "maps/mp/shared.gsc");
  EXPECT_STREQ(DB_GetZoneRecord(shared->zoneIndex)->name, "common_core_mp");
  EXPECT_TRUE(DB_XAssetExists(ASSET_TYPE_LOCALIZE, "mp_test_TEXT"));

  // Starting the same map again unloads nothing.
  const std::vector<std::string> listed = ListedZones();
  DB_LoadMapZones("mp_test", 0);
  EXPECT_EQ(ListedZones(), listed);

  DB_LoadMapZones("mp_other", 0);
  DB_WaitForZoneLoads();
  EXPECT_FALSE(DB_IsZoneInLoadedList("mp_test"));
  EXPECT_TRUE(DB_IsZoneLoaded("mp_other", 0));
  EXPECT_FALSE(DB_XAssetExists(ASSET_TYPE_RAWFILE, "maps/mp/mp_test.gsc"));
  EXPECT_FALSE(DB_XAssetExists(ASSET_TYPE_LOCALIZE, "mp_test_TEXT"));
  EXPECT_TRUE(DB_XAssetExists(ASSET_TYPE_RAWFILE, "maps/mp/mp_other.gsc"));
  EXPECT_TRUE(DB_XAssetExists(ASSET_TYPE_RAWFILE, "codescripts/$default"));

  DB_UnloadAllZones();
  EXPECT_EQ(DB_GetLoadedZoneCount(), 0);
  EXPECT_FALSE(DB_XAssetExists(ASSET_TYPE_RAWFILE, "codescripts/$default"));
  const RegistryShape after = RegistryShape::Take();
  EXPECT_EQ(after.freeEntries, before.freeEntries);
  EXPECT_EQ(after.freeHeaders, before.freeHeaders);
  EXPECT_EQ(after.scopes[0], before.scopes[0]);
  EXPECT_EQ(after.scopes[1], before.scopes[1]);
  EXPECT_EQ(after.transientRecords, 0);
}

// Two maps, each with a collision map and its entities, take turns for 20 map changes; each
// level looks its collision map up as its start does, which marks the entities in use too.
// Nothing of one map stays behind once the other loads: every pool, the registry's entries and
// the memory scopes are where the first load of the same map left them.
TEST_F(DbMapZones, MapsChangeWithoutEndAndThePoolsStayWhereTheFirstLoadLeftThem) {
  for (const char* map : {"mp_test", "mp_other"}) {
    const std::string name = map;
    folder.Write("src/" + name + ".map", "material concrete 0 1\nbox concrete -64 -64 -16 64 64 0\nchecksum 7\n");
    folder.Write("src/" + name + "_ents.json", R"({"8": {"string": "{\nkey \"classname\" \"worldspawn\"\n}\n"}})");
    const std::string bsp = "maps/mp/" + name + ".d3dbsp";
    BuildZone(name, {"col_map_mp " + bsp + " src/" + name + ".map", "map_ents " + bsp + " src/" + name + "_ents.json",
                     "rawfile maps/mp/" + name + ".gsc"});
  }
  LoadPermanentZone();
  std::map<std::string, RegistryShape> firstLoad;
  for (int change = 0; change < 20; change++) {
    const std::string map = change % 2 ? "mp_other" : "mp_test";
    SCOPED_TRACE("change " + std::to_string(change) + " to " + map);
    DB_LoadMapZones(map.c_str(), 0);
    DB_WaitForZoneLoads();
    const std::string bsp = "maps/mp/" + map + ".d3dbsp";
    ASSERT_NE(DB_FindXAssetHeader(ASSET_TYPE_COL_MAP_MP, bsp.c_str(), 1), nullptr);
    ASSERT_FALSE(DB_IsXAssetDefault(ASSET_TYPE_MAP_ENTS, bsp.c_str())) << "the map's own entities";
    const RegistryShape shape = RegistryShape::Take();
    const auto first = firstLoad.find(map);
    if (first == firstLoad.end()) {
      firstLoad.emplace(map, shape);
    } else {
      EXPECT_EQ(shape.freeEntries, first->second.freeEntries);
      EXPECT_EQ(shape.freeHeaders, first->second.freeHeaders);
      EXPECT_EQ(shape, first->second);
    }
  }
}

TEST_F(DbMapZones, UnloadingTheMapZonesKeepsThePermanentOnes) {
  LoadPermanentZone();
  DB_LoadMapZones("mp_test", 0);
  DB_WaitForZoneLoads();
  DB_UnloadMapZonesUnlessLoaded("mp_test");  // the map is loaded: nothing goes
  EXPECT_TRUE(DB_IsZoneInLoadedList("mp_test"));
  DB_UnloadMapZonesUnlessLoaded("mp_other");
  EXPECT_EQ(ListedZones(), (std::vector<std::string>{"eng_code_pre_gfx_mp", "code_pre_gfx_mp"}));
  EXPECT_FALSE(DB_XAssetExists(ASSET_TYPE_RAWFILE, "maps/mp/shared.gsc"));
}

}  // namespace
