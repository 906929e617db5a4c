// The vehicles' test map as zonetool builds it from its content, a level started on it: its
// vehicles with their definitions, the jeep's physics vehicle, and the tank's collmap, which a
// map vehicle takes at the end of the level start and a script vehicle at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "collision/cm_load.h"
#include "core/memory/vmem.h"
#include "database/db_zone_files.h"
#include "database/zone/db_zone.h"
#include "database/zone/zone_container_writer.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_level_fixture.h"
#include "game/g_model.h"
#include "script/scr_stringlist.h"
#include "server/server.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_record.h"
#include "vehicles/veh_spawn.h"

namespace {

class VehicleMapTest : public LevelTest {
 protected:
  static constexpr const char* kMap = "maps/mp/mp_testvehicles.d3dbsp";
  static constexpr uint16_t kMapZoneSlot = 40;

  void SetUp() override {
    LevelTest::SetUp();
    const std::string manifest = std::string(Q7_SOURCE_DIR) + "/content/zones/mp_testvehicles.txt";
    const std::string out = (folder_.dir / "mp_testvehicles.ff").string();
    std::string log;
    ASSERT_EQ(folder_.Run("build " + manifest + " -o " + out + " --compression zlib", &log), 0) << log;
    zoneBytes_ = zonetest::ReadFileBytes(out);
    // The zone record as the database thread would have set it up.
    ZoneRecord* zone = &g_dbLoad.zones[kMapZoneSlot];
    *zone = ZoneRecord{};
    std::snprintf(zone->name, sizeof(zone->name), "mp_testvehicles");
    g_dbLoad.loadedList[g_dbLoad.loadedCount++] = kMapZoneSlot;
    g_dbLoad.currentZone = kMapZoneSlot;
    zone->data = zoneBytes_.data();
    zone->dataSize = zoneBytes_.size();
    VMem_BeginScope(zone->name, 0);
    DB_ReadZoneFile(&zone->memory, zone, zone->signature, false);
    VMem_EndScope(zone->name, 0);
    g_dbLoad.currentZone = 0;
    uint32_t checksum = 0;
    CM_LoadMap(kMap, &checksum);
    ASSERT_GE(CM_GetCollisionMap()->inlineModelCount, 2u) << "the world and the tank's hull";
    G_SetGameTypeScriptLoading(false);
    G_InitLevel(1000, 7, false, true, false);
  }
  void TearDown() override {
    if (G_LevelIsRunning()) G_ShutdownLevel(false);
    CM_ClearCollisionMap(const_cast<CollisionMap*>(CM_GetCollisionMap()));
    LevelTest::TearDown();
    std::memset(g_vehicles, 0, sizeof(g_vehicles));
    // The next program's test finds no model names of this level.
    std::memset(g_sv.configstrings, 0, sizeof(g_sv.configstrings));
  }
  static GameEntity* Named(const char* targetname) {
    for (int i = 0; i < G_GetLevel()->num_entities; i++) {
      GameEntity* e = &G_GetEntities()[i];
      if (e->inUse && e->targetname && std::strcmp(SL_ConvertToString(e->targetname), targetname) == 0) return e;
    }
    return nullptr;
  }
  zonefiles::ZoneFolder folder_;
  std::vector<uint8_t> zoneBytes_;
};

TEST_F(VehicleMapTest, TheMapsVehiclesTakeTheirDefinitionsPhysicsAndCollmap) {
  struct Case {
    const char* targetname;
    const char* def;
    uint8_t eType;
    bool physics;
  };
  const Case cases[] = {
      {"jeep", "test_jeep", ET_VEHICLE, true},
      {"tank", "test_tank", ET_VEHICLE, false},
      {"heli", "test_heli", ET_HELICOPTER, false},
      {"boat", "test_boat", ET_VEHICLE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.targetname);
    GameEntity* e = Named(c.targetname);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->vehicle, nullptr);
    EXPECT_STREQ(VEH_GetDef(e->vehicle)->name, c.def);
    EXPECT_EQ(e->s.eType, c.eType);
    EXPECT_EQ(e->vehicle->physVehicle != nullptr, c.physics);
  }
  // The jeep's four wheels and its steering graph, shared with nobody.
  const Vehicle* jeep = Named("jeep")->vehicle;
  for (int w = 0; w < 4; w++) EXPECT_GE(jeep->tagWheel[w], 0) << w;
  EXPECT_EQ(VEH_GetDef(jeep)->steerGraphIndex, 0);
  EXPECT_STREQ(g_vehicleSpeedGraphs[jeep->defIndex].name, "vehicle/q7_jeep_speed");
  // The tank took its collmap brush's box (160 x 96 x 64 on its origin) and contents.
  GameEntity* tank = Named("tank");
  EXPECT_EQ(tank->contents, VEH_COLLMAP_CONTENTS);
  EXPECT_FLOAT_EQ(tank->box.half[0], 80.0f);
  EXPECT_FLOAT_EQ(tank->box.half[1], 48.0f);
  EXPECT_FLOAT_EQ(tank->box.half[2], 32.0f);
  // The helicopter's model has no collmap: it keeps its own contents.
  EXPECT_EQ(Named("heli")->contents, VEH_CONTENTS);
}

TEST_F(VehicleMapTest, AScriptVehicleTakesItsCollmapAtOnceAndADeferredOneWaitsForTheLevelHook) {
  for (int defer : {0, 1}) {
    SCOPED_TRACE(defer);
    GameEntity* e = G_Spawn();
    G_GetLevel()->initializing = 1;
    G_SetModel(e, "q7_tank");
    VEH_SpawnVehicle(e, "test_tank", nullptr, defer);
    G_GetLevel()->initializing = 0;
    ASSERT_NE(e->vehicle, nullptr);
    EXPECT_EQ(e->contents, defer ? VEH_CONTENTS : VEH_COLLMAP_CONTENTS);
    VEH_LinkCollmaps();
    EXPECT_EQ(e->contents, VEH_COLLMAP_CONTENTS);
    G_ReleaseEntity(e);
  }
}

}  // namespace
