/*
 * Runs the renderer's scene culling, visibility finishing and skinning start on small hand-built
 * scenes, and checks the per-slot visibility bytes, entry states, surface records and compute
 * commands they leave. The fixtures build on one another: the first sets up frustums that keep x >
 * 0 and a two-surface model, the next makes posed entries that bypass the scene lists, and the
 * last adds subdivision data and back-end state. In the scene tests the frustums must be set
 * before anything is added, because adding already culls effect models, and culling comes before
 * finishing. The scene buffers, surface area and skinned cache are shared state, so several tests
 * reset them or measure from their current fill.
 */
#include "render/frontend/r_scene_vis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "cgame/entities/cg_pose.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_model_surfaces.h"
#include "render/draw/r_compute_cmds.h"
#include "render/draw/r_subdiv.h"
#include "render/draw/r_subdiv_draw.h"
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
      // With the other coefficients zero, a point's signed distance to this plane is simply its x,
      // so a sphere at x = -10 with radius 32 reaches 22 units inside.
      fr->planes[0][0] = 1.0f;
      fr->planeCount = 1;
    }
    // Both surfaces share this shadow-caster material; the tests that expect two records for the
    // model count on the pair.
    Material* m = TestSceneMaterialOf(materials, 0, false, GFX_TECHNIQUE_SHADOW_CASTER);
    model = TestSceneModelOf(models, {1000.0f}, {m, m});
    const GfxSceneBuffers* b = R_GetSceneBuffers();
    // Some tests write these bytes directly, and they are indexed by entity number, so they are
    // cleared here to keep one test's visibility out of the next.
    for (uint8_t* slot : b->slotVisibility) std::memset(slot, 0, GFX_SCENE_ENTITIES);
  }
  // Returns the entry's index in the scene's list, which is what R_SceneDObjVis is indexed by. The
  // entity number instead indexes slotVisibility and the linked bits, so the two must not be
  // swapped.
  int AddAnimated(float x, int entity, uint32_t flags = 0) {
    GfxEntityPose& pose = poses.emplace_back();
    pose.origin[0] = pose.prevOrigin[0] = x;
    R_AddDObjToScene(TestSceneDObjOf(dobjs, {model}, true), &pose, entity, flags, pose.origin, 0.0f, 0);
    return static_cast<int>(R_GetSceneLists()->dobjCount) - 1;
  }
  // Culls in the four frustum slots, then finishes all animated entries added so far. The zeroed
  // range leaves the other entity kinds empty; tests of brushes pass a range of their own.
  void Finish() {
    GfxSceneEntityRange range = {};
    range.dobjEnd = R_GetSceneLists()->dobjCount;
    R_CullSceneEntitiesInSlots(GFX_VIS_FRUSTUM_SLOTS, 0);
    R_FinishSceneEntityVisibility(&range, 0);
  }
  XModel* model = nullptr;
  // A deque keeps its elements in place as it grows, so the pose addresses handed to the scene
  // stay good when more entities are added.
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
  // Finish culls in the frustum slots alone, so the slots after them still hold the zero from
  // SetUp.
  for (int s = GFX_VIS_FRUSTUM_SLOTS; s < GFX_VIS_SLOTS; s++) EXPECT_EQ(R_SceneDObjVis(s)[seen], 0) << s;
  // The unlinked entity was posed when it was added, before culling. Staying at that state with no
  // records shows that skinning was not started for it.
  EXPECT_EQ(d[behind].skinningState, GFX_SKIN_POSED);
  EXPECT_EQ(d[behind].surfaceRecords, nullptr);
  EXPECT_EQ(d[seen].skinningState, GFX_SKIN_DONE + 2);  // both surfaces have records
}

