// The engine's own frames run in this process as a player on the test map, whose level script
// hangs a barrel 128 units above the floor and launches it onto the clients' physics when the
// server asks (content/zones/src/scripts/maps/mp/mp_testmap.gsa): the server keeps the barrel
// where it hung, the player's client drops it in its own physics world, and the scene shows it
// falling and at rest on the floor. A player who first sees the launch more than a second late
// makes no body: the barrel hangs where the server keeps it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "anim/xmodel_types.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_trajectory.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_main.h"
#include "cgame/entities/cg_entity_bodies.h"
#include "cgame/entities/cg_entity_fields.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "physics/phys_body.h"
#include "physics/phys_world.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::Check;

// Where the level script hangs the barrel; the floor is at z = 0 and the barrel's model stands
// on its origin (a box of 64 x 64 x 96), so at rest its origin is on the floor, or 32 above it
// when it lies on its side.
constexpr float kHangX = 0.0f, kHangY = 224.0f, kHangZ = 128.0f;
constexpr float kRestHighest = 33.0f;
constexpr float kMostSink = 8.0f;
// A launch the client first moves more than this long after it gets no body. A client whose
// frames a loaded machine holds back for seconds can take the launch's snapshot that late, when
// the run shows nothing of the fall: its scenario ends with its own code and runs again.
constexpr int32_t kLateMs = 1000;
constexpr int kLaunchTakenLate = 2;
constexpr int kFallRuns = 5;

bool IsTumbler(const ClientEntity* cent) {
  if (cent->currentState.eType != ET_SCRIPTMOVER) return false;
  const ClientGameStatic* cgs = CG_GetStatic();
  const uint32_t index = cent->currentState.esMember14;
  const XModel* model = cgs && index < CG_MAX_LEVEL_MODELS ? cgs->models[index] : nullptr;
  return model && std::strcmp(model->name, "q7_tumbler") == 0;
}

ClientEntity* FindTumbler() {
  const ClientGameSnapshot* snap = cgameGlob[0].nextSnapshot;
  for (int i = 0; snap && i < snap->numEntities; i++) {
    ClientEntity* cent = CG_GetClientEntity(0, snap->entities[i].number);
    if (cent && (cent->flags & CG_CENT_VALID) && IsTumbler(cent)) return cent;
  }
  return nullptr;
}

bool Playing() { return CL_GetConnectionState(0) == CA_ACTIVE; }

std::unique_ptr<q7test::EngineProcess> StartServer(uint16_t* port, bool dropAtOnce) {
  std::vector<std::string> settings = {"+set", "g_gametype", "war", "+set", "scr_testmap_tumbler", "1",
                                       "+set", "developer_script", "1"};
  if (dropAtOnce) settings.insert(settings.end(), {"+set", "scr_testmap_drop", "1"});
  return q7test::StartListenServer(port, settings, "mp_testmap", {}, {}, q7test::EngineStdout::kFile);
}

