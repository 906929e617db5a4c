/*
 * Checks the choice of shadow-casting lights, the score behind it, the light a model gets at a
 * point, the axes of cube faces, and the light sets and rows of objects. ShadowChoice drives the
 * selector frame by frame: a test marks lights visible, runs at a given time and reads back
 * entries and fades, and each run builds on the choices of the run before. PrimaryLightSets
 * installs a small world and a table of light sets, which must be in place before queries and is
 * detached afterwards because the renderer refers to the fixture's own arrays. The score, model
 * light and cube face tests build their input locally and need no fixture.
 */
#include "render/frontend/r_primary_lights.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "render/backend/r_light_set.h"
#include "render/frontend/r_dlight.h"
#include "render/frontend/r_scene.h"

namespace {

// Gives a white light pointing along +z that is fit to be chosen: entityLists must not be 0, since
// a light without entity lists is passed over. Other fields stay zero, so a spot made here has
// both cone cosines at 0 until the test sets them.
GfxLight Light(uint8_t type, float x, float y, float z, float radius) {
  GfxLight l = {};
  l.type = type;
  l.entityLists = 1;
  l.origin[0] = x;
  l.origin[1] = y;
  l.origin[2] = z;
  l.radius = radius;
  l.dir[2] = 1.0f;
  l.color[0] = l.color[1] = l.color[2] = 1.0f;
  l.spotShadowIndex = -1;
  return l;
}

// Lights 1 and 2 are the world's sun lights (1 along the sun, 2 not); 3 .. 7 are spots along x
// at growing distances from a view at the origin looking down +x.
struct ShadowChoice : ::testing::Test {
  // The view holds a raw pointer into this vector, so a test may edit a light in place, but
  // anything that reallocates the vector has to be followed by setting view.lights again.
  std::vector<GfxLight> lights;
  uint32_t visible[GFX_PRIMARY_LIGHT_MASK_WORDS] = {};
  uint32_t preferred[GFX_PRIMARY_LIGHT_MASK_WORDS] = {};
  uint32_t sunLike[GFX_PRIMARY_LIGHT_MASK_WORDS] = {};
  uint32_t shadowed[GFX_PRIMARY_LIGHT_MASK_WORDS] = {};
  // In order: minimum score, boost for preferred lights, radius exponent, fade time in seconds,
  // shadow limit, and whether to cull by the view point.
  GfxShadowSelectSettings settings = {0.0f, 4.0f, 1.0f, 0.5f, 4, false};
  GfxShadowSelectView view = {};

  // Some tests also call this between cases to undo their edits. It leaves visible and preferred
  // alone, so See must be called again wherever a case needs other lights visible.
  void SetUp() override {
    // The selector remembers its choices, fades and clock between calls. Without a reset, a light
    // chosen in an earlier case would fade out in this one instead of being absent.
    R_ResetShadowSelection(0);
    settings = {0.0f, 4.0f, 1.0f, 0.5f, 4, false};
    view = {};
    lights.assign(8, GfxLight{});
    lights[1] = Light(1, 0, 0, 0, 0);
    lights[1].dir[2] = 1.0f;
    lights[2] = Light(1, 0, 0, 0, 0);
    lights[2].dir[0] = 1.0f;
    lights[2].dir[2] = 0.0f;
    // Spots 3 to 7 stand at x = 300, 400, 500, 600 and 700 with equal colour and radius, so their
    // scores fall with their number and the expected order is simply 3, 4, 5, 6, 7.
    for (int i = 3; i < 8; i++) lights[i] = Light(GFX_LIGHT_SPOT, 100.0f * static_cast<float>(i), 0, 0, 200);
    view.forward[0] = 1.0f;
    view.sunDirection[2] = 1.0f;
    view.cullRadiusFactor = 1.0f;
    view.maxShadows = 4;
    view.lights = lights.data();
    view.lightCount = 8;
    // Lights 1 and 2 count as sun lights, which leaves 3 as the first light that can win a spot
    // shadow.
    view.sunLightCount = 2;
    view.primaryLightCount = 8;
    view.sunLikeMask = sunLike;
    view.shadowedMask = shadowed;
  }
  void TearDown() override { R_ResetShadowSelection(0); }

