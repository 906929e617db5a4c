#pragma once
// A level started on the vehicles' test map as zonetool builds it from its content: a physics
// jeep, a tank with its collmap, a helicopter and a boat.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "collision/cm_load.h"
#include "core/memory/vmem.h"
#include "database/db_zone_files.h"
#include "database/zone/db_zone.h"
#include "database/zone/zone_container_writer.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_level_fixture.h"
#include "script/scr_stringlist.h"
#include "server/server.h"
#include "vehicles/veh_record.h"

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
