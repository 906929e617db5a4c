// The engine's own frames run in this process as a player in the team game on the test map: a
// HUD element of the in-game UI root that asks for the range finder (owner draw 209) shows the
// distance in metres to what the crosshair lies on, as digit cells of the element's material
// growing to the left, frame after frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cgame/hud/cg_hud_state.h"
#include "cl_armed_hud_script.h"
#include "cl_drawn_texts.h"
#include "core/platform/com_frame.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_exec.h"
#include "render/resources/r_material_types.h"
#include "support/engine_listen_play.h"

namespace {

using q7test::Check;

// A cell 20 x 30 units at (600, 300) of the in-game root, drawn with a material of the zone.
const char* const kHudScript = R"(
local M = getmetatable(LUI.UIElement).__index
local range = ConstructLUIElement()
M.addElementToC(LUI.roots.UIRoot0, range)
M.setLeftRightInC(range, true, false, 600, 620)
M.setTopBottomInC(range, true, false, 300, 330)
M.setImage(range, RegisterMaterial("q7_crosshair_reticle"))
M.setupOwnerdraw(range, 209)
)";

struct Cell {
  float x, w;
  int digit;
};

// What the digit cells of a frame read: the number (-1 without cells), and whether each cell
// sits one cell width left of the one before it.
struct Reading {
  int value = -1;
  int cells = 0;
  bool adjacent = true;
};

// The cells of the material that show one tenth of it across, in a command list handed to the
// back end.
Reading ReadDigits(const GfxCmdList* list) {
  std::vector<Cell> cells;
  q7test::ForEachDrawnPic(list, [&](const GfxCmdDrawPic& p) {
    if (!p.material || !p.material->info.name || strcmp(p.material->info.name, "q7_crosshair_reticle")) return;
    if (std::fabs(p.s1 - p.s0 - 0.1f) > 1e-4f || p.t0 != 0.0f || p.t1 != 1.0f) return;
    cells.push_back({p.x, p.w, static_cast<int>(std::lround(p.s0 * 10.0f))});
  });
  Reading r;
  if (cells.empty()) return r;
  std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.x > b.x; });
  r.value = 0;
  int place = 1;
  for (size_t i = 0; i < cells.size(); i++) {
    r.value += cells[i].digit * place;
    place *= 10;
    if (i > 0 && std::fabs(cells[i - 1].x - cells[i].x - cells[i].w) > 0.01f) r.adjacent = false;
  }
  r.cells = static_cast<int>(cells.size());
  return r;
}

q7test::LastFrameReading<Reading> s_seen;

void SeeFrame(GfxBackEndData* data) { s_seen.Set(ReadDigits(data ? data->commandList : nullptr)); }

Reading LastSeen() { return s_seen.Get(); }

// The metres to the crosshair's target as the client game has it now.
int TargetMetres() {
  const CgClientGameState* s = CG_ClientGameState(0);
  return s ? static_cast<int>(static_cast<float>(s->crosshairTraceDistance) * 0.0254f) : -1;
}

int RangeDigitsScenario() {
  bool active = false;
  auto server = q7test::PlayOnListenServerInProcess("q7rangedigits", {"+set", "g_gametype", "war"}, &active);
  if (!server) return 1;
  Check(active, "the player plays on the listen server");
  if (active) {
    q7test::RunArmedPlayerHudScript(kHudScript, "range digits test");
    R_SetExecHookForTest(SeeFrame);
    Reading seen;
    int metres = -1;
    // The player stands still: the distance of one frame is the next frame's.
    const bool drawn = q7test::RunEngineFramesUntil(
        [&]() {
          seen = LastSeen();
          metres = TargetMetres();
          return seen.value >= 0 && seen.value == metres;
        },
        q7test::kEngineStartPatienceMs);
    Check(metres > 0, "the crosshair lies on the room's wall: " + std::to_string(metres) + " m");
    Check(drawn, "the cells read the metres to it: read " + std::to_string(seen.value) + " in " +
                     std::to_string(seen.cells) + " cells, " + std::to_string(metres) + " m");
    Check(seen.cells == static_cast<int>(std::to_string(std::max(metres, 0)).size()),
          "one cell a digit: " + std::to_string(seen.cells));
    Check(seen.adjacent, "each further digit one cell to the left");
    for (int i = 0; i < 10; i++) Com_Frame();
    Check(LastSeen().value == TargetMetres(), "and frame after frame");
    R_SetExecHookForTest(nullptr);
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineRangeDigitsRunTest, TheHudShowsTheMetresToTheCrosshairsTargetAsDigits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(RangeDigitsScenario), ::testing::ExitedWithCode(0), "");
}
