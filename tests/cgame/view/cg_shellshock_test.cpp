// Shell shock and flash-bang: the blur strength and the flash's remaining time, the end sound's
// mark, the look control handed to the user commands, the view kick's noise and tilt, and what
// the screen step queues for the renderer.

#include "cgame/view/cg_shellshock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "bgame/bg_pmove.h"
#include "bgame/bg_view_state.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/cg_test_process.h"
#include "cgame/entities/cg_entities.h"
#include "cgame/entities/cg_sound_fixture.h"
#include "cgame/killcam/cg_killcam.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_view_effects.h"
#include "client/cl_usercmd.h"
#include "core/config/dvar.h"
#include "render/backend/r_cmd_list.h"
#include "script/scr_stringlist.h"
#include "sound/snd_mixes.h"
#include "sound/snd_types.h"

namespace {

// The record's defaults as the shock settings give them.
ShellshockParms DefaultParams() {
  ShellshockParms p{};
  p.screenBlendTime = 1000;  // screen fade time
  p.screenFadeTime = 400;    // blend maximum
  p.screenBlurTime = 1000;
  p.screenBlurFadeTime = 1000;
  p.screenType = SHELLSHOCK_SCREEN_BLURRED;
  p.screenHoldTime = 3000;
  p.viewKickRate = 0.001f / 0.75f;
  p.viewKickRadius = 0.05f;
  p.soundEnabled = 1;
  strcpy(p.loopSound, "shellshock_loop");
  strcpy(p.loopSilentSound, "shellshock_loop_silent");
  strcpy(p.endSound, "shellshock_end");
  strcpy(p.endAbortSound, "shellshock_end_abort");
  p.soundFadeInTime = 250;
  p.soundFadeOutTime = 2500;
  p.soundDrySend = 1.0f;
  p.soundWetSend = 0.5f;
  strcpy(p.soundRoomType, "default");
  p.soundEndTime = 2000;
  p.soundLoopEndDelay = 1500;
  p.soundModEndDelay = -3000;
  p.lookControl = 1;
  p.lookFadeTime = 2000;
  p.lookSpeedScale = 0.5f;
  p.lookMaxPitch = 90.0f;
  p.lookMaxYaw = 90.0f;
  return p;
}

class ShellShockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    R_InitCommandLists();
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    cgs_ = &cgameGlob[0];
    cgs_->currentSnapshot = cgs_->nextSnapshot = &cgs_->snapshots[0];
    *CG_GetActiveFrameState(0) = CgActiveFrameState{};
    params_ = DefaultParams();
  }
  void TearDown() override {
    cgameGlob[0].shellShock = {};
    R_ShutdownCommandLists();
  }

  void Shock(int32_t start, int32_t duration) {
    CG_SetShellShockState(cgs_, &params_, start, duration, 0);
  }
  // One frame's update at time now with the stored shock.
  void Frame(int32_t now) {
    cgs_->time = now;
    const CgShellShockState& s = cgs_->shellShock;
    CG_UpdateShellShock(0, s.params, s.startTime, std::max(s.duration, s.secondDuration));
  }
  std::vector<uint8_t> CommandIds() const {
    std::vector<uint8_t> ids;
    const GfxCmdList* list = R_GetCurrentCommandList();
    for (uint64_t at = 0; at + sizeof(GfxCmdHeader) <= list->used;) {
      GfxCmdHeader header;
      memcpy(&header, list->base + at, sizeof(header));
      if (header.size == 0) break;
      ids.push_back(header.id);
      at += header.size;
    }
    return ids;
  }
  template <typename Cmd>
  Cmd Last(uint8_t id) const {
    Cmd out{};
    const GfxCmdList* list = R_GetCurrentCommandList();
    for (uint64_t at = 0; at + sizeof(GfxCmdHeader) <= list->used;) {
      GfxCmdHeader header;
      memcpy(&header, list->base + at, sizeof(header));
      if (header.size == 0) break;
      if (header.id == id) memcpy(&out, list->base + at, sizeof(out));
      at += header.size;
    }
    return out;
  }
  void ClearCommands() { R_ResetCommandList(R_GetCurrentCommandList()); }

  ClientGameGlobals* cgs_ = nullptr;
  ShellshockParms params_{};
};

