// Impact marks on the client game's entities: the scene's entities a placed mark touches become
// targets of the clip pass for their kind (brush entities in the world pass, model instances in
// the model pass), so that a mark beside an entity lands on it too; an entity's marks go when
// it leaves or is reset; a corpse takes over the marks on the body it takes over.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_snapshot.h"
#include "cgame/cg_test_process.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_entity_models.h"
#include "cgame/entities/cg_trace.h"
#include "collision/cm_builder.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"
#include "fx/fx_dvars.h"
#include "fx/fx_entity_marks.h"
#include "fx/marks/mark_block_world.h"
#include "fx/marks/mark_test_util.h"
#include "render/frontend/r_mark_fragments.h"
#include "render/frontend/r_mark_world.h"
#include "render/frontend/r_scene_ents.h"
#include "support/anim_test_assets.h"

namespace {

constexpr int kBlock = 40;   // a brush entity
constexpr int kColumn = 41;  // an entity with a model instance
const Material* const kMat = reinterpret_cast<const Material*>(0x1000);

std::vector<uint32_t> MarksOf(int entity) {
  MarkSystem* s = FX_GetMarkSystem(0);
  return MarkTest_List(s->entityListHeads[entity]);
}

class EntityMarkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    Com_InitDObjs();
    XAnim_Init();
    FX_RegisterDvars();  // the marks settings, on
    FX_InitMarkSystem(0);
    std::memset(static_cast<void*>(g_cgEntities[0]), 0, sizeof(g_cgEntities[0]));
    // The block on brush entity 40 at x = 200.
    ASSERT_TRUE(MarkTest_InstallBlock(&builder_, records_));
    ClientEntity* entity = CG_GetClientEntity(0, kBlock);
    entity->flags |= CG_CENT_VALID;
    entity->currentState.number = kBlock;
    entity->currentState.esMember13 = static_cast<int32_t>(CG_PACKED_BOX_BRUSH);
    entity->currentState.esMember14 = 1;  // the word a brush entity names its inline model in
    Vec3_Set(entity->pose.scene.origin, 200, 0, 0);
    // The frame drew the block: its entry in the scene's brush list.
    lists_ = R_GetSceneLists();
    savedBrushes_ = lists_->brushCount;
    savedDObjs_ = lists_->dobjCount;
    GfxSceneBrush& b = lists_->brushes[0];
    b = {};
    b.brushModel = &records_[1];
    b.entityNum = kBlock;
    Vec3_Set(b.origin, 200, 0, 0);
    b.rotation[3] = 1;
    lists_->brushCount = 1;
    lists_->dobjCount = 0;
  }
  void TearDown() override {
    lists_->brushCount = savedBrushes_;
    lists_->dobjCount = savedDObjs_;
    MarkTest_RemoveBlock(&builder_);
    for (int e : {kColumn, kColumn + 1}) Com_ClientDObjFree(e);
  }
  // An impact of radius 4 looking down -z at the point, its target the entity given.
  static void Impact(const float* at, int target) {
    const Mat33 axes = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
    float quat[4];
    Math_AxisToQuat(axes, quat);
    const float colour[4] = {1, 1, 1, 1};
    FX_ImpactMark(0, kMat, kMat, kMat, 0, 0, 0, at, quat, 0.0f, colour, 4, target, false, false, 0);
  }
  // A live entity with a model instance of its own.
  DObj* ModelEntity(int entity) {
    DObjModelEntry entry{};
    entry.model = TestBuildModel({entity == kColumn ? "mark_column" : "mark_column_other", {"tag_origin"}});
    DObj* obj = Com_ClientDObjCreate(&entry, 1, nullptr, entity);
    ClientEntity* cent = CG_GetClientEntity(0, entity);
    cent->flags |= CG_CENT_VALID;
    cent->currentState.number = entity;
    return obj;
  }

  CmMapBuilder builder_;
  GfxBrushModel records_[2];
  GfxSceneLists* lists_ = nullptr;
  uint32_t savedBrushes_ = 0, savedDObjs_ = 0;
};

