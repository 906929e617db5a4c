// The client game's start-up and shutdown beside a listen server on a level without level
// files (a server whose world is built in code): the order seen through the observer, what start-up leaves behind, and the
// once-per-level steps skipped by a further start-up until a shutdown.

#include "cgame/cg_main.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include <cstring>

#include "anim/xmodel_types.h"
#include "bgame/bg_callbacks.h"
#include "cg_snapshot_feed.h"
#include "cg_test_process.h"
#include "cgame/art/cg_vision_set.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_server_services.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_posed_entity_fixture.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_view_effects.h"
#include "cgame/weapons/cg_view_model_hits.h"
#include "client/cl_local.h"
#include "core/config/dvar.h"
#include "core/memory/hunk.h"
#include "core/platform/com_frame.h"
#include "database/db_assettypes.h"
#include "database/db_pools.h"
#include "database/db_registry.h"
#include "game/g_entity_link.h"
#include "net/net_const_strings.h"
#include "physics/phys_dobj.h"
#include "physics/phys_world.h"
#include "support/anim_test_assets.h"
#include "support/level_effect_tables.h"

namespace {

std::vector<int> s_steps;
std::vector<const GameModuleContext*> s_threadContexts;  // the thread's shared-rules slot as each step begins

class ClientGameLifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    q7test::RegisterLevelEffectTables(&tables);
    NetConstStrings_Reset();
    CL_ClearConfigstrings(0);
    // As in a listen server's process: the server read the shared tables already.
    Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "", true);
    s_steps.clear();
    s_threadContexts.clear();
    CG_SetLifecycleObserver([](int, int step) {
      s_steps.push_back(step);
      s_threadContexts.push_back(BG_GetThreadGameContext());
    });
  }
  void TearDown() override {
    CG_SetLifecycleObserver(nullptr);
    Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "", false);
  }
  q7test::ClientFeed feed;
  q7test::LevelEffectTables tables;
};

TEST_F(ClientGameLifecycleTest, StartUpAndShutdownRunTheirStepsInOrder) {
  CG_InitClientGame(0, 40, 17, 3);
  ASSERT_FALSE(s_steps.empty());
  for (size_t i = 1; i < s_steps.size(); i++) EXPECT_LT(s_steps[i - 1], s_steps[i]) << "step " << s_steps[i];
  EXPECT_GE(s_steps.front(), 1);
  EXPECT_LE(s_steps.back(), 53);
  s_steps.clear();
  CG_ShutdownClientGame(0);
  ASSERT_FALSE(s_steps.empty());
  for (size_t i = 1; i < s_steps.size(); i++) EXPECT_LT(s_steps[i - 1], s_steps[i]) << "step " << s_steps[i];
  EXPECT_GE(s_steps.front(), 101);
  EXPECT_LE(s_steps.back(), 113);
}

// What each step leaves behind, recorded as every step begins: each effect shows first at the
// step after its own and stays (the shared-rules slot until step 50 lets it go). An effect done
// a step early, late or not at all shows in the record.
struct LifecycleProbe {
  const char* name;
  int madeBy;      // the step whose work it is
  int undoneBy;    // the step that ends it, or 0
  bool (*holds)();
};

struct StepRecord {
  int step;
  uint32_t held;  // one bit per probe
};

const LifecycleProbe* s_probes;
int s_probeCount;
std::vector<StepRecord> s_records;

void RecordProbes(int step) {
  uint32_t held = 0;
  for (int i = 0; i < s_probeCount; i++) held |= s_probes[i].holds() ? 1u << i : 0u;
  s_records.push_back({step, held});
}

void ExpectProbesInOrder(const LifecycleProbe* probes, int count) {
  ASSERT_FALSE(s_records.empty());
  for (const StepRecord& r : s_records) {
    for (int i = 0; i < count; i++) {
      const bool expected = r.step > probes[i].madeBy && (!probes[i].undoneBy || r.step <= probes[i].undoneBy);
      EXPECT_EQ((r.held >> i) & 1u, expected ? 1u : 0u) << probes[i].name << " as step " << r.step << " begins";
    }
  }
}

