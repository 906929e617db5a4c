// A fast restart of the same map by the server's 'k' (scores kept) and 'v' (scores cleared), as
// the server sends them: what the old round leaves behind in the new one.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cg_snapshot_feed.h"
#include "cg_test_process.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_scores.h"
#include "cgame/cg_server_handlers.h"
#include "cgame/killcam/cg_killcam.h"
#include "client/cl_local.h"
#include "core/config/cmd_buffer.h"
#include "core/memory/mem_file.h"
#include "net/net_const_strings.h"

namespace {

class MapRestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    NetConstStrings_Reset();
    CL_ClearConfigstrings(0);
    CG_ResetServerHandlerState(0);
    CmdBuf_Init();
    cgameGlob[0].currentSnapshot = cgameGlob[0].nextSnapshot = &cgameGlob[0].snapshots[0];
  }
  void Run(const std::string& text) {
    feed.Command(text);
    CG_RunServerCommands(0, g_clConn[0].serverCommandSequence);
  }
  // The objective as a renderer restart hands it back: HUD flag, objective, server name.
  void SetObjective(const char* text) {
    struct {
      int32_t hudVisible = 1;
      char objective[CG_OBJECTIVE_TEXT_SIZE] = {};
      char serverName[CG_SERVER_NAME_SIZE] = {};
    } saved;
    std::strncpy(saved.objective, text, sizeof(saved.objective) - 1);
    std::vector<uint8_t> buffer(8192);
    MemFile file;
    MemFile_InitForWriting(&file, buffer.size(), buffer.data(), true, false);
    MemFile_WriteData(&file, sizeof(saved.hudVisible), &saved.hudVisible);
    MemFile_WriteData(&file, sizeof(saved.objective), saved.objective);
    MemFile_WriteData(&file, sizeof(saved.serverName), saved.serverName);
    MemFile_StartSegment(&file, -1, MEMFILE_CODING_RAW);
    ASSERT_FALSE(file.failed);
    const uint64_t written = file.size;
    MemFile_InitForReading(&file, written, buffer.data(), false);
    CG_ArchiveObjectiveState(0, &file);
    MemFile_BeginSegmentRead(&file, -1);
  }
  q7test::ClientFeed feed;
};

TEST_F(MapRestartTest, TheOldRoundsObjectiveAndWaitingMenuDoNotCarryOver) {
  const struct {
    const char* command;
    bool scoresKept;
  } cases[] = {{"k", true}, {"v", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    feed.Configstring(CG_CS_SCRIPT_MENUS + 3, "class_select");
    SetObjective("Capture the flag");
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
