// Elements that hand the renderer records instead of geometry: particle and spark clouds,
// models, and omni and spot lights.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "anim/xmodel_types.h"
#include "fx/fx_clouds.h"
#include "fx/fx_draw_walk.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_lifetime.h"
#include "fx/fx_test_defs.h"
#include "fx/fx_test_dvars.h"
#include "fx/fx_test_draw.h"
#include "fx/fx_test_stream.h"
#include "fx/fx_update.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_dlight.h"
#include "render/frontend/r_scene_ents.h"
#include "render/frontend/r_special_model.h"

namespace {

// Elements played here leave records in the renderer's scene lists or added lights, so the tests
// draw and then read R_GetSceneLists or R_GetAddedLights instead of vertices. Those lists are
// global and outlive a fixture, which is why the scene is cleared on the way in and on the way
// out.
class FxDrawSceneTest : public FxDrawTestBase {
 protected:
  void SetUp() override {
    FxDrawTestBase::SetUp();
    sys->nearFloat = 1.0f;  // the light factor
    R_SetWorldVisData(&vis, nullptr, 0);  // lights are added only with a world
    R_ClearScene();
  }
  void TearDown() override {
    R_ClearScene();
    // The address given in SetUp is that of a fixture member, so it is withdrawn here, before the
    // fixture is destroyed.
    R_SetWorldVisData(nullptr, nullptr, 0);
    FxDrawTestBase::TearDown();
  }
  // Adds one element that rides in the effect's frame and returns a reference to it, so that a
  // test can change flags or visuals before Build. With lightingMode 0 the element takes part in
  // lighting, which is why Play also sets the light.
  EffectElemDef& AddElem(DefBuilder& b, uint8_t type, const FlatGraph& graph, uint32_t life = 2000) {
    EffectElemDef& e = b.Add(1, type, life);
    e.spawnWords[0] = 1;
    e.flags = FX_ELEM_FRAME_EFFECT;
    e.lightingMode = 0;
    e.visual.material = &material.material;
    e.count200 = 1;
    // The samples are pointed at, not copied here: the graph must stay alive until the last draw
    // that reads this element.
    e.data200 = reinterpret_cast<uint8_t*>(const_cast<float*>(&graph.samples[0][0]));
    return e;
  }
  // Plays the definition lit plainly white, its one element at the effect's origin.
  FxEffect* Play(const EffectDef* def) {
    FxEffect* effect = PlayAndCreate(def);
    if (!effect) return nullptr;
    // A light of 1 in every channel leaves a lit colour equal to the sampled one, so tests can
    // compare with the graph's colour directly.
    for (float& l : effect->lighting) l = 1.0f;
    for (const uint32_t head : effect->firstElem) {
      // Handles are pool indices times FX_ELEM_HANDLE_SCALE, so the division gives the slot; an
      // empty list's FX_HANDLE_NONE names no slot and must be skipped first. Only the head of each
      // list is moved, so a second element in the same list would keep its spawned origin.
      if (head != FX_HANDLE_NONE) std::memset(sys->elems[head / FX_ELEM_HANDLE_SCALE].origin, 0, 3 * sizeof(float));
    }
    return effect;
  }
  void DrawMainWalk(int32_t drawTime) {
    GfxCodeMesh* mesh = nullptr;
    // A failed ASSERT leaves only this helper; the calling test goes on and fails at its own
    // counts.
    ASSERT_TRUE(R_BeginCodeMesh(R_CODE_MESH_OWNER_TRANS, 0, &mesh));
    FX_DrawEffectsToStream(mesh, sys, drawTime);
    R_EndCodeMesh(mesh, R_CODE_MESH_OWNER_TRANS);
    // Takes the surfaces out and drops them, since these tests look only at the scene lists.
    TestCodeMeshBuffers::TakeSurfs(0);
  }
  // Valid only for an index below cloudCount, so tests assert the count before calling it.
  const GfxParticleCloud& Cloud(int i) const { return R_GetSceneLists()->clouds[i]; }
  FxElemStateBlock* History(const FxEffect* effect) {
    // The way from an effect to its history: the head of list 2 gives an element slot, the first
    // entry of that slot's map gives the state block. It does not check for an empty list, so a
    // cloud element must already have spawned.
    const uint32_t h = effect->firstElem[2];
    return &sys->stateBlocks[sys->elemMap[h / FX_ELEM_HANDLE_SCALE][0]];
  }

