// Entity model instances: the keys that say what an instance was built from, and corpses that
// take over the dead player's models without the riot shield or suitcase bomb on the back.

#include "cgame/entities/cg_entity_models.h"

#include <gtest/gtest.h>

#include <iterator>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "anim/xmodel_types.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapon_builder.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_main.h"
#include "cgame/cg_scene_lists.h"
#include "cgame/cg_test_process.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/killcam/cg_killcam.h"
#include "cgame/weapons/cg_player_weapons.h"
#include "cgame/weapons/cg_weapon_display.h"
#include "client/cl_local.h"
#include "core/config/cmd_buffer.h"
#include "database/db_link.h"
#include "database/db_mark.h"
#include "database/db_pools.h"
#include "database/db_registry.h"
#include "physics/ragdoll.h"
#include "render/frontend/r_scene_ents.h"
#include "script/scr_stringlist.h"
#include "support/anim_test_assets.h"

namespace {

// Builds small models in memory, assembles them into model instances on entity numbers of local
// client 0, and checks what the client game's corpse, character, ragdoll and script tree code does
// with them. The base fixture clears entities, instances and keys; the derived ones add either a
// corpse with a scene to draw into, or a player record with the module hooks installed. Entities,
// records, killcam state and the weapon table are shared by the whole process, so a test that
// changes more than its fixture resets puts it back itself. Comparing instance pointers tells a
// kept instance from a rebuilt one, and comparing model names in order tells what it holds.
constexpr int kPlayer = 3;
// Has to be a corpse slot: the handling test turns it into the player's corpseIndex by subtracting
// CG_CORPSE_FIRST, and that must fit an int8_t. The ragdoll test also uses the slot after it.
constexpr int kCorpse = 45;

class EntityModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    Com_InitDObjs();
    XAnim_Init();
    DObj_InitDefaultDuplicates();
    // Clears local client 0's whole row of entities, so ragdoll handles, trees and flags left by
    // an earlier test cannot decide a result here.
    std::memset(static_cast<void*>(g_cgEntities[0]), 0, sizeof(g_cgEntities[0]));
    // Freeing a single entity's models keeps its attachment key, so the fixture frees them all to
    // start with cleared keys.
    CG_FreeAllEntityModels(0);
  }
  void TearDown() override { CG_FreeAllEntityModels(0); }
  // Puts an instance on kPlayer. The two lists run in parallel and must be equally long; a null
  // parent becomes name 0, used for the body the other models hang on. The entry's other fields
  // stay zero.
  static DObj* Player(const std::vector<XModel*>& models, const std::vector<const char*>& parents) {
    std::vector<DObjModelEntry> entries(models.size());
    for (size_t i = 0; i < models.size(); i++) {
      std::memset(static_cast<void*>(&entries[i]), 0, sizeof(entries[i]));
      entries[i].model = models[i];
      entries[i].parentBoneName = parents[i] ? SL_GetString(parents[i], 0) : 0;
    }
    return Com_ClientDObjCreate(entries.data(), static_cast<int>(entries.size()), nullptr, kPlayer);
  }
  // Keeps the order of the models inside the instance. A null instance gives an empty list, so a
  // missing body fails the comparison instead of crashing the test.
  static std::vector<std::string> Names(const DObj* obj) {
    std::vector<std::string> out;
    for (int m = 0; obj && m < DObj_GetNumModels(obj); m++) out.push_back(DObj_GetModel(obj, m)->name);
    return out;
  }
};

