// Client entities into the scene by type: what the renderer's scene lists receive from players,
// general entities, script movers and brush models, the highlight list, the effects of effect
// entities and the entities' looping sounds, the model instance an entity keeps or replaces, and
// the turret-mounted pose's sector choice and its errors.

#include "cgame/entities/cg_entity_models.h"
#include "cgame/entities/cg_scene_entities.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "anim/dobj.h"
#include "anim/skel_test_support.h"
#include "anim/xanim.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_trajectory.h"
#include "cg_entity_fixture.h"
#include "cg_posed_entity_fixture.h"
#include "cg_sound_fixture.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_configstrings.h"
#include "cgame/cg_frame_systems.h"
#include "cgame/cg_helpers.h"
#include "cgame/cg_main.h"
#include "cgame/cg_media.h"
#include "cgame/cg_scene_lists.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/entities/cg_helicopter_anims.h"
#include "cgame/entities/cg_player_anim.h"
#include "cgame/entities/cg_sound_helpers.h"
#include "cgame/killcam/cg_killcam.h"
#include "cgame/view/cg_view_effects.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "database/db_registry.h"
#include "fx/fx_spawn.h"
#include "fx/fx_system.h"
#include "net/net_const_strings.h"
#include "render/draw/r_ground_disturbance.h"
#include "render/frontend/r_dlight.h"
#include "render/frontend/r_primary_lights.h"
#include "render/frontend/r_scene_ents.h"
#include "sound/snd_request.h"
#include "sound/snd_voice.h"
#include "sound/snd_voice_control.h"
#include "support/expect_error.h"

