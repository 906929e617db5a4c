// A bot's movement bytes and traversals over small in-memory node graphs on a started level:
// standing still through a wide turn, slowing behind a teammate, strafing toward the face point,
// the stuck count of a bot that runs without getting anywhere, the hiding or backing away of a
// reloading bot its enemy faces, and the traversal rules (a mantle top out of reach, the abort
// for combat, the ladder grip and the spacing of jump presses).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <vector>

#include "ai/agent/agent_pool.h"
#include "ai/ai_brain.h"
#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_brain_frame.h"
#include "ai/bot/bot_goals.h"
#include "ai/bot/bot_move.h"
#include "ai/bot/bot_traverse.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_record.h"
#include "ai/sv_bot.h"
#include "ai_fixture.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_builder.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "bgame/weapons/bg_weapon_table_reset.h"
#include "bgame/weapons/bg_weapons.h"
#include "collision/cm_area.h"
#include "collision/cm_builder.h"
#include "path_graph_fixture.h"
#include "playerdata/match_rules.h"
#include "script/scr_stringlist.h"

namespace {

constexpr int32_t kStart = 10000;
constexpr int32_t kTick = 50;

class BotMoveTest : public SentientLevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    savedAgents_ = MatchRules_GetActiveData()->agents;
    MatchRules_GetActiveData()->agents = AGENT_MAX_AGENTS;
    StartLevel();
    std::memset(agents, 0, sizeof(agents));
    std::memset(brains, 0, sizeof(brains));
  }
  void TearDown() override {
    Path_ShutdownNodes();
    if (!weapons_.empty()) BG_ClearWeaponTable();
    SentientLevelTest::TearDown();
    MatchRules_GetActiveData()->agents = savedAgents_;
  }
  GraphData& Graph(int width, int height) { return graphs_.emplace_back(width, height); }
  void UseAll(GraphData* graph) {
    Path_UseData("mp_test", &graph->data);
    for (uint32_t i = 0; i < graph->data.nodeCount - graph->data.zoneCount; i++) Path_SpawnNode();
    Path_InitZoneNodes();
    Bot_ClassifyAllTraversals();
  }
  // The brain of agent slot i at the point, standing on the world, facing along +x.
  BotBrain* Bot(int i, const float* at) {
    BotBrain* fixture = Agent(i, 1, at, {});
    GameEntity* ent = fixture->ent;
    BotBrain* brain = BotBrain_ForEntity(ent);
    std::memset(brain, 0, sizeof(*brain));
    brain->ent = ent;
    brain->sentient = ent->sentient;
    brain->sentient->brain = brain;
    brain->team = 1;
    brain->ps = &agents[i].ps;
    brain->prevCmd = &prev_[i];
    std::memcpy(brain->ps->origin, at, 3 * sizeof(float));
    brain->ps->groundEntityNum = 2046;
    brain->ps->moveSpeedScale = 1.0f;
    brain->ps->jumpTime = -100000;
    brain->traverseStartNode = brain->traverseEndNode = -1;
    brain->hideFromEnt = brain->trackedEnt = -1;
    return brain;
  }
  // A player-like agent of the level's agent pool on the axis side, which other bots count as
  // a fellow bot.
  BotBrain* PoolBot(const float* at) {
    GameEntity* ent = SV_AgentSentientInit();
    if (!ent) return nullptr;
    static const float kAngles[3] = {0.0f, 0.0f, 0.0f};
    SV_AgentSpawn(ent, at, kAngles, nullptr, nullptr, AGENT_ENTITY_NONE, false, false);
    Sentient_SetTeam(ent->sentient, 1);
    ent->health = 100;
    BotBrain* brain = BotBrain_ForEntity(ent);
    brain->team = 1;
    brain->ps = &ent->agent->ps;
    std::memcpy(brain->ps->origin, at, 3 * sizeof(float));
    brain->ps->groundEntityNum = 2046;
    brain->ps->moveSpeedScale = 1.0f;
    brain->ps->viewAngles[0] = brain->ps->viewAngles[1] = 0.0f;
    brain->lookUntil = 0;
    brain->traverseStartNode = brain->traverseEndNode = -1;
    return brain;
  }
  static void MoveTo(BotBrain* brain, const float* at) {
    std::memcpy(brain->ps->origin, at, 3 * sizeof(float));
    std::memcpy(brain->ent->currentOrigin, at, 3 * sizeof(float));
  }
  static void RouteTo(BotBrain* brain, const PathNode& node) {
    Bot_SetGoal(brain, node.origin, 16.0f, const_cast<PathNode*>(&node), 2);
    ASSERT_TRUE(Bot_UpdateGoalPath(brain));
  }
  static UserCmd Move(BotBrain* brain) {
    UserCmd cmd = {};
    cmd.serverTime = G_GetLevel()->time;
    SV_BotMove(brain, &cmd);
    return cmd;
  }

  std::deque<GraphData> graphs_;
  // A floor and weapons a test installs, kept until the level is shut down.
  std::unique_ptr<CmMapBuilder> floor_;
  std::vector<std::unique_ptr<WeaponBuilder>> weapons_;
  UserCmd prev_[4] = {};
  uint8_t savedAgents_ = 0;
};