TEST_F(SceneVisTest, OnlyAModelLinkedIntoNoCellIsPosedAsItIsAdded) {
  uint32_t* linked = R_GetSceneBuffers()->linkedBits[0];
  ASSERT_NE(linked, nullptr);
  // Linked bits count from the top of each 32-bit word: entity 30 is word 0, mask 0x00000002, and
  // entity 31 is the neighbouring mask 0x00000001, so a wrong bit order or an off-by-one would
  // show up here.
  linked[30 >> 5] |= 0x80000000u >> (30 & 31);
  const int inCells = AddAnimated(100.0f, 30);
  const int unlinked = AddAnimated(100.0f, 31);
  // The bit must be set while the entities are added and is cleared afterwards, because the buffer
  // is shared with other tests.
  linked[30 >> 5] &= ~(0x80000000u >> (30 & 31));
  const GfxSceneDObj* d = R_GetSceneLists()->dobjs;
  EXPECT_EQ(d[inCells].skinningState, GFX_SKIN_IDLE);  // its cell jobs pose it when they find it
  EXPECT_EQ(d[unlinked].skinningState, GFX_SKIN_POSED);
  // The request goes to a copy, so the scene's own entry keeps its state whatever the call does.
  GfxSceneDObj copy = d[inCells];
  CG_RequestPose(&copy, false);
  EXPECT_EQ(copy.skinningState, GFX_SKIN_IDLE);
  // There is no result to check: the test passes if a null entry is tolerated.
  CG_RequestPose(nullptr, true);
}

TEST_F(SceneVisTest, ShadowExcludedEntitiesAreNeverVisibleInTheSunSlots) {
  // Visible to every cell job of every slot; one entity carries an exclusion bit.
  const int plain = AddAnimated(100.0f, 20);
  const int excluded = AddAnimated(100.0f, 21, 0x40);
  const GfxSceneBuffers* b = R_GetSceneBuffers();
  // Stands in for the cell jobs by writing their result by entity number, 20 and 21, into all
  // slots, including those that Finish does not cull.
  for (int s = 0; s < GFX_VIS_SLOTS; s++) b->slotVisibility[s][20] = b->slotVisibility[s][21] = GFX_VIS_VISIBLE;
  Finish();
  // Slot 0 has kind 0 and is the camera's, so the exclusion bit does not apply there; it takes
  // effect in slots 1 to 3, which have the sun partition kind.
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
  // Scales of 1 leave the radius of 10 as passed. The light at x = -5 then reaches x = 5 and is
  // kept, while the one at -50 ends at -40 and is culled.
  parms.radiusScale = parms.intensity = parms.outerScale = parms.innerScale = 1.0f;
  parms.maxRadius = 1000.0f;
  const float front[3] = {50, 0, 0}, behind[3] = {-50, 0, 0}, touching[3] = {-5, 0, 0}, dir[3] = {1, 0, 0};
  R_AddOmniLightToScene(front, dir, 10.0f, 1, 1, 1, &parms);
  R_AddOmniLightToScene(behind, dir, 10.0f, 1, 1, 1, &parms);
  R_AddOmniLightToScene(touching, dir, 10.0f, 1, 1, 1, &parms);
  R_AddSpotLightToScene(behind, dir, dir, 20.0f, 0.1f, 0.2f, 1, 1, 1, nullptr, &parms);
  R_CullDynamicLightsForView(0);
  R_CullSpotLightsForView(0);
  // The culled arrays follow the order of adding, and omni and spot lights are numbered
  // separately, so the lone spot light is index 0.
  EXPECT_EQ(R_GetOmniLightCulled()[0], 0);
  EXPECT_EQ(R_GetOmniLightCulled()[1], 1);
  EXPECT_EQ(R_GetOmniLightCulled()[2], 0);
  EXPECT_EQ(R_GetSpotLightCulled()[0], 1u);
  // The visibility data is a local of this test, so it is unset before it goes out of scope.
  R_SetWorldVisData(nullptr, nullptr, 0);
}

