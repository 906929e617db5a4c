// The model table and the attachment list: 20 slots with tags on the first 16, detaching
// from the middle (slots, tags, collision bits and hidden bones move down), and rebuilds.

#include "game/g_model.h"

#include <cstdlib>
#include <string>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "g_level_fixture.h"
#include "g_model_fixture.h"
#include "game/g_entity.h"
#include "game/g_taglink.h"
#include "server/sv_game.h"

namespace {

// Each test starts from one entity wearing the three-bone body, with its instance already built.
// SetUp registers the models by name before the entity takes one. G_SetModel then chooses the
// model and G_UpdateEntityModel brings the instance in line with it. The tests change the entity's
// attachment slots and check that the slots on the entity and the models and bones of the instance
// still agree. They look the instance up again by entity number after a change instead of holding
// a pointer across it.
class EntityModelTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    StartLevel();
    RegisterChainModel("em_body", {"tag_origin", "tag_weapon", "tag_head"});
    // One part more than there are slots, so em_part20 is a registered model too and a refusal to
    // attach it comes from the full list.
    for (int i = 0; i < 21; i++) {
      const std::string name = "em_part" + std::to_string(i);
      RegisterChainModel(name.c_str(), {"p" + std::to_string(i) + "_a", "p" + std::to_string(i) + "_b"});
    }
    RegisterChainModel("em_big", {"b_0", "b_1", "b_2", "b_3"});
    G_GetLevel()->initializing = 1;
    ent = G_Spawn();
    G_SetModel(ent, "em_body");
    G_UpdateEntityModel(ent);
  }
  static std::string Part(int i) { return "em_part" + std::to_string(i); }
  DObj* Instance() const { return Com_GetServerDObj(ent->s.number); }
  GameEntity* ent = nullptr;
};

TEST_F(EntityModelTest, TheModelTableCachesRegisteredNames) {
  // The lookup ignores case: the mixed-case name gives the index SetUp's "em_body" got.
  const uint16_t index = G_ModelIndexForName("EM_Body");
  EXPECT_EQ(index, ent->modelIndex);
  EXPECT_TRUE(G_IsModelCached(index));
  EXPECT_NE(G_GetCachedModel(index), nullptr);
  EXPECT_TRUE(G_CachedModelHasBone(index, SL_GetString("tag_head", 0)));
  EXPECT_FALSE(G_CachedModelHasBone(index, SL_GetString("tag_tail", 0)));
  EXPECT_STREQ(SL_ConvertToString(G_ModelNameForIndex(index)), "em_body");
  EXPECT_EQ(G_ModelNameForIndex(0), 0u);
  // Clearing drops the cached models but not the names, so the reload fills the same index again.
  G_ClearModelTable();
  EXPECT_FALSE(G_IsModelCached(index));
  G_ReloadModelTable();
  EXPECT_TRUE(G_IsModelCached(index));
}

TEST_F(EntityModelTest, TwentySlotsTheFirstSixteenTagged) {
  const uint32_t tag = SL_GetString("tag_weapon", 0);
  for (int i = 0; i < G_MAX_ATTACHMENTS; i++) ASSERT_TRUE(G_EntityAttach(ent, Part(i).c_str(), tag, false)) << i;
  EXPECT_FALSE(G_EntityAttach(ent, Part(20).c_str(), tag, false));
  EXPECT_FALSE(G_EntityAttach(ent, "", tag, false));
  ASSERT_NE(Instance(), nullptr);
  ASSERT_EQ(DObj_GetNumModels(Instance()), 1 + G_MAX_ATTACHMENTS);
  // The array goes by model with the body at 0, so slot i is entry i + 1. The values are bone
  // indices, and tag_weapon is bone 1 of the body.
  const uint8_t* parents = DObj_GetModelParentBones(Instance());
  EXPECT_EQ(parents[16], 1);  // the 16th attachment hangs on tag_weapon
  EXPECT_EQ(parents[17], DOBJ_NO_BONE);  // the 17th has no tag
}