TEST_F(BotMoveTest, AWideTurnTowardAnEnemyNotSensedLatelyStandsStill) {
  SetTime(kStart);
  const float at[3] = {0, 0, 0}, far[3] = {2000, 0, 0};
  BotBrain* brain = Bot(0, at);
  GameEntity* enemy = Agent(1, 2, far, {})->ent;
  Sentient_SetEnemy(brain->sentient, enemy, false);
  SentientInfo* info = Brain_GetRecord(brain, enemy->sentient);
  ASSERT_NE(info, nullptr);
  const struct {
    bool turning;
    int32_t sensedAgo;  // 0: never
    int8_t forward;
  } cases[] = {
      {true, 0, 0},
      {true, 200, 0},
      {true, 199, 127},
      {false, 0, 127},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "turning " << c.turning << " sensed " << c.sensedAgo << " ms ago");
    brain->stateFlags = c.turning ? BOT_BRAIN_TURNING : 0;
    info->lastKnownTime = c.sensedAgo ? kStart - c.sensedAgo : 0;
    const UserCmd cmd = Move(brain);
    EXPECT_EQ(cmd.forwardmove, c.forward);
    EXPECT_EQ(cmd.rightmove, 0);
  }
}

TEST_F(BotMoveTest, FollowingATeammateWalkingTheSameWaySlowsOnlyWithSeparationOn) {
  // A corridor along +x: the teammate ahead of the bot, both routed toward its end.
  GraphData& graph = Graph(8, 1);
  UseAll(&graph);
  SetTime(kStart);
  BotBrain* brain = PoolBot(graph.nodes[0].origin);
  // Beside the line of the route, so that it does not block it.
  const float beside[3] = {64.0f, 40.0f, 0.0f};
  BotBrain* mate = PoolBot(beside);
  ASSERT_NE(brain, nullptr);
  ASSERT_NE(mate, nullptr);
  RouteTo(brain, graph.nodes[7]);
  RouteTo(mate, graph.nodes[6]);  // a goal node of its own: a claimed one would take the bot's route
  const struct {
    bool separation;
    float mateSpeed;
    int8_t forward;
  } cases[] = {
      {true, 190.0f, BOT_MOVE_FOLLOW},
      {true, 50.0f, BOT_MOVE_RUN},  // standing about, not walking ahead
      {false, 190.0f, BOT_MOVE_RUN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "separation " << c.separation << " teammate speed " << c.mateSpeed);
    brain->botFlags = c.separation ? 0 : BOT_SCRIPT_NO_SEPARATION;
    mate->ps->velocity[0] = c.mateSpeed;
    const UserCmd cmd = Move(brain);
    EXPECT_EQ(cmd.forwardmove, c.forward);
    EXPECT_EQ(cmd.rightmove, 0);
  }
}

TEST_F(BotMoveTest, TheBytesAreRelativeToTheFacePointSoTheBotStrafesAlongItsRoute) {
  GraphData& graph = Graph(8, 1);
  UseAll(&graph);
  SetTime(kStart);
  BotBrain* brain = Bot(0, graph.nodes[0].origin);
  RouteTo(brain, graph.nodes[7]);
  // No face point: the view yaw (along the route) gives a plain run.
  UserCmd cmd = {};
  SV_BotSteerToPath(brain, &cmd, 127);
  EXPECT_EQ(cmd.forwardmove, 127);
  EXPECT_EQ(cmd.rightmove, 0);
  // A look point 45 degrees left of the route: facing it, the route lies ahead and to the right.
  const float left[3] = {100, 100, 0};
  Bot_LookAtPoint(brain, left, 1000, 1);
  ASSERT_GT(brain->lookUntil, kStart);
  cmd = {};
  SV_BotSteerToPath(brain, &cmd, 127);
  EXPECT_EQ(cmd.forwardmove, 89);
  EXPECT_EQ(cmd.rightmove, 89);
  // Once the look has run out the bytes follow the view again.
  SetTime(brain->lookUntil);
  cmd = {};
  SV_BotSteerToPath(brain, &cmd, 127);
  EXPECT_EQ(cmd.forwardmove, 127);
  EXPECT_EQ(cmd.rightmove, 0);
}