  // Replaces the visible set rather than adding to it; an empty list hides all lights. Light 7,
  // for example, becomes bit 7 of word 0.
  void See(std::initializer_list<uint32_t> ids) {
    for (uint32_t& w : visible) w = 0;
    for (uint32_t i : ids) visible[i >> 5] |= 1u << (i & 31);
  }
  // Runs one frame and returns the chosen lights in the order of the view's entries, so callers
  // compare order as well as membership. A light that is fading out still counts as chosen.
  std::vector<uint32_t> Run(int32_t time) {
    view.time = time;
    // Both output masks are cleared first, so a bit seen after the call was set by this run and
    // not left over from the last one.
    for (int w = 0; w < GFX_PRIMARY_LIGHT_MASK_WORDS; w++) sunLike[w] = shadowed[w] = 0;
    R_SelectShadowedLights(visible, preferred, &view, &settings);
    std::vector<uint32_t> out;
    for (uint32_t k = 0; k < view.shadowCount; k++) {
      out.push_back(view.shadows[k].light);
      // Each entry must also have its bit in the shadowed mask. Looking at word 0 alone is enough
      // because the fixture's lights are all below 32.
      EXPECT_TRUE(shadowed[0] & (1u << view.shadows[k].light)) << view.shadows[k].light;
    }
    return out;
  }
  // Returns -1 for a light without an entry, which keeps "not chosen" apart from a fade that has
  // come down to 0.
  float FadeOf(uint32_t light) const {
    for (uint32_t k = 0; k < view.shadowCount; k++)
      if (view.shadows[k].light == light) return view.shadows[k].fade;
    return -1.0f;
  }
};

TEST(LightScoreTest, BrightFarReachingLightsNearThePointAheadScoreHighest) {
  struct Case {
    float lightX, lightY, radius, colour, exponent, g, f;
  };
  // Columns are light x and y, radius, red, radius exponent, distance of the scoring point ahead
  // of the view, and back-off as a fraction of the radius.
  const Case cases[] = {
      {100, 0, 50, 1.0f, 1.0f, 0, 0},      // plain distance from the view origin
      {100, 0, 50, 1.0f, 1.0f, 64, 0},     // scored from 64 ahead
      {100, 30, 50, 0.5f, 2.0f, 64, 0.125f},  // moved back along its direction
      {0, 0, 10, 1.0f, 1.0f, 0, 0},        // at the point: the +1 keeps it finite
      {100, 0, 50, 0.0f, 1.0f, 0, 0},      // black: score 0
  };
  for (const Case& c : cases) {
    GfxLight light = Light(GFX_LIGHT_SPOT, c.lightX, c.lightY, 0, c.radius);
    light.dir[0] = 0.6f;
    light.dir[2] = 0.8f;
    light.color[0] = c.colour;
    light.color[1] = c.colour * 0.5f;
    light.color[2] = 0.0f;
    GfxShadowSelectView view = {};
    view.forward[0] = 1.0f;
    view.scoreDistance = c.g;
    view.scoreBackOff = c.f;
    const double p[3] = {c.g, 0, 0};
    // The light is moved against its direction by radius times back-off. In the third case that is
    // 50 * 0.125 = 6.25 units, so (100, 30, 0) becomes (96.25, 30, -5).
    const double q[3] = {c.lightX - c.radius * c.f * 0.6, c.lightY, -c.radius * c.f * 0.8};
    const double d2 = (q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) + (q[2] - p[2]) * (q[2] - p[2]);
    // Blue is zero in these lights, so only the red and green weights enter. Full colour gives
    // 0.299 + 0.2935 = 0.5925.
    const double lum = 0.299 * c.colour + 0.587 * c.colour * 0.5;
    // For the third case the squared distance is 32.25² + 30² + 5² = 1965.06 and the luminance
    // 0.29625, so the score is log2(1.29625) * 2500 / 1966.06, about 0.476.
    const double expected = std::log2(lum + 1.0) * std::pow(double(c.radius), double(c.exponent)) / (d2 + 1.0);
    // The tolerance is relative because scores differ by orders of magnitude; the small constant
    // keeps it above zero for the black light, whose expected score is 0.
    EXPECT_NEAR(R_LightScore(&view, &light, c.exponent), expected, 1e-4 * expected + 1e-9) << c.lightX << " " << c.g;
  }
}

TEST_F(ShadowChoice, TheBestScoresWinUpToTheSmallerLimitAndPreferredLightsAreBoosted) {
  struct Case {
    uint32_t settingsLimit, viewLimit, preferredLight;
    std::vector<uint32_t> expected;
  };
  // In the last case the scores go as 1 / (d² + 1): light 4 has 1 / 160001 = 6.2e-6, light 7
  // boosted has 4 / 490001 = 8.2e-6 and light 3 has 1 / 90001 = 11.1e-6. Light 7 therefore passes
  // 4 but not 3.
  const Case cases[] = {
      {4, 4, 0, {3, 4, 5, 6}},
      {4, 2, 0, {3, 4}},
      {1, 4, 0, {3}},
      {4, 0, 0, {}},
      {2, 4, 7, {3, 7}},  // 4 x the score of the farthest beats the second nearest
  };
  for (const Case& c : cases) {
    R_ResetShadowSelection(0);
    settings.maxShadows = c.settingsLimit;
    view.maxShadows = c.viewLimit;
    // SetUp does not run between these cases, so the preferred bit of an earlier case has to be
    // removed by hand.
    for (uint32_t& w : preferred) w = 0;
    if (c.preferredLight) preferred[0] = 1u << c.preferredLight;
    See({3, 4, 5, 6, 7});
    EXPECT_EQ(Run(1000), c.expected) << c.settingsLimit << " " << c.viewLimit << " " << c.preferredLight;
  }
}

TEST_F(ShadowChoice, LightKindsScoresAndTheViewPointCull) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas capture nothing and get the fixture as their
    // argument.
    void (*change)(ShadowChoice*);
    std::vector<uint32_t> expected;
  };
  // With two places and no change, 3 and 4 win; ruling out 3 moves 5 up. The minimum score case
  // sets the bar 1% above light 4, which light 3 clears because its score is about 1.78 times as
  // high.
  const Case cases[] = {
      {"plain", [](ShadowChoice*) {}, {3, 4}},
      {"kind 1 is never shadowed", [](ShadowChoice* t) { t->lights[3].mode = 1; }, {4, 5}},
      {"no entity lists", [](ShadowChoice* t) { t->lights[3].entityLists = 0; }, {4, 5}},
      {"kind 2 outranks any score", [](ShadowChoice* t) { t->lights[7].mode = 2; }, {7, 3}},
      {"below the minimum score",
       [](ShadowChoice* t) { t->settings.minScore = R_LightScore(&t->view, &t->lights[4], 1.0f) * 1.01f; },
       {3}},
      {"a light past the view's list", [](ShadowChoice* t) { t->view.lightCount = 4; }, {3}},
      {"culled: the view point is beyond the reach",
       [](ShadowChoice* t) {
         t->settings.cullByViewPoint = true;
         t->view.cullRadiusFactor = 1.0f / GFX_SHADOW_CULL_RADIUS;  // radius 1
         t->lights[3].radius = 250.0f;                              // 300 away: missed
         t->lights[4].radius = 450.0f;                              // 400 away: reached
       },
       {4}},  // 5 to 7 are out of reach too
  };
  for (const Case& c : cases) {
    SetUp();
    // Comes after SetUp, which puts the limit back to 4, and before the change, which may edit the
    // settings further.
    settings.maxShadows = 2;
    c.change(this);
    See({3, 4, 5, 6, 7});
    EXPECT_EQ(Run(1000), c.expected) << c.what;
  }
}

