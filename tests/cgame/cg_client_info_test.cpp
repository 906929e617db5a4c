// Character records from the snapshot's client records: teams, model names from the model and
// tag configstrings, corpses keeping what hangs on the spine and the left hand, and records
// that a departing client empties.

#include "cgame/cg_client_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim/anim_class.h"
#include "anim/xanim_types.h"
#include "cg_snapshot_feed.h"
#include "cg_test_process.h"
#include "cgame/cg_main.h"
#include "cgame/entities/cg_scriptable.h"
#include "client/cl_local.h"
#include "game/g_client_state.h"
#include "net/net_const_strings.h"

namespace {

class ClientInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    NetConstStrings_Reset();
    CL_ClearConfigstrings(0);
    CG_ResetClientInfos(0);
    feed.Configstring(CG_CS_MODELS + 5, "body_a");
    feed.Configstring(CG_CS_MODELS + 6, "body_b");
    feed.Configstring(CG_CS_MODELS + 10, "backpack");
    feed.Configstring(CG_CS_MODELS + 11, "helmet");
    feed.Configstring(CG_CS_MODELS + 12, "pistol");
    feed.Configstring(CG_CS_TAG_NAMES + 1, "j_spine4");
    feed.Configstring(CG_CS_TAG_NAMES + 2, "j_head");
    feed.Configstring(CG_CS_TAG_NAMES + 3, "TAG_WEAPON_LEFT");
    memset(&cs, 0, sizeof(cs));
    cs.clientNum = 4;
    cs.csMember06 = 2;
    cs.csMember09 = 5;
    cs.csMember10 = 10;
    cs.csMember11 = 11;
    cs.csMember12 = 12;
    cs.csMember32 = 1;
    cs.csMember33 = 2;
    cs.csMember34 = 3;
  }
  CgClientInfo* Apply() {
    CgClientInfo* ci = CG_GetClientInfo(0, 4);
    CG_ApplyClientState(0, 4, nullptr, &cs, ci, &changed, false);
    return ci;
  }
  q7test::ClientFeed feed;
  ClientState cs;
  uint64_t changed = 0;
};

// A level that lists its models as constant strings sends no text for them: the body's name
// still comes from the list (configstring 1240 + index).
TEST_F(ClientInfoTest, ABodyTheLevelListsAsAConstantStringIsNamed) {
  uint32_t category = 0;
  while (std::strcmp(NetConstStrings_GetCategory(category)->shortName, "mdl") != 0) category++;
  static const void* names[] = {"q7_listed_body"};
  static NetConstStringList list = {"ncs_mdl_level", category, 0, 1, names};
  ASSERT_TRUE(NetConstStrings_AddList(&list));
  cs.csMember09 = 1;  // the list's entry 0 is configstring 1241
  EXPECT_STREQ(Apply()->bodyModel, "q7_listed_body");
  NetConstStrings_Reset();
}

TEST_F(ClientInfoTest, AClientRecordFillsTeamNamesAndTheChangedBits) {
  CgClientInfo* ci = Apply();
  EXPECT_EQ(ci->valid, 1u);
  EXPECT_EQ(ci->seen, 1u);
  EXPECT_EQ(ci->team, 2u);
  EXPECT_EQ(ci->prevTeam, 2u);
  EXPECT_STREQ(ci->bodyModel, "body_a");
  EXPECT_STREQ(ci->attachModels[1], "helmet");
  EXPECT_STREQ(ci->attachTags[1], "j_head");
  EXPECT_STREQ(ci->attachModels[3], "");  // index 0: the empty model entry
  EXPECT_EQ(changed, uint64_t{1} << 4);
  EXPECT_EQ(ci->modelsChanged, 1u);
  // The same record again changes nothing; a new body and team do.
  changed = 0;
  ci->modelsChanged = 0;
  Apply();
  EXPECT_EQ(changed, 0u);
  EXPECT_EQ(ci->modelsChanged, 0u);
  cs.csMember09 = 6;
  cs.csMember06 = 1;
  Apply();
  EXPECT_EQ(changed, uint64_t{1} << 4);
  EXPECT_EQ(ci->prevTeam, 2u);
  EXPECT_EQ(ci->team, 1u);
}