TEST_F(BotMoveTest, AStepAtFullSpeedCountsTowardBeingStuckByStance) {
  GraphData& graph = Graph(8, 1);
  UseAll(&graph);
  SetTime(kStart);
  const struct {
    uint32_t stance;
    int speed;
    uint32_t perStep;
  } cases[] = {
      {0, 127, 51},
      {PMF_DUCKED, 127, 17},
      {PMF_PRONE, 127, 6},
      {0, 64, 26},  // trunc(64 / 127 * 50) = 25
      {0, 0, 0},    // standing still counts nothing
  };
  BotBrain* brain = Bot(0, graph.nodes[0].origin);
  RouteTo(brain, graph.nodes[7]);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "stance " << c.stance << " speed " << c.speed);
    brain->ps->moveFlags = c.stance;
    brain->stuckFrames = 0;
    UserCmd cmd = {};
    SV_BotSteerToPath(brain, &cmd, c.speed);
    EXPECT_EQ(brain->stuckFrames, c.perStep);
  }
  // Landing from a fall counts nothing.
  brain->ps->moveFlags = PMF_TIME_LAND;
  brain->stuckFrames = 0;
  UserCmd cmd = {};
  SV_BotSteerToPath(brain, &cmd, 127);
  EXPECT_EQ(brain->stuckFrames, 0u);
}

TEST_F(BotMoveTest, RunningInPlaceTurnsSuspectAfterTenStepsAndTheRouteIsDroppedOnTheSecondCheck) {
  GraphData& graph = Graph(8, 1);
  UseAll(&graph);
  SetTime(kStart);
  BotBrain* brain = Bot(0, graph.nodes[0].origin);
  RouteTo(brain, graph.nodes[7]);
  const auto step = [&] {
    UserCmd cmd = {};
    SV_BotSteerToPath(brain, &cmd, 127);
    SV_BotCheckStuck(brain);
    G_GetLevel()->time += kTick;
  };
  step();  // takes the reference position
  brain->stuckFrames = 0;
  for (int i = 0; i < 9; i++) step();
  EXPECT_EQ(brain->stuckFrames, 9u * 51u);
  EXPECT_EQ(brain->stuckCount, 0);
  step();
  EXPECT_EQ(brain->stuckCount, 1);
  // The second suspect step starts a stuck phase of 300 to 399 ms.
  const int32_t at = G_GetLevel()->time;
  step();
  EXPECT_EQ(brain->stuckCount, 2);
  EXPECT_GE(brain->stuckCheckTime, at + 300);
  EXPECT_LT(brain->stuckCheckTime, at + 400);
  EXPECT_EQ(brain->stuckFrames, 0u);
  ASSERT_TRUE(Path_Exists(&brain->path));
  // Moving 50 units resets the count of the new phase.
  float moved[3] = {50, 0, 0};
  MoveTo(brain, moved);
  brain->stuckFrames = 600;
  SV_BotCheckStuck(brain);
  EXPECT_EQ(brain->stuckFrames, 0u);
  EXPECT_EQ(brain->stuckCount, 0);
  // Stuck again at the same place with the same route within 2000 ms: the route goes.
  brain->stuckCount = 2;
  brain->stuckFrames = 600;
  G_GetLevel()->time = brain->stuckCheckTime;
  SV_BotCheckStuck(brain);
  EXPECT_FALSE(Path_Exists(&brain->path));
  EXPECT_EQ(brain->routeAbandonTime, G_GetLevel()->time);
}