TEST_F(EntityModelTest, ACorpseLeavesTheShieldAndBombOnTheBackBehind) {
  // The body has to own the bones that the other four models name as their parents.
  XModel* body = TestBuildModel({"body_mp", {"tag_origin", "j_spine4", "tag_shield_back"}});
  XModel* head = TestBuildModel({"head_mp", {"j_head"}});
  XModel* shield = TestBuildModel({"weapon_riot_shield_mp", {"tag_origin"}});
  XModel* bomb = TestBuildModel({"prop_suitcase_bomb", {"tag_origin"}});
  // It parts from the shield's name only at the eighteenth character, "_" against "d". A
  // comparison stopping after 17 would wrongly leave it behind.
  XModel* shieldLike = TestBuildModel({"weapon_riot_shiel_x", {"tag_origin"}});  // 17 matching characters
  Player({body, head, shield, bomb, shieldLike}, {nullptr, "j_spine4", "tag_shield_back", "j_spine4", "j_spine4"});
  // No fallback is needed while the player has an instance to copy from.
  const DObj* corpse = CG_CreateCorpseModel(0, kCorpse, kPlayer, nullptr);
  ASSERT_NE(corpse, nullptr);
  EXPECT_EQ(Names(corpse), (std::vector<std::string>{"body_mp", "head_mp", "weapon_riot_shiel_x"}));
  EXPECT_TRUE(CG_CorpseKeyMatches(0, kCorpse, kPlayer));
  // Asked again for the same source: the same instance.
  EXPECT_EQ(CG_CreateCorpseModel(0, kCorpse, kPlayer, nullptr), corpse);
  // A different source builds it again.
  Com_ClientDObjFree(kPlayer);
  XModel* fallback = TestBuildModel({"corpse_default", {"tag_origin"}});
  // kPlayer + 1 has no instance, so the models come from the fallback alone.
  const DObj* rebuilt = CG_CreateCorpseModel(0, kCorpse, kPlayer + 1, fallback);
  EXPECT_EQ(Names(rebuilt), (std::vector<std::string>{"corpse_default"}));
  // The key now names kPlayer + 1, so the former source must no longer match.
  EXPECT_FALSE(CG_CorpseKeyMatches(0, kCorpse, kPlayer));
}

// Two ways to end without a body: entity 60 has a model but no preset, entity 61 has no instance.
// Both start with physicsBody 0, so -1 can only come from the call.
TEST_F(EntityModelTest, AModelWithoutAPhysicsPresetMarksItsBodyFailed) {
  XModel* crate = TestBuildModel({"crate_no_preset", {"tag_origin"}});
  DObjModelEntry entry{};
  entry.model = crate;
  Com_ClientDObjCreate(&entry, 1, nullptr, 60);
  ClientEntity* ce = CG_GetClientEntity(0, 60);
  ce->currentState.number = 60;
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
  // Only bit 32 is set in this key, so a comparison cut to 32 bits would take it for 0 and the
  // check against 0 below would fail.
  CG_SetModelKeys(0, 10, 7, 0x100000000ull);
  EXPECT_TRUE(CG_ModelKeysMatch(0, 10, 7, 0x100000000ull));
  EXPECT_FALSE(CG_ModelKeysMatch(0, 10, 7, 0));
  EXPECT_FALSE(CG_CorpseKeyMatches(0, 10, 4)) << "setting the model keys forgets the corpse key";
  CG_SetAttachmentKey(0, 10, 9);
  CG_FreeEntityModel(0, 10);
  EXPECT_FALSE(CG_ModelKeysMatch(0, 10, 7, 0x100000000ull));
  EXPECT_TRUE(CG_AttachmentKeyMatches(0, 10, 9)) << "only freeing them all clears the attachment key";
  CG_FreeAllEntityModels(0);
  EXPECT_TRUE(CG_AttachmentKeyMatches(0, 10, 0));
  // One past the last entity number: the answer is no, even for keys of zero.
  EXPECT_FALSE(CG_ModelKeysMatch(0, CG_MAX_ENTITIES, 0, 0));
}

