/*
 * Follows spot shadows from adding a light to a frame, through its slot, cached casters and
 * projection, to the job that marks model poses. The shadow cache lasts from frame to frame, so
 * the caching tests run several frames and compare the redraw flags of each with what came before.
 * The fixture supplies the lights, views, frame and parameters; a test that changes a parameter
 * field passes the parameters in again before its next frame.
 */
#include "render/frontend/r_spot_shadow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "anim/dobj.h"
#include "core/math/math_vector.h"
#include "frontend_dvar_fixture.h"
#include "render/backend/r_rendertarget.h"
#include "render/frontend/r_dobj_skin.h"
#include "render/frontend/r_light.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_scene_ents.h"
#include "render/frontend/r_scene_vis.h"

namespace {

// A frame of the test's own, world primary lights 1 to 39, and spot lights pointing down.
class RSpotShadowTest : public FrontEndDvarTest {
 protected:
  void SetUp() override {
    FrontEndDvarTest::SetUp();
    frame = std::make_unique<GfxBackEndData>();
    std::memset(lights, 0, sizeof(lights));
    for (int i = 0; i < 40; i++) {
      GfxLight& l = lights[i];
      l.type = 2;
      // The direction points back towards the light, so +z here means shining down.
      Vec3_Set(l.dir, 0, 0, 1);
      Vec3_Set(l.origin, 100.0f * i, 0, 300);
      l.radius = 500;
      l.cosOuter = 0.7f;
      // -1 means no shadow; the zero left by memset would name slot 0.
      l.spotShadowIndex = -1;
    }
    std::memset(uncached, 0, sizeof(uncached));
    std::memset(shadowed, 0, sizeof(shadowed));
    parms = {};
    parms.largeTileSize = 512;
    parms.smallTileSize = 256;
    parms.cacheMode = 1;
    parms.filter = 2.0f;
    parms.uncached = uncached;
    parms.shadowed = shadowed;
    parms.primaryLightCount = 40;
    parms.version = 7;
    R_SetSpotShadowFrameParms(&parms);
    // Empties the cache, so that lights cached by one test are not found by the next.
    R_InitSpotShadowCache();
    for (auto& v : views) v = {};
    for (int i = 0; i < 4; i++) views[i].viewIndex = i;
    R_GetSceneLists()->dobjCount = 0;
  }
  void TearDown() override {
    // The parameters point at the fixture's bit arrays and the frame is freed with it, so both are
    // detached.
    R_SetSpotShadowFrameParms(nullptr);
    R_BeginSpotShadowFrame(nullptr);
    FrontEndDvarTest::TearDown();
  }
  // One frame: each light in turn, in its own view slot pair.
  const GfxSpotShadow* Frame(std::initializer_list<uint32_t> order) {
    R_BeginSpotShadowFrame(frame.get());
    int n = 0;
    // A view takes two shadows, so the first two lights go to view 0 and the next two to view 1.
    for (uint32_t light : order) R_AddSpotShadow(&views[n++ / 2], &lights[light], light, 1.0f);
    // This is the frame's own array: the next call overwrites it, so results must be checked
    // before then.
    return frame->spotShadows;
  }
  std::unique_ptr<GfxBackEndData> frame;
  GfxLight lights[40];
  uint32_t uncached[2], shadowed[2];
  GfxSpotShadowFrameParms parms;
  GfxSceneView views[4];
};

TEST_F(RSpotShadowTest, AStripIsKeptWhileItsLightStaysInItsSlotAndUnchanged) {
  // Two flags are told apart: rebuildAll redraws the light's cached casters, rebuildStrip the
  // strip in its slot.
  const GfxSpotShadow* s = Frame({3, 4});
  EXPECT_EQ(s[0].rebuildAll, 1u) << "a new light redraws its casters";
  EXPECT_EQ(s[0].rebuildStrip, 1u);
  s = Frame({3, 4});
  EXPECT_EQ(s[0].hasCache, 1u);
  EXPECT_EQ(s[0].rebuildAll, 0u);
  EXPECT_EQ(s[0].rebuildStrip, 0u);
  EXPECT_EQ(s[1].rebuildStrip, 0u);
  // The cache goes with the light but the strip with the slot, so swapping the two lights redraws
  // strips only.
  s = Frame({4, 3});
  EXPECT_EQ(s[0].rebuildAll, 0u) << "still cached";
  EXPECT_EQ(s[0].rebuildStrip, 1u) << "but moved to another slot";
  EXPECT_EQ(s[1].rebuildStrip, 1u);
  parms.version = 8;
  R_SetSpotShadowFrameParms(&parms);
  s = Frame({4, 3});
  EXPECT_EQ(s[0].rebuildAll, 1u) << "a new version redraws";
  EXPECT_EQ(s[0].rebuildStrip, 1u);
}

TEST_F(RSpotShadowTest, UncachedAndDynamicLightsRedrawAndTheirNextCachedUseToo) {
  uncached[0] = 0x80000000u >> 5;  // light 5, most significant bit first
  const GfxSpotShadow* s = Frame({5});
  EXPECT_EQ(s[0].hasCache, 0u);
  EXPECT_EQ(s[0].rebuildAll, 1u);
  // The parameters hold a pointer to this array, so changing it in place is enough.
  uncached[0] = 0;
  s = Frame({5});
  EXPECT_EQ(s[0].hasCache, 1u);
  EXPECT_EQ(s[0].rebuildAll, 1u) << "the pending redraw of the uncached frame";
  s = Frame({5});
  EXPECT_EQ(s[0].rebuildAll, 0u);
  // Primary lights are those below the count, here 0 to 4.
  parms.primaryLightCount = 5;  // light 5 is now a dynamic light
  R_SetSpotShadowFrameParms(&parms);
  s = Frame({5});
  EXPECT_EQ(s[0].hasCache, 0u);
}

TEST_F(RSpotShadowTest, TheSeventeenthCachedLightEvictsTheLeastRecentlyUsed) {
  // One light a frame gives each its own age: light 1 ends up oldest and all sixteen places are
  // taken.
  for (uint32_t light = 1; light <= 16; light++) Frame({light});
  const GfxSpotShadow* s = Frame({2});
  EXPECT_EQ(s[0].rebuildAll, 0u) << "light 2 is cached and now the most recent";
  s = Frame({17});
  EXPECT_EQ(s[0].rebuildAll, 1u);
  // Bringing light 1 back evicts light 3, the oldest by now, and not light 2, which was used after
  // light 16. That is why light 2 is still cached in the last check.
  s = Frame({1});
  EXPECT_EQ(s[0].rebuildAll, 1u) << "light 1 was the least recently used";
  s = Frame({2});
  EXPECT_EQ(s[0].rebuildAll, 0u);
}

TEST_F(RSpotShadowTest, StripsMapsAndClearsByQualityMode) {
  struct Case {
    bool highQuality;
    bool primaryShadowed;
    uint32_t atlas[4], y[4], clear[4];
  };
  const uint32_t L = R_RENDERTARGET_SHADOWMAP_LARGE, S = R_RENDERTARGET_SHADOWMAP_SMALL;
  // Small strips lie 256 apart and large ones 512. In high quality the first three go to the large
  // map and the fourth to the small one, still at its own slot's place, 3 * 256 = 768. The first
  // strip drawn into a map clears it, except that the fourth leaves the small map alone when the
  // shadowed bit is set.
  const Case cases[] = {
      {false, false, {S, S, S, S}, {0, 256, 512, 768}, {1, 0, 0, 0}},
      {true, false, {L, L, L, S}, {0, 512, 1024, 768}, {1, 0, 0, 1}},
      {true, true, {L, L, L, S}, {0, 512, 1024, 768}, {1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.highQuality << c.primaryShadowed);
    parms.highQuality = c.highQuality;
    shadowed[0] = c.primaryShadowed ? 1u << 9 : 0u;
    R_SetSpotShadowFrameParms(&parms);
    const GfxSpotShadow* s = Frame({6, 7, 8, 9});
    ASSERT_EQ(frame->spotShadowCount, 4u);
    for (int k = 0; k < 4; k++) {
      EXPECT_EQ(s[k].atlas, c.atlas[k]) << k;
      EXPECT_EQ(static_cast<uint32_t>(s[k].rect.y), c.y[k]) << k;
      EXPECT_EQ(s[k].clear, c.clear[k]) << k;
      // The slot is also written back to the light.
      EXPECT_EQ(lights[6 + k].spotShadowIndex, k);
    }
  }
}

TEST_F(RSpotShadowTest, TwoShadowsAViewAndFourAFrame) {
  R_BeginSpotShadowFrame(frame.get());
  EXPECT_EQ(R_AddSpotShadow(&views[0], &lights[1], 1, 1.0f), 0);
  EXPECT_EQ(R_AddSpotShadow(&views[0], &lights[2], 2, 1.0f), 1);
  EXPECT_EQ(R_AddSpotShadow(&views[0], &lights[3], 3, 1.0f), -1) << "a view's third";
  EXPECT_EQ(lights[3].spotShadowIndex, -1);
  // The light refused by view 0 gets the next slot in view 1, so the refusal used none up.
  EXPECT_EQ(R_AddSpotShadow(&views[1], &lights[3], 3, 1.0f), 2);
  EXPECT_EQ(R_AddSpotShadow(&views[1], &lights[4], 4, 1.0f), 3);
  // View 2 is still empty, so it is the frame's limit that refuses this one.
  EXPECT_EQ(R_AddSpotShadow(&views[2], &lights[5], 5, 1.0f), -1) << "the frame's fifth";
  EXPECT_EQ(frame->spotShadowCount, 4u);
}

TEST_F(RSpotShadowTest, TheLookupMapsTheConeAxisToTheStripCentre) {
  // A cosine of 1 would give a tangent of 0 and a projection without width; the second light's 0.5
  // is 60 degrees, whose tangent is the square root of 3.
  lights[1].cosOuter = 1.0f;
  lights[2].cosOuter = 0.5f;
  const GfxSpotShadow* s = Frame({1, 2});
  const float c = 0.999f;
  EXPECT_FLOAT_EQ(s[0].tangent, std::sqrt(1.0f - c * c) / c) << "a cone of no width is projected as 0.999";
  EXPECT_NEAR(s[1].tangent, std::sqrt(3.0f), 1e-5f);
  for (int k = 0; k < 2; k++) {
    const GfxLight& l = lights[1 + k];
    const float p[3] = {l.origin[0], l.origin[1], l.origin[2] - 200.0f};  // below the light, on its axis
    float out[4];
    // The point is a row vector with w = 1, so row 3 of the matrix is the translation; the
    // divisions by out[3] below complete the projection.
    for (int col = 0; col < 4; col++)
      out[col] = p[0] * s[k].lookup[0][col] + p[1] * s[k].lookup[1][col] + p[2] * s[k].lookup[2][col] + s[k].lookup[3][col];
    EXPECT_NEAR(out[0] / out[3], 0.5f, 1e-4f) << k;
    // Four strips share the map's height, so the centres are at 1/8 for strip 0 and 3/8 for strip
    // 1.
    EXPECT_NEAR(out[1] / out[3], (2.0f * k + 1.0f) / 8.0f, 1e-4f) << "the middle of strip " << k;
    const float depth = out[2] / out[3];
    EXPECT_NEAR(1.0f / (depth * s[k].zTransform[0] + s[k].zTransform[1]), 200.0f, 0.05f)
        << "the depth transform gives the distance along the axis back";
    EXPECT_NEAR(Vec3_Dot(s[k].viewParms.axis[0], s[k].viewParms.axis[2]), 0.0f, 1e-6f);
    // The strip is drawn from a camera-relative view, as every view is: the code state takes the
    // light's origin off the world before the view matrix, which itself moves nothing.
    const GfxMatrix& v = s[k].viewParms.viewMatrix;
    // From the light this is (0, 0, -200), which the view matrix must turn into 200 along its
    // third axis.
    const float d[3] = {p[0] - l.origin[0], p[1] - l.origin[1], p[2] - l.origin[2]};
    for (int col = 0; col < 3; col++) {
      EXPECT_FLOAT_EQ(v.m[3][col], 0.0f) << k;
      const float at = d[0] * v.m[0][col] + d[1] * v.m[1][col] + d[2] * v.m[2][col];
      EXPECT_NEAR(at, col == 2 ? 200.0f : 0.0f, 1e-3f) << "the axis point lies ahead of the light, " << col;
    }
  }
}

}  // namespace

namespace {

// An animated model's pose as the shadow job leaves it: a model the light's cone meets is drawn
// into the strip and its pose marked the renderer's; one outside it, without a pose yet or past
// the skinned levels of detail, only records that the pose was used, and a pose already used or
// drawn keeps its state.
TEST_F(RSpotShadowTest, TheEntityJobMarksThePosesItUsesAndDraws) {
  struct Case {
    const char* what;
    // At 300 below the light a cosine of 0.7 reaches about 306 sideways. The box at x 700 begins
    // 590 away from the axis, well outside.
    float x;  // the light shines down from (100, 0, 300) with cos outer 0.7
    uint32_t skinning;
    // Use states: 0 is unused, 1 used, 2 drawn. The job may raise a state but not lower it, as the
    // case that starts at 2 and stays there shows.
    uint8_t before, after, visible;
    // Levels 0 to 3 are skinned; 4 is past them and -1 means no level.
    int8_t lod = 0;
  } cases[] = {
      {"in the cone", 100, GFX_SKIN_DONE, 0, 2, 1},
      {"beside the cone", 700, GFX_SKIN_DONE, 0, 1, 0},
      {"not posed", 100, 0, 0, 1, 0},
      {"used before", 700, GFX_SKIN_DONE, 1, 1, 0},
      {"drawn before, outside", 700, GFX_SKIN_DONE, 2, 2, 0},
      {"in the cone at the last skinned level", 100, GFX_SKIN_DONE, 0, 2, 1, 3},
      {"in the cone, too far to skin", 100, GFX_SKIN_DONE, 0, 1, 0, 4},
      {"in the cone, drawn at no level", 100, GFX_SKIN_DONE, 0, 1, 0, -1},
  };
  R_BeginSpotShadowFrame(frame.get());
  // The command below relies on this light having slot 0.
  ASSERT_EQ(R_AddSpotShadow(&views[0], &lights[1], 1, 1.0f), 0);
  GfxSceneLists* lists = R_GetSceneLists();
  DObj model = {};
  for (const Case& c : cases) {
    GfxEntityPose pose = {};
    pose.useState = c.before;
    GfxSceneDObj& d = lists->dobjs[0];
    // Wiped for each case, so that no level, box or skinning state carries over.
    d = {};
    d.dobj = &model;
    d.pose = &pose;
    d.skinningState = c.skinning;
    d.lods[0] = c.lod;
    Vec3_Set(d.boxCentre, c.x, 0, 0);
    Vec3_Set(d.boxHalfSize, 10, 10, 10);
    // Cleared because the first case leaves a 1 here, which would make the next one look visible.
    R_SceneDObjVis(4)[0] = 0;
    const GfxSpotShadowEntCmd cmd = {0, 0, {}};
    R_SpotShadowEntityJob(&cmd);
    EXPECT_EQ(pose.useState, c.after) << c.what;
    EXPECT_EQ(R_SceneDObjVis(4)[0], c.visible) << c.what;
  }
  // The entry still points at the model and at a pose local to the loop, so it is cleared before
  // others use the shared list.
  lists->dobjs[0] = {};
}

}  // namespace