// Nodes 4 to 7 stand 100 up. A route whose next two points lie more than 72 above or below the
// bot (it fell off its way, or was thrown up) is dropped at once; one that only ends far above,
// a climb ahead, is kept.
TEST_F(BotMoveTest, ARouteWhoseNextPointsLieFarAboveOrBelowIsDroppedAtOnce) {
  GraphData& graph = Graph(8, 1);
  for (int i = 4; i < 8; i++) graph.nodes[static_cast<size_t>(i)].origin[2] = 100.0f;
  UseAll(&graph);
  SetTime(kStart);
  BotBrain* brain = Bot(0, graph.nodes[0].origin);
  RouteTo(brain, graph.nodes[7]);
  const struct {
    float z;  // the bot's height over node 0, where its route begins
    bool far;
  } cases[] = {{0.0f, false}, {-72.0f, false}, {-73.0f, true}, {73.0f, true}};
  for (const auto& c : cases) {
    const float at[3] = {graph.nodes[0].origin[0], graph.nodes[0].origin[1], c.z};
    MoveTo(brain, at);
    EXPECT_EQ(SV_BotRouteHeightJump(brain), c.far) << "at " << c.z;
  }
  MoveTo(brain, graph.nodes[0].origin);
  SV_BotCheckStuck(brain);
  EXPECT_TRUE(Path_Exists(&brain->path)) << "the climb lies ahead";
  const float fallen[3] = {graph.nodes[0].origin[0], graph.nodes[0].origin[1], -73.0f};
  MoveTo(brain, fallen);
  SV_BotCheckStuck(brain);
  EXPECT_FALSE(Path_Exists(&brain->path));
}

TEST_F(BotMoveTest, RelocationForgetsTheStuckBookkeeping) {
  SetTime(kStart);
  const float at[3] = {10, 20, 0};
  BotBrain* brain = Bot(0, at);
  brain->stuckCount = 3;
  brain->stuckFrames = 400;
  brain->stuckCheckTime = kStart + 300;
  brain->sentient->nearestNodeValid = 1;
  SV_BotResetRelocation(brain->ent);
  EXPECT_EQ(brain->stuckCount, 0);
  EXPECT_EQ(brain->stuckFrames, 0u);
  EXPECT_EQ(brain->stuckCheckTime, 0);
  EXPECT_EQ(brain->stuckRefPos[0], 10.0f);
  EXPECT_EQ(brain->stuckRefPos[1], 20.0f);
  EXPECT_EQ(brain->sentient->nearestNodeValid, 0);
}

TEST_F(BotMoveTest, OutOfSightTheStrafeWishIsRolledOncePerSecondAndHeldOffNearALadder) {
  const struct {
    const char* what;
    float chance;
    int32_t evadeTime;
    int32_t ladderAgo;  // 0: never on one
    bool strafes;
  } cases[] = {
      {"a sure roll", 1.0f, 0, 0, true},
      {"a roll that never passes", 0.0f, 0, 0, false},
      {"evading strafes whatever the roll", 0.0f, kStart - 100, 0, true},
      {"just off a ladder", 1.0f, 0, 2499, false},
      {"long off a ladder", 1.0f, 0, 2500, true},
  };
  const float at[3] = {0, 0, 0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetTime(kStart);
    BotBrain* brain = Bot(0, at);
    brain->settings.difficultyValues[BOT_DV_STRAFE_CHANCE] = c.chance;
    brain->evadeTime = c.evadeTime;
    brain->ladderTime = c.ladderAgo ? kStart - c.ladderAgo : kStart - 100000;
    SV_BotUpdateStrafe(brain);
    EXPECT_EQ(brain->strafeSign != 0, c.strafes);
    EXPECT_EQ(brain->nextStrafeRoll, kStart + 1000);
    if (c.strafes) {
      EXPECT_NEAR(std::hypot(brain->strafeDir[0], brain->strafeDir[1]), 1.0f, 1e-5f);
    }
  }
  // Between rolls the wish stays what the last roll made it.
  SetTime(kStart);
  BotBrain* brain = Bot(0, at);
  brain->ladderTime = kStart - 100000;
  brain->settings.difficultyValues[BOT_DV_STRAFE_CHANCE] = 1.0f;
  SV_BotUpdateStrafe(brain);
  ASSERT_NE(brain->strafeSign, 0);
  brain->settings.difficultyValues[BOT_DV_STRAFE_CHANCE] = 0.0f;
  SetTime(kStart + 999);
  SV_BotUpdateStrafe(brain);
  EXPECT_NE(brain->strafeSign, 0);
  SetTime(kStart + 1000);
  SV_BotUpdateStrafe(brain);
  EXPECT_EQ(brain->strafeSign, 0);
}

