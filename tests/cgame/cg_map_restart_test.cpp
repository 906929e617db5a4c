// A fast restart of the same map by the server's 'k' (scores kept) and 'v' (scores cleared), as
// the server sends them: what the old round leaves behind in the new one.

#include <gtest/gtest.h>

#include <string>

#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_killcam.h"
#include "cgame/cg_scores.h"
#include "cgame/cg_server_handlers.h"
#include "client/cl_local.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/config/script_client_data.h"
#include "net/net_const_strings.h"
#include "cg_snapshot_feed.h"
#include "cg_test_process.h"

namespace {

class MapRestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    CG_RegisterDvars();
    NetConstStrings_Reset();
    CL_ClearConfigstrings(0);
    CG_ResetServerHandlerState(0);
    CmdBuf_Init();
    cgameGlob[0].currentSnapshot = cgameGlob[0].nextSnapshot = &cgameGlob[0].snapshots[0];
    objective_ = Dvar_RegisterString(Dvar_HashName("objectiveText"), "objectiveText", "", DVAR_CLIENT_SCRIPT);
    ScriptClientData_InitFromTable(nullptr);
    ASSERT_TRUE(ScriptClientData_AddNetConstStrings());
    ASSERT_TRUE(ScriptClientData_GetDvarIndex(objective_, &objectiveIndex_));
  }
  void TearDown() override {
    ScriptClientData_Shutdown();
    NetConstStrings_Reset();
  }
  void Run(const std::string& text) {
    feed.Command(text);
    CG_RunServerCommands(0, g_clConn[0].serverCommandSequence);
  }
  q7test::ClientFeed feed;
  Dvar* objective_ = nullptr;
  int objectiveIndex_ = 0;
};

TEST_F(MapRestartTest, TheOldRoundsObjectiveAndWaitingMenuDoNotCarryOver) {
  const struct {
    const char* command;
    bool scoresKept;
  } cases[] = {{"k", true}, {"v", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    feed.Configstring(CG_CS_SCRIPT_MENUS + 3, "class_select");
    Run("q " + std::to_string(objectiveIndex_) + " \"Capture the flag\"");
    Run("o 3");  // the menu cannot open yet: it waits
    CG_SetTeamScore(0, 1, 40);
    ASSERT_STREQ(CG_GetObjectiveText(0), "Capture the flag");
    ASSERT_TRUE(CG_GetPendingMenuResponse(0)->active);
    Run(c.command);
    EXPECT_STREQ(CG_GetObjectiveText(0), "") << "the objective is emptied either way";
    EXPECT_EQ(CG_GetTeamScore(0, 1), c.scoresKept ? 40 : 0);
    EXPECT_EQ(CG_GetPendingMenuResponse(0)->active != 0, c.scoresKept) << "only 'v' forgets the waiting menu";
    EXPECT_EQ(cgameGlob[0].levelRestartPending, 1);
    CG_ClearMenuResponse(0, 0);
    cgameGlob[0].levelRestartPending = 0;
  }
}

}  // namespace