const GameModuleContext* s_expectedContext;

TEST_F(ClientGameLifecycleTest, EachStepLeavesItsWorkForTheStepsAfterIt) {
  if (DB_CountFreeXAssetEntries() == 0) DB_InitPools();
  for (const char* name : {"q7_step_prop", "tag_ik_target"}) {
    if (DB_FindXAssetHeader(ASSET_TYPE_XMODEL, name, 0)) continue;
    XAssetHeader header = TestBuildModel({name, {"tag_origin"}});
    DB_AddXAsset(ASSET_TYPE_XMODEL, &header);
  }
  feed.Configstring(CG_CS_MODELS + 9, "q7_step_prop");
  s_expectedContext = CG_GetModuleContext(0);
  static const LifecycleProbe kStartUp[] = {
      {"the last level's entities cleared", 2, 0, [] { return g_cgEntities[0][300].prevEType == 0; }},
      {"the weapon-selection memory cleared", 4, 0, [] { return CG_GetActiveFrameState(0)->lastWeaponSelect == 0u; }},
      {"every entity link free", 6, 0,
       [] {
         for (const EntityLinkEntry& e : G_GetEntityLinkTable()->entries) {
           if (e.entity != G_ENTITY_LINK_NONE) return false;
         }
         return true;
       }},
      // Without it no model instance of the level gets its physics parts.
      {"the model instances' physics pool up", 8, 0, [] { return DObjPhysics_IsActive(); }},
      {"the client's numbers taken", 12, 0,
       [] { return cgameGlob[0].clientNum == 3 && CG_GetStatic()->highlightedClient == -1; }},
      {"the screen's scale", 15, 0, [] { return CG_GetStatic()->viewScale == 1.0f; }},
      {"the shared rules' slot", 20, 50, [] { return BG_GetThreadGameContext() == s_expectedContext; }},
      {"the level's models", 34, 0, [] { return CG_GetStatic()->models[9] != nullptr; }},
      {"the view model's queued hits dropped", 40, 0, [] { return CG_GetQueuedViewModelHitCount(0) == 0; }},
      {"the depth of field's defaults", 44, 0, [] { return CG_GetDepthOfField(0)->farStart == 5000.0f; }},
      {"the music applied", 45, 0, [] { return CG_IsMusicApplied(); }},
      {"the inverse-kinematics target model", 52, 0, [] { return CG_GetStatic()->ikTargetModel != nullptr; }},
  };
  // What the last level left: each probe fails before its step.
  CG_ShutdownClientGame(0);
  BG_SetThreadGameContext(nullptr);
  g_cgEntities[0][300].prevEType = 6;
  CG_GetActiveFrameState(0)->lastWeaponSelect = 77;
  G_StoreEntityLink(70, 5, 0, G_ENTITY_LINK_NO_BONE, nullptr);
  const_cast<CgDepthOfField*>(CG_GetDepthOfField(0))->farStart = 1.0f;
  ClientGameStatic* cgs = const_cast<ClientGameStatic*>(CG_GetStatic());
  cgs->viewScale = 0.5f;
  cgs->models[9] = nullptr;
  cgs->ikTargetModel = nullptr;
  CG_QueueViewModelHit(0, 0x41);
  s_probes = kStartUp;
  s_probeCount = static_cast<int>(std::size(kStartUp));
  s_records.clear();
  CG_SetLifecycleObserver([](int, int step) { RecordProbes(step); });
  CG_InitClientGame(0, 40, 17, 3);
  RecordProbes(54);
  ExpectProbesInOrder(kStartUp, s_probeCount);

  ClientEntity* corpse = &g_cgEntities[0][44];
  corpse->ragdollHandles[0] = 3;
  static const LifecycleProbe kShutdown[] = {
      {"the entities' ragdolls let go", 103, 0, [] { return g_cgEntities[0][44].ragdollHandles[0] == 0; }},
      {"the model instances' physics pool down", 103, 0, [] { return !DObjPhysics_IsActive(); }},
      {"the once-per-level flags cleared", 104, 0, [] { return !CG_IsMusicApplied(); }},
      {"the client game's record cleared", 111, 0, [] { return cgameGlob[0].clientNum == 0; }},
      {"the level's physics worlds down", 113, 0, [] { return !Phys_ClientWorldsExist(); }},
  };
  s_probes = kShutdown;
  s_probeCount = static_cast<int>(std::size(kShutdown));
  s_records.clear();
  CG_ShutdownClientGame(0);
  RecordProbes(114);
  ExpectProbesInOrder(kShutdown, s_probeCount);
  feed.Configstring(CG_CS_MODELS + 9, "");
}

