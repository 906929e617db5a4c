// The client's frame time, the per-frame skeleton memory, pending video changes, the
// local-server kill, the shutdown guards, and the answers of the one local client.

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "anim/dobj.h"
#include "anim/dobj_skel.h"
#include "client/cl_controller.h"
#include "client/cl_disconnect.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "online/platform/live_service.h"
#include "online/platform/online_groups.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_memory.h"
#include "online/services/qv_remote_task_manager.h"
#include "online/services/qv_teams.h"
#include "online/services/qv_test_connection.h"
#include "support/expect_error.h"

namespace {

class ClientMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool s_mainThread = (Sys_InitMainThread(), true);
    (void)s_mainThread;
    zqMemory_InstallHooks();  // the teams stand-in's tasks are middleware objects
    memset(&g_clRuntime, 0, sizeof(g_clRuntime));
    memset(&g_clFlags, 0, sizeof(g_clFlags));
    memset(&g_clLocal[0], 0, sizeof(g_clLocal[0]));
  }
};

TEST_F(ClientMainTest, ClientMsecIsOneForARepeatedTimeAndCappedAt200) {
  struct Case {
    int now;
    int msec;
  } cases[] = {{1000, 200}, {1000, 1}, {1016, 16}, {1215, 199}, {1415, 200}, {6415, 200}};
  g_clRuntime.lastFrameTime = 0;
  for (const Case& c : cases) EXPECT_EQ(CL_ComputeClientMsec(c.now), c.msec) << c.now;
}

TEST_F(ClientMainTest, FrameAdvancesRealTimeAndMarksTheOnlineFrame) {
  CL_RunClientFrame(16, 0.016f);
  EXPECT_EQ(g_clRuntime.onlineFramePassed, 1) << "the first frame only sets the flag";
  EXPECT_EQ(g_clRuntime.realtime, 16);
  CL_RunClientFrame(0, 0.0f);
  EXPECT_EQ(g_clRuntime.clientMsec, 1);
  CL_RunClientFrame(5000, 5.0f);
  EXPECT_EQ(g_clRuntime.clientMsec, 200);
}

TEST_F(ClientMainTest, LaterFramesRunTheOnlineFrameThatTakesTheGroupsAnswers) {
  qvReference<q7test::TakingConnection> connection = new q7test::TakingConnection();
  qvRemoteTaskManager manager(qvReference<qvLobbyConnection>(connection.get()), 0);
  qvTeamsService teams(&manager, "");
  Live_SetOnlineServiceConnectedForTest(true);
  zqLobbyService_SetTeamsServiceForTest(&teams);
  OnlineGroupsManager_Get()->ResetForTest();
  ASSERT_TRUE(OnlineGroupsManager_Get()->UpdateMemberships(0));
  // The service's answer: three memberships.
  qvReference<qvByteBuffer> answer = new qvByteBuffer(4096u, true);
  answer->writeUInt64(1), answer->writeUInt32(0), answer->writeUChar8(0), answer->writeUInt32(3), answer->writeUInt32(3);
  for (int i = 0; i < 3; i++) {
    answer->writeUInt64(10 + i), answer->writeString("Group", 64), answer->writeUInt64(1), answer->writeString("", 10);
    answer->writeUChar8(0);
  }
  manager.handleAnswer(new qvByteBuffer(answer->getData(), answer->getDataSize(), true));
  CL_RunClientFrame(16, 0.016f);
  EXPECT_EQ(Groups_GetMembershipCount(0), 0) << "the first frame runs no online frame";
  CL_RunClientFrame(16, 0.016f);
  EXPECT_EQ(Groups_GetMembershipCount(0), 3);
  OnlineGroupsManager_Get()->ResetForTest();
  zqLobbyService_SetTeamsServiceForTest(nullptr);
  Live_SetOnlineServiceConnectedForTest(false);
}

TEST_F(ClientMainTest, SkeletonHalvesHoldUpTo0x3FFF0Bytes) {
  CL_SkeletonFrameBegin();
  const uint32_t stamp = CL_GetSkeletonFrameStamp();
  uint8_t* first = static_cast<uint8_t*>(CL_AllocSkeletonMemory(0x3FFE0));
  ASSERT_NE(first, nullptr);
  uint8_t* last = static_cast<uint8_t*>(CL_AllocSkeletonMemory(9));  // rounded to 16
  ASSERT_EQ(last, first + 0x3FFE0) << "the use reaches exactly 0x3FFF0";
  EXPECT_EQ(CL_AllocSkeletonMemory(1), nullptr) << "16 bytes beyond";
  CL_SkeletonFrameBegin();
  EXPECT_EQ(CL_GetSkeletonFrameStamp(), stamp + 1);
  uint8_t* other = static_cast<uint8_t*>(CL_AllocSkeletonMemory(16));
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(std::abs(other - first), CL_SKELETON_HALF_SIZE) << "the other half";
}

TEST_F(ClientMainTest, SkeletonMatricesAreBoundOncePerFrameAndExhaustionIsFatal) {
  CL_SkeletonFrameBegin();
  DObj obj{};
  obj.numBones = 4;
  uint32_t mask[8] = {0x80000000u};
  DObjAnimMat* mats = nullptr;
  EXPECT_FALSE(CL_GetSkeletonMatrices(&obj, mask, &mats)) << "fresh memory must be computed";
  ASSERT_NE(mats, nullptr);
  EXPECT_FALSE(CL_GetSkeletonMatrices(&obj, mask, &mats)) << "bone 0 not computed yet";
  obj.skel.calculatedBones[0] = 0x80000000u;
  DObjAnimMat* again = nullptr;
  EXPECT_TRUE(CL_GetSkeletonMatrices(&obj, mask, &again));
  EXPECT_EQ(again, mats);
  CL_SkeletonFrameBegin();
  ASSERT_NE(CL_AllocSkeletonMemory(0x3FFF0), nullptr);
  Q7_EXPECT_COM_ERROR(CL_GetSkeletonMatrices(&obj, mask, &mats), ERR_FATAL, "TOO MANY ANIMATED BONES");
}