namespace {

// Sends client entities through CG_AddClientEntity and its helpers and checks what comes out:
// entries in the renderer's scene lists, requests and commands queued in the effect system, voices
// in the sound system. Three fixtures share EntityPassFixture, whose Add, Cent and ClientObj set
// up an entity's states and model instance. Level models, brush models, media, lights and constant
// strings are globals that a test fills and must empty again. Cases in a loop start from a cleared
// scene or stop what the previous case started, because instances, voices and queued effects
// outlive a single call.
class SceneEntityTest : public AnimTest, protected q7test::EntityPassFixture {
 protected:
  // Brush model 2 is the one given a surface, and the script mover test draws that one. The
  // renderer is handed the fixture's own array, so TearDown has to take the pointer back before
  // the fixture is destroyed.
  void SetUp() override {
    AnimTest::SetUp();
    q7test::BeginEmptyScene();
    brushes_[2].surfaceCount = 1;
    R_SetWorldBrushModels(brushes_, 4);
  }
  void TearDown() override {
    R_SetWorldBrushModels(nullptr, 0);
    R_ClearScene();
    AnimTest::TearDown();
  }
  // Adds up the three lists an entity can land in, so a test for "nothing drawn" doesn't depend on
  // which list the entity's type would have used.
  static uint32_t SceneEntries() {
    const GfxSceneLists* lists = R_GetSceneLists();
    return lists->dobjCount + lists->modelCount + lists->brushCount;
  }
  GfxBrushModel brushes_[4] = {};
};

// The entity has an instance in each case, so the flag alone decides. The first case, without
// flags, proves that the setup does draw and that the two zeros mean something.
TEST_F(SceneEntityTest, APlayerWithTheNoAnimationFlagIsNeitherAnimatedNorDrawn) {
  struct Case {
    int32_t flags;
    uint32_t entries;
  };
  for (const Case c : {Case{0, 1}, Case{CG_EF_NO_ANIMATION, 0}, Case{CG_EF_NODRAW, 0}}) {
    R_ClearScene();
    R_BeginScene(0);
    Add(4, ET_PLAYER).Flags(c.flags);
    ClientObj(nullptr, 4);
    CG_AddClientEntity(0, &Cent(4));
    EXPECT_EQ(SceneEntries(), c.entries) << "flags " << c.flags;
    // The instance is freed inside the loop so that the next case builds its own for the same
    // entity number.
    Com_ClientDObjFree(4);
    clientEnts_.clear();
  }
}

// The local player's own model: drawn here at the predicted place when no snapshot entity stands
// for it (the entity pass draws one that does), and drawn while a remote camera held the view.
TEST_F(SceneEntityTest, TheOwnModelIsDrawnOnceWhetherTheSnapshotHoldsItsEntityOrNot) {
  struct Case {
    const char* name;
    bool inSnapshot;
    uint32_t drawn;
  };
  for (const Case c : {Case{"the player's own entity, which the snapshot leaves out", false, 1},
                       Case{"a followed player the snapshot holds", true, 0}}) {
    R_ClearScene();
    R_BeginScene(0);
    ps_->clientNum = 6;
    ClientObj(nullptr, 6);
    ClientEntity& own = Cent(6);
    own.currentState.number = 6;
    // The valid flag stands for the snapshot holding the entity. With it set,
    // CG_AddPlayerModelToScene must add nothing, or the model would be drawn twice, once here and
    // once by the entity pass.
    own.flags = c.inSnapshot ? CG_CENT_VALID : 0;
    const float at[3] = {40.0f, 50.0f, 60.0f};
    memcpy(own.lerpOrigin, at, sizeof(at));
    CG_AddPlayerModelToScene(0);
    const GfxSceneLists* lists = R_GetSceneLists();
    ASSERT_EQ(SceneEntries(), c.drawn) << c.name;
    if (c.drawn) {
      ASSERT_EQ(lists->modelCount, 1u) << c.name;
      EXPECT_EQ(lists->models[0].dobj, Com_GetClientDObj(6)) << c.name;
      EXPECT_FLOAT_EQ(own.pose.scene.origin[0], 40.0f) << c.name << ": posed at the predicted place";
      // The light is taken 32 units above the entity's origin: 60 + 32 = 92.
      EXPECT_FLOAT_EQ(lists->models[0].lightingOrigin[2], 92.0f) << c.name << ": lit above a standing player";
    }
    Com_ClientDObjFree(6);
    clientEnts_.clear();
  }
  CgActiveFrameState* frame = CG_GetActiveFrameState(0);
  // Set first and then cleared, so the second pass shows that the visibility follows the view on
  // each update and doesn't stick once it has been on.
  for (const uint8_t remote : {1, 0}) {
    frame->specialView = remote;
    CG_UpdateOwnBodyVisibility(0);
    EXPECT_EQ(frame->ownBodyVisible, remote) << "a remote camera's view shows the player's own body";
  }
}

TEST_F(SceneEntityTest, AGeneralEntityShowsItsLevelModelUnlessHidden) {
  // The accessor gives a read-only view of the level's data; the cast lets the test put models in
  // its table. That table outlives the test, so both slots are nulled at the end.
  ClientGameStatic* level = const_cast<ClientGameStatic*>(CG_GetStatic());
  level->models[3] = BuildChainModel({"q7_general_crate", "crate", 2});
  // The last slot is filled too, so the pair CG_MAX_LEVEL_MODELS - 1 and CG_MAX_LEVEL_MODELS pins
  // the bound exactly: the first is drawn, the second is refused.
  level->models[CG_MAX_LEVEL_MODELS - 1] = level->models[3];
  struct Case {
    const char* name;
    int32_t flags;
    uint32_t model;
    uint32_t drawn;
  };
  const Case cases[] = {
      {"a model of the level", 0, 3, 1},
      {"hidden", CG_EF_NODRAW, 3, 0},
      {"a model slot the level left empty", 0, 4, 0},
      {"a model index past the level's models", 0, 100000, 0},
      {"model index: the level's last slot", 0, CG_MAX_LEVEL_MODELS - 1, 1},
      {"model index: the first past the level's models", 0, CG_MAX_LEVEL_MODELS, 0},
      {"model index: all 24 bits set", 0, 0xFFFFFF, 0},
  };
  for (const Case& c : cases) {
    R_ClearScene();
    R_BeginScene(0);
    auto b = Add(220, ET_GENERAL).At(10.0f, 20.0f, 30.0f).Flags(c.flags);
    // For a general entity this field is the index into the level's models. It comes from the
    // server, so the far values in the table must be turned away before they index anything.
    b.es().esMember14 = c.model;
    const float at[3] = {10.0f, 20.0f, 30.0f};
    memcpy(Cent(220).lerpOrigin, at, sizeof(at));
    CG_AddClientEntity(0, &Cent(220));
    const GfxSceneLists* lists = R_GetSceneLists();
    ASSERT_EQ(lists->modelCount, c.drawn) << c.name;
    if (c.drawn) {
      EXPECT_EQ(lists->models[0].dobj, Com_GetClientDObj(220)) << c.name;
      EXPECT_FLOAT_EQ(lists->models[0].lightingOrigin[0], 10.0f) << "lit at the model's centre in the world";
    }
    // Without this, a case that should draw nothing would begin with the instance the previous
    // case left on entity 220.
    Com_ClientDObjFree(220);
    clientEnts_.clear();
  }
  level->models[3] = nullptr;
  level->models[CG_MAX_LEVEL_MODELS - 1] = nullptr;
}

// Entity flags and render flags use different bits: 0x400 passes through, 0x10000000 becomes
// 0x800, and 0x8000000 becomes 0x8000. A flicker that is vanishing or running also gives 0x8000,
// and with the flag set as well the bit simply stays set.
TEST_F(SceneEntityTest, AGeneralEntitysRenderFlagsFollowItsEntityFlagsAndFlicker) {
  ClientGameStatic* level = const_cast<ClientGameStatic*>(CG_GetStatic());
  level->models[3] = BuildChainModel({"q7_general_crate", "crate", 2});
  level->models[CG_MAX_LEVEL_MODELS - 1] = level->models[3];
  struct Case {
    const char* name;
    int32_t flags;
    uint32_t flicker;
    uint32_t renderFlags;
  };
  const Case cases[] = {
      {"no flags", 0, 0, 0},
      {"the shadow bit is kept", 0x400, 0, 0x400},
      {"bit 28 asks for motion blur", 0x10000000, 0, 0x800},
      {"bit 27 draws after the resolve", 0x8000000, 0, 0x8000},
      {"a vanishing flicker draws after the resolve", 0, CG_FLICKER_VANISHING, 0x8000},
      {"a running flicker draws after the resolve", 0, CG_FLICKER_RUNNING, 0x8000},
      {"other entity flags give none", CG_EF_HIGHLIGHT | CG_EF_CROUCHING, 0, 0},
      {"all together", 0x400 | 0x10000000 | 0x8000000, CG_FLICKER_RUNNING, 0x400 | 0x800 | 0x8000},
  };
  for (const Case& c : cases) {
    R_ClearScene();
    R_BeginScene(0);
    auto b = Add(220, ET_GENERAL).Flags(c.flags);
    b.es().esMember14 = 3;
    Cent(220).flickerState = c.flicker;
    CG_AddClientEntity(0, &Cent(220));
    const GfxSceneLists* lists = R_GetSceneLists();
    ASSERT_EQ(lists->modelCount, 1u) << c.name;
    // The renderer then applies its own motion-blur setting to bit 0x800.
    EXPECT_EQ(lists->models[0].renderFlags, R_AdjustObjectMotionBlurFlag(c.renderFlags)) << c.name;
    // Asks for the flags directly, before the renderer's adjustment, so the mapping is checked
    // whatever the motion-blur setting is.
    EXPECT_EQ(CG_GetEntityLightingFlags(0, &Cent(220), Com_GetClientDObj(220), c.flags), c.renderFlags) << c.name;
    Com_ClientDObjFree(220);
    clientEnts_.clear();
  }
  level->models[3] = nullptr;
}

// The mover is drawn and highlighted by a whole entity pass, not by a single call, because the
// pass is what empties the list. After the flag is cleared, a second pass must leave none of the
// entries added by hand.
TEST_F(SceneEntityTest, HighlightedEntitiesFillAListOf96ThatEachPassStartsEmpty) {
  ClientGameStatic* level = const_cast<ClientGameStatic*>(CG_GetStatic());
  level->models[3] = BuildChainModel({"q7_highlight_crate", "crate", 2});
  auto mover = Add(240, ET_SCRIPTMOVER).Flags(CG_EF_HIGHLIGHT);
  mover.es().esMember14 = 3;
  Frame();
  int count = 0;
  const int* list = CG_GetHighlightList(0, &count);
  ASSERT_EQ(count, 1) << "a drawn mover with the highlight flag";
  EXPECT_EQ(list[0], 240);
  // Goes well past the list's capacity, on top of the mover already in it. The count must stop at
  // CG_HIGHLIGHT_LIST_SIZE.
  for (int i = 0; i < 200; i++) CG_AddToHighlightList(0, i);
  CG_GetHighlightList(0, &count);
  EXPECT_EQ(count, CG_HIGHLIGHT_LIST_SIZE) << "a full list takes no more";
  mover.Flags(0);
  Frame();
  CG_GetHighlightList(0, &count);
  EXPECT_EQ(count, 0);
  Com_ClientDObjFree(240);
  level->models[3] = nullptr;
}

TEST_F(SceneEntityTest, AScriptMoverWithoutAnInstanceDrawsItsBrushModelOnlyWhenItIsOne) {
  struct Case {
    const char* name;
    int32_t solid;
    uint32_t brushes;
  };
  for (const Case c : {Case{"brush model", 0xFFFFFF, 1}, Case{"a model the level lacks", 0, 0}}) {
    R_ClearScene();
    R_BeginScene(0);
    auto b = Add(200, ET_SCRIPTMOVER).At(5.0f, 0.0f, 0.0f);
    // The value 0xFFFFFF in this field marks the entity as a brush model, and esMember14 is then
    // an index into the world's brush models. With 0, the same index 2 is looked up among the
    // level's models, where this test has put nothing.
    b.es().esMember13 = c.solid;
    b.es().esMember14 = 2;
    CG_AddClientEntity(0, &Cent(200));
    EXPECT_EQ(R_GetSceneLists()->brushCount, c.brushes) << c.name;
    EXPECT_EQ(R_GetSceneLists()->dobjCount + R_GetSceneLists()->modelCount, 0u) << c.name;
  }
}

// Each index here arrives from the server and is used on a table of fixed size. An index outside
// its table must skip the step: no scene entry, no instance, no effect and no error.
TEST_F(SceneEntityTest, IndicesFromTheServerOutsideTheirTablesSkipTheStep) {
  struct Case {
    const char* name;
    uint8_t type;
    int32_t solid;
    uint32_t index;
    uint32_t typeWords[3];
  };
  const Case cases[] = {
      {"model index past the level's models", ET_SCRIPTMOVER, 0, 5000, {}},
      {"brush index past the world's brush models", ET_SCRIPTMOVER, 0xFFFFFF, 999, {}},
      {"light index past the world's lights", ET_PRIMARY_LIGHT, 0, 70000, {}},
      {"turret model past the level's models", ET_TURRET, 0, 1u << 30, {}},
  };
  for (const Case& c : cases) {
    R_ClearScene();
    R_BeginScene(0);
    auto b = Add(210, c.type);
    b.es().esMember13 = c.solid;
    b.es().esMember14 = c.index;
    CG_AddClientEntity(0, &Cent(210));
    EXPECT_EQ(SceneEntries(), 0u) << c.name;
    EXPECT_EQ(Com_GetClientDObj(210), nullptr) << c.name;
  }
  // Effects: an index past the effect list, a parent past the entities, a bone past the model
  // start nothing and leave the entity's bolt bone; the same words in range start the effect.
  EffectDef spark{};
  spark.name = "q7_fx_guard_spark";
  q7test::NameTestLevelEffect(&spark, {3});
  FX_InitSystem(0);
  EffectSystem* sys = FX_GetSystem(0);
  // The parent needs an instance, since the bone number is checked against its bones. The parent
  // travels as number + 1, so 212 in the words below means entity 211, and 0 means no parent.
  ClientObj(nullptr, 211);
  Add(211, ET_GENERAL);
  const struct {
    const char* name;
    uint32_t words[3];  // effect, parent + 1, bone byte
    bool started;
  } fx[] = {
      {"effect past the list", {600, 0, 0}, false},
      {"parent past the entities", {3, 5000, 1}, false},
      {"bone past the parent's model", {3, 212, 200}, false},
      {"all in range", {3, 212, 1}, true},
  };
  for (const auto& c : fx) {
    // Empties the pending list, so that a head of 0 or more after the call can only come from this
    // case.
    FX_FlushPendingRequests(sys);
    auto e = Add(212, ET_FX).TypeWord(CG_FX_EFFECT_WORD, c.words[0]).TypeWord(CG_FX_PARENT_WORD, c.words[1]);
    e.TypeWord(CG_FX_BONE_WORD, c.words[2]);
    // A marker value: if it is still 77 afterwards, the call didn't write the bolt bone.
    Cent(212).boltBone = 77;
    CG_PlayEntityEffect(0, 0, &Cent(212), 0, 0);
    EXPECT_EQ(sys->pendingHead->load() >= 0, c.started) << c.name;
    EXPECT_EQ(Cent(212).boltBone, 77) << c.name << ": no bolt bone is set for a parent that is no character";
  }
  FX_ShutdownSystem(0);
  q7test::ForgetTestLevelEffects();
}

// An FX entity's effect reaches the effect system: bolted to its parent's bone, or at its own
// place; an effect the level never named starts nothing.
TEST_F(SceneEntityTest, AnEffectEntityStartsItsEffectOnItsParentOrAtItsPlace) {
  EffectDef spark{};
  spark.name = "q7_fx_entity_spark";
  // The effect names come in the gamestate.
  const EffectDef* registered = q7test::NameTestLevelEffect(&spark, {3, CG_EFFECT_COUNT - 1});
  FX_InitSystem(0);
  EffectSystem* sys = FX_GetSystem(0);
  ClientObj(nullptr, 231);
  Add(231, ET_GENERAL);
  // A player's bones travel as client tag strings: the second names the model's second bone.
  ClientObj(nullptr, 233);
  Add(233, ET_PLAYER);
  NetConstStrings_Reset();
  // For a player parent, the bone byte minus 1 picks one of these strings, and the string is then
  // looked up in the model. Byte 2 gives "j_spine", which is bone 1; byte 1 gives "tag_nothing",
  // which the model doesn't have; byte 3 is past the list.
  static const void* tags[] = {"tag_nothing", "j_spine"};
  static NetConstStringList list = {"ncs_tag_level", NCS_CATEGORY_CLIENT_TAGS, 0, 2, tags};
  ASSERT_TRUE(NetConstStrings_AddList(&list));
  struct Case {
    const char* name;
    // Zero in the parent word means the effect plays at the entity's own place. For a general
    // parent the bone byte is the bone's index plus 1, so 2 means bone 1, and 0x102 means the same
    // because the upper bits are dropped.
    uint32_t effect, parentPlusOne, boneByte;
    bool started, onTag;
  };
  const Case cases[] = {
      {"at its place", 3, 0, 0, true, false},
      {"on the parent's second bone", 3, 232, 2, true, true},
      {"on the bone a player's tag string names", 3, 234, 2, true, true},
      {"a player's tag string its model lacks", 3, 234, 1, false, false},
      {"bone byte - 1: the first past the tag strings", 3, 234, 3, false, false},
      {"an effect the level never named", 4, 0, 0, false, false},
      // What the server sends, field by field: the last slot of a table and the first past it.
      {"effect: the list's last slot", CG_EFFECT_COUNT - 1, 0, 0, true, false},
      {"effect: the first past the list", CG_EFFECT_COUNT, 0, 0, false, false},
      {"effect: all bits set", 0xFFFFFFFFu, 0, 0, false, false},
      {"parent + 1: the world, never a valid entity", 3, CG_MAX_ENTITIES - 1, 2, false, false},
      {"parent + 1: the first past the entities", 3, CG_MAX_ENTITIES, 2, false, false},
      {"parent + 1: all bits set", 3, 0xFFFFFFFFu, 2, false, false},
      {"bone byte - 1: the first past the parent's bones", 3, 232, 3, false, false},
      {"bone byte: 0 names no bone", 3, 232, 0, false, false},
      {"bone byte: 255", 3, 232, 255, false, false},
      {"bone byte: only the low byte counts", 3, 232, 0x102, true, true},
  };
  for (const Case& c : cases) {
    FX_FlushPendingRequests(sys);
    auto e = Add(230, ET_FX).TypeWord(CG_FX_EFFECT_WORD, c.effect).TypeWord(CG_FX_PARENT_WORD, c.parentPlusOne);
    e.TypeWord(CG_FX_BONE_WORD, c.boneByte);
    // A height that tells the two placements apart: an effect without a parent must spawn at z =
    // 12.
    Cent(230).lerpOrigin[2] = 12.0f;
    CG_PlayEntityEffect(0, 900, &Cent(230), 0, 0);
    const int32_t pending = sys->pendingHead->load();
    ASSERT_EQ(pending >= 0, c.started) << c.name;
    // 234 is the player, entity 233. Only for a player does the call record the bone it found, or
    // CG_POSE_NO_BONE when the string leads to none.
    if (c.parentPlusOne == 234) {
      EXPECT_EQ(Cent(230).boltBone, c.started ? 1 : CG_POSE_NO_BONE) << c.name;
    }
    // No request was queued, so the head is negative and must not be used as an index below.
    if (!c.started) continue;
    const FxSpawnRequest& r = sys->requests[pending];
    EXPECT_EQ(r.def, registered) << c.name;
    EXPECT_EQ(r.startTime, 900) << c.name;
    // Spawned at the parent's bone (a tag key of that bone), or at the entity's own place.
    if (c.onTag) {
      EXPECT_EQ(r.tagIndex, 1) << c.name;
    } else {
      EXPECT_FLOAT_EQ(r.spawn.origin[2], 12.0f) << c.name;
    }
  }
  NetConstStrings_Reset();
  FX_ShutdownSystem(0);
  q7test::ForgetTestLevelEffects();
}

// An effect on a player's bone: when the player's body is built again with the bone at another
// index, the effect is moved to it; a body built before the current snapshot is not looked at.
TEST_F(SceneEntityTest, AnEffectOnAPlayersBoneFollowsItWhenTheBodyIsBuiltAgain) {
  EffectDef spark{};
  spark.name = "q7_fx_bone_spark";
  const EffectDef* registered = q7test::NameTestLevelEffect(&spark, {3});
  NetConstStrings_Reset();
  static const void* tags[] = {"tag_nothing", "j_spine"};
  static NetConstStringList list = {"ncs_tag_bone", NCS_CATEGORY_CLIENT_TAGS, 0, 2, tags};
  ASSERT_TRUE(NetConstStrings_AddList(&list));
  PlayerAnimModuleTimes& times = BG_GetPlayerAnimModule(GAME_MODULE_CGAME)->times;
  struct Case {
    const char* name;
    // Compared with the snapshot time: a body built at 4000 is new in this snapshot and its bone
    // is looked up again. One built at 3950 counts as already handled, so the effect keeps its
    // bone even though the model differs.
    int32_t builtAt;  // the body's build time; the snapshot's is 4000
    uint8_t bone;     // where the effect stays
    uint32_t rebolts;
  };
  for (const Case c : {Case{"built again this snapshot", 4000, 2, 1}, Case{"built before it", 3950, 1, 0}}) {
    FX_InitSystem(0);
    EffectSystem* sys = FX_GetSystem(0);
    ClientObj(nullptr, 233);  // "j_spine" is bone 1
    // The client number ties entity 233 to clientInfo[6], where the rebuild time is read from.
    Add(233, ET_PLAYER).es().clientNum = 6;
    Add(230, ET_FX).TypeWord(CG_FX_EFFECT_WORD, 3).TypeWord(CG_FX_PARENT_WORD, 234).TypeWord(CG_FX_BONE_WORD, 2);
    CG_PlayEntityEffect(0, 900, &Cent(230), 0, 0);
    ASSERT_EQ(Cent(230).boltBone, 1) << c.name;
    // The body again, with a bone before the spine.
    Com_ClientDObjFree(233);
    // "j_hip" now sits in front of "j_spine", which moves the spine from bone 1 to bone 2. The
    // effect still holds 1 until CG_UpdateEffectBone runs.
    ClientObj(nullptr, 233, TestBuildModel({"q7_rebuilt_body", {"tag_origin", "j_hip", "j_spine"}}));
    times.animTime = 4000;
    ClientInfo* ci = &BG_GetPlayerAnimModule(GAME_MODULE_CGAME)->clientInfo[6];
    ci->models.rebuildTime = c.builtAt;
    CG_UpdateEffectBone(0, &Cent(230));
    EXPECT_EQ(Cent(230).boltBone, c.bone) << c.name;
    // The effect system is started anew for each case and queues into command set 0, so the count
    // read here covers this case alone.
    ASSERT_EQ(sys->cmdCounts->counts[0][FX_CMDQ_REBOLT], c.rebolts) << c.name;
    if (c.rebolts) {
      const FxCmdRebolt& r = sys->cmdQueues[0].rebolt[0];
      EXPECT_EQ(r.def, registered) << c.name;
      EXPECT_EQ(r.entity, 233u) << c.name;
      EXPECT_EQ(r.oldTag, 1) << c.name;
      EXPECT_EQ(r.newTag, 2) << c.name;
    }
    // Once moved, the same bone asks for nothing more.
    CG_UpdateEffectBone(0, &Cent(230));
    EXPECT_EQ(sys->cmdCounts->counts[0][FX_CMDQ_REBOLT], c.rebolts) << c.name;
    *ci = ClientInfo{};
    Com_ClientDObjFree(233);
    clientEnts_.clear();
    FX_ShutdownSystem(0);
  }
  // Writes through the reference into the shared animation module, which would otherwise carry the
  // time 4000 into later tests.
  times = PlayerAnimModuleTimes{};
  NetConstStrings_Reset();
  q7test::ForgetTestLevelEffects();
}

// Hiding takes three things together: usedEntityNum names this turret, a turret-use flag is set in
// the player's eFlags, and no killcam is running. The last three cases drop one condition each and
// the turret is drawn again.
TEST_F(SceneEntityTest, ATurretTheLocalPlayerUsesIsNotDrawnUnlessTheKillcamShowsIt) {
  ClientGameStatic* level = const_cast<ClientGameStatic*>(CG_GetStatic());
  level->models[5] = BuildChainModel({"q7_scene_turret", "tag_aim", 2});
  struct Case {
    const char* name;
    int usedEntity;
    int32_t playerFlags;  // the local player's entity flags
    bool killcam;
    uint32_t drawn;
  };
  const Case cases[] = {
      {"nobody on it", CG_ENTITY_NONE, 0, false, 1},
      {"the local player on it", 240, 0x800, false, 0},
      {"the local player on it, seen in the killcam", 240, 0x800, true, 1},
      {"the local player names it without using a turret", 240, 0, false, 1},
      {"the local player on another turret", 241, 0x1000, false, 1},
  };
  for (const Case& c : cases) {
    R_ClearScene();
    R_BeginScene(0);
    ps_->usedEntityNum = c.usedEntity;
    ps_->eFlags = c.playerFlags;
    CG_GetKillcamState(0)->active = c.killcam ? 1 : 0;
    // The active flag and the kind are changed together, and both are put back after the loop
    // because the killcam state is global.
    CG_GetKillcamState(0)->kind = c.killcam ? 1u : static_cast<uint32_t>(CG_KILLCAM_NONE);
    Add(240, ET_TURRET).es().esMember14 = 5;
    CG_AddClientEntity(0, &Cent(240));
    EXPECT_EQ(R_GetSceneLists()->dobjCount, c.drawn) << c.name;
  }
  CG_GetKillcamState(0)->active = 0;
  CG_GetKillcamState(0)->kind = CG_KILLCAM_NONE;
  Com_ClientDObjFree(240);
  level->models[5] = nullptr;
}

TEST_F(SceneEntityTest, AnEntityKeepsItsInstanceUntilItsModelOrTypeChanges) {
  FX_InitSystem(0);
  EffectSystem* sys = FX_GetSystem(0);
  // The kills of every effect bolted to the entity that a torn-down instance queues.
  const auto entityKills = [sys]() {
    const uint32_t set = sys->cmdCounts->setIndex & 1;
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < sys->cmdCounts->counts[set][FX_CMDQ_TAG]; i++) {
      const FxCmdStopTag& c = sys->cmdQueues[set].tag[i];
      if (!c.def && (c.tagAndKill & 0x80000000u)) out.push_back(c.entity);
    }
    sys->cmdCounts->counts[set][FX_CMDQ_TAG] = 0;
    return out;
  };
  XModel* a = BuildChainModel({"a", "a", 2});
  XModel* b = BuildChainModel({"b", "b", 3});
  // Starts at -1, which is neither answer, so the checks for 1 and 0 also prove that the call
  // wrote the value.
  int created = -1;
  // The instance is kept as long as both the model and the entity type match what it was built
  // from. A change of either builds a new one, tears down the old and sets the link position so
  // that the entity is linked again.
  DObj* first = CG_SetEntityModel(0, 300, ET_SCRIPTMOVER, a, &created);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(Cent(300).lastLinkedPos[0], CG_RELINK_POSITION) << "a new model always re-links";
  EXPECT_EQ(CG_SetEntityModel(0, 300, ET_SCRIPTMOVER, a, &created), first);
  EXPECT_EQ(created, 0);
  EXPECT_TRUE(entityKills().empty()) << "a kept instance keeps its effects";
  DObj* other = CG_SetEntityModel(0, 300, ET_SCRIPTMOVER, b, &created);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(DObj_GetNumBones(other), 3);
  EXPECT_EQ(entityKills(), std::vector<uint32_t>{300}) << "the old instance's effects go with it";
  FX_ShutdownSystem(0);
  CG_SetEntityModel(0, 300, ET_GENERAL, b, &created);
  EXPECT_EQ(created, 1) << "another type";
  // The keys say what the instance was built from: cleared, the same model is built again.
  CG_SetEntityModel(0, 300, ET_GENERAL, b, &created);
  EXPECT_EQ(created, 0);
  // With the keys at zero the existing instance matches no model or type, so the next call builds
  // it again although the model is the same.
  CG_SetModelKeys(0, 300, 0, 0);
  CG_SetEntityModel(0, 300, ET_GENERAL, b, &created);
  EXPECT_EQ(created, 1) << "cleared keys";
  EXPECT_EQ(CG_SetEntityModel(0, 300, ET_GENERAL, nullptr, &created), nullptr);
  EXPECT_EQ(Com_GetClientDObj(300), nullptr) << "no model: the instance is gone";
}

