/*
 * Covers what happens when entities, brush models, lights and particle clouds are added to a
 * scene: which list an entry joins, which values are stored with it, and what happens at a full
 * list. Entries go into shared scene lists read back through R_GetSceneLists and R_GetAddedLights,
 * and R_ClearScene or R_BeginScene empties them between cases. An add that finds no room leaves
 * the count at capacity and raises a warning that the fixture counts. The motion blur dvars alter
 * an entity's render flags on the way in.
 */
#include "render/frontend/r_scene_ents.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/config/dvar.h"
#include "physics/phys_dobj.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_dlight.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/scene_ent_fixture.h"
#include "render/resources/r_material_types.h"

namespace {

constexpr uint32_t ANTI_ALIASING = 0x2CF72D9E;
constexpr uint32_t MOTION_BLUR = 0x7B0FAEDC;
constexpr uint32_t OBJECT_MOTION_BLUR = 0xA408A370;

class SceneListsTest : public SceneEntTest {
 protected:
  void SetUp() override {
    SceneEntTest::SetUp();
    // Defaults matter to the tests that don't set these: anti-aliasing 1 with motion blur 0 clears
    // the object blur flag.
    Dvar_RegisterInt(ANTI_ALIASING, "", 1, 0, 5, 1);
    Dvar_RegisterInt(MOTION_BLUR, "", 0, 0, 3, 1);
    Dvar_RegisterInt(OBJECT_MOTION_BLUR, "", 0, 0, 3, 68);
    // The level of detail reads the client's reference: the camera at the origin, no scaling.
    GfxSceneDef def = {};
    def.tanHalfFovY = 1.0f / GFX_LOD_FOV_SCALE;  // a field-of-view factor of 1
    R_SetFrameSceneParms(&def, 1.0f);
    Material* m = TestSceneMaterialOf(materials, 0);
    // The two distances end the first and second levels of detail, which the distance test below
    // steps across.
    model = TestSceneModelOf(models, {100.0f, 400.0f}, {m});
  }
  GfxEntityPose PoseAt(float x) {
    GfxEntityPose pose = {};
    // Current and previous origin are equal, so the pose describes an entity at rest.
    pose.origin[0] = pose.prevOrigin[0] = x;
    return pose;
  }
  XModel* model = nullptr;
};

TEST_F(SceneListsTest, FullListsDropTheNewEntryWithTheirWarning) {
  GfxSceneLists* lists = R_GetSceneLists();
  // The animation tree sends this object to the DObj list, while the plain single-model object
  // goes to the model list. The pair lets the test fill both lists separately.
  DObj* animated = TestSceneDObjOf(dobjs, {model}, true);
  DObj* single = TestSceneDObjOf(dobjs, {model});
  GfxEntityPose pose = PoseAt(10.0f);
  for (int i = 0; i < GFX_MAX_SCENE_DOBJS + 1; i++) R_AddDObjToScene(animated, &pose, i, 0, pose.origin, 0.0f, 0);
  EXPECT_EQ(lists->dobjCount, uint32_t(GFX_MAX_SCENE_DOBJS));
  EXPECT_EQ(WarningCount(R_WARN_TOO_MANY_DOBJS), 1);
  EXPECT_EQ(R_GetWarningFormat(R_WARN_TOO_MANY_DOBJS), std::string("too many existing dobj (more than %i)\n"));

  for (int i = 0; i < GFX_MAX_SCENE_MODELS + 1; i++) R_AddDObjToScene(single, &pose, i % 2048, 0, pose.origin, 0.0f, 0);
  EXPECT_EQ(lists->modelCount, uint32_t(GFX_MAX_SCENE_MODELS));  // set back to the capacity
  EXPECT_EQ(WarningCount(R_WARN_TOO_MANY_MODELS), 1);

  // Special records: 255 can be taken (index 0 means none); the next drops its entity whole.
  R_ClearScene();
  for (int i = 0; i < GFX_MAX_SCENE_SPECIAL_MODELS - 1; i++) {
    // A fade other than 0 is enough to claim a special record; below, a nonzero last argument does
    // the same.
    R_AddDObjToScene(animated, &pose, i, 0, pose.origin, 0.5f, 0);
  }
  EXPECT_EQ(lists->dobjCount, uint32_t(GFX_MAX_SCENE_SPECIAL_MODELS - 1));
  R_AddDObjToScene(animated, &pose, 300, 0, pose.origin, 0.0f, 7);
  EXPECT_EQ(lists->dobjCount, uint32_t(GFX_MAX_SCENE_SPECIAL_MODELS - 1));
  EXPECT_EQ(WarningCount(R_WARN_TOO_MANY_SPECIAL_MODELS), 1);
  // Without a special record's need the entity still goes in.
  R_AddDObjToScene(animated, &pose, 301, 0, pose.origin, 0.0f, 0);
  EXPECT_EQ(lists->dobjCount, uint32_t(GFX_MAX_SCENE_SPECIAL_MODELS));
  // The low eight bits of the word hold the special record's index and the bits above hold the
  // entity number, so 301 << 8 is entity 301 with no record.
  EXPECT_EQ(lists->dobjs[lists->dobjCount - 1].entityWord, 301u << 8);

  GfxBrushModel brush = {};
  brush.surfaceCount = 1;
  // Starts nonzero to show that adding the brush model resets it.
  brush.frameWord = 9;
  const float zero[3] = {0, 0, 0};
  for (int i = 0; i < GFX_MAX_SCENE_BRUSHES + 1; i++) R_AddBrushModelToScene(&brush, zero, zero, zero, zero, i, 0);
  EXPECT_EQ(lists->brushCount, uint32_t(GFX_MAX_SCENE_BRUSHES));
  EXPECT_EQ(WarningCount(R_WARN_TOO_MANY_BRUSHES), 1);
  EXPECT_EQ(brush.frameWord, 0u);
  // A brush model with no surfaces is skipped and takes no place in the list.
  GfxBrushModel empty = {};
  R_ClearScene();
  R_AddBrushModelToScene(&empty, zero, zero, zero, zero, 1, 0);
  EXPECT_EQ(lists->brushCount, 0u);
}

TEST_F(SceneListsTest, SpecialRecordsCarryTheirFlagsAlphaAndRotation) {
  DObj* animated = TestSceneDObjOf(dobjs, {model}, true);
  GfxEntityPose pose = PoseAt(10.0f);
  pose.alphaByte = 51;
  // Of the three flags, 0x2000 is not carried into the record, which leaves 0x100001. The alpha
  // byte of 51 becomes 51 / 255 = 0.2.
  R_AddDObjToScene(animated, &pose, 5, 0x100000 | 0x2000 | 0x1, pose.origin, 0.25f, 3);
  const GfxSceneLists* lists = R_GetSceneLists();
  const uint32_t special = lists->dobjs[0].entityWord & 0xFF;
  // Record 0 stands for "none", so the first one handed out is 1 and the second add below gets 2.
  ASSERT_EQ(special, 1u);
  const GfxSceneSpecialModel& record = lists->specialModels[special];
  EXPECT_EQ(record.flags, 0x100001u);
  EXPECT_EQ(record.fade, 0.25f);
  EXPECT_EQ(record.extra, 3u);
  EXPECT_FLOAT_EQ(record.alpha, 0.2f);
  EXPECT_EQ(record.boneRotation[3], 1.0f);
  EXPECT_EQ(lists->dobjs[0].entityWord >> 8, 5u);
  // An alpha byte of 0 is the smallest normal alpha, not 0.
  pose.alphaByte = 0;
  R_AddDObjToScene(animated, &pose, 6, 0x1, pose.origin, 0.0f, 0);
  EXPECT_EQ(lists->specialModels[2].alpha, 1.17549435e-38f);
}

TEST_F(SceneListsTest, AnUnanimatedSingleModelJoinsTheModelListUnlessItAsksForADObj) {
  const GfxSceneBuffers* b = R_GetSceneBuffers();
  DObj* single = TestSceneDObjOf(dobjs, {model});
  GfxEntityPose pose = PoseAt(50.0f);
  R_AddDObjToScene(single, &pose, 40, 0, pose.origin, 0.0f, 0);
  GfxSceneLists* lists = R_GetSceneLists();
  ASSERT_EQ(lists->modelCount, 1u);
  EXPECT_EQ(lists->dobjCount, 0u);
  // The entity's table entry holds its position in the model list, and 0 is the first position.
  EXPECT_EQ(b->sceneModelIndex[40], 0);
  EXPECT_EQ(lists->models[0].model, model);
  EXPECT_EQ(lists->models[0].scale, 1.0f);
  EXPECT_EQ(lists->models[0].radius, 16.0f);
  EXPECT_EQ(lists->models[0].lod, 0);  // 50 units: the first level

  R_AddDObjToScene(single, &pose, 41, GFX_RF_USE_DOBJ, pose.origin, 0.0f, 0);
  EXPECT_EQ(lists->modelCount, 1u);
  ASSERT_EQ(lists->dobjCount, 1u);
  EXPECT_EQ(b->sceneDObjIndex[41], 0);
  EXPECT_EQ(lists->dobjs[0].renderFlags & GFX_RF_USE_DOBJ, GFX_RF_USE_DOBJ);
  EXPECT_EQ(lists->dobjs[0].halfExtent[2], 16.0f);

  // Two models, an animation tree or a physics record also take the DObj list.
  DObj* two = TestSceneDObjOf(dobjs, {model, model});
  DObj* animated = TestSceneDObjOf(dobjs, {model}, true);
  DObj* physical = TestSceneDObjOf(dobjs, {model});
  // Even an empty physics record counts: it is the pointer being set that sends the object to the
  // DObj list.
  DObjPhysics noParts = {};
  physical->physics = &noParts;
  R_AddDObjToScene(two, &pose, 42, 0, pose.origin, 0.0f, 0);
  R_AddDObjToScene(animated, &pose, 43, 0, pose.origin, 0.0f, 0);
  R_AddDObjToScene(physical, &pose, 44, 0, pose.origin, 0.0f, 0);
  // The record is a local of this test, so the pointer is taken back before the object can outlive
  // it.
  physical->physics = nullptr;
  // One entry from the flagged add plus the three above; the model list still holds just the first
  // entity.
  EXPECT_EQ(lists->dobjCount, 4u);
  EXPECT_EQ(lists->modelCount, 1u);
}

TEST_F(SceneListsTest, ModelLevelOfDetailByDistanceAndNotDrawnPastTheLast) {
  struct Case {
    float x;
    uint8_t lod;
  };
  // Levels switch at 100 and 400 units.
  const Case cases[] = {{0.0f, 0}, {99.0f, 0}, {101.0f, 1}, {399.0f, 1}, {401.0f, 255}, {5000.0f, 255}};
  DObj* single = TestSceneDObjOf(dobjs, {model});
  for (const Case& c : cases) {
    // Without this the list would keep growing and models[0] would go on showing the first case.
    R_ClearScene();
    GfxEntityPose pose = PoseAt(c.x);
    R_AddDObjToScene(single, &pose, 1, 0, pose.origin, 0.0f, 0);
    EXPECT_EQ(R_GetSceneLists()->models[0].lod, c.lod) << c.x;
  }
}

TEST_F(SceneListsTest, ObjectMotionBlurModes) {
  struct Case {
    int aa, blur, mode;
    uint32_t in, out;
  };
  // Columns are anti-aliasing, motion blur, object blur mode, flag in and flag out. The rows with
  // anti-aliasing 3 and 5 show that it wins over both blur off and mode "Off".
  const Case cases[] = {
      {1, 0, 2, 0, 0},                                    // motion blur off: "Off"
      {1, 1, 0, GFX_RF_MOTION_BLUR, 0},                   // "Off" clears
      {1, 1, 1, GFX_RF_MOTION_BLUR, GFX_RF_MOTION_BLUR},  // script-enabled only keeps
      {1, 1, 1, 0, 0},
      {1, 1, 2, 0, GFX_RF_MOTION_BLUR},  // all ents sets
      {1, 1, 3, GFX_RF_MOTION_BLUR, 0},  // all but script-disabled inverts
      {1, 1, 3, 0, GFX_RF_MOTION_BLUR},
      {3, 0, 0, 0, GFX_RF_MOTION_BLUR},  // temporal anti-aliasing always sets
      {5, 1, 0, 0, GFX_RF_MOTION_BLUR},
  };
  for (const Case& c : cases) {
    Dvar_SetInt(Dvar_FindByHash(ANTI_ALIASING), c.aa);
    Dvar_SetInt(Dvar_FindByHash(MOTION_BLUR), c.blur);
    Dvar_SetInt(Dvar_FindByHash(OBJECT_MOTION_BLUR), c.mode);
    // Bit 0x4 rides along in the input and the expected output to show that other flags pass
    // through untouched.
    EXPECT_EQ(R_AdjustObjectMotionBlurFlag(c.in | 0x4), c.out | 0x4) << c.aa << " " << c.blur << " " << c.mode;
  }
}

TEST_F(SceneListsTest, DirectAddsAlwaysUseTheDObjListAndClearTheBlurBit) {
  Dvar_SetInt(Dvar_FindByHash(MOTION_BLUR), 1);
  // Mode 2 would set the blur bit on an ordinary add, so finding it cleared below shows that the
  // direct path doesn't follow the mode.
  Dvar_SetInt(Dvar_FindByHash(OBJECT_MOTION_BLUR), 2);
  DObj* single = TestSceneDObjOf(dobjs, {model});
  GfxEntityPose pose = PoseAt(10.0f);
  pose.updateWord = 5;
  R_AddDObjToSceneDirect(single, &pose, 3, GFX_RF_MOTION_BLUR | 0x2, pose.origin, 0.0f, 0, false);
  // The last argument marks this entry as the view model, so its list position, 1, is recorded.
  R_AddDObjToSceneDirect(single, &pose, 4, 0, pose.origin, 0.0f, 0, true);
  const GfxSceneLists* lists = R_GetSceneLists();
  ASSERT_EQ(lists->dobjCount, 2u);
  EXPECT_EQ(lists->dobjs[0].renderFlags, 0x2u);
  EXPECT_EQ(lists->firstDirectDObj, 0);
  EXPECT_EQ(lists->directDObjCount, 2u);
  EXPECT_EQ(lists->viewModelDObj, 1);
  // Adding the object resets the 5 written to the pose above.
  EXPECT_EQ(pose.updateWord, 0u);
}

class AddedLightsTest : public SceneEntTest {
 protected:
  void SetUp() override {
    SceneEntTest::SetUp();
    R_SetWorldVisData(&vis, nullptr, 0);  // lights are added only with a world
    // Scales of 1 leave the angles, radius and intensity passed by the tests unchanged, so the
    // expected values show the clamps alone.
    parms.outerScale = parms.innerScale = parms.radiusScale = parms.intensity = 1.0f;
    parms.maxRadius = 1000.0f;
    parms.nearDist = 4.0f;
    parms.shadow = 1;
  }
  void TearDown() override {
    R_SetWorldVisData(nullptr, nullptr, 0);
    SceneEntTest::TearDown();
  }
  GfxWorldVisData vis = {};
  GfxEffectLightParms parms = {};
  const float origin[3] = {1, 2, 3}, dir[3] = {1, 0, 0}, up[3] = {0, 0, 1};
};

TEST_F(AddedLightsTest, SpotAnglesAreClampedToOneDegreeAndHalfADegreeInside) {
  struct Case {
    float inner, outer;
    float wantInner, wantOuter;  // radians
  };
  const float deg = 0.017453292f;
  // The outer angle is clamped to 1 to 89 degrees first, then the inner one to half a degree less.
  // An outer angle of 120 becomes 89, so an inner angle of 100 becomes 88.5.
  const Case cases[] = {
      {0.0f, 0.5f * deg, 0.0f, deg},           // below 1 degree: drawn at 1
      {deg, 0.5f * deg, 0.5f * deg, deg},      // inner at most outer - 0.5 degrees
      {10 * deg, 30 * deg, 10 * deg, 30 * deg},
      {100 * deg, 120 * deg, 88.5f * deg, 89 * deg},  // at most 89 degrees
  };
  for (const Case& c : cases) {
    // Starts a new scene for each case, so that the light is found at spots[0] and the four cases
    // don't run into the limit of two spot lights.
    R_BeginScene(0);
    R_AddSpotLightToScene(origin, dir, up, 100.0f, c.inner, c.outer, 1, 1, 1, nullptr, &parms);
    const GfxLight& l = R_GetAddedLights()->spots[0];
    EXPECT_NEAR(std::acos(l.cosOuter), c.wantOuter, 1e-4f) << c.outer;
    // Rounding can lift the cosine slightly above 1, where acos gives NaN, hence the min. Near 1 a
    // tiny cosine error is a much larger angle error, so the tolerance is wider than for the outer
    // angle.
    EXPECT_NEAR(std::acos(std::min(l.cosInner, 1.0f)), c.wantInner, 2e-3f) << c.inner;
    // The light stores the reverse of the direction it was given.
    EXPECT_EQ(l.dir[0], -1.0f);
    EXPECT_EQ(l.type, 2);
  }
}

TEST_F(AddedLightsTest, RadiiNearPlanesAndTheLimits) {
  R_AddSpotLightToScene(origin, dir, up, 5.0f, 0.1f, 0.2f, 2, 2, 2, nullptr, &parms);
  const GfxLight& spot = R_GetAddedLights()->spots[0];
  EXPECT_EQ(spot.radius, 12.0f);  // at least 12
  EXPECT_EQ(spot.nearDist, 4.0f);
  // The length is what remains past the near plane: 12 - 4 = 8.
  EXPECT_EQ(spot.length, 8.0f);
  parms.nearDist = 100.0f;
  R_AddSpotLightToScene(origin, dir, up, 50.0f, 0.1f, 0.2f, 2, 2, 2, nullptr, &parms);
  // The requested near distance of 100 lies beyond the reach of 50, so it is cut to 0.9 * 50 = 45.
  EXPECT_FLOAT_EQ(R_GetAddedLights()->spots[1].nearDist, 45.0f);  // 0.9 of the reach
  R_AddSpotLightToScene(origin, dir, up, 50.0f, 0.1f, 0.2f, 2, 2, 2, nullptr, &parms);
  EXPECT_EQ(R_GetAddedLights()->spotCount, 2u);  // the increment undone
  EXPECT_EQ(WarningCount(R_WARN_MAX_ADDED_SPOTLIGHTS), 1);

  for (int i = 0; i < GFX_MAX_ADDED_OMNI_LIGHTS + 1; i++) {
    // The first light asks for a radius of 0.5 and is raised to 1.01; the others keep their 10.
    R_AddOmniLightToScene(origin, dir, i == 0 ? 0.5f : 10.0f, 1, 1, 1, &parms);
  }
  const GfxAddedLights* added = R_GetAddedLights();
  EXPECT_EQ(added->omniCount, uint32_t(GFX_MAX_ADDED_OMNI_LIGHTS));
  EXPECT_EQ(WarningCount(R_WARN_MAX_ADDED_DLIGHTS), 1);
  EXPECT_EQ(added->omnis[0].radius, 1.01f);
  EXPECT_EQ(added->omnis[0].type, 3);
  EXPECT_EQ(added->omnis[0].spotShadowIndex, -1);
  // The list is already full here, so the unchanged warning count shows that a zero radius is
  // turned away before the limit is tested.
  R_AddOmniLightToScene(origin, dir, 0.0f, 1, 1, 1, &parms);  // no reach: nothing, no warning
  EXPECT_EQ(WarningCount(R_WARN_MAX_ADDED_DLIGHTS), 1);
}

TEST_F(AddedLightsTest, ParticleCloudsClaimOneOrThreeAndUndoWhenFull) {
  const Material effect = {};  // the effect's material
  // Leaves two free records: enough for two single clouds but not for a group of three.
  for (int i = 0; i < GFX_PARTICLE_CLOUD_LIMIT - 2; i++) ASSERT_NE(R_AllocParticleCloud(&effect), nullptr);
  EXPECT_EQ(R_AllocParticleCloudTriple(&effect), nullptr);  // 254 + 3 > 256
  EXPECT_EQ(WarningCount(R_WARN_PARTICLE_CLOUD_LIMIT), 1);
  // This and the next allocation succeed only if the failed group gave its claim back; otherwise
  // the count would already stand above 256.
  GfxParticleCloud* last = R_AllocParticleCloud(&effect);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->kind, 19);
  EXPECT_NE(R_AllocParticleCloud(&effect), nullptr);
  EXPECT_EQ(R_AllocParticleCloud(&effect), nullptr);
  EXPECT_EQ(R_GetSceneLists()->cloudCount, uint32_t(GFX_PARTICLE_CLOUD_LIMIT));
  R_ClearScene();
  GfxParticleCloud* triple = R_AllocParticleCloudTriple(&effect);
  ASSERT_NE(triple, nullptr);
  // The spark cloud is drawn from its first record; the other two are its earlier moments.
  EXPECT_EQ(triple[0].kind, 20);
  EXPECT_EQ(triple[1].kind, 0);
  EXPECT_EQ(triple[2].kind, 0);
}

}  // namespace
