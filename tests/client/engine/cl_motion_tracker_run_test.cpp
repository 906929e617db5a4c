// The engine's own frames run in this process as one of two players of a listen server on the
// test map, whose game type hands out the rifle with the motion tracker. The tracker switches on
// with the weapon, finds its screen on the view model's three corner bones, and its sweep
// crosses the other player, an enemy 640 units ahead: the enemy's ping is written, and drawn as
// a quad where the view model's screen shows it; the tracker's quads reach the views, and nothing
// is written while another writer holds their code-mesh stream. The screen's light plays on the
// view model's light tag from the moment the tracker switches on.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "anim/dobj.h"
#include "anim/dobj_skel.h"
#include "anim/xmodel_types.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_weapon_fields.h"
#include "anim/dobj_query.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_player_answers.h"
#include "cgame/cg_predict.h"
#include "cgame/hud/cg_compass.h"
#include "cgame/hud/cg_motion_tracker.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/platform/com_frame.h"
#include "render/backend/r_backend_data.h"
#include "render/draw/r_code_mesh.h"
#include "script/scr_stringlist.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::Check;

bool Playing() {
  const PlayerState* ps = CG_PredictedPlayerState(0);
  return CL_GetConnectionState(0) == CA_ACTIVE && ps && ps->pm_type == PM_TYPE_NORMAL && ps->weapon != 0 &&
         ps->stats[0] > 0;
}

// The live enemy the compass tracks, -1 while there is none.
int Enemy() {
  const CgCompassGlobals* g = CG_GetCompassGlobals(0);
  const CgActiveFrameState* cg = CG_GetActiveFrameState(0);
  for (int i = 0; i < CG_COMPASS_ACTOR_COUNT; i++) {
    const CompassActor& a = g->actors[i];
    if ((a.flags & (CG_ACTOR_ENEMY | CG_ACTOR_NOT_ALIVE)) == CG_ACTOR_ENEMY && a.updateTime != 0 &&
        cg->time - a.updateTime <= CG_COMPASS_CURRENT_MS) {
      return i;
    }
  }
  return -1;
}

// The right hand's models and whether its instance has the screen's first bone, for a failure.
std::string HandModels() {
  const DObj* hand = Com_GetClientDObj(2048);
  if (!hand) return "no instance";
  std::string names;
  for (int i = 0; i < DObj_GetNumModels(hand); i++) {
    const XModel* model = DObj_GetModel(hand, i);
    names += std::string(model && model->name ? model->name : "?") + " ";
  }
  uint8_t bone = 0;
  const uint32_t tag = SL_FindString("tag_screen_tl");
  return names + "tag " + std::to_string(tag) + " bone " +
         std::to_string(tag && DObj_GetBoneIndex(hand, tag, &bone) ? bone : -1);
}

int TrackerScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war", "+set", "scr_war_weapon", "q7_tracker_mp"});
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  q7test::StartEngineInProcess("q7tracker", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended");
  const bool playing = q7test::RunEngineFramesUntil(Playing, q7test::kEngineStartPatienceMs);
  Check(playing, "the player spawns armed");
  auto other = std::make_unique<q7test::EngineProcess>(
      "enemy", std::vector<std::string>{"+connect", "127.0.0.1:" + std::to_string(port), "+unattended"});
  if (playing) {
    const PlayerState* ps = CG_PredictedPlayerState(0);
    Check(BG_WeaponHasMotionTracker(ps->weapon, false), "the game type's weapon carries a motion tracker");
    CgMotionTracker* t = CG_GetMotionTracker(0);
    q7test::RunEngineFramesUntil([&]() { return t->state.on != 0; }, 10000);
    Check(t->state.on != 0, "the tracker switched on with the weapon");
    float centre[3], width = 0, height = 0, axis[3][3];
    Check(CG_GetMotionTrackerScreen(0, centre, &width, &height, axis) != 0,
          "the view model carries the tracker screen's corner bones: " + HandModels());
    Check(std::fabs(width - 6.0f) < 0.01f && std::fabs(height - 6.0f) < 0.01f,
          "the screen spans the bones: " + std::to_string(width) + " x " + std::to_string(height));
    // The screen's light plays on the view model's light tag while the tracker is on.
    const DObj* hand = Com_GetClientDObj(2048);
    uint8_t lightBone = DOBJ_NO_START_BONE;
    const bool hasTag = hand && DObj_GetBoneIndex(hand, SL_FindString("tag_motion_tracker_fx"), &lightBone);
    const CgViewModelEffectList* effects = CG_GetViewModelEffects(0, 0);
    const auto lit = [&]() {
      for (int i = 0; effects && hasTag && i < effects->count; i++) {
        if (effects->effects[i].effect == reinterpret_cast<uintptr_t>(CG_TrackerLight()) &&
            effects->effects[i].bone == lightBone) {
          return true;
        }
      }
      return false;
    };
    q7test::RunEngineFramesUntil(lit, 5000);
    Check(CG_TrackerLight() != nullptr && lit(),
          std::string("the tracker's light plays on \"tag_motion_tracker_fx\" of the view model: light ") +
              (CG_TrackerLight() ? "found" : "missing") + ", tag " + (hasTag ? "found" : "missing") + ", " +
              std::to_string(effects ? effects->count : -1) + " view-model effects");
    int enemy = -1;
    q7test::RunEngineFramesUntil([&]() { return (enemy = Enemy()) >= 0; }, q7test::kEngineStartPatienceMs);
    Check(enemy >= 0, "the other player is a tracked enemy");
    if (enemy >= 0) {
      const MotionTrackerPing& ping = t->pings[0][enemy];
      q7test::RunEngineFramesUntil([&]() { return ping.time != 0; }, 20000);
      Check(ping.time != 0, "the sweep pinged the enemy");
      // The two spawn points lie 640 apart, facing each other: the ping sits ahead of the player's
      // place on the screen, inside it.
      Check(std::fabs(ping.distance - 640.0f) < 8.0f, "the ping's distance: " + std::to_string(ping.distance));
      float x = 0, y = 0;
      CG_MotionTrackerPingPoint(ping.arcStart, ping.distance, t->state.aspect, &x, &y);
      Check(std::fabs(x) < 0.05f && y > 0.05f && y < 0.5f,
            "the ping lies ahead on the screen: " + std::to_string(x) + ", " + std::to_string(y));
      // Every frame the tracker's background and sweep reach the views: nothing else in the room
      // draws transparent code meshes while nobody shoots.
      const uint32_t before = R_GetCodeMeshViewSurfTotal(CG_MOTION_TRACKER_STREAM);
      for (int i = 0; i < 10; i++) Com_Frame();
      const uint32_t taken = R_GetCodeMeshViewSurfTotal(CG_MOTION_TRACKER_STREAM) - before;
      Check(taken >= 10 * 2, "the tracker's quads reach the views: " + std::to_string(taken));
      // A fresh ping (each sweep renews it; it fades over 3 s), drawn between two frames into
      // code-mesh buffers of the test's own: the tracker's frame puts a quad where the ping lies on
      // the view model's screen, and writes nothing into the stream while another writer holds it.
      const CgActiveFrameState* cg = CG_GetActiveFrameState(0);
      q7test::RunEngineFramesUntil([&]() { return cg->time - static_cast<int32_t>(ping.time) < 1000; }, 20000);
      std::vector<uint8_t> vertices(size_t{4096} * R_CODE_MESH_VERTEX_SIZE);
      std::vector<uint16_t> indices(6144);
      GfxMeshBuffer buffers[GFX_FRAME_MESH_BUFFER_COUNT] = {};
      for (GfxMeshBuffer& b : buffers) {
        b.indexCapacity = static_cast<uint32_t>(indices.size());
        b.indices = indices.data();
        b.vertexCapacity = static_cast<uint32_t>(vertices.size());
        b.vertices = vertices.data();
        b.vertexStride = R_CODE_MESH_VERTEX_SIZE;
      }
      GfxCodeMeshSurf listed[256];
      R_SetCodeMeshBuffers(buffers);
      CG_DrawMotionTracker3D(0);
      const uint32_t quads = R_CopyCodeMeshSurfs(listed, 256, CG_MOTION_TRACKER_STREAM);
      CgMotionTrackerScreen screen;
      CG_GetMotionTrackerScreen(0, screen.centre, &screen.width, &screen.height, screen.axis);
      CG_MotionTrackerPingPoint(ping.arcStart, ping.distance, t->state.aspect, &x, &y);
      float want[3];
      for (int c = 0; c < 3; c++) {
        want[c] = screen.centre[c] - x * screen.axis[1][c] * screen.width + y * screen.axis[2][c] * screen.height;
      }
      float nearest = 1e9f;
      const auto* v = reinterpret_cast<const GfxCodeMeshVertex*>(vertices.data());
      for (uint32_t q = 0; q + 4 <= buffers[CG_MOTION_TRACKER_STREAM].vertexBytes / R_CODE_MESH_VERTEX_SIZE; q += 4) {
        float d2 = 0;
        for (int c = 0; c < 3; c++) {
          const float mid = (v[q].xyzw[c] + v[q + 1].xyzw[c] + v[q + 2].xyzw[c] + v[q + 3].xyzw[c]) / 4;
          d2 += (mid - want[c]) * (mid - want[c]);
        }
        nearest = std::fmin(nearest, std::sqrt(d2));
      }
      Check(quads >= 3 && nearest < 0.01f, "a quad of the tracker's frame lies on the ping: " + std::to_string(quads) +
                                               " quads, the nearest " + std::to_string(nearest) + " away");
      GfxCodeMesh* held = nullptr;
      Check(R_BeginCodeMesh(R_CODE_MESH_OWNER_TRANS, CG_MOTION_TRACKER_STREAM, &held) && held, "the stream is held");
      const uint32_t heldSurfaces = held ? held->surfCount : 0;
      CG_DrawMotionTracker3D(0);
      Check(held && held->surfCount == heldSurfaces, "a busy stream takes nothing from the tracker");
      R_EndCodeMesh(held, R_CODE_MESH_OWNER_TRANS);
      R_CopyCodeMeshSurfs(listed, 256, CG_MOTION_TRACKER_STREAM);
      R_SetCodeMeshBuffers(nullptr);
    }
  }
  if (q7test::ScenarioFailures()) {
    fprintf(stderr, "server:\n%s\nenemy:\n%s\n", server->Stderr().c_str(), other->Stderr().c_str());
  }
  other->Kill();
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineMotionTrackerRunTest, AnEnemyAheadIsPingedOnTheTrackerOfTheViewModel) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(TrackerScenario), ::testing::ExitedWithCode(0), "");
}
