// The spawn points the server asks about: the selected set from the collision map and the
// spawn table, the eight sight traces a frame walking the set, and what stops them.

#include "cgame/view/cg_spawn_visibility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../collision/cm_builder.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_sound_fixture.h"
#include "cgame/predict/cg_predict.h"
#include "collision/cm_load.h"
#include "core/config/dvar.h"
#include "script/scr_stringlist.h"

namespace {

// Builds a small collision map in memory, selects a spawn set from it and steps the visibility
// update one call per frame. Boxes, spawns and table rows are added first, then the map is
// installed, a set is selected, and the updates run. An update queues sight traces from the
// predicted player to the points, and a later update turns their results into visibility values.
// The tests read the outcome through the shared state's points and cursor, or through the packed
// masks, so that state is reset around each test.
constexpr uint32_t kMapName = 0x86B15458u;

class SpawnVisibilityTest : public q7test::CgSoundTest {
 protected:
  void SetUp() override {
    CgSoundTest::SetUp();
    // The setting may already exist from an earlier test in the same process, so it is registered
    // only when the lookup fails.
    if (!Dvar_FindByHash(kMapName)) Dvar_RegisterString(kMapName, "mapname", "", 0);
    // The table rows name their map in the first column, so this value decides which of them
    // apply.
    Dvar_SetStringByHash(kMapName, "mapname", "mp_vis");
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    PlayerState* ps = CG_PredictedPlayerState(0);
    memset(ps, 0, sizeof(*ps));
    ps->clientNum = 0;
    ps->origin[2] = 0;
    // A floor whose top is at z 0; spawns are placed at z 8, just above it.
    builder_.AddBox(-4000, -4000, -16, 4000, 4000, 0);
    CmInitOnce();
    CG_ResetSpawnVisibility();

  }
  void TearDown() override {
    CG_ResetSpawnVisibility();
    CM_UninstallMap();
    CgSoundTest::TearDown();
  }
  static void Table(const std::string& rows) {
    TestRegisterStringTable("mp/spawnMod.csv", "# header\n" + rows);
  }
  void Spawn(const char* name, float x, float y) {
    const float at[3] = {x, y, 8};
    builder_.AddSpawn(SL_GetString(name, 0), at, 0);
  }
  void Install() { CmInstall(&builder_); }
  // The index of the next point to trace, or -1 while nothing has been queued since the reset.
  static int Cursor() { return CG_GetSpawnVisibility()->cursor; }
  CmMapBuilder builder_;
};

TEST_F(SpawnVisibilityTest, TwentyPointsAreTracedEightAFrameAroundTheSet) {
  for (int i = 0; i < 20; i++) Spawn("mp_vis_spawn", 100.0f * static_cast<float>(i), 500);
  Install();
  CG_SelectSpawnVisibilitySet(0, 3);  // record 3 names the set
  // The cursor advances by 8 modulo 20: 8, 16, 24 - 20 = 4, 12, 20 - 20 = 0, then 8 again.
  const int expected[] = {8, 16, 4, 12, 0, 8};
  for (int cursor : expected) {
    CG_UpdateSpawnVisibility(0);
    EXPECT_EQ(Cursor(), cursor);
  }
  const CgSpawnVisibility* v = CG_GetSpawnVisibility();
  ASSERT_EQ(v->pointCount, 20);
  // Results arrive an update after their traces are queued, so one more call collects the last
  // ones.
  CG_UpdateSpawnVisibility(0);
  for (int i = 0; i < 20; i++) EXPECT_EQ(v->points[i].visibility, 2u) << "an open floor: " << i;
}

TEST_F(SpawnVisibilityTest, AWallBetweenMakesAPointPartlySeenAndFewPointsAreAllTracedEachFrame) {
  Spawn("mp_vis_spawn", 0, 800);
  Spawn("mp_vis_spawn", 800, 0);
  Spawn("mp_vis_spawn", -800, 0);
  Spawn("mp_vis_spawn", 0, -800);
  builder_.AddBox(-100, 300, -16, 100, 320, 400);  // between the player and the first point
  builder_.AddBox(-100, -320, -16, 100, -300, 400);  // a wall that hides the last from the ground up
  Install();
  CG_SelectSpawnVisibilitySet(0, 0);
  CG_UpdateSpawnVisibility(0);
  EXPECT_EQ(Cursor(), 0) << "four queued, back at the first";
  // Both words start with all bits set, so reading zero proves that packing overwrites them.
  uint64_t masks[2] = {~0ull, ~0ull};
  CG_PackSpawnVisibility(masks);
  EXPECT_EQ(masks[0], 0u) << "nothing seen before the traces finish";
  EXPECT_EQ(masks[1], 0u);
  CG_UpdateSpawnVisibility(0);
  const CgSpawnVisibility* v = CG_GetSpawnVisibility();
  EXPECT_EQ(v->points[0].visibility, 1u) << "the trace ends part way, at the wall";
  EXPECT_EQ(v->points[1].visibility, 2u);
  EXPECT_EQ(v->points[2].visibility, 2u);
  EXPECT_EQ(v->points[3].visibility, 1u);
  CG_PackSpawnVisibility(masks);
  // Bit i stands for point i: points 0 and 3 give 1 + 8, and points 1 and 2 give 2 + 4 in the
  // other word.
  EXPECT_EQ(masks[0], 0b1001u) << "the partly seen points";
  EXPECT_EQ(masks[1], 0b0110u) << "the seen points";
}

TEST_F(SpawnVisibilityTest, NoSetOrAPlayerNotMovingNormallyQueuesNothing) {
  Spawn("mp_vis_spawn", 0, 500);
  Install();
  // The map has one spawn, so index 1 is just past the end and must act like no set.
  for (uint16_t set : {CG_SPAWN_VIS_NO_SET, uint16_t{1}}) {
    CG_ResetSpawnVisibility();
    CG_SelectSpawnVisibilitySet(0, set);
    CG_UpdateSpawnVisibility(0);
    EXPECT_EQ(CG_GetSpawnVisibility()->pointCount, 0) << set << " selects name 0";
    EXPECT_EQ(Cursor(), -1);
  }
  CG_ResetSpawnVisibility();
  CG_SelectSpawnVisibilitySet(0, 0);
  CG_PredictedPlayerState(0)->pm_type = 2;
  CG_UpdateSpawnVisibility(0);
  // The set is still built; only the tracing is held back.
  EXPECT_EQ(CG_GetSpawnVisibility()->pointCount, 1);
  EXPECT_EQ(Cursor(), -1) << "movement type 2 traces nothing";
}

TEST_F(SpawnVisibilityTest, TheTableAddsMovesAndSkipsPoints) {
  Spawn("mp_vis_spawn", 0, 500);
  Spawn("mp_other", 0, 600);
  Spawn("mp_vis_spawn", 0, 700);
  // The number after the colon counts points within the set, not map records: mp_vis:1 moves the
  // spawn at y 700, which is the map's third record. Rows for another map or another spawn name
  // add nothing, so two map points and two added rows make four.
  std::string rows =
      "mp_vis:0,skip,,,,,,,mp_vis_spawn,,,\n"
      "mp_vis:1,move,256,256,64,0,0,0,mp_vis_spawn,,,\n"
      "mp_vis,add,10,20,8,0,0,0,mp_vis_spawn,,,\n"
      "mp_elsewhere,add,30,40,8,0,0,0,mp_vis_spawn,,,\n"
      "mp_vis,add,50,60,8,0,0,0,mp_vis_spawn,,,\n"
      "mp_vis,add,70,80,8,0,0,0,mp_other,,,\n";
  Table(rows);
  Install();
  CG_SelectSpawnVisibilitySet(0, 0);
  CG_UpdateSpawnVisibility(0);
  const CgSpawnVisibility* v = CG_GetSpawnVisibility();
  ASSERT_EQ(v->pointCount, 4);
  // A skipped point keeps its place in the set and is only flagged, so the indices after it do not
  // shift.
  EXPECT_EQ(v->points[0].skip, 1);
  EXPECT_EQ(v->points[1].origin[0], 256.0f) << "moved";
  EXPECT_EQ(v->points[2].origin[0], 50.0f) << "table rows from the bottom up";
  EXPECT_EQ(v->points[3].origin[0], 10.0f);
}

TEST_F(SpawnVisibilityTest, TheSetHoldsTheFirstSixtyFourMapPointsFirst) {
  Spawn("mp_vis_spawn", 0, 500);
  Spawn("mp_vis_spawn", 0, 700);
  std::string rows;
  // Two map points and 70 rows make 72 candidates for 64 places. Read from the bottom, row 69
  // lands at index 2 and row 8 at index 63, so rows 0 to 7 are left out.
  for (int i = 0; i < 70; i++) rows += "mp_vis,add," + std::to_string(i + 1000) + ",0,8,0,0,0,mp_vis_spawn,,,\n";
  Table(rows);
  Install();
  CG_SelectSpawnVisibilitySet(0, 0);
  CG_UpdateSpawnVisibility(0);
  const CgSpawnVisibility* v = CG_GetSpawnVisibility();
  ASSERT_EQ(v->pointCount, CG_SPAWN_VIS_MAX_POINTS);
  EXPECT_EQ(v->points[1].origin[1], 700.0f) << "the map's points come first";
  EXPECT_EQ(v->points[2].origin[0], 1069.0f) << "then the table's rows from the bottom up";
  EXPECT_EQ(v->points[63].origin[0], 1008.0f);
}

}  // namespace
