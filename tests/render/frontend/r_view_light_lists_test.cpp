#include "render/frontend/r_view_light_lists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/draw/r_light_constants.h"
#include "render/draw/r_techniques.h"
#include "render/frontend/r_dlight.h"
#include "render/frontend/r_scene.h"
#include "render/resources/r_material_types.h"

namespace {

// A 90-degree view from the origin along +x, +y to the left and +z up: clip (-y, z, ., x).
GfxViewParms LookAlongX() {
  GfxViewParms p = {};
  p.viewProjectionMatrix.m[1][0] = -1;
  p.viewProjectionMatrix.m[2][1] = 1;
  p.viewProjectionMatrix.m[0][2] = 1;
  p.viewProjectionMatrix.m[0][3] = 1;
  return p;
}

constexpr GfxRect16 kViewport = {0, 0, 640, 480};

struct RectCase {
  const char* name;
  float centre[3];
  float radius;
  int16_t rect[4];
};

// A sphere 20 units round at 100 ahead spans x/w within +-0.25 of its centre's projection: a
// quarter of the half-width (80 columns) and of the half-height (60 rows).
TEST(ViewLightListsTest, ALightsSphereGivesTheRectangleItCoversOnTheScreen) {
  const RectCase cases[] = {
      {"ahead", {100, 0, 0}, 20, {240, 180, 160, 120}},
      {"ahead, to the right", {100, -50, 0}, 20, {400, 180, 200, 120}},
      {"the rectangle is cut at the screen's edge", {100, -100, 0}, 20, {533, 180, 107, 120}},
      {"the eye inside: the whole view", {10, 0, 0}, 20, {0, 0, 640, 480}},
      {"behind the eye: the whole view", {-100, 0, 0}, 20, {0, 0, 640, 480}},
      {"off the side: nothing", {100, 500, 0}, 20, {0, 0, 0, 0}},
      {"a NaN radius: the whole view", {100, 0, 0}, NAN, {0, 0, 640, 480}},
  };
  const GfxViewParms parms = LookAlongX();
  for (const RectCase& c : cases) {
    int16_t rect[4] = {-1, -1, -1, -1};
    R_LightSphereScreenRect(&parms, &kViewport, c.centre, c.radius, rect);
    EXPECT_EQ(rect[0], c.rect[0]) << c.name;
    EXPECT_EQ(rect[1], c.rect[1]) << c.name;
    EXPECT_EQ(rect[2], c.rect[2]) << c.name;
    EXPECT_EQ(rect[3], c.rect[3]) << c.name;
  }
}

// The camera-relative matrix: the eye's origin is taken off first.
TEST(ViewLightListsTest, TheRectangleFollowsTheEyesOrigin) {
  GfxViewParms parms = LookAlongX();
  parms.origin[0] = 1000;
  parms.origin[1] = 50;
  const float centre[3] = {1100, 0, 0};
  int16_t rect[4];
  R_LightSphereScreenRect(&parms, &kViewport, centre, 20, rect);
  EXPECT_EQ(rect[0], 400);
  EXPECT_EQ(rect[2], 200);
}

struct HandOverFixture {
  GfxViewLightList list = {};
  GfxDynamicLightSlot slots[GFX_MAX_DYNAMIC_LIGHTS];
  GfxDynamicLightView view = {};
  GfxDrawSurf surfs[3] = {};
  std::unique_ptr<GfxViewInfo> info = std::make_unique<GfxViewInfo>();

