// The engine's own frames run in this process as a player in the team game on the test map: a
// HUD element of the in-game UI root that asks for the ammo counter (owner draw 117) gets the
// rifle's clip of 30 drawn as 30 pips of the zone's medium pip material in a row, the loaded
// rounds in the element's colour and the spent ones grey, frame after frame.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/predict/cg_predict.h"
#include "cl_armed_hud_script.h"
#include "cl_drawn_texts.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/platform/com_frame.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_exec.h"
#include "render/resources/r_material_types.h"
#include "support/engine_listen_play.h"

namespace {

using q7test::Check;

// An element 100 x 40 pixels at (500, 400) of the in-game root, painted by the client game.
const char* const kHudScript = R"(
local M = getmetatable(LUI.UIElement).__index
local panel = ConstructLUIElement()
M.addElementToC(LUI.roots.UIRoot0, panel)
M.setLeftRightInC(panel, true, false, 500, 600)
M.setTopBottomInC(panel, true, false, 400, 440)
M.setupOwnerdraw(panel, 117)
)";

struct PipRow {
  int pips = 0;
  int loaded = 0;  // in the element's white
  int spent = 0;   // grey
};

// The longest row of equal pictures at one height in a command list handed to the back end.
PipRow LongestPipRow(const GfxCmdList* list) {
  std::map<std::string, PipRow> rows;
  q7test::ForEachDrawnPic(list, [&](const GfxCmdDrawPic& p) {
    // The zone's own material for the medium pips, not a stand-in.
    if (!p.material || !p.material->info.name || strcmp(p.material->info.name, "q7_hud_weapwidget_ammopip_medium")) {
      return;
    }
    char key[64];
    snprintf(key, sizeof(key), "%.2f %.2f %.2f", p.y, p.w, p.h);
    PipRow& row = rows[key];
    row.pips++;
    if (p.color[0] == 255 && p.color[1] == 255 && p.color[2] == 255) row.loaded++;
    if (p.color[0] < 90 && p.color[0] > 60 && p.color[0] == p.color[1]) row.spent++;
  });
  PipRow best;
  for (const auto& [key, row] : rows) {
    if (row.pips > best.pips) best = row;
  }
  return best;
}

q7test::LastFrameReading<PipRow> s_seen;

void SeeFrame(GfxBackEndData* data) { s_seen.Set(LongestPipRow(data ? data->commandList : nullptr)); }

PipRow LastSeenRow() { return s_seen.Get(); }

int WeaponPanelScenario() {
  bool active = false;
  auto server = q7test::PlayOnListenServerInProcess("q7weaponpanel", {"+set", "g_gametype", "war"}, &active);
  if (!server) return 1;
  Check(active, "the player plays on the listen server");
  if (active) {
    q7test::RunArmedPlayerHudScript(kHudScript, "weapon panel test");
    R_SetExecHookForTest(SeeFrame);
    PipRow row;
    const bool drawn = q7test::RunEngineFramesUntil(
        [&]() {
          row = LastSeenRow();
          return row.pips == 30;
        },
        q7test::kEngineStartPatienceMs);
    const PlayerState* ps = CG_PredictedPlayerState(0);
    const int clip = ps ? BG_PlayerClipAmmo(ps, ps->weapon, false, 0) : -1;
    Check(drawn, "the rifle's clip of 30 is a row of 30 pips: longest row " + std::to_string(row.pips));
    Check(row.loaded == clip && row.spent == 30 - clip,
          "loaded pips white, spent ones grey: " + std::to_string(row.loaded) + " white, " +
              std::to_string(row.spent) + " grey, clip " + std::to_string(clip));
    for (int i = 0; i < 10; i++) Com_Frame();
    Check(LastSeenRow().pips == 30, "and frame after frame");
    R_SetExecHookForTest(nullptr);
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineWeaponPanelRunTest, TheHudDrawsTheRiflesClipAsPips) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(WeaponPanelScenario), ::testing::ExitedWithCode(0), "");
}