TEST_F(SceneVisTest, EffectModelsCulledByEverySlotAreNotAdded) {
  const float rotation[4] = {0, 0, 0, 1};
  const float behind[3] = {-100, 0, 0}, ahead[3] = {100, 0, 0}, touching[3] = {-10, 0, 0};
  // An index at or past GFX_MAX_SCENE_MODELS means the model was refused. It uses up no entry: the
  // count stays 0 and the next accepted model gets index 0.
  EXPECT_GE(R_AddEffectModelToScene(model, behind, rotation, 1.0f, 0, nullptr), uint32_t(GFX_MAX_SCENE_MODELS));
  EXPECT_EQ(R_GetSceneLists()->modelCount, 0u);
  // Its sphere is the model's radius times the scale: 16 x 2 reaches past the plane.
  const uint32_t index = R_AddEffectModelToScene(model, touching, rotation, 2.0f, 0x1, nullptr);
  ASSERT_EQ(index, 0u);
  const GfxSceneModel& m = R_GetSceneLists()->models[index];
  // The word packs the entity number above the low eight bits, which hold the special record's
  // index. An effect model belongs to no entity, hence GFX_NO_ENTITY.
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
  // Finishes the first brush alone while the surface area is still empty, so that its block fits
  // and it can be compared with the second.
  range.brushEnd = 1;
  R_BeginSceneSurfaceFrame();
  R_FinishSceneEntityVisibility(&range, 0);
  const GfxSceneBuffers* b = R_GetSceneBuffers();
  EXPECT_EQ(R_SceneBrushVis(0)[0], GFX_VIS_VISIBLE);
  // One bit per entity, counted from the low end of each byte: entity 33 is byte 4, bit 1, and
  // entity 34 is byte 4, bit 2. The linked bits run the other way.
  EXPECT_EQ(b->brushNotDrawn[33 >> 3] & (1u << (33 & 7)), 0u);
  uint32_t offset;
  // Claims all but 40 bytes of the area, whatever the first brush used, so the second brush's
  // 76-byte block has to fail.
  ASSERT_NE(R_ClaimSceneSurfaceBytes(R_SCENE_SURFACE_AREA_SIZE - R_GetSceneSurfaceBytes() - 40, &offset), nullptr);
  range = {};
  range.brushFirst = 1;
  range.brushEnd = 2;
  R_FinishSceneEntityVisibility(&range, 0);  // 28 + 2 x 24 bytes do not fit in 40
  EXPECT_EQ(b->brushNotDrawn[34 >> 3] & (1u << (34 & 7)), 1u << (34 & 7));
  for (int s = 0; s < GFX_VIS_FRUSTUM_SLOTS; s++) EXPECT_EQ(R_SceneBrushVis(s)[1], GFX_VIS_NOT) << s;
  // The brush is dropped from four slots, yet the shortage is reported once.
  EXPECT_EQ(WarningCount(R_WARN_SCENE_SURFS_SIZE), 1);
  // Empties the area again, since the claim above would leave almost no room for whatever runs
  // next.
  R_BeginSceneSurfaceFrame();
}

TEST_F(SceneVisTest, ABrushIsCulledByItsBoxTurnedWithItsEntity) {
  // The model's box lies 50 units behind its origin (-x): turned half round, it stands in front.
  GfxBrushModel brush = {};
  brush.surfaceCount = 1;
  brush.centre[0] = -50.0f;
  for (float& h : brush.halfSize) h = 10.0f;
  // The middle angle turns about z. The box spans x from -60 to -40 unturned, 40 to 60 after a
  // half turn, and -10 to 10 after a quarter turn, when its centre lies on the y axis.
  const float origin[3] = {0, 0, 0}, ahead[3] = {0, 180, 0}, away[3] = {0, 0, 0}, aside[3] = {0, 90, 0};
  R_AddBrushModelToScene(&brush, origin, ahead, origin, ahead, 40, 0);
  R_AddBrushModelToScene(&brush, origin, away, origin, away, 41, 0);
  R_AddBrushModelToScene(&brush, origin, aside, origin, aside, 42, 0);
  R_CullSceneEntitiesInSlots(GFX_VIS_FRUSTUM_SLOTS, 0);
  // Reads the cull pass's own bytes by entity number, before any finishing, so the checks ask just
  // whether a brush was culled and not for its final visibility.
  const uint8_t* vis = R_GetSceneBuffers()->slotVisibility[0];
  EXPECT_NE(vis[40], GFX_VIS_CULLED) << "turned half round: in front";
  EXPECT_EQ(vis[41], GFX_VIS_CULLED) << "unturned: behind";
  EXPECT_NE(vis[42], GFX_VIS_CULLED) << "turned a quarter: across the plane";
}

