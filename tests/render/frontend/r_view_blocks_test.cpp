/*
 * Checks how a view's blocks are filled from the scene definition and the settings, and what tone
 * mapping, the veil and colour grading then make of them. Most tests write raw blocks into a
 * scene, set overrides by hash, run one setup step and compare the result. The light set tests
 * follow the longer path: the client game's values go into the scene definition, R_SetupViewBlocks
 * turns that into blocks, and the tonemap or veil setup reads only those blocks. A change to the
 * scene or a setting therefore shows only after the blocks are built again.
 */
#include "render/frontend/r_view_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "bgame/bg_shared_rules.h"
#include "cgame/view/cg_view.h"
#include "core/config/dvar.h"
#include "render/backend/r_backend_data.h"
#include "render/frontend/frontend_dvar_fixture.h"
#include "render/frontend/r_scene.h"
#include "render/resources/r_color_grading.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_resource_dvars.h"
#include "render/resources/r_tonemap.h"
#include "render/resources/r_veil.h"

namespace {

// The index is the setting's value, so 1 is "Near" and 2 is "All"; the null entry ends the list.
const char* const kPrepassModes[] = {"None", "Near", "All", nullptr};

class ViewBlocksTest : public FrontEndDvarTest {
 protected:
  void SetUp() override {
    FrontEndDvarTest::SetUp();
    R_RegisterResourceDvars();
    BG_RegisterDvarBlock1(0);
    BG_RegisterDvarBlock2(0);
    BG_RegisterDvarBlock3(0);
    BG_RegisterDvarBlock4(0);
    BG_RegisterDvarBlock5(0);
    Dvar_RegisterEnum(0xA42A64D5, "", kPrepassModes, 0, 1);
    Dvar_RegisterBool(0xDB441A69, "", false, 1);
    // The level block D works from: 2 to begin with, limited to 0 to 3.
    Dvar_RegisterInt(0x4A2D6B61, "", 2, 0, 3, 1);
    parms = std::make_unique<GfxSceneParms>();
    *parms = {};
    blocks = std::make_unique<GfxViewBlocks>();
    *blocks = {};
  }
  // The scene holds its blocks as byte arrays. Taking the array by reference with the size of T
  // makes a block of the wrong size fail to compile, and copying bytes avoids any demand on the
  // field's alignment.
  template <typename T>
  void SetScene(uint8_t (&field)[sizeof(T)], const T& value) {
    std::memcpy(field, &value, sizeof(T));
  }
  std::unique_ptr<GfxSceneParms> parms;
  std::unique_ptr<GfxViewBlocks> blocks;
};

TEST_F(ViewBlocksTest, WithEveryOverrideOffTheViewKeepsTheScenesBlocks) {
  GfxToneMappingBlock tone = {};
  tone.op = 1;
  tone.switches[1] = 1;
  // Every slot gets a different value, 1.5 to 5.5, so a value copied to the wrong place would
  // show.
  for (int k = 0; k < 5; k++) tone.white[k] = 1.5f + k;
  tone.coefficients[7] = -2.0f;
  SetScene(parms->def.toneMapping, tone);
  parms->def.toneSwitch = 1;
  GfxExposureBlock exposure = {1, {}, {1, 2, 3, 4, 5, 6}, {0.5f, 0.25f, 0.125f}, 9};
  SetScene(parms->def.exposure, exposure);
  const float sky = 0.75f;
  std::memcpy(parms->def.sky, &sky, sizeof(sky));
  // The scene keeps blocks C and S as a piece of two values and a piece of three; the view joins
  // them into five in that order.
  const float c1[2] = {3, 4}, c2[3] = {5, 6, 7}, s1[2] = {8, 9}, s2[3] = {10, 11, 12};
  std::memcpy(parms->def.blockC1, c1, sizeof(c1));
  std::memcpy(parms->def.blockC2, c2, sizeof(c2));
  std::memcpy(parms->def.blockS1, s1, sizeof(s1));
  std::memcpy(parms->def.blockS2, s2, sizeof(s2));

  R_SetupViewBlocks(parms.get(), blocks.get());
  EXPECT_EQ(std::memcmp(&blocks->toneMapping, &tone, sizeof(tone)), 0);
  EXPECT_EQ(std::memcmp(&blocks->exposure, &exposure, sizeof(exposure)), 0);
  EXPECT_EQ(blocks->sky[0], 0.75f);
  // The two further sky values are always the settings'.
  EXPECT_EQ(blocks->sky[1], 50.0f);
  EXPECT_EQ(blocks->sky[2], 1.0f);
  const float expectC[5] = {3, 4, 5, 6, 7}, expectS[5] = {8, 9, 10, 11, 12};
  for (int k = 0; k < 5; k++) {
    EXPECT_EQ(blocks->blockC[k], expectC[k]) << k;
    EXPECT_EQ(blocks->blockS[k], expectS[k]) << k;
  }

  // A scene tone switch of 0 clears the tone value alone, with the override on or off.
  parms->def.toneSwitch = 0;
  // Only this step is run again. white[4] held 5.5 and must drop to 0, while white[3], 1.5 + 3 =
  // 4.5, must survive.
  R_SetupToneMapping(parms.get(), blocks.get());
  EXPECT_EQ(blocks->toneMapping.white[4], 0.0f);
  EXPECT_EQ(blocks->toneMapping.white[3], 4.5f);
  Dvar_SetBoolByHash(0x307544A6, "", true);
  R_SetupToneMapping(parms.get(), blocks.get());
  EXPECT_EQ(blocks->toneMapping.white[4], 0.0f);
}

TEST_F(ViewBlocksTest, OverridesTakeTheSettingsInstead) {
  Dvar_SetBoolByHash(0x307544A6, "", true);
  Dvar_SetBoolByHash(0x2080DA44, "", true);
  Dvar_SetBoolByHash(0x6BA411F2, "", true);
  Dvar_SetBoolByHash(0xA0E23C10, "", true);
  Dvar_SetFloatByHash(0xBDA0CDD5, "", 3.0f);
  // Needed even with the override on: a scene switch of 0 would clear white[4], and the 0.02
  // expected below would never appear.
  parms->def.toneSwitch = 1;
  R_SetupViewBlocks(parms.get(), blocks.get());
  EXPECT_EQ(blocks->sky[0], 3.0f);
  EXPECT_EQ(blocks->toneMapping.op, 3);  // "Linear"
  EXPECT_FLOAT_EQ(blocks->toneMapping.white[2], 10.0f);
  EXPECT_FLOAT_EQ(blocks->toneMapping.white[4], 0.02f);
  EXPECT_FLOAT_EQ(blocks->toneMapping.curve[1], 512.0f);
  const float coefficients[8] = {2.84f, 7.823f, 12.81f, -3.17f, -0.0651f, 1.47f, -3.17f, 2.3f};
  for (int k = 0; k < 8; k++) EXPECT_FLOAT_EQ(blocks->toneMapping.coefficients[k], coefficients[k]) << k;
  EXPECT_FLOAT_EQ(blocks->blockC[0], 1.0f);
  EXPECT_FLOAT_EQ(blocks->blockS[0], 1.0f);

  // With the master switch off block S is neutral whatever the override says.
  const float s1[2] = {8, 9};
  // 8 and 9 differ from the neutral values, so a scene block that slipped past the master switch
  // would be seen.
  std::memcpy(parms->def.blockS1, s1, sizeof(s1));
  Dvar_SetBoolByHash(0x647C6920, "", false);
  for (bool override : {false, true}) {
    Dvar_SetBoolByHash(0xA0E23C10, "", override);
    R_SetupBlockS(parms.get(), blocks.get());
    const float neutral[5] = {1, 1, 0, 0, 0};
    for (int k = 0; k < 5; k++) EXPECT_EQ(blocks->blockS[k], neutral[k]) << override << k;
  }
}

TEST_F(ViewBlocksTest, BlockDModesAndQuality) {
  // Starting at 100 keeps scene values apart from zeros and from the settings: value 0 is 100 and
  // value 19 is 119.
  float scene[GFX_SCENE_BLOCK_D_VALUES];
  for (int k = 0; k < GFX_SCENE_BLOCK_D_VALUES; k++) scene[k] = 100.0f + k;
  std::memcpy(parms->def.blockD, scene, sizeof(scene));
  struct Case {
    int mode, level;
    uint32_t frameFlags;
    bool sceneSetting;
    float first, twentieth;  // values 0 and 19
    int quality;
  };
  // The quality does not depend on whether the values are shown. From a setting of 2 it is limited
  // to level - 1, so levels 1, 2 and 3 give 0, 1 and 2; level 0 is exempt, as the limit would be
  // -1. A frame flag, a setting or a mode that turns the block off zeroes the values alone.
  const Case cases[] = {
      {0, 2, 0, true, 100, 119, 1},     // "Off": the scene's; quality clamped to level - 1
      {0, 0, 0, true, 0, 0, 2},         // level 0: zeros, quality unclamped
      {0, 2, 32, true, 0, 0, 1},        // the frame turns it off
      {0, 3, 0, false, 0, 0, 2},        // the scene block's setting off
      {1, 1, 0, true, 2, 1.0f, 0},      // "On": the settings, the constant 1.0 at value 19
      {2, 2, 0, true, 0, 0, 1},         // "Force Disable"
  };
  for (const Case& c : cases) {
    Dvar_SetIntByHash(0x93129458, "", c.mode);
    Dvar_SetIntByHash(0x4A2D6B61, "", c.level);
    Dvar_SetBoolByHash(0x58E082E5, "", c.sceneSetting);
    parms->frameFlags = c.frameFlags;
    R_SetupBlockD(parms.get(), blocks.get());
    EXPECT_EQ(blocks->blockD[0], c.first) << c.mode << " " << c.level;
    EXPECT_EQ(blocks->blockD[19], c.twentieth) << c.mode << " " << c.level;
    EXPECT_EQ(blocks->blockDQuality, c.quality) << c.mode << " " << c.level;
  }
  // "On" leaves the slots no setting fills at zero and the rest at their defaults.
  Dvar_SetIntByHash(0x93129458, "", 1);
  // The last case left level 2, no frame flag and the scene setting on, so the mode is all that
  // has to change here.
  R_SetupBlockD(parms.get(), blocks.get());
  EXPECT_EQ(blocks->blockD[8], 0.0f);
  EXPECT_EQ(blocks->blockD[13], 0.0f);
  EXPECT_FLOAT_EQ(blocks->blockD[14], 43.2f);
  EXPECT_FLOAT_EQ(blocks->blockD[21], 20.0f);
}

TEST_F(ViewBlocksTest, HazeShowsOnlyWithTheFogSwitchAndAVisibleRange) {
  struct Case {
    bool sceneOn, fogSwitch;
    float a, b;
    bool on;
  };
  // A first value of 0 with a second of 1 counts as nothing to show. {0, 0.5} still shows, because
  // the second value is below 1. Otherwise the scene's own switch and the fog switch must both be
  // on.
  const Case cases[] = {
      {true, true, 0.087f, 0.913f, true}, {true, true, 0.0f, 1.0f, false}, {true, true, 0.0f, 0.5f, true},
      {true, false, 0.5f, 0.5f, false},   {false, true, 0.5f, 0.5f, false},
  };
  for (const Case& c : cases) {
    GfxHazeBlock haze = {static_cast<uint8_t>(c.sceneOn), {}, {c.a, c.b}};
    SetScene(parms->def.haze, haze);
    Dvar_SetBoolByHash(0xBF5836E6, "", c.fogSwitch);
    R_SetupHaze(parms.get(), blocks.get());
    EXPECT_EQ(blocks->haze.on != 0, c.on) << c.a << " " << c.b;
    // The values are passed on even when the haze is off; only the on flag changes.
    EXPECT_EQ(blocks->haze.values[0], c.a);
  }
  // The override's own switch and values (defaults 0.087 and 0.913 show).
  Dvar_SetBoolByHash(0x17C4711C, "", true);
  Dvar_SetBoolByHash(0xBF5836E6, "", true);
  // The last case left the scene's haze off, so from here on the flag can only come from the
  // override. Its own switch starts off, hence the 0 before it is set.
  R_SetupHaze(parms.get(), blocks.get());
  EXPECT_EQ(blocks->haze.on, 0);
  Dvar_SetBoolByHash(0x15CE2988, "", true);
  R_SetupHaze(parms.get(), blocks.get());
  EXPECT_EQ(blocks->haze.on, 1);
  EXPECT_FLOAT_EQ(blocks->haze.values[1], 0.913f);
  // The second effect: its switch and a positive first value.
  EXPECT_EQ(blocks->secondHazeOn, 0);
  // The same setup call fills this effect. The first value is already positive by default, 0.6, so
  // the switch is all that was missing.
  Dvar_SetBoolByHash(0x94A3D21B, "", true);
  R_SetupHaze(parms.get(), blocks.get());
  EXPECT_EQ(blocks->secondHazeOn, 1);
  EXPECT_FLOAT_EQ(blocks->secondHaze[0], 0.6f);
}

TEST_F(ViewBlocksTest, FilmValuesAndTheExposureCurve) {
  GfxFilmBlock film = {1, {}, {0.1f, 2.0f, 0.5f, 0.25f}, 0, {}, {{0.5f, 0.5f, 0.5f}, {1, 1, 1}, {2, 2, 2}}};
  SetScene(parms->def.film, film);
  Dvar_SetFloatByHash(0xAF58BDEB, "", 0.5f);
  Dvar_SetFloatByHash(0x48045574, "", 3.0f);
  Dvar_SetFloatByHash(0x370C36DF, "", 0.25f);
  GfxToneMappingBlock tone = {};
  tone.op = 3;
  tone.white[0] = 2.0f;  // white
  tone.white[1] = 0.5f;  // exposure
  SetScene(parms->def.toneMapping, tone);
  parms->def.toneSwitch = 1;
  Dvar_SetFloatByHash(0xD5049B55, "", 4.0f);
  R_SetupToneMapping(parms.get(), blocks.get());
  // The exposure curve is checked below without a call of its own: these two steps also build it
  // from the tone block, which is why the tone block is set up first.
  R_SetupFilm(parms.get(), blocks.get());
  // v = 0.5: ((1 - 0.5) x 0.5 + 0.5) x 0.5 = 0.375; 2 x 3; 0.1 + 0.25.
  EXPECT_FLOAT_EQ(blocks->film.values[0], 0.35f);
  EXPECT_FLOAT_EQ(blocks->film.values[1], 6.0f);
  EXPECT_FLOAT_EQ(blocks->film.values[2], 0.375f);
  EXPECT_EQ(blocks->film.values[3], 0.25f);
  EXPECT_EQ(blocks->film.tints[2][0], 2.0f);
  EXPECT_EQ(blocks->filmThreeTint, 1);
  // Linear white: 0.5 x 2^(16 / 2) x 2 = 256; the scale 1 / 4.
  const float curve[5] = {0, 0.5f, 256, 0.25f, 0.5f};
  for (int k = 0; k < 5; k++) EXPECT_FLOAT_EQ(blocks->exposureCurve[k], curve[k]) << k;
  for (const auto& v : blocks->exposureCurveVectors) {
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_EQ(v[3], 1.0f);
  }

  // Filmic leaves the curve to the post code: only the scale and the exposure value.
  blocks->toneMapping.op = GFX_TONE_OP_FILMIC;
  // The operator is changed in the view's block itself, so the tone step must not run again or it
  // would bring back the scene's. Slots 1 and 2 still hold 0.5 and 256 from the linear curve and
  // have to be cleared.
  R_SetupExposureCurve(blocks.get());
  const float filmic[5] = {0, 0, 0, 0.25f, 0.5f};
  for (int k = 0; k < 5; k++) EXPECT_FLOAT_EQ(blocks->exposureCurve[k], filmic[k]) << k;
  EXPECT_EQ(blocks->exposureCurveVectors[0][0], 0.0f);

  // A disabled film gets neutral tints.
  film.enable = 0;
  // The scene's tints stay at 0.5, 1 and 2, so the ones read below can only come from the disabled
  // path.
  SetScene(parms->def.film, film);
  R_SetupFilm(parms.get(), blocks.get());
  for (const auto& tint : blocks->film.tints) {
    for (int k = 0; k < 3; k++) EXPECT_EQ(tint[k], 1.0f);
  }
}

TEST_F(ViewBlocksTest, SceneFlagsByte) {
  struct Case {
    int prepass;
    bool force, subsurface, twelve, noSubsurface, drawFlag;
    uint8_t flags;
  };
  // Bit 1 needs prepass "None" without the force argument, bit 2 any prepass but "All", and bit 4
  // follows force: prepass 0 with force gives 2 | 4 = 6. The last row turns the four remaining
  // options on together, which adds 16, 32, 64 and 128.
  const Case cases[] = {
      {0, false, false, false, false, false, 1 | 2}, {0, true, false, false, false, false, 2 | 4},
      {1, false, false, false, false, false, 2},     {2, false, false, false, false, false, 0},
      {2, true, true, true, true, true, 4 | 16 | 32 | 64 | 128},
  };
  for (const Case& c : cases) {
    Dvar_SetIntByHash(0xA42A64D5, "", c.prepass);
    Dvar_SetBoolByHash(0x9301309C, "", c.twelve);
    Dvar_SetBoolByHash(0x1E1DF8BF, "", c.noSubsurface);
    Dvar_SetBoolByHash(0xDB441A69, "", c.drawFlag);
    EXPECT_EQ(R_SceneFlagsByte(c.force, c.subsurface), c.flags) << c.prepass << " " << c.force;
  }
}

// The light set's values as the client game hands them on with its default table.
CgSceneLightSet DefaultLightSet() {
  CgSceneLightSet ls = {};
  ls.veilStrength = 0.087f;
  ls.veilBackgroundStrength = 0.913f;
  ls.toneMap = 3;
  ls.toneMapAuto = ls.toneMapBlend = ls.toneMapLockAutoExposureAdjust = true;
  ls.toneMapExposure = 10.0f;
  // At -10 the maximum does not limit any of the cases below; the one that tests the cap sets its
  // own.
  ls.toneMapMaxExposure = -10.0f;
  ls.toneMapAdaptSpeed = 0.02f;
  ls.toneMapDarkEv = 2.84f;
  ls.toneMapMidEv = 7.823f;
  ls.toneMapLightEv = 12.81f;
  ls.toneMapWhite = 512.0f;
  ls.toneMapShoulder = 0.95f;
  ls.toneMapCrossover = 2.0f;
  ls.toneMapToe = 0.2f;
  return ls;
}

// 0.18 / (2^(ev - 2.84) x 0.001): the exposure of an EV with no lens factor given.
double ExposureAt(double ev) { return 0.18 / (std::exp2(ev - 2.84) * 0.001); }

// The light set through the scene definition and the view's blocks into the settings the
// exposure step reads: the exposure a uniform grey picture (luminance 0.09) gets.
TEST_F(ViewBlocksTest, TheLightSetsToneMappingBecomesTheViewsExposure) {
  // change edits a fresh default light set. exposure receives the average the step measured, not
  // the nominal 0.09, so the expectation holds even if metering is slightly off. Both are plain
  // function pointers, so the lambdas cannot capture.
  struct Case {
    const char* name;
    void (*change)(CgSceneLightSet*);
    double (*exposure)(double average);  // of the average the step measured
  };
  // EV 10 gives 0.18 / (2^7.16 x 0.001), about 1.26. The fixed target gives 0.36 / 0.09 = 4; with
  // a maximum of EV 12 that is cut to about 0.31. Adapting starts at log 1 and moves halfway to
  // log 4 = 1.39, reaching 1.19, an exposure of about 3.3.
  const Case cases[] = {
      {"linear at the default EV 10", [](CgSceneLightSet*) {}, [](double) { return ExposureAt(10); }},
      {"linear at EV 9", [](CgSceneLightSet* ls) { ls->toneMapExposure = 9.0f; }, [](double) { return ExposureAt(9); }},
      {"linear at EV -10: 1", [](CgSceneLightSet* ls) { ls->toneMapExposure = -10.0f; }, [](double) { return 1.0; }},
      // Automatic, to the fixed target EV 1 (luminance 0.36) without adaptation.
      {"Reinhard to a fixed target",
       [](CgSceneLightSet* ls) {
         ls->toneMap = 1;
         ls->toneMapBlend = false;
         ls->toneMapAutoExposureAdjust = 1.0f;
       },
       [](double average) { return 0.36 / average; }},
      {"one EV of offset doubles it",
       [](CgSceneLightSet* ls) {
         ls->toneMap = 1;
         ls->toneMapBlend = false;
         ls->toneMapAutoExposureAdjust = 1.0f;
         ls->toneMapExposureAdjust = 1.0f;
       },
       [](double average) { return 0.72 / average; }},
      {"manual exposure when automatic is off",
       [](CgSceneLightSet* ls) {
         ls->toneMap = 1;
         ls->toneMapAuto = ls->toneMapBlend = false;
         ls->toneMapExposure = 8.0f;
       },
       [](double) { return ExposureAt(8); }},
      {"capped at the maximum EV's",
       [](CgSceneLightSet* ls) {
         ls->toneMap = 1;
         ls->toneMapBlend = false;
         ls->toneMapAutoExposureAdjust = 1.0f;
         ls->toneMapMaxExposure = 12.0f;
       },
       [](double) { return ExposureAt(12); }},
      // Adapting at half speed from the slot's start (log exposure 1) towards the raw value.
      {"Reinhard adapting",
       [](CgSceneLightSet* ls) {
         ls->toneMap = 1;
         ls->toneMapAutoExposureAdjust = 1.0f;
         ls->toneMapAdaptSpeed = 0.5f;
       },
       [](double average) { return std::exp(1.0 + (std::log(0.36 / average) - 1.0) * 0.5); }},
      {"an operator out of range draws linear",
       [](CgSceneLightSet* ls) {
         ls->toneMap = 9;
         ls->toneMapExposure = 9.0f;
       },
       [](double) { return ExposureAt(9); }},
  };
  const float grey[3] = {0.09f, 0.09f, 0.09f};
  std::vector<float> picture;
  for (int i = 0; i < 16; i++) picture.insert(picture.end(), grey, grey + 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CgSceneLightSet ls = DefaultLightSet();
    c.change(&ls);
    CG_HandLightSetToScene(&ls, &parms->def);
    R_SetupViewBlocks(parms.get(), blocks.get());
    auto info = std::make_unique<GfxViewInfo>();
    info->sceneViewport = {8, 4, 320, 200};
    info->localClient = 1;
    R_SetupViewTonemap(blocks.get(), info.get());
    GfxTonemapSettings& s = info->tonemap;
    EXPECT_EQ(s.slot, 1);
    // The meter rectangle holds its last pixel, not its size: 8 + 320 - 1 = 327 and 4 + 200 - 1 =
    // 203.
    const int16_t meter[4] = {8, 4, 327, 203};
    EXPECT_TRUE(std::equal(meter, meter + 4, s.meter));
    // The adapted value is a logarithm kept per slot, and every case uses slot 1. Without this
    // reset the adapting case would start from whatever the case before it left.
    R_SetTonemapAdaptedExposure(s.slot, 1.0f);
    R_UpdateExposureFromPixels(&s, picture.data(), 16);
    // Worked out only after the update, which is what fills in averageLuminance.
    const double expected = c.exposure(s.averageLuminance);
    // The tolerance is relative, a thousandth of the expected value, because the exposures differ
    // widely in size.
    EXPECT_NEAR(s.exposure, expected, expected * 1e-3);
  }
}

// The tonemap switch off leaves the picture linear at exposure 1; a local client past the
// slots is metered in slot 0.
TEST_F(ViewBlocksTest, TheTonemapSwitchOffAndAClientPastTheSlots) {
  CgSceneLightSet ls = DefaultLightSet();
  ls.toneMapExposure = 9.0f;
  CG_HandLightSetToScene(&ls, &parms->def);
  Dvar_SetBoolByHash(0xBE9F3EB1, "", false);
  R_SetupViewBlocks(parms.get(), blocks.get());
  auto info = std::make_unique<GfxViewInfo>();
  info->localClient = 7;
  R_SetupViewTonemap(blocks.get(), info.get());
  EXPECT_EQ(info->tonemap.slot, 0);
  // No pixels are needed with the switch off. EV 9 in the light set would give about 2.5, so the 1
  // shows that it is ignored.
  R_UpdateExposureFromPixels(&info->tonemap, nullptr, 0);
  EXPECT_EQ(info->tonemap.exposure, 1.0f);
}

// The light set's veil and its strengths, the blur and dark options and the chain's settings.
TEST_F(ViewBlocksTest, TheLightSetsVeilBecomesTheViewsVeil) {
  // The veil travels in the haze block, so it needs the fog switch on as well as its own flag.
  Dvar_SetBoolByHash(0xBF5836E6, "", true);
  CgSceneLightSet ls = DefaultLightSet();
  CG_HandLightSetToScene(&ls, &parms->def);
  R_SetupViewBlocks(parms.get(), blocks.get());
  auto info = std::make_unique<GfxViewInfo>();
  // The default light set has strengths but its veil flag is off, and strengths alone do not turn
  // the veil on.
  R_SetupViewVeil(blocks.get(), info.get());
  EXPECT_EQ(info->veil.veil, 0);
  ls.veil = true;
  ls.veilStrength = 0.25f;
  CG_HandLightSetToScene(&ls, &parms->def);
  // The second haze effect's switch is the veil's blur, and that effect's first value, 0.6,
  // becomes the blur radius.
  Dvar_SetBoolByHash(0x94A3D21B, "", true);
  Dvar_SetBoolByHash(0x0683EB87, "", true);
  R_SetupViewBlocks(parms.get(), blocks.get());
  R_SetupViewVeil(blocks.get(), info.get());
  const GfxVeilSettings& v = info->veil;
  EXPECT_EQ(v.veil, 1);
  EXPECT_EQ(v.blur, 1);
  EXPECT_EQ(v.dark, 1);
  EXPECT_FLOAT_EQ(v.blurRadius, 0.6f);
  // The first two are the light set's strength, changed to 0.25, and its background strength, left
  // at its default.
  const float params[4] = {0.25f, 0.913f, 10.0f, 25.0f};
  for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(v.params[k], params[k]) << k;
  // The chain's own defaults: "Upscale", "Med", "Log", radius 8, the six weights and scales.
  EXPECT_EQ(v.placement, R_VEIL_BLUR_UPSCALE);
  EXPECT_EQ(v.quality, 1);
  EXPECT_EQ(v.filter, 1);
  EXPECT_FLOAT_EQ(v.radius, 8.0f);
  const float weights[R_VEIL_LEVELS] = {0.25f, 0.75f, 1.5f, 2.0f, 2.5f, 3.0f};
  for (int k = 0; k < R_VEIL_LEVELS; k++) {
    EXPECT_FLOAT_EQ(v.weights[k], weights[k]) << k;
    EXPECT_FLOAT_EQ(v.radiusScales[k], 1.0f) << k;
  }
  // The fog switch off hides the veil, as it hides the haze.
  Dvar_SetBoolByHash(0xBF5836E6, "", false);
  // Both steps run again because the veil setup does not look at the fog switch itself; it sees
  // the change through the rebuilt haze block.
  R_SetupViewBlocks(parms.get(), blocks.get());
  R_SetupViewVeil(blocks.get(), info.get());
  EXPECT_EQ(info->veil.veil, 0);
}

}  // namespace