TEST_F(EntityModelTest, AReleasedEntityTakesItsInstanceAndAttachmentsAlong) {
  const uint32_t tag = SL_GetString("em_release_tag", 0);
  ASSERT_TRUE(G_EntityAttach(ent, Part(0).c_str(), tag, false));
  // Counted after the attach, so it includes the reference the slot holds; the release must give
  // back exactly that one.
  const int refs = SL_GetRefCount(tag);
  const int number = ent->s.number;
  G_ReleaseEntity(ent);
  EXPECT_EQ(Com_GetServerDObj(number), nullptr);
  EXPECT_EQ(SL_GetRefCount(tag), refs - 1);
  // Once the number comes round again its new entity starts with no model at all.
  G_GetLevel()->time += 1000;
  ASSERT_GE(number, FIRST_REUSED_ENTITY);
  GameEntity* next = G_Spawn();
  // Instances are found by entity number, so the checks below prove something only if the old
  // number came back.
  ASSERT_EQ(next->s.number, number);
  EXPECT_FALSE(SV_EntityHasDObj(next));
  float where[3];
  EXPECT_FALSE(G_GetEntityTagOrigin(next, SL_GetString("tag_head", 0), where));
}

TEST_F(EntityModelTest, DetachingTheMiddleOfThreeMovesTheThirdDown) {
  const uint32_t weapon = SL_GetString("tag_weapon", 0);
  const uint32_t head = SL_GetString("tag_head", 0);
  ASSERT_TRUE(G_EntityAttach(ent, Part(0).c_str(), weapon, false));
  ASSERT_TRUE(G_EntityAttach(ent, "em_big", weapon, false));
  ASSERT_TRUE(G_EntityAttach(ent, Part(2).c_str(), head, true));
  // Bones: body 0-2, part0 3-4, big 5-8, part2 9-10.
  uint32_t hidden[G_HIDDEN_PART_WORDS] = {};
  // One hidden bone in each model: tag_weapon, em_part0's second, em_big's second and em_part2's
  // second.
  for (int bone : {1, 4, 6, 10}) DObj_SetBone(hidden, bone);
  DObj_SetHidePartBits(Instance(), hidden);

  EXPECT_FALSE(G_EntityDetach(ent, "em_big", head));  // the tag must match too
  EXPECT_FALSE(G_EntityDetach(ent, "never_registered", weapon));
  ASSERT_TRUE(G_EntityDetach(ent, "EM_BIG", weapon));
  EXPECT_EQ(ent->attachModelNames[1], G_ModelIndexForName(Part(2).c_str()));
  EXPECT_EQ(ent->attachModelNames[2], 0);
  EXPECT_EQ(ent->attachTagNames[1], head);
  // One bit per slot: em_part2 set 0x4 in slot 2, and moving to slot 1 makes it 0x2.
  EXPECT_EQ(ent->attachIgnoreCollision, 0x2u);
  uint32_t after[G_HIDDEN_PART_WORDS];
  DObj_GetHidePartBits(Instance(), after);
  uint32_t expected[G_HIDDEN_PART_WORDS] = {};
  for (int bone : {1, 4, 6}) DObj_SetBone(expected, bone);  // 6 (big's) removed, 10 became 6
  for (int w = 0; w < G_HIDDEN_PART_WORDS; w++) EXPECT_EQ(after[w], expected[w]) << w;
  // The entity state carries the hidden bits as well and must match the instance.
  EXPECT_EQ(ent->s.extra[0], expected[0]);

  G_EntityDetachAll(ent);
  EXPECT_EQ(ent->attachModelNames[0], 0);
  DObj_GetHidePartBits(Instance(), after);
  EXPECT_EQ(after[0], DObj_BoneBit(1));  // only the body's own bones stay hidden
}

TEST_F(EntityModelTest, RebuildingKeepsTheAnimationTree) {
  static auto alloc = [](int size) { return std::calloc(1, static_cast<size_t>(size)); };
  XAnimSet* set = XAnim_CreateAnims("em_anims", 1, alloc);
  XAnimTree* tree = XAnim_CreateTree(set, alloc);
  // Set before the attach, so the tree has to survive the change of models.
  DObj_SetTree(Instance(), tree);
  ASSERT_TRUE(G_EntityAttach(ent, Part(0).c_str(), 0, false));
  EXPECT_EQ(DObj_GetNumModels(Instance()), 2);
  EXPECT_EQ(DObj_GetTree(Instance()), tree);
  // The instance still points to the tree, so it goes first, then the tree, then the set the tree
  // was made from.
  G_FreeEntityModelInstance(ent);
  XAnim_FreeTree(tree, [](void* block, int) { std::free(block); });
  std::free(set);
}

TEST_F(EntityModelTest, AnEmptyModelNameLeavesNoInstance) {
  G_SetModel(ent, "");
  EXPECT_EQ(ent->modelIndex, 0);
  G_UpdateEntityModel(ent);
  EXPECT_EQ(Instance(), nullptr);
}

}  // namespace