// A corpse slot's entity with the dead player's models.
class CorpseDrawTest : public EntityModelTest {
 protected:
  // The base set-up goes first because it frees every instance, and Player must run before the
  // corpse is created, since the corpse takes its models from the player's instance.
  void SetUp() override {
    EntityModelTest::SetUp();
    q7test::BeginEmptyScene();
    XModel* body = TestBuildModel({"corpse_body_mp", {"tag_origin", "j_spine4"}});
    XModel* head = TestBuildModel({"corpse_head_mp", {"j_head"}});
    Player({body, head}, {nullptr, "j_spine4"});
    corpse_ = CG_GetClientEntity(0, kCorpse);
    corpse_->currentState.number = kCorpse;
    corpse_->currentState.eType = ET_CORPSE;
    corpse_->currentState.clientNum = kPlayer;
    // A height other than zero shows that the stance offset is added to the entity's origin and
    // does not replace it.
    corpse_->lerpOrigin[2] = 100.0f;
    ASSERT_NE(CG_CreateCorpseModel(0, kCorpse, kPlayer, nullptr), nullptr);
    *CG_GetCorpseFade(0, kCorpse) = CgCorpseFade{0, 0, 1.0f, 1.0f};  // fully shown, no fade running
  }
  void TearDown() override {
    R_ClearScene();
    EntityModelTest::TearDown();
  }
  // The corpse's entry in the scene, null when it was not added.
  static const GfxSceneDObj* Drawn() {
    const GfxSceneLists* lists = R_GetSceneLists();
    for (uint32_t i = 0; i < lists->dobjCount; i++) {
      // The entry is recognised by the instance now on the slot, so this has to be asked after the
      // draw and before the next rebuild.
      if (lists->dobjs[i].dobj == Com_GetClientDObj(kCorpse)) return &lists->dobjs[i];
    }
    return nullptr;
  }
  // The clock is set before drawing because the fade is worked out from it. The scene is emptied
  // each time, so Drawn cannot find an entry from an earlier step.
  void Draw(int32_t now) {
    cgameGlob[0].time = now;
    q7test::BeginEmptyScene();
    CG_DrawCorpse(0, corpse_);
  }
  ClientEntity* corpse_ = nullptr;
};

TEST_F(CorpseDrawTest, TheCorpseIsRaisedByItsStanceAndHiddenByItsFlag) {
  struct Case {
    const char* what;
    int32_t eFlags;
    bool drawn;
    float height;  // above the entity's origin
  };
  const Case cases[] = {{"standing", 0, true, 32.0f},
                        {"crouched", CG_EF_CORPSE_CROUCHED, true, 20.0f},
                        {"prone", CG_EF_CORPSE_PRONE, true, 12.0f},
                        {"prone wins over crouched", CG_EF_CORPSE_PRONE | CG_EF_CORPSE_CROUCHED, true, 12.0f},
                        {"hidden", CG_EF_CORPSE_HIDDEN, false, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The flags are replaced, not added to, so no stance carries over from the case before.
    corpse_->currentState.eFlags = c.eFlags;
    Draw(1000);
    const GfxSceneDObj* drawn = Drawn();
    // Stops on a mismatch either way, so the null check after it only skips the case that is meant
    // to be hidden.
    ASSERT_EQ(drawn != nullptr, c.drawn);
    if (!drawn) continue;
    // For the crouched corpse this is 100 + 20 = 120.
    EXPECT_FLOAT_EQ(drawn->lightingOrigin[2], 100.0f + c.height);
    // Masked, because other render flags may be set as well.
    EXPECT_EQ(drawn->renderFlags & CG_CORPSE_DRAW_FLAG, CG_CORPSE_DRAW_FLAG);
    EXPECT_EQ(corpse_->pose.scene.alphaByte, 255);
  }
}

// The fade counts from the last frame drawn with the flag, here 3000, and ends at 6000. At 4500
// half is left: 0.5 * 255 = 127.5, cut to 127. At 5250 a quarter is left: 63.75, cut to 63. The
// steps share one running fade, so their order matters.
TEST_F(CorpseDrawTest, TheFlagHoldsThePlayersAlphaAndItsEndFadesTheBodyOverThreeSeconds) {
  struct Step {
    const char* what;
    int32_t now;
    int32_t eFlags;
    int alpha;
    bool rebuilt = false;  // the instance freed and built again first (the body left the snapshot)
  };
  // An unset flag alone starts no fade; the flag must have been held before. That is why the first
  // step stays at 255.
  const Step steps[] = {{"no flag, no fade", 1000, 0, 255},
                        {"the flag set", 2000, CG_EF_CORPSE_FADE, 255},
                        {"the flag still set a second later", 3000, CG_EF_CORPSE_FADE, 255},
                        {"half way after the flag's last frame", 4500, 0, 127},
                        {"rebuilt while fading", 5250, 0, 63, true},
                        {"three seconds after it", 6000, 0, 0},
                        {"rebuilt after the fade", 9000, 0, 0, true},
                        // The slot's next body starts with the flag set: it shows fully again.
                        {"the flag again", 9100, CG_EF_CORPSE_FADE, 255}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.rebuilt) {
      // Only the instance is replaced. The fade belongs to the slot, so a body that comes back
      // must go on from where it was, 63 at 5250 and still 0 at 9000, and not show up fully again.
      Com_ClientDObjFree(kCorpse);
      ASSERT_NE(CG_CreateCorpseModel(0, kCorpse, kPlayer, nullptr), nullptr);
    }
    corpse_->currentState.eFlags = s.eFlags;
    Draw(s.now);
    EXPECT_EQ(corpse_->pose.scene.alphaByte, s.alpha);
    const GfxSceneDObj* drawn = Drawn();
    // A body faded to alpha 0 is still added to the scene.
    ASSERT_NE(drawn, nullptr);
    // The low byte of the entity word is an index into the special models, checked against their
    // count before it is used.
    const uint32_t special = drawn->entityWord & 0xFF;
    ASSERT_LT(special, R_GetSceneLists()->specialModelCount);
    // For the step at 4500 the top byte holds 127, or 0x7F; the lower 24 bits are not compared.
    EXPECT_EQ(R_GetSceneLists()->specialModels[special].extra >> 24, static_cast<uint32_t>(s.alpha))
        << "the alpha rides in the colour word's top byte";
  }
}