TEST_F(ShellShockTest, BlendTimeFollowsTheRemainingTimeOverTheFade) {
  const struct {
    int32_t start, duration, now, blend;
  } cases[] = {
      {1000, 2000, 2500, 200},   // r = 500 of a 1000 fade with 400 at most
      {1000, 2000, 2000, 400},   // r = 1000: the fade has not begun
      {1000, 2000, 1000, 400},   // r = 2000
      {1000, 2000, 2999, 0},     // r = 1: 0.4 rounds to 0
      {1000, 2000, 3000, 0},     // over
      {0, 2000, 500, 0},         // no shock
      {1000, 0, 1000, 0},        // no duration
  };
  for (const auto& c : cases) {
    Shock(c.start, c.duration);
    cgs_->time = c.now;
    EXPECT_EQ(CG_GetShellShockBlendTime(0), c.blend) << c.start << " " << c.duration << " at " << c.now;
  }
}

TEST_F(ShellShockTest, OnlyAFlashedShockHasFlashbangTimeLeft) {
  Shock(1000, 2000);
  cgs_->time = 1500;
  const struct {
    uint32_t type;
    int32_t left;
  } cases[] = {{SHELLSHOCK_SCREEN_BLURRED, 0}, {SHELLSHOCK_SCREEN_FLASHED, 1500}, {SHELLSHOCK_SCREEN_NONE, 0}};
  for (const auto& c : cases) {
    params_.screenType = c.type;
    EXPECT_EQ(CG_GetFlashbangedRemainingTime(0), c.left) << c.type;
  }
  cgs_->time = 3000;
  EXPECT_EQ(CG_GetFlashbangedRemainingTime(0), 0);
}

TEST_F(ShellShockTest, TheEndSoundStartsThreeSecondsBeforeTheEndOnceAndAMovedEndAbortsIt) {
  Shock(1000, 5000);  // ends at 6000; the end sound at 3000
  Frame(2999);
  EXPECT_EQ(cgs_->shellShock.endSoundMark, 0);
  Frame(3000);
  EXPECT_EQ(cgs_->shellShock.endSoundMark, 3000);
  Frame(3100);
  EXPECT_EQ(cgs_->shellShock.endSoundMark, 3000) << "once for that end time";
  // Renewed: the end moves to 9000, its sound to 6000; the old mark goes (the abort alias).
  Shock(1000, 8000);
  Frame(3200);
  EXPECT_EQ(cgs_->shellShock.endSoundMark, 0);
  Frame(6000);
  EXPECT_EQ(cgs_->shellShock.endSoundMark, 6000);
  // The shock goes away: the sound stops and the mark is dropped.
  CG_SetShellShockState(cgs_, BG_GetShellshockParms(0), 0, 0, 0);
  Frame(6100);
  EXPECT_EQ(cgs_->shellShock.endSoundMark, 0);
}

TEST_F(ShellShockTest, LookControlScalesTheViewAndLimitsTheTurningOverItsFade) {
  Shock(1000, 4000);  // fade 2000: full until r = 2000
  const struct {
    int32_t now;
    float scale, limit;
  } cases[] = {
      {1000, 0.5f, 90.0f},   // r = 4000
      {3000, 0.5f, 90.0f},   // r = 2000, exactly the fade: full values
      {4000, 0.75f, 180.0f}, // r = 1000: f = 0.5 doubles the limits
      {4999, 0.99975f, 180000.0f},
      {5000, 1.0f, 0.0f},    // r = 0: no limit
  };
  for (const auto& c : cases) {
    Frame(c.now);
    EXPECT_NEAR(cgs_->shellShock.lookSensitivityScale, c.scale, 1e-5f) << c.now;
    EXPECT_NEAR(g_clInput[0].cgPitchSpeedCap, c.limit, c.limit * 1e-4f) << c.now;
    EXPECT_NEAR(g_clInput[0].cgYawSpeedCap, c.limit, c.limit * 1e-4f) << c.now;
  }
  params_.lookControl = 0;
  Frame(1500);
  EXPECT_EQ(cgs_->shellShock.lookSensitivityScale, 1.0f);
  EXPECT_EQ(g_clInput[0].cgPitchSpeedCap, 0.0f);
}

