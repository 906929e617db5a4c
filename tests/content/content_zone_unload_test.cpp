// The project's zones unloaded as a map change or a disconnect unloads them: every asset of the
// zone becomes a copy of its type's default, so each type the map zones carry has one.

#include <gtest/gtest.h>

#include "database/db_mapzones.h"
#include "database/db_registry.h"
#include "database/db_zonelist.h"
#include "support/game_zones_fixture.h"

namespace {

class ContentZoneUnload : public GameZonesTest {
 protected:
  void SetUp() override {
    GameZonesTest::SetUp();
    // The shared zone stays, as a level's shared assets do: the map's weapon falls back on its
    // default weapon.
    const ZoneLoadRequest kept[] = {{"code_pre_gfx_mp", DB_ZONE_FLAG_PERMANENT, 0},
                                    {"common_mp", DB_ZONE_FLAG_PERMANENT, 0}};
    DB_LoadZones(kept, 2, DB_LOAD_SYNC);
    DB_WaitForZoneLoads();
  }
  static void LoadMap(const char* name) {
    const ZoneLoadRequest map = {name, DB_ZONE_FLAG_MAP | DB_ZONE_FLAG_MAP_OWN, 0};
    DB_LoadZones(&map, 1, DB_LOAD_SYNC);
    DB_WaitForZoneLoads();
  }
  static void UnloadMaps() {
    const ZoneLoadRequest unload = {nullptr, 0, DB_ZONE_FLAG_MAP};
    DB_LoadZones(&unload, 1, DB_LOAD_SYNC);
    DB_WaitForZoneLoads();
  }
};

}  // namespace

// The movers' map carries its level script: the unload leaves the script file's entry a default
// (the code zone's "$default"), and the next load of the map brings the real one back.
TEST_F(ContentZoneUnload, AMapZoneWithALevelScriptUnloadsAndLoadsAgain) {
  const char* script = "maps/mp/mp_testmovers";
  ASSERT_TRUE(DB_XAssetExists(ASSET_TYPE_SCRIPTFILE, "$default")) << "the code zone's default script file";
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    LoadMap("mp_testmovers");
    ASSERT_TRUE(DB_IsZoneInLoadedList("mp_testmovers"));
    ASSERT_TRUE(DB_XAssetExists(ASSET_TYPE_SCRIPTFILE, script));
    EXPECT_FALSE(DB_IsXAssetDefault(ASSET_TYPE_SCRIPTFILE, script));
    UnloadMaps();
    EXPECT_FALSE(DB_IsZoneInLoadedList("mp_testmovers"));
    if (DB_XAssetExists(ASSET_TYPE_SCRIPTFILE, script)) {
      EXPECT_TRUE(DB_IsXAssetDefault(ASSET_TYPE_SCRIPTFILE, script));
    }
    EXPECT_TRUE(DB_XAssetExists(ASSET_TYPE_SCRIPTFILE, "$default"));
  }
}
