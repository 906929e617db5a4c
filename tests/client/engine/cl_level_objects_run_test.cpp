// The engine's own frames run in this process as a player on the test map: the map's effect
// scripts fill the client's exploder and sound tables, its dynamic barrel stands linked in its
// sector tree, the spawn points of the collision map are traced by the client's frames and what
// the player sees of them rides in each user command, and the player's shots push a clutter box
// about and break the barrel.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <cstring>
#include <string>

#include "bgame/bg_pmove.h"
#include "cgame/art/cg_exploders.h"
#include "cgame/art/cg_level_fx.h"
#include "cgame/dynent/cg_dynent.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_spawn_visibility.h"
#include "client/cl_cgame.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_usercmd.h"
#include "collision/cm_spawns.h"
#include "core/config/cmd_buffer.h"
#include "core/math/math_angles.h"
#include "fx/fx_types.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::Check;

int LevelObjectsScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap", {}, {},
                                          q7test::EngineStdout::kFile);
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  q7test::StartEngineInProcess("q7levelobjects", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended",
                               q7test::InProcessPicture::kSmall);
  const bool active = q7test::RunEngineFramesUntil([]() { return CL_GetConnectionState(0) == CA_ACTIVE; },
                                                   q7test::kEngineStartPatienceMs);
  Check(active, "the player plays on the listen server");
  if (active) {
    // content/zones/src/maps/createfx/mp_testmap_fx.gsc: a one-shot effect, exploder 1 and a
    // reactive entity.
    Check(CG_GetExploderCount() == 1, "the script's one exploder, not " + std::to_string(CG_GetExploderCount()));
    const ExploderEntry* e = CG_GetExploder(0);
    Check(e && e->exploder == 1 && e->delay == 500 && e->effect &&
              !strcmp(e->effect->name, "vfx/weaponimpact/bullet_impact"),
          "exploder 1 plays the effect its name file names, half a second late");
    Check(CG_GetReactiveEntCount() == 1 && CG_GetReactiveEnt(0)->radius == 128.0f, "the reactive entity");
    // The map's barrel: a destructible model entity in the far corner.
    Check(DynEnt_GetCount(0) == 2 && DynEnt_GetCount(1) == 1, "two model entities and one brush entity");
    const DynEntityDef* def = DynEnt_GetDef(0, 0);
    const DynEntityClient* client = DynEnt_GetClient(0, 0);
    Check(def && def->kind == DYNENT_KIND_DESTRUCT && def->health == 40, "the barrel");
    Check(client && client->health == 40 &&
              (client->flags & (DYNENT_CLIENT_PRESENT | DYNENT_CLIENT_LINKED)) == (DYNENT_CLIENT_PRESENT | DYNENT_CLIENT_LINKED),
          "present and linked with its health");
    const float corner[3] = {-448, 448, 0};
    uint16_t found[4];
    Check(DynEnt_QuerySphere(0, corner, 64, DYNENT_QUERY_CONTENTS, 4, found) == 1, "found in its corner");
    // The brush entity, a cube by the east wall, linked into its own list's tree.
    const float byTheWall[3] = {490, -170, 12};
    Check(DynEnt_QuerySphere(1, byTheWall, 32, DYNENT_QUERY_CONTENTS, 4, found) == 1 && found[0] == 0,
          "the brush entity found by the east wall");
    // The collision map's spawn points, traced once the server's set is chosen.
    int count = 0;
    CM_GetSpawnRecords(&count);
    Check(count == 2, "the map's two spawn points, not " + std::to_string(count));
    CG_SelectSpawnVisibilitySet(0, 0);
    const bool traced = q7test::RunEngineFramesUntil(
        []() {
          const CgSpawnVisibility* v = CG_GetSpawnVisibility();
          return v->pointCount == 2 && v->points[0].visibility != 0 && v->points[1].visibility != 0;
        },
        5000);
    Check(traced, "both points traced from the player's eye");
    // The next user commands carry the set and both points, each seen or partly seen.
    for (int i = 0; i < 3; i++) Com_Frame();
    UserCmd cmd{};
    Check(CL_GetUserCmd(0, CL_LatestUserCmdNumber(0), &cmd), "the latest user command");
    Check(cmd.streamState == 0, "the command names set 0, not " + std::to_string(cmd.streamState));
    Check((cmd.streamSlotMasks[0] | cmd.streamSlotMasks[1]) == 3 && (cmd.streamSlotMasks[0] & cmd.streamSlotMasks[1]) == 0,
          "each point is partly seen or seen: " + std::to_string(cmd.streamSlotMasks[0]) + " " +
              std::to_string(cmd.streamSlotMasks[1]));
    // A player the server let go has no state to aim with and no entities left to look at: the
    // waits end when the player is off the server, and the shots stop there, failing the scenario.
    const auto playing = []() { return CL_GetConnectionState(0) == CA_ACTIVE; };
    const auto stillPlaying = [&playing](const std::string& stage) {
      Check(playing(), "the player is still on the server " + stage + ": state " +
                           std::to_string(CL_GetConnectionState(0)));
      return playing();
    };
    // The player turns to an entity and fires at the middle of its box until the frames show
    // what the shots did.
    const auto fireAt = [&playing](uint16_t index, const std::function<bool()>& done) {
      const auto aim = [index]() {
        const PlayerState* ps = CG_PredictedPlayerState(0);
        const DynEntityPose* pose = DynEnt_GetPose(0, index);
        if (!ps || !pose) return;
        const float* at = pose->origin;
        const float to[3] = {at[0] - ps->origin[0], at[1] - ps->origin[1], at[2] + 48.0f - ps->origin[2] - ps->viewHeightCurrent};
        float angles[3];
        Math_VectorToAngles(to, angles);
        for (int k = 0; k < 2; k++) g_clInput[0].viewAngles[k] = angles[k] - ps->deltaAngles[k] - g_clInput[0].cgAngleOffset[k];
      };
      aim();
      for (int i = 0; i < 5; i++) Com_Frame();
      CmdBuf_AddText(0, "+attack\n");
      const bool seen = q7test::RunEngineFramesUntil(
          [&]() {
            if (!playing()) return true;
            aim();
            return done();
          },
          q7test::kEngineStartPatienceMs);
      CmdBuf_AddText(0, "-attack\n");
      return seen && playing();
    };
    const auto shoot = [&]() {
      const bool armed = q7test::RunEngineFramesUntil(
          [&]() {
            const PlayerState* ps = CG_PredictedPlayerState(0);
            return !playing() || (ps && ps->pm_type == PM_TYPE_NORMAL && ps->weapon != 0 && ps->stats[0] > 0);
          },
          q7test::kEngineStartPatienceMs);
      if (!stillPlaying("once spawned")) return;
      Check(armed, "the player spawns armed");
      if (!armed) return;
      // The clutter box: the shots give it a body that carries it off its place, and its pose and
      // sector link follow the body.
      const DynEntityDef* box = DynEnt_GetDef(0, 1);
      const DynEntityPose* boxPose = DynEnt_GetPose(0, 1);
      const DynEntityClient* boxClient = DynEnt_GetClient(0, 1);
      const DynEntitySectorLink* boxLink = DynEnt_GetLink(0, 1);
      const auto moved = [box, boxPose]() {
        float d = 0;
        for (int k = 0; k < 3; k++) {
          d += (boxPose->origin[k] - box->restOrigin[k]) * (boxPose->origin[k] - box->restOrigin[k]);
        }
        return d;
      };
      Check(box && boxPose && boxClient && boxLink && box->kind == DYNENT_KIND_CLUTTER && box->physPreset &&
                moved() == 0.0f,
            "the clutter box at rest");
      if (!box || !boxPose || !boxClient || !boxLink) return;
      const bool pushed = fireAt(1, [&moved]() { return moved() > 16.0f; });
      if (!stillPlaying("while firing at the box")) return;
      Check(pushed, "the shots push the clutter box away: moved " + std::to_string(std::sqrt(moved())));
      // It comes to rest on the room's floor, within its walls, and the sleeping body far from the
      // player is let go.
      const bool rested = q7test::RunEngineFramesUntil([&]() { return !playing() || boxClient->body == 0; },
                                                       q7test::kEngineStartPatienceMs);
      if (!stillPlaying("while the box comes to rest")) return;
      const float* at = boxPose->origin;
      Check(rested && std::fabs(at[0]) < 512 && std::fabs(at[1]) < 512 && at[2] > -1 && at[2] < 64,
            "the box rests on the floor: at " + std::to_string(at[0]) + " " + std::to_string(at[1]) + " " +
                std::to_string(at[2]));
      Check(boxLink->mins[0] <= boxPose->origin[0] && boxPose->origin[0] <= boxLink->maxs[0] &&
                boxLink->mins[1] <= boxPose->origin[1] && boxPose->origin[1] <= boxLink->maxs[1],
            "its sector link holds the box where it went");
      // The barrel breaks: it leaves its sector tree and the queries no longer find it.
      if (!client) return;
      const bool broken = fireAt(0, [client]() { return !(client->flags & DYNENT_CLIENT_PRESENT); });
      if (!stillPlaying("while firing at the barrel")) return;
      Check(broken, "the shots break the barrel: health " + std::to_string(client->health));
      Check(client->health == 0 && !(client->flags & (DYNENT_CLIENT_LINKED | DYNENT_CLIENT_IMPACT_DAMAGE)),
            "broken, it has no health, no link and takes no more damage");
      Check(DynEnt_QuerySphere(0, corner, 64, DYNENT_QUERY_CONTENTS, 4, found) == 0, "no longer found in its corner");
    };
    shoot();
  }
  if (q7test::ScenarioFailures()) {
    fprintf(stderr, "server:\n%s\n%s\n", server->Stdout().c_str(), server->Stderr().c_str());
  }
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineLevelObjectsRunTest, TheTestMapsEffectScriptsDynamicEntitiesAndSpawnPointsReachTheClient) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(LevelObjectsScenario), ::testing::ExitedWithCode(0), "");
}
