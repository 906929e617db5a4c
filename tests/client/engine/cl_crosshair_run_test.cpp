// The engine's own frames run in this process as a player in the team game on the test map:
// the player holding the rifle sees its crosshair, the rifle's own centre reticle (of its size) at
// the middle of the screen and four of its arms round it, until the crosshair is switched off; the scene set-up traces its line
// to the room's wall; walking spreads the arms out and standing still brings them back in; the level's laser table starts with the shared zone's default laser.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "bgame/bg_crosshair_fields.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/hud/cg_hud_state.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_crosshair_target.h"
#include "cgame/weapons/cg_lasers.h"
#include "client/cl_cgame.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/platform/com_frame.h"
#include "fx/fx_types.h"
#include "render/backend/r_cmd_list.h"
#include "render/resources/r_material.h"
#include "support/engine_listen_play.h"

namespace {

using q7test::Check;

struct CrosshairSeen {
  int centred;   // the reticle's pictures centred on the screen, of its size
  int arms;      // turned quads of the arms' material
  float spread;  // the arms' mean distance from the screen's centre (pixels)
};

// What the frame lists hold of the held weapon's reticle and arms, as its definition gives them.
CrosshairSeen LookForCrosshair() {
  CrosshairSeen seen{};
  const PlayerState* ps = CG_PredictedPlayerState(0);
  if (!ps) return seen;
  const Material* reticle = nullptr;
  const Material* arm = nullptr;
  int reticleSize = 0, armSize = 0;
  bool diagonal = false;
  BG_GetWeaponCenterReticle(ps->weapon, false, &reticle, &reticleSize);
  BG_GetWeaponCrosshairArms(ps->weapon, false, &arm, &armSize, &diagonal);
  if (!reticle || !arm) return seen;
  int width = 0, height = 0;
  float aspect = 0;
  CL_GetScreenDimensions(&width, &height, &aspect);
  // A finished frame's list is emptied for the next frame, but its bytes stay up to its end
  // command for the render thread: both lists hold one of the last two frames.
  for (int l = 0; l < 2; l++) {
    const uint8_t* at = R_GetCommandList(l)->base;
    for (const GfxCmdHeader* cmd = reinterpret_cast<const GfxCmdHeader*>(at);
         at && cmd->size != 0 && cmd->id != RC_END_OF_LIST;
         at += cmd->size, cmd = reinterpret_cast<const GfxCmdHeader*>(at)) {
      if (cmd->id == RC_DRAW_PIC) {
        GfxCmdDrawPic p;
        std::memcpy(&p, cmd, sizeof(p));
        const bool centred = std::fabs(p.x + p.w / 2 - width / 2.0f) <= 1.0f &&
                             std::fabs(p.y + p.h / 2 - height / 2.0f) <= 1.0f;
        // Drawn in centred virtual units: its height in pixels is the size times the screen height over 480.
        const float side = static_cast<float>(reticleSize) * height / 480.0f;
        seen.centred += p.material == reticle && centred && std::fabs(p.h - side) <= 1.0f;
      } else if (cmd->id == RC_DRAW_QUAD_EX) {
        GfxCmdDrawQuadEx q;
        std::memcpy(&q, cmd, sizeof(q));
        if (q.material != arm) continue;
        float cx = 0, cy = 0;
        for (const auto& corner : q.xy) cx += corner[0] / 4, cy += corner[1] / 4;
        seen.spread += std::hypot(cx - width / 2.0f, cy - height / 2.0f);
        seen.arms++;
      }
    }
  }
  if (seen.arms > 0) seen.spread /= static_cast<float>(seen.arms);
  return seen;
}

int CrosshairScenario() {
  bool active = false;
  auto server = q7test::PlayOnListenServerInProcess("q7crosshair", {"+set", "g_gametype", "war"}, &active);
  if (!server) return 1;
  Check(active, "the player plays on the listen server");
  if (active) {
    const LaserDef* laser = CG_GetLaserSlot(0);
    Check(laser && laser->name && std::string(laser->name) == "defaultlaser" && laser->range == 8192.0f,
          "laser slot 0 is the zone's default laser");
    CrosshairSeen seen{};
    const bool shown = q7test::RunEngineFramesUntil(
        [&]() {
          seen = LookForCrosshair();
          return seen.centred >= 1 && seen.arms >= 4;
        },
        q7test::kEngineStartPatienceMs);
    const PlayerState* ps = CG_PredictedPlayerState(0);
    Check(shown, "the crosshair is drawn: centred reticles " + std::to_string(seen.centred) + ", arms " +
                     std::to_string(seen.arms) + ", weapon " + std::to_string(ps ? ps->weapon : 0) + ", pm type " +
                     std::to_string(ps ? ps->pm_type : -1));
    // The scene set-up traced the crosshair's line: the room's wall ahead, nobody on it.
    const CgClientGameState* hud = CG_ClientGameState(0);
    Check(hud && hud->crosshairTraceDistance > 0 && hud->crosshairTraceDistance < 8192 &&
              (ps->weapFlags & 0x18) == 0 && CG_GetCrosshairState(0)->targetEntity == CG_CROSSHAIR_NO_TARGET,
          "the crosshair's trace ends on the room, " + std::to_string(hud ? hud->crosshairTraceDistance : -1) +
              " units ahead, on no player");
    // The rifle's hip spread grows while walking and decays standing still: so do the arms.
    const float still = seen.spread;
    CmdBuf_AddText(0, "+forward\n");
    const bool spreads = q7test::RunEngineFramesUntil(
        [&]() {
          seen = LookForCrosshair();
          return seen.arms >= 4 && seen.spread > still + 4.0f;
        },
        q7test::kEngineStartPatienceMs);
    const float walking = seen.spread;
    CmdBuf_AddText(0, "-forward\n");
    Check(spreads, "walking spreads the arms: " + std::to_string(still) + " pixels standing, " +
                       std::to_string(walking) + " walking, aim spread " + std::to_string(ps ? ps->aimSpreadScale : -1));
    const bool closes = q7test::RunEngineFramesUntil(
        [&]() {
          seen = LookForCrosshair();
          return seen.arms >= 4 && seen.spread < still + 1.0f;
        },
        q7test::kEngineStartPatienceMs);
    Check(closes, "standing still closes them again: " + std::to_string(seen.spread) + " pixels");
    Dvar_SetIntByHash(Dvar_HashName("cg_crosshairOff"), "cg_crosshairOff", 1);
    for (int i = 0; i < 5; i++) Com_Frame();
    seen = LookForCrosshair();
    Check(seen.centred == 0 && seen.arms == 0, "switched off, no crosshair: centred " + std::to_string(seen.centred) +
                                                    ", arms " + std::to_string(seen.arms));
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineCrosshairRunTest, ThePlayerSeesTheCrosshairUntilItIsSwitchedOff) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(CrosshairScenario), ::testing::ExitedWithCode(0), "");
}
