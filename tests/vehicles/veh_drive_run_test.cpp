// The engine's own frames run in this process as a player on the test map, whose server keeps the
// map's jeep parked in the room's south-east corner: the player walks up to it, is offered it,
// gets in with use, drives it forward seeing it from its chase camera and hearing its engine, and
// gets out again; the snapshots show each step.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "bgame/bg_cursor_hint.h"
#include "bgame/bg_entity_types.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_cgame.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/config/cmd_buffer.h"
#include "game/g_weapon_fire.h"
#include "sound/snd_alias.h"
#include "sound/snd_disk_capture.h"
#include "sound/snd_types.h"
#include "sound/snd_voice.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"
#include "vehicles/veh_camera.h"
#include "vehicles/veh_client.h"
#include "vehicles/veh_record.h"

namespace {

using q7test::Check;

constexpr float kRadToDeg = 57.2957795f;
constexpr float kEyeHeight = 60.0f;
constexpr float kDriveDistance = 200.0f;

const ClientGameSnapshot* Snap() { return cgameGlob[0].nextSnapshot; }

const ClientEntity* FindVehicle() {
  const ClientGameSnapshot* snap = Snap();
  for (int i = 0; snap && i < snap->numEntities; i++) {
    const ClientEntity* cent = CG_GetClientEntity(0, snap->entities[i].number);
    if (cent && cent->currentState.eType == ET_VEHICLE) return cent;
  }
  return nullptr;
}

bool InVehicle() {
  const ClientGameSnapshot* snap = Snap();
  return snap && (static_cast<uint32_t>(snap->ps.eFlags) & EF_IN_VEHICLE);
}

float Flat(const float* a, const float* b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

// The mix's loudest sample in frames [from, to).
constexpr size_t kHalfSecondFrames = 24000;
double Peak(const sndtest::DiskCapture& capture, size_t from, size_t to) {
  double peak = 0.0;
  for (size_t f = from; f < to && f < capture.Frames(); f++) {
    for (int ch = 0; ch < capture.channels; ch++) peak = std::max(peak, std::fabs(capture.At(f, ch)));
  }
  return peak;
}

// The view turned to look from the eye at the point for the coming frame.
void LookAt(const float* point) {
  PlayerState* ps = CG_PredictedPlayerState(0);
  const float d[3] = {point[0] - ps->origin[0], point[1] - ps->origin[1], point[2] - ps->origin[2] - kEyeHeight};
  const float yaw = std::atan2(d[1], d[0]) * kRadToDeg;
  const float pitch = -std::atan2(d[2], std::hypot(d[0], d[1])) * kRadToDeg;
  const float angles[3] = {pitch - ps->deltaAngles[0], yaw - ps->deltaAngles[1], 0.0f};
  CL_SetViewAngles(0, angles);
}

// Walks the player to the point on the floor, through the room's open middle.
bool WalkTo(float x, float y) {
  const float target[3] = {x, y, kEyeHeight};
  CmdBuf_AddText(0, "+forward\n");
  const bool there = q7test::RunEngineFramesUntil(
      [&]() {
        LookAt(target);
        return Flat(CG_PredictedPlayerState(0)->origin, target) < 16.0f;
      },
      q7test::kEngineStartPatienceMs);
  CmdBuf_AddText(0, "-forward\n");
  return there;
}

int JeepDriveScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war", "+set", "scr_testmap_jeep_parked", "1"});
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  const std::string audioFile = sndtest::UseDiskDriver("q7vehdrive");
  q7test::StartEngineInProcess("q7vehdrive", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended");
  const ClientEntity* jeep = nullptr;
  const bool active = q7test::RunEngineFramesUntil(
      [&]() {
        return CL_GetConnectionState(0) == CA_ACTIVE && Snap() && Snap()->ps.pm_type == 0 &&
               (jeep = FindVehicle()) != nullptr;
      },
      q7test::kEngineStartPatienceMs);
  Check(active && jeep, "the player plays on the listen server and sees the parked jeep: connection " +
                            std::to_string(CL_GetConnectionState(0)) + ", move type " +
                            std::to_string(Snap() ? Snap()->ps.pm_type : -1));
  if (!active || !jeep) {
    server->Kill();
    return q7test::ScenarioFailures();
  }
  const int jeepNum = jeep->currentState.number;
  float parked[3];
  std::copy(jeep->currentState.pos.trBase, jeep->currentState.pos.trBase + 3, parked);
  // Round the crate and the pillar by the line between the crate and the stairs, then up the
  // room's west side to the jeep; each spawn point is on a clear line to the first turn.
  const float spawnX = CG_PredictedPlayerState(0)->origin[0];
  Check(WalkTo(spawnX, 0.0f) && WalkTo(-448.0f, 0.0f), "the player walks to the room's south-west side");
  // Up to the jeep until the game offers it as the use hint.
  const float jeepMiddle[3] = {parked[0], parked[1], parked[2] + 32.0f};
  CmdBuf_AddText(0, "+forward\n");
  const bool offered = q7test::RunEngineFramesUntil(
      [&]() {
        LookAt(jeepMiddle);
        const ClientGameSnapshot* snap = Snap();
        PlayerState ps = snap->ps;
        return BG_PlayerHint(&ps).entity == jeepNum && BG_PlayerHint(&ps).type != 0;
      },
      q7test::kEngineStartPatienceMs);
  CmdBuf_AddText(0, "-forward\n");
  {
    PlayerState ps = Snap()->ps;
    Check(offered, "standing by the jeep, the player is offered it: at " + std::to_string(ps.origin[0]) + " " +
                       std::to_string(ps.origin[1]) + " " + std::to_string(ps.origin[2]) + ", the jeep " +
                       std::to_string(jeepNum) + " at " + std::to_string(parked[0]) + " " + std::to_string(parked[1]) +
                       " " + std::to_string(parked[2]) + ", hint " + std::to_string(BG_PlayerHint(&ps).entity) + " type " +
                       std::to_string(BG_PlayerHint(&ps).type));
  }
  // Use pressed until the player sits in it: a press counts only while the hint shows, which
  // the last steps of the walk can carry off (a slow frame walks him further), so while it does
  // not show he walks back into reach and no press is made. A press every 2 s of server time,
  // held for a quarter of a second: a later one would get him out again.
  int32_t pressedAt = -1000000;
  bool held = false;
  bool walking = false;
  const bool seated = offered && q7test::RunEngineFramesUntil(
                                     [&]() {
                                       LookAt(jeepMiddle);
                                       PlayerState ps = Snap()->ps;
                                       const bool hinted =
                                           BG_PlayerHint(&ps).entity == jeepNum && BG_PlayerHint(&ps).type != 0;
                                       if (hinted == walking) {
                                         CmdBuf_AddText(0, hinted ? "-forward\n" : "+forward\n");
                                         walking = !hinted;
                                       }
                                       const int32_t now = Snap()->serverTime;
                                       if (!held && hinted && now - pressedAt >= 2000) {
                                         CmdBuf_AddText(0, "+activate\n");
                                         pressedAt = now;
                                         held = true;
                                       } else if (held && now - pressedAt >= 250) {
                                         CmdBuf_AddText(0, "-activate\n");
                                         held = false;
                                       }
                                       return InVehicle();
                                     },
                                     q7test::kEngineStartPatienceMs);
  CmdBuf_AddText(0, "-activate\n-forward\n");
  Check(seated, "use puts the player in the jeep");
  if (seated) {
    CmdBuf_AddText(0, "+forward\n");
    float moved = 0.0f, playerToJeep = 1e30f;
    const bool driven = q7test::RunEngineFramesUntil(
        [&]() {
          moved = Flat(jeep->currentState.pos.trBase, parked);
          playerToJeep = Flat(Snap()->ps.origin, jeep->currentState.pos.trBase);
          return moved >= kDriveDistance;
        },
        q7test::kEngineStartPatienceMs);
    CmdBuf_AddText(0, "-forward\n");
    Check(driven, "forward drives the jeep " + std::to_string(kDriveDistance) + " units: " + std::to_string(moved) +
                      (FindVehicle() ? "" : " (the jeep is not in the driver's snapshot)"));
    // The driver looks through the chase camera of a camera type: the client's definition of
    // the test map's ground jeep is given one (the server's drive is left as it is). The view is
    // then behind the jeep by about the camera's distance, not at the driver's seat.
    {
      const ClientVehicle* slot = VEH_GetClientVehicle(0, jeep);
      VehicleDef* def = slot ? const_cast<VehicleDef*>(VEH_GetClientVehicleDef(static_cast<int>(slot->slot))) : nullptr;
      Check(def != nullptr, "the client knows the jeep's definition");
      if (def) {
        def->type = VEH_TYPE_GROUND_6;
        def->cameraLerpRate = 0.0f;
        // Both sets: the server's view bit picks one.
        def->cameraSet0.distanceBase = def->cameraSet1DistanceBase = 150.0f;
        def->cameraSet0.offset[2] = 40.0f;
        q7test::RunEngineFramesUntil([&]() { return VEH_GetCameraState(0)->initialised != 0; },
                                     q7test::kEngineStartPatienceMs);
        const float yaw = jeep->lerpAngles[1] / kRadToDeg;
        const float* eye = CG_GetActiveFrameState(0)->scene.viewOrigin;
        const float behind =
            -((eye[0] - jeep->lerpOrigin[0]) * std::cos(yaw) + (eye[1] - jeep->lerpOrigin[1]) * std::sin(yaw));
        Check(VEH_CameraActive(0) && behind > 100.0f && behind < 200.0f,
              "the driver's view is behind the jeep: " + std::to_string(behind) + " units, set " +
                  std::to_string(VEH_GetCameraState(0)->mode) + ", distance " + std::to_string(VEH_GetCameraState(0)->distance));
        // Its engine loop (the pain sound given to the client's definition) plays on the jeep
        // in the player's sound system.
        sndtest::DiskCapture sofar;
        const size_t mark = sofar.Read(audioFile, 6, false) ? sofar.Frames() : 0;
        const SndAliasList* tone = SND_FindAliasList("q7_player_pain");
        Check(tone != nullptr, "the game has its pain sound");
        def->idleSound = def->driveSound = tone;
        const uint32_t jeepEntity = static_cast<uint32_t>(jeepNum);
        const bool heard = tone && q7test::RunEngineFramesUntil(
                                       [&]() {
                                         for (const SndVoice& voice : g_snd.voices) {
                                           if (voice.state != SND_VOICE_FREE && voice.entityNumber == jeepEntity &&
                                               voice.alias && voice.alias->name == std::string(tone->name)) {
                                             return true;
                                           }
                                         }
                                         return false;
                                       },
                                       q7test::kEngineStartPatienceMs);
        Check(heard, "the jeep's engine loop plays on the jeep");
        // And the mix on SDL's disk driver carries it: louder in the second after than in the
        // half second before it was given.
        const int32_t from = Snap()->serverTime;
        q7test::RunEngineFramesUntil([&]() { return Snap()->serverTime - from >= 1000; },
                                     q7test::kEngineStartPatienceMs);
        sndtest::DiskCapture capture;
        const bool read = capture.Read(audioFile, 6, false);
        const double before = Peak(capture, mark > kHalfSecondFrames ? mark - kHalfSecondFrames : 0, mark);
        const double after = Peak(capture, mark, capture.Frames());
        Check(read && after > 1e-4 && after > before * 2.0,
              "the player hears the jeep's engine: peak " + std::to_string(after) + " after, " +
                  std::to_string(before) + " before, of " + std::to_string(capture.Frames()) + " frames");
        def->idleSound = def->driveSound = nullptr;
        def->type = VEH_TYPE_GROUND;
      }
    }
    // The seated player rides with the jeep's seat, a few units from its origin.
    Check(InVehicle() && playerToJeep < 64.0f,
          "the player rides in it, " + std::to_string(playerToJeep) + " units from its origin");
    // Back brakes the jeep until it goes no farther (short of the stairs and the far wall).
    CmdBuf_AddText(0, "+back\n");
    float farthest = 0.0f;
    int32_t seen = Snap()->serverTime;
    q7test::RunEngineFramesUntil(
        [&]() {
          if (Snap()->serverTime == seen) return false;
          seen = Snap()->serverTime;
          const float now = Flat(jeep->currentState.pos.trBase, parked);
          if (now <= farthest) return true;
          farthest = now;
          return false;
        },
        q7test::kEngineStartPatienceMs);
    CmdBuf_AddText(0, "-back\n");
    // The jeep comes to rest without a throttle, then use again lets the player out.
    float last[3];
    std::copy(jeep->currentState.pos.trBase, jeep->currentState.pos.trBase + 3, last);
    int32_t lastTime = Snap()->serverTime;
    int still = 0;
    q7test::RunEngineFramesUntil(
        [&]() {
          if (Snap()->serverTime == lastTime) return false;
          lastTime = Snap()->serverTime;
          still = Flat(jeep->currentState.pos.trBase, last) < 0.5f ? still + 1 : 0;
          std::copy(jeep->currentState.pos.trBase, jeep->currentState.pos.trBase + 3, last);
          return still >= 5;
        },
        q7test::kEngineStartPatienceMs);
    Check(still >= 5, "without a throttle the jeep comes to rest");
    CmdBuf_AddText(0, "+activate\n");
    const bool out = q7test::RunEngineFramesUntil([&]() { return !InVehicle(); }, q7test::kEngineStartPatienceMs);
    CmdBuf_AddText(0, "-activate\n");
    Check(out, "use again lets the player out");
    // Unlinked, the player is a free player again (no longer moved as linked), put down beside
    // the jeep at its exit tag, and the jeep stays where it was left. (Walking off is not
    // asked: the exit tag can put him into the stairs the jeep stopped on.)
    const bool free = out && q7test::RunEngineFramesUntil([&]() { return Snap()->ps.pm_type == 0; },
                                                          q7test::kEngineStartPatienceMs);
    const float apart = Flat(Snap()->ps.origin, jeep->currentState.pos.trBase);
    Check(free && apart < 128.0f && Flat(jeep->currentState.pos.trBase, last) < 0.5f,
          "out of it the player moves as a free player again, " + std::to_string(apart) +
              " units from the jeep, which stays where it was left");
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineVehicleDriveRunTest, APlayerGetsIntoTheJeepDrivesItAndGetsOut) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(JeepDriveScenario), ::testing::ExitedWithCode(0), "");
}