// Each add operation straight into a clip pass: what it makes a target, and what it leaves.
TEST_F(EntityMarkTest, ATouchedEntityBecomesATargetOfThePassThatClipsItsKind) {
  DObj* column = ModelEntity(kColumn);
  ASSERT_NE(column, nullptr);
  DObj* notItsOwn = ModelEntity(kColumn + 1);
  ClientEntity* stale = CG_GetClientEntity(0, kColumn + 1);
  GfxSceneDObj dobj = {};
  dobj.dobj = column;
  dobj.entityWord = static_cast<uint32_t>(kColumn) << 8;
  GfxSceneDObj hand = {};  // the view model's hand: entity 2047, no client entity's instance
  hand.dobj = notItsOwn;
  hand.entityWord = 2047u << 8;
  GfxSceneModel model = {};
  model.dobj = column;
  model.entityWord = static_cast<uint32_t>(kColumn) << 8;
  GfxSceneBrush brush = lists_->brushes[0];
  GfxSceneBrush gone = brush;
  gone.entityNum = kBlock + 5;  // no live client entity there
  MarkCallbackContext context = {};
  struct Case {
    const char* what;
    int pass;
    int dobjs, models, brushes;  // calls of each operation, in this order
    uint32_t animated, brushTargets;
  };
  const Case cases[] = {
      {"a brush entity joins the world pass", FX_MARK_PASS_WORLD, 0, 0, 1, 0, 1},
      {"once, however often it is touched", FX_MARK_PASS_WORLD, 0, 0, 3, 0, 1},
      {"a model entity joins the model pass", FX_MARK_PASS_MODEL, 1, 0, 0, 1, 0},
      {"its scene model is the same target", FX_MARK_PASS_MODEL, 1, 1, 0, 1, 0},
      {"models stay out of the world pass", FX_MARK_PASS_WORLD, 1, 1, 0, 0, 0},
      {"brushes stay out of the model pass", FX_MARK_PASS_MODEL, 0, 0, 1, 0, 0},
  };
  const float axes[3][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MarkFragmentRequest clip = {};
    R_MarkSetup(&clip, c.pass, axes, nullptr, kMat, 0, 0, true, 0);
    for (int i = 0; i < c.dobjs; i++) FX_AddMarkToSceneDObj(nullptr, &context, 0, kColumn, &clip, &dobj);
    for (int i = 0; i < c.models; i++) FX_AddMarkToSceneModel(nullptr, &context, 0, kColumn, &clip, &model);
    for (int i = 0; i < c.brushes; i++) FX_AddMarkToSceneBrush(nullptr, &context, 0, kBlock, &clip, &brush);
    ASSERT_EQ(clip.animatedCount, c.animated);
    ASSERT_EQ(clip.brushCount, c.brushTargets);
    if (c.animated) {
      EXPECT_EQ(clip.animated[0].dobj, column);
      EXPECT_EQ(clip.animated[0].entity, kColumn);
      EXPECT_EQ(clip.animated[0].poseContext, &CG_GetClientEntity(0, kColumn)->pose);
    }
    if (c.brushTargets) {
      EXPECT_EQ(clip.brushes[0].brush, &records_[1]);
      EXPECT_EQ(clip.brushes[0].number, kBlock);
      EXPECT_EQ(clip.brushes[0].entity, &CG_GetClientEntity(0, kBlock)->pose.scene);
    }
  }
  // Entries that are no live entity's own add nothing: the view model's hand, an instance its
  // entity does not hold, a brush of an entity that is not valid, and an invalid entity's model.
  MarkFragmentRequest clip = {};
  R_MarkSetup(&clip, FX_MARK_PASS_MODEL, axes, nullptr, kMat, 0, 0, true, 0);
  FX_AddMarkToSceneDObj(nullptr, &context, 0, 2047, &clip, &hand);
  GfxSceneDObj wrong = dobj;
  wrong.dobj = notItsOwn;
  FX_AddMarkToOwnerDObj(nullptr, &context, 0, 0, &clip, &wrong);
  stale->flags &= ~CG_CENT_VALID;
  GfxSceneDObj invalid = {};
  invalid.dobj = notItsOwn;
  invalid.entityWord = static_cast<uint32_t>(kColumn + 1) << 8;
  FX_AddMarkToSceneDObj(nullptr, &context, 0, kColumn + 1, &clip, &invalid);
  EXPECT_EQ(clip.animatedCount, 0u);
  R_MarkSetup(&clip, FX_MARK_PASS_WORLD, axes, nullptr, kMat, 0, 0, true, 0);
  FX_AddMarkToSceneBrush(nullptr, &context, 0, kBlock + 5, &clip, &gone);
  EXPECT_EQ(clip.brushCount, 0u);
}

