// The client game's start-up and shutdown beside a listen server on a level without level
// files (a server whose world is built in code): the order seen through the observer, what start-up leaves behind, and the
// once-per-level steps skipped by a further start-up until a shutdown.

#include "cgame/cg_main.h"

#include <gtest/gtest.h>

#include <vector>

#include "cgame/cg_globals.h"
#include "client/cl_local.h"
#include "core/config/dvar.h"
#include "core/platform/com_frame.h"
#include "game/g_entity_link.h"
#include "net/net_const_strings.h"
#include "support/level_effect_tables.h"
#include "cg_snapshot_feed.h"
#include "cg_test_process.h"

namespace {

std::vector<int> s_steps;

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
    CG_SetLifecycleObserver([](int, int step) { s_steps.push_back(step); });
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

TEST_F(ClientGameLifecycleTest, StartUpTakesTheClientsNumbersAndClearsWhatTheLastLevelLeft) {
  // The last level left a link, an entity and a snapshot window behind.
  G_StoreEntityLink(70, 5, 0, G_ENTITY_LINK_NO_BONE, nullptr);
  g_cgEntities[0][300].prevEType = 6;
  cgameGlob[0].latestSnapshotNum = 900;
  CG_InitClientGame(0, 40, 17, 3);
  EXPECT_EQ(cgameGlob[0].requestedSnapshotNum, 40);
  EXPECT_EQ(cgameGlob[0].lastServerCommandRun, 17) << "the game state holds the commands up to its sequence";
  EXPECT_EQ(cgameGlob[0].clientNum, 3);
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

}  // namespace
