// The 2-D HUD pass of one frame as the render commands it writes, line by line, against a stored
// log: the order of its steps and what each draws.
//
// Q7_WRITE_REFERENCE_PICTURES=1 writes the log instead (read it before keeping it).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_media.h"
#include "cgame/cg_server_handlers.h"
#include "cgame/cg_test_process.h"
#include "cgame/hud/cg_hud_sets.h"
#include "cgame/hud/cg_indicators.h"
#include "cgame/hud/cg_message_lines.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_view_lighting.h"
#include "client/cl_scrn.h"
#include "render/backend/r_cmd_list.h"
#include "support/cmd_list_text.h"

namespace {

const std::filesystem::path kLogs = std::filesystem::path(Q7_SOURCE_DIR) / "tests/cgame/hud/logs";

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Empty when the text is the stored log's (or was written in its place); otherwise the first line
// that differs.
std::string DifferenceFromLog(const std::filesystem::path& path, const std::string& text) {
  if (getenv("Q7_WRITE_REFERENCE_PICTURES")) {
    std::ofstream out(path);
    out << text;
    return out ? std::string() : "could not write " + path.string();
  }
  std::ifstream in(path);
  if (!in) return "no stored log " + path.string();
  std::stringstream stored;
  stored << in.rdbuf();
  if (stored.str() == text) return {};
  std::istringstream a(stored.str()), b(text);
  std::string la, lb;
  for (int line = 1;; line++) {
    const bool moreA = static_cast<bool>(std::getline(a, la)), moreB = static_cast<bool>(std::getline(b, lb));
    if (!moreA && !moreB) break;
    if (!moreA || !moreB || la != lb) {
      return "line " + std::to_string(line) + " of " + path.string() + ": stored \"" + (moreA ? la : "<end>") +
             "\", drawn \"" + (moreB ? lb : "<end>") + "\"";
    }
  }
  return "the logs differ";
}

class HudPassLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    // The stored frame has no HUD materials (no box behind the message line), whichever test
    // registered them before, and is the first of its renderer frame to build the view light.
    CG_ClearMedia();
    CG_ResetSceneViewCapture();
    *CG_GetHudSetTimes() = HudSetTimes{};
    PlayerState* ps = CG_PredictedPlayerState(0);
    *ps = PlayerState{};
    ps->stats[0] = ps->stats[1] = 100;
    ScreenMapping_Set(CL_GetActiveScreenMapping(0), 0, 0, 640, 480, 640, 480);
    CG_ResetServerHandlerState(0);  // the HUD shows
    ClientGameGlobals& cgs = cgameGlob[0];
    savedNext_ = cgs.nextSnapshot;
    cgs.nextSnapshot = &cgs.snapshots[0];
    cgs.time = 5000;
    CG_GetActiveFrameState(0)->time = 5000;
    R_InitCommandLists();
  }
  void TearDown() override {
    R_ShutdownCommandLists();
    cgameGlob[0].nextSnapshot = savedNext_;
  }
  ClientGameSnapshot* savedNext_ = nullptr;
};

TEST_F(HudPassLogTest, AHurtPlayersFrameDrawsTheStoredCommands) {
  // Hit from one side 200 ms ago (a hit direction), then stunned (the white tint), and a message.
  cgameGlob[0].time = 4800;
  CG_DamageFeedback(0, true, 90.0f, 1, 30);
  cgameGlob[0].time = 5000;
  CG_DamageFeedback(0, false, 0.0f, CG_HIT_KIND_STUN, 50);
  CG_AddGameMessage(0, "a message line", 0);
  CG_DrawHud2D(0);
  const std::string text = Joined(q7test::CmdListLines(R_GetCurrentCommandList()));
  const std::string difference = DifferenceFromLog(kLogs / "hurt_player_frame.txt", text);
  EXPECT_TRUE(difference.empty()) << difference;
}

}  // namespace