// A player without an instance of its own leaves the body its corpse record names; the corpse
// handler builds it once and keeps it, and builds it again when the record names another body.
TEST_F(EntityModelTest, ACorpseOfAPlayerWithoutAnInstanceTakesTheBodyItsRecordNames) {
  q7test::BeginEmptyScene();
  // No free entries is read as pools not yet set up. Otherwise they are left as they are, with the
  // assets that earlier tests added.
  if (DB_CountFreeXAssetEntries() == 0) DB_InitPools();
  for (const char* name : {"record_body_a", "record_body_b"}) {
    // Added models stay registered after the test, so a name already there is not added a second
    // time.
    if (DB_FindXAssetHeader(ASSET_TYPE_XMODEL, name, 0)) continue;
    XAssetHeader header = TestBuildModel({name, {"tag_origin"}});
    DB_AddXAsset(ASSET_TYPE_XMODEL, &header);
  }
  ClientEntity* ce = CG_GetClientEntity(0, kCorpse);
  ce->currentState.number = kCorpse;
  ce->currentState.eType = ET_CORPSE;
  ce->currentState.clientNum = kPlayer;
  // The corpse slot has a record of its own, separate from the player's. kPlayer has no instance
  // in this test, so this record is the only source of a body.
  CgClientInfo* record = CG_GetCorpseInfo(0, kCorpse);
  ASSERT_NE(record, nullptr);
  std::strcpy(record->bodyModel, "record_body_a");
  record->modelsChanged = 1;
  CG_AddCorpseEntity(0, ce);
  const DObj* first = Com_GetClientDObj(kCorpse);
  EXPECT_EQ(Names(first), (std::vector<std::string>{"record_body_a"}));
  EXPECT_EQ(record->modelsChanged, 0u);
  // The record copied again from its owner, naming the same body: the instance stays.
  record->modelsChanged = 1;
  CG_AddCorpseEntity(0, ce);
  EXPECT_EQ(Com_GetClientDObj(kCorpse), first);
  // Only the name changes and modelsChanged is not raised again: another body name has to be
  // enough for a rebuild.
  std::strcpy(record->bodyModel, "record_body_b");
  CG_AddCorpseEntity(0, ce);
  EXPECT_EQ(Names(Com_GetClientDObj(kCorpse)), (std::vector<std::string>{"record_body_b"}));
  R_ClearScene();
  *record = {};
}

