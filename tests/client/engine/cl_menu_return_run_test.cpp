// Returns to the front end in the engine's own frames in this process: a player at the main
// menu joins a listen server and leaves again, ten times. Each return reads the front-end zone
// again and starts its UI anew over the front end's memory; what the memory regions' scopes hold
// committed at the menu stays as it was before the first match.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/config/cmd_buffer.h"
#include "core/memory/vmem.h"
#include "core/platform/sys_thread.h"
#include "database/db_thread.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"
#include "ui/lui/lui_menu_queries.h"
#include "ui/menus/ui_main.h"

namespace {

using q7test::Check;

// Bytes committed by every scope of both stacks of the general region.
uint64_t GeneralCommitted() {
  uint64_t bytes = 0;
  for (const VMemStack& stack : VMem_GetRegion(VMEM_REGION_GENERAL)->stacks) {
    for (uint32_t i = 0; i < stack.scopeCount; i++) {
      bytes += static_cast<uint64_t>(stack.scopes[i].committedEnd - stack.scopes[i].start);
    }
  }
  return bytes;
}

int MenuReturnScenario() {
  uint16_t port = 0;
  // The player joins again as soon as it is back at the menu: without a reconnect limit the server
  // answers at once instead of ignoring the address's connect requests for 3 s.
  auto server = q7test::StartListenServer(&port, {"+set", "sv_reconnectlimit", "0"});
  Check(server != nullptr, "the listen server runs");
  if (!server) return q7test::ScenarioFailures();
  q7test::StartEngineInProcess("q7menureturn", "+unattended", q7test::InProcessPicture::kSmall);
  const auto atMenu = [] {
    return !DB_HasZonesToFinish() && Sys_IsDatabaseIdle() && LUI_IsMenuInStack(0, UI_LUA_MAIN_MENU);
  };
  Check(q7test::RunEngineFramesUntil(atMenu, q7test::kEngineStartPatienceMs), "the main menu opens");
  const uint64_t before = GeneralCommitted();
  const std::string connect = "connect 127.0.0.1:" + std::to_string(port) + "\n";
  for (int i = 1; i <= 10 && !q7test::ScenarioFailures(); i++) {
    CmdBuf_AddText(0, connect.c_str());
    Check(q7test::RunEngineFramesUntil([] { return CL_GetConnectionState(0) == CA_ACTIVE; },
                                       q7test::kEngineStartPatienceMs),
          "match " + std::to_string(i) + " is joined");
    CmdBuf_AddText(0, "disconnect\n");
    Check(q7test::RunEngineFramesUntil(atMenu, q7test::kEngineStartPatienceMs),
          "return " + std::to_string(i) + " reaches the main menu");
    const uint64_t now = GeneralCommitted();
    Check(now == before, "after return " + std::to_string(i) + " the scopes hold " + std::to_string(now) +
                             " bytes, " + std::to_string(before) + " before the first match");
  }
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineMenuReturnRunTest, ReturnsToTheMainMenuKeepNoneOfTheFrontEndsMemory) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(MenuReturnScenario), ::testing::ExitedWithCode(0), "");
}