int FallsAndRestsScenario() {
  uint16_t port = 0;
  auto server = StartServer(&port, false);
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  q7test::StartEngineInProcess("q7tumble", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended",
                               q7test::InProcessPicture::kSmall);
  ClientEntity* tumbler = nullptr;
  const bool found = q7test::RunEngineFramesUntil([&]() { return Playing() && (tumbler = FindTumbler()) != nullptr; },
                                                  q7test::kEngineStartPatienceMs);
  Check(found, "the hanging barrel is a client entity of the player's snapshots");
  if (tumbler) {
    Check(std::fabs(tumbler->lerpOrigin[2] - kHangZ) < 0.01f && tumbler->physicsBody == 0,
          "before the launch the barrel hangs where the server keeps it, without a body");
    server->Send("set scr_testmap_drop 1");
    wqBodyHandle body{};
    int32_t lateBy = 0;
    const bool launched = q7test::RunEngineFramesUntil(
        [&]() {
          // The frame that first moves the barrel by its launch judges it at the client's time.
          if (tumbler->prevState.pos.trType == TR_CLIENT_PHYSICS_LAUNCH && lateBy == 0) {
            lateBy = cgameGlob[0].time - tumbler->prevState.pos.trTime;
            if (lateBy == 0) lateBy = 1;
          }
          return CG_GetEntityBodyHandle(0, tumbler->physicsBody, &body) || lateBy > kLateMs;
        },
        q7test::kEngineStartPatienceMs);
    if (lateBy > kLateMs) {
      Check(tumbler->physicsBody == -1, "a launch the client took late makes no body");
      if (q7test::ScenarioFailures() == 0) {
        fprintf(stderr, "the client took the launch %d ms late\n", lateBy);
        server->Kill();
        fflush(stderr);
        _exit(kLaunchTakenLate);
      }
    }
    Check(launched, "the launch gives the barrel a body in the client physics world (body " +
                        std::to_string(tumbler->physicsBody) + ", " + std::to_string(lateBy) +
                        " ms after the launch)");
    float lowest = kHangZ;
    bool between = false;
    int frames = 0;
    const bool rested = launched && q7test::RunEngineFramesUntil(
        [&]() {
          const float z = tumbler->lerpOrigin[2];
          between = between || (z < kHangZ - 1.0f && z > kRestHighest);
          lowest = std::fmin(lowest, z);
          Check(std::memcmp(tumbler->pose.scene.origin, tumbler->lerpOrigin, sizeof(tumbler->lerpOrigin)) == 0,
                "the scene draws the barrel where its body is");
          return ++frames > 5 && Phys_ObjIsAsleep(PHYS_WORLD_CLIENT_EFFECTS, body);
        },
        q7test::kEngineStartPatienceMs);
    Check(between, "some frames show the barrel on its way down");
    Check(rested, "the barrel's body comes to rest");
    const float* at = tumbler->lerpOrigin;
    // Falling 128 units it sinks a little into the floor at the first contact, then stands on it.
    Check(at[2] > -1.0f && at[2] < kRestHighest && lowest > -kMostSink,
          "it rests on the floor: its origin at " + std::to_string(at[2]) + ", the lowest " + std::to_string(lowest));
    Check(std::hypot(at[0] - kHangX, at[1] - kHangY) < 64.0f, "below where it hung");
    Check(tumbler->currentState.pos.trType == TR_CLIENT_PHYSICS_LAUNCH &&
              std::fabs(tumbler->currentState.pos.trBase[2] - kHangZ) < 0.01f,
          "the server keeps the barrel where it hung");
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

int SeenTooLateScenario() {
  uint16_t port = 0;
  auto server = StartServer(&port, true);
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  // The level script says so a second and a half after the launch.
  const bool late = q7test::WaitUntil(
      [&]() { return server->Stdout().find("tumbler launched 1.5 s ago") != std::string::npos || !server->Running(); },
      q7test::kEngineStartPatienceMs, 100);
  Check(late && server->Running(), "the server launched the barrel before the player came");
  q7test::StartEngineInProcess("q7tumblelate", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended",
                               q7test::InProcessPicture::kSmall);
  ClientEntity* tumbler = nullptr;
  q7test::RunEngineFramesUntil([&]() { return Playing() && (tumbler = FindTumbler()) != nullptr; },
                               q7test::kEngineStartPatienceMs);
  Check(tumbler != nullptr, "the launched barrel is a client entity of the player's snapshots");
  if (tumbler) {
    int frames = 0;
    q7test::RunEngineFramesUntil([&]() { return ++frames > 60; }, q7test::kEngineStartPatienceMs);
    Check(tumbler->currentState.pos.trType == TR_CLIENT_PHYSICS_LAUNCH, "the barrel is on its client-physics law");
    Check(tumbler->physicsBody == -1, "a launch seen too late makes no body");
    Check(std::fabs(tumbler->lerpOrigin[0] - kHangX) < 0.01f && std::fabs(tumbler->lerpOrigin[1] - kHangY) < 0.01f &&
              std::fabs(tumbler->lerpOrigin[2] - kHangZ) < 0.01f,
          "the barrel hangs where the server keeps it");
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineClientPhysicsRunTest, ALaunchedBarrelFallsInTheClientsPhysicsAndRestsOnTheFloor) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int code = kLaunchTakenLate;
  for (int run = 0; run < kFallRuns && code == kLaunchTakenLate; run++) {
    EXPECT_EXIT(q7test::ExitWithScenario(FallsAndRestsScenario),
                [&code](int status) {
                  code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                  return code == 0 || code == kLaunchTakenLate;
                },
                "");
  }
  EXPECT_EQ(code, 0) << "each of " << kFallRuns << " runs took the launch late";
}

TEST(EngineClientPhysicsRunTest, ABarrelSeenPastTheLaunchesFirstSecondHangsWhereTheServerKeepsIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(SeenTooLateScenario), ::testing::ExitedWithCode(0), "");
}