// A client's body from its character record, through the client game's model hooks the shared
// model assembly calls.
class CharacterModelTest : public EntityModelTest {
 protected:
  void SetUp() override {
    EntityModelTest::SetUp();
    if (DB_CountFreeXAssetEntries() == 0) DB_InitPools();
    for (const char* name : {"character_body", "character_head", "character_body_b"}) {
      if (DB_FindXAssetHeader(ASSET_TYPE_XMODEL, name, 0)) continue;
      // All three get the same bones, so the head finds j_head on either body.
      XAssetHeader header = TestBuildModel({name, {"tag_origin", "j_spine4", "j_head"}});
      DB_AddXAsset(ASSET_TYPE_XMODEL, &header);
    }
    // The shared model assembly reaches entities and instances through this context, so it must be
    // filled in and set for the thread before a body is built.
    GameModuleContext* context = CG_GetModuleContext(0);
    context->module = GAME_MODULE_CGAME;
    context->localClient = 0;
    context->entityModel = CG_GetEntityDObjCallback;
    context->createEntityModel = CG_CreateEntityDObj;
    CG_InstallPlayerModelHooks(context);
    BG_SetThreadGameContext(context);
    // Resetting comes before the record is filled in, as it would wipe the names.
    CG_ResetClientInfos(0);
    ce_ = CG_GetClientEntity(0, kPlayer);
    ce_->currentState.number = kPlayer;
    ce_->currentState.eType = ET_PLAYER;
    ce_->currentState.clientNum = kPlayer;
    record_ = CG_GetClientInfo(0, kPlayer);
    record_->characterNum = kPlayer;
    record_->valid = 1;
    std::strcpy(record_->bodyModel, "character_body");
    // Attachments and tags pair up by index: model 0 hangs on tag 0.
    std::strcpy(record_->attachModels[0], "character_head");
    std::strcpy(record_->attachTags[0], "j_head");
    record_->modelsChanged = 1;
  }
  void TearDown() override {
    // Records are reset while the thread's context is still set, and only then is the context
    // taken away.
    CG_ResetClientInfos(0);
    BG_SetThreadGameContext(nullptr);
    EntityModelTest::TearDown();
  }
  ClientEntity* ce_ = nullptr;
  CgClientInfo* record_ = nullptr;
};

// The return value tells whether an instance was built: true for the first call, false for
// unchanged names, true again after the change.
TEST_F(CharacterModelTest, TheRecordsNamesBuildTheBodyWhichIsRebuiltOnlyWhenTheyChange) {
  EXPECT_TRUE(CG_SetupCharacterModel(0, ce_, record_));
  const DObj* first = Com_GetClientDObj(kPlayer);
  EXPECT_EQ(Names(first), (std::vector<std::string>{"character_body", "character_head"}));
  EXPECT_EQ(record_->modelsChanged, 0u) << "the build takes the change";
  // The shared client info has to point at the same instance, or shared code would work on another
  // one.
  EXPECT_EQ(BG_GetClientInfo(kPlayer)->dobj, first);
  // The same names again: nothing is rebuilt.
  EXPECT_FALSE(CG_SetupCharacterModel(0, ce_, record_));
  EXPECT_EQ(Com_GetClientDObj(kPlayer), first);
  // Another body and no head: a new instance of the new names.
  std::strcpy(record_->bodyModel, "character_body_b");
  // An empty name in slot 0 means no attachment; the tag is cleared with it to keep the pair in
  // step.
  record_->attachModels[0][0] = record_->attachTags[0][0] = 0;
  record_->modelsChanged = 1;
  EXPECT_TRUE(CG_SetupCharacterModel(0, ce_, record_));
  EXPECT_EQ(Names(Com_GetClientDObj(kPlayer)), (std::vector<std::string>{"character_body_b"}));
}