  // Two primary lights, then one dynamic light per slot, each slot's draw record naming its
  // share of the frame's surfaces (none for the slots past `reaching`).
  HandOverFixture(uint32_t lights, uint32_t reaching) {
    list.firstDynamic = 2;
    list.count = 2 + lights;
    for (uint32_t i = 0; i < GFX_MAX_DYNAMIC_LIGHTS; i++) {
      slots[i].draw = {};
      slots[i].litStream = {};
      for (GfxStaticModelListOutput& m : slots[i].staticModelLit) m = {};
      GfxLight& l = list.lights[2 + i];
      l = {};
      l.type = GFX_LIGHT_OMNI;
      l.origin[0] = 100;
      l.origin[1] = -50.0f * static_cast<float>(i);
      l.radius = 20;
      if (i < reaching) {
        slots[i].draw.surfaces = &surfs[i % 3];
        slots[i].draw.surfaceCount = 1;
        slots[i].draw.shaderLightIndex = 2 + i;
      }
    }
    view.lights = &list;
    view.slots = slots;
    view.dynamicLightCount = lights;
    info->sceneViewport = kViewport;
    info->lightListCount = 99;  // what a frame before left
  }
};

TEST(ViewLightListsTest, EachLightThatReachesASurfaceGetsAListWithItsIndexAndRectangle) {
  HandOverFixture f(3, 3);
  f.slots[1].draw.surfaceCount = 0;  // reaches nothing: no list
  f.slots[2].draw.surfaceCount = 2;
  const GfxViewParms parms = LookAlongX();
  R_HandOverLightLists(&f.view, &parms, f.info.get(), nullptr);
  ASSERT_EQ(f.info->lightListCount, 2u);
  const GfxDrawSurfList& first = f.info->lightLists[0];
  EXPECT_EQ(first.models.entries, &f.surfs[0]);
  EXPECT_EQ(first.models.count, 1u);
  EXPECT_EQ(first.pass.lightIndex, 2u);
  EXPECT_EQ(f.info->lightListRects[0][0], 240);
  EXPECT_EQ(f.info->lightListRects[0][2], 160);
  const GfxDrawSurfList& second = f.info->lightLists[1];
  EXPECT_EQ(second.models.entries, &f.surfs[2]);
  EXPECT_EQ(second.models.count, 2u);
  EXPECT_EQ(second.pass.lightIndex, 4u);
  // Light 2 at y = -100: the right edge of the screen.
  EXPECT_EQ(f.info->lightListRects[1][0], 533);
  EXPECT_EQ(f.info->lightListRects[1][2], 107);
  // Nothing else of the list is drawn: no world, static-model or other stream.
  EXPECT_EQ(second.worldA.wordCount, 0u);
  EXPECT_EQ(second.codeMeshes.count, 0u);

  // A frame without dynamic lights hands over none, whatever the last frame left.
  R_HandOverLightLists(nullptr, &parms, f.info.get(), nullptr);
  EXPECT_EQ(f.info->lightListCount, 0u);
}

// What a light reaches of the world rides in its list beside the entities: its world stream
// and its static models' four lists. A light that reaches only the world or only static models
// still gets a list; one whose stream holds only the end word does not.
TEST(ViewLightListsTest, ALightsWorldSurfacesAndStaticModelsRideInItsList) {
  HandOverFixture f(4, 1);  // slot 0 also lights an entity surface
  const uint32_t words[3] = {1, 2, 0};
  const uint16_t keys[3] = {0, 0, 0};
  const uint8_t smodels[2][48] = {};
  const uint8_t instances[16] = {};
  f.slots[0].litStream = {3, words, keys};
  f.slots[0].staticModelLit[2] = {48, smodels[0], instances};
  f.slots[1].litStream = {3, words, keys};  // the world alone
  f.slots[2].staticModelLit[0] = {48, smodels[1], instances};  // a static model alone
  f.slots[3].litStream = {1, words + 2, keys};  // the end word only: reaches nothing
  for (uint32_t i = 1; i < 4; i++) f.slots[i].draw.shaderLightIndex = 2 + i;
  const GfxViewParms parms = LookAlongX();
  R_HandOverLightLists(&f.view, &parms, f.info.get(), nullptr);
  ASSERT_EQ(f.info->lightListCount, 3u);
  const GfxDrawSurfList& first = f.info->lightLists[0];
  EXPECT_EQ(first.models.count, 1u);
  EXPECT_EQ(first.worldA.words, words);
  EXPECT_EQ(first.worldA.wordCount, 3u);
  EXPECT_EQ(first.worldA.sortValues, keys);
  EXPECT_EQ(first.staticModels[2].surfs, smodels[0]);
  EXPECT_EQ(first.staticModels[2].byteSize, 48u);
  EXPECT_EQ(first.staticModels[2].instanceData, instances);
  EXPECT_EQ(first.staticModels[0].surfs, nullptr);
  EXPECT_EQ(first.worldB.wordCount, 0u);  // the light's casters are the shadow's, not drawn lit
  const GfxDrawSurfList& world = f.info->lightLists[1];
  EXPECT_EQ(world.pass.lightIndex, 3u);
  EXPECT_EQ(world.models.count, 0u);
  EXPECT_EQ(world.worldA.words, words);
  const GfxDrawSurfList& models = f.info->lightLists[2];
  EXPECT_EQ(models.pass.lightIndex, 4u);
  EXPECT_EQ(models.worldA.wordCount, 0u);
  EXPECT_EQ(models.staticModels[0].surfs, smodels[1]);
}

// A list's light set-up reads its own light from the view's light list (primary lights, then
// the dynamic ones), not the main list's static light sets, and not nothing.
TEST(ViewLightListsTest, EachListsLightSetupSetsItsOwnLightsConstants) {
  HandOverFixture f(2, 2);
  f.list.lights[3].origin[2] = 40;
  f.list.lights[3].radius = 80;
  const GfxLitView* lit = R_BuildLightListLitView(0, f.list.lights, f.list.count, nullptr);
  ASSERT_NE(lit, nullptr);
  EXPECT_EQ(R_BuildLightListLitView(GFX_MAX_SCENE_VIEWS, f.list.lights, f.list.count, nullptr), nullptr);
  const GfxViewParms parms = LookAlongX();
  R_HandOverLightLists(&f.view, &parms, f.info.get(), lit);
  ASSERT_EQ(f.info->lightListCount, 2u);
  for (uint32_t l = 0; l < 2; l++) {
    const GfxDrawSurfPass& pass = f.info->lightLists[l].pass;
    ASSERT_EQ(pass.view, lit) << l;
    auto state = std::make_unique<GfxCodeState>();
    R_InitCodeState(state.get(), R_GetDefaultCodeStateTemplate(), false);
    R_SetLightSetConstants(state.get(), pass.lightIndex, false, false, static_cast<const GfxLitView*>(pass.view));
    const GfxLight& light = f.list.lights[2 + l];
    const float* position = R_GetCodeConstant(state.get(), CONST_SRC_CODE_LIGHT_POSITION);
    for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(position[k], light.origin[k] - lit->eye[k]) << l << " " << k;
    EXPECT_FLOAT_EQ(position[3], 1.0f / light.radius) << l;
  }
}

// Each list draws its light's additive pass with the lit technique of a set of that one light:
// by the light's kind, its shadow and its definition's second image, from the alternate base in
// an alternate view.
TEST(ViewLightListsTest, EachListsTechniqueIsItsLightsOwnLitTechnique) {
  LightDef twoImages = {};
  twoImages.images[1].image = reinterpret_cast<GfxImage*>(&twoImages);  // only tested for presence
  const struct {
    const char* name;
    uint8_t type;
    bool shadowed;
    const LightDef* def;
    bool alternate;
    uint32_t technique;
  } cases[] = {
      {"omni", GFX_LIGHT_OMNI, false, nullptr, false, 19},
      {"spot", GFX_LIGHT_SPOT, false, nullptr, false, 16},
      {"shadowed spot", GFX_LIGHT_SPOT, true, nullptr, false, 17},
      {"shadowed spot with a second image", GFX_LIGHT_SPOT, true, &twoImages, false, 18},
      {"a second image unshadowed counts for nothing", GFX_LIGHT_SPOT, false, &twoImages, false, 16},
      {"shadowed omni", GFX_LIGHT_OMNI, true, nullptr, false, 20},
      {"omni in an alternate view", GFX_LIGHT_OMNI, false, nullptr, true, 31},
  };
  for (const auto& c : cases) {
    HandOverFixture f(1, 1);
    GfxLight& light = f.list.lights[2];
    light.type = c.type;
    light.dir[0] = -1;
    light.cosOuter = 0.5f;
    light.cosInner = 0.9f;
    light.length = 20;
    light.def = reinterpret_cast<const GfxLightDef*>(c.def);
    const uint32_t shadowed[1] = {c.shadowed ? 1u << 2 : 0u};
    GfxLitView* lit = const_cast<GfxLitView*>(R_BuildLightListLitView(0, f.list.lights, f.list.count, shadowed));
    ASSERT_NE(lit, nullptr);
    lit->shadowsOn = 1;
    lit->alternateLit = c.alternate;
    const GfxViewParms parms = LookAlongX();
    R_HandOverLightLists(&f.view, &parms, f.info.get(), lit);
    ASSERT_EQ(f.info->lightListCount, 1u) << c.name;
    EXPECT_EQ(f.info->lightLists[0].pass.techniqueType, c.technique) << c.name;
  }
}

TEST(ViewLightListsTest, ASpotLightsRectangleIsItsVolumesBoundingSphere) {
  HandOverFixture f(1, 1);
  GfxLight& spot = f.list.lights[2];
  spot.type = GFX_LIGHT_SPOT;
  spot.origin[0] = 60;  // shining along +x from 60: its lit volume 20 to 60 units beyond
  spot.dir[0] = -1;
  spot.cosOuter = std::cos(0.3f);
  spot.nearDist = 20;
  spot.length = 40;
  spot.radius = 60;
  const GfxViewParms parms = LookAlongX();
  R_HandOverLightLists(&f.view, &parms, f.info.get(), nullptr);
  ASSERT_EQ(f.info->lightListCount, 1u);
  float sphere[5];
  R_SpotLightBoundingSphere(&spot, sphere);
  int16_t want[4];
  R_LightSphereScreenRect(&parms, &kViewport, sphere, sphere[3], want);
  for (int k = 0; k < 4; k++) EXPECT_EQ(f.info->lightListRects[0][k], want[k]) << k;
  // Not the omni sphere round the origin, which would reach the eye and take the whole view.
  EXPECT_LT(f.info->lightListRects[0][2], 640);
}

// The slots hold 8 lights, as many as the merge holds light lists: a larger count is refused
// past the limit, with a message naming it, and no slot beyond the eighth is read.
TEST(ViewLightListsTest, MoreLightsThanTheMergeHoldsAreRefusedWithTheLimitNamed) {
  HandOverFixture f(GFX_MAX_DYNAMIC_LIGHTS, GFX_MAX_DYNAMIC_LIGHTS);
  f.view.dynamicLightCount = GFX_MAX_LIGHT_LISTS + 1;
  const GfxViewParms parms = LookAlongX();
  testing::internal::CaptureStderr();
  R_HandOverLightLists(&f.view, &parms, f.info.get(), nullptr);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(f.info->lightListCount, static_cast<uint32_t>(GFX_MAX_LIGHT_LISTS));
  EXPECT_NE(printed.find("limit of 8"), std::string::npos) << printed;
  f.view.dynamicLightCount = GFX_MAX_LIGHT_LISTS;
  testing::internal::CaptureStderr();
  R_HandOverLightLists(&f.view, &parms, f.info.get(), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