class SkinningTest : public SceneVisTest {
 protected:
  // Makes an entry that is ready for skinning without going through the scene lists. Model 0 is
  // drawn at level of detail 0 and the others are off with -1, so a test with more models must
  // switch them on through lods. The deque keeps returned pointers good across later calls.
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
  // The surfaces of these rigid models hang on bone 0, so hiding that one bone hides all three.
  DObj_SetBone(dobj->hidePartBits, 0);
  GfxSceneDObj* entry = Posed(dobj);
  const uint32_t before = R_GetSceneSurfaceBytes();
  // The finished state is GFX_SKIN_DONE plus the number of surfaces of the drawn models. Hidden
  // surfaces count too, each with a 4-byte marker in place of a full record, which gives the 12
  // bytes below.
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
  // Models 0 and 2 are now drawn and model 1 keeps its -1, so three records follow: two surfaces
  // of the first model and one of the last.
  entry->lods[2] = 0;  // the middle model is not drawn
  ASSERT_EQ(R_StartSceneDObjSkinning(entry, dobj, 1), GFX_SKIN_DONE + 3);
  // Both starts include the undrawn middle model: the last model's bone is 2 after one bone for
  // each model before it, and its weights start at 3 + 2 = 5. Its own four targets affect no start
  // here.
  const struct {
    uint8_t firstBone;
    uint32_t firstWeight;
  } expected[] = {{0, 0}, {0, 0}, {2, 5}};
  for (int i = 0; i < 3; i++) {
    GfxSkinnedSurfaceRecord rec;
    std::memcpy(&rec, entry->surfaceRecords + i * sizeof(rec), sizeof(rec));
    EXPECT_EQ(rec.firstBone, expected[i].firstBone) << i;
    // For these skinned surfaces the field firstCount holds the index of the first shape weight.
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
    // word0 is the byte offset of the instance's vertices in the cache, so instance 2 starts at
    // 4194240. The check relies on the cache being empty when the test starts.
    EXPECT_EQ(rec.word0, uint32_t(i) * 65535u * 32u);
  }
  GfxSceneDObj* last = Posed(dobj);
  // Twelve instances take 786420 vertices and leave 45068, too few for another. The entry still
  // counts as done, but with zero surfaces and no records.
  EXPECT_EQ(R_StartSceneDObjSkinning(last, dobj, 1), GFX_SKIN_DONE);
  EXPECT_EQ(WarningCount(R_WARN_SKINNED_CACHE), 1);
  EXPECT_EQ(last->surfaceRecords, nullptr);
}

TEST_F(SkinningTest, TwoViewsFindingAModelAtOnceBuildItsRecordsOnce) {
  DObj* dobj = TestSceneDObjOf(dobjs, {model});
  for (int round = 0; round < 50; round++) {
    // A new entry is needed each round, because a finished one would return its state without
    // building and there would be no race.
    GfxSceneDObj* entry = Posed(dobj);
    const uint32_t before = R_GetSceneSurfaceBytes();
    uint32_t results[2];
    // Each thread writes its own array element, and the results are read after both joins, so the
    // test itself adds no data race.
    std::thread a([&] { results[0] = R_StartSceneDObjSkinning(entry, dobj, 1); });
    std::thread b([&] { results[1] = R_StartSceneDObjSkinning(entry, dobj, 1); });
    a.join();
    b.join();
    // Two rigid surfaces of one bone list each: 2 x (56 + 32) bytes, once.
    EXPECT_EQ(R_GetSceneSurfaceBytes() - before, 176u);
    EXPECT_EQ(entry->skinningState, GFX_SKIN_DONE + 2);
    // The thread that loses does not wait: it may return GFX_SKIN_BUILDING, so a caller that sees
    // this value cannot use the records yet. Which thread wins is left open.
    for (uint32_t r : results) EXPECT_TRUE(r == GFX_SKIN_BUILDING || r == GFX_SKIN_DONE + 2) << r;
    // Empties the surface area so that fifty rounds do not pile up in it.
    R_BeginSceneSurfaceFrame();
  }
}

