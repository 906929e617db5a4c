#include "online/platform/live_main.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "online/platform/live_error.h"
#include "online/platform/qz_steam.h"
#include "support/expect_error.h"

namespace {

struct FlowWorld {
  bool lobbyJoined;
  bool friendsMenu;
  bool routed;
  int partiesStopped;
};
FlowWorld s_world;

bool LobbyJoined() { return s_world.lobbyJoined; }
bool MenuOpen(const char* menu) { return s_world.friendsMenu && strcmp(menu, "FriendsMenu") == 0; }
void StopParties() { s_world.partiesStopped++; }
bool Routed() { return s_world.routed; }

class LiveCoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Sys_InitMainThread();  // the kind-of-game settings are the main thread's to change
    Live_SetCoreHooks({LobbyJoined, MenuOpen, StopParties});
    Live_SetRouteCheckForTest(Routed);
    Live_RegisterCoreSettings();
    Live_RegisterSessionSettings();
    Dvar_RegisterInt(LIVE_DVAR_ONLINE_DATA_REQUEST, "live_onlineDataRequest", 0, 0, 4, 0);
    Dvar_RegisterBool(LIVE_DVAR_MENU_ONLINE_FLOW, "", false, 0);
  }
  void SetUp() override {
    s_world = {};
    Live_SetOnlineGame(false);
    Live_SetSystemLink(false);
    Dvar_SetIntByHash(LIVE_DVAR_ONLINE_DATA_REQUEST, "live_onlineDataRequest", 0);
    Dvar_SetBoolByHash(LIVE_DVAR_MENU_ONLINE_FLOW, "", false);
    QZSteam_SetLoggedOnForTest(false);
  }
};

TEST_F(LiveCoreTest, LosingTheInternetEndsTheOnlineFlowOnly) {
  struct Case {
    const char* what;
    bool onlineGame, menuFlow;
    int dataRequest;
    bool friendsMenu, systemLink, lobbyJoined, routed;
    bool ends;
  } const cases[] = {
      {"online game, no route", true, false, 0, false, false, false, false, true},
      {"online game, routed", true, false, 0, false, false, false, true, false},
      {"menus' online flow", false, true, 0, false, false, false, false, true},
      {"waiting for the online data", false, false, 1, false, false, false, false, true},
      {"waiting for system link", false, false, 2, false, false, false, false, false},
      {"friends menu", false, false, 0, true, false, false, false, true},
      {"joined a system-link lobby", false, false, 0, false, true, true, false, true},
      {"system link, lobby hosted here", false, false, 0, false, true, false, false, false},
      {"joined lobby without system link", false, false, 0, false, false, true, false, false},
      {"main menu, offline", false, false, 0, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SetUp();
    Live_SetOnlineGame(c.onlineGame);
    Dvar_SetBoolByHash(LIVE_DVAR_MENU_ONLINE_FLOW, "", c.menuFlow);
    Dvar_SetIntByHash(LIVE_DVAR_ONLINE_DATA_REQUEST, "live_onlineDataRequest", c.dataRequest);
    Live_SetSystemLink(c.systemLink);
    s_world.friendsMenu = c.friendsMenu;
    s_world.lobbyJoined = c.lobbyJoined;
    s_world.routed = c.routed;
    if (c.ends) {
      Q7_EXPECT_COM_ERROR(Live_Frame(16), ERR_DROP, "XBOXLIVE_NETCONNECTION");
      EXPECT_EQ(s_world.partiesStopped, 1) << c.what;
      EXPECT_FALSE(Live_IsOnlineGame()) << c.what;
    } else {
      ComErrorJumpPoint jumpPoint;
      EXPECT_NO_THROW(Live_Frame(16)) << c.what;
      EXPECT_EQ(s_world.partiesStopped, 0) << c.what;
      EXPECT_EQ(Live_IsOnlineGame(), c.onlineGame) << c.what;
    }
  }
}

TEST_F(LiveCoreTest, ASecondErrorWhileOneIsHandledIsNotRaised) {
  ComErrorJumpPoint jumpPoint;
  bool raised = false;
  try {
    Live_RaiseError(ERR_DROP, "FIRST");
  } catch (const ComErrorJump&) {
    raised = true;
  }
  ASSERT_TRUE(raised);
  EXPECT_NO_THROW(Live_RaiseError(ERR_DROP, "SECOND"));
  EXPECT_NE(strstr(Com_GetErrorText(), "FIRST"), nullptr) << Com_GetErrorText();
  Com_ResetErrorState();
}

TEST_F(LiveCoreTest, SignedInFollowsThePlatformEachFrame) {
  ComErrorJumpPoint jumpPoint;
  for (const bool loggedOn : {true, true, false, true}) {
    QZSteam_SetLoggedOnForTest(loggedOn);
    Live_Frame(16);
    EXPECT_EQ(Dvar_GetBoolByHash(LIVE_DVAR_SIGNED_IN), loggedOn);
  }
}

TEST_F(LiveCoreTest, LiveStoragePumpsEachFrameAndTakesItsSignedInStepsOnlyWhenLoggedOn) {
  static int s_signedIn, s_pumped;
  s_signedIn = s_pumped = 0;
  Live_SetStorageHooks({[](int) { s_signedIn++; }, [] { s_pumped++; }, nullptr});
  ComErrorJumpPoint jumpPoint;
  for (const bool loggedOn : {true, false, true, false}) {
    QZSteam_SetLoggedOnForTest(loggedOn);
    Live_Frame(16);
  }
  Live_SetStorageHooks({});
  EXPECT_EQ(s_signedIn, 2);
  EXPECT_EQ(s_pumped, 4);
}

TEST(LiveCoreFlagsTest, DiskCacheReadinessStaysAndTheOverlayFollowsItsCallback) {
  EXPECT_FALSE(Live_IsDiskCacheReady());
  Live_SetDiskCacheReady();
  Live_SetDiskCacheReady();
  EXPECT_TRUE(Live_IsDiskCacheReady());
  for (const bool active : {true, false, true}) {
    Live_SetOverlayActive(active);
    EXPECT_EQ(Live_IsOverlayActive(), active);
  }
}

}  // namespace
