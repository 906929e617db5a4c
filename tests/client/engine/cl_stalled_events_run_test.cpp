// The engine's own frames run in this process as a player in the team game on the test map, and
// a second engine, another process, shoots it dead. The player's client is a loaded one: its
// client game's clock runs behind the snapshots it receives (and acknowledges), and it stalls
// once the snapshot that brings its obituary has arrived and been acknowledged, before its client
// game has reached it.
// The server, told the event was seen, lets it go during the stall, and the first frame after
// it passes every snapshot of the stall at once. The obituary is still raised, once.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "bgame/bg_entity_types.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entities.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_cgame.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_usercmd.h"
#include "core/config/cmd_buffer.h"
#include "core/platform/com_frame.h"
#include "cl_scene_floor.h"

namespace {

using q7test::Check;

constexpr int kSpawnCount = 4;  // the map's spawn points: the first four clients play
constexpr float kRadToDeg = 57.2957795f;
constexpr float kNear = 12.0f;  // how close to the point in the line of fire the player stops
// The bound of the stall: the server lets an acknowledged event go some 300 ms after it, once
// every other player has acknowledged it too.
constexpr int kStallPatienceMs = 5000;
constexpr int32_t kClockLagMs = 300;
// How far the client game's clock trails the newest snapshot before the shots: snapshots
// come some 50 ms apart.
constexpr int32_t kTrailMs = 120;

const PlayerState* Me() { return CG_PredictedPlayerState(0); }

bool PlayerInWorld(int clientNum) {
  const ClientEntity* ce = CG_GetClientEntity(0, clientNum);
  return ce && ce->currentState.eType == ET_PLAYER;
}

// The obituaries of the player's own death the client game raised.
int s_obituaries;
int s_me = -1;
void CountObituary(int entityNum, int event, uint32_t) {
  const ClientEntity* ce = CG_GetClientEntity(0, entityNum);
  if (event == EV_OBITUARY && ce && ce->currentState.otherEntityNum == s_me) s_obituaries++;
}

// Whether the newest snapshot the client holds carries the obituary of the player's death.
bool NewestSnapshotHoldsTheObituary() {
  const ClientSnapshotState* st = &g_clSnap[0];
  if (!st->snap.valid || (st->snap.snapFlags & CL_SNAPFLAG_BASELINE)) return false;
  for (int i = 0; i < st->snap.numEntities; i++) {
    const EntityState& es = st->parseEntities[(st->snap.firstEntity + i) & (CL_MAX_PARSE_ENTITIES - 1)];
    if (es.eType == ET_EVENTS + static_cast<int>(EV_OBITUARY) && es.otherEntityNum == s_me) return true;
  }
  return false;
}

int StalledEventsScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"});
  if (!server) return 1;
  const std::string address = "127.0.0.1:" + std::to_string(port);
  const bool playing = q7test::JoinAndPlay("q7stall", port, q7test::InProcessPicture::kSmall);
  s_me = playing ? Me()->clientNum : -1;
  Check(s_me < kSpawnCount, "the player plays at a spawn point, client " + std::to_string(s_me));
  auto other = std::make_unique<q7test::EngineProcess>("stallshooter",
                                                        std::vector<std::string>{"+connect", address, "+unattended"});
  int shooter = -1;
  const bool joined = playing && s_me < kSpawnCount && q7test::RunEngineFramesUntil(
                                                           [&]() {
                                                             for (int n = 0; n < kSpawnCount; n++) {
                                                               if (n != s_me && PlayerInWorld(n)) shooter = n;
                                                             }
                                                             return shooter >= 0;
                                                           },
                                                           q7test::kEngineStartPatienceMs);
  Check(joined, "the second engine plays at a spawn point");
  if (joined) {
    // Into its line of fire, 100 units ahead of it, facing it.
    const ClientEntity* at = CG_GetClientEntity(0, shooter);
    const float yaw = at->lerpAngles[1] / kRadToDeg;
    const float px = at->lerpOrigin[0] + 100.0f * std::cos(yaw), py = at->lerpOrigin[1] + 100.0f * std::sin(yaw);
    CmdBuf_AddText(0, "+forward\n");
    const bool there = q7test::RunEngineFramesUntil(
        [&]() {
          float towards[3] = {px - Me()->origin[0], py - Me()->origin[1], 0.0f};
          if (std::hypot(towards[0], towards[1]) < kNear) return true;
          q7test::LookThere(q7test::LookAnglesAlong(towards));
          return false;
        },
        q7test::kEngineStartPatienceMs);
    CmdBuf_AddText(0, "-forward\n");
    Check(there, "the player walks into the line of fire");
    CG_SetEntityEventObserver(CountObituary);
    // The clock the client keeps, held behind the newest snapshot by less than the client's
    // reset bound: the clock's own correction halves the gap at each snapshot, so it is set
    // again before every frame, from the newest snapshot, so that a server whose time runs in
    // bursts under load does not push the gap past the bound and reset the clock.
    const auto lag = []() {
      g_clCGameTime[0].serverTimeDelta = g_clSnap[0].snap.serverTime - CL_GetRealTime() - kClockLagMs;
    };
    // The clock stands still rather than go back, so the gap builds up over frames before the
    // shots.
    const bool trailing = q7test::RunEngineFramesUntil(
        [&]() {
          lag();
          return g_clSnap[0].snap.serverTime - CG_GetLocalClientGlobals(0)->time >= kTrailMs;
        },
        q7test::kEngineStartPatienceMs);
    Check(trailing, "the client game's clock trails the snapshots");
    other->Send("+attack");
    // The frame after which the obituary has arrived but the client game has not reached it. The
    // client acknowledges it there and then stalls: its packets go out at most every
    // 1000 / packets-per-second ms, and that frame may have sent none before the snapshot came,
    // so the packet its next frame would send is sent at once.
    bool stalled = false;
    std::string seen;
    const bool arrived = there && q7test::RunEngineFramesUntil(
                                      [&]() {
                                        lag();
                                        const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(0);
                                        if (seen.empty() && cgs->nextSnapshot && NewestSnapshotHoldsTheObituary()) {
                                          seen = "time " + std::to_string(cgs->time) + " next " +
                                                 std::to_string(cgs->nextSnapshot->serverTime) + " newest " +
                                                 std::to_string(g_clSnap[0].snap.serverTime) + " raised " +
                                                 std::to_string(s_obituaries);
                                        }
                                        stalled = s_obituaries == 0 && NewestSnapshotHoldsTheObituary() &&
                                                  cgs->nextSnapshot &&
                                                  cgs->nextSnapshot->serverTime < g_clSnap[0].snap.serverTime;
                                        if (stalled) CL_WritePacket(0);
                                        return stalled || s_obituaries > 0;
                                      },
                                      q7test::kEngineStartPatienceMs);
    other->Send("-attack");
    Check(arrived, "the shots kill the player and its obituary arrives");
    Check(stalled || !arrived, "the obituary's snapshot came in ahead of the client game's clock: " + seen);
    if (stalled) {
      const int32_t before = g_clSnap[0].snap.messageNum;
      // The stall lasts until the server's snapshots no longer carry the event, whenever the
      // other engine's acknowledgement reaches it: the client reads them as they come, without a
      // frame, so its client game does not run and no packet of it acknowledges them.
      const bool letGo = q7test::WaitUntil(
          []() {
            Com_PacketLoop();
            return !NewestSnapshotHoldsTheObituary();
          },
          kStallPatienceMs, 5);
      const bool shown = q7test::RunEngineFramesUntil([]() { return s_obituaries > 0; }, 3000);
      Check(shown, "the stalled client raises the obituary of a snapshot its frame passed (" +
                       std::to_string(g_clSnap[0].snap.messageNum - before) + " snapshots came during the stall)");
      Check(letGo && !NewestSnapshotHoldsTheObituary(), "the server let the acknowledged event go during the stall");
    }
    CG_SetEntityEventObserver(nullptr);
    Check(s_obituaries <= 1, "the obituary is raised once: " + std::to_string(s_obituaries));
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  other->Kill();
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineStalledEventsRunTest, AClientStalledPastTheSnapshotsOfItsDeathStillShowsTheObituary) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(StalledEventsScenario), ::testing::ExitedWithCode(0), "");
}