// A helicopter's instance plays the level's rotor set on a tree of its own, which goes with the
// instance when the model changes or goes.
TEST_F(SceneEntityTest, AHelicoptersTreeComesFromTheLevelsSetAndGoesWithItsInstance) {
  // Has to come first: the trees made below refer to the set that this call prepares.
  CG_InitHelicopterAnims(false);
  XModel* a = BuildChainModel({"heli_a", "heli_a", 2});
  XModel* b = BuildChainModel({"heli_b", "heli_b", 2});
  int created = -1;
  DObj* first = CG_SetEntityModel(0, 310, ET_HELICOPTER, a, &created);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(Cent(310).tree, nullptr);
  EXPECT_EQ(Cent(310).tree->anims, CG_GetHelicopterAnims());
  EXPECT_EQ(first->tree, Cent(310).tree);
  // A new tree may get the old one's address, so the test doesn't compare the two. It checks that
  // the entity and its new instance hold the same tree.
  CG_SetEntityModel(0, 310, ET_HELICOPTER, b, &created);
  EXPECT_EQ(created, 1);
  ASSERT_NE(Cent(310).tree, nullptr);
  EXPECT_EQ(Com_GetClientDObj(310)->tree, Cent(310).tree);
  CG_SetEntityModel(0, 310, ET_GENERAL, b, &created);
  EXPECT_EQ(Cent(310).tree, nullptr) << "another type takes no helicopter tree";
  CG_SetEntityModel(0, 310, ET_HELICOPTER, a, &created);
  // The call before gives the entity a helicopter tree again, so a null tree after this one can
  // only come from the removal.
  CG_SetEntityModel(0, 310, ET_HELICOPTER, nullptr, &created);
  EXPECT_EQ(Cent(310).tree, nullptr) << "no model: the tree is gone with the instance";
}