TEST_F(ShadowChoice, AChoiceFadesOutWhenItStopsWinningAndGoesAtOnceWhenUnseen) {
  settings.maxShadows = 1;
  See({3});
  EXPECT_EQ(Run(1000), std::vector<uint32_t>{3});
  EXPECT_FLOAT_EQ(FadeOf(3), 1.0f);  // not visible before: full at once

  settings.minScore = FLT_MAX;  // no more candidates
  EXPECT_EQ(Run(1100), std::vector<uint32_t>{3});
  EXPECT_FLOAT_EQ(FadeOf(3), 1.0f);  // first frame out: marked seen only
  Run(1200);
  EXPECT_NEAR(FadeOf(3), 1.0f - 0.1f / 0.5f, 1e-6f);  // 100 ms of a 0.5 s fade
  Run(1200);                                          // time did not advance
  EXPECT_NEAR(FadeOf(3), 0.8f, 1e-6f);
  // Each 100 ms takes off 0.2, so the fade goes 0.8, 0.6, 0.4, 0.2 over these three runs.
  Run(1300);
  Run(1400);
  Run(1500);
  EXPECT_NEAR(FadeOf(3), 0.2f, 1e-5f);
  Run(1600);  // below 0.01: gone
  EXPECT_TRUE(Run(1700).empty());

  // Starts the second half without the history of the first, so light 3 is chosen afresh at 2000
  // before it is hidden.
  R_ResetShadowSelection(0);
  settings.minScore = 0.0f;
  Run(2000);
  See({});
  EXPECT_TRUE(Run(2100).empty());  // not visible: removed without a fade
}

TEST_F(ShadowChoice, ALightSeenBeforeFadesInAndKind3EntersAtFullFade) {
  See({3, 4});
  // Light 3 is the nearer of the two, so a bar 1% above its score shuts out light 4 as well.
  const float threshold = R_LightScore(&view, &lights[3], 1.0f) * 1.01f;
  settings.minScore = threshold;  // visible, but neither wins
  EXPECT_TRUE(Run(1000).empty());
  settings.minScore = 0.0f;
  // Both lights were visible in the last frame and would normally start from a low fade; kind 3 is
  // the exception, so the two can be compared within one run.
  lights[4].mode = 3;
  Run(1100);
  // Fade gained in 100 ms: 0.001 / 0.5 * 100 = 0.2, the same rate as fading out. The next run
  // brings light 3 to 0.4.
  const float step = 0.001f / 0.5f * 100.0f;
  EXPECT_NEAR(FadeOf(3), step, 1e-6f);
  EXPECT_FLOAT_EQ(FadeOf(4), 1.0f);
  Run(1200);
  EXPECT_NEAR(FadeOf(3), 2.0f * step, 1e-6f);  // still winning: fades in
}