  GfxWorldVisData vis = {};
  // Four different values, each exact in binary, so that swapped channels show and halving them in
  // the model test stays exact.
  const float colour[4] = {0.5f, 0.25f, 1, 0.75f};
};

TEST_F(FxDrawSceneTest, AParticleCloudFillsOneRecord) {
  DefBuilder b;
  const FlatGraph graph(2, 3, colour, 0, 0, 1.5f);
  // Bit 29 of the definition's flags arrives as bit 0 of the record's flags, the 1 expected below.
  // The other flag lets the second size, 3, differ from the first.
  AddElem(b, FX_ELEM_TYPE_PARTICLE_CLOUD, graph).flags |= FX_ELEM_SEPARATE_SIZE_1 | 1u << 29;
  ASSERT_NE(Play(b.Build()), nullptr);
  DrawMainWalk(350);
  ASSERT_EQ(R_GetSceneLists()->cloudCount, 1u);
  EXPECT_EQ(sys->cloudCount.load(), 1u);
  const GfxParticleCloudData& d = Cloud(0).data;
  EXPECT_EQ(Cloud(0).effect, &material.material) << "the record is drawn with the element's material";
  const float at[3] = {10, 20, 30};
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(d.position[k], at[k]);
    EXPECT_FLOAT_EQ(d.secondPosition[k], at[k]) << "no travel: no direction to stand back along";
  }
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(d.colour[k], colour[k], 1e-6f);
  EXPECT_FLOAT_EQ(d.size[0], 2);
  EXPECT_FLOAT_EQ(d.size[1], 3);
  EXPECT_FLOAT_EQ(d.scale, 1.5f);
  // Drawn at 350, spawned at 100: 250 ms old.
  EXPECT_FLOAT_EQ(d.age, 250);
  EXPECT_EQ(d.flags, 1u) << "the definition's bits 29-30, no atlas with one frame";
  EXPECT_EQ(d.atlasFrame, 0);
}

TEST_F(FxDrawSceneTest, CloudsNeedTheirSwitchAScaleAndAHistory) {
  DefBuilder b;
  const FlatGraph graph(2, 3, colour, 0, 0, 1.5f);
  AddElem(b, FX_ELEM_TYPE_PARTICLE_CLOUD, graph);
  AddElem(b, FX_ELEM_TYPE_SPARK_CLOUD, graph);
  FxEffect* effect = Play(b.Build());
  ASSERT_NE(effect, nullptr);
  ASSERT_EQ(History(effect)->count, 0u);
  DrawMainWalk(350);
  EXPECT_EQ(R_GetSceneLists()->cloudCount, 1u) << "the spark cloud has no history yet";

  // Records gather in the lists from draw to draw, so without the clear the first draw's cloud
  // would still be counted.
  R_ClearScene();
  Dvar_SetBoolByHash(FX_DVAR_HASH_DRAW_CLOUDS, "", false);
  DrawMainWalk(350);
  EXPECT_EQ(R_GetSceneLists()->cloudCount, 0u) << "switched off";

  R_ClearScene();
  // The switch has to be on again here, or the last part would find no clouds because of the
  // switch and say nothing about the scale.
  Dvar_SetBoolByHash(FX_DVAR_HASH_DRAW_CLOUDS, "", true);
  const FlatGraph flat(2, 3, colour, 0, 0, 0);
  DefBuilder zero;
  AddElem(zero, FX_ELEM_TYPE_PARTICLE_CLOUD, flat);
  // The earlier particle cloud has scale 1.5 and would still add its record, so it is removed
  // before the scale 0 effect plays.
  FX_KillAllEffects(0);
  ASSERT_NE(Play(zero.Build()), nullptr);
  DrawMainWalk(350);
  EXPECT_EQ(R_GetSceneLists()->cloudCount, 0u) << "scale 0";
}

// The update keeps a spark's history: an entry at most every 16.666 ms, the last 32 kept.
TEST_F(FxDrawSceneTest, TheSparkHistoryKeepsTheLastThirtyTwoSamples) {
  DefBuilder b;
  const FlatGraph graph(2, 3, colour, 0, 0, 1);
  AddElem(b, FX_ELEM_TYPE_SPARK_CLOUD, graph);
  FxEffect* effect = Play(b.Build());
  ASSERT_NE(effect, nullptr);
  const uint32_t h = effect->firstElem[2];
  FxElem* elem = &sys->elems[h / FX_ELEM_HANDLE_SCALE];
  // Steps of 10 ms from its birth at 100: samples at elapsed 10, 30, ..., 990.
  for (int32_t t = 100; t < 1090; t += 10)
    ASSERT_EQ(FX_UpdateElem(sys, effect, FX_EffectToHandle(sys, effect), elem, h, t, t + 10), 1);
  // At 10 ms steps a sample is due on every second step, since 10 is below 16.666 and 20 is above
  // it. From 10 to 990 in steps of 20 makes 50 samples. The count runs on past the ring's size, so
  // the oldest kept is 50 - 32 = 18, and sample 49 lies in slot 49 % 32 = 17.
  const FxElemStateBlock* history = History(effect);
  EXPECT_EQ(history->count, 50u);
  EXPECT_EQ(history->first, 18u);
  EXPECT_FLOAT_EQ(history->lastSample, 990);
  EXPECT_FLOAT_EQ(history->entries[49 % 32].age, 990);
  EXPECT_EQ(history->entries[49 % 32].flags, GFX_CLOUD_FLAG_SPARK);
}