TEST_F(SceneEntityTest, ATurretSectorComesFromTheYawAndOneSectorIsAlwaysUsed) {
  struct Case {
    float yaw, step;
    int sectors;
    CgTurretSector expected;
  };
  const Case cases[] = {
      {123.0f, 10.0f, 1, {0, 0.0f}},   {-500.0f, 10.0f, 1, {0, 0.0f}}, {0.0f, 10.0f, 5, {2, 0.0f}},
      {15.0f, 10.0f, 5, {3, 0.5f}},    {-25.0f, 10.0f, 5, {0, 0.0f}},  {90.0f, 10.0f, 5, {4, 0.0f}},
      {5.0f, 10.0f, 4, {2, 0.0f}},
  };
  for (const Case& c : cases) {
    const CgTurretSector s = CG_TurretYawSector(c.yaw, c.step, c.sectors);
    EXPECT_EQ(s.sector, c.expected.sector) << c.yaw << " over " << c.sectors;
    EXPECT_FLOAT_EQ(s.fraction, c.expected.fraction) << c.yaw << " over " << c.sectors;
  }
}

TEST_F(SceneEntityTest, ATurretAnimationWithoutChildrenStopsTheGame) {
  // A height level that is a single animation has no yaw sectors.
  XAnimSet* set = NewSet(2);
  XAnim_SetNodeChildren(set, 0, TestString("turret_stand"), 1, 1, 0);
  XAnim_SetLeafAsset(set, 1, TestBuildAnim({"turret_stand_level"}));
  EXPECT_EQ(CG_TurretAnimChildCount(set, 0), 1);
  Q7_EXPECT_COM_ERROR(CG_TurretAnimChildCount(set, 1), ERR_DROP, "Player anim 'turret_stand_level' has no children");
}

