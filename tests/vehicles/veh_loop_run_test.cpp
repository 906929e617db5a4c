// The engine's own frames run in this process as a player on the test map, whose server sets
// "scr_testmap_jeep": the level script puts the map's jeep on the room's vehicle loop, and the
// player's snapshots show it driving the loop, never farther off its path than its look-ahead
// cuts the corners, and its front wheels turning at the corners and straight between them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "bgame/bg_entity_types.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_fields.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"
#include "vehicles/veh_client.h"
#include "vehicles/veh_record.h"

namespace {

using q7test::Check;

// The loop's corners in driving order (the notify node lies on the second side).
constexpr float kLoop[4][2] = {{-384, -384}, {384, -384}, {384, 384}, {-384, 384}};

// How far the point is from the nearest corner of the loop.
float DistanceToCorner(const float* p) {
  float best = 1e30f;
  for (const auto& c : kLoop) best = std::min(best, std::hypot(p[0] - c[0], p[1] - c[1]));
  return best;
}

// How far the point is from the loop across the floor: a ground vehicle's height is the
// ground's under its wheels (the loop crosses the ramps by the crate), only its place on the
// floor follows the path.
float DistanceToLoop(const float* p) {
  float best = 1e30f;
  for (int i = 0; i < 4; i++) {
    const float* a = kLoop[i];
    const float* b = kLoop[(i + 1) % 4];
    const float dx = b[0] - a[0], dy = b[1] - a[1];
    float t = ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / (dx * dx + dy * dy);
    t = std::clamp(t, 0.0f, 1.0f);
    const float ex = p[0] - (a[0] + t * dx), ey = p[1] - (a[1] + t * dy);
    best = std::min(best, std::sqrt(ex * ex + ey * ey));
  }
  return best;
}

constexpr float kCornerReach = 250.0f;

// The path position steers at the point L = look-ahead x speed ahead on the path (0.3 s at
// 15 mph: 79.2 units). Round a corner of angle a it cuts inside the chord between the points
// L/2 before and after it, at most L/2 sin(a/2) off the corner (28 units for the loop's right
// angles); on the next side its distance y closes as dy/ds = -y/L, by e^(-s/L). So at d from
// the nearest corner the jeep is within max(1, L/2 sin 45 e^(-(d - L/2)/L)) of its path.
constexpr float kLookAhead = 0.3f * 15.0f * 17.6f;
float CornerCutBound(float distanceToCorner) {
  const float peak = 0.5f * kLookAhead * std::sqrt(0.5f);
  return std::max(1.0f, peak * std::exp(-(distanceToCorner - 0.5f * kLookAhead) / kLookAhead));
}

// The side of the loop nearest the point: 0 y = -384, 1 x = 384, 2 y = 384, 3 x = -384.
int Side(const float* p) {
  const float d[4] = {std::fabs(p[1] + 384.0f), std::fabs(p[0] - 384.0f), std::fabs(p[1] - 384.0f),
                      std::fabs(p[0] + 384.0f)};
  return static_cast<int>(std::min_element(d, d + 4) - d);
}

// The wheels' steer is 10 x the yaw turned in a step (up to the definition's 30 degrees). The
// yaw eases towards the path's by a fifth a step, so by the middle of a side the turn of the
// last corner is spent, and until 100 units before the next corner the wheels steer as the
// path's yaw turns: not at all, but on the side into the rotate node (yaw 180 at (384, 384)),
// whose yaw grows from 90 to 180 along its 768 units, 13.2 a step: 10 x 90 x 13.2 / 768 degrees.
constexpr int kRotateSide = 1;
constexpr float kRotateSideSteer = 10.0f * 90.0f * 13.2f / 768.0f;
constexpr float kTurnStart = 100.0f;

// Whether the point lies on a side's second half, more than kTurnStart before its end corner.
bool AheadHalf(const float* p) {
  const int side = Side(p);
  const float* end = kLoop[(side + 1) % 4];
  const float toEnd = std::hypot(p[0] - end[0], p[1] - end[1]);
  return toEnd > kTurnStart && toEnd < 384.0f;
}

// A float word of the entity state, in degrees.
float WordDegrees(const ClientEntity* cent, int word) {
  float f;
  std::memcpy(&f, &cent->currentState.typeData[word], sizeof(f));
  return f;
}

// A 16-bit angle of the client's vehicle slot, in degrees in [-180, 180).
float Angle16Degrees(uint16_t a) { return static_cast<float>(static_cast<int16_t>(a)) * (360.0f / 65536.0f); }

const ClientEntity* FindVehicle() {
  const ClientGameSnapshot* snap = cgameGlob[0].nextSnapshot;
  for (int i = 0; snap && i < snap->numEntities; i++) {
    const ClientEntity* cent = CG_GetClientEntity(0, snap->entities[i].number);
    if (cent && cent->currentState.eType == ET_VEHICLE) return cent;
  }
  return nullptr;
}

int JeepLoopScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "scr_testmap_jeep", "1"});
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  q7test::StartEngineInProcess("q7vehloop", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended",
                               q7test::InProcessPicture::kSmall);
  const bool active = q7test::RunEngineFramesUntil([]() { return CL_GetConnectionState(0) == CA_ACTIVE; },
                                                   q7test::kEngineStartPatienceMs);
  Check(active, "the player plays on the listen server");
  const ClientEntity* jeep = nullptr;
  if (active) {
    q7test::RunEngineFramesUntil([&]() { return (jeep = FindVehicle()) != nullptr; }, q7test::kEngineStartPatienceMs);
    Check(jeep != nullptr, "the jeep is an entity of the snapshots");
  }
  if (jeep) {
    // Ten seconds of server time at least, snapshot by snapshot, until each side was seen.
    int32_t first = -1, lastTime = -1;
    float worst = 0.0f, travelled = 0.0f, last[3] = {}, worstAt[3] = {};
    float worstOverBound = 0.0f, overBoundAt = 0.0f;
    // The wheel steer word the server sends and the angle the client's slot draws.
    float cornerSteer = 0.0f, drawnCornerSteer = 0.0f, straightSteer = 0.0f, rotateSteerOff = 0.0f;
    int straightSamples = 0, rotateSamples = 0;
    int snapshots = 0;
    uint32_t sides = 0;
    q7test::RunEngineFramesUntil(
        [&]() {
          const ClientGameSnapshot* snap = cgameGlob[0].nextSnapshot;
          if (!snap || snap->serverTime == lastTime) return false;
          lastTime = snap->serverTime;
          const float* at = jeep->currentState.pos.trBase;
          const float off = DistanceToLoop(at);
          const float corner = DistanceToCorner(at);
          if (off / CornerCutBound(corner) > worstOverBound) {
            worstOverBound = off / CornerCutBound(corner);
            overBoundAt = corner;
          }
          if (corner > kCornerReach && off > worst) {
            worst = off;
            std::copy(at, at + 3, worstAt);
          }
          const float steer = WordDegrees(jeep, VEH_ES_WHEEL_STEER);
          if (AheadHalf(at) && Side(at) == kRotateSide) {
            rotateSteerOff = std::max(rotateSteerOff, std::fabs(steer - kRotateSideSteer));
            rotateSamples++;
          } else if (AheadHalf(at)) {
            straightSteer = std::max(straightSteer, std::fabs(steer));
            straightSamples++;
          } else if (corner < kCornerReach) {
            cornerSteer = std::max(cornerSteer, steer);
            if (const ClientVehicle* cv = VEH_GetClientVehicle(0, jeep)) {
              drawnCornerSteer = std::max(drawnCornerSteer, Angle16Degrees(cv->bones.wheelSteer));
            }
          }
          if (DistanceToCorner(at) > kCornerReach) sides |= 1u << Side(at);
          if (first < 0) {
            first = snap->serverTime;
          } else {
            travelled += std::hypot(at[0] - last[0], at[1] - last[1]);
          }
          std::copy(at, at + 3, last);
          snapshots++;
          return snap->serverTime - first >= 10000 && sides == 15;
        },
        // Ten seconds of the server's time: a server behind its clock slows its time down, and
        // one loaded and under the sanitizers may run it at a fraction of real time.
        q7test::kEngineStartPatienceMs + 60000);
    Check(first >= 0 && lastTime - first >= 10000, "ten seconds of snapshots, " + std::to_string(snapshots));
    Check(sides == 15, "the jeep was seen on each side of the loop away from its corners: " + std::to_string(sides));
    Check(worstOverBound <= 1.0f, "round the corners, no farther off than the look-ahead cuts: " +
                                      std::to_string(worstOverBound) + " of the bound, " +
                                      std::to_string(overBoundAt) + " from a corner");
    Check(worst <= 1.0f, "away from the corners the jeep kept within 1 unit of its path: at worst " + std::to_string(worst) + " at " +
                                std::to_string(worstAt[0]) + " " + std::to_string(worstAt[1]) + " " +
                                std::to_string(worstAt[2]));
    // The loop turns left at its corners: the yaw grows, and the front wheels steer to the left
    // (positive), drawn so by the client; in the middle of the sides they follow the path's yaw.
    Check(cornerSteer > 10.0f && drawnCornerSteer > 5.0f,
          "the front wheels turn left at the corners: sent " + std::to_string(cornerSteer) + ", drawn " +
              std::to_string(drawnCornerSteer) + " degrees");
    Check(straightSamples > 0 && straightSteer < 3.0f,
          "and run straight on the straight sides' second halves: at most " + std::to_string(straightSteer) +
              " degrees in " + std::to_string(straightSamples) + " snapshots");
    Check(rotateSamples > 0 && rotateSteerOff < 2.0f,
          "and steer " + std::to_string(kRotateSideSteer) + " degrees on the side into the rotate node: off by " +
              std::to_string(rotateSteerOff) + " in " + std::to_string(rotateSamples) + " snapshots");
    // 15 mph is 264 units a second: most of the 3072-unit loop, past its corners.
    Check(travelled > 2000.0f, "the jeep drove " + std::to_string(travelled) + " units");
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineVehicleLoopRunTest, TheLevelScriptsJeepDrivesTheLoopOnItsPath) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(JeepLoopScenario), ::testing::ExitedWithCode(0), "");
}
