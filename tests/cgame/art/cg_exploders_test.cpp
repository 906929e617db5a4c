// Exploders and ambient level sounds over a small effect table: an exploder fires each of its
// entries, late by their delays, with sounds through the 64 pending records; loop sounds play
// every frame and interval sounds at their scheduled times.

#include "cgame/art/cg_exploders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bgame/bg_state.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_test_process.h"
#include "cgame/entities/cg_event_services.h"
#include "fx/fx_system.h"
#include "fx/fx_types.h"
#include "sound/snd_types.h"

namespace {

// Records the effect and sound events sent to an observer, then checks which came out and when.
// The fixture fills the global exploder and ambient tables, sets the old and new frame times with
// Frame, and then fires or updates. Frame must come before the call it is meant for, as due sounds
// are judged against those times.
struct Played {
  CgEventOutputKind kind;
  int entityNum;
  std::string name;
  int aux;
};
std::vector<Played> g_played;

class ExploderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    FX_InitSystem(0);
    CG_ClearLevelEffectTables();
    g_played.clear();
    // A lambda without captures cannot reach the fixture, so it writes to the file-level g_played.
    // A null name becomes an empty string, because std::string cannot be built from null.
    CG_SetEventObserver([](const CgEventOutput& o) {
      g_played.push_back({o.kind, o.entityNum, o.name ? o.name : "", o.aux});
    });
    Frame(1000, 1050);
    effect.name = "fx/explosion";
    boom.name = "exp_boom";
    wind.name = "amb_wind";
    bird.name = "amb_bird";
  }
  void TearDown() override {
    CG_SetEventObserver(nullptr);
    // Exploder entries point to this fixture's effect and boom, which die with it.
    CG_ClearLevelEffectTables();
  }
  static void Frame(int32_t oldTime, int32_t time) {
    CgActiveFrameState* cg = CG_GetActiveFrameState(0);
    cg->oldTime = oldTime;
    cg->time = time;
    cgameGlob[0].time = time;
  }
  void Entry(int number, int32_t delay, bool withEffect, bool withSound) {
    ExploderEntry e = {};
    e.exploder = number;
    e.origin[0] = static_cast<float>(number);
    e.delay = delay;
    e.effect = withEffect ? &effect : nullptr;
    e.sound = withSound ? &boom : nullptr;
    ASSERT_TRUE(CG_AddExploderEntry(e));
  }
  static int PendingCount() {
    bool pending = false;
    const PendingExploderSound* p = CG_GetPendingExploderSounds(&pending);
    int n = 0;
    // A playTime of 0 marks a free record, so the whole table is scanned.
    for (int i = 0; i < CG_MAX_PENDING_EXPLODER_SOUNDS; i++) n += p[i].playTime != 0;
    return n;
  }
  static int Count(CgEventOutputKind kind, const std::string& name) {
    int n = 0;
    for (const Played& p : g_played) n += p.kind == kind && p.name == name;
    return n;
  }

  EffectDef effect = {};
  SndAliasList boom = {}, wind = {}, bird = {};
};

TEST_F(ExploderTest, AnExploderFiresItsEntriesLateByTheirDelays) {
  Entry(3, 0, true, false);
  Entry(4, 0, true, true);  // another number: not fired
  Entry(3, 250, true, true);
  EntityState es = {};
  es.time = 1040;
  // Times count from the event's 1040, not the frame's 1050: 1040 + 0 and 1040 + 250 = 1290.
  CG_FireExploder(0, &es, 3);
  std::vector<int> effectTimes;
  for (const Played& p : g_played) {
    if (p.kind == CG_OUT_EFFECT) effectTimes.push_back(p.aux);
  }
  EXPECT_EQ(effectTimes, (std::vector<int>{1040, 1290}));
  // The delayed sound waits in the pending table until its time.
  EXPECT_EQ(Count(CG_OUT_SOUND, "exp_boom"), 0);
  EXPECT_EQ(PendingCount(), 1);
  // 1200 is short of 1290, so the sound stays; the next frame, 1200 to 1300, passes it.
  Frame(1050, 1200);
  CG_PlayPendingExploderSounds(0);
  EXPECT_EQ(Count(CG_OUT_SOUND, "exp_boom"), 0);
  Frame(1200, 1300);
  CG_PlayPendingExploderSounds(0);
  EXPECT_EQ(Count(CG_OUT_SOUND, "exp_boom"), 1);
  EXPECT_EQ(g_played.back().entityNum, CG_WORLD_ENTITY);
  EXPECT_EQ(PendingCount(), 0);
  // Starts as true, so that only a write by the call can make it false.
  bool pending = true;
  CG_GetPendingExploderSounds(&pending);
  EXPECT_FALSE(pending);
}