TEST_F(ShadowChoice, AnEntryWhoseScoreRisesMovesToTheFront) {
  settings.maxShadows = 2;
  See({3, 4});
  EXPECT_EQ(Run(1000), (std::vector<uint32_t>{3, 4}));
  // At 50 units light 4 scores about 36 times as high as light 3 at 300. Both keep their places in
  // the choice and only the order changes.
  lights[4].origin[0] = 50.0f;
  EXPECT_EQ(Run(1100), (std::vector<uint32_t>{4, 3}));
}

TEST_F(ShadowChoice, TimeGoingBackwardsRestartsTheClock) {
  settings.maxShadows = 1;
  See({3});
  Run(5000);
  settings.minScore = FLT_MAX;
  Run(5100);  // seen
  // The step from 5100 to 1000 must not count as elapsed time. Once the clock has been set back,
  // the run at 1100 is an ordinary 100 ms step and takes the fade from 1.0 to 0.8.
  Run(1000);  // backwards: nothing fades, the clock is 1000
  EXPECT_FLOAT_EQ(FadeOf(3), 1.0f);
  Run(1100);
  EXPECT_NEAR(FadeOf(3), 0.8f, 1e-6f);
}

TEST_F(ShadowChoice, SunLightsMarkTheSunLikeMaskByTheViewsSunMode) {
  struct Case {
    uint8_t sunMode;
    bool sunVisible;
    bool expectSunLike;
  };
  // Mode 0 follows whether the sun light is visible, mode 1 marks it even when it is not, and
  // modes 2 and 3 leave it unmarked even when it is.
  const Case cases[] = {{0, true, true}, {0, false, false}, {1, false, true}, {2, true, false}, {3, true, false}};
  for (bool advance : {true, false}) {
    for (const Case& c : cases) {
      SetUp();
      view.sunMode = c.sunMode;
      if (c.sunVisible)
        See({1, 2, 3});
      else
        See({3});
      // An extra run at the same time makes the next one a frame in which the clock stands still.
      // Run clears the mask beforehand, so the selector has to mark the sun in such a frame too.
      if (!advance) Run(1000);
      Run(1000);
      EXPECT_EQ((sunLike[0] >> 1) & 1u, c.expectSunLike ? 1u : 0u) << int(c.sunMode) << " " << advance;
      EXPECT_EQ((sunLike[0] >> 2) & 1u, 0u);  // a sun light off the sun direction
      EXPECT_EQ(FadeOf(1), -1.0f);            // sun lights get no spot shadow
      EXPECT_EQ(FadeOf(2), -1.0f);
    }
  }
}

