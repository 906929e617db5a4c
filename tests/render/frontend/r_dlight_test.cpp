#include "render/frontend/r_dlight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/config/dvar.h"
#include "render/backend/r_code_state.h"
#include "render/draw/r_light_constants.h"
#include "render/draw/r_techniques.h"
#include "render/frontend/frontend_dvar_fixture.h"
#include "render/frontend/r_bsp_stream.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_view_light_lists.h"
#include "render/backend/r_backend_data.h"
#include "render/frontend/r_warnings.h"
#include "render/frontend/sphere_query_world.h"

namespace {

GfxLight Omni(float x, float y, float z, float radius) {
  GfxLight l = {};
  l.type = GFX_LIGHT_OMNI;
  l.origin[0] = x;
  l.origin[1] = y;
  l.origin[2] = z;
  l.radius = radius;
  l.color[0] = l.color[1] = l.color[2] = 1.0f;
  l.spotShadowIndex = -1;
  return l;
}

// A spot at `at` shining along +x: its direction points back along -x.
GfxLight Spot(float x, float y, float z, float cosOuter, float cosInner, float nearDist, float length) {
  GfxLight l = Omni(x, y, z, nearDist + length);
  l.type = GFX_LIGHT_SPOT;
  l.dir[0] = -1.0f;
  l.cosOuter = cosOuter;
  l.cosInner = cosInner;
  l.exponent = 1;
  l.nearDist = nearDist;
  l.length = length;
  return l;
}

class DynamicLightTest : public FrontEndDvarTest {
 protected:
  void SetUp() override {
    FrontEndDvarTest::SetUp();
    R_ResetDynamicLights();
    view_ = {};
    view_.lights = lights_.get();
    view_.slots = slots_.get();
    *view_.lights = {};
  }
  void AddOmni(const GfxLight& l) { R_GetAddedLights()->omnis[R_GetAddedLights()->omniCount++] = l; }
  void AddSpot(const GfxLight& l) { R_GetAddedLights()->spots[R_GetAddedLights()->spotCount++] = l; }