TEST_F(ClientInfoTest, IndicesPastTheirRangesReadAsEmptyNames) {
  cs.csMember09 = 1024;   // would be configstring 2264, the vehicles
  cs.csMember10 = 65535;
  cs.csMember32 = 32;     // would be configstring 3930, the head icons
  CgClientInfo* ci = Apply();
  EXPECT_STREQ(ci->bodyModel, "");
  EXPECT_STREQ(ci->attachModels[0], "");
  EXPECT_STREQ(ci->attachTags[0], "");
}

TEST_F(ClientInfoTest, ACorpseKeepsTheSpineAndLeftHandAttachmentsOnly) {
  const CgClientInfo* owner = Apply();
  CgClientInfo* corpse = CG_GetCorpseInfo(0, 42);
  ASSERT_NE(corpse, nullptr);
  CG_CopyCorpseInfo(corpse, owner);
  EXPECT_STREQ(corpse->bodyModel, "body_a");
  EXPECT_STREQ(corpse->attachModels[0], "backpack");
  EXPECT_STREQ(corpse->attachModels[1], "");
  EXPECT_STREQ(corpse->attachTags[1], "");
  EXPECT_STREQ(corpse->attachModels[2], "pistol");
  EXPECT_EQ(CG_GetCorpseInfo(0, 50), nullptr);
  EXPECT_EQ(CG_GetAgentCorpseInfo(0, 58), nullptr);
  EXPECT_EQ(CG_GetClientInfo(0, 42), nullptr);
}

TEST_F(ClientInfoTest, ALeavingClientEmptiesItsRecordButKeepsTheTree) {
  CgClientInfo* ci = Apply();
  XAnimTree* tree = reinterpret_cast<XAnimTree*>(ci);  // any non-null pointer stands for a tree
  ci->tree = tree;
  CG_ClearClientInfo(0, &cs, ci);
  EXPECT_EQ(ci->valid, 0u);
  EXPECT_STREQ(ci->bodyModel, "");
  EXPECT_EQ(ci->tree, tree);
}

// An agent or agent corpse whose animation class animates a scriptable links its reserved
// scriptable to it; a class without one, a class the level lacks, or the player script lets go.
TEST(CharacterScriptableTest, TheReservedScriptableFollowsTheAnimationClass) {
  q7test::CgTestProcess();
  std::vector<ScriptableInstance> instances(40);
  ScriptableMapData map{};
  map.instanceCount = 40;
  map.reservedCount = 32;
  map.instances = instances.data();
  CG_InitScriptables(&map);
  CG_ResetScriptables(0);
  ScriptableDef door{};
  AnimClass withScriptable{};
  withScriptable.scriptable = reinterpret_cast<Scriptable*>(&door);
  AnimClass plain{};
  BG_SetAnimClassForTest(3, &withScriptable);
  BG_SetAnimClassForTest(4, &plain);
  const uint32_t kClass3 = 1 | 3u << 13, kClass4 = 1 | 4u << 13, kClass5 = 1 | 5u << 13, kScript = 0;
  struct Step {
    const char* what;
    uint16_t number;
    uint32_t animWord;
    bool linked;
  } steps[] = {
      {"an agent of the scriptable's class", 20, kClass3, true},
      {"the same agent in a class without one", 20, kClass4, false},
      {"back in the scriptable's class", 20, kClass3, true},
      {"on the player script", 20, kScript, false},
      {"in a class the level lacks", 20, kClass5, false},
      {"an agent corpse", 51, kClass3, true},
  };
  const int kFirstAgent = 18, kFirstAgentCorpse = 50, kReservedAgents = 24;
  for (const Step& s : steps) {
    EntityState es{};
    es.number = s.number;
    es.animWord = s.animWord;
    CgClientInfo ci{};
    CG_SetupCharacterAnimTree(0, &es, &ci, false);
    const int reserved = s.number >= kFirstAgentCorpse ? s.number - kFirstAgentCorpse + kReservedAgents
                                                       : s.number - kFirstAgent;
    const ScriptableInstance* inst = CG_GetScriptableInstance(0, reserved);
    ASSERT_NE(inst, nullptr) << s.what;
    EXPECT_EQ(inst->entityNumber == s.number, s.linked) << s.what;
    if (s.linked) {
      EXPECT_EQ(inst->def, &door) << s.what;
    }
  }
  BG_SetAnimClassForTest(3, nullptr);
  BG_SetAnimClassForTest(4, nullptr);
  CG_ShutdownScriptables();
}

}  // namespace
