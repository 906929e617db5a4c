// The pending join's first steps: whether a request starts at once or asks first, what a
// machine hosting a public match does instead, and the reconnect a join without data asks for.

#include "online/platform/live_pending_join.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/cl_gamer_profile.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/platform/com_frame.h"
#include "core/platform/sys_thread.h"
#include "online/platform/live_disconnect.h"
#include "online/platform/live_error.h"
#include "online/platform/live_main.h"
#include "online/platform/qz_steam.h"

namespace {

struct World {
  bool otherMembers = false;
  bool migrating = false;
  std::vector<std::string> popups;
};
World s_w;

class LivePendingJoinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Sys_InitMainThread();
    s_w = World{};
    Live_RegisterCoreSettings();
    Live_RegisterSessionSettings();
    Dvar_RegisterBool(COM_DVAR_SERVER_RUNNING, "", false, 0);
    Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "", false);
    LivePendingJoinHooks hooks = {};
    hooks.partyHasOtherMembers = [] { return s_w.otherMembers; };
    hooks.openPopup = [](int, const char* menu) { s_w.popups.emplace_back(menu); };
    hooks.isServerMigrating = [] { return s_w.migrating; };
    Live_SetPendingJoinHooks(hooks);
    Live_ResetPendingJoin();
    Live_ResetDisconnectForTest();
    CmdBuf_Init();
  }
  void TearDown() override {
    Live_SetPendingJoinHooks({});
    Live_ResetPendingJoin();
    Live_ResetDisconnectForTest();
    Live_SetOnlineGame(false);
    Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "", false);
    QZSteam_SetLoggedOnForTest(false);
    CmdBuf_Init();
  }
  static std::string Queued() { return std::string(CmdBuf_GetText(), static_cast<size_t>(CmdBuf_GetLength())); }
};

TEST_F(LivePendingJoinTest, AJoinStartsAtOnceUnlessThePartyWouldBeLeftBehind) {
  struct Case {
    bool otherMembers;
    uint32_t state;
    const char* popup;  // null: none
  };
  const Case cases[] = {
      {false, LIVE_JOIN_PROCESSING, nullptr},
      {true, LIVE_JOIN_NONE, "acceptinvite_warning"},
  };
  for (const Case& c : cases) {
    s_w = World{};
    s_w.otherMembers = c.otherMembers;
    Live_ResetPendingJoin();
    Live_RequestJoin(0x0186000000000001ull, 0, 1);
    EXPECT_EQ(Live_GetJoinTarget(), 0x0186000000000001ull);
    EXPECT_EQ(Live_GetPendingJoinState(), c.state) << c.otherMembers;
    ASSERT_EQ(s_w.popups.size(), c.popup ? 1u : 0u);
    if (c.popup) {
      EXPECT_EQ(s_w.popups[0], c.popup);
    }
  }
  // Confirmed: the join begins.
  Live_BeginPendingJoin();
  EXPECT_TRUE(Live_IsJoinInProgress());
  Live_ClearPendingJoin();
  EXPECT_FALSE(Live_IsJoinInProgress());
}

TEST_F(LivePendingJoinTest, AMachineHostingAPublicMatchHandsItsPlayersOverFirst) {
  struct Case {
    const char* what;
    bool hosting, online, migrating;
    const char* queued;
  };
  const Case cases[] = {
      {"public online match", true, true, false, "hostmigration_start\n"},
      {"already migrating", true, true, true, ""},
      {"offline match", true, false, false, ""},
      {"not hosting", false, true, false, ""},
  };
  for (const Case& c : cases) {
    CmdBuf_Init();
    Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "", c.hosting);
    Live_SetOnlineGame(c.online);
    s_w.migrating = c.migrating;
    Live_SetJoinProcessing();
    Live_ProcessPendingJoin();
    EXPECT_EQ(Queued().find("hostmigration_start") != std::string::npos, c.queued[0] != '\0') << c.what << Queued();
    EXPECT_EQ(Live_GetPendingJoinState(), LIVE_JOIN_PROCESSING) << c.what;
  }
}

TEST_F(LivePendingJoinTest, AJoinWhileOfflineAsksForTheDeferredReconnect) {
  GamerProfile* profile = GamerProfile_Get(0);
  const uint8_t accepted = profile->acceptedEULA;
  profile->acceptedEULA = 1;
  Live_SetJoinProcessing();
  Live_ProcessPendingJoin();
  profile->acceptedEULA = accepted;
  EXPECT_EQ(Live_GetReconnectState(), 1u) << "offline: the reconnect is requested";
  EXPECT_TRUE(Live_IsJoinInProgress());
}

}  // namespace
