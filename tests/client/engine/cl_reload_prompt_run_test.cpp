// The engine's own frames run in this process as a player in the team game on the test map: a
// HUD element of the in-game UI root that asks for the reload prompt (owner draw 120) shows
// nothing while the rifle's clip is full, tells the player to reload once firing has left the
// clip low with stock to reload from, and is gone once the emptied clip is reloaded.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_rules.h"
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

// An element 200 x 30 pixels at (540, 500) of the in-game root, painted by the client game.
const char* const kHudScript = R"(
local M = getmetatable(LUI.UIElement).__index
local prompt = ConstructLUIElement()
M.addElementToC(LUI.roots.UIRoot0, prompt)
M.setLeftRightInC(prompt, true, false, 540, 740)
M.setTopBottomInC(prompt, true, false, 500, 530)
M.setupOwnerdraw(prompt, 120)
)";

// No localized text is loaded: the prompt's key is drawn as it stands.
const char* const kReload = "PLATFORM_RELOAD";

std::mutex s_seenMutex;
std::set<std::string> s_seen;
int s_frames = 0;

void SeeFrame(GfxBackEndData* data) {
  std::set<std::string> texts = q7test::DrawnTexts(data ? data->commandList : nullptr);
  std::lock_guard<std::mutex> lock(s_seenMutex);
  s_seen = std::move(texts);
  s_frames++;
}

bool PromptShown() {
  std::lock_guard<std::mutex> lock(s_seenMutex);
  return s_seen.count(kReload) != 0;
}

int FramesSeen() {
  std::lock_guard<std::mutex> lock(s_seenMutex);
  return s_frames;
}

int Clip() {
  const PlayerState* ps = CG_PredictedPlayerState(0);
  return ps ? BG_PlayerClipAmmo(ps, ps->weapon, false, 0) : -1;
}

int ReloadPromptScenario() {
  bool active = false;
  auto server = q7test::PlayOnListenServerInProcess("q7reloadprompt", {"+set", "g_gametype", "war"}, &active);
  if (!server) return 1;
  Check(active, "the player plays on the listen server");
  if (active) {
    q7test::RunArmedPlayerHudScript(kHudScript, "reload prompt test");
    const PlayerState* ps = CG_PredictedPlayerState(0);
    const int fullClip = ps ? BG_GetClipSize(ps, ps->weapon, false) : 0;
    R_SetExecHookForTest(SeeFrame);
    const int from = FramesSeen();
    q7test::RunEngineFramesUntil([&]() { return FramesSeen() > from + 10; }, q7test::kEngineStartPatienceMs);
    Check(FramesSeen() > from + 10, "frames reach the back end");
    Check(!PromptShown(), "no prompt while the clip is full: clip " + std::to_string(Clip()));

    CmdBuf_AddText(0, "+attack\n");
    const bool shown = q7test::RunEngineFramesUntil(PromptShown, q7test::kEngineStartPatienceMs);
    ps = CG_PredictedPlayerState(0);
    const int stock = ps ? BG_PlayerStockAmmo(ps, ps->weapon, false) : -1;
    Check(shown, "firing leaves the clip low and the prompt asks to reload: clip " + std::to_string(Clip()) + " of " +
                     std::to_string(fullClip) + ", stock " + std::to_string(stock));
    Check(Clip() < fullClip && stock > 0, "the clip is spent and stock is left");

    // Firing on empties the clip; the reload that follows takes the prompt away.
    const bool gone = q7test::RunEngineFramesUntil([]() { return !PromptShown(); }, q7test::kEngineStartPatienceMs);
    CmdBuf_AddText(0, "-attack\n");
    Check(gone, "the reload takes the prompt away: clip " + std::to_string(Clip()));
    const bool refilled =
        q7test::RunEngineFramesUntil([&]() { return Clip() == fullClip; }, q7test::kEngineStartPatienceMs);
    for (int i = 0; i < 10; i++) Com_Frame();
    Check(refilled && !PromptShown(), "and with the clip full again it stays away: clip " + std::to_string(Clip()));
    R_SetExecHookForTest(nullptr);
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineReloadPromptRunTest, FiringLeavesTheClipLowAndThePromptAsksToReloadUntilTheReload) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(ReloadPromptScenario), ::testing::ExitedWithCode(0), "");
}
