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
#include "core/memory/mem_file.h"
#include "core/memory/vmem.h"
#include "database/db_zone_files.h"
#include "database/zone/db_zone.h"
#include "database/zone/zone_container_writer.h"
#include "game/g_archive_fields.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_level_fixture.h"
#include "game/g_model.h"
#include "script/scr_stringlist.h"
#include "server/server.h"
#include "vehicles/veh_archive.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_physics.h"
#include "vehicles/veh_record.h"
#include "vehicles/veh_spawn.h"
#include "veh_map_fixture.h"

namespace {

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

// The jeep's physics vehicle goes into the archive with its slot and is rebuilt from it.
TEST_F(VehicleMapTest, APhysicsVehicleIsRebuiltFromTheArchive) {
  GameEntity* jeep = Named("jeep");
  ASSERT_NE(jeep, nullptr);
  const int slot = VEH_SlotOf(jeep->vehicle);
  std::vector<uint8_t> buffer(1 << 20, 0);
  MemFile out{};
  MemFile_InitForWriting(&out, buffer.size(), buffer.data(), true, false);
  VEH_ArchiveWrite(&out);
  MemFile_StartSegment(&out, -1, MEMFILE_CODING_RAW);
  const int defIndex = jeep->vehicle->defIndex;
  VEH_PhysicsDestroy(jeep->vehicle->physVehicle);
  std::memset(g_vehicles, 0, sizeof(g_vehicles));
  MemFile in{};
  MemFile_InitForReading(&in, out.size, buffer.data(), false);
  MemFile_BeginSegmentRead(&in, 0);
  GameStateArchive archive{};
  archive.file = &in;
  VEH_ArchiveRead(&archive);
  MemFile_BeginSegmentRead(&in, -1);
  const Vehicle& v = g_vehicles[slot];
  EXPECT_EQ(v.ent, jeep);
  EXPECT_EQ(v.defIndex, defIndex);
  ASSERT_NE(v.physVehicle, nullptr);
  EXPECT_EQ(v.physVehicle->entity, jeep->s.number);
  EXPECT_EQ(v.physVehicle->def, &VEH_GetDef(&v)->physics);
}

}  // namespace