// Flipping the weapon-emblem setting asks for the shown bodies again, only inside a game.
TEST_F(CharacterModelTest, AnEmblemRefreshRebuildsTheBodiesOnlyWhileTheClientIsActive) {
  // This first build uses up the change set by the fixture, so a later true can only come from the
  // refresh.
  ASSERT_TRUE(CG_SetupCharacterModel(0, ce_, record_));
  CgClientInfo* absent = CG_GetClientInfo(0, kPlayer + 1);
  // The connection state is a global that the fixture does not reset, so the test restores it.
  const int saved = g_clLocal[0].connectionState;
  const struct {
    // The inactive state comes first, while no rebuild is pending. A refresh that wrongly took
    // effect there would show as a true.
    int state;
    bool rebuilt;
  } cases[] = {{CA_PRIMED, false}, {CA_ACTIVE, true}};
  for (const auto& c : cases) {
    g_clLocal[0].connectionState = c.state;
    CG_RefreshWeaponEmblems(0);
    EXPECT_EQ(CG_SetupCharacterModel(0, ce_, record_), c.rebuilt) << c.state;
    EXPECT_EQ(absent->modelsChanged, 0u) << "a record nobody holds is left alone";
  }
  g_clLocal[0].connectionState = saved;
  EXPECT_EQ(Names(Com_GetClientDObj(kPlayer)), (std::vector<std::string>{"character_body", "character_head"}));
}

// A stowed weapon the scene found standing through a wall leaves the body at its next rebuild and
// comes back once it is clear.
TEST_F(CharacterModelTest, AStowedWeaponInAWallIsLeftOffTheRebuiltBodyUntilItIsClear) {
  XAssetHeader rod = TestBuildModel({"character_stowed_rifle", {"tag_origin"}});
  DB_AddXAsset(ASSET_TYPE_XMODEL, &rod);
  DB_PublishXModelResidency();
  // The definition points at this local array, so the weapon table is cleared again before the
  // test returns.
  XModel* worldModels[2] = {static_cast<XModel*>(rod), static_cast<XModel*>(rod)};
  BG_ClearWeaponTable();
  WeaponBuilder rifle("character_stowed_rifle");
  rifle.Pointer(offsetof(WeaponDef, worldModels), worldModels);
  ce_->flags = CG_CENT_VALID;
  ce_->currentState.typeData[6] = BG_SetupWeaponDef(rifle.def(), nullptr, true);  // the carried weapon
  const std::vector<std::string> carried = {"character_body", "character_head", "character_stowed_rifle"};
  const std::vector<std::string> bare = {"character_body", "character_head"};
  struct Step {
    const char* what;
    uint8_t stowFailed;
    std::vector<std::string> names;
  };
  // One record goes through all three steps, so the last one shows that leaving the weapon off is
  // not permanent.
  const Step steps[] = {
      {"carried on the back", 0, carried},
      {"in a wall: off the body", 1, bare},
      {"clear again: back on it", 0, carried},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    record_->stowFailed = step.stowFailed;
    // Setting stowFailed alone does not ask for a new body, so each step requests the rebuild too.
    BG_GetClientInfo(kPlayer)->rebuildModels = 1;  // as the scene marks it
    CG_UpdatePlayerWeaponModels(0, ce_);
    EXPECT_EQ(Names(Com_GetClientDObj(kPlayer)), step.names);
  }
  BG_ClearWeaponTable();
}