TEST_F(ClientGameLifecycleTest, StartUpTakesTheClientsNumbersAndClearsWhatTheLastLevelLeft) {
  // The last level left a link, an entity and a snapshot window behind.
  G_StoreEntityLink(70, 5, 0, G_ENTITY_LINK_NO_BONE, nullptr);
  g_cgEntities[0][300].prevEType = 6;
  cgameGlob[0].latestSnapshotNum = 900;
  // And a blur, an earthquake and a vision set over the view.
  CG_StartBlur(0, 0, 1.0f, 0, 1);
  CG_UpdateBlur(0);
  const float origin[3] = {};
  CG_AddEarthquake(0, 1.0f, 100000, origin, 0.0f);
  CG_GetVisionSetBlend(0)->current = 3;
  // And the server hid the view weapon.
  CG_SetFirstPersonWeaponFlag(0, true);
  CG_InitClientGame(0, 40, 17, 3);
  EXPECT_FLOAT_EQ(CG_GetBlur(0), 0.0f);
  for (int i = 0; i < CG_MAX_EARTHQUAKES; i++) EXPECT_EQ(CG_GetEarthquakeSlots(0)[i].duration, 0.0f) << i;
  EXPECT_EQ(CG_GetVisionSetBlend(0)->current, CG_VISION_SET_NONE);
  EXPECT_EQ(cgameGlob[0].serverHidesViewWeapon, 0) << "the new level shows the view weapon";
  EXPECT_EQ(cgameGlob[0].requestedSnapshotNum, 40);
  EXPECT_EQ(cgameGlob[0].lastServerCommandRun, 17) << "the game state holds the commands up to its sequence";
  EXPECT_EQ(cgameGlob[0].clientNum, 3);
  EXPECT_EQ(CG_PredictedPlayerState(0)->clientNum, 3) << "before the first snapshot, local sounds go to the own entity";
  EXPECT_EQ(cgameGlob[0].latestSnapshotNum, 0);
  EXPECT_EQ(g_cgEntities[0][300].prevEType, 0);
  for (const EntityLinkEntry& e : G_GetEntityLinkTable()->entries) {
    EXPECT_EQ(e.entity, G_ENTITY_LINK_NONE);
    EXPECT_EQ(e.bone, G_ENTITY_LINK_NO_BONE);
  }
  EXPECT_EQ(CG_GetStatic()->highlightedClient, -1);
  EXPECT_EQ(CG_GetStatic()->models[1], nullptr) << "an empty model configstring leaves its slot empty";
  const CgDepthOfField* dof = CG_GetDepthOfField(0);
  EXPECT_FLOAT_EQ(dof->farStart, 5000.0f);
  EXPECT_FLOAT_EQ(dof->nearBlur, 6.0f);
  EXPECT_FLOAT_EQ(dof->aperture[2], 29.301f);
  CG_ShutdownClientGame(0);
}

