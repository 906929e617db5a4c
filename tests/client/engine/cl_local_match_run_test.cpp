// The engine's own frames run in this process, hosting a match on the test map and playing in
// it. The map start tells the client that its own server runs; the player, in a match with no
// party, is named from the snapshot; "disconnect" ends the match it hosts and brings it back to
// the main menu, without the error of a lost remote server.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/cl_connect.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_names.h"
#include "core/config/cmd_buffer.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "database/db_thread.h"
#include "server/sv_main.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"
#include "ui/lui/lui_menu_queries.h"
#include "ui/menus/ui_main.h"

namespace {

using q7test::Check;

int LocalMatchScenario() {
  q7test::StartEngineInProcess("q7localmatch", "+map mp_testmap +unattended", q7test::InProcessPicture::kSmall);
  const bool hosting = q7test::RunEngineFramesUntil([] { return SV_IsLocalServerRunning(); },
                                                    q7test::kEngineStartPatienceMs);
  Check(hosting, "the engine hosts the match");
  if (!hosting) return q7test::ScenarioFailures();
  Check(CL_IsLocalServerRunning(), "the map start tells the client that its own server runs");
  CL_ConnectToLocalServer(nullptr, nullptr);
  const bool active = q7test::RunEngineFramesUntil([] { return CL_GetConnectionState(0) == CA_ACTIVE; },
                                                   q7test::kEngineStartPatienceMs);
  Check(active, "the player plays in its own match: connection state " + std::to_string(CL_GetConnectionState(0)));
  if (!active) return q7test::ScenarioFailures();
  Check(!CL_IsActiveOnRemoteServer(), "its own match is not a remote server's");
  char name[64] = "";
  const bool named =
      CL_GetPlayerNameWithClanTag(0, static_cast<int>(g_clConn[0].clientNum), name, sizeof(name), '7');
  Check(named && name[0], std::string("the player has a name without a party: \"") + name + "\"");

  CmdBuf_AddText(0, "disconnect\n");
  const bool back = q7test::RunEngineFramesUntil(
      [] {
        return !SV_IsLocalServerRunning() && !DB_HasZonesToFinish() && Sys_IsDatabaseIdle() &&
               LUI_IsMenuInStack(0, UI_LUA_MAIN_MENU);
      },
      q7test::kEngineStartPatienceMs);
  Check(back, "leaving ends the hosted match and the main menu opens: server " +
                  std::to_string(SV_IsLocalServerRunning()) + ", connection state " +
                  std::to_string(CL_GetConnectionState(0)));
  Check(!CL_IsLocalServerRunning(), "the client knows its server is gone");
  const char* error = Com_GetErrorText();
  Check(!error || !strstr(error, "PLATFORM_DISCONNECTED_FROM_SERVER"),
        std::string("no lost-server error is raised: \"") + (error ? error : "") + "\"");
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineLocalMatchRunTest, TheHostsOwnMatchIsKnownAsLocalAndLeavingItEndsItAtTheMainMenu) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(LocalMatchScenario), ::testing::ExitedWithCode(0), "");
}
