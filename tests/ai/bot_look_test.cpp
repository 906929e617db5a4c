// Where a bot looks, on a started level: a held lock, the look point slot against the enemy in
// sight and the search look, an unseen enemy with no route, a bot linked to an entity, the look
// ahead along a route, and the idle look-around among the nodes a bot's node links to, away from
// a teammate.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>

#include "ai/agent/agent_pool.h"
#include "ai/ai_enthandle.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_brain_frame.h"
#include "ai/bot/bot_look.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_record.h"
#include "ai_fixture.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_shellshock.h"
#include "bgame/bg_view_state.h"
#include "path_graph_fixture.h"
#include "game/g_level.h"

namespace {

constexpr int32_t kNow = 20000;

class BotLookTest : public SentientLevelTest {
 protected:
  void SetUp() override {
    SentientLevelTest::SetUp();
    SetTime(kNow);
  }
  void TearDown() override {
    Path_ShutdownNodes();
    SentientLevelTest::TearDown();
  }
  BotBrain* Bot(int i, uint32_t team, float x, float y) {
    const float at[3] = {x, y, 0.0f};
    GameEntity* ent = Agent(i, team, at, {})->ent;
    ent->s.eType = ET_AGENT;
    BotBrain* brain = BotBrain_ForEntity(ent);
    std::memset(brain, 0, sizeof(*brain));
    brain->ent = ent;
    brain->sentient = ent->sentient;
    brain->team = team;
    brain->ps = &agents[i].ps;
    std::memcpy(brain->ps->origin, at, sizeof(at));
    brain->viewConeCos = std::cos(32.5f * static_cast<float>(M_PI) / 180.0f);
    return brain;
  }
  // An enemy at (500, 0, 0), last known at where (seen just now when inSight).
  GameEntity* Enemy(BotBrain* bot, bool inSight, const float* where, int32_t knownAgo) {
    GameEntity* enemy = Bot(1, 2, 500.0f, 0.0f)->ent;
    EntHandle_SetEnt(&bot->sentient->enemy, enemy);
    SentientInfo& info = bot->infos[Sentient_GetIndex(enemy->sentient)];
    info.lastKnownTime = kNow - knownAgo;
    std::memcpy(info.lastKnownPos, where, sizeof(info.lastKnownPos));
    if (inSight) {
      info.lastVisibleTime = kNow;
      info.sightingStartTime = kNow - 1000;
    }
    return enemy;
  }
  static float Yaw(BotBrain* bot) {
    float angles[3] = {0.0f, -123.0f, 0.0f};
    SV_BotChooseLook(bot, angles);
    return angles[1];
  }
  std::deque<GraphData> graphs_;
};

// A held lock (state 2) turns the view to the lock's angles before anything else, a flash
// included; a lock still forming (state 1) does not, and blinded the view stays as it was.
TEST_F(BotLookTest, AHeldLockWinsEvenBlindedAndAFormingLockDoesNot) {
  ShellshockParms* parms = BG_GetShellshockParms(0);
  const ShellshockParms saved = *parms;
  parms->screenType = SHELLSHOCK_SCREEN_FLASHED;
  parms->screenFadeTime = 500;
  const struct {
    const char* what;
    int32_t lockState;
    bool blinded;
    float pitch, yaw;
  } cases[] = {
      {"held, blinded", 2, true, 10.0f, 45.0f},
      {"held", 2, false, 10.0f, 45.0f},
      {"forming, blinded: the angles stay", 1, true, 3.0f, -123.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BotBrain* bot = Bot(0, 1, 0.0f, 0.0f);
    const float known[3] = {500.0f, 0.0f, 0.0f};
    Enemy(bot, true, known, 0);  // in sight ahead: the look would go to yaw 0
    bot->ps->viewAngles[0] = 5.0f;
    bot->ps->viewAngles[1] = 90.0f;
    bot->lockState = c.lockState;
    bot->lockAngles[0] = 10.0f;
    bot->lockAngles[1] = 45.0f;
    bot->settings.difficultyValues[BOT_DV_VISION_BLINDED] = 0.5f;
    bot->ps->shellshockIndex = 0;
    BG_ShellshockStartTime(bot->ps) = c.blinded ? kNow : 0;
    BG_ShellshockDuration(bot->ps) = c.blinded ? 4000 : 0;
    float angles[3] = {3.0f, -123.0f, 0.0f};
    SV_BotChooseLook(bot, angles);
    EXPECT_FLOAT_EQ(angles[0], c.pitch);
    EXPECT_FLOAT_EQ(angles[1], c.yaw);
  }
  *parms = saved;
}

TEST_F(BotLookTest, AMissileLookBeatsTheSearchLookButNotTheEnemyInSight) {
  struct Case {
    bool inSight;
    float yaw;
  };
  const Case cases[] = {{true, 0.0f}, {false, 90.0f}};
  for (const Case& c : cases) {
    BotBrain* bot = Bot(0, 1, 0.0f, 0.0f);
    const float known[3] = {500.0f, 0.0f, 0.0f};
    Enemy(bot, c.inSight, known, 0);
    bot->look.lookSearchTime = kNow;
    std::memcpy(bot->look.lookSearchPos, known, sizeof(known));
    bot->lookPoint[0] = 0.0f;
    bot->lookPoint[1] = 500.0f;
    bot->lookPoint[2] = 0.0f;
    bot->lookUntil = kNow + 1000;
    bot->lookPriority = 3;
    EXPECT_NEAR(Yaw(bot), c.yaw, 0.5f) << (c.inSight ? "in sight" : "out of sight");
  }
}

TEST_F(BotLookTest, WithNoRouteAnUnseenEnemyIsLookedAtWhereItTrulyIs) {
  BotBrain* bot = Bot(0, 1, 0.0f, 0.0f);
  const float stale[3] = {0.0f, -500.0f, 0.0f};
  Enemy(bot, false, stale, 5000);
  EXPECT_NEAR(Yaw(bot), 0.0f, 0.5f);
}

TEST_F(BotLookTest, ABotLinkedToAnEntityInUseTakesNeitherTheEnemyNorTheSearch) {
  BotBrain* bot = Bot(0, 1, 0.0f, 0.0f);
  const float known[3] = {500.0f, 0.0f, 0.0f};
  Enemy(bot, true, known, 0);
  TagLink link{};
  link.parent = At(0.0f, 0.0f, 0.0f);
  bot->ent->tagLink = &link;
  EXPECT_EQ(Yaw(bot), -123.0f) << "the angles stay as they were";
  link.parent->inUse = 0;
  EXPECT_NEAR(Yaw(bot), 0.0f, 0.5f) << "a parent no longer in use links nothing";
  bot->ent->tagLink = nullptr;
}

TEST_F(BotLookTest, TheLookAheadSetsARouteLookUnlessAHigherOneRuns) {
  struct Case {
    int32_t runningPriority;
    int32_t runningUntil;
    float arrivalRadius;
    bool taken;
  };
  const Case cases[] = {
      {0, 0, 16.0f, true},
      {1, kNow + 400, 16.0f, false},  // an idle look is running
      {1, kNow - 1, 16.0f, true},
      {0, 0, 200.0f, false},          // a wide arrival
  };
  for (const Case& c : cases) {
    BotBrain* bot = Bot(0, 1, 0.0f, 0.0f);
    // Points are kept last first: start (0, 0), then (100, 0), then the end (100, 200).
    Path& path = bot->path;
    const float pts[3][3] = {{100.0f, 200.0f, 0.0f}, {100.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    for (int i = 0; i < 3; i++) std::memcpy(path.points[i].pos, pts[i], sizeof(pts[i]));
    path.pointCount = 3;
    path.lookaheadIndex = 2;
    path.lookaheadDir[0] = 1.0f;
    bot->moveRadius = c.arrivalRadius;
    bot->lookPriority = c.runningPriority;
    bot->lookUntil = c.runningUntil;
    SV_BotLookAheadOnPath(bot);
    if (!c.taken) {
      EXPECT_EQ(bot->lookUntil, c.runningUntil) << c.runningPriority << " " << c.arrivalRadius;
      EXPECT_EQ(bot->lookPoint[1], 0.0f);
      continue;
    }
    // 150 along the route: past the first leg's 100, 50 up the second, raised by 50.
    EXPECT_EQ(bot->lookPriority, 0);
    EXPECT_EQ(bot->lookUntil, kNow + 500);
    EXPECT_NEAR(bot->lookPoint[0], 100.0f, 0.01f);
    EXPECT_NEAR(bot->lookPoint[1], 50.0f, 0.01f);
    EXPECT_NEAR(bot->lookPoint[2], 50.0f, 0.01f);
  }
}

TEST_F(BotLookTest, AnIdleBotAlternatesAmongTheNodesItSeesAwayFromATeammatesDirection) {
  // Node 4 of a 3 x 3 grid 320 apart links to 1 (-y), 3 (-x), 5 (+x) and 7 (+y).
  GraphData& graph = graphs_.emplace_back(3, 3);
  for (PathNode& n : graph.nodes) {
    n.origin[0] *= 5.0f;
    n.origin[1] *= 5.0f;
  }
  Path_UseData("mp_test", &graph.data);
  for (uint32_t i = 0; i < graph.data.nodeCount; i++) Path_SpawnNode();
  const int savedAgents = G_GetLevel()->maxagents;
  G_GetLevel()->maxagents = AGENT_MAX_AGENTS;
  // A teammate off toward node 5, a spawned agent (entity 18).
  GameEntity* mate = SV_AgentSentientInit();
  ASSERT_NE(mate, nullptr);
  const float mateAt[3] = {700.0f, 320.0f, 0.0f}, angles[3] = {};
  SV_AgentSpawn(mate, mateAt, angles, nullptr, nullptr, AGENT_ENTITY_NONE, false, false);
  mate->sentient->team = 1;
  mate->health = 100;
  mate->s.eType = ET_AGENT;

  BotBrain* bot = Bot(2, 1, 320.0f, 320.0f);
  bot->sentient->nearestNode = Path_NodeFromIndex(4);
  bot->sentient->nearestNodeValid = 1;
  // Facing +y at first, node 7 is seen; each look then turns toward the node chosen last, the
  // one seen longest ago; node 5 lies where the teammate looks.
  struct Step {
    float yaw;
    float x, y;  // the look point chosen
  };
  const Step steps[] = {
      {90.0f, 320.0f, 0.0f},    // node 1
      {270.0f, 0.0f, 320.0f},   // node 3
      {180.0f, 320.0f, 640.0f}, // node 7
      {90.0f, 320.0f, 0.0f},    // node 1 again
  };
  int32_t t = kNow;
  for (const Step& s : steps) {
    SetTime(t);
    bot->ps->viewAngles[1] = s.yaw;
    float out[3] = {};
    ASSERT_TRUE(SV_BotLookIdle(bot, out)) << s.yaw;
    EXPECT_EQ(bot->look.idleLookPos[1], s.y) << s.yaw;
    EXPECT_EQ(bot->look.idleLookPos[2], 40.0f);
    EXPECT_EQ(out[1], s.yaw) << "the current view this frame";
    // Until it runs out the point is published as an idle look.
    SetTime(t + 50);
    ASSERT_TRUE(SV_BotIdleLookPoint(bot));
    EXPECT_EQ(bot->lookPriority, BOT_LOOK_IDLE);
    EXPECT_EQ(bot->lookPoint[0], s.x);
    t = bot->look.idleLookUntil + 1;
  }
  // After walking to another node the candidates are listed again from it.
  bot->sentient->nearestNode = Path_NodeFromIndex(0);
  SetTime(t);
  ASSERT_TRUE(SV_BotIdleLookPoint(bot));
  EXPECT_EQ(bot->look.idleNode, 1);
  EXPECT_EQ(bot->look.idleCount, 2);
  G_GetLevel()->maxagents = savedAgents;
}

}  // namespace