// A level sends the models it lists as constant strings without text: start-up registers them
// by the list's names, beside the ones sent as text. Only indices 1..1023 are models: a name at
// configstring 1240 (index 0) or 2264 (the first vehicle's) is never looked up, which with a
// default model in the database would have left an entry under that name.
TEST_F(ClientGameLifecycleTest, StartUpRegistersTheLevelModelsListedAsConstantStrings) {
  if (DB_CountFreeXAssetEntries() == 0) DB_InitPools();
  for (const char* name : {"q7_listed_prop", "q7_sent_prop", "q7_last_prop", g_defaultAssetNames[ASSET_TYPE_XMODEL]}) {
    if (DB_FindXAssetHeader(ASSET_TYPE_XMODEL, name, 0)) continue;
    XAssetHeader header = TestBuildModel({name, {"tag_origin"}});
    DB_AddXAsset(ASSET_TYPE_XMODEL, &header);
  }
  uint32_t category = 0;
  while (std::strcmp(NetConstStrings_GetCategory(category)->shortName, "mdl") != 0) category++;
  static const void* names[] = {"q7_listed_prop"};
  static NetConstStringList list = {"ncs_mdl_level_start", category, 0, 1, names};
  ASSERT_TRUE(NetConstStrings_AddList(&list));
  struct Row {
    int configstring;
    const char* name;
    int model;  // its slot in the table, -1 for none
  } const rows[] = {
      {CG_CS_MODELS + 0, "q7_model_at_index_0", -1},
      {CG_CS_MODELS + 7, "q7_sent_prop", 7},
      {CG_CS_MODELS + 1023, "q7_last_prop", 1023},
      {CG_CS_MODELS + 1024, "q7_model_past_the_table", -1},
  };
  for (const Row& r : rows) q7test::SetTestConfigstring(r.configstring, r.name);  // as the game state carries them
  CG_InitClientGame(0, 40, 17, 3);
  const XModel* listed = CG_GetStatic()->models[1];  // the list's entry 0 is configstring 1241
  ASSERT_NE(listed, nullptr);
  EXPECT_STREQ(listed->name, "q7_listed_prop");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.configstring);
    if (r.model < 0) {
      EXPECT_FALSE(DB_XAssetExists(ASSET_TYPE_XMODEL, r.name)) << "looked up";
      continue;
    }
    ASSERT_NE(CG_GetStatic()->models[r.model], nullptr);
    EXPECT_STREQ(CG_GetStatic()->models[r.model]->name, r.name);
  }
  EXPECT_EQ(CG_GetStatic()->models[0], nullptr);
  EXPECT_EQ(CG_GetStatic()->models[8], nullptr);
  CG_ShutdownClientGame(0);
  NetConstStrings_Reset();
}

// The level's music is applied once: a shutdown clears the once-per-level flags, so the next
// start-up loads and applies everything again.
TEST_F(ClientGameLifecycleTest, ShutdownClearsTheOncePerLevelFlags) {
  CG_InitClientGame(0, 1, 0, 0);
  EXPECT_TRUE(CG_IsMusicApplied());
  CG_InitClientGame(0, 1, 0, 0);
  EXPECT_TRUE(CG_IsMusicApplied());
  CG_ShutdownClientGame(0);
  EXPECT_FALSE(CG_IsMusicApplied());
  EXPECT_FALSE(CG_IsWorldLoaded());
  EXPECT_EQ(cgameGlob[0].clientNum, 0);
}