// An entity's looping sound plays on at its place, a brush model's at the centre of its bounds;
// the next frame renews the voice rather than starting another.
class EntityLoopSoundTest : public q7test::CgSoundTest, protected q7test::EntityPassFixture {
 protected:
  // The alias list and the configstring must carry the same name, because the entity sends only a
  // number and the name found under it leads to the alias. Brush model 2 gets a centre 40 units
  // up, so that its sound's place differs from its origin.
  void SetUp() override {
    CgSoundTest::SetUp();
    q7test::BeginEmptyScene();
    brushes_[2].centre[2] = 40.0f;
    R_SetWorldBrushModels(brushes_, 4);
    List("q7_loop_hum", &Alias("q7_loop_hum", SND_ALIAS_LOOPING), 1);
    CL_ClearConfigstrings(0);
    Configstrings& cs = g_clConfigstrings[0];
    cs.offsets[CG_CS_SOUND_ALIASES + 9] = cs.dataCount;
    // snprintf returns the length without the closing zero. Adding 1 keeps that zero in the block,
    // so the next string begins after it.
    cs.dataCount += snprintf(cs.text + cs.dataCount, sizeof(cs.text) - cs.dataCount, "q7_loop_hum") + 1;
  }
  void TearDown() override {
    CL_ClearConfigstrings(0);
    R_SetWorldBrushModels(nullptr, 0);
    R_ClearScene();
    CgSoundTest::TearDown();
  }
  // Returns the first voice in use that plays the hum, or null when there is none. The std::string
  // on one side makes this a comparison of text and not of pointers.
  static const SndVoice* Voice() {
    for (const SndVoice& v : g_snd.voices) {
      if (v.state != SND_VOICE_FREE && v.alias && v.alias->name == std::string("q7_loop_hum")) return &v;
    }
    return nullptr;
  }
  GfxBrushModel brushes_[4] = {};
};

