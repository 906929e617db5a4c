// The local player's prediction on one local client fed by hand: the error rules, the replay's
// bound of 127 commands, the restart from the snapshot on and after a mover, a snapshot that is
// not finite; and the player-state transitions: the damage kick, the indicators, the pain
// vision, event sequences that wrap, and the respawn reset's baseline.

#include "cgame/predict/cg_predict.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_view_rules.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_helpers.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_frame_systems.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_snapshot.h"
#include "cgame/cg_test_process.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/hud/cg_indicators.h"
#include "cgame/predict/cg_playerstate.h"
#include "cgame/view/cg_view.h"
#include "cgame/view/cg_view_effects.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_usercmd.h"
#include "collision/cm_builder.h"
#include "core/config/dvar.h"
#include "ui/lui/lui_pending_events.h"

namespace {

CmMapBuilder* Floor() {
  static CmMapBuilder* builder = [] {
    auto* b = new CmMapBuilder();
    b->AddBox(-8192, -8192, -16, 8192, 8192, 0);
    b->Build();
    return b;
  }();
  return builder;
}

class PredictTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CmInitOnce();
    q7test::CgTestProcess();
    CG_RegisterDvars();  // the records this module reads, whatever ran before
    CmInstall(Floor());
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    memset(&g_clInput[0], 0, sizeof(g_clInput[0]));
    cgs_ = &cgameGlob[0];
    cgs_->currentSnapshot = &cgs_->snapshots[0];
    cgs_->nextSnapshot = &cgs_->snapshots[1];
    cgs_->time = cgs_->previousTime = 5000;
    P_ = CG_GetPredictionState(0);
    *P_ = {};
    P_->moverEntity = CG_ENTITY_NONE;
    *CG_GetPlayerFeedback(0) = {};
    *CG_GetViewState(0) = {};
    cg_ = CG_GetActiveFrameState(0);
    memset(cg_, 0, sizeof(*cg_));
    cg_->time = cgs_->time;
    cg_->frameTime = 50;
    ps_ = &cgs_->localPredictedState;
    for (ClientGameSnapshot& s : cgs_->snapshots) {
      s.ps.viewHeightCurrent = 60.0f;
      s.ps.groundEntityNum = CG_ENTITY_NONE;
      s.ps.moverEntityNum = 0;
    }
    cgs_->snapshots[0].serverTime = 4950;
    cgs_->snapshots[1].serverTime = 5000;
    ps_->groundEntityNum = CG_ENTITY_NONE;
    Dvar_SetFloat(const_cast<Dvar*>(g_cgDvars.predictionErrorDecay), 100.0f);
  }
  // The client's ring with n commands, 10 ms apart, the newest at the given time.
  static void StoreCommands(int n, int32_t newest) {
    ClientInput* in = &g_clInput[0];
    in->cmdNumber = n;
    for (int i = n - CL_CMD_BACKUP + 1; i <= n; i++) {
      UserCmd& cmd = in->cmds[i & CL_CMD_MASK];
      cmd = {};
      cmd.serverTime = newest - (n - i) * 10;
    }
  }
  ClientGameGlobals* cgs_ = nullptr;
  CgPredictionState* P_ = nullptr;
  CgActiveFrameState* cg_ = nullptr;
  PlayerState* ps_ = nullptr;
};