TEST_F(ShellShockTest, TheKickNoiseReadsFourEntriesThatWrapAtTheTableEnd) {
  const float (*table)[2] = CG_ShellShockNoiseTable();
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(table[128 + i][0], table[i][0]);
    EXPECT_EQ(table[128 + i][1], table[i][1]);
  }
  for (int i = 0; i < 128; i++) EXPECT_LT(table[i][0] * table[i][0] + table[i][1] * table[i][1], 1.0f) << i;
  // At a whole phase (u = 0) the kick is entry k + 1 times the envelope (1 while r is above the
  // fade-out time): D × 61 + i = 130 reads entries 2..5, 127 reads 127, 0, 1, 2.
  params_.viewKickRate = 1.0f;  // one step per ms
  params_.viewKickRadius = 1.0f;
  const struct {
    int32_t duration, elapsed, entry;
  } cases[] = {{10000, 130 - (10000 * 61) % 128, 3}, {10000, 127 - (10000 * 61) % 128 + 128, 0}};
  for (const auto& c : cases) {
    Shock(1000, c.duration);
    Frame(1000 + c.elapsed);
    EXPECT_NEAR(cgs_->shellShock.viewKick[0], table[c.entry][0], 1e-5f) << c.elapsed;
    EXPECT_NEAR(cgs_->shellShock.viewKick[1], table[c.entry][1], 1e-5f) << c.elapsed;
  }
}

TEST_F(ShellShockTest, TheKickTiltsTheAxisAndARadiusOfZeroLeavesIt) {
  float axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  params_.viewKickRadius = 0.0f;
  Shock(1000, 4000);
  Frame(1500);
  CG_ApplyShellShockViewKick(cgs_, axis);
  EXPECT_EQ(axis[0][0], 1.0f);
  EXPECT_EQ(axis[0][1], 0.0f);
  cgs_->shellShock.viewKick[0] = 0.1f;  // leans left
  cgs_->shellShock.viewKick[1] = 0.0f;
  CG_ApplyShellShockViewKick(cgs_, axis);
  EXPECT_GT(axis[0][1], 0.09f);
  EXPECT_NEAR(axis[0][0] * axis[0][0] + axis[0][1] * axis[0][1] + axis[0][2] * axis[0][2], 1.0f, 1e-5f);
  EXPECT_NEAR(axis[0][0] * axis[1][0] + axis[0][1] * axis[1][1] + axis[0][2] * axis[1][2], 0.0f, 1e-5f);
}

TEST_F(ShellShockTest, ABlurCapturesThenBlursTheNewestCaptureEachFrame) {
  Shock(1000, 4000);
  cgs_->time = 1500;
  CG_UpdateShellshockBlend(0);
  EXPECT_EQ(CommandIds(), std::vector<uint8_t>{RC_FRAME_COPY}) << "the first frame only captures";
  ClearCommands();
  CG_UpdateShellshockBlend(0);
  EXPECT_EQ(CommandIds(), (std::vector<uint8_t>{RC_DRAW_FRAME_COPY_FADE, RC_FRAME_COPY}));
  const auto blur = Last<GfxCmdDrawFrameCopyFade>(RC_DRAW_FRAME_COPY_FADE);
  EXPECT_EQ(blur.durationMs, 400);
  EXPECT_EQ(blur.w, 1.0f);
  EXPECT_EQ(blur.h, 1.0f);
  // Type "none": a blend time but neither blur nor flash; the capture is dropped.
  params_.screenType = SHELLSHOCK_SCREEN_NONE;
  ClearCommands();
  CG_UpdateShellshockBlend(0);
  EXPECT_GT(CG_GetShellShockBlendTime(0), 0);
  EXPECT_TRUE(CommandIds().empty());
  EXPECT_EQ(cgs_->shellShock.captureDone, 0u);
}