// An impact whose target is not the block (an explosion's, or one on the floor beside it)
// still marks the block where it reaches it; the block's own target gets one mark, not two.
TEST_F(EntityMarkTest, AMarkOnTheBlockWithoutItAsTargetLandsOnItsList) {
  const float onTop[3] = {201, 1, 16};
  Impact(onTop, FX_MARK_TARGET_NONE);
  ASSERT_EQ(MarksOf(kBlock).size(), 1u);
  const Mark& mark = FX_GetMarkSystem(0)->marks[MarksOf(kBlock)[0]];
  EXPECT_EQ(mark.surfaceKey.kind, MARK_KIND_BRUSH_MODEL);
  EXPECT_EQ(mark.surfaceKey.number, kBlock);
  EXPECT_NEAR(mark.origin[0], 1.0f, 1e-4f) << "in the block's own space";
  Impact(onTop, kBlock);
  EXPECT_EQ(MarksOf(kBlock).size(), 2u) << "the target's impact adds one mark";
  // Where the block is not drawn, nothing reaches it.
  lists_->brushCount = 0;
  Impact(onTop, FX_MARK_TARGET_NONE);
  EXPECT_EQ(MarksOf(kBlock).size(), 2u);
}

// Leaving the snapshot, or being reset (a new entity on the number, a teleport, another type),
// takes an entity's marks along; other entities keep theirs.
TEST_F(EntityMarkTest, AnEntityThatLeavesOrIsResetTakesItsMarksAlong) {
  const float onTop[3] = {201, 1, 16};
  MarkDesc other;
  other.kind = MARK_KIND_ANIMATED_MODEL;
  other.owner = kColumn;
  for (int round = 0; round < 2; round++) {
    Impact(onTop, kBlock);
    ASSERT_NE(MarkTest_Create(other), nullptr);
    ASSERT_EQ(MarksOf(kBlock).size(), 1u);
    ClientEntity* block = CG_GetClientEntity(0, kBlock);
    if (round == 0) {
      CG_RemoveClientEntity(0, block);
    } else {
      CG_ResetClientEntity(0, block, true, false, false, false);
    }
    EXPECT_TRUE(MarksOf(kBlock).empty()) << (round == 0 ? "removed" : "reset");
    EXPECT_EQ(MarksOf(kColumn).size(), size_t(round) + 1) << "another entity's marks stay";
    block->flags |= CG_CENT_VALID;
  }
}

// A corpse built from a dead player's models takes over the marks on the body, the model that
// becomes its first; the marks on the player's other models stay with the player.
TEST_F(EntityMarkTest, ACorpseTakesOverTheMarksOnTheDeadPlayersBody) {
  constexpr int kPlayer = 3, kCorpse = 45;
  DObjModelEntry entries[2] = {};
  entries[0].model = TestBuildModel({"mark_body_mp", {"tag_origin", "j_head"}});
  entries[1].model = TestBuildModel({"mark_head_mp", {"j_head"}});
  ASSERT_NE(Com_ClientDObjCreate(entries, 2, nullptr, kPlayer), nullptr);
  MarkDesc body, head;
  body.kind = head.kind = MARK_KIND_ANIMATED_MODEL;
  body.owner = head.owner = kPlayer;
  body.modelByte = 0;
  head.modelByte = 1;
  ASSERT_NE(MarkTest_Create(body), nullptr);
  ASSERT_NE(MarkTest_Create(head), nullptr);
  ASSERT_NE(CG_CreateCorpseModel(0, kCorpse, kPlayer, nullptr), nullptr);
  const MarkSystem* s = FX_GetMarkSystem(0);
  ASSERT_EQ(MarksOf(kCorpse).size(), 1u);
  const Mark& taken = s->marks[MarksOf(kCorpse)[0]];
  EXPECT_EQ(taken.surfaceKey.number, kCorpse);
  EXPECT_EQ(taken.surfaceKey.modelIndex & MARK_MODEL_BYTE_INDEX_MASK, 0);
  ASSERT_EQ(MarksOf(kPlayer).size(), 1u);
  EXPECT_EQ(s->marks[MarksOf(kPlayer)[0]].surfaceKey.modelIndex, 1);
  CG_FreeEntityModel(0, kCorpse);
  Com_ClientDObjFree(kPlayer);
}

}  // namespace
