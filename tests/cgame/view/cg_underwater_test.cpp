// The view's underwater factor: it eases in and out over the two fade settings by the frame's
// time, and the underwater submix plays from the frame the view goes under until it leaves.

#include "cgame/view/cg_underwater.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

#include "cgame/art/cg_art.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_sound_fixture.h"
#include "cgame/killcam/cg_killcam.h"
#include "core/config/dvar.h"
#include "script/scr_stringlist.h"
#include "sound/snd_mixes.h"
#include "sound/snd_types.h"

namespace {

constexpr uint32_t kFadeInHash = 0x70F7E090, kSubmixHash = 0xF10B97CE;

class UnderwaterTest : public q7test::CgSoundTest {
 protected:
  void SetUp() override {
    CgSoundTest::SetUp();
    SL_Init();
    SND_InitMixes();
    CG_RegisterViewDvars();
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    *CG_GetActiveFrameState(0) = CgActiveFrameState{};
    CG_ResetUnderwaterFactor(0);
    XAssetHeader slot = &submix_;
    DB_AddXAsset(ASSET_TYPE_SOUNDSUBMIX, &slot);
  }
  void TearDown() override {
    CG_ResetUnderwaterFactor(0);
    CG_GetArtFrameState(0)->waterDepth = -FLT_MAX;
    Dvar_SetFloat(Dvar_FindByHash(kFadeInHash), 0.1f);
    Dvar_SetString(Dvar_FindByHash(kSubmixHash), "underwater");
    SND_ClearMixes();
    CgSoundTest::TearDown();
  }
  // depth: the view's depth below the water surface as the art-volume step left it (negative
  // above it, -FLT_MAX in no water volume).
  static void Frame(float depth, int32_t frameTime) {
    CG_GetArtFrameState(0)->waterDepth = depth;
    CG_GetActiveFrameState(0)->frameTime = frameTime;
    CG_UpdateUnderwaterFactor(0);
  }
  static uint32_t MixState(const char* name) {
    for (int i = 0; i < SND_MAX_MIXES; i++) {
      const SndMix* mix = SND_GetMix(i);
      if (mix->state != SND_MIX_FREE && strcmp(SL_ConvertToString(mix->name), name) == 0) return mix->state;
    }
    return SND_MIX_FREE;
  }
  SoundSubmixEntry entry_{"", SND_SUBMIX_ALL_GROUPS, {}, 0.3f, 0, 100};
  SoundSubmix submix_{"underwater", reinterpret_cast<uint8_t*>(&entry_), 1, {}};
};

TEST_F(UnderwaterTest, TheFactorEasesInAndOutAndTheSubmixPlaysWhileUnderWater) {
  struct Step {
    float depth;
    int32_t frameTime;
    float factor;
    bool underView;
    uint32_t mix;
  };
  // Fade in 0.1 s, fade out 0.5 s (the settings' defaults).
  const Step steps[] = {
      {-FLT_MAX, 50, 0.0f, false, SND_MIX_FREE},  // no water volume
      {-4.0f, 50, 0.0f, false, SND_MIX_FREE},     // wading: the view is above the surface
      {0.0f, 50, 0.5f, true, SND_MIX_ACTIVE},     // at the surface counts as under
      {30.0f, 25, 0.75f, true, SND_MIX_ACTIVE},     {30.0f, 100, 1.0f, true, SND_MIX_ACTIVE},  // held at full
      {-1.0f, 250, 0.5f, true, SND_MIX_RELEASING},  // out: still easing out, the mix fading
      {-1.0f, 0, 0.5f, true, SND_MIX_RELEASING},    // a paused frame moves nothing
      {-1.0f, 400, 0.0f, false, SND_MIX_RELEASING},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.depth << " for " << s.frameTime << " ms");
    Frame(s.depth, s.frameTime);
    EXPECT_FLOAT_EQ(CG_GetUnderwaterFactor(0), s.factor);
    EXPECT_EQ(CG_IsUnderwaterView(0), s.underView);
    EXPECT_EQ(MixState("underwater"), s.mix);
  }
}

TEST_F(UnderwaterTest, AZeroFadeJumpsAndAnUnnamedSubmixPlaysNothing) {
  Dvar_SetFloat(Dvar_FindByHash(kFadeInHash), 0.0f);
  Dvar_SetString(Dvar_FindByHash(kSubmixHash), "");
  Frame(10.0f, 0);
  EXPECT_FLOAT_EQ(CG_GetUnderwaterFactor(0), 1.0f);
  EXPECT_EQ(MixState("underwater"), SND_MIX_FREE);
}

TEST_F(UnderwaterTest, UnderWaterInTheFollowCameraEasesTheFactorButPlaysNoSubmix) {
  CG_GetArtFrameState(0)->waterEnteredInFollowCamera = true;
  Frame(10.0f, 50);
  CG_GetArtFrameState(0)->waterEnteredInFollowCamera = false;
  EXPECT_FLOAT_EQ(CG_GetUnderwaterFactor(0), 0.5f);
  EXPECT_EQ(MixState("underwater"), SND_MIX_FREE);
}

TEST_F(UnderwaterTest, TheResetDriesTheViewAndReleasesTheSubmix) {
  Frame(10.0f, 100);
  ASSERT_EQ(MixState("underwater"), SND_MIX_ACTIVE);
  CG_ResetUnderwaterFactor(0);
  EXPECT_FLOAT_EQ(CG_GetUnderwaterFactor(0), 0.0f);
  EXPECT_NE(MixState("underwater"), SND_MIX_ACTIVE);
  // Going under again starts it afresh.
  CG_GetArtFrameState(0)->waterDepth = 10.0f;
  Frame(10.0f, 50);
  EXPECT_EQ(MixState("underwater"), SND_MIX_ACTIVE);
}

}  // namespace