// Records 1 and 2 of a spark cloud sit 500 and 1000 ms x size 1 back in its history, each between
// the two entries around it, or the oldest kept when the history is younger.
TEST_F(FxDrawSceneTest, ASparkCloudStreaksBackThroughItsHistory) {
  struct Case {
    float size1;
    float wantAge[2];
    float wantX[2];
  };
  const Case cases[] = {
      // targets 500 (the newest entry, met exactly) and 400 (halfway between entries 1 and 2)
      {0.2f, {500, 400}, {2, 1.5f}},
      // targets 100 (before everything: entry first) and -400
      {1.0f, {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size1);
    // Rebuilding the fixture gives each case empty lists and a fresh system, and leaves it set up
    // for the framework's own TearDown at the end.
    TearDown();
    SetUp();
    DefBuilder b;
    const FlatGraph graph(2, c.size1, colour, 0, 0, 1);
    AddElem(b, FX_ELEM_TYPE_SPARK_CLOUD, graph).flags |= FX_ELEM_SEPARATE_SIZE_1;
    FxEffect* effect = Play(b.Build());
    ASSERT_NE(effect, nullptr);
    // The history is written by hand in place of running updates, so the entries' ages and places
    // are known exactly.
    FxElemStateBlock* history = History(effect);
    const float ages[3] = {0, 300, 500};
    for (int i = 0; i < 3; ++i) {
      history->entries[i] = GfxParticleCloudData{};
      history->entries[i].orientation[3] = 1;
      // Entry i lies at x = i, so a record's x tells which entries it was blended from. For size
      // 0.2 at age 600, record 2 looks 200 ms back to age 400, halfway from 300 to 500, which
      // gives x = 1.5.
      history->entries[i].position[0] = static_cast<float>(i);
      history->entries[i].age = ages[i];
    }
    history->first = 0;
    history->count = 3;
    DrawMainWalk(700);  // age 600
    ASSERT_EQ(R_GetSceneLists()->cloudCount, 3u);
    EXPECT_EQ(sys->cloudCount.load(), 3u);
    EXPECT_FLOAT_EQ(Cloud(0).data.age, 600);
    EXPECT_EQ(Cloud(0).data.flags, GFX_CLOUD_FLAG_SPARK);
    EXPECT_FLOAT_EQ(Cloud(0).data.size[1], 2) << "a spark's record has size 0 twice";
    for (int r = 0; r < 2; ++r) {
      EXPECT_FLOAT_EQ(Cloud(r + 1).data.age, c.wantAge[r]) << "record " << r + 1;
      EXPECT_FLOAT_EQ(Cloud(r + 1).data.position[0], c.wantX[r]) << "record " << r + 1;
      // The entries' own secondPosition was left at 0, so a match with position shows that it is
      // worked out from the blended entry and not carried over.
      EXPECT_FLOAT_EQ(Cloud(r + 1).data.secondPosition[0], c.wantX[r]) << "record " << r + 1;
    }
  }
}

// A model element: none at scale 0; a lit one hands the scene model its lit and unlit colours
// and its light scale (light factor x 1000 x the effect's light) as its effect colours.
TEST_F(FxDrawSceneTest, ModelsAreAddedByScaleAndLitOnesCarryTheirColours) {
  XModel model{};
  model.numLods = 1;
  // The single level of detail reaches far beyond the distance at which the model is drawn, so
  // distance cannot drop it.
  model.lods[0].dist = 1e9f;
  model.radius = 4;
  struct Case {
    const char* name;
    float scale;
    bool lit;
    uint32_t added;
  };
  const Case cases[] = {
      {"scale 0: no model", 0, false, 0}, {"unlit: no colours", 1, false, 1}, {"lit", 1, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    DefBuilder b;
    const FlatGraph graph(1, 1, colour, 0, 0, c.scale);
    EffectElemDef& e = AddElem(b, FX_ELEM_TYPE_MODEL, graph);
    e.visual.model = &model;
    if (c.lit) e.flags2 |= FX_ELEM2_LIT_MODEL;
    FxEffect* effect = Play(b.Build());
    ASSERT_NE(effect, nullptr);
    // Replaces the white light from Play; with a light of 1 the lit and unlit colours would be
    // equal and a mix-up would go unseen.
    for (float& l : effect->lighting) l = 0.5f;
    // Draws this one effect directly, with no code mesh opened, because a model leaves only scene
    // records.
    FX_DrawEffectElemList(sys, effect, nullptr, 1, 300);
    const GfxSceneLists* lists = R_GetSceneLists();
    ASSERT_EQ(lists->modelCount, c.added);
    if (!c.added) continue;
    EXPECT_EQ(lists->models[0].model, &model);
    EXPECT_FLOAT_EQ(lists->models[0].origin[2], 30);
    // The low byte of the entity word is an index into specialModels, and 0 means that the model
    // has no special record.
    const uint32_t special = lists->models[0].entityWord & 0xFF;
    if (!c.lit) {
      EXPECT_EQ(special, 0u) << "nothing special to draw";
      continue;
    }
    ASSERT_NE(special, 0u);
    const GfxSceneSpecialModel& record = lists->specialModels[special];
    EXPECT_NE(record.flags & 0x100000u, 0u);
    // The eleven floats are split over two fields, ten in extended and the last in extendedLast,
    // and are joined here to be compared in one run. Alpha is 0.75 in both colours: the light does
    // not scale it.
    float colours[11];
    std::memcpy(colours, record.extended, sizeof(record.extended));
    std::memcpy(colours + 10, &record.extendedLast, sizeof(record.extendedLast));
    const float want[11] = {0.25f, 0.125f, 0.5f, 0.75f,  // lit: the colour in the effect's light
                            0.5f,  0.25f,  1,    0.75f,  // unlit: the colour sampled
                            500,   500,    500};         // light factor 1 x 1000 x 0.5
    for (int k = 0; k < 11; ++k) EXPECT_FLOAT_EQ(colours[k], want[k]) << k;
  }
}

TEST_F(FxDrawSceneTest, OmniLightsShineByScaleAndReachBySize) {
  struct Case {
    float size0;
    float scale;
    uint32_t added;
    float intensity;
  };
  const Case cases[] = {
      {40, 0.5f, 1, 0.5f * 1000 / 0.00064516f},  // about 775,000
      {0, 0.5f, 0, 0},                            // no reach: no light
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size0);
    TearDown();
    SetUp();
    // The list is not assumed to be empty: the count beforehand serves both to measure what was
    // added and as the index of the new light.
    const uint32_t before = R_GetAddedLights()->omniCount;
    DefBuilder b;
    const float white[4] = {1, 1, 1, 1};
    const FlatGraph graph(c.size0, c.size0, white, 0, 0, c.scale);
    EffectElemDef& e = AddElem(b, FX_ELEM_TYPE_OMNI_LIGHT, graph);
    const uint32_t record[4] = {7, 0, 0, 0};
    // The element only points at this record, so the record has to live until the draw below.
    e.extra = reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(record));
    FxEffect* effect = Play(b.Build());
    ASSERT_NE(effect, nullptr);
    FX_DrawEffectElemList(sys, effect, nullptr, 1, 300);
    ASSERT_EQ(R_GetAddedLights()->omniCount - before, c.added);
    if (!c.added) continue;
    const GfxLight& light = R_GetAddedLights()->omnis[before];
    // The tolerance is relative, because near 775,000 a fixed small one would be finer than a
    // float can hold.
    EXPECT_NEAR(light.color[0], c.intensity, c.intensity * 1e-5f);
    EXPECT_FLOAT_EQ(light.radius, c.size0);
    EXPECT_FLOAT_EQ(light.origin[2], 30);
    EXPECT_EQ(light.shaderWords[0], 7u) << "the element's light record";
  }
}

TEST_F(FxDrawSceneTest, NoOmniLightWhileEffectLightsAreOff) {
  DefBuilder b;
  const float white[4] = {1, 1, 1, 1};
  const FlatGraph graph(40, 40, white, 0, 0, 1);
  AddElem(b, FX_ELEM_TYPE_OMNI_LIGHT, graph);
  FxEffect* effect = Play(b.Build());
  ASSERT_NE(effect, nullptr);
  const uint32_t before = R_GetAddedLights()->omniCount;
  for (uint32_t off : {FX_SYSTEM_DRAW_OFF, FX_SYSTEM_FOURTH_SWITCH_OFF}) {
    // One switch is set at a time and taken back after the draw, so each is shown to be enough by
    // itself.
    sys->flags.fetch_or(off);
    FX_DrawEffectElemList(sys, effect, nullptr, 1, 300);
    sys->flags.fetch_and(~off);
    EXPECT_EQ(R_GetAddedLights()->omniCount, before) << off;
  }
}

}  // namespace
