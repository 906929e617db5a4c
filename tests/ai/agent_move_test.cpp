// An agent's view angles (held near the prone direction while prone) and the physics step of
// animated agents, against a world of the test's own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "ai/agent/agent_pool.h"
#include "bgame/bg_callbacks.h"
#include "game/g_records.h"

namespace {

// The world the step traces: open air, or solid wherever a trace starts above its end (the
// step probe from 12 above) when the test asks for it.
struct StepWorld {
  bool probeSolid = false;
  int probes = 0;
};
StepWorld s_world;

void WorldTrace(TraceResult* result, const float* start, const float* end, const Bounds*, uint16_t, uint32_t,
                uint32_t) {
  *result = TraceResult{};
  result->fraction = 1.0f;
  result->hitId = AGENT_ENTITY_NONE;
  if (start[2] > end[2] + 11.0f) {
    s_world.probes++;
    if (s_world.probeSolid) {
      result->startSolid = 1;
      result->allSolid = 1;
      result->fraction = 0.0f;
    }
  }
}

class AgentMoveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_world = StepWorld{};
    row.trace = WorldTrace;
    row.boxTrace = WorldTrace;
    for (uint8_t m = 0; m < GAME_MODULE_COUNT; m++) BG_OverrideGameModuleCallbacks(m, &row);
    record = std::make_unique<AgentRecord>();
    ent = std::make_unique<GameEntity>();
    ent->agent = record.get();
    PlayerState* ps = &record->ps;
    ps->commandTime = 10000;
    ps->gravity = 800;
    ps->groundEntityNum = AGENT_ENTITY_NONE;
    move = std::make_unique<AgentMove>();
    move->pm.ps = ps;
    move->pm.bounds = {{0.0f, 0.0f, 35.0f}, {15.0f, 15.0f, 35.0f}};
    move->pm.tracemask = 1;
    move->pm.gameModule = GAME_MODULE_GAME;
  }
  void TearDown() override {
    for (uint8_t m = 0; m < GAME_MODULE_COUNT; m++) BG_OverrideGameModuleCallbacks(m, nullptr);
  }
  PlayerState* Ps() { return &record->ps; }
  GameModuleCallbacks row{};
  std::unique_ptr<AgentRecord> record;
  std::unique_ptr<GameEntity> ent;
  std::unique_ptr<AgentMove> move;
};

TEST_F(AgentMoveTest, AProneAgentLooksAtMost85DegreesAwayFromItsProneYaw) {
  const struct {
    uint32_t moveFlags;
    int32_t eFlags;
    float proneYaw;
    float yaw;
    float expectedYaw;
  } cases[] = {
      {PMF_PRONE, 0, 0.0f, 120.0f, 85.0f},      // to the left, held at 85
      {PMF_PRONE, 0, 0.0f, -120.0f, 275.0f},    // to the right: -85 as 0..360
      {PMF_PRONE, 0, 90.0f, 150.0f, 150.0f},    // within the limit
      {PMF_PRONE, 0, 350.0f, 100.0f, 75.0f},    // across the wrap: 350 + 85
      {PMF_PRONE, 0x800, 0.0f, 120.0f, 120.0f}, // any of the flags 0x3800 frees it
      {PMF_PRONE, 0x2000, 0.0f, 120.0f, 120.0f},
      {0, 0, 0.0f, 120.0f, 120.0f},             // not prone
  };
  for (const auto& c : cases) {
    Ps()->moveFlags = c.moveFlags;
    Ps()->eFlags = c.eFlags;
    Ps()->proneYaw = c.proneYaw;
    Ps()->proneViewPitch = 0.0f;
    const float angles[3] = {10.0f, c.yaw, 5.0f};
    SV_AgentSetViewAngles(ent.get(), angles);
    EXPECT_FLOAT_EQ(Ps()->viewAngles[1], c.expectedYaw) << c.proneYaw << " " << c.yaw;
    EXPECT_FLOAT_EQ(ent->currentAngles[1], c.expectedYaw);
    EXPECT_FLOAT_EQ(Ps()->viewAngles[2], 5.0f);  // the roll is never held
  }
}

TEST_F(AgentMoveTest, AProneAgentsPitchIsHeldWithin45AndDeltaAnglesFollowTheHeldAngles) {
  Ps()->moveFlags = PMF_PRONE;
  Ps()->proneYaw = 0.0f;
  Ps()->proneViewPitch = 10.0f;
  const float angles[3] = {80.0f, 120.0f, 0.0f};
  SV_AgentSetViewAngles(ent.get(), angles);
  EXPECT_FLOAT_EQ(Ps()->viewAngles[0], 55.0f);
  // No agent client (no command angles): the delta is the held angle itself.
  EXPECT_FLOAT_EQ(Ps()->deltaAngles[0], 55.0f);
  EXPECT_FLOAT_EQ(Ps()->deltaAngles[1], 85.0f);
}