TEST_F(EntityLoopSoundTest, ALoopingSoundPlaysOnAtTheEntitysPlace) {
  struct Case {
    const char* name;
    int32_t solid;
    uint32_t brush;
    float z;
  };
  const Case cases[] = {{"a model entity", 0, 0, 8.0f}, {"a brush model", 0xFFFFFF, 2, 48.0f}};
  for (const Case& c : cases) {
    auto e = Add(250, ET_SCRIPTMOVER);
    // The number counts from CG_CS_SOUND_ALIASES, so 9 is the configstring that SetUp wrote.
    e.es().esMember4 = 9;
    e.es().esMember13 = c.solid;
    e.es().esMember14 = c.brush;
    // The model entity sounds at this height, 8. The brush model adds its bounds' centre: 8 + 40 =
    // 48.
    Cent(250).lerpOrigin[2] = 8.0f;
    CG_AddClientEntity(0, &Cent(250));
    // The second call plays the part of the next frame. One voice afterwards shows that the
    // running loop was renewed and not doubled.
    CG_AddClientEntity(0, &Cent(250));
    EXPECT_EQ(Playing("q7_loop_hum"), 1) << c.name;
    ASSERT_NE(Voice(), nullptr) << c.name;
    EXPECT_EQ(Voice()->entityNumber, 250u) << c.name;
    EXPECT_FLOAT_EQ(Voice()->origin[2], c.z) << c.name;
    // The loop would go on into the next case and be renewed there, so it is stopped by its entity
    // and name.
    SND_StopSoundAliasOnEnt(250, "q7_loop_hum");
  }
}