// The shared rules reach the client game's entities through the context start-up fills; the
// thread's slot points at it only while the animation set-up runs.
TEST_F(ClientGameLifecycleTest, StartUpGivesTheSharedRulesTheClientGamesEntities) {
  BG_SetThreadGameContext(nullptr);
  CG_InitClientGame(0, 1, 0, 0);
  const GameModuleContext* context = CG_GetModuleContext(0);
  ASSERT_NE(context->getEntityAngles, nullptr);
  ASSERT_NE(context->entityModel, nullptr);
  ASSERT_NE(context->createEntityModel, nullptr);
  ASSERT_NE(context->allocate, nullptr);
  // The allocation entry hands out the level's memory, a fresh block each time.
  Hunk_Init();
  uint8_t* first = static_cast<uint8_t*>(context->allocate(64));
  uint8_t* second = static_cast<uint8_t*>(context->allocate(64));
  ASSERT_TRUE(first && second);
  EXPECT_GE(second > first ? second - first : first - second, 64);
  for (size_t i = 0; i < s_steps.size(); i++) {
    const bool inside = s_steps[i] > 20 && s_steps[i] <= 50;
    EXPECT_EQ(s_threadContexts[i], inside ? context : nullptr) << "step " << s_steps[i];
  }
  EXPECT_EQ(BG_GetThreadGameContext(), nullptr);

  BG_SetThreadGameContext(context);
  ClientEntity* cent = &g_cgEntities[0][120];
  cent->flags = CG_CENT_VALID;
  cent->lerpAngles[0] = 10.0f;
  cent->lerpAngles[1] = 90.0f;
  cent->lerpAngles[2] = -5.0f;
  float angles[3] = {};
  ASSERT_TRUE(context->getEntityAngles(120, angles));
  EXPECT_FLOAT_EQ(angles[1], 90.0f);
  EXPECT_FLOAT_EQ(angles[2], -5.0f);
  cent->flags = 0;
  EXPECT_FALSE(context->getEntityAngles(120, angles)) << "an entity not in the snapshot has no angles";
  EXPECT_FALSE(context->getEntityAngles(-1, angles));
  EXPECT_FALSE(context->getEntityAngles(CG_MAX_ENTITIES, angles));
  EXPECT_EQ(context->entityModel(120), nullptr);
  BG_SetThreadGameContext(nullptr);
  CG_ShutdownClientGame(0);
}

// An earlier level's lights do not stay in the scene of a level with fewer of them.
TEST_F(ClientGameLifecycleTest, StartUpLeavesNoLightOfAnEarlierLevelInTheScene) {
  CgActiveFrameState* frame = CG_GetActiveFrameState(0);
  frame->scene.primaryLights[3].radius = 400.0f;
  frame->scene.primaryLights[3].color[0] = 1.0f;
  CG_InitClientGame(0, 1, 0, 0);
  EXPECT_EQ(frame->scene.primaryLights[3].radius, 0.0f);
  EXPECT_EQ(frame->scene.primaryLights[3].color[0], 0.0f);
  CG_ShutdownClientGame(0);
}

// Shutdown lets go of what the entities held: their ragdolls and physics objects, and the
// characters' animation trees.
TEST_F(ClientGameLifecycleTest, ShutdownReleasesTheEntitiesRagdollsAndPhysicsObjects) {
  CG_InitClientGame(0, 1, 0, 0);
  ClientEntity* corpse = &g_cgEntities[0][44];
  corpse->ragdollHandles[0] = 3;
  corpse->ragdollHandles[1] = -1;
  corpse->ragdollStarted = 1;
  corpse->physicsBody = 7;
  g_cgEntities[0][900].physicsBody = -1;
  CG_ShutdownClientGame(0);
  EXPECT_EQ(corpse->ragdollHandles[0], 0);
  EXPECT_EQ(corpse->ragdollHandles[1], 0);
  EXPECT_EQ(corpse->ragdollStarted, 0);
  EXPECT_EQ(corpse->physicsBody, 0);
  EXPECT_EQ(g_cgEntities[0][900].physicsBody, 0) << "a failed body is asked for again on the next level";
}

// The client's physics worlds belong to the level: a listen server's next map gets worlds made
// around its own geometry, not the first map's floors.
TEST_F(ClientGameLifecycleTest, ShutdownTakesTheLevelsPhysicsWorldsDownAndTheNextStartMakesThemAgain) {
  CG_InitClientGame(0, 1, 0, 0);
  EXPECT_TRUE(Phys_ClientWorldsExist());
  CG_ShutdownClientGame(0);
  EXPECT_FALSE(Phys_ClientWorldsExist());
  CG_InitClientGame(0, 1, 0, 0);
  EXPECT_TRUE(Phys_ClientWorldsExist());
  CG_ShutdownClientGame(0);
}

}  // namespace