TEST_F(ClientMainTest, ReconfigureWinsOverResizeInOneFrame) {
  CL_RequestVideoResize();
  CL_RequestVideoReconfig();
  EXPECT_EQ(CL_ApplyPendingVideoChange(), 2);
  EXPECT_EQ(CL_ApplyPendingVideoChange(), 0) << "both flags cleared";
  CL_RequestVideoResize();
  EXPECT_EQ(CL_ApplyPendingVideoChange(), 1);
}

TEST_F(ClientMainTest, KillWithoutALocalServerOnlyClearsTheRestartFlag) {
  g_clFlags.localServerRestart = 1;
  CL_KillLocalServer(0);
  EXPECT_EQ(g_clFlags.localServerRestart, 0);
  EXPECT_EQ(g_clFlags.localServerRunning, 0);
  g_clFlags.killSkip = 1;
  g_clFlags.localServerRunning = 1;
  CL_KillLocalServer(0);
  EXPECT_EQ(g_clFlags.localServerRunning, 1) << "a pre-empted kill does nothing";
  EXPECT_EQ(g_clFlags.killSkip, 0);
  CL_KillLocalServer(0);
  EXPECT_EQ(g_clFlags.localServerRunning, 0);
}

// "disconnect" from a remote server is the error that returns the player to the menus; the
// host leaving its own match kills its server instead, and no remote server is said to be lost.
TEST_F(ClientMainTest, ADisconnectFromTheOwnMatchKillsTheLocalServerInsteadOfRaisingTheLostServerError) {
  const struct {
    const char* name;
    bool hosting;
    bool lostServerError;
  } cases[] = {{"remote server", false, true}, {"own match", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_clLocal[0].initialised = 1;
    g_clLocal[0].connectionState = CA_ACTIVE;
    g_clFlags.localServerRunning = c.hosting;
    if (c.lostServerError) {
      Q7_EXPECT_COM_ERROR(CL_Disconnect(0, 0), ERR_DROP_NOPOPUP, "PLATFORM_DISCONNECTED_FROM_SERVER");
    } else {
      CL_Disconnect(0, 0);
    }
    EXPECT_EQ(g_clLocal[0].connectionState, CA_DISCONNECTED);
    EXPECT_EQ(g_clFlags.localServerRunning, 0);
  }
}

TEST_F(ClientMainTest, ReenteredShutdownsReturnAtOnce) {
  g_clLocal[0].initialised = 1;
  g_clFlags.localShutdownGuard = 1;
  CL_ShutdownLocalClient(0);
  EXPECT_EQ(g_clLocal[0].initialised, 1) << "the guarded shutdown changed nothing";
  g_clFlags.localShutdownGuard = 0;
  g_clLocal[0].connectionState = CA_ACTIVE;
  CL_ShutdownLocalClient(0);
  EXPECT_EQ(g_clLocal[0].initialised, 0);
  EXPECT_EQ(g_clLocal[0].connectionState, CA_DISCONNECTED);
  g_clRuntime.realtime = 77;
  g_clFlags.allShutdownGuard = 1;
  CL_ShutdownOnceForAllClients();
  EXPECT_EQ(g_clRuntime.realtime, 77);
}

TEST_F(ClientMainTest, OneLocalClientAnswersForEveryController) {
  for (int controller : {0, 1, 3}) {
    int localClient = -1;
    EXPECT_TRUE(CL_GetActiveLocalClient(controller, &localClient));
    EXPECT_EQ(localClient, 0);
    EXPECT_EQ(CL_GetLocalClientForController(controller), 0);
  }
  CL_SetActiveController(2);
  EXPECT_EQ(CL_GetLocalClientControllerIndex(0), 2);
  EXPECT_TRUE(CL_IsControllerActive(2));
  EXPECT_FALSE(CL_IsControllerActive(0));
  EXPECT_EQ(CL_ResolveControllerForGuest(-1), -1);
  CL_SetActiveController(0);
  for (int state : {CA_DISCONNECTED, CA_LOGO, CA_CONNECTING, CA_ACTIVE}) {
    g_clLocal[0].connectionState = state;
    EXPECT_EQ(CL_IsLocalClientDisconnected(0), state < CA_CONNECTING) << state;
    EXPECT_EQ(CL_AnyLocalClientActive(), state == CA_ACTIVE) << state;
  }
}

TEST_F(ClientMainTest, NotInGameOffTheMainThreadWhateverTheState) {
  g_clLocal[0].connectionState = CA_ACTIVE;
  EXPECT_FALSE(CL_IsNotInGame());
  bool offMain = false;
  std::thread([&] { offMain = CL_IsNotInGame(); }).join();
  EXPECT_TRUE(offMain);
  g_clLocal[0].connectionState = CA_DISCONNECTED;
  EXPECT_TRUE(CL_IsNotInGame());
}

TEST_F(ClientMainTest, TextCheckWithoutALobbyConnectionFailsAtOnce) {
  EXPECT_EQ(CL_CheckTextOffensive(0, "hello"), CL_TEXT_UNCHECKED);
  EXPECT_TRUE(CL_IsTextOffensive(0, "hello")) << "an unchecked text counts as offensive";
}

}  // namespace