TEST(PredictionErrorTest, SmallErrorsAreIgnoredAndOldOnesDecay) {
  struct Case {
    const char* name;
    float delta, decay;
    int32_t age;  // since the last error
    bool tracked;
    float error;  // x after, from an old error of 4
  };
  const Case cases[] = {
      {"0.05 is noise", 0.05f, 100, 0, false, 4},
      {"0.1 still is", 0.1f, 100, 0, false, 4},
      {"with no decay the new one replaces the old", 1, 0, 10, true, 1},
      {"half-way through the decay half is left", 1, 100, 50, true, 3},
      {"past the decay none is", 1, 100, 150, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CgPredictionState p{};
    p.error[0] = 4.0f;
    p.errorTime = 1000;
    const float delta[3] = {c.delta, 0, 0};
    EXPECT_EQ(CG_AddPredictionErrorDelta(&p, delta, 1000 + c.age, 1000 + c.age - 16, c.decay), c.tracked);
    EXPECT_NEAR(p.error[0], c.error, 1e-5f);
    EXPECT_EQ(p.errorTime, c.tracked ? 1000 + c.age - 16 : 1000);
  }
}

// Command L - 127's predecessor has left the ring of 128: at most 127 commands run.
TEST_F(PredictTest, AtMostTheNewest127CommandsAreReplayed) {
  struct Case {
    int stored;
    int32_t commandTime;
    int replayed;
  };
  const Case cases[] = {{300, 0, 127}, {300, 5000 - 20, 2}, {300, 5000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    StoreCommands(c.stored, 5000);
    ps_->commandTime = c.commandTime;
    ps_->origin[2] = 0.0f;
    EXPECT_EQ(CG_ReplayUserCommands(0, 0), 1);
    EXPECT_EQ(P_->replayed, c.replayed);
    EXPECT_EQ(ps_->commandTime, c.replayed ? 5000 : c.commandTime);
  }
  cg_->noPrediction = 1;
  EXPECT_EQ(CG_ReplayUserCommands(0, 0), 0) << "nothing is predicted without prediction";
}

// On a mover and for one second after, each frame starts again from the newest snapshot.
TEST_F(PredictTest, OnAMoverAndForASecondAfterTheSnapshotRestartsThePrediction) {
  struct Case {
    int32_t time;
    int16_t snapshotMover;
    bool restarted;
  };
  const Case cases[] = {{5000, 200, true}, {5500, 0, true}, {5999, 0, true}, {6000, 0, false}, {7000, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    cgs_->time = c.time;
    cgs_->nextSnapshot->ps.moverEntityNum = c.snapshotMover;
    cgs_->nextSnapshot->ps.origin[0] = 10.0f;
    ps_->origin[0] = 99.0f;  // where the last frame predicted
    ps_->groundEntityNum = CG_ENTITY_NONE;
    CG_UpdatePlayerStateFromSnapshots(0);
    EXPECT_EQ(ps_->origin[0], c.restarted ? 10.0f : 99.0f);
  }
}

// A player standing on a script mover is carried by the mover's motion since the mover time
// base before the commands replay, and so is the start point of a mantle he climbs on it; a
// mover that did not move, or the world, carries nothing.
TEST_F(PredictTest, APlayerOnAMoverIsCarriedByItsMotion) {
  constexpr int kLift = 200;
  constexpr uint32_t kMantling = 0x4;
  struct Case {
    const char* name;
    int16_t ground;
    float rise;
    uint32_t moveFlags;
    float expectedZ, mantleStartZ;
  };
  const Case cases[] = {
      {"a rising lift", kLift, 16.0f, 0, 16.0f, 30.0f},
      {"a rising lift under a mantle", kLift, 16.0f, kMantling, 16.0f, 46.0f},
      {"a lift at rest", kLift, 0.0f, kMantling, 0.0f, 30.0f},
      {"the world", CG_ENTITY_NONE, 16.0f, kMantling, 0.0f, 30.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    memset(g_cgEntities[0], 0, sizeof(g_cgEntities[0]));
    ClientEntity& lift = g_cgEntities[0][kLift];
    lift.flags = CG_CENT_VALID;
    lift.currentState.number = kLift;
    lift.currentState.eType = ET_SCRIPTMOVER;
    lift.currentState.linkWord = 0;
    lift.currentState.pos.trBase[2] = c.rise;  // where the next snapshot has it
    lift.prevState.pos.trBase[2] = 0.0f;
    StoreCommands(300, 5000);
    ps_->commandTime = 5000;  // nothing left to replay: only the mover moves the player
    ps_->origin[0] = ps_->origin[1] = ps_->origin[2] = 0.0f;
    ps_->groundEntityNum = c.ground;
    ps_->moveFlags = c.moveFlags;
    const float mantleStart[3] = {10.0f, 0.0f, 30.0f};
    memcpy(ps_->mantleState.mantleStartOrigin, mantleStart, sizeof(mantleStart));
    P_->moverEntity = c.ground;
    P_->moverTimeBase = 4950;
    EXPECT_EQ(CG_ReplayUserCommands(0, 1), 1);
    EXPECT_FLOAT_EQ(ps_->origin[2], c.expectedZ);
    EXPECT_FLOAT_EQ(ps_->mantleState.mantleStartOrigin[0], 10.0f);
    EXPECT_FLOAT_EQ(ps_->mantleState.mantleStartOrigin[2], c.mantleStartZ);
  }
  ps_->moveFlags = 0;
  memset(g_cgEntities[0], 0, sizeof(g_cgEntities[0]));
}

// A turning or tipping platform turns its rider's whole velocity with it, as the server does;
// one that does not turn leaves it.
TEST_F(PredictTest, ATurningPlatformTurnsItsRidersVelocity) {
  constexpr int kPlatform = 210;
  struct Case {
    const char* what;
    float angles[3];
    float velocity[3];
  };
  const Case cases[] = {
      {"a quarter turn left", {0, 90, 0}, {0, 100, 10}},
      {"a quarter turn right", {0, -90, 0}, {0, -100, 10}},
      {"tipped forward a quarter", {90, 0, 0}, {10, 0, -100}},
      {"still", {0, 0, 0}, {100, 0, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    memset(g_cgEntities[0], 0, sizeof(g_cgEntities[0]));
    ClientEntity& platform = g_cgEntities[0][kPlatform];
    platform.flags = CG_CENT_VALID;
    platform.currentState.number = kPlatform;
    platform.currentState.eType = ET_SCRIPTMOVER;
    memcpy(platform.currentState.apos.trBase, c.angles, sizeof(c.angles));  // where the next snapshot has it
    StoreCommands(300, 5000);
    ps_->commandTime = 5000;
    ps_->origin[0] = ps_->origin[1] = ps_->origin[2] = 0.0f;
    const float v[3] = {100, 0, 10};
    memcpy(ps_->velocity, v, sizeof(v));
    ps_->groundEntityNum = kPlatform;
    P_->moverEntity = kPlatform;
    P_->moverTimeBase = 4950;
    EXPECT_EQ(CG_ReplayUserCommands(0, 1), 1);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(ps_->velocity[i], c.velocity[i], 1e-3f) << i;
  }
  memset(g_cgEntities[0], 0, sizeof(g_cgEntities[0]));
  memset(ps_->velocity, 0, sizeof(ps_->velocity));
}

// The server holds the view angles back from the snapshots, so the view turns by the player's
// own commands alone: frame after frame (the mover pass for local client 0, then the main pass)
// it follows them, and only a state that has caught up with every command takes the view
// predicted before its snapshot, also when two snapshots come in one frame.
TEST_F(PredictTest, ThePlayersCommandsTurnThePredictedViewThatTheSnapshotsHoldBack) {
  constexpr uint16_t kYaw90 = 16384;
  struct Frame {
    const char* name;
    std::vector<int32_t> snapshotCommandTimes;  // the snapshots taken in the frame
    bool teleported;
    float yaw;  // of the predicted view after the frame
  };
  const Frame frames[] = {
      {"a snapshot behind the commands: they turn the view", {4900}, false, -90.0f},
      {"no new snapshot: the view stays where it was predicted", {}, false, -90.0f},
      {"a snapshot that ran every command: the view predicted before it", {5000}, false, -90.0f},
      {"two snapshots in one frame: the view predicted before both", {4950, 5000}, false, -90.0f},
      {"a teleport: the server's view", {5000}, true, 45.0f},
  };
  StoreCommands(300, 5000);
  for (int i = 300 - CL_CMD_BACKUP + 1; i <= 300; i++) g_clInput[0].cmds[i & CL_CMD_MASK].angles[1] = kYaw90;
  static ClientGameSnapshot snaps[2];
  int next = 0;
  for (ClientGameSnapshot& s : snaps) {
    s = *cgs_->nextSnapshot;
    s.ps.deltaAngles[1] = -180.0f;  // the spawn's, as the server set them
    s.ps.viewAngles[1] = -180.0f;
  }
  *ps_ = snaps[0].ps;
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.name);
    for (int32_t commandTime : f.snapshotCommandTimes) {
      ClientGameSnapshot* snap = &snaps[next++ & 1];
      snap->ps.commandTime = commandTime;
      snap->serverTime = commandTime;
      snap->ps.viewAngles[1] = f.teleported ? 45.0f : -180.0f;
      CG_AdvanceToSnapshot(0, snap);
    }
    cgs_->localPlayerTeleported = f.teleported;
    CG_PredictPlayerState(0);
    EXPECT_NEAR(CG_WrapAngleDelta(ps_->viewAngles[1] - f.yaw), 0.0f, 0.01f) << ps_->viewAngles[1];
    EXPECT_EQ(ps_->commandTime, 5000);
  }
}

// A player state from outside that is not finite never reaches the traces or the view.
TEST_F(PredictTest, ASnapshotThatIsNotFiniteLeavesTheLastFiniteState) {
  StoreCommands(10, 5000);
  ps_->origin[0] = 7.0f;
  ps_->commandTime = 5000;
  cgs_->nextSnapshot->ps = *ps_;
  CG_PredictPlayerState(0);
  EXPECT_EQ(ps_->origin[0], 7.0f);
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
  for (float v : bad) {
    SCOPED_TRACE(v);
    cgs_->nextSnapshot->ps.viewAngles[1] = v;
    *ps_ = cgs_->nextSnapshot->ps;  // as the snapshot step copies it
    CG_PredictPlayerState(0);
    EXPECT_EQ(ps_->origin[0], 7.0f);
    EXPECT_TRUE(std::isfinite(ps_->viewAngles[1]));
  }
  EXPECT_EQ(P_->nonFiniteNoted, 1);
}

TEST(DamageKickTest, TheKickIsTheDamageTimesAFifthBetween5And90) {
  struct Case {
    int damage;
    float strength;
  };
  const Case cases[] = {{1, 5}, {10, 5}, {25, 5}, {100, 20}, {450, 90}, {500, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    EXPECT_NEAR(CG_DamageKickStrength(1.0f, 1.0f, c.damage), c.strength, 1e-4f);
    EXPECT_NEAR(CG_DamageKickStrength(0.5f, 2.0f, c.damage), c.strength, 1e-4f);
  }
}

TEST_F(PredictTest, AHitWithoutDirectionKicksThePitchAndTwoHitsFromOneSideStandApart) {
  ps_->viewKickScale = 1.0f;
  CgPlayerFeedback* fb = CG_GetPlayerFeedback(0);
  CgHitDirection* hits = CG_GetHitDirections(0);
  std::memset(hits, 0, sizeof(CgHitDirection) * CG_HIT_DIRECTION_COUNT);
  CG_ApplyDamageFeedback(0, 255, 255, 100, 0, false, false);
  EXPECT_FLOAT_EQ(fb->pitchKick, -20.0f);
  EXPECT_FLOAT_EQ(fb->rollKick, 0.0f);
  EXPECT_EQ(fb->indicators[0].startTime, 0) << "no indicator without a direction";

  Dvar_SetInt(const_cast<Dvar*>(g_cgDvars.damageIndicatorTime), 2400);
  cgs_->currentSnapshot->serverTime = 4950;
  CG_ApplyDamageFeedback(0, 64, 0, 100, 0, false, false);
  cgs_->currentSnapshot->serverTime = 5000;
  CG_ApplyDamageFeedback(0, 64, 0, 100, 0, false, true);
  std::vector<const DamageIndicator*> shown;
  for (const DamageIndicator& d : fb->indicators) {
    if (d.startTime) shown.push_back(&d);
  }
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_GE(std::fabs(CG_WrapAngleDelta(shown[0]->yaw - shown[1]->yaw)), 2.0f);
  EXPECT_EQ(shown[1]->kind, CG_DAMAGE_KIND_STUN);
  EXPECT_EQ(fb->flashEnd[1], cgs_->time + CG_DAMAGE_FLASH_MSEC);
  // The HUD's hit markers come from the same two hits, at the indicators' separated yaws.
  std::vector<const CgHitDirection*> markers;
  for (int i = 0; i < CG_HIT_DIRECTION_COUNT; i++) {
    if (hits[i].duration) markers.push_back(&hits[i]);
  }
  ASSERT_EQ(markers.size(), 2u) << "no marker for the hit without a direction";
  for (size_t i = 0; i < 2; i++) {
    EXPECT_FLOAT_EQ(markers[i]->yaw, shown[i]->yaw) << i;
    EXPECT_EQ(markers[i]->kind, shown[i]->kind) << i;
    EXPECT_EQ(markers[i]->startTime, cgs_->time) << i;
    EXPECT_EQ(markers[i]->duration, 2400) << i;
  }
}

// Pain vision starts at 55 % and runs until the health is full again; with no fade its level
// is the missing health.
TEST_F(PredictTest, PainVisionStartsAt55PercentAndRunsUntilFull) {
  Dvar_SetFloat(const_cast<Dvar*>(g_cgDvars.painVisionThreshold), 0.55f);
  Dvar_SetFloat(const_cast<Dvar*>(g_cgDvars.painVisionFadeRate), 0.0f);
  struct Step {
    int health;
    bool active;
  };
  const Step steps[] = {{100, false}, {56, false}, {55, true}, {80, true}, {99, true}, {100, false}, {60, false}};
  const CgPlayerFeedback* fb = CG_GetPlayerFeedback(0);
  PlayerStateEventRecord saved{};
  ps_->stats[1] = 100;  // the maximum health
  for (const Step& s : steps) {
    SCOPED_TRACE(s.health);
    ps_->stats[0] = s.health;
    CG_UpdatePainVision(0, ps_, &saved);
    EXPECT_EQ(fb->painVisionActive != 0, s.active);
    EXPECT_NEAR(fb->painLevel, s.active ? 1.0f - s.health / 100.0f : 0.0f, 1e-5f);
  }
}

// With a fade rate the level falls by it per second and the vision ends once it reaches 0.
TEST_F(PredictTest, PainVisionFadesOutAfterTheHealthIsFull) {
  Dvar_SetFloat(const_cast<Dvar*>(g_cgDvars.painVisionFadeRate), 1.0f);
  const CgPlayerFeedback* fb = CG_GetPlayerFeedback(0);
  PlayerStateEventRecord saved{};
  ps_->stats[1] = 100;
  ps_->stats[0] = 50;
  CG_UpdatePainVision(0, ps_, &saved);
  ps_->stats[0] = 100;
  int frames = 0;
  for (; fb->painVisionActive && frames < 100; frames++) CG_UpdatePainVision(0, ps_, &saved);
  EXPECT_EQ(frames, 10) << "0.5 at 0.05 a frame";
  EXPECT_EQ(fb->painLevel, 0.0f);
}

TEST(PlayerStateEventsTest, SequencesThatWrapPast255AreComparedCorrectly) {
  struct Case {
    const char* name;
    uint32_t saved, now;
    int changedSlot;  // the saved ring differs there, -1 none
    std::vector<uint32_t> replayed;
  };
  const std::vector<Case> cases = {
      {"nothing new", 10, 10, -1, {}},
      {"one new", 9, 10, -1, {9}},
      {"a changed slot of an old event", 10, 10, 2, {6}},
      {"four new across the wrap", 254, 258, -1, {254, 255, 256, 257}},
      {"more than the ring: the newest four", 240, 258, -1, {254, 255, 256, 257}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerState ps{};
    PlayerStateEventRecord saved{};
    ps.eventSequence = c.now & 0xFF;
    saved.eventSequence = c.saved & 0xFF;
    // Each slot holds the sequence number that wrote it.
    for (uint32_t i = c.now - 4; i < c.now; i++) ps.events[i & 3] = {i, 0};
    for (int slot = 0; slot < 4; slot++) saved.events[slot] = ps.events[slot].event;
    if (c.changedSlot >= 0) saved.events[c.changedSlot] = 999;
    EntityEventSlot out[CG_MAX_REPLAYED_EVENTS];
    const int n = CG_PlayerStateEventsToReplay(&ps, &saved, out);
    std::vector<uint32_t> got;
    for (int i = 0; i < n; i++) got.push_back(out[i].event);
    EXPECT_EQ(got, c.replayed);
  }
  PlayerState ps{};
  PlayerStateEventRecord saved{};
  ps.secondEventSequence = 200;
  for (int i = 0; i < 4; i++) ps.secondEvents[i] = {static_cast<uint32_t>(100 + i), 0};
  EntityEventSlot out[CG_MAX_REPLAYED_EVENTS];
  EXPECT_EQ(CG_PlayerStateEventsToReplay(&ps, &saved, out), 4) << "a second ring far behind replays its four";
}

// The server's own events and hits reach the player once each, however its snapshots fall into
// frames: a second snapshot taken in the same frame finds the first never predicted nor applied.
int g_shieldDrops = 0;
TEST_F(PredictTest, EachOwnEventAndHitIsTakenOnceHoweverTheSnapshotsFallIntoFrames) {
  struct Snap {
    int events;  // new events the server raised since the last snapshot
    bool hit;
  };
  struct Frame {
    const char* name;
    std::vector<Snap> snapshots;
    int events, hits;  // taken by the player in the frame
  };
  const Frame frames[] = {
      {"an event in a snapshot of its own", {{1, false}}, 1, 0},
      {"a frame without a snapshot takes nothing again", {}, 0, 0},
      {"two snapshots in one frame, the event and the hit in the first", {{1, true}, {0, false}}, 1, 1},
      {"two snapshots in one frame, an event in each", {{1, false}, {1, true}}, 2, 1},
      {"a snapshot with nothing new", {{0, false}}, 0, 0},
  };
  StoreCommands(300, 5000);
  static ClientGameSnapshot snaps[2];
  PlayerState server = cgs_->nextSnapshot->ps;
  server.commandTime = 5000;  // every command ran: nothing is predicted on top
  server.viewKickScale = 1.0f;
  server.damageCount = 10;
  server.damageYaw = server.damagePitch = 255;
  for (ClientGameSnapshot& s : snaps) s = *cgs_->nextSnapshot;
  *ps_ = server;
  CG_SaveEventRecord(ps_, &P_->baseline.eventRecord);
  CgPlayerFeedback* fb = CG_GetPlayerFeedback(0);
  CG_SetEventObserver([](const CgEventOutput& o) {
    if (o.kind == CG_OUT_STEP && std::string(o.name) == "FX_ClearShieldMarks") g_shieldDrops++;
  });
  int next = 0;
  int32_t serverTime = 5000;
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.name);
    for (const Snap& n : f.snapshots) {
      for (int i = 0; i < n.events; i++) PM_AddEvent(EV_DROP_CLIENT_SHIELD, 0, &server);
      if (n.hit) server.damageEvent++;
      ClientGameSnapshot* snap = &snaps[next++ & 1];
      snap->ps = server;
      snap->serverTime = serverTime += 50;
      CG_AdvanceToSnapshot(0, snap);
    }
    g_shieldDrops = 0;
    fb->pitchKick = 0.0f;
    CG_PredictPlayerState(0);
    CG_ApplyPlayerStateChanges(0, ps_, &P_->baseline.eventRecord);
    EXPECT_EQ(g_shieldDrops, f.events);
    EXPECT_EQ(fb->pitchKick != 0.0f, f.hits > 0) << fb->pitchKick;
  }
  CG_SetEventObserver(nullptr);
}

// Within the stream the respawn keeps what was predicted as the baseline; a stream that starts
// without a local server begins from none.
TEST_F(PredictTest, ARespawnWithinTheStreamKeepsTheBaseline) {
  struct Case {
    int continuing;
    bool localServer;
    int32_t baseline;
  };
  const Case cases[] = {{1, false, 4900}, {0, true, 4900}, {0, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.continuing);
    CL_SetLocalServerRunning(c.localServer);
    ps_->commandTime = 4900;
    cgs_->nextSnapshot->ps.commandTime = 5000;
    P_->error[0] = 3.0f;
    CG_RespawnReset(0, c.continuing);
    EXPECT_EQ(P_->baseline.commandTime, c.baseline);
    EXPECT_EQ(ps_->commandTime, 5000) << "the state starts from the snapshot's";
    EXPECT_EQ(P_->error[0], 0.0f);
    EXPECT_EQ(cgs_->time - P_->moverTime, CG_MOVER_RESTART_MSEC);
  }
  CL_SetLocalServerRunning(false);
}

// A breath held when the player died is not carried into the next life.
TEST_F(PredictTest, ARespawnForgetsTheHeldBreath) {
  constexpr uint32_t kHoldingBreath = 0x4;
  ps_->weapFlags = kHoldingBreath;
  cg_->frameTime = 50;
  CG_UpdateBreathHold(0);
  CG_UpdateBreathHold(0);
  ASSERT_GE(CG_GetBreathHold()->holdTimer, 0);
  ASSERT_GT(CG_GetBreathHold()->cooldownLeft, 0);
  CG_RespawnReset(0, 1);
  EXPECT_EQ(CG_GetBreathHold()->holdTimer, -1);
  EXPECT_EQ(CG_GetBreathHold()->cooldownLeft, 0);
  EXPECT_EQ(CG_GetBreathHold()->breathInLength, 0);
  EXPECT_EQ(CG_GetBreathHold()->strength, 0.0f);
}

// A new life takes its weapon into the HUD's selection and the next user commands, and drops
// the stance, aim toggle and commands of the old one; a respawn within the stream only clears
// the selection. Either way the UI is told the crosshair target anew.
TEST_F(PredictTest, ARespawnSelectsTheSpawnsWeaponForTheHudAndTheNextCommands) {
  constexpr WeaponValue kRifle = 3, kGrenade = 5, kOld = 7;
  for (int continuing : {0, 1}) {
    SCOPED_TRACE(continuing);
    memset(&g_clInput[0], 0, sizeof(g_clInput[0]));
    StoreCommands(20, 5100);
    g_clInput[0].stance = 2;
    g_clInput[0].adsToggle = 1;
    cg_->weaponSelect = kOld;
    cgs_->nextSnapshot->ps.weapon = kRifle;
    cgs_->nextSnapshot->ps.offHandWeapon = kGrenade;
    cgs_->nextSnapshot->ps.commandTime = 5000;
    g_clSnap[0].snap.ps = cgs_->nextSnapshot->ps;
    LUI_ClearPendingEvents(0);
    const uint64_t crosshairEvent = uint64_t{1} << LUI_PENDING_CROSSHAIR_ENT;
    CG_RespawnReset(0, continuing);
    EXPECT_NE(LUI_GetPendingEvents(0) & crosshairEvent, 0u) << "the UI learns of the new life's crosshair target";
    EXPECT_EQ(g_clInput[0].stance, 0);
    EXPECT_EQ(g_clInput[0].adsToggle, 0);
    if (continuing) {
      EXPECT_EQ(cg_->weaponSelect, 0u);
      EXPECT_EQ(g_clInput[0].cgWeapon, 0u) << "the commands' weapon is left alone";
      EXPECT_EQ(g_clInput[0].cmds[20 & CL_CMD_MASK].weapon, 0u);
    } else {
      EXPECT_EQ(cg_->weaponSelect, kRifle);
      EXPECT_EQ(g_clInput[0].cgWeapon, kRifle);
      EXPECT_EQ(g_clInput[0].cgOffhand, kGrenade);
      // Commands after the spawn's command time become the spawn's state's; the others stay.
      for (int n : {11, 15, 20}) EXPECT_EQ(g_clInput[0].cmds[n & CL_CMD_MASK].weapon, kRifle) << n;
      EXPECT_EQ(g_clInput[0].cmds[10 & CL_CMD_MASK].serverTime, 5000);
      EXPECT_EQ(g_clInput[0].cmds[10 & CL_CMD_MASK].weapon, 0u);
    }
  }
}

// A respawn, in a new stream or within it, ends the shakes the last life was under: the next
// view is steady.
TEST_F(PredictTest, ARespawnStopsTheViewShakesOfTheLastLife) {
  for (int continuing : {0, 1}) {
    SCOPED_TRACE(continuing);
    const float at[3] = {0, 0, 0};
    CG_AddEarthquake(0, 1.0f, 2000, at, 0.0f);
    CgViewState* view = CG_GetViewState(0);
    *view = {};
    CG_ApplyEarthquakes(0);
    const float shaken = std::fabs(view->angles[0]) + std::fabs(view->angles[1]) + std::fabs(view->angles[2]);
    ASSERT_GT(shaken, 0.0f) << "the quake shakes the view before the respawn";
    CG_RespawnReset(0, continuing);
    *view = {};
    cgs_->time += 50;
    CG_ApplyEarthquakes(0);
    EXPECT_EQ(view->angles[0], 0.0f);
    EXPECT_EQ(view->angles[1], 0.0f);
    EXPECT_EQ(view->angles[2], 0.0f);
  }
}

}  // namespace

namespace {

// A weapon in the table with a scope overlay (or none) and the two radii of the scope's offset.
uint32_t ScopedWeapon(const char* name, bool overlay, float first, float second) {
  static std::vector<std::unique_ptr<WeaponDef>> defs;  // the table keeps pointing at them
  defs.push_back(std::make_unique<WeaponDef>());
  WeaponDef* def = defs.back().get();
  def->internalName = def->ammoName = def->clipName = name;
  def->sharedAmmoCapName = def->altWeaponName = "";
  def->scopeOverlay = overlay ? 1 : 0;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(def);
  memcpy(bytes + WEAPON_KEY_OFFSET_RADIUS_MIN, &first, sizeof(first));
  memcpy(bytes + WEAPON_KEY_OFFSET_RADIUS_MAX, &second, sizeof(second));
  return BG_SetupWeaponDef(def, nullptr, true);
}

// The length of a step between two offsets wrapped into 0..360 on each axis.
float OffsetLength(const float* step) {
  float sq = 0.0f;
  for (int i = 0; i < 2; i++) {
    const float a = step[i] - 360.0f * std::round(step[i] / 360.0f);
    sq += a * a;
  }
  return std::sqrt(sq);
}

}  // namespace

// While status 0x8000 holds and the scope is up, the view drifts once by a radius of the
// weapon's range; the status going and coming back draws again, and the respawn forgets it.
TEST_F(PredictTest, AScopedViewTakesOneRandomOffsetWhileItsStatusHolds) {
  const uint32_t sniper = ScopedWeapon("q_offset_sniper", true, 2.0f, 3.0f);
  const uint32_t rifle = ScopedWeapon("q_offset_rifle", false, 2.0f, 3.0f);
  const uint32_t still = ScopedWeapon("q_offset_still", true, 2.0f, 0.0f);
  struct Case {
    const char* what;
    uint32_t weapon;
    uint32_t status;
    float ads;
    bool drawn;  // the once-flag afterwards
    bool moved;
  };
  const Case cases[] = {
      {"scoped with the status", sniper, 0x8000, 0.5f, true, true},
      {"the same scope the next frame", sniper, 0x8000, 1.0f, true, false},
      {"the status goes", sniper, 0, 1.0f, false, false},
      {"and comes back", sniper, 0x8000, 1.0f, true, true},
      {"the status goes again", sniper, 0, 1.0f, false, false},
      {"hardly aimed: not zoomed yet", sniper, 0x8000, 0.01f, false, false},
      {"a weapon without an overlay", rifle, 0x8000, 1.0f, false, false},
      {"a second radius of 0 uses the draw up", still, 0x8000, 1.0f, true, false},
      {"the status goes once more", still, 0, 1.0f, false, false},
      {"a snapshot's weapon past the table", BG_GetNumWeapons(), 0x8000, 1.0f, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ps_->weapon = c.weapon;
    ps_->statusFlags = c.status;
    ps_->adsFraction = c.ads;
    ps_->commandTime = cgs_->nextSnapshot->ps.commandTime = 5000;
    const float before[2] = {P_->offsetAngles[0], P_->offsetAngles[1]};
    CG_UpdatePredictedPlayer(0);
    EXPECT_EQ(P_->offsetDrawn != 0, c.drawn);
    const float step[2] = {P_->offsetAngles[0] - before[0], P_->offsetAngles[1] - before[1]};
    if (c.moved) {
      EXPECT_GE(OffsetLength(step), 2.0f - 1e-3f);
      EXPECT_LE(OffsetLength(step), 3.0f + 1e-3f);
    } else {
      EXPECT_EQ(step[0], 0.0f);
      EXPECT_EQ(step[1], 0.0f);
    }
    for (float a : P_->offsetAngles) {
      EXPECT_GE(a, 0.0f);
      EXPECT_LT(a, 360.0f);
    }
  }
  ps_->weapon = sniper;
  ps_->statusFlags = 0x8000;
  ps_->adsFraction = 1.0f;
  CG_UpdatePredictedPlayer(0);
  ASSERT_TRUE(P_->offsetDrawn);
  CG_RespawnReset(0, 1);
  EXPECT_FALSE(P_->offsetDrawn) << "a new life draws again";
  BG_ClearWeaponTable();
}

// A held player's stance input goes back to standing after the replay, unless the stance key is
// held down.
TEST_F(PredictTest, AHeldPlayerStandsUpAgain) {
  struct Case {
    uint32_t moveFlags;
    int stance;
  };
  for (const Case& c : {Case{0x400, 0}, Case{0, 2}, Case{0x4, 2}}) {
    SCOPED_TRACE(c.moveFlags);
    g_clInput[0].stance = 2;
    ps_->moveFlags = c.moveFlags;
    ps_->commandTime = cgs_->nextSnapshot->ps.commandTime = 5000;
    CG_UpdatePredictedPlayer(0);
    EXPECT_EQ(g_clInput[0].stance, c.stance);
  }
}

// The kick of a hit scales with the damaging weapon's kick factor; no weapon, and a snapshot's
// weapon past the table, kick by 1.
TEST_F(PredictTest, AHitKicksByItsWeaponsFactor) {
  static WeaponDef def{};
  def.internalName = def.ammoName = def.clipName = "q_kick_half";
  def.sharedAmmoCapName = def.altWeaponName = "";
  const float half = 0.5f;
  memcpy(reinterpret_cast<uint8_t*>(&def) + WEAPON_KEY_DAMAGE_KICK, &half, sizeof(half));
  const uint32_t weapon = BG_SetupWeaponDef(&def, nullptr, true);
  ps_->viewKickScale = 1.0f;
  struct Case {
    const char* what;
    WeaponValue weapon;
    float pitchKick;
  };
  const Case cases[] = {
      {"no weapon", 0, -20},
      {"a half-kick weapon", weapon, -10},
      {"past the table", BG_GetNumWeapons(), -20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CG_ApplyDamageFeedback(0, 255, 255, 100, c.weapon, false, false);
    EXPECT_FLOAT_EQ(CG_GetPlayerFeedback(0)->pitchKick, c.pitchKick);
  }
  BG_ClearWeaponTable();
}