// An instance of a skinned and a rigid model whose surfaces have one subdivision level: near the
// view they are refined (the skinned one from its skinned vertices into the frame's cache, the
// rigid one in its own cache with its factors per bone), far from it they are drawn unrefined.
class DObjSubdivTest : public SkinningTest {
 protected:
  void SetUp() override {
    SkinningTest::SetUp();
    // The renderer's subdivision settings at their defaults: up to level 3, tagged surfaces only.
    Dvar_RegisterInt(R_DVAR_HASH_SUBDIV_MAX_LEVEL, "", 3, 0, 8, 0);
    Dvar_RegisterInt(R_DVAR_HASH_SUBDIV_MODE, "", R_SUBDIV_MODE_IF_TAGGED, 0, 2, 0);
    Dvar_RegisterFloat(R_DVAR_HASH_SUBDIV_PIXEL_THRESHOLD, "", 1.5f, 0.01f, 10.0f, 0);
    // The back-end data has to exist before a front-end frame and scene can begin; TearDown undoes
    // these in reverse order.
    R_InitBackEndData();
    R_BeginFrontEndFrame();
    R_BeginScene(0);  // the frame's skinning counters
    // The counts are those of a cube refined once: 6 face, 12 edge and 8 vertex points make 26 new
    // vertices, and 6 four-sided faces become 24. The output starts at 8, right behind the 8
    // original vertices.
    level_.outputStart = 8;
    level_.outputVertexCount = 26;
    level_.faceCount = 24;
    level_.facePointCount = 6;
    level_.edgePointCount = 12;
    level_.vertexPointCount = 8;
    data_.levels = &level_;
    Material* m = TestSceneMaterialOf(materials, 0, true);
    skinned_ = TestSceneModelOf(models, {1000.0f}, {m}, 8);
    rigid_ = TestSceneModelOf(models, {1000.0f}, {m});
    for (XModel* model : {skinned_, rigid_}) {
      XModelSurface& surface = const_cast<XModelSurface&>(model->lods[0].surfaces[0]);
      // Must agree with the level's outputStart of 8, as the refined vertices follow the surface's
      // own.
      surface.vertCount = 8;
      surface.subdivCount = 1;
      // Both surfaces point at the same fixture members, so a test that changes level_ changes the
      // skinned and the rigid model together.
      surface.subdiv = reinterpret_cast<XModelSubdivData*>(&data_);
    }
  }
  void TearDown() override {
    R_ClearFrontEndFrame();
    R_ShutdownBackEndData();
    SkinningTest::TearDown();
  }
  static int Count(ComputeCmdList* list, int type) {
    int n = 0;
    for (const ComputeCmdNode* c = R_FirstComputeCmd(list, type); c; c = R_NextComputeCmd(list, c)) n++;
    return n;
  }
  GfxSubdivLevel level_ = {};
  GfxSubdivData data_ = {};
  XModel* skinned_ = nullptr;
  XModel* rigid_ = nullptr;
};

struct DObjSubdivCase {
  const char* what;
  float viewDistance;
  uint32_t patches;
  // The refinement level expected in both records: 3 is the maximum registered in SetUp, and 0
  // means drawn unrefined.
  uint16_t level;
  bool factors;
};

