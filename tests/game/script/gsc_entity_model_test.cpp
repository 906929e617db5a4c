// Model builtins on an entity with a model instance: the attachment slots, detaching, hidden
// parts by tag, the tag queries and their one-matrix cache, and the model table queries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/dobj.h"
#include "bgame/weapons/bg_weapon_builder.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/platform/sys_thread.h"
#include "game/g_entity.h"
#include "game/g_model.h"
#include "game/g_model_fixture.h"
#include "game/g_riotshield.h"
#include "game/g_taglink.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "script/scr_variable.h"

using namespace gsc_test;

namespace {

// Ids handed to the fixture's call helpers. BONE_COUNT and BONE_NAME take the model by name and go
// through CallFunction; the others act on an entity and go through Call with its number as self.
constexpr uint32_t ATTACH = 0x801d, ATTACH_SLOT = 0x84b0, DETACH = 0x802a, DETACH_ALL = 0x802b, SIZE = 0x802c,
                   MODEL_NAME = 0x802d, TAG_NAME = 0x802e, IGNORE_COLLISION = 0x8049, GET_MODEL = 0x83b6,
                   HIDE = 0x804a, SHOW = 0x804d, HIDE_ALL_INSTANCES = 0x804b, HIDE_ALL = 0x804c, SHOW_ALL = 0x804e,
                   TAG_ORIGIN = 0x8184, TAG_ANGLES = 0x8185, TAG_BONE = 0x843e, BONE_COUNT = 0x18d,
                   BONE_NAME = 0x1af, TREE_INFO = 0x84eb;

// Gives every test one entity wearing a three-bone body, plus a stock of small part models to
// attach to it. The tests work through self, the entity's number, which also finds its model
// instance.
class ModelBuiltinTest : public BuiltinLevelTest {
 protected:
  // The static initializer runs Sys_InitMainThread once per process, however many tests use the
  // fixture, and ahead of the base set-up.
  void SetUp() override {
    // The skeletons are computed in the main thread's frame buffer.
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    BuiltinLevelTest::SetUp();
    Start();
    // The order of the names fixes the bone numbers the tests rely on: tag_origin 0, tag_weapon 1,
    // tag_head 2.
    RegisterChainModel("mb_body", {"tag_origin", "tag_weapon", "tag_head"});
    // Twenty-one parts are one more than the slots, so the last can be refused for lack of room.
    // Each part has a bone name of its own and a tag_light shared by all parts, which makes that
    // tag ambiguous once two parts are attached.
    for (int i = 0; i < 21; i++) {
      RegisterChainModel(Part(i).c_str(), {"p" + std::to_string(i) + "_a", "tag_light"});
    }
    // The flag stays set for the test bodies too, so their attachments and spawns run under it.
    G_GetLevel()->initializing = 1;
    ent = G_Spawn();
    G_SetModel(ent, "mb_body");
    // Setting the model is followed by this update, so that Com_GetServerDObj finds an instance
    // for the entity. An entity that is only spawned has none, which the tag query test uses.
    G_UpdateEntityModel(ent);
    self = ent->s.number;
  }
  // The instances go with the test, so that no later entity of the same number finds one.
  void TearDown() override {
    for (int n = 0; n < MAX_GENTITIES; n++) Com_ServerDObjFree(n);
    BuiltinLevelTest::TearDown();
  }
  static std::string Part(int i) { return "mb_part" + std::to_string(i); }
  // Copies the hidden bits of the whole instance and picks one word. The entity must have an
  // instance, and word must be below G_HIDDEN_PART_WORDS.
  uint32_t Hidden(int word) const {
    uint32_t bits[G_HIDDEN_PART_WORDS];
    DObj_GetHidePartBits(Com_GetServerDObj(self), bits);
    return bits[word];
  }
  GameEntity* ent = nullptr;
  uint32_t self = 0;
};

TEST_F(ModelBuiltinTest, TwentySlotsOfWhichTheFirstSixteenCarryTags) {
  for (int i = 0; i < 20; i++) {
    const std::string name = Part(i);
    // All parts are given the same tag, but the third argument is 1 only for slot 16. The reads
    // below can then tell slots 15 and 16 apart both by tag and by collision flag.
    ASSERT_FALSE(Call(ATTACH, self, {S(name.c_str()), S("tag_weapon"), I(i == 16)}).raised) << i;
  }
  EXPECT_TRUE(Call(ATTACH, self, {S(Part(20).c_str()), S("tag_weapon")}).raised) << "no free slot";
  EXPECT_EQ(Call(SIZE, self).Int(), 20);
  EXPECT_EQ(Call(TAG_NAME, self, {I(15)}).Text(), "tag_weapon");
  EXPECT_EQ(Call(TAG_NAME, self, {I(16)}).Text(), "") << "the 17th has no tag";
  EXPECT_EQ(Call(MODEL_NAME, self, {I(16)}).Text(), Part(16));
  EXPECT_EQ(Call(IGNORE_COLLISION, self, {I(16)}).Int(), 1);
  EXPECT_EQ(Call(IGNORE_COLLISION, self, {I(15)}).Int(), 0);
  // The two nearest indices outside the range: slots run from 0 to 19.
  for (int bad : {-1, 20}) EXPECT_TRUE(Call(MODEL_NAME, self, {I(bad)}).raised) << bad;
  EXPECT_FALSE(Call(DETACH_ALL, self).raised);
  EXPECT_EQ(Call(SIZE, self).Int(), 0);
  // A free slot is an error to ask about, while the taken slot 16 above could be asked although it
  // keeps no tag.
  EXPECT_TRUE(Call(TAG_NAME, self, {I(0)}).raised) << "a free slot";
}

TEST_F(ModelBuiltinTest, DetachAnswersWhetherItFoundTheModel) {
  ASSERT_FALSE(Call(ATTACH, self, {S(Part(0).c_str()), S("tag_head")}).raised);
  // Model and tag must both match. The third argument 0 turns a miss into the plain answer 0
  // instead of an error.
  EXPECT_EQ(Call(DETACH, self, {S(Part(0).c_str()), S("tag_weapon"), I(0)}).Int(), 0) << "another tag";
  // The miss changed nothing, so the same call can be repeated to check that it raised no error.
  EXPECT_FALSE(Call(DETACH, self, {S(Part(0).c_str()), S("tag_weapon"), I(0)}).raised);
  EXPECT_TRUE(Call(DETACH, self, {S(Part(0).c_str()), S("tag_weapon")}).raised) << "missing, error by default";
  // This still finds the part, which shows that the three misses left its slot alone.
  EXPECT_EQ(Call(DETACH, self, {S(Part(0).c_str()), S("tag_head")}).Int(), 1);
  EXPECT_EQ(Call(SIZE, self).Int(), 0);
  // The same model at the same tag twice: the first is detached and the call refused.
  ASSERT_FALSE(Call(ATTACH, self, {S(Part(1).c_str()), S("tag_head")}).raised);
  EXPECT_TRUE(Call(ATTACH, self, {S(Part(1).c_str()), S("tag_head")}).raised);
  EXPECT_EQ(Call(SIZE, self).Int(), 0);
  // A slot record alone leaves the instance as it was.
  ASSERT_FALSE(Call(ATTACH_SLOT, self, {S(Part(2).c_str())}).raised);
  EXPECT_EQ(Call(SIZE, self).Int(), 1);
  // The single model is the body. ATTACH would have added the part's bones to the instance as
  // well, as the hidden parts test counts on.
  EXPECT_EQ(DObj_GetNumModels(Com_GetServerDObj(self)), 1);
}

TEST_F(ModelBuiltinTest, HiddenPartsByTag) {
  ASSERT_FALSE(Call(ATTACH, self, {S(Part(0).c_str()), S("tag_head")}).raised);
  ASSERT_FALSE(Call(ATTACH, self, {S(Part(1).c_str()), S("tag_head")}).raised);
  // Bones: body 0..2, part 0 at 3..4, part 1 at 5..6; bone b is bit 31 - b of word 0.
  EXPECT_FALSE(Call(HIDE, self, {S("tag_head")}).raised);
  // tag_head is bone 2, so bit 29 is set and the word is 0x20000000.
  EXPECT_EQ(Hidden(0), 1u << (31 - 2));
  // tag_light exists at bone 4 in part 0 and at bone 6 in part 1. Naming part 1 selects bone 6,
  // bit 25, and the word becomes 0x22000000.
  EXPECT_FALSE(Call(HIDE, self, {S("tag_light"), S(Part(1).c_str())}).raised);
  EXPECT_EQ(Hidden(0), (1u << (31 - 2)) | (1u << (31 - 6))) << "within the named model";
  EXPECT_FALSE(Call(SHOW, self, {S("tag_head")}).raised);
  EXPECT_EQ(Hidden(0), 1u << (31 - 6));
  // Without a model name this form reaches the tag in every attached model. Bone 6 is hidden
  // already and stays so; bone 4 adds bit 27, giving 0x0A000000.
  EXPECT_FALSE(Call(HIDE_ALL_INSTANCES, self, {S("tag_light")}).raised);
  EXPECT_EQ(Hidden(0), (1u << (31 - 4)) | (1u << (31 - 6)));
  EXPECT_TRUE(Call(HIDE_ALL_INSTANCES, self, {S("tag_none")}).raised);
  EXPECT_TRUE(Call(HIDE, self, {S("tag_none")}).raised) << "no bone: 255, refused";
  // The body does have tag_head, but naming a model limits the search to that model's bones.
  EXPECT_TRUE(Call(HIDE, self, {S("tag_head"), S(Part(1).c_str())}).raised) << "not in that model";
  EXPECT_FALSE(Call(HIDE_ALL, self).raised);
  // All words are filled, although this instance has only seven bones: three of the body and two
  // of each part.
  for (int w = 0; w < G_HIDDEN_PART_WORDS; w++) EXPECT_EQ(Hidden(w), 0xFFFFFFFFu) << w;
  EXPECT_FALSE(Call(SHOW_ALL, self).raised);
  for (int w = 0; w < G_HIDDEN_PART_WORDS; w++) EXPECT_EQ(Hidden(w), 0u) << w;
}

TEST_F(ModelBuiltinTest, TagQueriesComputeTheMatrixOncePerFrame) {
  const uint32_t head = SL_GetString("tag_head", 0), weapon = SL_GetString("tag_weapon", 0);
  const float here[3] = {100, 0, 0};
  G_SetEntityOrigin(ent, here);
  float expected[3];
  // The expected position comes straight from the game function, so the builtin is compared with
  // it and not with a hard-coded bone offset.
  ASSERT_TRUE(G_GetEntityTagOrigin(ent, head, expected));
  const std::vector<float> first = Call(TAG_ORIGIN, self, {S("TAG_HEAD")}).Vector();
  EXPECT_EQ(first, std::vector<float>(expected, expected + 3)) << "the tag's world position, by lower-cased name";
  EXPECT_EQ(Call(TAG_ANGLES, self, {S("tag_head")}).Vector(), (std::vector<float>{0, 0, 0}));
  // Moved within the same frame: the cached matrix answers.
  const float there[3] = {500, 0, 0};
  // The level time has not changed, so the matrix computed at x = 100 still answers although the
  // entity now stands at 500.
  G_SetEntityOrigin(ent, there);
  EXPECT_EQ(Call(TAG_ORIGIN, self, {S("tag_head")}).Vector(), first);
  ASSERT_TRUE(G_GetEntityTagOrigin(ent, weapon, expected));
  // There is room for one matrix only. Asking for a different tag computes a new one from the
  // current origin, so this answer does follow the move.
  EXPECT_EQ(Call(TAG_ORIGIN, self, {S("tag_weapon")}).Vector(), std::vector<float>(expected, expected + 3))
      << "another tag refills the cache";
  G_GetLevel()->time += 50;
  ASSERT_TRUE(G_GetEntityTagOrigin(ent, head, expected));
  EXPECT_EQ(Call(TAG_ORIGIN, self, {S("tag_head")}).Vector(), std::vector<float>(expected, expected + 3))
      << "the next frame";
  // The tag's offset within the model cancels out, leaving the entity's own move of 500 - 100 =
  // 400.
  EXPECT_NEAR(expected[0] - first[0], 400.0f, 0.01f);
  EXPECT_TRUE(Call(TAG_ORIGIN, self, {S("tag_tail")}).raised);
  EXPECT_TRUE(Call(TAG_ANGLES, G_Spawn()->s.number, {S("tag_head")}).raised) << "no model instance";
  // A missing tag is an ordinary answer here, whereas the position query above raises an error for
  // it.
  EXPECT_EQ(Call(TAG_BONE, self, {S("tag_tail")}).Int(), -1);
  EXPECT_EQ(Call(TAG_BONE, self, {S("tag_weapon")}).Int(), 1);
}

// The tree listing names what is missing instead of a tree (the listing itself is the animation
// system's).
TEST_F(ModelBuiltinTest, TheTreeListingOfAnEntityWithoutATree) {
  // Unwraps an array that must hold exactly one entry, at index 0. Anything else gives a marker
  // text that matches neither expected answer. The entry is read as a string, so the helper fits
  // only listings of text.
  const auto only = [](const gsc_test::Result& r) {
    if (r.value.type != VAR_POINTER || Scr_GetArraySize(r.value.u.pointerValue) != 1) return std::string("<not one>");
    const auto v = Scr_GetChildValue(r.value.u.pointerValue, Scr_FindArrayVariable(r.value.u.pointerValue, 0));
    return std::string(SL_ConvertToString(v.stringValue));
  };
  EXPECT_EQ(only(Call(TREE_INFO, self)), "NO TREE") << "a model instance without animations";
  EXPECT_EQ(only(Call(TREE_INFO, G_Spawn()->s.number)), "NO_DOBJ") << "no model instance";
}

TEST_F(ModelBuiltinTest, ModelTableQueries) {
  EXPECT_EQ(Call(GET_MODEL, self).Text(), "mb_body");
  EXPECT_EQ(CallFunction(BONE_COUNT, {S("mb_body")}).Int(), 3);
  EXPECT_EQ(CallFunction(BONE_NAME, {S("mb_body"), I(2)}).Text(), "tag_head");
  // Bone indices run from 0 to 2 for this model, so 3 is the first one refused.
  EXPECT_TRUE(CallFunction(BONE_NAME, {S("mb_body"), I(3)}).raised);
  EXPECT_TRUE(CallFunction(BONE_COUNT, {S("mb_body"), I(3)}).raised) << "exactly one argument";
  // An entity that never got a model is still answered, unlike in the tag queries, which refuse
  // it.
  GameEntity* bare = G_Spawn();
  EXPECT_EQ(Call(GET_MODEL, bare->s.number).Text(), "");
}

}  // namespace