// A sound-blend entity plays its two aliases as one blended voice, the blend interpolated
// between the snapshots; with either alias missing it plays nothing.
TEST_F(EntityLoopSoundTest, ASoundBlendPlaysBothAliasesAtTheInterpolatedBlendOrNothing) {
  List("q7_blend_low", &Alias("q7_blend_low", SND_ALIAS_LOOPING), 1);
  List("q7_blend_high", &Alias("q7_blend_high", SND_ALIAS_LOOPING), 1);
  Configstrings& cs = g_clConfigstrings[0];
  // Both names are appended behind the hum that SetUp stored. Number 12 stays without a text,
  // which the case of an unnamed second index relies on.
  for (const auto& [index, name] : {std::pair{10, "q7_blend_low"}, std::pair{11, "q7_blend_high"}}) {
    cs.offsets[CG_CS_SOUND_ALIASES + index] = cs.dataCount;
    cs.dataCount += snprintf(cs.text + cs.dataCount, sizeof(cs.text) - cs.dataCount, "%s", name) + 1;
  }
  struct Case {
    const char* name;
    uint32_t first, second;  // alias configstring indices
    bool plays;
  };
  const Case cases[] = {
      {"both aliases", 10, 11, true},
      {"no second alias", 10, 0, false},
      {"no first alias", 0, 11, false},
      {"a second index the level never named", 10, 12, false},
      {"a second index past the alias configstrings", 10, 0xFFFF, false},
  };
  const float before = 0.2f, now = 0.6f;
  for (const Case& c : cases) {
    // Both alias numbers share one word, the first in the low 16 bits and the second in the high
    // 16. For 10 and 11 that is 10 + 11 * 65536.
    auto e = Add(251, ET_SOUND_BLEND).At(0.0f, 0.0f, 30.0f).TypeWord(CG_BLEND_SOUND_WORD, c.first | c.second << 16);
    uint32_t bits;
    memcpy(&bits, &before, sizeof(bits));
    e.TypeWord(CG_BLEND_FRACTION_WORD, bits);
    // Written to the current state only, so the previous snapshot keeps 0.2 while the current one
    // says 0.6. Half way between them the blend is 0.2 + 0.4 * 0.5 = 0.4. The float's bits travel
    // in an integer word, hence the memcpy.
    memcpy(&Cent(251).currentState.typeData[CG_BLEND_FRACTION_WORD], &now, sizeof(now));
    Cent(251).lerpOrigin[2] = 30.0f;
    CG_AddClientEntity(0, &Cent(251));
    const SndVoice* voice = nullptr;
    // Looks the voice up by entity and not by name, so a voice started for just one of the two
    // aliases would be found as well.
    for (const SndVoice& v : g_snd.voices) {
      if (v.state != SND_VOICE_FREE && v.entityNumber == 251u) voice = &v;
    }
    ASSERT_EQ(voice != nullptr, c.plays) << c.name;
    if (!voice) continue;
    EXPECT_STREQ(voice->alias->name, "q7_blend_low") << c.name;
    ASSERT_NE(voice->blendAlias, nullptr) << c.name;
    EXPECT_STREQ(voice->blendAlias->name, "q7_blend_high") << c.name;
    EXPECT_FLOAT_EQ(voice->blend, 0.2f + (0.6f - 0.2f) * 0.5f) << c.name;
    EXPECT_FLOAT_EQ(voice->origin[2], 30.0f) << c.name;
    SND_StopSoundAliasOnEnt(251, "q7_blend_low");
  }
}

// What a player entity hands the renderer and the effects beside its model: the thermal beacon
// of a teammate, the ground it stirs and, for the player a spectator watches, its light links.
class ScenePlayerTest : public AnimTest, protected q7test::EntityPassFixture {
 protected:
  static constexpr int kPlayer = 4;
  // The model gives the later tests their numbers: "j_spine4" is bone 1, where the beacon is
  // bolted, and the radius of 30 decides which lights reach the player. The observer and the
  // recorded list are static, so the list is emptied before the test starts.
  void SetUp() override {
    AnimTest::SetUp();
    q7test::BeginEmptyScene();
    FX_InitSystem(0);
    CL_SkeletonFrameBegin();
    CG_ResetClientInfos(0);
    CG_SetEventObserver(Record);
    s_effects().clear();
    beacon_.name = "vfx/unique/thermal_beacon_inverted";
    const_cast<CgMedia*>(CG_GetMedia())->fixedEffects[CG_MEDIA_THERMAL_BEACON] = &beacon_;
    Add(kPlayer, ET_PLAYER).es().clientNum = kPlayer;
    ClientObj(nullptr, kPlayer, TestBuildModel({"q7_scene_player", {"tag_origin", "j_spine4"}, 30.0f}));
  }
  // The media table points at the fixture's own beacon_, so that entry is nulled before the
  // fixture is destroyed. Clearing the beacon can queue a stop command, which is why it comes
  // before FX_ShutdownSystem.
  void TearDown() override {
    const_cast<CgMedia*>(CG_GetMedia())->fixedEffects[CG_MEDIA_THERMAL_BEACON] = nullptr;
    CG_SetEventObserver(nullptr);
    CG_ClearThermalBeacon(0, kPlayer);
    SetThermal(false);
    CG_ResetClientInfos(0);
    FX_ShutdownSystem(0);
    R_ClearScene();
    AnimTest::TearDown();
  }
  // An info has to be valid as well as on the right team; CG_ResetClientInfos in SetUp left none
  // set up.
  static void Team(int clientNum, uint32_t team) {
    CgClientInfo* ci = CG_GetClientInfo(0, clientNum);
    ci->valid = 1;
    ci->team = team;
  }
  // Changes only the thermal bit of the status flags and then has the thermal view worked out
  // again from them.
  void SetThermal(bool on) {
    if (on) ps_->statusFlags |= CG_STATUS_THERMAL_VISION;
    if (!on) ps_->statusFlags &= ~CG_STATUS_THERMAL_VISION;
    CG_UpdateThermalView(0);
  }
  // The stops of effects on tags queued since the last call.
  static std::vector<std::pair<int, uint32_t>> TakeTagStops() {
    EffectSystem* sys = FX_GetSystem(0);
    const uint32_t set = sys->cmdCounts->setIndex & 1;
    std::vector<std::pair<int, uint32_t>> out;
    for (uint32_t i = 0; i < sys->cmdCounts->counts[set][FX_CMDQ_TAG]; i++) {
      const FxCmdStopTag& c = sys->cmdQueues[set].tag[i];
      if (c.def && c.def->name == std::string("vfx/unique/thermal_beacon_inverted")) {
        out.push_back({static_cast<int>(c.entity), c.tagAndKill});
      }
    }
    sys->cmdCounts->counts[set][FX_CMDQ_TAG] = 0;
    return out;
  }
  // Kept as a static because the observer is a plain function and has no fixture object to write
  // to.
  static std::vector<std::string>& s_effects() {
    static std::vector<std::string> effects;
    return effects;
  }
  // Stores effects as "name@entity", so a single comparison covers both what was played and on
  // whom. Outputs of other kinds are dropped.
  static void Record(const CgEventOutput& out) {
    if (out.kind == CG_OUT_EFFECT) s_effects().push_back(std::string(out.name) + "@" + std::to_string(out.entityNum));
  }
  EffectDef beacon_{};
};