TEST(ModelLightTest, TheLightAtAPointByReachConeAndFalloff) {
  GfxLight omni = Light(GFX_LIGHT_OMNI, 0, 0, 0, 100);
  // Green is half of red, which lets the test see that both channels are scaled by the same
  // factor.
  omni.color[1] = 0.5f;
  GfxLight spot = omni;
  spot.type = GFX_LIGHT_SPOT;
  // A light's dir points back against its beam, so -x here lights points on the +x side.
  spot.dir[0] = -1.0f;  // shines along +x
  spot.dir[2] = 0.0f;
  spot.cosOuter = 0.5f;
  spot.cosInner = 0.9f;
  spot.exponent = 2;
  GfxLight curved = omni;
  curved.attenuationCurve = 1;
  struct Case {
    const GfxLight* light;
    float point[3];
    int result;
    float colour;  // red channel
  };
  const float onCone = std::sqrt(1.0f - 0.5f * 0.5f) / 0.5f;  // y/x at exactly cos outer
  // The curved falloff at distance 40 with reach 100: 1 / 1601 less 1 / 10000, rescaled to be 1 at
  // the light and 0 at the reach. It gives about 0.00052, where the linear falloff gives 1 - 40 /
  // 100 = 0.6.
  const double curve = (1.0 / (40.0 * 40.0 + 1.0) - 1.0 / 1e4) / (1.0 - 1.0 / 1e4);
  // Position between the cones for the point (40, 30): its cosine is 40 / 50 = 0.8, so t = 0.3 /
  // 0.4 = 0.75. With exponent 2 and a falloff of 1 - 50 / 100 the expected red is 0.5 * 0.5625 =
  // 0.28.
  const float t = (0.8f - 0.5f) / (0.9f - 0.5f);
  const Case cases[] = {
      {&omni, {40, 0, 0}, GFX_MODEL_LIGHT_LIT, 0.6f},
      {&omni, {100, 0, 0}, GFX_MODEL_LIGHT_LIT, 0.0f},  // on the reach sphere: in, with nothing left
      {&omni, {100.01f, 0, 0}, GFX_MODEL_LIGHT_NONE, 0},
      {&omni, {0.0005f, 0, 0}, GFX_MODEL_LIGHT_AT_LIGHT, 0},
      {&curved, {0, 40, 0}, GFX_MODEL_LIGHT_LIT, static_cast<float>(curve)},
      {&spot, {40, 0, 0}, GFX_MODEL_LIGHT_LIT, 0.6f},
      {&spot, {40, 30, 0}, GFX_MODEL_LIGHT_LIT, 0.5f * t * t},  // cos 0.8 between the cones
      {&spot, {10, 10 * onCone * 1.001f, 0}, GFX_MODEL_LIGHT_NONE, 0},
      {&spot, {-40, 0, 0}, GFX_MODEL_LIGHT_NONE, 0},
  };
  for (const Case& c : cases) {
    float dir[3] = {9, 9, 9}, colour[3] = {9, 9, 9};
    EXPECT_EQ(R_ModelLightAtPoint(c.light, c.point, dir, colour), c.result) << c.point[0] << " " << c.point[1];
    // Direction and colour are checked only for a lit point; the other results make no promise
    // here about what the two arrays hold.
    if (c.result != GFX_MODEL_LIGHT_LIT) continue;
    EXPECT_NEAR(colour[0], c.colour, 1e-5f) << c.point[0] << " " << c.point[1];
    EXPECT_NEAR(colour[1], c.colour * 0.5f, 1e-5f);
    const float len = std::sqrt(c.point[0] * c.point[0] + c.point[1] * c.point[1]);
    // The direction runs from the lit point to the light, which sits at the origin, hence the
    // negated point divided by its length.
    EXPECT_NEAR(dir[0], -c.point[0] / len, 1e-6f);
    EXPECT_NEAR(dir[1], -c.point[1] / len, 1e-6f);
  }
}

TEST(CubeFaceAxesTest, EachFaceGetsARightHandedFrameAndTheBorderedSize) {
  // Runs one number past the six faces at both ends: 0 and 7 must also yield a full right-handed
  // frame.
  for (int face = 0; face <= 7; face++) {
    GfxCubeFaceAxes r;
    // Filling the struct with a non-zero pattern makes a field that the call leaves unwritten show
    // up, above all the two that must be 0.
    std::memset(&r, 0xCD, sizeof(r));
    R_SetCubeFaceAxes(&r, face, 64, 2);
    // The border is added on both sides: 64 + 2 * 2 = 68, and the scale is 68 / 64 = 1.0625.
    EXPECT_EQ(r.size[0], 68);
    EXPECT_EQ(r.size[1], 68);
    EXPECT_FLOAT_EQ(r.scale[0], 68.0f / 64.0f);
    EXPECT_FLOAT_EQ(r.scale[1], 68.0f / 64.0f);
    EXPECT_EQ(r.zero[0], 0u);
    EXPECT_EQ(r.zero[1], 0u);
    // Third axis = first x second for every face.
    const float(*a)[3] = r.axes;
    EXPECT_FLOAT_EQ(a[0][1] * a[1][2] - a[0][2] * a[1][1], a[2][0]) << face;
    EXPECT_FLOAT_EQ(a[0][2] * a[1][0] - a[0][0] * a[1][2], a[2][1]) << face;
    EXPECT_FLOAT_EQ(a[0][0] * a[1][1] - a[0][1] * a[1][0], a[2][2]) << face;
  }
  GfxCubeFaceAxes r5, r6;
  R_SetCubeFaceAxes(&r5, 5, 8, 0);
  R_SetCubeFaceAxes(&r6, 6, 8, 0);
  EXPECT_FLOAT_EQ(r5.axes[0][2], 1.0f);  // face 5 looks up +z, face 6 down -z
  EXPECT_FLOAT_EQ(r6.axes[0][2], -1.0f);
}

// Light 1 is the sun; 2 .. 5 omnis of reach 10 at x = 0, 4, 8, 12; 6 an omni of lighting state
// 2 at x = 30; 7 a spot at x = -20 shining along +x; 8 a spot with a negative cone cosine that
// faces away; 9 an omni whose bounding volume keeps it within 2 units of its origin.
struct PrimaryLightSets : ::testing::Test {
  GfxLight lights[10] = {};
  uint8_t states[10] = {};
  GfxKDop volume = {};
  const GfxKDop* volumes[10] = {};
  uint32_t volumeCounts[10] = {};
  GfxLightSet sets[8] = {};
  GfxPrimaryLightWorld world = {};

