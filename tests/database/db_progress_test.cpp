// The load progress: weighted steps, the zones that move through them, and a shown fraction that
// rises by small steps and never falls.

#include <gtest/gtest.h>

#include "core/memory/vmem.h"
#include "database/db_progress.h"
#include "database/db_test_support.h"
#include "database/db_zone_files.h"
#include "database/zone/db_zone.h"
#include "database/zone/db_zone_writer.h"
#include "database/zone/zone_container_writer.h"

namespace {

class DbProgress : public DatabaseTest {
 protected:
  // Two zones of 300 and 100 bytes and 100 bytes of transient zones: weights 0.6, 0.2, 0.2.
  void Begin() {
    static const ZoneLoadRequest requests[] = {{"common_core_mp", 0x4, 0}, {"mp_test", 0x24, 0}};
    static const uint64_t sizes[] = {300, 100};
    DB_BeginLoadProgress(requests, sizes, 2, 100);
  }

  static float UpdateUntilSteady() {
    float last = -1.0f;
    for (int i = 0; i < 1000 && DB_GetLoadProgress() != last; i++) {
      last = DB_GetLoadProgress();
      DB_UpdateLoadProgress();
    }
    return DB_GetLoadProgress();
  }
};

TEST_F(DbProgress, StepsAreLaidOutInLoadOrderAndShareTheWhole) {
  Begin();
  const LoadProgressState* s = DB_GetLoadProgressState();
  // Zone, zone, two markers, the transient step and its marker.
  ASSERT_EQ(s->stepCount, 6u);
  const uint32_t kinds[] = {LOAD_PROGRESS_ZONE, LOAD_PROGRESS_ZONE, LOAD_PROGRESS_MARKER,
                            LOAD_PROGRESS_MARKER, LOAD_PROGRESS_ZONE, LOAD_PROGRESS_MARKER};
  const float weights[] = {0.6f, 0.2f, 0.0f, 0.0f, 0.2f, 0.0f};
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(s->steps[i].kind, kinds[i]) << i;
    EXPECT_FLOAT_EQ(s->steps[i].weight, weights[i]) << i;
  }
  EXPECT_EQ(s->steps[4].nameHash, 0xB5A3B40Au);  // "transient"
  EXPECT_EQ(s->shaderShare, 0.0f);
  EXPECT_FALSE(DB_IsLoadProgressIdle());
}

TEST_F(DbProgress, TheShownFractionRisesByAtMostAHundredthAndNeverFalls) {
  Begin();
  DB_NoteZoneLoadStart("common_core_mp", 0x4);
  DB_SetZoneProgressSizes(1000, 0);
  DB_AddZoneProgressBytes(500);
  float previous = 0.0f;
  for (int i = 0; i < 29; i++) {
    DB_UpdateLoadProgress();
    EXPECT_NEAR(DB_GetLoadProgress() - previous, 0.01f, 1e-5f);
    previous = DB_GetLoadProgress();
  }
  EXPECT_NEAR(UpdateUntilSteady(), 0.3f, 1e-5f);
  DB_NoteZoneLoadEnd();
  EXPECT_NEAR(UpdateUntilSteady(), 0.6f, 1e-5f);

  // Zones that are never tracked leave it alone.
  for (const char* name : {"dev_tools", "DEV_x", "patch_mp_test", "cache_mp_test", "eng_mp_test"}) {
    DB_NoteZoneLoadStart(name, 0x4);
    EXPECT_FALSE(DB_IsLoadProgressIdle()) << name;
  }
  // A zone out of the planned order ends the tracking; the fraction does not drop back.
  DB_NoteZoneLoadStart("mp_test", 0x4);
  DB_SetZoneProgressSizes(1000, 0);
  DB_AddZoneProgressBytes(900);
  const float during = UpdateUntilSteady();
  EXPECT_NEAR(during, 0.6f + 0.2f * 0.9f, 1e-5f);
  DB_NoteZoneLoadStart("mp_surprise", 0x4);
  EXPECT_TRUE(DB_IsLoadProgressIdle());
  DB_UpdateLoadProgress();
  EXPECT_EQ(DB_GetLoadProgress(), during);
}