TEST_F(ScenePlayerTest, ATeammateSeenThroughThermalCarriesTheBeaconOnItsSpineUntilEitherEnds) {
  const std::string played = "vfx/unique/thermal_beacon_inverted@4";
  const std::pair<int, uint32_t> stopped = {kPlayer, 1};  // j_spine4 is the model's second bone
  struct Step {
    const char* name;
    bool thermal;
    uint32_t team;  // the player's; the local player is on team 1
    int plays;
    int stops;
  };
  // The steps form one sequence and their order counts: whether the beacon is already playing
  // carries over from step to step. Only a change of the combined condition, thermal view and same
  // team, gives a play or a stop.
  const Step steps[] = {
      {"an enemy through thermal", true, 2, 0, 0},
      {"a teammate without thermal", false, 1, 0, 0},
      {"a teammate through thermal starts it", true, 1, 1, 0},
      {"the next frame starts no second one", true, 1, 0, 0},
      {"thermal ends: it stops", false, 1, 0, 1},
      {"thermal again: it starts again", true, 1, 1, 0},
      {"the player changes side: it stops", true, 2, 0, 1},
  };
  Team(0, 1);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    Team(kPlayer, s.team);
    SetThermal(s.thermal);
    s_effects().clear();
    // Throws away what is still queued, so the stops checked below come from this step alone.
    TakeTagStops();
    CG_AddClientEntity(0, &Cent(kPlayer));
    // Builds a vector with s.plays copies of the name. For 0 it is empty, so the comparison also
    // fails if something is played when nothing should be.
    EXPECT_EQ(s_effects(), std::vector<std::string>(s.plays, played));
    EXPECT_EQ(TakeTagStops(), (std::vector<std::pair<int, uint32_t>>(s.stops, stopped)));
  }
  CG_AddClientEntity(0, &Cent(kPlayer));
  TakeTagStops();
  Team(kPlayer, 1);
  SetThermal(true);
  CG_AddClientEntity(0, &Cent(kPlayer));
  ASSERT_EQ(s_effects().size(), 1u);
  // Clearing both queues the stop and forgets that the beacon was on. That is why the next entity
  // call, with the conditions unchanged, plays it again.
  CG_ClearThermalBeacon(0, kPlayer);
  EXPECT_EQ(TakeTagStops(), (std::vector<std::pair<int, uint32_t>>{stopped})) << "a reset player's beacon stops";
  s_effects().clear();
  CG_AddClientEntity(0, &Cent(kPlayer));
  EXPECT_EQ(s_effects(), std::vector<std::string>{played}) << "and starts afresh while the conditions hold";
}

TEST_F(ScenePlayerTest, APlayerStirsTheGroundByItsMoveBetweenTheSnapshotsScaledByTheirInterval) {
  // Standing at the origin in the previous snapshot; now moving 100 units a second along x from
  // the current snapshot's time, so 5 units on at the next one's, 50 ms later.
  ClientEntity& cent = Cent(kPlayer);
  // At the next snapshot's time the player is at 100 * 0.05 = 5 along x. Measured from (0, 2, 0)
  // in the previous snapshot, the move is (5, -2, 0), and scaled by the 0.05 s interval it becomes
  // (0.25, -0.1, 0).
  cent.currentState.pos.trType = TR_LINEAR;
  cent.currentState.pos.trTime = kCurrentTime;
  cent.currentState.pos.trDelta[0] = 100.0f;
  cent.prevState.pos.trBase[1] = 2.0f;
  cent.lerpOrigin[0] = 2.5f;
  CG_AddClientEntity(0, &Cent(kPlayer));
  int count = 0;
  const GfxGroundDisturbance* list = R_GetGroundDisturbances(&count);
  ASSERT_EQ(count, 1);
  EXPECT_FLOAT_EQ(list[0].origin[0], 2.5f) << "at the player's place this frame";
  EXPECT_FLOAT_EQ(list[0].displacement[0], 5.0f * 0.05f);
  EXPECT_FLOAT_EQ(list[0].displacement[1], -2.0f * 0.05f);
  EXPECT_FLOAT_EQ(list[0].displacement[2], 0.0f);
  cent.currentState.eFlags = CG_EF_NODRAW;
  // The scene isn't cleared in between, so the entry of the first call is still listed and the
  // count has to stay at 1.
  CG_AddClientEntity(0, &Cent(kPlayer));
  R_GetGroundDisturbances(&count);
  EXPECT_EQ(count, 1) << "a player not drawn stirs nothing";
  for (int i = 0; i < GFX_MAX_GROUND_DISTURBANCES + 5; i++) R_AddGroundDisturbance(list[0].origin, list[0].origin);
  R_GetGroundDisturbances(&count);
  EXPECT_EQ(count, GFX_MAX_GROUND_DISTURBANCES) << "a full list takes no more";
  R_ClearScene();
  R_GetGroundDisturbances(&count);
  EXPECT_EQ(count, 0) << "each scene starts with none";
}

TEST_F(ScenePlayerTest, ThePlayerASpectatorWatchesHasItsLightLinksRefreshedForItsModelsSphere) {
  // Light 1 is reached only through the model's radius of 30; light 2 is out of reach.
  GfxLight lights[3] = {};
  // The player stands at the origin with a model radius of 30. Light 1 is 70 away with a radius of
  // 50: out of reach of the bare point, but within 50 + 30 = 80. Light 2, at 200, is beyond that
  // sum.
  for (GfxLight& l : lights) l.type = GFX_LIGHT_OMNI;
  lights[1].origin[0] = 70.0f;
  lights[1].radius = 50.0f;
  lights[2].origin[0] = 200.0f;
  lights[2].radius = 50.0f;
  GfxPrimaryLightWorld world{};
  world.lights = lights;
  world.count = 3;
  R_SetPrimaryLightWorld(&world);
  struct Case {
    const char* name;
    uint32_t status;
    // Refreshing needs a spectator bit in the status and a state that stands for this very player.
    // The last two cases each lack one of these.
    int viewed;  // the client the local player's state stands for
    bool linked;
  };
  const Case cases[] = {
      {"followed", 1u << 14, kPlayer, true},
      {"spectated", 1u << 15, kPlayer, true},
      {"a spectator watching someone else", 1u << 14, 7, false},
      {"not spectating", 0, kPlayer, false},
  };
  for (const Case& c : cases) {
    // Links last until the row is cleared, so a link made by an earlier case would hide a missing
    // refresh or spoil a case that expects none.
    R_ClearLightRow(GFX_LIGHT_ROW_ENTITY, kPlayer);
    ps_->statusFlags = c.status;
    ps_->clientNum = c.viewed;
    CG_AddClientEntity(0, &Cent(kPlayer));
    EXPECT_EQ(R_LightRowBit(GFX_LIGHT_ROW_ENTITY, kPlayer, 1), c.linked) << c.name;
    EXPECT_FALSE(R_LightRowBit(GFX_LIGHT_ROW_ENTITY, kPlayer, 2)) << c.name;
  }
  R_ClearLightRow(GFX_LIGHT_ROW_ENTITY, kPlayer);
  // The light world and its lights live on this test's stack, so the renderer must let go of them
  // before the test returns.
  R_SetPrimaryLightWorld(nullptr);
}

}  // namespace
