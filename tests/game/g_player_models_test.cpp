// The game logic's player models: the shown weapons' world models at the hand, back and hip
// tags of the body, on a server instance.

#include "game/g_player_models.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "anim/anim_test_support.h"
#include "anim/dobj.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/anim/bg_player_models.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapon_table_reset.h"
#include "g_model_fixture.h"
#include "server/sv_game.h"

namespace {

// Builds a body, a head and five weapons in a reset weapon table, then has
// BG_SetupPlayerWeaponModels assemble one server object from an entity state and a client record.
// Everything is read back from that object: the order of its models, the body bone each one hangs
// from and the bones it hides. The rows share one entity, so the second starts from the object the
// first left. The thread's game context must be set before the setup call and cleared before the
// fixture goes.
class GamePlayerModelsTest : public AnimTest {
 protected:
  void SetUp() override {
    AnimTest::SetUp();
    TestResetWeaponTable(weapons_);
    // The order of these names matters: they become object bones 0 to 4, which the hidden bone
    // numbers in the rows count from.
    RegisterChainModel("gm_body", {"tag_origin", "tag_weapon_right", "tag_weapon_left", "tag_stowed_back",
                                   "tag_stowed_hip_rear"});
    RegisterChainModel("gm_head", {"j_head"});
    rifle_ = AddWeapon("q7_gm_rifle_mp", 1, "gm_rifle", {"tag_weapon", "tag_scope"}, "tag_scope");
    pistol_ = AddWeapon("q7_gm_pistol_mp", 7, "gm_pistol", {"tag_weapon"}, nullptr);
    launcher_ = AddWeapon("q7_gm_launcher_mp", 1, "gm_launcher", {"tag_weapon", "tag_sight"}, nullptr);
    AddWeapon("q7_c4_mp", 1, "gm_c4", {"tag_c4"}, nullptr);
    // With no model name both world model entries stay null, so a player holding this weapon gets
    // no model in the hand.
    bare_ = AddWeapon("q7_gm_bare_mp", 1, nullptr, {}, nullptr);
    context_.module = GAME_MODULE_GAME;
    context_.localClient = -1;
    G_SetPlayerModelCallbacks(&context_);
    BG_SetThreadGameContext(&context_);
    ci_ = std::make_unique<ClientInfo>();
    ci_->valid = 1;
    std::strcpy(ci_->models.modelNames[0], "gm_body");
    std::strcpy(ci_->models.modelNames[1], "gm_head");
    std::strcpy(ci_->models.tagNames[1], "tag_origin");
    es_.number = kEntity;
    es_.eType = ET_PLAYER;
    serverEnts_.push_back(kEntity);
  }
  void TearDown() override {
    // The context is a member of this fixture, so the thread must let go of it before the fixture
    // is destroyed.
    BG_SetThreadGameContext(nullptr);
    BG_ClearWeaponTable();
    AnimTest::TearDown();
  }

  WeaponValue AddWeapon(const char* name, uint8_t animType, const char* model, const std::vector<std::string>& bones,
                        const char* hideTag) {
    // Each pair of pointers has its own heap block, so growth of the outer vector does not move
    // the address the weapon was given.
    XModel** models = worldModels_.emplace_back(std::make_unique<XModel*[]>(2)).get();
    if (model) {
      RegisterChainModel(model, bones);
      models[0] = models[1] = const_cast<XModel*>(SV_FindModelAsset(model));
    }
    auto& tags = tagLists_.emplace_back(WEAPON_HIDE_TAG_COUNT, 0u);
    if (hideTag) tags[0] = TestString(hideTag);
    weapons_.push_back(std::make_unique<WeaponBuilder>(name));
    weapons_.back()->Byte(1338, animType).Pointer(80, tags.data()).Pointer(992, models).Register();
    return BG_GetOrRegisterWeaponIndex(name, nullptr);
  }

  // The parent bone is an index into the whole object. It is looked up in model 0, which works
  // because the body's bones come first and the expected parents are all body tags.
  static std::string ParentName(const DObj* obj, int model) {
    const uint8_t bone = DObj_GetModelParentBones(obj)[model];
    return bone == DOBJ_NO_BONE ? "" : SL_ConvertToString(XModel_GetBoneName(DObj_GetModel(obj, 0), bone));
  }

  static constexpr int kEntity = 9;
  GameModuleContext context_{};
  std::unique_ptr<ClientInfo> ci_;
  EntityState es_{};
  WeaponValue rifle_ = 0, pistol_ = 0, launcher_ = 0, bare_ = 0;
  std::vector<std::unique_ptr<WeaponBuilder>> weapons_;
  std::vector<std::unique_ptr<XModel*[]>> worldModels_;
  std::deque<std::vector<uint32_t>> tagLists_;
};

TEST_F(GamePlayerModelsTest, ShownWeaponsHangAtTheirTagsOfTheBody) {
  struct Row {
    const char* what;
    WeaponValue held;
    std::vector<std::pair<std::string, std::string>> models;  // model, parent tag
    std::vector<int> hidden;
  };
  const Row rows[] = {
      {"held rifle",
       rifle_,
       {{"gm_body", ""},
        {"gm_head", "tag_origin"},
        {"gm_rifle", "tag_weapon_right"},
        {"gm_pistol", "tag_weapon_left"},
        {"gm_launcher", "tag_stowed_back"},
        {"gm_c4", "tag_stowed_hip_rear"}},
       {7}},  // body 0-4, head 5, rifle 6-7: its scope
      {"held weapon without a world model",
       bare_,
       {{"gm_body", ""},
        {"gm_head", "tag_origin"},
        {"gm_pistol", "tag_weapon_left"},
        {"gm_launcher", "tag_stowed_back"},
        {"gm_c4", "tag_stowed_hip_rear"}},
       {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    es_.weapon = r.held;
    es_.typeData[5] = pistol_;
    es_.typeData[6] = launcher_;
    es_.typeData[2] = 0x2;
    // Asked for again in each row, since the object from the row before still carries the other
    // weapon's models.
    ci_->rebuildModels = 1;
    ASSERT_TRUE(BG_SetupPlayerWeaponModels(-1, Com_GetServerDObj(kEntity), &es_, ci_.get(), 0));
    const DObj* obj = Com_GetServerDObj(kEntity);
    ASSERT_NE(obj, nullptr);
    // Fatal on a mismatch, because the loop below indexes the object by the row's list.
    ASSERT_EQ(DObj_GetNumModels(obj), static_cast<int>(r.models.size()));
    for (size_t i = 0; i < r.models.size(); i++) {
      EXPECT_STREQ(DObj_GetModel(obj, static_cast<int>(i))->name, r.models[i].first.c_str()) << i;
      EXPECT_EQ(ParentName(obj, static_cast<int>(i)), r.models[i].second) << i;
    }
    std::vector<int> hidden;
    // Bones are numbered through all models in order: five of the body and one of the head put the
    // rifle's tag_weapon at 6 and its tag_scope at 7.
    for (int b = 0; b < DObj_GetNumBones(obj); b++) {
      if (DObj_TestBone(obj->hidePartBits, b)) hidden.push_back(b);
    }
    EXPECT_EQ(hidden, r.hidden);
  }
  BG_DropPlayerModel(-1, &es_);
  EXPECT_EQ(Com_GetServerDObj(kEntity), nullptr);
}

}  // namespace
