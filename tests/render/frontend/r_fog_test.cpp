/*
 * Checks the numbers the front end derives from fog and film settings, without drawing anything.
 * Most tests fill a GfxFog, run it through R_SetupViewFog and compare the resulting vectors with
 * values worked out by hand; one carries them on through R_SetupViewPostFog to R_ViewNeedsFog.
 * Others cover blending two fogs, timed transitions between a client's fog records, film constants
 * and the per-frame alternation values. Dvars, fog records, scene time and slow-frame history live
 * outside the test objects, so the fixture sets up a known start for each test, and within a test
 * the order of calls matters.
 */
#include "render/frontend/r_fog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/config/dvar.h"
#include "render/frontend/frontend_dvar_fixture.h"
#include "render/frontend/r_scene.h"
#include "render/backend/r_backend_data.h"
#include "render/resources/post/r_occlusion.h"
#include "render/resources/post/r_post_view.h"

namespace {

constexpr uint32_t FOG_SWITCH = 0xBF5836E6;
constexpr uint32_t FOG_START_BLEND = 0xCEE1F7EC;
constexpr uint32_t FILM_SHIFT = 0x45CB3517;
constexpr uint32_t FILM_SHIFT_ON = 0xABA480A2;
constexpr uint32_t LOCK_VIEW = 0x579A1FE8;

class FogTest : public FrontEndDvarTest {
 protected:
  // The fog records and the slow-frame history outlast a test object, so both are put back here;
  // otherwise a density written by one test or a slow frame seen by another would carry over in
  // the same process. The registered defaults are neutral: a start blend of 1 leaves the start
  // vector as computed, and a film shift of 0 leaves the film constants alone.
  void SetUp() override {
    FrontEndDvarTest::SetUp();
    Dvar_RegisterBool(FOG_SWITCH, "", true, 4);
    Dvar_RegisterFloat(FOG_START_BLEND, "", 1.0f, 0.0f, 1.0f, 0);
    Dvar_RegisterFloat(FILM_SHIFT, "", 0.0f, -0.99f, 0.99f, 1);
    Dvar_RegisterBool(FILM_SHIFT_ON, "", true, 4);
    Dvar_RegisterBool(LOCK_VIEW, "", false, 4);
    R_InitFogRecords();
    R_ResetTemporalAlternation();
  }
  static GfxFog Classic() {
    GfxFog f = {};
    f.normalfogscale = 1.0f;
    return f;
  }
  static GfxFog Atmospheric() {
    GfxFog f = Classic();
    f.atmosFogEnabled = 1;
    return f;
  }
  // The scene definition is freed when this returns, so only what R_SetFrameSceneParms keeps from
  // it can serve the fog updates that follow. Time is in milliseconds, the unit of the records'
  // startTime and endTime.
  static void SetSceneTime(uint32_t ms) {
    auto def = std::make_unique<GfxSceneDef>();
    *def = {};
    def->time = ms;
    R_SetFrameSceneParms(def.get(), 1.0f);
  }
  // A view input over the fog; the untouched constants keep a sentinel.
  GfxViewFogConstants Setup(const GfxFog& fog, float volumeScale = 1.0f, float z = 0.0f) {
    GfxViewFogInput in = {&fog, 0, volumeScale, {0, 0, z}, {0, 0, 1}};
    GfxViewFogConstants out;
    // Filling the whole struct as floats lets a test prove that a vector was not written: it still
    // reads exactly -77, a value no expected result uses.
    std::fill_n(reinterpret_cast<float*>(&out), sizeof(out) / sizeof(float), -77.0f);
    R_SetupViewFog(&in, &out);
    return out;
  }
};

void ExpectVec4(const float* v, float a, float b, float c, float d, float tol = 1e-5f) {
  EXPECT_NEAR(v[0], a, tol);
  EXPECT_NEAR(v[1], b, tol);
  EXPECT_NEAR(v[2], c, tol);
  EXPECT_NEAR(v[3], d, tol);
}

// Each input is chosen so that its term can be recognised in the output. The start vector holds 1
// - 0.75 = 0.25, the negated density -0.01, and density times start distance, 0.01 * 100 = 1.
TEST_F(FogTest, ClassicConstants) {
  GfxFog f = Classic();
  f.startdist = 100;
  f.maxopacity = 0.75f;
  f.density = 0.01f;
  f.normalfogscale = 2;
  f.color = 0x800A0000;        // red 10: the linear part of the transfer; alpha 128
  f.HDRColorIntensity = -8;    // unscaled, whatever the volume's scale
  f.sunFogColor = 0xFF0000FF;  // blue 255
  f.HDRSunColorIntensity = 2.84f;  // 2^0 times the scale
  f.sunbeginfadeangle = 0;
  f.sunendfadeangle = 60;
  f.sunDir[0] = 3;
  f.sunDir[1] = 4;
  f.skyFogMinAngle = 10;
  f.skyFogMaxAngle = 10;  // no opening: the end moves 0.01 past the start
  f.skyFogIntensity = 0.5f;
  f.heightFogBaseHeight = 10;
  f.heightFogDensity = 0.1f;
  // The volume scale of 3 must reach the sun colour (2^0 * 3 = 3) but not the fog colour, whose
  // intensity is -8. The view height of 20 lies 10 above the height fog's base, which gives
  // exp(-10 * 0.1) = exp(-1).
  const GfxViewFogConstants c = Setup(f, 3.0f, 20.0f);
  ExpectVec4(c.start, 0, 0.25f, -0.01f, 1.0f);
  ExpectVec4(c.color, 10.0f / 255 * 0.07739938f, 0, 0, 128.0f / 255, 1e-7f);
  ExpectVec4(c.colorRaw, 10.0f / 255, 0, 0, 128.0f / 255);
  ExpectVec4(c.sunFog, -0.02f, 0.5f, 2.0f, -0.01f);  // 1 / (cos 0 - cos 60)
  ExpectVec4(c.sunColor, 0, 0, 3.0f, 1.0f, 1e-4f);
  // The direction (3, 4, 0) has length 5 and comes out as a unit vector.
  ExpectVec4(c.sunDir, 0.6f, 0.8f, 0, 0);
  ExpectVec4(c.viewAxis, 0, 0, 1, 0);
  ExpectVec4(c.startBlended, 0, 0.25f, -0.01f, 1.0f);
  // The angle is turned into radians, the range of 0.01 is stored as its reciprocal 100, and the
  // third value is maximum opacity times sky intensity, 0.75 * 0.5 = 0.375.
  ExpectVec4(c.skyFog, 10 * 0.017453292f, 100.0f, 0.375f, 0, 1e-2f);
  ExpectVec4(c.heightFog, -100, std::exp(-1.0f), 0.1f, 0);
  // The atmospheric vectors belong to the other model.
  EXPECT_EQ(c.atmos[0][0], -77.0f);
}

TEST_F(FogTest, ClassicEdgeCases) {
  struct Case {
    const char* name;
    float sunBegin, sunEnd;
    // Reciprocal of cos(begin) - cos(end), with that difference held to at least 0.01. Equal
    // angles give 0 and 60 to 0 gives 0.5 - 1 = -0.5, so both end at 1 / 0.01 = 100; 0 to 90 gives
    // 1 / (1 - 0) = 1.
    float expectedInverse;
  } cases[] = {
      {"equal sun angles", 30, 30, 100.0f},
      {"closing sun angles", 60, 0, 100.0f},
      {"opening sun angles", 0, 90, 1.0f},
  };
  for (const Case& k : cases) {
    GfxFog f = Classic();
    f.sunbeginfadeangle = k.sunBegin;
    f.sunendfadeangle = k.sunEnd;
    EXPECT_NEAR(Setup(f).sunFog[2], k.expectedInverse, 1e-4f) << k.name;
  }
  // Equal sky angles give the range 0.01 radians.
  GfxFog f = Classic();
  f.skyFogMinAngle = f.skyFogMaxAngle = 45;
  EXPECT_NEAR(1.0f / Setup(f).skyFog[1], 0.01f, 1e-5f);
  // The override's settings take the sky fog's place.
  Dvar_SetBoolByHash(0x73C61B5D, "", true);
  Dvar_SetFloatByHash(0xDD32904D, "", 0);
  Dvar_SetFloatByHash(0x0836D593, "", 90);
  EXPECT_NEAR(Setup(f).skyFog[1], 1.0f / 1.5707963f, 1e-5f);
  // The start blend moves the start vector towards (0, 1, 0, 0).
  f.maxopacity = 1;
  Dvar_SetFloatByHash(FOG_START_BLEND, "", 0.5f);
  // With opacity 1 and no density the start vector is all zeros, so half a blend towards (0, 1, 0,
  // 0) gives 0.5 in the second value.
  ExpectVec4(Setup(f).startBlended, 0, 0.5f, 0, 0);
}

TEST_F(FogTest, NeutralFogWhenOff) {
  GfxFog f = Classic();
  f.density = 1;
  // Either setting alone must turn the fog off, so each is switched back on before the next is
  // tried. The neutral values are written for both models even though the fog is classic.
  for (uint32_t hash : {0x48A28030u, FOG_SWITCH}) {
    Dvar_SetBoolByHash(hash, "", false);
    const GfxViewFogConstants c = Setup(f);
    ExpectVec4(c.start, 0, 1, 0, 0);
    for (int v = 0; v < 7; v++) ExpectVec4(c.atmos[v], 1, 1, 1, v == 2 ? 0.0f : 1.0f);
    EXPECT_EQ(c.color[0], -77.0f);  // nothing else is written
    Dvar_SetBoolByHash(hash, "", true);
  }
  // The second field is noDynamicLights. Here the constants begin at zero, so the 1 in the start
  // vector can only come from the call.
  GfxViewFogInput in = {&f, 1, 1.0f, {}, {}};
  GfxViewFogConstants c = {};
  R_SetupViewFog(&in, &c);
  ExpectVec4(c.start, 0, 1, 0, 0);  // a view without dynamic lights
}

// The post-opaque pass's fog for a view: a classic fog with a density gives the pass its
// density, start, opacity and colour; no density, the fog switched off, a view without dynamic
// lights or the atmospheric model give the pass nothing to do, whatever the other constants say.
TEST_F(FogTest, OnlyAClassicFogWithADensityReachesThePostOpaquePass) {
  struct Case {
    const char* what;
    bool atmospheric;
    float density;
    uint32_t settingOff;  // 0: every fog setting on
    uint8_t noDynamicLights;
    bool fog;
  };
  const Case cases[] = {
      {"a classic fog", false, 0.01f, 0, 0, true},
      {"no density", false, 0.0f, 0, 0, false},
      {"the fog off", false, 0.01f, 0x48A28030u, 0, false},
      {"the fog switch off", false, 0.01f, FOG_SWITCH, 0, false},
      {"no dynamic lights", false, 0.01f, 0, 1, false},
      {"the atmospheric model", true, 0.01f, 0, 0, false},
  };
  const float view[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  for (const Case& c : cases) {
    GfxFog f = c.atmospheric ? Atmospheric() : Classic();
    // Both models get the density, so the atmospheric case cannot pass merely because its own
    // density is zero.
    f.density = f.atmosDensity = c.density;
    f.startdist = 200.0f;
    f.maxopacity = 0.75f;
    f.HDRColorIntensity = -8.0f;  // the colour as it is
    f.color = 0xFFFF0000u;        // red, opaque
    if (c.settingOff) Dvar_SetBoolByHash(c.settingOff, "", false);
    GfxViewFogInput in = {&f, c.noDynamicLights, 1.0f, {}, {0, 0, 1}};
    // Constants left from a classic fog of the frame before.
    GfxViewFogConstants constants = Setup(Classic());
    // In the atmospheric case R_SetupViewFog leaves the classic vectors alone, so this stale
    // density of 0.5 survives into the next step. The pass must then be ruled out by the model
    // flag given to R_SetupViewPostFog, not by the constants.
    constants.start[2] = -0.5f;
    R_SetupViewFog(&in, &constants);
    GfxViewFog out;
    R_SetupViewPostFog(&constants, !f.atmosFogEnabled, view, &out);
    // Restored before the checks and the continue below, so that each case starts with every
    // setting on.
    if (c.settingOff) Dvar_SetBoolByHash(c.settingOff, "", true);
    GfxViewInfo info = {};
    info.post.fog = out;
    EXPECT_EQ(R_ViewNeedsFog(&info), c.fog) << c.what;
    if (!c.fog) continue;
    EXPECT_EQ(out.model, 0) << c.what;
    // R_SetupViewPostFog sees the constants and not the GfxFog, so it has to undo their encoding:
    // density is stored negated, as -0.01, and opacity as 1 - 0.75 = 0.25.
    EXPECT_FLOAT_EQ(out.density, 0.01f) << c.what;
    EXPECT_FLOAT_EQ(out.startDistance, 200.0f) << c.what;
    EXPECT_FLOAT_EQ(out.maxOpacity, 0.75f) << c.what;
    ExpectVec4(out.color, 1, 0, 0, 1);
    // The view matrix has 1 at [0][1] and -1 at [1][0], so a transposed copy would show up here as
    // +1.
    EXPECT_FLOAT_EQ(out.rows[1][0], -1.0f) << c.what;
  }
}

TEST_F(FogTest, AtmosphericConstants) {
  GfxFog f = Atmospheric();
  f.atmosFogHazeStrength = 0.25f;
  f.atmosDensity = 2;
  f.atmosColor[0] = 0xFFFF0000;  // red 255
  f.atmosColor[1] = 0xFF0000FF;  // blue 255
  f.atmosFogInScatterStrength = -8;
  f.atmosFogDistanceScale = 5;
  f.atmosFogHazeSpread = 0.75f;
  f.atmosFogExtinctionStrength = 0.3f;
  f.atmosFogStartDistance = 40;
  f.atmosFogSunDirection[2] = 2;
  f.atmosFogSkyDistance = 9;
  f.atmosFogSkyFalloffAngleRange = 90;
  f.atmosFogSkyFalloffStartAngle = 30;
  f.atmosHeightFogDensity = 0.1f;
  f.atmosFogHeightFogBaseHeight = 10;
  const GfxViewFogConstants c = Setup(f, 1.0f, 20.0f);
  // Haze strength splits the density between the two colours: red gets 2 * (1 - 0.25) = 1.5 and,
  // in the next vector, blue gets 2 * 0.25 = 0.5.
  ExpectVec4(c.atmos[0], 1.5f, 0, 0, 5, 1e-4f);
  ExpectVec4(c.atmos[1], 0, 0, 0.5f, 0.5f, 1e-4f);
  // The sum of both colours per channel. Green is 0 in both and is raised to 1e-9; the tolerance
  // here is too wide to show that, so the reciprocal 1e9 below is what pins the floor.
  ExpectVec4(c.atmos[2], 1.5f, 1e-9f, 0.5f, 0.3f, 1e-4f);
  EXPECT_NEAR(c.atmos[3][0], 1 / 1.5f, 1e-4f);
  EXPECT_NEAR(c.atmos[3][1], 1e9f, 1e5f);  // the channel sum's floor keeps it finite
  EXPECT_NEAR(c.atmos[3][2], 2.0f, 1e-3f);
  EXPECT_EQ(c.atmos[3][3], -40.0f);
  ExpectVec4(c.atmos[4], 0, 0, 1, 9);
  ExpectVec4(c.atmos[5], 1, -0.5f, 0.1f, std::exp(-1.0f), 1e-4f);
  EXPECT_EQ(c.start[0], -77.0f);  // the classic vectors belong to the other model
}

TEST_F(FogTest, Blending) {
  GfxFog a = Classic(), b = Classic();
  a.density = 0.2f;
  b.density = 0.4f;
  b.color = 0x000000FF;
  b.sunfogenabled = 1;
  b.sunDir[0] = 2;
  const GfxFog half = R_BlendFog(a, b, 0.5f);
  EXPECT_FLOAT_EQ(half.density, 0.3f);
  // Colours blend byte by byte, so no channel carries into its neighbour.
  EXPECT_EQ(half.color, 0x0000007Fu);  // 127.5 truncated
  EXPECT_EQ(half.sunfogenabled, 1);
  EXPECT_FLOAT_EQ(half.sunDir[0], 1.0f);  // classic directions are not normalised
  EXPECT_EQ(R_BlendFog(a, b, 0.0f).density, 0.2f);
  EXPECT_EQ(R_BlendFog(a, b, 1.0f).color, 0x000000FFu);

  GfxFog x = Atmospheric(), y = Atmospheric();
  x.atmosFogSunDirection[0] = 1;
  y.atmosFogSunDirection[1] = 1;
  x.atmosColor[0] = 0x10203040;
  y.atmosColor[0] = 0x20304050;
  const GfxFog mid = R_BlendFog(x, y, 0.5f);
  // The halfway direction (0.5, 0.5, 0) is brought back to unit length, which makes each part
  // sqrt(0.5).
  EXPECT_NEAR(mid.atmosFogSunDirection[0], std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(mid.atmosFogSunDirection[1], std::sqrt(0.5f), 1e-6f);
  EXPECT_EQ(mid.atmosColor[0], 0x18283848u);

  // Across models: the nearer record, thinned towards the switch.
  GfxFog atmos = Atmospheric();
  atmos.atmosFogExtinctionStrength = 0.8f;
  // The strength falls to 0 at the halfway point from either side, so the change of model happens
  // where neither fog shows. At 0.25 the classic density is 0.2 * (1 - 2 * 0.25) = 0.1; at 0.75
  // the extinction is 0.8 * (2 * 0.75 - 1) = 0.4. Exactly 0.5 already takes the second record's
  // model.
  struct Case {
    float t;
    bool atmospheric;
    float value;  // density, or extinction strength
  } cases[] = {{0.5f, true, 0.0f}, {0.25f, false, 0.1f}, {0.75f, true, 0.4f}, {0.0f, false, 0.2f}};
  for (const Case& k : cases) {
    const GfxFog r = R_BlendFog(a, atmos, k.t);
    EXPECT_EQ(r.atmosFogEnabled != 0, k.atmospheric) << k.t;
    EXPECT_NEAR(k.atmospheric ? r.atmosFogExtinctionStrength : r.density, k.value, 1e-6f) << k.t;
  }
}

TEST_F(FogTest, TransitionsAndHeatVision) {
  // These pointers lead to the live records: the densities and times written through them below
  // are what R_UpdateFogTransition reads. An index outside the range, such as the record count
  // itself, yields null.
  GfxFog* start = R_GetClientFogRecord(1, GFX_FOG_TRANSITION_START);
  GfxFog* target = R_GetClientFogRecord(1, GFX_FOG_TRANSITION_TARGET);
  ASSERT_TRUE(start && target);
  EXPECT_EQ(R_GetClientFogRecord(4, 0), nullptr);
  EXPECT_EQ(R_GetClientFogRecord(0, GFX_FOG_RECORDS), nullptr);
  EXPECT_EQ(R_GetClientFogRecord(-1, 2), nullptr);
  EXPECT_EQ(start->normalfogscale, 1.0f);  // the start-up records
  start->density = 0.0f;
  target->density = 1.0f;
  // The blend is (now - start) / (end - start), held to 0 before the start and 1 from the end on:
  // 1500 in 1000..2000 gives 0.5. A transition of zero length must jump from 0 to 1 at its time
  // rather than divide by zero.
  struct Case {
    int32_t startTime, endTime;
    uint32_t now;
    float density;
  } cases[] = {
      {1000, 2000, 500, 0.0f},  {1000, 2000, 1500, 0.5f}, {1000, 2000, 1999, 0.999f},
      {1000, 2000, 2000, 1.0f}, {1000, 2000, 9000, 1.0f}, {1000, 1000, 999, 0.0f},
      {1000, 1000, 1000, 1.0f},
  };
  for (const Case& k : cases) {
    target->startTime = k.startTime;
    target->endTime = k.endTime;
    SetSceneTime(k.now);
    R_UpdateFogTransition(1, false, false);
    EXPECT_NEAR(R_GetFrameFog()->density, k.density, 1e-6f) << k.startTime << ".." << k.endTime << " at " << k.now;
    EXPECT_NEAR(R_GetClientFogRecord(1, GFX_FOG_CURRENT)->density, k.density, 1e-6f);
  }

  // Heat vision: a quarter into its fade the fog has gone a quarter of the way from the
  // client's fog (density 1) to the heat fog (3); reversed, three quarters.
  GfxFog* heat = R_GetClientFogRecord(1, GFX_FOG_HEAT_VISION);
  heat->density = 3.0f;
  heat->startTime = 8000;
  heat->endTime = 12000;
  SetSceneTime(9000);
  R_UpdateFogTransition(1, true, false);
  EXPECT_NEAR(R_GetFrameFog()->density, 1.0f + 2.0f * 0.25f, 1e-5f);
  R_UpdateFogTransition(1, true, true);
  EXPECT_NEAR(R_GetFrameFog()->density, 1.0f + 2.0f * 0.75f, 1e-5f);
  R_UpdateFogTransition(1, false, false);
  // The last case left the client's own transition finished, so dropping heat vision returns the
  // frame fog to the target density of 1.
  EXPECT_EQ(R_GetFrameFog()->density, 1.0f);
  // Another client's records are its own.
  R_UpdateFogTransition(0, false, false);
  EXPECT_EQ(R_GetFrameFog()->density, 0.0f);
}

TEST_F(FogTest, FilmConstants) {
  // In the two-tint row the red gain is 1.4 * 0.5 * 0.7 = 0.49 and the red gamma 1.4 * 0.5 * (1.1
  // - 0.7) = 0.28. Three tints make a quadratic through dark, middle and light: gamma is 1.4 * 2 *
  // (middle - dark), bias 1.4 * (dark + light - 2 * middle), and the 0.5 and 0.2 move into the
  // fourth values as 0.2 and 0.5 - 0.2 = 0.3. Inverting negates gain and gamma and raises the lift
  // by 1.
  struct Case {
    const char* name;
    uint8_t threeTint, invert;
    float shift;
    float lift[4], gain[4], gamma[4], bias[4];
  } cases[] = {
      {"two tints", 0, 0, 0.0f, {-0.1f, -0.1f, -0.1f, 1}, {0.49f, 0.595f, 0.7f, 0}, {0.28f, 0.14f, -0.105f, 0}, {0, 0, 0, 0}},
      {"three tints", 1, 0, 0.0f, {-0.1f, -0.1f, -0.1f, 1}, {0.98f, 1.19f, 1.4f, 0.2f}, {0.56f, 0.42f, -0.28f, 0.3f},
       {0, -0.14f, 0.07f, 0}},
      {"inverted", 0, 1, 0.0f, {0.9f, 0.9f, 0.9f, 1}, {-0.49f, -0.595f, -0.7f, 0}, {-0.28f, -0.14f, 0.105f, 0}, {0, 0, 0, 0}},
      // k = 1 / (1 - 0.5) = 2: the gain doubles, the lift drops by k s = 1.
      {"black level", 0, 0, 0.5f, {-1.1f, -1.1f, -1.1f, 1}, {0.98f, 1.19f, 1.4f, 0}, {0.56f, 0.28f, -0.21f, 0}, {0, 0, 0, 0}},
  };
  for (const Case& k : cases) {
    Dvar_SetFloatByHash(FILM_SHIFT, "", k.shift);
    GfxFilm film = {1, k.invert, k.threeTint, {0.1f, 1.4f, 0.5f, 0.2f}, {0.7f, 0.85f, 1}, {0.9f, 1, 0.9f}, {1.1f, 1.05f, 0.85f}};
    float lift[4], gain[4], gamma[4], bias[4];
    R_ComputeFilmConstants(&film, lift, gain, gamma, bias);
    for (int i = 0; i < 4; i++) {
      EXPECT_NEAR(lift[i], k.lift[i], 1e-5f) << k.name << " lift " << i;
      EXPECT_NEAR(gain[i], k.gain[i], 1e-5f) << k.name << " gain " << i;
      EXPECT_NEAR(gamma[i], k.gamma[i], 1e-5f) << k.name << " gamma " << i;
      EXPECT_NEAR(bias[i], k.bias[i], 1e-5f) << k.name << " bias " << i;
    }
  }
  // The shift applies only under its switch; the contrast has a floor.
  Dvar_SetBoolByHash(FILM_SHIFT_ON, "", false);
  // The shift is still 0.5 from the last case, so a lift of 0 proves the switch is obeyed. The
  // third of the four settings is 0 and is held to 1/4096; the lift's fourth value is its
  // reciprocal less one, 4096 - 1 = 4095, just as 0.5 gave 1 above.
  GfxFilm flat = {1, 0, 0, {0, 1, 0, 0}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  float lift[4], gain[4], gamma[4], bias[4];
  R_ComputeFilmConstants(&flat, lift, gain, gamma, bias);
  EXPECT_FLOAT_EQ(lift[0], 0.0f);
  EXPECT_FLOAT_EQ(lift[3], 4095.0f);
  EXPECT_FLOAT_EQ(gain[0], 1.0f / 4096);
}

TEST_F(FogTest, SlowFramesHoldTheAlternationOffForThreeSeconds) {
  // The steps share one history and must run in this order. The second output is the frame's
  // lowest bit; the third is the same bit, but 0 until 3,000,000 microseconds have passed since
  // the last slow frame: 4999999 is still held after 2000000, and 5000000 is not. The fourth
  // ignores slow frames and follows the mode. The first step runs at one second and is not held,
  // so a reset history must not count as a slow frame at time 0.
  struct Step {
    uint32_t frame;
    float fps;
    int measure;
    uint64_t nowUs;
    int aaMode;
    float expected[4];
  } steps[] = {
      {7, 60, 0, 1000000, 0, {7, 1, 1, 1}},
      {8, 60, 0, 1016000, 3, {8, 0, 0, 0}},
      {9, 30, 0, 2000000, 0, {9, 1, 0, 1}},  // under 31 frames a second
      {11, 60, 0, 4999999, 5, {11, 1, 0, 0}},
      {13, 60, 0, 5000000, 4, {13, 1, 1, 1}},  // 3 s after the slow frame
      {15, 60, 4, 6000000, 0, {15, 1, 0, 1}},  // the client game's frame-time measure
      {17, 60, 0, 9000001, 0, {17, 1, 1, 1}},
  };
  for (const Step& s : steps) {
    float out[4];
    R_TemporalAlternation(s.frame, s.fps, s.measure, s.nowUs, s.aaMode, out);
    for (int i = 0; i < 4; i++) EXPECT_EQ(out[i], s.expected[i]) << "frame " << s.frame << " value " << i;
  }
}

}  // namespace
