// Entity model instances: the keys that say what an instance was built from, and corpses that
// take over the dead player's models without the riot shield or suitcase bomb on the back.

#include "cgame/cg_entity_models.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "anim/xmodel_types.h"
#include "cg_test_process.h"
#include "cgame/cg_globals.h"
#include "script/scr_stringlist.h"
#include "support/anim_test_assets.h"

namespace {

// Builds model instances for local client 0 and checks which of a player's models a corpse takes
// over, when an existing instance is kept or rebuilt, and how the keys recorded for an entity
// change. SetUp and TearDown both free the entity models, so a test starts with neither instances
// nor keys from the one before. The tests put a source instance in place with Player or
// Com_ClientDObjCreate, call the entity-model function, then read the result back by model name,
// key or physics body.
constexpr int kPlayer = 3;
constexpr int kCorpse = 45;

class EntityModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    Com_InitDObjs();
    XAnim_Init();
    DObj_InitDefaultDuplicates();
    std::memset(static_cast<void*>(g_cgEntities[0]), 0, sizeof(g_cgEntities[0]));
    CG_FreeAllEntityModels(0);
  }
  void TearDown() override { CG_FreeAllEntityModels(0); }
  // The lists run in parallel, so parents needs an entry for each model; a null parent becomes
  // string 0, which names no bone. The instance is registered under kPlayer, where the corpse code
  // looks for its source.
  static DObj* Player(const std::vector<XModel*>& models, const std::vector<const char*>& parents) {
    std::vector<DObjModelEntry> entries(models.size());
    for (size_t i = 0; i < models.size(); i++) {
      std::memset(static_cast<void*>(&entries[i]), 0, sizeof(entries[i]));
      entries[i].model = models[i];
      entries[i].parentBoneName = parents[i] ? SL_GetString(parents[i], 0) : 0;
    }
    return Com_ClientDObjCreate(entries.data(), static_cast<int>(entries.size()), nullptr, kPlayer);
  }
  // A null instance gives an empty list, so a failed build shows up as a name mismatch and not as
  // a crash.
  static std::vector<std::string> Names(const DObj* obj) {
    std::vector<std::string> out;
    for (int m = 0; obj && m < DObj_GetNumModels(obj); m++) out.push_back(DObj_GetModel(obj, m)->name);
    return out;
  }
};

TEST_F(EntityModelTest, ACorpseLeavesTheShieldAndBombOnTheBackBehind) {
  XModel* body = TestBuildModel({"body_mp", {"tag_origin", "j_spine4", "tag_shield_back"}});
  XModel* head = TestBuildModel({"head_mp", {"j_head"}});
  XModel* shield = TestBuildModel({"weapon_riot_shield_mp", {"tag_origin"}});
  XModel* bomb = TestBuildModel({"prop_suitcase_bomb", {"tag_origin"}});
  // It differs from the shield's name only at the 18th character, so a prefix comparison one
  // character shorter would wrongly drop it.
  XModel* shieldLike = TestBuildModel({"weapon_riot_shiel_x", {"tag_origin"}});  // 17 matching characters
  Player({body, head, shield, bomb, shieldLike}, {nullptr, "j_spine4", "tag_shield_back", "j_spine4", "j_spine4"});
  const DObj* corpse = CG_CreateCorpseModel(0, kCorpse, kPlayer, nullptr);
  ASSERT_NE(corpse, nullptr);
  EXPECT_EQ(Names(corpse), (std::vector<std::string>{"body_mp", "head_mp", "weapon_riot_shiel_x"}));
  EXPECT_TRUE(CG_CorpseKeyMatches(0, kCorpse, kPlayer));
  // Asked again for the same source: the same instance.
  EXPECT_EQ(CG_CreateCorpseModel(0, kCorpse, kPlayer, nullptr), corpse);
  // A different source builds it again.
  Com_ClientDObjFree(kPlayer);
  XModel* fallback = TestBuildModel({"corpse_default", {"tag_origin"}});
  // The key still names kPlayer, so asking for kPlayer + 1 forces a rebuild; that entity has no
  // instance, which leaves the fallback as the only model.
  const DObj* rebuilt = CG_CreateCorpseModel(0, kCorpse, kPlayer + 1, fallback);
  EXPECT_EQ(Names(rebuilt), (std::vector<std::string>{"corpse_default"}));
  EXPECT_FALSE(CG_CorpseKeyMatches(0, kCorpse, kPlayer));
}

TEST_F(EntityModelTest, AModelWithoutAPhysicsPresetMarksItsBodyFailed) {
  XModel* crate = TestBuildModel({"crate_no_preset", {"tag_origin"}});
  DObjModelEntry entry{};
  entry.model = crate;
  Com_ClientDObjCreate(&entry, 1, nullptr, 60);
  ClientEntity* ce = CG_GetClientEntity(0, 60);
  ce->currentState.number = 60;
  // Starts at 0 so that the -1 below can only come from the call.
  ce->physicsBody = 0;
  CG_CreatePhysicsObject(0, ce);
  EXPECT_EQ(ce->physicsBody, -1);
  ClientEntity* bare = CG_GetClientEntity(0, 61);  // no model instance at all
  bare->currentState.number = 61;
  CG_CreatePhysicsObject(0, bare);
  EXPECT_EQ(bare->physicsBody, -1);
  Com_ClientDObjFree(60);
}

TEST_F(EntityModelTest, KeysSayWhatAnInstanceWasBuiltFrom) {
  CG_SetCorpseKey(0, 10, 4);
  EXPECT_TRUE(CG_CorpseKeyMatches(0, 10, 4));
  // The 64-bit key has only bit 32 set: cut to 32 bits it would equal 0, and the mismatch expected
  // below would be lost.
  CG_SetModelKeys(0, 10, 7, 0x100000000ull);
  EXPECT_TRUE(CG_ModelKeysMatch(0, 10, 7, 0x100000000ull));
  EXPECT_FALSE(CG_ModelKeysMatch(0, 10, 7, 0));
  EXPECT_FALSE(CG_CorpseKeyMatches(0, 10, 4)) << "setting the model keys forgets the corpse key";
  CG_SetAttachmentKey(0, 10, 9);
  CG_FreeEntityModel(0, 10);
  EXPECT_FALSE(CG_ModelKeysMatch(0, 10, 7, 0x100000000ull));
  EXPECT_TRUE(CG_AttachmentKeyMatches(0, 10, 9)) << "only freeing them all clears the attachment key";
  CG_FreeAllEntityModels(0);
  // A cleared attachment key is 0, so asking for 0 matches.
  EXPECT_TRUE(CG_AttachmentKeyMatches(0, 10, 0));
  // CG_MAX_ENTITIES is one past the last entity, and is refused even with keys of 0.
  EXPECT_FALSE(CG_ModelKeysMatch(0, CG_MAX_ENTITIES, 0, 0));
}

}  // namespace