  void SetUp() override {
    lights[1] = Light(1, 2, 0, 0, 100);
    for (int i = 2; i <= 5; i++) lights[i] = Light(GFX_LIGHT_OMNI, 4.0f * static_cast<float>(i - 2), 0, 0, 10);
    lights[6] = Light(GFX_LIGHT_OMNI, 30, 0, 0, 10);
    states[6] = 2;
    lights[7] = Light(GFX_LIGHT_SPOT, -20, 0, 0, 40);
    lights[7].dir[0] = -1.0f;
    lights[7].dir[2] = 0.0f;
    lights[7].cosOuter = 0.9f;
    lights[8] = Light(GFX_LIGHT_SPOT, 0, 20, 0, 15);
    lights[8].cosOuter = -1.0f;
    lights[9] = Light(GFX_LIGHT_OMNI, 50, 0, 0, 10);
    // Half widths of 2 on each axis cut light 9 well short of its radius of 10.
    for (float& h : volume.halfWidths) h = 2.0f;
    volumes[9] = &volume;
    volumeCounts[9] = 1;
    // The row number is the set number the queries return. Set 0 is empty and is also the answer
    // when no set fits. Lights stand in ascending order, and unused places stay 0.
    const uint16_t tuples[8][4] = {{0}, {2, 3, 4, 5}, {2, 3, 4, 7}, {3, 4, 5, 7}, {6}, {8}, {9}, {2}};
    const uint8_t counts[8] = {0, 4, 4, 4, 1, 1, 1, 1};
    for (int k = 0; k < 8; k++) {
      std::memcpy(sets[k].lights, tuples[k], sizeof(sets[k].lights));
      sets[k].count = counts[k];
    }
    R_SetLightSetTable(sets, 8);
    // The hash is built from the table just installed, so it has to be rebuilt after each change
    // of table, as TearDown does too.
    R_BuildLightSetHash();
    world = {lights, 10, 1, states, volumes, volumeCounts, 1};
    R_SetPrimaryLightWorld(&world);
  }
  // The world and the table are members of this fixture and end with it, so the renderer must let
  // go of both here.
  void TearDown() override {
    R_SetPrimaryLightWorld(nullptr);
    R_SetLightSetTable(nullptr, 0);
    R_BuildLightSetHash();
  }
};

TEST_F(PrimaryLightSets, BoxesAndSpheresNameTheSetOfTheLightsThatReachThem) {
  struct Case {
    const char* what;
    float centre[3];
    float half;
    uint32_t lightingState;
    uint32_t set;
  };
  // In the first case lights 2, 3, 4, 5 and 7 touch the box, one more than a set holds. The point
  // test on the centre drops 5, which is exactly 10 away, and leaves set 2. In the second, light 3
  // is also exactly 10 away but stays, as four lights need no point test.
  const Case cases[] = {
      {"five reach: the point test keeps four (x = 12 is on 5's sphere)", {2, 0, 0}, 0.5f, 1, 2},
      {"four reach", {14, 0, 0}, 0.5f, 1, 3},
      {"nothing reaches", {24, 0, 0}, 1.0f, 1, 0},
      {"a light of another lighting state", {24, 0, 0}, 1.0f, 2, 4},
      {"a negative cone cosine lights like an omni", {0, 14, 0}, 0.5f, 1, 5},
      {"inside the bounding volume", {51, 0, 0}, 0.1f, 1, 6},
      {"outside the bounding volume", {55, 0, 0}, 0.1f, 1, 0},
  };
  for (const Case& c : cases) {
    // The renderer reads the world through the pointer it was given, so this takes effect without
    // installing the world again.
    world.activeLightingState = c.lightingState;
    const float half[3] = {c.half, c.half, c.half};
    EXPECT_EQ(R_GetPrimaryLightsForBox(c.centre, half), c.set) << c.what;
    EXPECT_EQ(R_GetPrimaryLightsForSphere(c.centre, c.half), c.set) << c.what;
  }
}