TEST_F(AgentMoveTest, AStepsMillisecondsStayWithin1And200) {
  const struct {
    int32_t commandTime;
    int time;
    float velocityX;  // delta 10 over the clamped step
  } cases[] = {
      {10000, 10050, 200.0f},   // 50 ms
      {10000, 10000, 10000.0f}, // 0 ms counts as 1
      {10000, 9000, 10000.0f},  // going back counts as 1
      {0, 10000, 50.0f},        // a long pause counts as 200
  };
  for (const auto& c : cases) {
    Ps()->commandTime = c.commandTime;
    std::memset(Ps()->origin, 0, sizeof(Ps()->origin));
    const float delta[3] = {10.0f, 0.0f, 0.0f};
    EXPECT_EQ(SV_AgentPhysicsStep(ent.get(), move.get(), delta, AGENT_PHYSICS_NOCLIP, c.time, false, nullptr), 0);
    EXPECT_FLOAT_EQ(Ps()->velocity[0], c.velocityX) << c.commandTime << " " << c.time;
    EXPECT_FLOAT_EQ(Ps()->origin[0], 10.0f);
    EXPECT_EQ(Ps()->commandTime, c.time);
  }
}

TEST_F(AgentMoveTest, WithoutGravityAZeroDeltaLeavesTheAgentWhereItIs) {
  const float at[3] = {5.0f, 6.0f, 7.0f};
  std::memcpy(Ps()->origin, at, sizeof(at));
  Ps()->velocity[0] = 123.4f;
  const float delta[3] = {};
  EXPECT_EQ(SV_AgentPhysicsStep(ent.get(), move.get(), delta, AGENT_PHYSICS_NO_GRAVITY, 10050, false, nullptr), 0);
  for (int i = 0; i < 3; i++) {
    EXPECT_FLOAT_EQ(Ps()->origin[i], at[i]) << i;
    EXPECT_FLOAT_EQ(Ps()->velocity[i], 0.0f) << i;
  }
}

TEST_F(AgentMoveTest, InTheAirAStuckStepProbeAppliesTheWholeDelta) {
  s_world.probeSolid = true;
  move->contact[0] = 1;
  const float delta[3] = {4.0f, -2.0f, 1.0f};
  EXPECT_EQ(SV_AgentPhysicsStep(ent.get(), move.get(), delta, AGENT_PHYSICS_GRAVITY, 10050, false, nullptr), 1);
  EXPECT_EQ(s_world.probes, 1);
  EXPECT_FLOAT_EQ(Ps()->origin[0], 4.0f);
  EXPECT_FLOAT_EQ(Ps()->origin[1], -2.0f);
  EXPECT_FLOAT_EQ(Ps()->origin[2], 1.0f);
  EXPECT_FLOAT_EQ(Ps()->velocity[0], 80.0f);  // 4 over 50 ms
  EXPECT_FLOAT_EQ(Ps()->velocity[1], -40.0f);
  EXPECT_FLOAT_EQ(Ps()->velocity[2], 20.0f);
}

TEST_F(AgentMoveTest, InTheAirWithAClearProbeOrNoContactTheAgentFlies) {
  const struct {
    uint8_t contact;
    int probes;
  } cases[] = {{1, 1}, {0, 0}};
  for (const auto& c : cases) {
    s_world = StepWorld{};
    move->contact[0] = c.contact;
    std::memset(Ps()->origin, 0, sizeof(Ps()->origin));
    std::memset(Ps()->velocity, 0, sizeof(Ps()->velocity));
    Ps()->commandTime = 10000;
    const float delta[3] = {4.0f, 0.0f, 0.0f};
    EXPECT_EQ(SV_AgentPhysicsStep(ent.get(), move.get(), delta, AGENT_PHYSICS_GRAVITY, 10050, false, nullptr), 0);
    EXPECT_EQ(s_world.probes, c.probes);
    EXPECT_GT(Ps()->origin[0], 0.0f);
    EXPECT_LT(Ps()->velocity[2], 0.0f);  // gravity pulls
    for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(Ps()->velocity[i], std::floor(Ps()->velocity[i])) << i;
  }
}

}  // namespace
