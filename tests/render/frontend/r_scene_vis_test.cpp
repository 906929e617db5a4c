#include "render/frontend/r_scene_vis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "cgame/cg_pose.h"
#include "render/backend/r_model_surfaces.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_cells.h"
#include "render/frontend/r_dobj_skin.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_scene_ent_surfs.h"
#include "render/frontend/scene_ent_fixture.h"

namespace {

constexpr uint32_t SUN_PARTITION_KIND = 0x1040;

// View 0's four frustum slots see only x > 0; slots 1 to 3 are sun partitions.
class SceneVisTest : public SceneEntTest {
 protected:
  void SetUp() override {
    SceneEntTest::SetUp();
    for (int s = 0; s < GFX_VIS_FRUSTUM_SLOTS; s++) {
      ViewFrustum* fr = R_GetViewFrustum(0, s);
      *fr = {};
      fr->kind = s == 0 ? 0 : SUN_PARTITION_KIND;
      fr->planes[0][0] = 1.0f;
      fr->planeCount = 1;
    }
    Material* m = TestSceneMaterialOf(materials, 0, false, GFX_TECHNIQUE_SHADOW_CASTER);
    model = TestSceneModelOf(models, {1000.0f}, {m, m});
    const GfxSceneBuffers* b = R_GetSceneBuffers();
    for (uint8_t* slot : b->slotVisibility) std::memset(slot, 0, GFX_SCENE_ENTITIES);
  }
  int AddAnimated(float x, int entity, uint32_t flags = 0) {
    GfxEntityPose& pose = poses.emplace_back();
    pose.origin[0] = pose.prevOrigin[0] = x;
    R_AddDObjToScene(TestSceneDObjOf(dobjs, {model}, true), &pose, entity, flags, pose.origin, 0.0f, 0);
    return static_cast<int>(R_GetSceneLists()->dobjCount) - 1;
  }
  void Finish() {
    GfxSceneEntityRange range = {};
    range.dobjEnd = R_GetSceneLists()->dobjCount;
    R_CullSceneEntitiesInSlots(GFX_VIS_FRUSTUM_SLOTS, 0);
    R_FinishSceneEntityVisibility(&range, 0);
  }
  XModel* model = nullptr;
  std::deque<GfxEntityPose> poses;
};

TEST_F(SceneVisTest, AnUnlinkedEntityOutsideEverySlotIsCulledInAllAndNotPrepared) {
  const int behind = AddAnimated(-100.0f, 9);
  const int seen = AddAnimated(100.0f, 10);
  Finish();
  const GfxSceneDObj* d = R_GetSceneLists()->dobjs;
  for (int s = 0; s < GFX_VIS_FRUSTUM_SLOTS; s++) {
    EXPECT_EQ(R_SceneDObjVis(s)[behind], GFX_VIS_CULLED) << s;
    EXPECT_EQ(R_SceneDObjVis(s)[seen], GFX_VIS_VISIBLE) << s;
  }
  for (int s = GFX_VIS_FRUSTUM_SLOTS; s < GFX_VIS_SLOTS; s++) EXPECT_EQ(R_SceneDObjVis(s)[seen], 0) << s;
  EXPECT_EQ(d[behind].skinningState, GFX_SKIN_POSED);
  EXPECT_EQ(d[behind].surfaceRecords, nullptr);
  EXPECT_EQ(d[seen].skinningState, GFX_SKIN_DONE + 2);  // both surfaces have records
}

TEST_F(SceneVisTest, OnlyAModelLinkedIntoNoCellIsPosedAsItIsAdded) {
  uint32_t* linked = R_GetSceneBuffers()->linkedBits[0];
  ASSERT_NE(linked, nullptr);
  linked[30 >> 5] |= 0x80000000u >> (30 & 31);
  const int inCells = AddAnimated(100.0f, 30);
  const int unlinked = AddAnimated(100.0f, 31);
  linked[30 >> 5] &= ~(0x80000000u >> (30 & 31));
  const GfxSceneDObj* d = R_GetSceneLists()->dobjs;
  EXPECT_EQ(d[inCells].skinningState, GFX_SKIN_IDLE);  // its cell jobs pose it when they find it
  EXPECT_EQ(d[unlinked].skinningState, GFX_SKIN_POSED);
  GfxSceneDObj copy = d[inCells];
  CG_RequestPose(&copy, false);
  EXPECT_EQ(copy.skinningState, GFX_SKIN_IDLE);
  CG_RequestPose(nullptr, true);
}

TEST_F(SceneVisTest, ShadowExcludedEntitiesAreNeverVisibleInTheSunSlots) {
  // Visible to every cell job of every slot; one entity carries an exclusion bit.
  const int plain = AddAnimated(100.0f, 20);
  const int excluded = AddAnimated(100.0f, 21, 0x40);
  const GfxSceneBuffers* b = R_GetSceneBuffers();
  for (int s = 0; s < GFX_VIS_SLOTS; s++) b->slotVisibility[s][20] = b->slotVisibility[s][21] = GFX_VIS_VISIBLE;
  Finish();
  EXPECT_EQ(R_SceneDObjVis(0)[excluded], GFX_VIS_VISIBLE);
  for (int s = 1; s < GFX_VIS_FRUSTUM_SLOTS; s++) {
    EXPECT_EQ(R_SceneDObjVis(s)[excluded], GFX_VIS_NOT) << s;
    EXPECT_EQ(R_SceneDObjVis(s)[plain], GFX_VIS_VISIBLE) << s;
  }
  // Spot-shadow slots keep what their jobs left, exclusion or not.
  for (int s = GFX_VIS_FRUSTUM_SLOTS; s < GFX_VIS_SLOTS; s++) EXPECT_EQ(R_SceneDObjVis(s)[excluded], GFX_VIS_VISIBLE);
}

TEST_F(SceneVisTest, AddedLightsBehindTheCameraSlotAreSkipped) {
  GfxWorldVisData vis = {};
  R_SetWorldVisData(&vis, nullptr, 0);
  GfxEffectLightParms parms = {};
  parms.radiusScale = parms.intensity = parms.outerScale = parms.innerScale = 1.0f;
  parms.maxRadius = 1000.0f;
  const float front[3] = {50, 0, 0}, behind[3] = {-50, 0, 0}, touching[3] = {-5, 0, 0}, dir[3] = {1, 0, 0};
  R_AddOmniLightToScene(front, dir, 10.0f, 1, 1, 1, &parms);
  R_AddOmniLightToScene(behind, dir, 10.0f, 1, 1, 1, &parms);
  R_AddOmniLightToScene(touching, dir, 10.0f, 1, 1, 1, &parms);
  R_AddSpotLightToScene(behind, dir, dir, 20.0f, 0.1f, 0.2f, 1, 1, 1, nullptr, &parms);
  R_CullDynamicLightsForView(0);
  R_CullSpotLightsForView(0);
  EXPECT_EQ(R_GetOmniLightCulled()[0], 0);
  EXPECT_EQ(R_GetOmniLightCulled()[1], 1);
  EXPECT_EQ(R_GetOmniLightCulled()[2], 0);
  EXPECT_EQ(R_GetSpotLightCulled()[0], 1u);
  R_SetWorldVisData(nullptr, nullptr, 0);
}

TEST_F(SceneVisTest, EffectModelsCulledByEverySlotAreNotAdded) {
  const float rotation[4] = {0, 0, 0, 1};
  const float behind[3] = {-100, 0, 0}, ahead[3] = {100, 0, 0}, touching[3] = {-10, 0, 0};
  EXPECT_GE(R_AddEffectModelToScene(model, behind, rotation, 1.0f, 0, nullptr), uint32_t(GFX_MAX_SCENE_MODELS));
  EXPECT_EQ(R_GetSceneLists()->modelCount, 0u);
  // Its sphere is the model's radius times the scale: 16 x 2 reaches past the plane.
  const uint32_t index = R_AddEffectModelToScene(model, touching, rotation, 2.0f, 0x1, nullptr);
  ASSERT_EQ(index, 0u);
  const GfxSceneModel& m = R_GetSceneLists()->models[index];
  EXPECT_EQ(m.entityWord >> 8, uint32_t{GFX_NO_ENTITY});
  EXPECT_EQ(m.entityWord & 0xFF, 1u);  // a special record for render-flag bit 1
  EXPECT_EQ(m.radius, 32.0f);
  EXPECT_EQ(R_SceneModelVis(0)[index], GFX_VIS_VISIBLE);
  EXPECT_EQ(R_AddEffectModelToScene(model, ahead, rotation, 1.0f, 0, nullptr), 1u);
}

TEST_F(SceneVisTest, ABrushWhoseBlockDoesNotFitIsMarkedNotDrawn) {
  GfxBrushModel brush = {};
  brush.surfaceCount = 2;
  const float origin[3] = {10, 0, 0}, angles[3] = {0, 0, 0};
  R_AddBrushModelToScene(&brush, origin, angles, origin, angles, 33, 0);
  R_AddBrushModelToScene(&brush, origin, angles, origin, angles, 34, 0);
  GfxSceneEntityRange range = {};
  range.brushEnd = 1;
  R_BeginSceneSurfaceFrame();
  R_FinishSceneEntityVisibility(&range, 0);
  const GfxSceneBuffers* b = R_GetSceneBuffers();
  EXPECT_EQ(R_SceneBrushVis(0)[0], GFX_VIS_VISIBLE);
  EXPECT_EQ(b->brushNotDrawn[33 >> 3] & (1u << (33 & 7)), 0u);
  uint32_t offset;
  ASSERT_NE(R_ClaimSceneSurfaceBytes(R_SCENE_SURFACE_AREA_SIZE - R_GetSceneSurfaceBytes() - 40, &offset), nullptr);
  range = {};
  range.brushFirst = 1;
  range.brushEnd = 2;
  R_FinishSceneEntityVisibility(&range, 0);  // 28 + 2 x 24 bytes do not fit in 40
  EXPECT_EQ(b->brushNotDrawn[34 >> 3] & (1u << (34 & 7)), 1u << (34 & 7));
  for (int s = 0; s < GFX_VIS_FRUSTUM_SLOTS; s++) EXPECT_EQ(R_SceneBrushVis(s)[1], GFX_VIS_NOT) << s;
  EXPECT_EQ(WarningCount(R_WARN_SCENE_SURFS_SIZE), 1);
  R_BeginSceneSurfaceFrame();
}

class SkinningTest : public SceneVisTest {
 protected:
  GfxSceneDObj* Posed(DObj* dobj) {
    GfxSceneDObj* entry = &entries.emplace_back();
    entry->dobj = dobj;
    entry->lods[0] = 0;
    for (int m = 1; m < GFX_SCENE_MODEL_MAX_PARTS; m++) entry->lods[m] = -1;
    entry->skinningState = GFX_SKIN_POSED;
    return entry;
  }
  std::deque<GfxSceneDObj> entries;
};

TEST_F(SkinningTest, AFullyHiddenModelMakesOnlyMarkersAndReachesFourPlusItsSurfaces) {
  Material* m = TestSceneMaterialOf(materials, 0);
  XModel* three = TestSceneModelOf(models, {1000.0f}, {m, m, m});
  DObj* dobj = TestSceneDObjOf(dobjs, {three});
  DObj_SetBone(dobj->hidePartBits, 0);
  GfxSceneDObj* entry = Posed(dobj);
  const uint32_t before = R_GetSceneSurfaceBytes();
  EXPECT_EQ(R_StartSceneDObjSkinning(entry, dobj, 1), GFX_SKIN_DONE + 3);
  EXPECT_EQ(R_GetSceneSurfaceBytes() - before, 12u);
  for (int i = 0; i < 3; i++) {
    int32_t word;
    std::memcpy(&word, entry->surfaceRecords + 4 * i, 4);
    EXPECT_EQ(word, -3);
  }
  // Done once: a second start returns the state and builds nothing.
  EXPECT_EQ(R_StartSceneDObjSkinning(entry, dobj, 1), GFX_SKIN_DONE + 3);
  EXPECT_EQ(R_GetSceneSurfaceBytes() - before, 12u);
  // Not posed yet: nothing is built.
  GfxSceneDObj* idle = Posed(dobj);
  idle->skinningState = GFX_SKIN_IDLE;
  EXPECT_EQ(R_StartSceneDObjSkinning(idle, dobj, 1), GFX_SKIN_IDLE);
}

// Each model's records name where its shape weights start behind the instance's bone poses:
// after the weights of every model before it, drawn or not.
TEST_F(SkinningTest, RecordsStartEachModelsShapeWeightsAfterThoseOfTheModelsBefore) {
  Material* m = TestSceneMaterialOf(materials, 0);
  XModel* first = TestSceneModelOf(models, {1000.0f}, {m, m}, 4);
  XModel* hidden = TestSceneModelOf(models, {1000.0f}, {m}, 4);
  XModel* last = TestSceneModelOf(models, {1000.0f}, {m}, 4);
  first->numBlendShapeTargets = 3;
  hidden->numBlendShapeTargets = 2;
  last->numBlendShapeTargets = 4;
  DObj* dobj = TestSceneDObjOf(dobjs, {first, hidden, last});
  GfxSceneDObj* entry = Posed(dobj);
  entry->lods[2] = 0;  // the middle model is not drawn
  ASSERT_EQ(R_StartSceneDObjSkinning(entry, dobj, 1), GFX_SKIN_DONE + 3);
  const struct {
    uint8_t firstBone;
    uint32_t firstWeight;
  } expected[] = {{0, 0}, {0, 0}, {2, 5}};
  for (int i = 0; i < 3; i++) {
    GfxSkinnedSurfaceRecord rec;
    std::memcpy(&rec, entry->surfaceRecords + i * sizeof(rec), sizeof(rec));
    EXPECT_EQ(rec.firstBone, expected[i].firstBone) << i;
    EXPECT_EQ(rec.firstCount, expected[i].firstWeight) << i;
  }
}

TEST_F(SkinningTest, SkinnedVerticesPastTheCacheDrawWhatFitsAndWarnForTheRest) {
  Material* m = TestSceneMaterialOf(materials, 0);
  XModel* skinned = TestSceneModelOf(models, {1000.0f}, {m}, 65535);
  DObj* dobj = TestSceneDObjOf(dobjs, {skinned});
  // 65535 vertices of 32 bytes: twelve instances fit in 831488 vertices, the thirteenth does not.
  for (int i = 0; i < 12; i++) {
    GfxSceneDObj* entry = Posed(dobj);
    EXPECT_EQ(R_StartSceneDObjSkinning(entry, dobj, 1), GFX_SKIN_DONE + 1) << i;
    GfxSkinnedSurfaceRecord rec;
    std::memcpy(&rec, entry->surfaceRecords, sizeof(rec));
    EXPECT_EQ(rec.word0, uint32_t(i) * 65535u * 32u);
  }
  GfxSceneDObj* last = Posed(dobj);
  EXPECT_EQ(R_StartSceneDObjSkinning(last, dobj, 1), GFX_SKIN_DONE);
  EXPECT_EQ(WarningCount(R_WARN_SKINNED_CACHE), 1);
  EXPECT_EQ(last->surfaceRecords, nullptr);
}

TEST_F(SkinningTest, TwoViewsFindingAModelAtOnceBuildItsRecordsOnce) {
  DObj* dobj = TestSceneDObjOf(dobjs, {model});
  for (int round = 0; round < 50; round++) {
    GfxSceneDObj* entry = Posed(dobj);
    const uint32_t before = R_GetSceneSurfaceBytes();
    uint32_t results[2];
    std::thread a([&] { results[0] = R_StartSceneDObjSkinning(entry, dobj, 1); });
    std::thread b([&] { results[1] = R_StartSceneDObjSkinning(entry, dobj, 1); });
    a.join();
    b.join();
    // Two rigid surfaces of one bone list each: 2 x (56 + 32) bytes, once.
    EXPECT_EQ(R_GetSceneSurfaceBytes() - before, 176u);
    EXPECT_EQ(entry->skinningState, GFX_SKIN_DONE + 2);
    for (uint32_t r : results) EXPECT_TRUE(r == GFX_SKIN_BUILDING || r == GFX_SKIN_DONE + 2) << r;
    R_BeginSceneSurfaceFrame();
  }
}

TEST(RigidBoneTransformTest, PosedAgainstBasePoseInFixedPoint) {
  // Base pose: no rotation, one unit along x. Posed: a quarter turn about z, ten units along x.
  const float s = std::sqrt(0.5f);
  DObjAnimMat pose = {{0, 0, s, s}, {10, 0, 0}, 0};
  XModelBaseMat base = {{0, 0, 0, 1}, {1, 0, 0}, 1};
  const float origin[3] = {0.5f, 0.0f, -0.25f};
  GfxRigidBoneRecord out;
  R_RigidBoneTransform(&pose, &base, origin, &out);
  // The inverse base moves (-1, 0, 0), the quarter turn takes it to (0, -1, 0), then (10, -1, 0).
  EXPECT_EQ(out.translation[0], 2048 + 40960);
  EXPECT_EQ(out.translation[1], -4096);
  EXPECT_EQ(out.translation[2], -1024);
  EXPECT_NEAR(out.rotation[2], s, 1e-6f);
  EXPECT_NEAR(out.rotation[3], s, 1e-6f);
}

}  // namespace
