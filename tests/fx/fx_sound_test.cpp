/*
 * Checks when a sound element starts its alias and when it stays silent. A client-game row of stub
 * callbacks is put in place, and its play callback records each call in s_played for the tests to
 * compare. Play builds a one-element definition, queues it at the system time of 1000 ms and
 * processes the queue at once, so a sound due soon is already recorded when it returns. A later
 * one waits until FX_UpdateElemList passes its due time.
 */
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "core/platform/sys_thread.h"
#include "database/db_test_support.h"
#include "fx/fx_bolt.h"
#include "fx/fx_create.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_spawn.h"
#include "fx/fx_test_defs.h"
#include "fx/fx_update.h"
#include "render/frontend/r_warnings.h"
#include "sound/snd_types.h"
#include "sound/snd_voice.h"

namespace {

struct Played {
  const SndAliasList* list;
  int32_t time;
  float x;
};
// Global because the row's callbacks are plain functions with no object to write to; SetUp empties
// it.
std::vector<Played> s_played;

void RecordPlay(int, int entity, const float* origin, const SndAliasList* list, int32_t time) {
  EXPECT_EQ(entity, 2046) << "on the world";
  s_played.push_back({list, time, origin[0]});
}
bool NoPlacement(int, int, float*, Mat33) { return false; }
bool NoBone(int, int, int, float*, Mat33) { return false; }
EntityState* NoState(int, int) { return nullptr; }
const FxClientGameRow kRow = {NoPlacement, NoBone, NoState, nullptr, RecordPlay, nullptr, nullptr, nullptr};

class FxSoundTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    Sys_InitMainThread();
    BeginZone(1, "common_mp", 0x4);
    alias.name = "fx_test_sound";
    SndAliasList header = {"fx_test_sound", &alias, nullptr, 1, 0, {}};
    // The header is local to SetUp, so the list to compare with is read back from the slot after
    // the call.
    XAssetHeader slot = &header;
    DB_AddXAsset(ASSET_TYPE_SOUND, &slot);
    list = static_cast<const SndAliasList*>(slot);
    FX_InitSystem(0);
    sys = FX_GetSystem(0);
    sys->cullView.valid = 1;
    sys->time = 1000;
    R_SetWarningSink([](int, const char*) {});
    FX_OverrideClientGameRow(&kRow);
    listenerWas = g_snd.listener.active;
    g_snd.listener.active = 1;
    s_played.clear();
  }
  void TearDown() override {
    g_snd.listener.active = listenerWas;
    FX_OverrideClientGameRow(nullptr);
    R_SetWarningSink(nullptr);
    FX_ShutdownSystem(0);
    DatabaseTest::TearDown();
  }
  // A one-shot sound element due `delay` ms after the effect's start at the system time.
  FxEffect* Play(uint32_t delay, const char* aliasName = "fx_test_sound") {
    // A deque keeps earlier builders at their addresses as it grows, so definitions already handed
    // to the effects system stay valid.
    builders.emplace_back();
    DefBuilder& b = builders.back();
    EffectElemDef& e = b.Add(1, FX_ELEM_TYPE_SOUND, 0);
    e.spawnWords[0] = 1;
    e.delayBase = delay;
    e.visual.text = aliasName;
    const float origin[3] = {42, 0, 0};
    const Mat33 axis = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    FX_PlayEffect(0, b.Build(), sys->time, origin, axis);
    // The new effect takes the ring slot at the old end, so the index is read before the queue is
    // processed.
    const int before = sys->endActive;
    FX_ProcessPendingRequests(sys, 0, nullptr, 0);
    return FX_EffectFromHandle(sys, sys->ring[before]);
  }
  SndAlias alias{};
  const SndAliasList* list = nullptr;
  EffectSystem* sys = nullptr;
  std::deque<DefBuilder> builders;
  uint8_t listenerWas = 0;
};

TEST_F(FxSoundTest, ASoundDueSoonPlaysAtOnceAndALaterOneWhenItsTimeComes) {
  FxEffect* soon = Play(150);
  ASSERT_EQ(s_played.size(), 1u);
  EXPECT_EQ(s_played[0].list, list);
  EXPECT_EQ(s_played[0].time, 1150);
  EXPECT_FLOAT_EQ(s_played[0].x, 42);
  EXPECT_EQ(soon->firstElem[1], FX_HANDLE_NONE) << "nothing stays alive for it";

  // Gives the second half a fresh system and an empty s_played; the framework's own TearDown pairs
  // with this SetUp.
  TearDown();
  SetUp();
  FxEffect* later = Play(200);
  EXPECT_TRUE(s_played.empty());
  ASSERT_NE(later->firstElem[1], FX_HANDLE_NONE) << "a live element of the second list waits";
  // The sound is due at 1000 + 200 = 1200: the span 1000 to 1100 ends before it and 1100 to 1250
  // crosses it. The recorded time is the due time, not the end of the span.
  FX_UpdateElemList(sys, later, FX_EffectToHandle(sys, later), 1, 1000, 1100);
  EXPECT_TRUE(s_played.empty());
  FX_UpdateElemList(sys, later, FX_EffectToHandle(sys, later), 1, 1100, 1250);
  ASSERT_EQ(s_played.size(), 1u);
  EXPECT_EQ(s_played[0].time, 1200);
  EXPECT_EQ(later->firstElem[1], FX_HANDLE_NONE) << "played, then freed";
}

TEST_F(FxSoundTest, NothingPlaysWithoutAListOrAListenerOrWhileRestarting) {
  // Each attempt lacks one condition and restores it afterwards, so the last Play proves that the
  // set-up itself can sound.
  Play(0, "fx_no_such_sound");
  g_snd.listener.active = 0;
  Play(0);
  g_snd.listener.active = 1;
  FX_SetRestartingCollected(true);
  Play(0);
  FX_SetRestartingCollected(false);
  EXPECT_TRUE(s_played.empty());
  Play(0);
  EXPECT_EQ(s_played.size(), 1u) << "and with all three it does";
}

}  // namespace