TEST_F(DbProgress, ATransientBatchSplitsItsStepFourToOneWithTheMarker) {
  Begin();
  for (const char* zone : {"common_core_mp", "mp_test"}) {
    DB_NoteZoneLoadStart(zone, 0x4);
    DB_NoteZoneLoadEnd();
  }
  DB_FinishProgressStage();
  DB_FinishProgressStage();
  DB_NoteZoneLoadStart("tr_gun_a", DB_ZONE_FLAG_TRANSIENT);
  DB_SetZoneProgressSizes(800, 12345);
  const LoadProgressState* s = DB_GetLoadProgressState();
  EXPECT_EQ(s->steps[4].bytes, 800u);
  EXPECT_EQ(s->steps[5].bytes, 200u);
  EXPECT_FLOAT_EQ(s->steps[4].weight, 0.16f);
  EXPECT_FLOAT_EQ(s->steps[5].weight, 0.04f);
  DB_NoteZoneLoadEnd();
  DB_SetProgressStageBytes(100);
  DB_AddProgressStageBytes(50);
  EXPECT_NEAR(UpdateUntilSteady(), 0.96f + 0.02f, 1e-5f);
  DB_FinishProgressStage();
  EXPECT_TRUE(DB_IsLoadProgressIdle());
  EXPECT_NEAR(UpdateUntilSteady(), 1.0f, 1e-5f);
}

// A zone file as the zone writer makes it, read through the back-end: its header gives the
// file's bytes as the zone's data, so its own step counts them and keeps its whole weight, which
// the fraction has once the zone is read (nothing of it waits for the streaming stage after it).
TEST_F(DbProgress, AWrittenZoneKeepsItsWeightInItsOwnStep) {
  const std::vector<uint8_t> key = zonetest::ReadFileBytes(zonefiles::kPrivateKey);
  const ZoneWriteOptions options = {ZONE_WRITE_STORED, "progress_zone", reinterpret_cast<const uint8_t*>(key.data()),
                                    key.size()};
  std::vector<uint8_t> file;
  std::string error;
  ASSERT_TRUE(DB_WriteZoneFile(nullptr, 0, &options, &file, &error)) << error;
  const ZoneLoadRequest request = {"progress_zone", 0x4, 0};
  const uint64_t expected = 4096;  // the map zone list's guess; the header gives the real size
  DB_BeginLoadProgress(&request, &expected, 1, 0);
  zonefiles::ZoneFolder folder;
  folder.Write("progress_zone.ff", std::string(file.begin(), file.end()));
  zonefiles::FolderFileSys files{folder.dir};
  DB_ActiveFileSys = &files;
  ZoneRecord* zone = &g_dbLoad.zones[BeginZone(1, "progress_zone", 0x4)];
  zone->fileHandle = files.OpenFile(0, "progress_zone.ff");
  DB_NoteZoneLoadStart("progress_zone", 0x4);
  VMem_BeginScope(zone->name, 0);
  DB_ReadZoneFile(&zone->memory, zone, zone->signature, false);
  VMem_EndScope(zone->name, 0);
  files.CloseFile(zone->fileHandle);
  zone->fileHandle = nullptr;
  DB_ActiveFileSys = &fileSys;
  DB_NoteZoneLoadEnd();
  const LoadProgressState* s = DB_GetLoadProgressState();
  EXPECT_EQ(s->steps[0].bytes, file.size());
  EXPECT_FLOAT_EQ(s->steps[0].weight, 1.0f);
  EXPECT_EQ(s->steps[1].weight, 0.0f) << "the streaming stage after it holds nothing of the zone";
  EXPECT_NEAR(UpdateUntilSteady(), 1.0f, 1e-5f);
}

}  // namespace