TEST_F(DObjSubdivTest, NearInstancesQueueTheirRefinementIntoTheFramesCacheBesideTheSkinnedVertices) {
  const DObjSubdivCase cases[] = {
      {"near, with patches", 1.0f, 5, 3, true},
      {"near, without patches: no factors", 1.0f, 0, 3, false},
      {"far: drawn unrefined", 1.0e9f, 5, 0, false},
  };
  // The level's vertices through its block at 12 + 16 bytes each.
  const uint32_t vertexBytes = (8 + 26) * 28;
  for (const DObjSubdivCase& c : cases) {
    SCOPED_TRACE(c.what);
    level_.regularPatchCount = c.patches;
    R_BeginFrontEndFrame();
    R_BeginScene(0);
    R_BeginFrame();  // the once-bits of the frame before
    // Fetched after the frame calls, since each case counts commands in the list of its own frame.
    ComputeCmdList* list = R_GetCurrentComputeCmdList();
    ASSERT_NE(list, nullptr);
    const float eye[3] = {c.viewDistance, 0, 0};
    // The eye must be set before skinning starts, because the distance to the instance decides
    // whether its surfaces are refined.
    R_SetSubdivView(eye, 1000.0f);
    DObj* dobj = TestSceneDObjOf(dobjs, {skinned_, rigid_});
    GfxSceneDObj* entry = Posed(dobj);
    // Makes the rotation the identity quaternion, whose w is element 3; Posed does not set it.
    entry->rotation[3] = 1.0f;
    entry->lods[1] = 0;
    // Later offsets are measured from here, so the test does not depend on what earlier cases left
    // in the cache.
    const uint32_t cacheBefore = R_GetSkinnedCacheUsed();
    ASSERT_EQ(R_StartSceneDObjSkinning(entry, dobj, 1), GFX_SKIN_DONE + 2);
    GfxSkinnedSurfaceRecord skin, rigid;
    std::memcpy(&skin, entry->surfaceRecords, sizeof(skin));
    std::memcpy(&rigid, entry->surfaceRecords + sizeof(skin), sizeof(rigid));
    EXPECT_EQ(skin.subdivLevel, c.level);
    EXPECT_EQ(rigid.subdivLevel, c.level);
    EXPECT_EQ(skin.word0, cacheBefore);
    float rigidOffset;
    // In a rigid record this field carries the bits of a float, while in the skinned record it is
    // a byte offset into the cache, so it is copied out rather than compared as an integer.
    std::memcpy(&rigidOffset, &rigid.subdivOffset, sizeof(rigidOffset));
    EXPECT_EQ(rigidOffset, 1.0f);
    const uint32_t refined = cacheBefore + 8 * 32;  // one claim past the skinned vertices
    const uint32_t factorBytes = c.patches * 4;
    if (!c.level) {
      EXPECT_EQ(skin.subdivOffset2, GFX_SKIN_NO_SUBDIV);
      EXPECT_EQ(rigid.subdivOffset2, GFX_SKIN_NO_SUBDIV);
      // Far away the cache holds the 8 skinned vertices and nothing more, and no command of any
      // type is queued, not even the models' own refinement.
      EXPECT_EQ(R_GetSkinnedCacheUsed(), refined);
      for (int t = 0; t < COMPUTE_CMD_TYPE_COUNT; t++) EXPECT_EQ(Count(list, t), 0) << t;
      continue;
    }
    EXPECT_EQ(skin.subdivOffset, refined);
    EXPECT_EQ(skin.subdivOffset2, c.factors ? refined + vertexBytes : GFX_SKIN_NO_SUBDIV);
    EXPECT_EQ(rigid.subdivOffset2, c.factors ? refined + vertexBytes + factorBytes : GFX_SKIN_NO_SUBDIV);
    // One claim holds the refined vertices, then the skinned factors, then the rigid ones, rounded
    // up to 16 bytes. With 5 patches that is 952 + 2 x 20 = 992, already a multiple of 16; with
    // none, 952 becomes 960.
    EXPECT_EQ(R_GetSkinnedCacheUsed(), refined + ((vertexBytes + 2 * factorBytes + 15) & ~15u));
    // Each model's level of detail refined once in its own cache; the skinned surface from its
    // skinned vertices, each pass of level 0 with points, its transition points and normals.
    EXPECT_EQ(Count(list, COMPUTE_CMD_SUBDIV_SURFACE), 2);
    const ComputeCmdNode* input = R_FirstComputeCmd(list, COMPUTE_CMD_SUBDIV_SKINNED_INPUT);
    ASSERT_NE(input, nullptr);
    const auto* cmd = static_cast<const GfxSubdivSkinnedCmd*>(R_GetComputeCmdData(list, input));
    EXPECT_EQ(cmd->inputOffset, skin.word0);
    EXPECT_EQ(cmd->cacheOffset, skin.subdivOffset);
    // An index, not a count: the surface has a single level of data, so the last one is 0 even
    // though the record's level is 3.
    EXPECT_EQ(cmd->lastLevel, 0u);
    for (int t : {COMPUTE_CMD_SUBDIV_FACE_POINTS, COMPUTE_CMD_SUBDIV_EDGE_POINTS, COMPUTE_CMD_SUBDIV_VERTEX_POINTS,
                  COMPUTE_CMD_SUBDIV_TRANSITION_POINTS, COMPUTE_CMD_SUBDIV_NORMALS}) {
      EXPECT_EQ(Count(list, t), 1) << t;
    }
    // Factors: the skinned surface's from the frame's cache, the rigid one's per bone list.
    ASSERT_EQ(Count(list, COMPUTE_CMD_SUBDIV_TESS_FACTORS), c.factors ? 2 : 0);
    if (!c.factors) continue;
    // Sorted by kind, 1 for the skinned surface and 0 for the rigid one, so the checks do not
    // depend on queue order. With exactly two commands counted above, both slots being filled
    // proves there is one of each.
    const GfxSubdivTessCmd* byKind[2] = {};
    for (const ComputeCmdNode* n = R_FirstComputeCmd(list, COMPUTE_CMD_SUBDIV_TESS_FACTORS); n;
         n = R_NextComputeCmd(list, n)) {
      const auto* t = static_cast<const GfxSubdivTessCmd*>(R_GetComputeCmdData(list, n));
      if (t->kind < 2) byKind[t->kind] = t;
    }
    ASSERT_NE(byKind[0], nullptr);
    ASSERT_NE(byKind[1], nullptr);
    // The skinned factors are computed from the refined vertices in the frame's cache, so this
    // command must name the same offset that the refinement passes write to.
    EXPECT_EQ(byKind[1]->cacheOffset, skin.subdivOffset);
    EXPECT_EQ(byKind[1]->factorOffset, skin.subdivOffset2);
    EXPECT_EQ(byKind[0]->factorOffset, rigid.subdivOffset2);
    EXPECT_EQ(byKind[0]->rangeIndex, 0);
  }
}