// Each case first builds a good body and then spoils the record, so the check shows that an
// existing body is taken away and not merely that none was made.
TEST_F(CharacterModelTest, NoBodyWithoutAValidRecordOrABodyNameAndNoneAfterTheClientLeft) {
  struct Case {
    const char* what;
    uint32_t valid;
    const char* body;
  } cases[] = {
      {"a record not yet valid", 0, "character_body"},
      {"no body name", 1, ""},
      {"a body no model has", 1, "character_missing_body"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    record_->valid = 1;
    std::strcpy(record_->bodyModel, "character_body");
    record_->modelsChanged = 1;
    ASSERT_TRUE(CG_SetupCharacterModel(0, ce_, record_));
    record_->valid = c.valid;
    std::strcpy(record_->bodyModel, c.body);
    record_->modelsChanged = 1;
    // The result is not checked, because a name no model has may yield either a default body or
    // none.
    CG_SetupCharacterModel(0, ce_, record_);
    const DObj* left = Com_GetClientDObj(kPlayer);
    // A missing model may stand in as the asset's default; it never keeps the old body.
    EXPECT_TRUE(!left || Names(left) != std::vector<std::string>{"character_body"});
    // Without a valid record or a name there is nothing to stand in, so these two cases must leave
    // no instance at all.
    if (c.valid == 0 || !c.body[0]) {
      EXPECT_EQ(left, nullptr);
    }
  }
  // The client leaves: its record goes and its body with it.
  record_->valid = 1;
  std::strcpy(record_->bodyModel, "character_body");
  record_->modelsChanged = 1;
  ASSERT_TRUE(CG_SetupCharacterModel(0, ce_, record_));
  // Clearing the record has to remove the instance and also mark the shared client info as not
  // valid.
  CG_ClearClientInfo(0, nullptr, record_);
  EXPECT_EQ(Com_GetClientDObj(kPlayer), nullptr);
  EXPECT_FALSE(BG_GetClientInfo(kPlayer)->valid);
}

TEST_F(CorpseDrawTest, AKillcamRagdollLeavesTheNormalOneAlone) {
  Ragdoll_RegisterDvars();
  Ragdoll_RegisterCommands();
  Ragdoll_ClearInstances();
  std::ifstream in(std::string(Q7_SOURCE_DIR) + "/content/main/ragdoll_kestrel.cfg");
  // The file's lines run as console commands, so the ragdoll dvars and commands must be registered
  // before this loop.
  for (std::string line; std::getline(in, line);) Cmd_ExecuteString(0, 0, line.c_str());
  // Slot 0 holds the normal ragdoll and slot 1 the killcam's. A made-up handle in slot 0 shows
  // whether the killcam start touches it.
  corpse_->ragdollHandles[0] = 77;  // the normal ragdoll it already has
  KillcamState* killcam = CG_GetKillcamState(0);
  killcam->active = 1;
  killcam->kind = 1;
  CG_StartRagdoll(0, corpse_);
  EXPECT_EQ(corpse_->ragdollHandles[0], 77);
  EXPECT_NE(corpse_->ragdollHandles[1], 0);
  EXPECT_TRUE(corpse_->ragdollStarted);
  // The killcam state is shared, so it is put back both for the second half and for later tests.
  killcam->active = 0;
  killcam->kind = CG_KILLCAM_NONE;
  // Outside the killcam the normal handle takes it.
  ClientEntity* other = CG_GetClientEntity(0, kCorpse + 1);
  other->currentState.number = kCorpse + 1;
  other->currentState.eType = ET_CORPSE;
  CG_StartRagdoll(0, other);
  // The same call now fills slot 0 and leaves the killcam's slot empty.
  EXPECT_NE(other->ragdollHandles[0], 0);
  EXPECT_EQ(other->ragdollHandles[1], 0);
  Ragdoll_ClearInstances();
}

// A corpse the player handles turns the quarter of its yaw that faces the player.
TEST_F(CorpseDrawTest, AHandledCorpseTurnsTheQuarterThatFacesThePlayer) {
  PlayerState ps{};
  // The player state counts corpses from the first corpse slot, not by entity number.
  ps.corpseIndex = static_cast<int8_t>(kCorpse - CG_CORPSE_FIRST);
  ps.moveFlags = 0x10000;
  struct Case {
    const char* what;
    float playerX, playerY;
    uint32_t handState;
    float yaw;
  };
  // The yaw moves in steps of 90 from 10 until the corpse's back is the side nearest the player.
  // With the player at (0, -100), direction -90, it becomes 100, whose back points to -80. With
  // the player ahead it becomes 10 + 180 = 190, wrapped to -170. The 10 degrees are never rounded
  // away. Hand state 0 leaves the yaw alone.
  const Case cases[] = {{"player behind it", -100, 0, 14, 10},   {"player to its right", 0, -100, 14, 100},
                        {"player ahead", 100, 5, 14, -170},      {"player to its left", 0, 100, 14, -80},
                        {"not handling it", 0, -100, 0, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The call turns the corpse in place, so each case starts again from 10.
    corpse_->lerpAngles[1] = 10.0f;
    ps.origin[0] = c.playerX;
    ps.origin[1] = c.playerY;
    ps.hands[0].weaponState = c.handState;
    CG_SyncCorpseToViewAnim(0, &ps);
    EXPECT_NEAR(corpse_->lerpAngles[1], c.yaw, 1e-3f);
  }
}

TEST_F(EntityModelTest, DetachingDropsAScriptTreeButKeepsTheEntitysOwn) {
  XModel* crate = TestBuildModel({"mover_crate", {"tag_origin"}});
  XAnimTree* scripted = XAnim_CreateSimpleTree1FromAsset(TestBuildAnim({"mover_anim", 1.0f}));
  ASSERT_NE(scripted, nullptr);
  DObjModelEntry entry{};
  entry.model = crate;
  DObj* obj = Com_ClientDObjCreate(&entry, 1, scripted, 70);
  ClientEntity* mover = CG_GetClientEntity(0, 70);
  mover->currentState.number = 70;
  mover->currentState.eType = ET_SCRIPTMOVER;
  // The entity's own tree pointer is still null here, so the tree on the instance counts as a
  // script's and comes off.
  CG_DetachScriptTree(0, 70);
  EXPECT_EQ(obj->tree, nullptr);
  // Not an item or script mover: nothing is detached.
  XAnimTree* own = XAnim_CreateSimpleTree1FromAsset(TestBuildAnim({"mover_anim2", 1.0f}));
  DObj_SetTree(obj, own);
  mover->currentState.eType = ET_GENERAL;
  CG_DetachScriptTree(0, 70);
  EXPECT_EQ(obj->tree, own);
  // The entity's own script tree is detached but not freed.
  mover->currentState.eType = ET_SCRIPTMOVER;
  // Ownership is told by the pointer: the entity now holds the same tree as its instance, so the
  // detach may only unlink it.
  mover->tree = own;
  CG_DetachScriptTree(0, 70);
  EXPECT_EQ(obj->tree, nullptr);
  EXPECT_EQ(mover->tree, own);
  // The entity lets go of the tree before it is freed, so no pointer to freed memory stays behind.
  mover->tree = nullptr;
  XAnim_FreeSimpleTree1(own);
  CG_FreeEntityModel(0, 70);
  EXPECT_EQ(Com_GetClientDObj(70), nullptr);
}

// Shutdown detaches the script trees of every item and script mover, in a snapshot or not.
TEST_F(EntityModelTest, DetachingEveryEntitysTreesReachesOnlyItemsAndScriptMovers) {
  struct Case {
    int entity;
    uint8_t eType;
    bool detached;
  };
  // No entity here is in a snapshot, and 2045 shows that the walk also reaches high numbers. The
  // general entity shows that the type decides.
  const Case cases[] = {{71, ET_SCRIPTMOVER, true}, {72, ET_ITEM, true}, {73, ET_GENERAL, false}, {2045, ET_ITEM, true}};
  XModel* crate = TestBuildModel({"mover_crate_all", {"tag_origin"}});
  DObj* objs[std::size(cases)];
  XAnimTree* trees[std::size(cases)];
  for (size_t i = 0; i < std::size(cases); i++) {
    const Case& c = cases[i];
    // Each entity gets a tree of its own, so the pointer check below cannot be met by another
    // entity's tree.
    trees[i] = XAnim_CreateSimpleTree1FromAsset(TestBuildAnim({"mover_anim_all", 1.0f}));
    ASSERT_NE(trees[i], nullptr);
    DObjModelEntry entry{};
    entry.model = crate;
    objs[i] = Com_ClientDObjCreate(&entry, 1, trees[i], c.entity);
    ASSERT_NE(objs[i], nullptr);
    ClientEntity* ce = CG_GetClientEntity(0, c.entity);
    ce->currentState.number = c.entity;
    ce->currentState.eType = c.eType;
  }
  CG_DetachEntityAnimTrees(0);
  for (size_t i = 0; i < std::size(cases); i++) {
    EXPECT_EQ(objs[i]->tree, cases[i].detached ? nullptr : trees[i]) << cases[i].entity;
    // The general entity keeps its tree, so the test takes it off the instance first and then
    // frees it.
    if (!cases[i].detached) {
      DObj_SetTree(objs[i], nullptr);
      XAnim_FreeSimpleTree1(trees[i]);
    }
    CG_GetClientEntity(0, cases[i].entity)->currentState.eType = ET_GENERAL;
  }
}

}  // namespace