TEST_F(PrimaryLightSets, ThePointTestAndMissingSets) {
  const float onFivesSphere[3] = {2, 0, 0};
  EXPECT_EQ(R_GetPrimaryLightsForPointStrict(onFivesSphere), 2u);
  const float inFive[3] = {2.01f, 0, 0};  // now 2, 3, 4, 5 and 7: more than a set holds
  EXPECT_EQ(R_GetPrimaryLightsForPointStrict(inFive), 0u);
  // Light 7 counts here because the cosine to this point is 20 / 21.5 = 0.93, inside its cone of
  // 0.9; light 4 is 11.3 away and does not.
  const float noSet[3] = {0, 8, 0};  // lights 2, 3, 7 and 8: the registry has no such set
  EXPECT_EQ(R_GetPrimaryLightsForPointStrict(noSet), 0u);
  const float half[3] = {0.5f, 0.5f, 0.5f};
  EXPECT_EQ(R_GetPrimaryLightsForBox(noSet, half), 0u);
  EXPECT_TRUE(R_IsPrimaryLightIndex(9));
  EXPECT_FALSE(R_IsPrimaryLightIndex(10));
}

TEST_F(PrimaryLightSets, RowsHoldTheLightsThatTouchAnObjectAndItsFirstFoursSet) {
  struct Case {
    float centre[3];
    float half;
    uint32_t lightingState;
    std::vector<uint32_t> lit;
    uint16_t set;
  };
  // Unlike the queries for a set, a row keeps all the lights that touch, five in the first case.
  // The cases reuse one row, so the empty fourth case also shows that the bits of the third are
  // taken out.
  const Case cases[] = {
      {{2, 0, 0}, 0.5f, 1, {2, 3, 4, 5, 7}, 1},  // the first four, not the point test's
      {{14, 0, 0}, 0.5f, 1, {3, 4, 5, 7}, 3},
      {{0, 8, 0}, 0.5f, 1, {2, 3, 7, 8}, 7},  // no set of 4, 3 or 2 of them: the first alone
      {{24, 0, 0}, 1.0f, 1, {}, 0},
      {{24, 0, 0}, 1.0f, 2, {6}, 4},
  };
  for (const Case& c : cases) {
    world.activeLightingState = c.lightingState;
    const float half[3] = {c.half, c.half, c.half};
    R_UpdateLightRowAndSet(GFX_LIGHT_ROW_DYN_BRUSH, 7, c.centre, half, true);
    std::vector<uint32_t> lit;
    for (uint32_t l = 0; l < 12; l++)
      if (R_LightRowBit(GFX_LIGHT_ROW_DYN_BRUSH, 7, l)) lit.push_back(l);
    EXPECT_EQ(lit, c.lit) << c.centre[0] << " " << c.centre[1];
    EXPECT_EQ(R_GetObjectLightSet(GFX_LIGHT_ROW_DYN_BRUSH, 7), c.set) << c.centre[0] << " " << c.centre[1];
    // The sphere version writes another kind and object number, and must end up with the same
    // lights as the box.
    R_UpdateLightRowForSphere(GFX_LIGHT_ROW_ITEM, 3, c.centre, c.half);
    for (uint32_t l = 0; l < 12; l++)
      EXPECT_EQ(R_LightRowBit(GFX_LIGHT_ROW_ITEM, 3, l), R_LightRowBit(GFX_LIGHT_ROW_DYN_BRUSH, 7, l)) << l;
  }
  EXPECT_FALSE(R_LightRowBit(GFX_LIGHT_ROW_ENTITY, 7, 6));  // other objects keep their own rows
  // The object touches the view's lights only when its lights are in the view's list.
  world.activeLightingState = 1;
  const float at14[3] = {14, 0, 0}, small[3] = {0.5f, 0.5f, 0.5f};
  R_UpdateLightRowForBox(GFX_LIGHT_ROW_DYN_BRUSH, 7, at14, small);  // lights 3, 4, 5 and 7
  // The first three lights are 0 to 2, none of which touches the object; a count of 4 brings in
  // light 3, which does.
  R_SetCurrentViewLights(lights, 3);
  EXPECT_FALSE(R_ObjectTouchesViewLight(GFX_LIGHT_ROW_DYN_BRUSH, 7));
  R_SetCurrentViewLights(lights, 4);
  EXPECT_TRUE(R_ObjectTouchesViewLight(GFX_LIGHT_ROW_DYN_BRUSH, 7));
  // Drops the view's reference to the fixture's lights before the test ends.
  R_SetCurrentViewLights(nullptr, 0);
  R_ClearLightRow(GFX_LIGHT_ROW_DYN_BRUSH, 7);
  EXPECT_FALSE(R_LightRowBit(GFX_LIGHT_ROW_DYN_BRUSH, 7, 6));
  R_ClearLightRow(GFX_LIGHT_ROW_ITEM, 3);
  // Out of range: nothing is written or read.
  const float centre[3] = {2, 0, 0}, half[3] = {1, 1, 1};
  EXPECT_EQ(R_UpdateLightRowAndSet(GFX_LIGHT_ROW_KINDS, 0, centre, half, true), nullptr);
  EXPECT_EQ(R_UpdateLightRowAndSet(GFX_LIGHT_ROW_ENTITY, R_LightRowCapacity(), centre, half, true), nullptr);
  EXPECT_FALSE(R_LightRowBit(GFX_LIGHT_ROW_ENTITY, R_LightRowCapacity(), 2));
  EXPECT_FALSE(R_ViewModelLightRowBit(GFX_MAX_LOCAL_CLIENTS, 0, 2));
}