TEST_F(BotMoveTest, AnEvadingBotOutOfSightRunsAlongItsStrafeDirection) {
  SetTime(kStart);
  const float at[3] = {0, 0, 0};
  BotBrain* brain = Bot(0, at);
  brain->strafeDir[1] = 1.0f;  // to the bot's left
  // On ground, not evading: no evasion.
  UserCmd cmd = {};
  SV_BotEvadeMove(brain, &cmd);
  EXPECT_EQ(cmd.forwardmove, 0);
  EXPECT_EQ(cmd.rightmove, 0);
  // Evading for more than 750 ms: full speed to the left.
  brain->evadeTime = kStart - 751;
  SV_BotEvadeMove(brain, &cmd);
  EXPECT_EQ(cmd.forwardmove, 0);
  EXPECT_EQ(cmd.rightmove, -127);
  brain->evadeTime = kStart - 750;
  cmd = {};
  SV_BotEvadeMove(brain, &cmd);
  EXPECT_EQ(cmd.rightmove, 0);
  // Off the ground without a route it evades at once.
  brain->ps->groundEntityNum = BG_ENTITY_NONE;
  SV_BotEvadeMove(brain, &cmd);
  EXPECT_EQ(cmd.rightmove, -127);
}

// A bot with a rifle meets its enemy 400 ahead over a floor: whether the enemy's node sees the
// bot's, which way the enemy faces, the bot's hand and its strategy decide whether it hides for
// the reload or backs away.
TEST_F(BotMoveTest, AReloadingBotFacedByItsEnemyHidesOnlyWithStrategyAndBacksAwayWithout) {
  SetTime(kStart);
  floor_ = std::make_unique<CmMapBuilder>();
  floor_->AddBox(-1024, -1024, -16, 1024, 1024, 0);
  ASSERT_TRUE(CmInitOnce());
  CmInstall(floor_.get());
  CM_InitAreaTree();
  GraphData& graph = Graph(3, 1);  // nodes at x 0, 64 and 128
  uint8_t vis[1] = {0x1};          // only nodes 0 and 1 see each other
  graph.data.visBits = vis;
  graph.data.visBytes = 1;
  UseAll(&graph);
  TestResetWeaponTable(weapons_);
  weapons_.push_back(std::make_unique<WeaponBuilder>("q7_hide_rifle_mp"));
  weapons_.back()->Int(1340, WEAPTYPE_BULLET).Int(1344, WEAPCLASS_RIFLE).Int(1360, WEAPINVENTORY_PRIMARY).Int(1608, 30);
  weapons_.back()->Ammo("q7_hide_rifle_mp", "q7_hide_rifle_mp").Register();
  const WeaponValue rifle = BG_GetOrRegisterWeaponIndex("q7_hide_rifle_mp", nullptr);
  ASSERT_NE(rifle, 0u);

  const float at[3] = {0, 0, 0}, ahead[3] = {400, 0, 0};
  BotBrain* brain = Bot(0, at);
  brain->ent->clipmask = MASK_PLAYER_ALIVE;  // the backing away looks for the floor behind
  GameEntity* enemy = Agent(1, 2, ahead, {})->ent;
  Sentient_SetEnemy(brain->sentient, enemy, false);
  PlayerState* ps = brain->ps;
  ps->weapon = ps->weapons[0] = rifle;
  ps->ammoRecords[0].key = BG_GetWeaponAmmoType(rifle, false);
  ps->ammoRecords[0].count = 90;
  constexpr int32_t kReloadMs = 500;  // the floor of a reload's time (the rifle gives none)
  const struct {
    const char* what;
    float strategy;
    uint32_t hand;
    float enemyYaw;
    int enemyNode;
    int rounds;
    uint32_t flags;
    int32_t hidAgo;  // 0: never hid
    bool taken, hides;
    int8_t forward;
  } cases[] = {
      {"strategy 1 hides for the reload", 1, WEAPON_RELOADING, 180, 1, 30, 0, 0, true, true, 0},
      {"strategy 2 hides", 2, WEAPON_RELOADING, 180, 1, 30, 0, 0, true, true, 0},
      {"without strategy it backs away", 0, WEAPON_RELOADING, 180, 1, 30, 0, 0, true, false, -127},
      {"without strategy on a hiding route it holds", 0, WEAPON_RELOADING, 180, 1, 30, BOT_BRAIN_HIDE_ROUTE, 0, true,
       false, 0},
      {"not reloading: no hiding", 1, 0, 180, 1, 30, 0, 0, true, false, 0},
      {"an enemy facing away: no hiding", 1, WEAPON_RELOADING, 0, 1, 30, 0, 0, true, false, 0},
      {"nodes that do not see each other: no hiding", 1, WEAPON_RELOADING, 180, 2, 30, 0, 0, true, false, 0},
      {"hid 1500 ms ago: not again yet", 1, WEAPON_RELOADING, 180, 1, 30, 0, kReloadMs + 1000, true, false, 0},
      {"hid 1501 ms ago: again", 1, WEAPON_RELOADING, 180, 1, 30, 0, kReloadMs + 1001, true, true, 0},
      {"an empty clip leaves the move to the route", 1, WEAPON_RELOADING, 180, 1, 0, 0, 0, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    brain->settings.difficultyValues[BOT_DV_STRATEGY_LEVEL] = c.strategy;
    ps->hands[0].weaponState = c.hand;
    BG_SetClipAmmo(ps, BG_GetWeaponClipType(rifle, false), 0, c.rounds);
    agents[1].ps.viewAngles[1] = c.enemyYaw;
    brain->sentient->nearestNode = &graph.nodes[0];
    enemy->sentient->nearestNode = &graph.nodes[static_cast<size_t>(c.enemyNode)];
    brain->stateFlags = c.flags;
    const int32_t hideUntil = c.hidAgo ? kStart - c.hidAgo : 0;
    brain->hideUntil = hideUntil;
    brain->hideFromEnt = -1;
    brain->hideRadius = 0.0f;
    SentientInfo* info = Brain_GetRecord(brain, enemy->sentient);
    info->lastVisibleTime = info->sightingStartTime = kStart - 100;
    UserCmd cmd = {};
    EXPECT_EQ(SV_BotCombatMove(brain, &cmd), c.taken);
    if (c.hides) {
      EXPECT_EQ(brain->hideFromEnt, enemy->s.number);
      EXPECT_FLOAT_EQ(brain->hideRadius, 300.0f);
      EXPECT_EQ(brain->hideUntil, kStart + kReloadMs);
    } else {
      EXPECT_EQ(brain->hideFromEnt, -1);
      EXPECT_EQ(brain->hideUntil, hideUntil);
    }
    if (c.taken) {
      EXPECT_EQ(cmd.forwardmove, c.forward);
    }
  }
}

class BotTraverseTest : public BotMoveTest {
 protected:
  // 0 - 1 => 2 - 3, the link from 1 to 2 a traversal of the animation script's kind.
  GraphData& Link(const char* animscript, float endHeight = 0.0f) {
    Path_ShutdownNodes();
    GraphData& graph = Graph(4, 1);
    graph.nodes[1].type = NODE_NEGOTIATION_BEGIN;
    graph.nodes[1].animscript = SL_GetString(animscript, 0);
    graph.nodes[1].target = SL_GetString("far_side", 0);
    graph.nodes[2].type = NODE_NEGOTIATION_END;
    graph.nodes[2].targetname = graph.nodes[1].target;
    graph.nodes[2].origin[2] = graph.nodes[3].origin[2] = endHeight;
    UseAll(&graph);
    return graph;
  }
  // A bot that has walked to the link's begin node and started across.
  BotBrain* AtLink(GraphData& graph) {
    BotBrain* brain = Bot(0, graph.nodes[0].origin);
    RouteTo(brain, graph.nodes[3]);
    EXPECT_GT(brain->path.traverseIndex, 0);
    MoveTo(brain, graph.nodes[1].origin);
    Traverse(brain);
    return brain;
  }
  static UserCmd Traverse(BotBrain* brain, bool* busy = nullptr) {
    UserCmd cmd = {};
    cmd.serverTime = G_GetLevel()->time;
    const bool b = SV_BotTraverse(brain, &cmd);
    if (busy) *busy = b;
    *brain->prevCmd = cmd;
    return cmd;
  }
};

TEST_F(BotTraverseTest, ReachingTheBeginNodeStartsTheTraversalOfItsKind) {
  GraphData& graph = Link("jump_across_96");
  SetTime(kStart);
  BotBrain* brain = AtLink(graph);
  EXPECT_EQ(brain->traversal & BOT_TRAVERSE_KIND_MASK, BOT_TRAVERSE_JUMP_ACROSS);
  EXPECT_EQ(brain->traverseStartNode, 1);
  EXPECT_EQ(brain->traverseEndNode, 2);
  EXPECT_EQ(brain->traverseBeginTime, kStart);
  // A mantle on clear ground presses its first jump as it starts.
  EXPECT_EQ(brain->jumpCount, 1);
  EXPECT_EQ(brain->traverseStartPos[0], graph.nodes[1].origin[0]);
  // Past the end node the traversal is over and the route goes on.
  MoveTo(brain, graph.nodes[2].origin);
  Traverse(brain);
  EXPECT_FALSE(Bot_InTraversal(brain));
  EXPECT_EQ(brain->traverseEndTime, kStart);
  EXPECT_TRUE(Path_Exists(&brain->path));
}

// The route makes the begin node its current point from halfway there; the traversal waits until
// the bot stands on it (a link steered from farther cuts across what stands beside the start).
// Climbing up to its end, the jump's rise does not count as reaching it: the traversal goes on
// until the bot is no more than a step below the end.
TEST_F(BotTraverseTest, AJumpUpBeginsAtItsStartAndEndsOnlyUpAtItsEnd) {
  GraphData& graph = Link("jump_up_32", 32.0f);
  SetTime(kStart);
  BotBrain* brain = Bot(0, graph.nodes[0].origin);
  RouteTo(brain, graph.nodes[3]);
  ASSERT_GT(brain->path.traverseIndex, 0);
  const float nearly[3] = {graph.nodes[1].origin[0] - 24.0f, 0.0f, 0.0f};
  MoveTo(brain, nearly);
  Traverse(brain);
  EXPECT_EQ(brain->path.traverseIndex, brain->path.pointCount - 1) << "the begin node is the route's point";
  EXPECT_FALSE(Bot_InTraversal(brain)) << "24 units short of the begin node";
  MoveTo(brain, graph.nodes[1].origin);
  Traverse(brain);
  ASSERT_TRUE(Bot_InTraversal(brain));
  EXPECT_EQ(brain->traversal & BOT_TRAVERSE_KIND_MASK, BOT_TRAVERSE_JUMP_UP);
  // In the air 22 below the end, rising fast.
  const float rising[3] = {graph.nodes[2].origin[0] - 28.0f, 0.0f, 10.0f};
  MoveTo(brain, rising);
  brain->ps->groundEntityNum = BG_ENTITY_NONE;
  brain->ps->velocity[2] = 250.0f;
  G_GetLevel()->time += kTick;
  Traverse(brain);
  EXPECT_TRUE(Bot_InTraversal(brain)) << "still below the end";
  MoveTo(brain, graph.nodes[2].origin);
  brain->ps->velocity[2] = 0.0f;
  G_GetLevel()->time += kTick;
  Traverse(brain);
  EXPECT_FALSE(Bot_InTraversal(brain)) << "up at the end";
  EXPECT_TRUE(Path_Exists(&brain->path));
}

TEST_F(BotTraverseTest, AMantleWhoseTopIsOutOfReachFailsWithABadPath) {
  GraphData& graph = Link("jump_across_96", 60.0f);
  SetTime(kStart);
  BotBrain* brain = AtLink(graph);
  ASSERT_TRUE(brain->traversal & BOT_TRAVERSE_MANTLE_KINDS);
  // The bot got there 30 units below the lower node of the link.
  const float low[3] = {graph.nodes[1].origin[0], 0.0f, -30.0f};
  MoveTo(brain, low);
  UserCmd cmd = {};
  cmd.serverTime = kStart;
  SV_BotTraverseJump(brain, &cmd);
  EXPECT_FALSE(Bot_InTraversal(brain));
  EXPECT_FALSE(Path_Exists(&brain->path));
  EXPECT_EQ(brain->routeAbandonTime, kStart);
  EXPECT_FALSE(cmd.buttons & BUTTON_JUMP);
}

TEST_F(BotTraverseTest, CombatAbortsATraversalUnlessTheBrainKeepsItOrIsSetOnMelee) {
  const struct {
    uint32_t flags;
    bool kept;
  } cases[] = {
      {0, false},
      {BOT_BRAIN_KEEP_TRAVERSAL, true},
      {BOT_BRAIN_MELEE_SET, true},
  };
  for (const auto& c : cases) {
    GraphData& graph = Link("jump_across_96");
    SCOPED_TRACE(testing::Message() << "brain flags " << std::hex << c.flags);
    SetTime(kStart);
    BotBrain* brain = AtLink(graph);
    ASSERT_TRUE(Bot_InTraversal(brain));
    brain->stateFlags = c.flags;
    brain->abortBlockUntil = kStart + kTick;
    G_GetLevel()->time += kTick;
    Traverse(brain);
    EXPECT_EQ(Bot_InTraversal(brain), c.kept);
    EXPECT_EQ(Path_Exists(&brain->path), c.kept);
    SV_BotClearPathState(brain);  // lets the next case claim the link
  }
}

TEST_F(BotTraverseTest, ALadderNotGrippedWithin500MsEndsTheTraversalForANewTarget) {
  GraphData& graph = Link("ladder_up", 128.0f);
  SetTime(kStart);
  BotBrain* brain = AtLink(graph);
  ASSERT_EQ(brain->traversal & BOT_TRAVERSE_KIND_MASK, BOT_TRAVERSE_LADDER);
  bool busy = false;
  G_GetLevel()->time = kStart + 500;
  Traverse(brain, &busy);
  EXPECT_TRUE(busy);
  EXPECT_EQ(brain->traverseBeginTime, kStart);
  // The new target is the goal again: standing at the ladder's foot the bot takes it afresh.
  G_GetLevel()->time = kStart + 501;
  Traverse(brain, &busy);
  EXPECT_TRUE(busy);
  EXPECT_TRUE(Path_Exists(&brain->path));
  EXPECT_EQ(brain->traverseBeginTime, kStart + 501);
}

TEST_F(BotTraverseTest, OnTheLadderTheBotClimbsWhileFacingAlongItAndJumpsOffOtherwise) {
  const struct {
    float yaw;
    bool climbs;
  } cases[] = {
      {180.0f, true},  // along the link from its end back to its start
      {0.0f, false},
  };
  for (const auto& c : cases) {
    GraphData& graph = Link("ladder_up", 128.0f);
    SCOPED_TRACE(testing::Message() << "yaw " << c.yaw);
    SetTime(kStart);
    BotBrain* brain = AtLink(graph);
    brain->ps->moveFlags = PMF_LADDER;
    brain->ps->viewAngles[1] = c.yaw;
    // Within 750 ms of the start it climbs whichever way it faces.
    G_GetLevel()->time = kStart + 400;
    bool busy = false;
    UserCmd cmd = Traverse(brain, &busy);
    EXPECT_TRUE(busy);
    EXPECT_TRUE(brain->traversal & BOT_TRAVERSE_ON_LADDER);
    EXPECT_EQ(brain->ladderTime, kStart + 400);
    EXPECT_FALSE(cmd.buttons & BUTTON_JUMP);
    G_GetLevel()->time = kStart + 900;
    cmd = Traverse(brain, &busy);
    EXPECT_TRUE(busy);
    EXPECT_EQ(Bot_InTraversal(brain), c.climbs);
    EXPECT_EQ(Path_Exists(&brain->path), c.climbs);
    EXPECT_EQ((cmd.buttons & BUTTON_JUMP) != 0, !c.climbs);
    if (!c.climbs) {
      EXPECT_EQ(cmd.forwardmove, -127);
      EXPECT_EQ(brain->stuckCheckTime, kStart + 900 + 1000);
    }
    SV_BotClearPathState(brain);
  }
}

TEST_F(BotTraverseTest, JumpPressesAreAtLeast200AndAtMost399MsApart) {
  GraphData& graph = Link("jump_standing_32");
  SetTime(kStart);
  BotBrain* brain = AtLink(graph);
  ASSERT_TRUE(brain->traversal & BOT_TRAVERSE_JUMP_KINDS);
  // Standing still on the end point, lined up with the link.
  MoveTo(brain, graph.nodes[2].origin);
  brain->ps->viewAngles[1] = 0.0f;
  std::vector<int32_t> presses;
  std::set<int32_t> gaps;
  for (int t = 0; t < 4000; t += 10) {
    G_GetLevel()->time = kStart + t;
    UserCmd cmd = {};
    cmd.serverTime = kStart + t;
    SV_BotTraverseJump(brain, &cmd);
    if (!(cmd.buttons & BUTTON_JUMP)) continue;
    if (!presses.empty()) gaps.insert(kStart + t - presses.back());
    presses.push_back(kStart + t);
    EXPECT_GE(brain->nextJumpTime - (kStart + t), 200);
    EXPECT_LT(brain->nextJumpTime - (kStart + t), 400);
  }
  ASSERT_GE(presses.size(), 10u);
  EXPECT_GE(*gaps.begin(), 200);
  EXPECT_LE(*gaps.rbegin(), 410);  // the next press comes on the first 10 ms step past the timer
  EXPECT_EQ(brain->jumpCount, static_cast<int32_t>(presses.size()));
  // Moving, it does not jump.
  brain->ps->velocity[0] = 10.0f;
  G_GetLevel()->time += 1000;
  UserCmd cmd = {};
  cmd.serverTime = G_GetLevel()->time;
  SV_BotTraverseJump(brain, &cmd);
  EXPECT_FALSE(cmd.buttons & BUTTON_JUMP);
}

}  // namespace