TEST_F(ShellShockTest, AFlashShowsTheFirstCaptureAndWaitsWhileTheScreenIsClaimed) {
  params_.screenType = SHELLSHOCK_SCREEN_FLASHED;
  Shock(1000, 4000);
  cgs_->time = 1500;
  cgs_->shellShock.captureClaimed = 1;
  CG_UpdateShellshockBlend(0);
  EXPECT_TRUE(CommandIds().empty());
  EXPECT_EQ(cgs_->shellShock.capturePending, 1u);
  cgs_->shellShock.captureClaimed = 0;
  CG_UpdateShellshockBlend(0);
  EXPECT_EQ(CommandIds(), std::vector<uint8_t>{RC_FRAME_COPY});
  ClearCommands();
  cgs_->time = 4500;  // r = 500 of 1000-ms fades: both weights (sin(0) + 1) / 2
  CG_UpdateShellshockBlend(0);
  EXPECT_EQ(CommandIds(), std::vector<uint8_t>{RC_DRAW_FRAME_COPY_BLEND}) << "the capture is not renewed";
  const auto flash = Last<GfxCmdDrawFrameCopyBlend>(RC_DRAW_FRAME_COPY_BLEND);
  EXPECT_NEAR(flash.blendA, 0.5f, 1e-5f);
  EXPECT_NEAR(flash.blendB, 0.5f, 1e-5f);
}

// While the thermal view is on a blur is at least its setting (250 by default), a shock with no
// screen effect included; no shock stays no blur, and nothing is drawn while a killcam is shown.
TEST_F(ShellShockTest, ThermalViewRaisesTheBlurToItsSettingAndAKillcamDrawsNone) {
  CG_RegisterShellshockBlendDvars();
  const struct {
    uint32_t type;
    int32_t duration;   // from 1000, seen at 2500
    bool thermal;
    bool killcam;
    int32_t blur;       // -1: nothing drawn
  } cases[] = {
      {SHELLSHOCK_SCREEN_BLURRED, 2000, false, false, 200},
      {SHELLSHOCK_SCREEN_BLURRED, 2000, true, false, 250},
      {SHELLSHOCK_SCREEN_BLURRED, 5000, true, false, 400},
      {SHELLSHOCK_SCREEN_NONE, 2000, false, false, -1},
      {SHELLSHOCK_SCREEN_NONE, 2000, true, false, 250},
      {SHELLSHOCK_SCREEN_BLURRED, 1000, true, false, -1},  // over: no blur to raise
      {SHELLSHOCK_SCREEN_BLURRED, 2000, false, true, -1},
  };
  for (const auto& c : cases) {
    params_.screenType = c.type;
    Shock(1000, c.duration);
    cgs_->time = 2500;
    cgs_->localPredictedState.statusFlags = c.thermal ? 0x8 : 0;
    CG_UpdateThermalView(0);
    ASSERT_EQ(CG_IsThermalActive(0), c.thermal);
    KillcamState* k = CG_GetKillcamState(0);
    *k = {};
    k->active = c.killcam;
    k->kind = c.killcam ? CG_KILLCAM_PROJECTILE : CG_KILLCAM_NONE;
    cgs_->shellShock.captureDone = 0;
    CG_UpdateShellshockBlend(0);  // the first frame captures
    ClearCommands();
    CG_UpdateShellshockBlend(0);
    const auto ids = CommandIds();
    const bool blurred = std::find(ids.begin(), ids.end(), RC_DRAW_FRAME_COPY_FADE) != ids.end();
    EXPECT_EQ(blurred, c.blur >= 0) << c.type << " " << c.duration << " " << c.thermal << " " << c.killcam;
    if (c.blur >= 0) {
      EXPECT_EQ(Last<GfxCmdDrawFrameCopyFade>(RC_DRAW_FRAME_COPY_FADE).durationMs, c.blur);
    }
    if (c.killcam) {
      EXPECT_TRUE(ids.empty()) << "not even a capture";
    }
    ClearCommands();
  }
  *CG_GetKillcamState(0) = {};
  cgs_->localPredictedState.statusFlags = 0;
  CG_UpdateThermalView(0);
}