// A row is as wide as the world's lights: the fixture's eight fit one word, so dynamic models far
// past 2048 have rows of their own, up to the pool's end; a world of every light has fewer rows,
// each reaching its last light, and none is read across its neighbour.
TEST_F(PrimaryLightSets, RowsAreAsWideAsTheWorldsLightsSoFewLightsGiveRowsToManyObjects) {
  const float at14[3] = {14, 0, 0}, small[3] = {0.5f, 0.5f, 0.5f};
  // The highest object number that has a row in the narrow world. It is tested along with 2048 and
  // 5000 because it ends the pool.
  const uint32_t last = R_LightRowCapacity() - 1;
  ASSERT_GT(last, 5000u);
  for (uint32_t model : {2048u, 5000u, last}) {
    ASSERT_NE(R_UpdateLightRowAndSet(GFX_LIGHT_ROW_DYN_MODEL, model, at14, small, true), nullptr) << model;
    std::vector<uint32_t> lit;
    for (uint32_t l = 0; l < 10; l++)
      if (R_LightRowBit(GFX_LIGHT_ROW_DYN_MODEL, model, l)) lit.push_back(l);
    EXPECT_EQ(lit, (std::vector<uint32_t>{3, 4, 5, 7})) << model;
    EXPECT_EQ(R_GetObjectLightSet(GFX_LIGHT_ROW_DYN_MODEL, model), 3u) << model;
    // The neighbouring object must stay unlit, which would fail if rows overlapped.
    EXPECT_FALSE(R_LightRowBit(GFX_LIGHT_ROW_DYN_MODEL, model - 1, 3)) << model;
  }
  EXPECT_EQ(R_UpdateLightRowAndSet(GFX_LIGHT_ROW_DYN_MODEL, last + 1, at14, small, true), nullptr);

  // Every light the renderer holds: the widest rows. Those of the narrow world are gone.
  std::vector<GfxLight> many(GFX_MAX_PRIMARY_LIGHTS);
  // These lights start at x = 1020 and reach 1 unit, so none of them comes near an object at the
  // origin.
  for (uint32_t i = 2; i < many.size(); i++)
    many[i] = Light(GFX_LIGHT_OMNI, 1000.0f + 10.0f * static_cast<float>(i), 0, 0, 1);
  // Only the highest light number touches the origin, so a lit object has its bit at the far end
  // of its row, where a row that is too short would spill into the next.
  many.back() = Light(GFX_LIGHT_OMNI, 0, 0, 0, 10);
  GfxPrimaryLightWorld wide = {many.data(), GFX_MAX_PRIMARY_LIGHTS, 1, nullptr, nullptr, nullptr, 0};
  R_SetPrimaryLightWorld(&wide);
  const uint32_t lastLight = GFX_MAX_PRIMARY_LIGHTS - 1;
  // Model 2048's narrow row lay where the wide row of object 32 begins.
  EXPECT_FALSE(R_LightRowBit(GFX_LIGHT_ROW_DYN_MODEL, 2048 / R_LightRowWords(), 3));
  const uint32_t rows = R_LightRowCapacity();
  EXPECT_GE(rows, 2048u);  // an entity number always has its row
  const float origin[3] = {0, 0, 0};
  for (uint32_t model : {rows - 2, rows - 1}) {
    ASSERT_NE(R_UpdateLightRowAndSet(GFX_LIGHT_ROW_DYN_MODEL, model, origin, small, false), nullptr) << model;
    EXPECT_TRUE(R_LightRowBit(GFX_LIGHT_ROW_DYN_MODEL, model, lastLight)) << model;
    EXPECT_FALSE(R_LightRowBit(GFX_LIGHT_ROW_DYN_MODEL, model, lastLight - 1)) << model;
  }
  // Clearing the last row must leave the row before it as it was.
  R_ClearLightRow(GFX_LIGHT_ROW_DYN_MODEL, rows - 1);
  EXPECT_TRUE(R_LightRowBit(GFX_LIGHT_ROW_DYN_MODEL, rows - 2, lastLight));
  EXPECT_EQ(R_UpdateLightRowAndSet(GFX_LIGHT_ROW_DYN_MODEL, rows, origin, small, false), nullptr);
  // The wide world and its lights are locals of this test, so the fixture's world goes back before
  // they are destroyed.
  R_SetPrimaryLightWorld(&world);
}

}  // namespace
