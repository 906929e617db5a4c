// The engine's own frames run in this process as a player in the team game on the test map: a
// HUD element of the in-game UI root that asks for owner draw 5 gets the rifle's clip and stock
// as numbers with the separator between them, in the element's colour, frame after frame; a line
// the player says on the console comes back from the server and shows as a game-message line.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "cgame/predict/cg_predict.h"
#include "cl_armed_hud_script.h"
#include "cl_drawn_texts.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/config/cmd_buffer.h"
#include "core/platform/com_frame.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_exec.h"
#include "support/engine_listen_play.h"

namespace {

using q7test::Check;

// An element 120 x 24 pixels at (500, 420) of the in-game root, painted by the client game.
const char* const kHudScript = R"(
local M = getmetatable(LUI.UIElement).__index
local counter = ConstructLUIElement()
M.addElementToC(LUI.roots.UIRoot0, counter)
M.setLeftRightInC(counter, true, false, 500, 620)
M.setTopBottomInC(counter, true, false, 420, 444)
M.setupOwnerdraw(counter, 5)
)";

std::mutex s_seenMutex;
std::set<std::string> s_seen;

void SeeFrame(GfxBackEndData* data) {
  std::set<std::string> texts = q7test::DrawnTexts(data ? data->commandList : nullptr);
  std::lock_guard<std::mutex> lock(s_seenMutex);
  s_seen = std::move(texts);
}

std::set<std::string> LastSeen() {
  std::lock_guard<std::mutex> lock(s_seenMutex);
  return s_seen;
}

std::string Join(const std::set<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) out += "[" + t + "] ";
  return out;
}

int HudItemsScenario() {
  bool active = false;
  auto server = q7test::PlayOnListenServerInProcess("q7huditems", {"+set", "g_gametype", "war"}, &active);
  if (!server) return 1;
  Check(active, "the player plays on the listen server");
  if (active) {
    q7test::RunArmedPlayerHudScript(kHudScript, "hud items test");
    const PlayerState* ps = CG_PredictedPlayerState(0);
    char clip[16] = "", stock[16] = "";
    if (ps) {
      snprintf(clip, sizeof(clip), "%2i", BG_PlayerClipAmmo(ps, ps->weapon, false, 0));
      snprintf(stock, sizeof(stock), "%3i", BG_PlayerStockAmmo(ps, ps->weapon, false));
    }
    R_SetExecHookForTest(SeeFrame);
    std::set<std::string> texts;
    const bool drawn = q7test::RunEngineFramesUntil(
        [&]() {
          texts = LastSeen();
          return texts.count(clip) && texts.count(stock) && texts.count("|");
        },
        q7test::kEngineStartPatienceMs);
    Check(drawn, std::string("the clip \"") + clip + "\" and stock \"" + stock + "\" with \"|\": drawn " + Join(texts));
    for (int i = 0; i < 10; i++) Com_Frame();
    Check(LastSeen().count("|") == 1, "and frame after frame");
    R_SetExecHookForTest(nullptr);
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

// The drawn text holding the words, empty when none does.
std::string TextWith(const std::set<std::string>& texts, const std::string& words) {
  for (const std::string& t : texts) {
    if (t.find(words) != std::string::npos) return t;
  }
  return "";
}

int MessageLineScenario() {
  bool active = false;
  auto server = q7test::PlayOnListenServerInProcess("q7msglines", {"+set", "g_gametype", "war"}, &active);
  if (!server) return 1;
  Check(active, "the player plays on the listen server");
  if (active) {
    const std::string words = "hello message lines";
    R_SetExecHookForTest(SeeFrame);
    q7test::RunEngineFramesUntil([]() { return !LastSeen().empty(); }, q7test::kEngineStartPatienceMs);
    Check(TextWith(LastSeen(), words).empty(), "no such line before it is said");
    CmdBuf_AddText(0, ("say " + words + "\n").c_str());
    std::string line;
    const bool drawn = q7test::RunEngineFramesUntil(
        [&]() {
          line = TextWith(LastSeen(), words);
          return !line.empty();
        },
        q7test::kEngineStartPatienceMs);
    Check(drawn, "the said line is drawn: drawn " + Join(LastSeen()));
    // The server's chat line: the speaker's name, then the words in white after "^7".
    Check(line.size() > words.size() && line.compare(line.size() - words.size() - 2, 2, "^7") == 0,
          "the words follow the speaker's name and the white colour code: \"" + line + "\"");
    for (int i = 0; i < 10; i++) Com_Frame();
    Check(!TextWith(LastSeen(), words).empty(), "and it stays, frame after frame");
    R_SetExecHookForTest(nullptr);
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineHudItemsRunTest, TheHudDrawsTheRiflesClipAndStockAsNumbers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(HudItemsScenario), ::testing::ExitedWithCode(0), "");
}

TEST(EngineHudItemsRunTest, ALineSaidOnTheConsoleShowsAsAGameMessageLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(MessageLineScenario), ::testing::ExitedWithCode(0), "");
}