// A frame's list short of room: when the models' own refinement cannot be queued they are drawn
// unrefined; when it can but the skinned passes cannot, the instance draws nothing this frame.
TEST_F(DObjSubdivTest, AListShortOfRoomDrawsUnrefinedOrNothing) {
  // With patches present, a refined instance would also need factor commands.
  level_.regularPatchCount = 5;
  const struct {
    const char* what;
    int32_t room;  // bytes left in the frame's list
    uint32_t state;
    uint16_t level;
  } cases[] = {
      {"no room: refused requests, unrefined", 0, GFX_SKIN_DONE + 2, 0},
      {"room for the two models' refinements (payload and node each) only", 2 * (24 + 8), GFX_SKIN_DONE, 0},
  };
  const float eye[3] = {1.0f, 0, 0};
  R_SetSubdivView(eye, 1000.0f);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    R_BeginFrontEndFrame();
    R_BeginScene(0);
    // Also clears the once-bits, so the models' refinements are requested anew in each case;
    // otherwise the 64 bytes of the second case would stay free for the skinned passes.
    R_BeginFrame();
    ComputeCmdList* list = R_GetCurrentComputeCmdList();
    ASSERT_NE(list, nullptr);
    // Marks the list as filled up to the room wanted, without queuing any real commands.
    list->used = list->capacity - c.room;
    DObj* dobj = TestSceneDObjOf(dobjs, {skinned_, rigid_});
    GfxSceneDObj* entry = Posed(dobj);
    entry->rotation[3] = 1.0f;
    entry->lods[1] = 0;
    EXPECT_EQ(R_StartSceneDObjSkinning(entry, dobj, 1), c.state);
    if (c.state == GFX_SKIN_DONE) {
      // Failing midway must leave no records behind, so that nothing is drawn from refined
      // vertices that no pass writes.
      EXPECT_EQ(entry->surfaceRecords, nullptr);
      continue;
    }
    GfxSkinnedSurfaceRecord skin;
    std::memcpy(&skin, entry->surfaceRecords, sizeof(skin));
    EXPECT_EQ(skin.subdivLevel, c.level);
    EXPECT_EQ(skin.subdivOffset2, GFX_SKIN_NO_SUBDIV);
  }
}

TEST(RigidBoneTransformTest, PosedAgainstBasePoseInFixedPoint) {
  // Base pose: no rotation, one unit along x. Posed: a quarter turn about z, ten units along x.
  const float s = std::sqrt(0.5f);
  // Quaternions are stored x, y, z, w; equal z and w of sqrt(0.5) make the quarter turn about z.
  DObjAnimMat pose = {{0, 0, s, s}, {10, 0, 0}, 0};
  XModelBaseMat base = {{0, 0, 0, 1}, {1, 0, 0}, 1};
  const float origin[3] = {0.5f, 0.0f, -0.25f};
  GfxRigidBoneRecord out;
  R_RigidBoneTransform(&pose, &base, origin, &out);
  // The inverse base moves (-1, 0, 0), the quarter turn takes it to (0, -1, 0), then (10, -1, 0).
  EXPECT_EQ(out.translation[0], 2048 + 40960);
  EXPECT_EQ(out.translation[1], -4096);
  EXPECT_EQ(out.translation[2], -1024);
  // The rotation stays in floating point, so it is compared with a tolerance. The base pose has no
  // rotation, which leaves the posed quaternion unchanged.
  EXPECT_NEAR(out.rotation[2], s, 1e-6f);
  EXPECT_NEAR(out.rotation[3], s, 1e-6f);
}

}  // namespace