// The client game's colour tables become the view's blend only when every table named is whole;
// a blend at its start takes the output (the look on screen) as its source.
TEST(ViewColorGradingTest, TheClientGamesTablesBecomeTheViewsBlend) {
  // Each table is filled with one value of its own, so a single byte tells which table the source
  // holds afterwards.
  std::vector<uint8_t> outputTexels(R_CLUT_BYTES, 90), sourceTexels(R_CLUT_BYTES, 10), targetTexels(R_CLUT_BYTES, 200);
  Clut output = {{32, 32, 32}, {}, outputTexels.data(), "output"};
  Clut source = {{32, 32, 32}, {}, sourceTexels.data(), "source"};
  Clut target = {{32, 32, 32}, {}, targetTexels.data(), "target"};
  Clut flat = {{32, 32, 16}, {}, targetTexels.data(), "flat"};
  struct Case {
    const char* name;
    uint8_t enabled;
    const Clut* target;
    float fraction;
    bool graded;
    uint8_t sourceAfter;
  };
  // A null target is valid and means the identity, while a target with the wrong dimensions turns
  // grading off. Only at fraction 0 does the source change, from 10 to the output's 90, so that
  // the blend starts from what is on screen.
  const Case cases[] = {
      {"off", 0, &target, 0.5f, false, 10},
      {"halfway to a table", 1, &target, 0.5f, true, 10},
      {"fading to the identity", 1, nullptr, 0.5f, true, 10},
      {"at its start", 1, &target, 0.0f, true, 90},
      {"a table of another size", 1, &flat, 0.5f, false, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case at fraction 0 overwrites these texels, so they are restored before each one.
    std::fill(sourceTexels.begin(), sourceTexels.end(), 10);
    auto def = std::make_unique<GfxSceneDef>();
    def->colorTableEnabled = c.enabled;
    def->colorTableTarget = c.target;
    def->colorTableOutput = &output;
    def->colorTableSource = &source;
    def->colorTableFraction = c.fraction;
    auto info = std::make_unique<GfxViewInfo>();
    // Neither possible result, so the check below also proves that 0 is written when there is no
    // grading.
    info->colorLut = 7;
    R_SetupViewColorGrading(def.get(), info.get());
    EXPECT_EQ(info->colorLut, c.graded ? 1 : 0);
    EXPECT_EQ(info->colorGrading.active, c.graded ? 1 : 0);
    if (c.graded) {
      EXPECT_EQ(info->colorGrading.from, &source);
      EXPECT_EQ(info->colorGrading.to, c.target);
      EXPECT_EQ(info->colorGrading.scratch, &output);
      EXPECT_EQ(info->colorGrading.factor, c.fraction);
    }
    // Reading the last byte shows that the copy into the source reaches the end of the table.
    EXPECT_EQ(sourceTexels[R_CLUT_BYTES - 1], c.sourceAfter);
  }
}