TEST_F(ExploderTest, ASoundAlreadyDueBeforeThisFramePlaysAtOnce) {
  Entry(5, 0, false, true);
  EntityState es = {};
  es.time = 900;  // before the previous frame (1000)
  // Nothing here plays the pending table, so the sound must come from the firing itself.
  CG_FireExploder(0, &es, 5);
  EXPECT_EQ(Count(CG_OUT_SOUND, "exp_boom"), 1);
  EXPECT_EQ(PendingCount(), 0);
}

TEST_F(ExploderTest, The65thPendingSoundOfABurstIsDropped) {
  // Delays 100 to 164 give play times 1140 to 1204, all after the frame's 1050, so each sound asks
  // for a record.
  for (int i = 0; i < CG_MAX_PENDING_EXPLODER_SOUNDS + 1; i++) Entry(7, 100 + i, false, true);
  EntityState es = {};
  es.time = 1040;
  CG_FireExploder(0, &es, 7);
  EXPECT_EQ(PendingCount(), CG_MAX_PENDING_EXPLODER_SOUNDS);
  bool pending = false;
  const PendingExploderSound* p = CG_GetPendingExploderSounds(&pending);
  EXPECT_TRUE(pending);
  // The last record holds the 64th sound, i = 63, due at 1203; the one due at 1204 found no room.
  EXPECT_EQ(p[CG_MAX_PENDING_EXPLODER_SOUNDS - 1].playTime, 1040 + 100 + 63);
  Frame(1300, 1400);
  CG_PlayPendingExploderSounds(0);
  EXPECT_EQ(Count(CG_OUT_SOUND, "exp_boom"), CG_MAX_PENDING_EXPLODER_SOUNDS);
}

TEST_F(ExploderTest, LoopSoundsPlayEveryFrameAndIntervalSoundsOnlyWhenDue) {
  const float here[3] = {1, 2, 3};
  ASSERT_TRUE(CG_AddLoopSound(here, &wind));
  ASSERT_TRUE(CG_AddIntervalSound(here, &bird, 200, 400));
  CG_UpdateAmbientSounds(0);
  EXPECT_EQ(Count(CG_OUT_SOUND, "amb_wind"), 1);
  EXPECT_EQ(g_played[0].entityNum, CG_LOOP_SOUND_ENTITY);
  // Scheduled, not played, on its first frame.
  EXPECT_EQ(Count(CG_OUT_SOUND, "amb_bird"), 0);
  // The time is picked from a range, here 1250 up to but not including 1450, so the test reads it
  // back.
  const int32_t next = CG_GetIntervalSound(0)->nextTime;
  EXPECT_GE(next, 1050 + 200);
  EXPECT_LT(next, 1050 + 400);
  Frame(1050, next - 1);
  CG_UpdateAmbientSounds(0);
  EXPECT_EQ(Count(CG_OUT_SOUND, "amb_bird"), 0);
  Frame(next - 1, next);
  CG_UpdateAmbientSounds(0);
  EXPECT_EQ(Count(CG_OUT_SOUND, "amb_bird"), 1);
  EXPECT_EQ(g_played.back().entityNum, CG_INTERVAL_SOUND_ENTITY);
  EXPECT_GE(CG_GetIntervalSound(0)->nextTime, next + 200);
  EXPECT_EQ(Count(CG_OUT_SOUND, "amb_wind"), 3);
}

TEST_F(ExploderTest, FullTablesRefuseMoreEntries) {
  // Entry asserts that each add succeeds, so the table takes exactly CG_MAX_EXPLODERS before it
  // refuses.
  for (int i = 0; i < CG_MAX_EXPLODERS; i++) Entry(1, 0, false, false);
  ExploderEntry extra = {};
  EXPECT_FALSE(CG_AddExploderEntry(extra));
}

}  // namespace