TEST_F(ShellShockTest, ASpectatorInThirdPersonSeesNoFlash) {
  params_.screenType = SHELLSHOCK_SCREEN_FLASHED;
  Shock(1000, 4000);
  cgs_->time = 1500;
  PlayerState* ps = CG_PredictedPlayerState(0);
  ps->pm_type = PM_TYPE_SPECTATOR;
  cgs_->nextSnapshot->ps.statusFlags = 0x4000 | (1u << 28);  // a spectator who chose third person
  CG_UpdateThirdPersonFlag(0);
  ASSERT_TRUE(CG_IsThirdPersonFlagSet(0));
  CG_UpdateFlashbangScreen(0);
  CG_UpdateFlashbangScreen(0);
  EXPECT_TRUE(CommandIds().empty());
  // In first person the same spectator is flashed.
  cgs_->nextSnapshot->ps.statusFlags = 0x4000 | (1u << 29);
  CG_UpdateThirdPersonFlag(0);
  CG_UpdateFlashbangScreen(0);
  EXPECT_EQ(CommandIds(), std::vector<uint8_t>{RC_FRAME_COPY});
  cgs_->nextSnapshot->ps.statusFlags = 0;
  CG_UpdateThirdPersonFlag(0);
  ps->pm_type = PM_TYPE_NORMAL;
}

TEST_F(ShellShockTest, ASnapshotShockIndexBeyondTheRecordsIsNoShock) {
  PlayerState& ps = cgs_->currentSnapshot->ps;
  const struct {
    uint8_t index;
    bool shocked;
  } cases[] = {{0, false}, {3, true}, {SHELLSHOCK_RECORD_COUNT - 1, true}, {SHELLSHOCK_RECORD_COUNT, false}, {255, false}};
  for (const auto& c : cases) {
    ps.shellshockIndex = c.index;
    BG_ShellshockStartTime(&ps) = 500;
    BG_ShellshockDuration(&ps) = 1000;
    BG_ShellshockFadeDuration(&ps) = 3000;
    CG_SetShellShockFromSnapshot(0);
    const CgShellShockState& s = cgs_->shellShock;
    EXPECT_EQ(s.startTime, c.shocked ? 500 : 0) << int(c.index);
    EXPECT_EQ(s.secondDuration, c.shocked ? 3000 : 0) << int(c.index);
    EXPECT_EQ(s.params, BG_GetShellshockParms(c.shocked ? c.index : 0)) << int(c.index);
  }
}

// A shock with a submix starts that mix while its sound fades in and releases it when the
// shock's sound stops.
class ShellShockMixTest : public q7test::CgSoundTest {
 protected:
  void SetUp() override {
    CgSoundTest::SetUp();
    R_InitCommandLists();
    SL_Init();
    SND_InitMixes();
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    cgameGlob[0].currentSnapshot = cgameGlob[0].nextSnapshot = &cgameGlob[0].snapshots[0];
    *CG_GetActiveFrameState(0) = CgActiveFrameState{};
    XAssetHeader slot = &submix_;
    DB_AddXAsset(ASSET_TYPE_SOUNDSUBMIX, &slot);
  }
  void TearDown() override {
    cgameGlob[0].shellShock = {};
    SND_ClearMixes();
    R_ShutdownCommandLists();
    CgSoundTest::TearDown();
  }
  static const SndMix* MixNamed(const char* name) {
    for (int i = 0; i < SND_MAX_MIXES; i++) {
      const SndMix* mix = SND_GetMix(i);
      if (mix->state != SND_MIX_FREE && strcmp(SL_ConvertToString(mix->name), name) == 0) return mix;
    }
    return nullptr;
  }
  SoundSubmixEntry entry_{"", SND_SUBMIX_ALL_GROUPS, {}, 0.5f, 0, 100};
  SoundSubmix submix_{"shellshock_duck", reinterpret_cast<uint8_t*>(&entry_), 1, {}};
};

TEST_F(ShellShockMixTest, TheShocksSubmixPlaysWhileItsSoundFadesInAndIsReleasedAtTheStop) {
  ShellshockParms p = DefaultParams();
  strcpy(p.soundSubmix, "shellshock_duck");
  CG_SetShellShockState(&cgameGlob[0], &p, 1000, 5000, 0);
  cgameGlob[0].time = 1100;  // 100 ms in: within the 250 ms fade-in
  CG_UpdateShellShock(0, &p, 1000, 5000);
  const SndMix* mix = MixNamed("shellshock_duck");
  ASSERT_NE(mix, nullptr);
  EXPECT_EQ(mix->state, SND_MIX_ACTIVE);
  CG_StopShellShockSound(0);
  EXPECT_EQ(mix->state, SND_MIX_RELEASING);
}

}  // namespace