  std::unique_ptr<GfxViewLightList> lights_ = std::make_unique<GfxViewLightList>();
  std::unique_ptr<GfxDynamicLightSlot[]> slots_ = std::make_unique<GfxDynamicLightSlot[]>(GFX_MAX_DYNAMIC_LIGHTS);
  GfxDynamicLightView view_ = {};
};

// Seven omni lights at distances 10 k from the scene origin with radius 10 + k (so the ratio
// distance / radius grows with k) and two far spot lights, added in shuffled orders.
TEST_F(DynamicLightTest, TheBudgetKeepsSpotsFirstThenTheNearestOmnisForTheirRadius) {
  struct Case {
    int budget;
    std::vector<int> keptOmnis;  // by k
  };
  const Case cases[] = {{8, {0, 1, 2, 3, 4, 5}}, {3, {0}}, {2, {}}, {0, {}}, {9, {0, 1, 2, 3, 4, 5}}};
  for (const Case& c : cases) {
    for (uint32_t seed = 0; seed < 6; seed++) {
      R_ResetDynamicLights();
      R_GetAddedLights()->budget = c.budget;
      *view_.lights = {};
      view_.lights->firstDynamic = 0;
      std::vector<int> order = {0, 1, 2, 3, 4, 5, 6};
      std::shuffle(order.begin(), order.end(), std::mt19937(seed));
      for (int k : order) AddOmni(Omni(10.0f * k, 0, 0, 10.0f + k));
      AddSpot(Spot(900, 0, 0, 0.5f, 0.9f, 0, 10));
      AddSpot(Spot(0, 900, 0, 0.5f, 0.9f, 0, 10));
      const uint32_t kept = R_GatherDynamicLights(&view_);
      const size_t spots = std::min(2, c.budget);
      EXPECT_EQ(kept, spots + c.keptOmnis.size()) << c.budget;
      // Only the omni lights are appended here; the spots were the scene setup's.
      std::vector<int> omnis;
      for (uint32_t i = 0; i < view_.lights->count; i++) {
        EXPECT_EQ(view_.lights->lights[i].type, GFX_LIGHT_OMNI);
        omnis.push_back(static_cast<int>(view_.lights->lights[i].origin[0] / 10.0f));
      }
      std::sort(omnis.begin(), omnis.end());
      EXPECT_EQ(omnis, c.keptOmnis) << c.budget << " seed " << seed;
    }
  }
}

TEST_F(DynamicLightTest, SkippedLightsAreNoCandidates) {
  R_GetAddedLights()->budget = 8;
  AddOmni(Omni(0, 0, 0, 10));
  AddOmni(Omni(5, 0, 0, 10));
  AddSpot(Spot(0, 0, 0, 0.5f, 0.9f, 0, 10));
  R_GetAddedLights()->omniSkip[0] = 1;
  R_GetAddedLights()->spotSkip[0] = 1;
  EXPECT_EQ(R_GatherDynamicLights(&view_), 1u);
  ASSERT_EQ(view_.lights->count, 1u);
  EXPECT_EQ(view_.lights->lights[0].origin[0], 5.0f);
}

TEST_F(DynamicLightTest, TheBudgetIsTheSmallerOfItsTwoSettings) {
  Dvar_SetIntByHash(R_DVAR_HASH_DLIGHT_USER_LIMIT, "", 3);
  R_ResetDynamicLights();
  EXPECT_EQ(R_GetAddedLights()->budget, 3);
  Dvar_SetIntByHash(R_DVAR_HASH_DLIGHT_LIMIT, "", 0);
  R_ResetDynamicLights();
  EXPECT_EQ(R_GetAddedLights()->budget, 0);
}

double Curve(double d, double radius) {
  const double r = std::max(radius, 1.01);
  return std::clamp((1 / (d * d + 1) - 1 / (r * r)) / (1 - 1 / (r * r)), 0.0, 1.0);
}

// Each light alone lights the point; expected = colour x falloff x cone x scale x 0.001 / 4.
TEST_F(DynamicLightTest, TheLightAtAPointForEffects) {
  const float c30 = std::cos(30.0f * 3.14159265f / 180.0f), c10 = std::cos(10.0f * 3.14159265f / 180.0f);
  GfxLight curved = Omni(0, 0, 0, 100);
  curved.attenuationCurve = 1;
  GfxLight tiny = Omni(0, 0, 0, 0.5f);
  tiny.attenuationCurve = 1;
  struct Case {
    const char* what;
    GfxLight light;
    float p[3];
    double expected;  // before the scale
  };
  const double along20 = (std::cos(20.0 * M_PI / 180) - c30) / (c10 - c30);
  const Case cases[] = {
      {"linear half way", Omni(0, 0, 0, 100), {50, 0, 0}, 0.5},
      {"on the reach", Omni(0, 0, 0, 100), {100, 0, 0}, 0.0},
      {"beyond the reach", Omni(0, 0, 0, 100), {0, 100.5f, 0}, 0.0},
      {"at the origin", Omni(0, 0, 0, 100), {0.0005f, 0, 0}, 0.0},
      {"just off the origin", Omni(0, 0, 0, 100), {0.002f, 0, 0}, 1.0 - 0.002 / 100},
      {"inverse square", curved, {30, 0, 0}, Curve(30, 100)},
      {"inverse square, small radius", tiny, {0.25f, 0, 0}, Curve(0.25, 0.5)},
      {"spot axis", Spot(0, 0, 0, c30, c10, 0, 100), {50, 0, 0}, 0.5},
      {"spot at the outer cone", Spot(0, 0, 0, c30, c10, 0, 100), {40 * c30, 40 * std::sin(std::acos(c30)), 0}, 0.0},
      {"spot between the cones",
       Spot(0, 0, 0, c30, c10, 0, 100),
       {static_cast<float>(40 * std::cos(20 * M_PI / 180)), static_cast<float>(40 * std::sin(20 * M_PI / 180)), 0},
       0.6 * along20},
      {"spot behind", Spot(0, 0, 0, c30, c10, 0, 100), {-50, 0, 0}, 0.0},
  };
  for (const Case& c : cases) {
    R_ResetDynamicLights();
    AddOmni(c.light);  // the effect list takes either kind
    R_GatherEffectLights();
    float colour[3] = {1, 2, 3};
    R_GetDynamicLightingAtPoint(c.p, 2000.0f, colour);
    const double add = c.expected * 2000 * 0.001 * 0.25;
    EXPECT_NEAR(colour[0], 1 + add, 1e-4) << c.what;
    EXPECT_NEAR(colour[2], 3 + add, 1e-4) << c.what;
  }
}

TEST_F(DynamicLightTest, EffectLightsFollowTheBudgetAndAZeroBudgetLightsNothing) {
  for (int k = 0; k < 10; k++) AddOmni(Omni(1.0f * k, 0, 0, 100));
  R_GatherEffectLights();
  EXPECT_EQ(R_GetAddedLights()->effectLightCount, 8u);
  R_GetAddedLights()->budget = 0;
  R_GatherEffectLights();
  EXPECT_EQ(R_GetAddedLights()->effectLightCount, 0u);
  float colour[3] = {0, 0, 0};
  const float p[3] = {1, 1, 1};
  R_GetDynamicLightingAtPoint(p, 1000, colour);
  EXPECT_EQ(colour[0], 0.0f);
}

// Light 0 means none to the light setup. Without primary lights the view's first dynamic light
// is light 1, after an empty record; with them it follows the world's. Either way the light's
// draw record names it, and its light setup sets its constants.
TEST_F(DynamicLightTest, TheFirstDynamicLightIsNeverLightZero) {
  const GfxLight primaries[3] = {Omni(1, 0, 0, 5), Omni(2, 0, 0, 5), Omni(3, 0, 0, 5)};
  const struct {
    uint32_t primaries;
    uint32_t first;
  } cases[] = {{0, 1}, {1, 1}, {3, 3}};
  const float origin[3] = {0, 0, 0};
  for (const auto& c : cases) {
    R_ResetDynamicLights();
    R_SetWorldPrimaryLightCount(c.primaries);
    GfxDynamicLightView* view =
        R_BeginViewDynamicLights(0, origin, nullptr, nullptr, c.primaries ? primaries : nullptr);
    EXPECT_EQ(view->lights->firstDynamic, c.first) << c.primaries;
    if (c.primaries) {
      EXPECT_EQ(view->lights->lights[c.primaries - 1].origin[0], primaries[c.primaries - 1].origin[0]);
    } else {
      EXPECT_EQ(view->lights->lights[0].type, 0) << "an empty record";
    }
    R_GetAddedLights()->budget = 8;
    AddOmni(Omni(40, 10, 0, 20));
    ASSERT_EQ(R_GatherDynamicLights(view), 1u) << c.primaries;
    R_SetupDynamicLightViews(view, origin);
    const uint32_t index = view->slots[0].draw.shaderLightIndex;
    EXPECT_EQ(index, c.first) << c.primaries;
    const GfxLitView* lit = R_BuildLightListLitView(0, view->lights->lights, view->lights->count, nullptr);
    ASSERT_NE(lit, nullptr);
    auto state = std::make_unique<GfxCodeState>();
    R_InitCodeState(state.get(), R_GetDefaultCodeStateTemplate(), false);
    R_SetLightSetConstants(state.get(), index, false, false, lit);
    const float* position = R_GetCodeConstant(state.get(), CONST_SRC_CODE_LIGHT_POSITION);
    EXPECT_FLOAT_EQ(position[1], 10.0f - lit->eye[1]) << c.primaries;
    EXPECT_FLOAT_EQ(position[3], 1.0f / 20.0f) << c.primaries;
  }
  R_SetWorldPrimaryLightCount(0);
}

// A spot along +x, outer half angle 30 degrees, lit from 10 to 110. The side planes hold the
// cone and touch it along the two axes across the direction, so just past 30 degrees is
// outside there; the same volume turned to an oblique direction is checked off its faces only
// past the corners' 39.2 degrees.
TEST(SpotLightVolumeTest, PlanesHoldTheConeBetweenNearAndFar) {
  const float c30 = std::cos(30.0f * 3.14159265f / 180.0f);
  struct Case {
    float along, angleDeg, roll;  // distance along the axis, angle off it, turn about it
    bool inside;
    bool facesOnly;  // rolls along the coordinate axes across +x
  };
  const float q = 1.5707963f;
  const Case cases[] = {{50, 0, 0, true, false},      {50, 29, 0, true, false},    {50, 29, 0.8f, true, false},
                        {50, 29, 2 * q, true, false}, {50, 29, 3 * q, true, false}, {50, 31, 0, false, true},
                        {50, 31, q, false, true},     {50, 31, 2 * q, false, true}, {50, 31, 3 * q, false, true},
                        {50, 40, 0.8f, false, false}, {50, 40, 2.5f, false, false}, {11, 0, 0, true, false},
                        {9, 0, 0, false, false},      {109, 0, 0, true, false},    {111, 0, 0, false, false},
                        {-50, 0, 0, false, false}};
  const float axes[][3] = {{1, 0, 0}, {0.48f, 0.6f, -0.64f}};
  for (const float* D : axes) {
    GfxLight l = Spot(3, -4, 5, c30, 0.99f, 10, 100);
    for (int k = 0; k < 3; k++) l.dir[k] = -D[k];
    float planes[24];
    R_SpotLightPlanes(&l, planes);
    // Two axes across the direction, built here on their own.
    float a[3] = {D[1], -D[0], 0};
    const float n = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    for (float& v : a) v /= n;
    const float b[3] = {D[1] * a[2] - D[2] * a[1], D[2] * a[0] - D[0] * a[2], D[0] * a[1] - D[1] * a[0]};
    for (const Case& c : cases) {
      if (c.facesOnly && D[0] != 1.0f) continue;
      const float r = c.along * std::tan(c.angleDeg * 3.14159265f / 180.0f);
      float p[3];
      for (int k = 0; k < 3; k++) {
        p[k] = l.origin[k] + c.along * D[k] + r * (std::cos(c.roll) * a[k] + std::sin(c.roll) * b[k]);
      }
      EXPECT_EQ(R_PointInPlanes(planes, p, 0.0f), c.inside) << c.along << " " << c.angleDeg << " " << c.roll;
      const float box[6] = {p[0], p[1], p[2], 0.01f, 0.01f, 0.01f};
      EXPECT_EQ(R_BoxInPlanes(planes, box), c.inside) << c.along << " " << c.angleDeg;
    }
  }
}

TEST(SpotLightVolumeTest, BoxesStraddlingAPlaneAreIn) {
  GfxLight l = Spot(0, 0, 0, 0.5f, 0.9f, 10, 100);
  float planes[24];
  R_SpotLightPlanes(&l, planes);
  const float straddlesNear[6] = {9, 0, 0, 2, 2, 2};
  const float wholeBeforeNear[6] = {7, 0, 0, 2, 2, 2};
  const float aroundTheLight[6] = {0, 0, 0, 500, 500, 500};
  EXPECT_TRUE(R_BoxInPlanes(planes, straddlesNear));
  EXPECT_FALSE(R_BoxInPlanes(planes, wholeBeforeNear));
  EXPECT_TRUE(R_BoxInPlanes(planes, aroundTheLight));
  // The margin moves every plane out.
  const float justBefore[3] = {9.5f, 0, 0};
  EXPECT_FALSE(R_PointInPlanes(planes, justBefore, 0.0f));
  EXPECT_TRUE(R_PointInPlanes(planes, justBefore, 1.0f));
}

// The sphere holds the near and far circles: both on it, or the far circle alone when it is wide.
TEST(SpotLightVolumeTest, TheBoundingSphereHoldsTheNearAndFarCircles) {
  struct Case {
    float cosOuter, nearDist, length;
    bool farCap;
  };
  const Case cases[] = {{0.9f, 0, 100, false}, {0.9f, 20, 100, false}, {0.5f, 10, 5, true}, {0.2f, 50, 10, true}};
  for (const Case& c : cases) {
    const GfxLight l = Spot(1, 2, 3, c.cosOuter, 0.99f, c.nearDist, c.length);
    float s[5];
    R_SpotLightBoundingSphere(&l, s);
    const double tanA = std::sqrt(1.0 - double(c.cosOuter) * c.cosOuter) / c.cosOuter;
    const double r1 = c.nearDist * tanA, r2 = (c.nearDist + c.length) * tanA;
    const double x = s[0] - 1;  // along the axis from the light
    EXPECT_NEAR(s[1], 2, 1e-4);
    EXPECT_NEAR(s[2], 3, 1e-4);
    EXPECT_NEAR(s[4], double(s[3]) * s[3], 1e-2);
    const double farRim = std::hypot(c.nearDist + c.length - x, r2);
    const double nearRim = std::hypot(c.nearDist - x, r1);
    EXPECT_NEAR(farRim, s[3], 1e-3 * s[3]);
    if (c.farCap) {
      EXPECT_NEAR(x, c.nearDist + c.length, 1e-4);
      EXPECT_NEAR(s[3], r2, 1e-3 * r2);
      EXPECT_LE(nearRim, s[3]);
    } else {
      EXPECT_NEAR(nearRim, s[3], 1e-3 * s[3]);
    }
  }
}

TEST_F(DynamicLightTest, AThirdShadowedLightInAViewStaysUnshadowed) {
  const int before = R_GetWarningCount(114);
  GfxLight spot = Spot(0, 0, 0, 0.5f, 0.9f, 1, 10);
  spot.shadowed = 1;
  for (int k = 0; k < 3; k++) {
    spot.origin[1] = 10.0f * k;
    EXPECT_EQ(R_AddLightToView(view_.lights, &spot), k);
  }
  EXPECT_EQ(view_.lights->shadowedCount, 2u);
  EXPECT_EQ(view_.lights->shadowLights[1], 1u);
  EXPECT_EQ(view_.lights->lights[1].shadowed, 1);
  EXPECT_EQ(view_.lights->lights[2].shadowed, 0);
  EXPECT_EQ(R_GetWarningCount(114), before + 1);
  // The stored planes are the second light's: its near point is inside, the first light's not.
  const float second[3] = {5, 10, 0}, first[3] = {5, 0, 0};
  EXPECT_TRUE(R_PointInPlanes(view_.lights->shadowPlanes[1], second, 0));
  EXPECT_FALSE(R_PointInPlanes(view_.lights->shadowPlanes[1], first, 0));
}

using namespace sphere_world;
using DynamicLightWorldTest = SphereWorld<DynamicLightTest>;

// The surfaces of a draw stream, command by command.
std::vector<int> StreamSurfaces(const GfxBspStreamOutput& stream) {
  std::vector<int> out;
  for (uint32_t at = 0; at + 1 < stream.wordCount && stream.words[at] != GFX_BSP_STREAM_END;
       at += R_BspCmdWords(stream.words[at])) {
    const uint32_t count = (stream.words[at] & 0xFFFF) + 1;
    for (uint32_t k = 0; k < count; k++) out.push_back(static_cast<int>(stream.words[at + 1] + k));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Lights in the rooms' world: surface and model numbers as the world fixture lays them out; the
// lit and caster surfaces are also the slot's world draw streams, whatever the distance sorting.
TEST_F(DynamicLightWorldTest, EachSlotListsWhatItsLightReachesAndTheViewSees) {
  Dvar_RegisterBool(R_DVAR_HASH_BSP_DISTANCE_SORT, "", false, 68);
  // The world's draw records of the fixture's surfaces: each its own material, so none merge.
  std::vector<GfxBspSurface> surfaces(kSurfaces);
  std::vector<std::array<uint64_t, 2>> keys(kSurfaces);
  for (uint32_t k = 0; k < kSurfaces; k++) {
    surfaces[k] = {7, 1, 3 * k, nullptr, 3, 0};
    keys[k] = {uint64_t{k + 1} << 50, 2};
  }
  GfxBspWorld world = {};
  world.surfaceCount = kSurfaces;
  world.surfaces = surfaces.data();
  world.materialKeys = reinterpret_cast<const uint64_t(*)[2]>(keys.data());
  GfxBspView* bsp = R_GetSceneBspView(view_.viewIndex);
  const GfxBspWorld* savedWorld = bsp->world;
  bsp->world = &world;
  R_ResetBspStreamBuffer();
  uint32_t visibleSurfaces[2] = {~0u, ~0u};
  uint32_t visibleModels[1] = {~0u};
  view_.visibleSurfaces = visibleSurfaces;
  view_.visibleStaticModels = visibleModels;
  struct Case {
    const char* what;
    GfxLight light;
    uint32_t hideSurfaceWord, hideModelWord;
    std::vector<int> lit, casters, models;
  };
  GfxLight shadowedOmni = Omni(10, 5, 0, 2);
  shadowedOmni.shadowed = 1;
  // A spot at (5, 5) along +x, narrow, lit from x 6 to 20: surfaces 1 (x 8), 2 (12), the
  // shared one (10) and 3 (18); its bounding sphere also reaches surface 4 (22), which lies
  // beyond the far plane, and not surface 0 behind the light.
  GfxLight spot = Spot(5, 5, 0, 0.95f, 0.99f, 1, 14);
  GfxLight shadowSpot = spot;
  shadowSpot.spotShadowIndex = 0;
  const Case cases[] = {
      {"omni", Omni(10, 5, 0, 2), 0, 0, {1, 2, 12}, {}, {10, 9}},
      {"omni, surface 2 and model 9 unseen", Omni(10, 5, 0, 2), 0x80000000u >> 2, 0x80000000u >> 9, {1, 12}, {}, {10}},
      {"shadowed omni takes no models", shadowedOmni, 0, 0, {1, 2, 12}, {}, {}},
      {"spot without a shadow", spot, 0, 0, {1, 2, 3, 12}, {}, {10, 9, 8}},
      {"spot with a shadow: casters whether seen or not", shadowSpot, 0x80000000u >> 3, 0, {1, 2, 12}, {1, 2, 3, 12},
       {10, 9, 8}},
  };
  for (const Case& c : cases) {
    visibleSurfaces[0] = ~c.hideSurfaceWord;
    visibleModels[0] = ~c.hideModelWord;
    *view_.lights = {};
    view_.lights->firstDynamic = 0;
    R_AddLightToView(view_.lights, &c.light);
    view_.dynamicLightCount = 1;
    R_CullWorldForDynamicLights(&view_);
    const GfxDynamicLightSlot& slot = view_.slots[0];
    EXPECT_EQ(std::vector<int>(slot.lit, slot.lit + slot.litCount), c.lit) << c.what;
    EXPECT_EQ(std::vector<int>(slot.casters, slot.casters + slot.casterCount), c.casters) << c.what;
    std::vector<int> models(slot.staticModels, slot.staticModels + slot.staticModelCount);
    EXPECT_EQ(models, c.models) << c.what;
    for (const bool sorted : {false, true}) {
      Dvar_SetBoolByHash(R_DVAR_HASH_BSP_DISTANCE_SORT, "", sorted);
      R_CullWorldForDynamicLights(&view_);
      std::vector<int> lit = c.lit, casters = c.casters;
      std::sort(lit.begin(), lit.end());
      std::sort(casters.begin(), casters.end());
      EXPECT_EQ(StreamSurfaces(slot.litStream), lit) << c.what << (sorted ? ", distance sorting" : "");
      EXPECT_EQ(StreamSurfaces(slot.casterStream), casters) << c.what << (sorted ? ", distance sorting" : "");
    }
    // The light's list in the view's record draws its world stream under the light's number.
    const float eye[3] = {0, 0, 0};
    R_SetupDynamicLightViews(&view_, eye);
    auto info = std::make_unique<GfxViewInfo>();
    info->sceneViewport = {0, 0, 64, 64};
    GfxViewParms parms = {};
    R_HandOverLightLists(&view_, &parms, info.get(), nullptr);
    ASSERT_EQ(info->lightListCount, 1u) << c.what;
    const GfxDrawSurfList& list = info->lightLists[0];
    EXPECT_EQ(list.pass.lightIndex, view_.lights->firstDynamic) << c.what;
    const GfxBspStreamOutput drawn = {static_cast<uint32_t>(list.worldA.wordCount), list.worldA.words, list.worldA.sortValues};
    std::vector<int> lit = c.lit;
    std::sort(lit.begin(), lit.end());
    EXPECT_EQ(StreamSurfaces(drawn), lit) << c.what;
    Dvar_SetBoolByHash(R_DVAR_HASH_BSP_DISTANCE_SORT, "", false);
  }
  bsp->world = savedWorld;
}

// A crowd of items in cell 0's west leaf (boxes at 2, 5): a list that cannot hold them all keeps
// its limit and warns with the light's kind; a static-model list that reaches its limit warns
// that it may have lost some.
TEST_F(DynamicLightWorldTest, FullSlotListsKeepTheirLimitAndWarn) {
  struct Case {
    const char* what;
    bool spot;
    uint32_t surfaces, models;
    uint32_t lit, casters, kept;
    int omniWarnings, spotWarnings, modelWarnings;
  };
  const Case cases[] = {
      {"omni, lists just fit", false, 1024, 1023, 1024, 0, 1023, 0, 0, 0},
      {"omni, one surface too many", false, 1025, 1024, 1024, 0, 1024, 1, 0, 1},
      {"omni, many models", false, 1024, 1500, 1024, 0, 1024, 0, 0, 1},
      {"shadowed spot, lit and caster lists overflow", true, 1100, 12, 1024, 1024, 12, 0, 2, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> crowd(c.surfaces);
    for (uint32_t s = 0; s < c.surfaces; s++) crowd[s] = static_cast<uint16_t>(s);
    boxes_.assign(c.surfaces, GfxCullBox{});
    for (GfxCullBox& b : boxes_) SetBox(b.centre, b.halfSize, 2, 5, 1);
    std::vector<uint32_t> indices(c.models);
    for (uint32_t p = 0; p < c.models; p++) indices[p] = p;
    modelBoxes_.assign(c.models, GfxCullBox{});
    for (GfxCullBox& b : modelBoxes_) SetBox(b.centre, b.halfSize, 2, 5, 1);
    insts_.assign(c.models, GfxStaticModelInst{});
    models_ = {insts_.data(), nullptr, c.models};
    GfxCellStaticNode& leaf = nodes_[1];
    leaf.surfaces = crowd.data();
    leaf.surfaceCount = static_cast<uint16_t>(c.surfaces);
    leaf.staticModelStart = 0;
    leaf.staticModelCount = static_cast<uint16_t>(c.models);
    vis_.surfaceCount = c.surfaces;
    vis_.surfaceBoxes = boxes_.data();
    vis_.staticModelCount = c.models;
    vis_.staticModelIndices = indices.data();
    vis_.staticModelIndexCount = c.models;
    vis_.staticModelBoxes = modelBoxes_.data();
    R_SetWorldVisData(&vis_, roots_, kCells);
    std::vector<uint32_t> visibleSurfaces(c.surfaces / 32 + 1, ~0u), visibleModels(c.models / 32 + 1, ~0u);
    view_.visibleSurfaces = visibleSurfaces.data();
    view_.visibleStaticModels = visibleModels.data();

    GfxLight light = Omni(2, 5, 0, 3);
    if (c.spot) {
      light = Spot(-3, 5, 0, 0.5f, 0.9f, 1, 10);
      light.spotShadowIndex = 0;
    }
    *view_.lights = {};
    view_.lights->firstDynamic = 0;
    R_AddLightToView(view_.lights, &light);
    view_.dynamicLightCount = 1;
    const int omni = R_GetWarningCount(R_WARN_OMNI_SURF_LIST_FULL), spot = R_GetWarningCount(R_WARN_SPOT_SURF_LIST_FULL);
    const int models = R_GetWarningCount(16);
    R_CullWorldForDynamicLights(&view_);
    const GfxDynamicLightSlot& slot = view_.slots[0];
    EXPECT_EQ(slot.litCount, c.lit) << c.what;
    EXPECT_EQ(slot.casterCount, c.casters) << c.what;
    EXPECT_EQ(slot.staticModelCount, c.kept) << c.what;
    EXPECT_EQ(R_GetWarningCount(R_WARN_OMNI_SURF_LIST_FULL) - omni, c.omniWarnings) << c.what;
    EXPECT_EQ(R_GetWarningCount(R_WARN_SPOT_SURF_LIST_FULL) - spot, c.spotWarnings) << c.what;
    EXPECT_EQ(R_GetWarningCount(16) - models, c.modelWarnings) << c.what;
    // The lists hold the first items in order, none twice.
    for (uint32_t k = 0; k < slot.litCount; k++) ASSERT_EQ(slot.lit[k], k) << c.what;
  }
}

}  // namespace
