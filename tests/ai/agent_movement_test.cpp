// Animation-class agents' movement on a started level: the move states and their notifies, the
// traversal start, the motion step's modes (slide, jump), the turn snap, solid tracking and the
// small blending operations. The agents have no model, so animation root motion is zero, and
// they move in "noclip" or "no_gravity" so that the empty world does not drop them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/agent/agent_movement.h"
#include "ai/agent/agent_pool.h"
#include "ai/agent_anim.h"
#include "ai/ai_enthandle.h"
#include "ai/ai_sentient.h"
#include "ai/path/path_nodes.h"
#include "ai/path_graph_fixture.h"
#include "bgame/bg_entity_types.h"
#include "collision/cm_builder.h"
#include "collision/cm_area.h"
#include "collision/sv_world.h"
#include "core/math/math_angles.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_level_local.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "game/script/gsc_callbacks.h"
#include "playerdata/match_rules.h"

using namespace gsc_test;

namespace {

constexpr uint32_t START_JUMP = 0x839c, MELEE = 0x839a;
const char* const kNotifies[] = {"goal_reached",      "bad_path", "path_set",   "waypoint_reached", "traverse_soon",
                                 "stop_soon",         "traverse_complete", "insolid", "notinsolid", "path_dir_change"};

class AgentMovementTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    savedAgents = MatchRules_GetActiveData()->agents;
    MatchRules_GetActiveData()->agents = AGENT_MAX_AGENTS;
    std::string source;
    for (const char* n : kNotifies) source += Listener(n, n, n);
    // A state change that prints the old and the new state's names, then holds its thread until
    // the agent is told "go_on".
    source +=
        "function statechange\n  CreateLocalFromParam oldState\n  CreateLocalFromParam newState\n"
        "  CheckParamsEnd\n  PushLocal oldState\n  CallBuiltin1 print\n  Pop\n  PushLocal newState\n"
        "  CallBuiltin1 print\n  Pop\n  PushString \"go_on\"\n  PushSelf\n  WaitTill\n  PopToFrame\n  End\n";
    Start(source, {"goal_reached", "bad_path", "path_set", "waypoint_reached", "traverse_soon", "stop_soon",
                   "traverse_complete", "insolid", "notinsolid", "path_dir_change", "statechange"});
  }
  void TearDown() override {
    if (usesGraph) Path_ShutdownNodes();
    BuiltinLevelTest::TearDown();
    MatchRules_GetActiveData()->agents = savedAgents;
  }
  // An animated agent at the point on the axis team, its movement block set up, heard by every
  // listener, moving without collision unless the test says otherwise.
  GameEntity* Animated(float x, float y = 0.0f, float z = 0.0f) {
    GameEntity* ent = SV_AgentSentientInit();
    if (!ent) return nullptr;
    const float origin[3] = {x, y, z}, angles[3] = {};
    SV_AgentSpawn(ent, origin, angles, nullptr, nullptr, AGENT_ENTITY_NONE, false, false);
    SV_AgentMakeAnimated(ent);
    // The player-like spawn's first move lifted it off the empty world's ground.
    G_SetEntityOrigin(ent, origin);
    Vec3_Copy(origin, ent->agent->ps.origin);
    Sentient_SetTeam(ent->sentient, 1);
    rec = SV_AgentMoveBlock(ent);
    rec->physicsMode = AGENT_PHYSICS_NOCLIP;
    for (const char* n : kNotifies) Listen(n, ent);
    return ent;
  }
  // A floor whose top is z 0, under the nodes and the agents spawned after it.
  void Floor() {
    floor = std::make_unique<CmMapBuilder>();
    floor->AddBox(-1024, -1024, -16, 1024, 1024, 0);
    ASSERT_TRUE(CmInitOnce());
    CmInstall(floor.get());
    CM_InitAreaTree();
  }
  // A row of four nodes 64 apart along +x.
  void Graph() {
    graph = std::make_unique<GraphData>(4, 1);
    Path_UseData("mp_test", &graph->data);
    for (int i = 0; i < 4; i++) Path_SpawnNode();
    Path_InitZoneNodes();
    usesGraph = true;
  }
  // The path over the points (the destination first), each on the node given (-1 none).
  void Lay(const std::vector<std::vector<float>>& points, const std::vector<int>& nodes) {
    Path* path = &rec->path;
    Path_Clear(path);
    const int n = static_cast<int>(points.size());
    for (int i = 0; i < n; i++) {
      PathPoint& p = path->points[i];
      p = PathPoint{};
      for (int k = 0; k < 3; k++) p.pos[k] = points[static_cast<size_t>(i)][static_cast<size_t>(k)];
      p.nodeNum = nodes[static_cast<size_t>(i)];
    }
    for (int i = 0; i + 1 < n; i++) {
      PathPoint& p = path->points[i];
      const float dx = p.pos[0] - path->points[i + 1].pos[0], dy = p.pos[1] - path->points[i + 1].pos[1];
      p.length = std::sqrt(dx * dx + dy * dy);
      p.dir[0] = p.length > 0.0f ? dx / p.length : 0.0f;
      p.dir[1] = p.length > 0.0f ? dy / p.length : 0.0f;
    }
    path->pointCount = path->origPointCount = static_cast<int8_t>(n);
    path->currSegLength = n >= 2 ? path->points[n - 2].length : 0.0f;
    path->lookaheadIndex = static_cast<int8_t>(n >= 2 ? n - 2 : 0);
    path->lookaheadAmount = PATH_LOOKAHEAD_START;
    path->lookaheadDist = path->currSegLength;
    path->traceMask = AGENT_PATH_CLIP_MASK;
    Vec3_Copy(path->points[0].pos, path->endPos);
  }
  // Advances the level by one 50 ms step and updates the agent; the listeners run after it.
  void Update(GameEntity* ent, int steps = 1) {
    for (int i = 0; i < steps; i++) {
      G_GetLevel()->time += 50;
      SV_AgentUpdateMoveState(ent);
      G_RunDueScriptThreads();
    }
  }
  // How often each notify was heard since the last call.
  int Heard(const std::string& word) {
    int count = 0;
    for (size_t at = 0, end; (end = Printed().find('\n', at)) != std::string::npos; at = end + 1) {
      if (Printed().substr(at, end - at) == word) count++;
    }
    return count;
  }
  void Forget() { Scr_TestLog().printed.clear(); }

  uint8_t savedAgents = 0;
  AgentMoveBlock* rec = nullptr;
  std::unique_ptr<GraphData> graph;
  std::unique_ptr<CmMapBuilder> floor;
  bool usesGraph = false;
};

TEST_F(AgentMovementTest, ASpawnSetsTheMovementDefaultsAndTheFirstUpdateMakesItIdle) {
  GameEntity* ent = Animated(10.0f, 20.0f, 0.0f);
  ASSERT_NE(ent, nullptr);
  EXPECT_EQ(rec->moveState, AGENT_STATE_NONE);
  EXPECT_FLOAT_EQ(rec->goalPos[0], 10.0f) << "the goal starts where the agent stands";
  EXPECT_FLOAT_EQ(rec->goalRadius, 4.0f);
  EXPECT_EQ(rec->traversesoonnotifydist, 100);
  EXPECT_EQ(rec->sharpturnnotifydist, 64);
  EXPECT_EQ(rec->blockerEnt, AGENT_BLOCKER_NONE);
  Update(ent);
  EXPECT_EQ(rec->moveState, AGENT_STATE_IDLE);
  EXPECT_EQ(Heard("goal_reached"), 1) << "standing on its goal";

  // Release at death: the block is no longer in use and the agent is no longer moved.
  SV_AgentKilled(SV_AgentSlotForEntity(ent));
  EXPECT_EQ(SV_AgentMoveBlock(ent), nullptr);
}

// Setting the block up again for a respawn lets go of the entities it names.
TEST_F(AgentMovementTest, ARespawnLetsGoOfTheGoalAndLookTargets) {
  GameEntity* ent = Animated(0.0f);
  ASSERT_NE(ent, nullptr);
  GameEntity* crate = G_Spawn();
  const int freeBefore = EntHandle_FreeNodeCount();
  EntHandle_SetEnt(&rec->goalEnt, crate);
  EntHandle_SetEnt(&rec->looktarget, crate);
  SV_AgentMakeAnimated(ent);
  EXPECT_EQ(EntHandle_FreeNodeCount(), freeBefore);
  EXPECT_EQ(EntHandle_GetEnt(&rec->goalEnt), nullptr);
  // Freeing the crate later touches no handle of the block.
  EntHandle_SetEnt(&rec->goalEnt, ent);
  G_ReleaseEntity(crate);
  EXPECT_EQ(EntHandle_GetEnt(&rec->goalEnt), ent);
}

// An idle agent inside its goal radius hears "goal_reached" on every update and plans nothing;
// one that must plan but finds no start or goal node hears "bad_path" on every update.
TEST_F(AgentMovementTest, IdleAgentsHearGoalReachedOrBadPathOnEveryUpdate) {
  const struct {
    const char* what;
    bool graph;
    float goal[3];
    int goalReached, badPath;
  } cases[] = {
      {"inside the goal radius", false, {10.0f, 0.0f, 0.0f}, 3, 0},
      {"no nodes at all: no start node", false, {400.0f, 0.0f, 0.0f}, 0, 3},
      {"no node near the goal", true, {5000.0f, 0.0f, 0.0f}, 0, 3},
  };
  for (const auto& c : cases) {
    if (c.graph && !usesGraph) Graph();
    GameEntity* ent = Animated(0.0f);
    ASSERT_NE(ent, nullptr) << c.what;
    rec->goalRadius = 16.0f;
    Vec3_Copy(c.goal, rec->goalPos);
    Update(ent);
    Forget();
    Update(ent, 3);
    EXPECT_EQ(Heard("goal_reached"), c.goalReached) << c.what;
    EXPECT_EQ(Heard("bad_path"), c.badPath) << c.what;
    EXPECT_EQ(Heard("path_set"), 0) << c.what;
    EXPECT_FALSE(Path_Exists(&rec->path)) << c.what;
    EXPECT_EQ(rec->moveState, AGENT_STATE_IDLE) << c.what;
    SV_AgentFree(ent);
  }
}

// A goal above the ground is searched for where it stands on the ground: from 18 units above
// it down over 1024 units, with the agent's box.
TEST_F(AgentMovementTest, AFloatingGoalDropsToTheGroundBeforeTheSearch) {
  Floor();
  Graph();
  const struct {
    const char* what;
    float goalZ;
    bool planned;
    float endZ;
  } cases[] = {
      {"300 up: on the floor", 300.0f, true, 0.0f},
      {"1000 up: on the floor", 1000.0f, true, 0.0f},
      {"1100 up: out of reach, no node near it", 1100.0f, false, 0.0f},
  };
  for (const auto& c : cases) {
    GameEntity* ent = Animated(0.0f);
    ASSERT_NE(ent, nullptr) << c.what;
    Update(ent);
    Vec3_Set(rec->goalPos, 192.0f, 0.0f, c.goalZ);
    Forget();
    Update(ent);
    EXPECT_EQ(Heard("path_set"), c.planned ? 1 : 0) << c.what;
    EXPECT_EQ(Heard("bad_path"), c.planned ? 0 : 1) << c.what;
    if (c.planned) {
      float end[3];
      Path_GetEndPosWorld(&rec->path, end);
      EXPECT_NEAR(end[2], c.endZ, 0.5f) << c.what;
    }
    SV_AgentFree(ent);
  }
}

// The turn ahead: from the look-ahead point 50 ahead of the agent to the next point. A turn whose
// direction dot product is exactly 0.866 is told, one above it is not.
TEST_F(AgentMovementTest, APathTurnOfDotExactly0866IsTold) {
  Floor();
  // A direction whose x is exactly 0.866 once normalised.
  float turn[3] = {};
  for (float y = 0.49f; y < 0.51f; y = std::nextafter(y, 1.0f)) {
    float v[3] = {0.866f, y, 0.0f};
    Math_NormalizeVec3(v);
    if (v[0] == 0.866f) {
      Vec3_Copy(v, turn);
      break;
    }
  }
  ASSERT_EQ(turn[0], 0.866f);
  const struct {
    const char* what;
    float dir[2];
    int told;
  } cases[] = {
      {"dot exactly 0.866", {turn[0], turn[1]}, 1},
      {"dot 0.9", {0.9f, 0.43588989f}, 0},
      {"a right angle", {0.0f, 1.0f}, 1},
  };
  for (const auto& c : cases) {
    GameEntity* ent = Animated(0.0f);
    ASSERT_NE(ent, nullptr) << c.what;
    const float look[3] = {50.0f, 0.0f, 0.0f};
    const float at[3] = {look[0] + c.dir[0] * 100.0f, look[1] + c.dir[1] * 100.0f, 0.0f};
    Lay({{at[0] + c.dir[0] * 100.0f, at[1] + c.dir[1] * 100.0f, 0.0f}, {at[0], at[1], 0.0f}, {0.0f, 0.0f, 0.0f}},
        {-1, -1, -1});
    Path* path = &rec->path;
    path->lookaheadIndex = 1;
    Vec3_Copy(look, path->lastGoodLookPos);
    Vec3_Set(path->lookaheadDir, 1.0f, 0.0f, 0.0f);
    path->lookaheadDist = 50.0f;
    rec->lastDirChangeIndex = -1;
    Forget();
    SV_AgentCheckPathDirChange(ent, rec, false);
    G_RunDueScriptThreads();
    EXPECT_EQ(Heard("path_dir_change"), c.told) << c.what;
    EXPECT_EQ(rec->lastDirChangeIndex, c.told ? 1 : -1) << c.what;
    SV_AgentFree(ent);
  }
}

TEST_F(AgentMovementTest, AnIdleAgentPlansOverTheNodesAndMoves) {
  Graph();
  GameEntity* ent = Animated(0.0f);
  ASSERT_NE(ent, nullptr);
  Vec3_Set(rec->goalPos, 192.0f, 0.0f, 0.0f);
  Update(ent);
  EXPECT_EQ(Heard("path_set"), 1);
  EXPECT_TRUE(Path_Exists(&rec->path));
  EXPECT_EQ(rec->moveState, AGENT_STATE_MOVE);
}

// In waypoint mode the path's end counts as reached below a squared distance of 4.
TEST_F(AgentMovementTest, WaypointReachedBelowSquaredDistanceFour) {
  const struct {
    float endX;
    int heard;
  } cases[] = {{1.99f, 1}, {2.0f, 0}, {2.5f, 0}};
  for (const auto& c : cases) {
    GameEntity* ent = Animated(0.0f);
    ASSERT_NE(ent, nullptr);
    Update(ent);
    SV_AgentSetMoveState(ent, AGENT_STATE_MOVE);
    Lay({{c.endX, 0.0f, 0.0f}, {-64.0f, 0.0f, 0.0f}}, {-1, -1});
    rec->lastDirChangeIndex = rec->path.lookaheadIndex;
    rec->moveFlags |= AGENT_MOVE_WAYPOINT;
    Vec3_Set(rec->waypointPos, 0.5f, 0.0f, 0.0f);  // within 1 unit: no re-plan
    Forget();
    Update(ent);
    EXPECT_EQ(Heard("waypoint_reached"), c.heard) << c.endX;
    EXPECT_EQ(Heard("goal_reached"), 0) << "never in waypoint mode, end " << c.endX;
    EXPECT_EQ((rec->moveFlags & AGENT_MOVE_WAYPOINT) == 0, c.heard == 1) << c.endX;
    SV_AgentFree(ent);
  }
}

// Each state change starts the state-change function with the old and the new state's names;
// a traversal waits for that thread to end before it arrives.
TEST_F(AgentMovementTest, TheStateChangeThreadHearsTheNamesAndHoldsATraversal) {
  // The level's scripted-agent handles come from the game type's loading, which this level skips.
  const_cast<GScrLevelHandles*>(GScr_GetLevelHandles())->scriptedAgentA = handles.at("statechange");
  GameEntity* ent = Animated(0.0f);
  ASSERT_NE(ent, nullptr);
  Forget();
  Update(ent);
  EXPECT_NE(Printed().find("none\nidle\n"), std::string::npos) << Printed();
  Lay({{4.0f, 0.0f, 0.0f}, {-64.0f, 0.0f, 0.0f}}, {-1, -1});
  rec->animMode = AGENT_ANIM_ANGLE_DELTA;
  Forget();
  SV_AgentSetMoveState(ent, AGENT_STATE_TRAVERSE);
  rec->animMode = AGENT_ANIM_ANGLE_DELTA;
  EXPECT_NE(Printed().find("idle\ntraverse\n"), std::string::npos) << Printed();
  Update(ent, 2);
  EXPECT_EQ(rec->moveState, AGENT_STATE_TRAVERSE) << "its thread still runs";
  EXPECT_EQ(Heard("goal_reached"), 0);
  Scr_NotifyEntity(ent, SL_GetString("go_on", 0), 0);
  G_RunDueScriptThreads();
  Update(ent);
  EXPECT_EQ(Heard("goal_reached"), 1) << "within 8 units of the path's end";
  EXPECT_EQ(rec->moveState, AGENT_STATE_IDLE);
}

// A traversal begins at point 1 (node 1, x 64) while the agent heads for it: it starts below a
// squared distance of 64, and during a jump only once the jump has landed.
TEST_F(AgentMovementTest, ATraversalPointExactlyEightAwayIsNotReached) {
  Graph();
  const struct {
    const char* what;
    float x;
    bool jump, landed;
    bool starts;
  } cases[] = {
      {"exactly 8 away", 56.0f, false, false, false},
      {"just inside 8", 56.01f, false, false, true},
      {"on it during an unlanded jump", 64.0f, true, false, false},
      {"after landing, however far", 0.0f, true, true, true},
  };
  for (const auto& c : cases) {
    GameEntity* ent = Animated(c.x);
    ASSERT_NE(ent, nullptr);
    Lay({{128.0f, 0.0f, 0.0f}, {64.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}, {2, 1, 0});
    rec->path.traverseIndex = 1;
    rec->path.lookaheadIndex = 1;
    if (c.jump) {
      rec->animMode = AGENT_ANIM_JUMP;
      rec->special.jump.landed = c.landed ? 1 : 0;
    }
    EXPECT_EQ(SV_AgentCheckTraverseStart(ent, &rec->path), c.starts) << c.what;
    EXPECT_EQ(rec->moveState == AGENT_STATE_TRAVERSE, c.starts) << c.what;
    if (c.starts) {
      EXPECT_FLOAT_EQ(ent->currentOrigin[0], 64.0f) << "put on the point: " << c.what;
    }
    SV_AgentFree(ent);
  }
}

// "traverse_soon" comes once per path while closer than the setting to the traversal point; 0
// turns it off.
TEST_F(AgentMovementTest, TraverseSoonOncePerPathAndNeverWithDistanceZero) {
  Graph();
  const struct {
    int16_t dist;
    int heard;
  } cases[] = {{100, 1}, {69, 1}, {68, 0}, {0, 0}};
  for (const auto& c : cases) {
    GameEntity* ent = Animated(60.0f);
    ASSERT_NE(ent, nullptr);
    Update(ent);
    SV_AgentSetMoveState(ent, AGENT_STATE_MOVE);
    Lay({{192.0f, 0.0f, 0.0f}, {128.0f, 0.0f, 0.0f}, {64.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}, {3, 2, 1, 0});
    rec->path.traverseIndex = 1;  // 68 units from the agent
    rec->path.lookaheadIndex = 2;
    rec->lastDirChangeIndex = 2;
    Vec3_Set(rec->goalPos, 192.0f, 0.0f, 0.0f);  // the path ends at the goal: it is kept
    rec->traversesoonnotifydist = c.dist;
    // Standing still: the empty world has no ground for the path's look-ahead to follow.
    rec->animMode = AGENT_ANIM_ANGLE_DELTA;
    Forget();
    Update(ent, 2);
    EXPECT_EQ(Heard("traverse_soon"), c.heard) << c.dist;
    EXPECT_EQ(Heard("path_set"), 0) << "the path was kept: " << c.dist;
    SV_AgentFree(ent);
  }
}

TEST_F(AgentMovementTest, CodeMoveSlideAdvancesThreeUnitsAStepShortenedAtTheLookahead) {
  GameEntity* ent = Animated(0.0f);
  ASSERT_NE(ent, nullptr);
  Update(ent);
  SV_AgentSetMoveState(ent, AGENT_STATE_SCRIPTED);  // no state logic, the motion step still runs
  rec->animMode = AGENT_ANIM_CODE_MOVE_SLIDE;
  rec->moveFlags &= static_cast<uint8_t>(~AGENT_MOVE_AVOID_OTHERS);
  Lay({{7.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}, {-1, -1});
  Update(ent);
  EXPECT_FLOAT_EQ(ent->currentOrigin[0], 3.0f);
  Update(ent);
  EXPECT_FLOAT_EQ(ent->currentOrigin[0], 6.0f);
  Update(ent);
  EXPECT_FLOAT_EQ(ent->currentOrigin[0], 7.0f) << "the last unit to the end of the path";
  EXPECT_FLOAT_EQ(ent->currentOrigin[1], 0.0f);
  EXPECT_FLOAT_EQ(ent->currentOrigin[2], 0.0f);
}

// A jump of 0.5 s from the origin to (200, 0, 50): the arc z = z0 + vz0 e - 453.5147 e², then
// exactly the end point with "traverse_complete" on every later step.
TEST_F(AgentMovementTest, AJumpFollowsItsArcAndLandsExactlyWithTraverseCompleteEveryStep) {
  GameEntity* ent = Animated(0.0f);
  ASSERT_NE(ent, nullptr);
  Update(ent);
  SV_AgentSetMoveState(ent, AGENT_STATE_SCRIPTED);
  const Result r = Call(START_JUMP, ent->s.number, {V(0, 0, 0), V(200, 0, 50), F(400)});
  ASSERT_FALSE(r.raised);
  EXPECT_FLOAT_EQ(r.Float(), 0.5f);
  EXPECT_TRUE(SV_AgentJumpUnfinished(ent));
  const float vz0 = (50.0f + 453.5147f * 0.25f) / 0.5f;
  Forget();
  Update(ent, 5);  // 250 ms into the jump
  const float e = 0.25f;
  EXPECT_NEAR(ent->currentOrigin[0], 100.0f, 1e-3f);
  EXPECT_NEAR(ent->currentOrigin[2], vz0 * e - 453.5147f * e * e, 1e-3f);
  EXPECT_EQ(Heard("traverse_complete"), 0);
  Update(ent, 6);  // 550 ms: past the end
  EXPECT_FLOAT_EQ(ent->currentOrigin[0], 200.0f);
  EXPECT_FLOAT_EQ(ent->currentOrigin[1], 0.0f);
  EXPECT_FLOAT_EQ(ent->currentOrigin[2], 50.0f);
  EXPECT_FALSE(SV_AgentJumpUnfinished(ent));
  EXPECT_EQ(Heard("traverse_complete"), 2) << "steps at 500 and 550 ms";
  Forget();
  Update(ent);
  EXPECT_EQ(Heard("traverse_complete"), 1);
}

// The jump's flight time divides the horizontal distance by the speed: a speed that is not
// positive or points that coincide horizontally are refused before anything changes.
TEST_F(AgentMovementTest, AJumpWithoutPositiveSpeedOrWithCoincidingPointsIsRefused) {
  GameEntity* ent = Animated(0.0f);
  ASSERT_NE(ent, nullptr);
  const struct {
    const char* what;
    std::vector<Arg> args;
  } cases[] = {
      {"speed 0", {V(0, 0, 0), V(100, 0, 0), F(0)}},
      {"negative speed", {V(0, 0, 0), V(100, 0, 0), F(-5)}},
      {"the same point", {V(10, 10, 0), V(10, 10, 0), F(100)}},
      {"straight up", {V(10, 10, 0), V(10, 10, 90), F(100)}},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(Call(START_JUMP, ent->s.number, c.args).raised) << c.what;
    EXPECT_NE(rec->animMode, AGENT_ANIM_JUMP) << c.what;
  }
}

// Melee turns the agent toward its enemy horizontally and moves by the animation, without
// collision unless collide-with-agents is set; a target that cannot become the enemy is refused.
TEST_F(AgentMovementTest, MeleeFacesTheEnemyAndAnEntityThatIsNoEnemyIsRefused) {
  GameEntity* ent = Animated(0.0f);
  ASSERT_NE(ent, nullptr);
  Update(ent);
  GameEntity* enemy = G_Spawn();
  Vec3_Set(enemy->currentOrigin, 0.0f, 100.0f, 40.0f);
  ASSERT_FALSE(Call(MELEE, ent->s.number, {E(enemy)}).raised);
  EXPECT_EQ(rec->moveState, AGENT_STATE_MELEE);
  EXPECT_FLOAT_EQ(rec->desiredAngles[YAW], 90.0f);
  EXPECT_FLOAT_EQ(rec->desiredAngles[PITCH], 0.0f) << "horizontally";
  EXPECT_EQ(rec->animMode, AGENT_ANIM_DELTAS);
  EXPECT_EQ(rec->physicsMode, AGENT_PHYSICS_NOCLIP);

  rec->optionFlags |= AGENT_OPTION_COLLIDE_AGENTS;
  rec->physicsMode = AGENT_PHYSICS_GRAVITY;
  SV_AgentSetMoveState(ent, AGENT_STATE_MELEE);
  EXPECT_EQ(rec->physicsMode, AGENT_PHYSICS_GRAVITY);

  SV_AgentSetMoveState(ent, AGENT_STATE_IDLE);
  Sentient* s = ent->sentient;
  ent->sentient = nullptr;
  EXPECT_TRUE(Call(MELEE, ent->s.number, {E(enemy)}).raised) << "no sentient to hold an enemy";
  ent->sentient = s;
  EXPECT_EQ(rec->moveState, AGENT_STATE_IDLE);
}

// Differences whose squares sum to at most 1 snap onto the desired angles; larger ones turn by
// at most the turn rate.
TEST_F(AgentMovementTest, SmallAngleDifferencesSnapAndLargerOnesTurnByTheRate) {
  GameEntity* ent = Animated(0.0f);
  ASSERT_NE(ent, nullptr);
  const struct {
    float dPitch, dYaw;
    bool snaps;
  } cases[] = {{0.7f, 0.7f, true}, {0.0f, 1.0f, true}, {0.75f, 0.75f, false}, {0.0f, 20.0f, false}};
  for (const auto& c : cases) {
    rec->orientMode = AGENT_ORIENT_LINKED;  // the desired angles stay as set
    rec->turnRate = 0.001f;
    Vec3_Set(ent->currentAngles, 0.0f, 30.0f, 0.0f);
    Vec3_Set(rec->desiredAngles, c.dPitch, 30.0f + c.dYaw, 0.0f);
    const float zero[3] = {}, identity[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    SV_AgentOrient(ent, zero, identity);
    if (c.snaps) {
      EXPECT_EQ(ent->currentAngles[YAW], 30.0f + c.dYaw) << c.dYaw;
      EXPECT_EQ(ent->currentAngles[PITCH], c.dPitch) << c.dPitch;
    } else {
      const float left = Math_AngleDelta(30.0f + c.dYaw, ent->currentAngles[YAW]);
      EXPECT_GT(std::fabs(left), 0.0f) << c.dYaw;
      EXPECT_LT(std::fabs(left), std::fabs(c.dYaw)) << "turned toward it: " << c.dYaw;
    }
    EXPECT_EQ(ent->agent->ps.viewAngles[YAW], ent->currentAngles[YAW]);
  }
}

// An agent that ends a step in solid hears "insolid" once; leaving solid drops its path, makes
// it idle and sends "notinsolid". In noclip neither is tracked.
TEST_F(AgentMovementTest, EnteringAndLeavingSolidIsToldOutsideNoclip) {
  const struct {
    int physics;
    int told;
  } cases[] = {{AGENT_PHYSICS_NO_GRAVITY, 1}, {AGENT_PHYSICS_NOCLIP, 0}};
  for (const auto& c : cases) {
    GameEntity* ent = Animated(0.0f);
    ASSERT_NE(ent, nullptr);
    Update(ent);
    rec->physicsMode = c.physics;
    GameEntity* block = G_Spawn();
    Vec3_Set(block->currentOrigin, 0.0f, 0.0f, 0.0f);
    block->box = {{0.0f, 0.0f, 32.0f}, {64.0f, 64.0f, 64.0f}};
    block->contents = 1;
    SV_LinkEntity(block);
    Forget();
    Update(ent, 2);
    EXPECT_EQ(Heard("insolid"), c.told) << c.physics;
    EXPECT_EQ((rec->moveFlags & AGENT_MOVE_IN_SOLID) != 0, c.told == 1) << c.physics;
    SV_AgentSetMoveState(ent, AGENT_STATE_MOVE);
    Lay({{64.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}, {-1, -1});
    SV_UnlinkEntity(block);
    G_ReleaseEntity(block);
    Update(ent);
    EXPECT_EQ(Heard("notinsolid"), c.told) << c.physics;
    if (c.told) {
      EXPECT_EQ(rec->moveState, AGENT_STATE_IDLE);
      EXPECT_FALSE(Path_Exists(&rec->path));
    }
    SV_AgentFree(ent);
  }
}

// A mover carries a traversing agent only when the traversal lands on a mover too.
TEST_F(AgentMovementTest, AMoverCarriesATraversingAgentOnlyWhenItsLandingIsOnAMover) {
  const struct {
    const char* what;
    bool traversing;
    int landingType;  // the entity under the landing point, 0 none
    uint32_t status;
    bool rides;
  } cases[] = {
      {"not traversing", false, 0, 0, true},
      {"landing on a script mover", true, ET_SCRIPTMOVER, 0, true},
      {"landing on a vehicle", true, ET_VEHICLE, 0, true},
      {"landing on the ground", true, 0, 0, false},
      {"landing on an item", true, ET_ITEM, 0, false},
      {"status bit 0x2000000", true, ET_SCRIPTMOVER, 0x2000000, false},
  };
  for (const auto& c : cases) {
    GameEntity* ent = Animated(0.0f);
    ASSERT_NE(ent, nullptr) << c.what;
    Lay({{200.0f, 0.0f, 0.0f}, {64.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}, {-1, -1, -1});
    rec->path.traverseIndex = 1;
    if (c.traversing) rec->moveState = AGENT_STATE_TRAVERSE;
    ent->agent->ps.statusFlags = c.status;
    GameEntity* under = nullptr;
    if (c.landingType) {
      under = G_Spawn();
      ASSERT_GE(under->s.number, 116) << c.what;
      under->s.eType = static_cast<uint8_t>(c.landingType);
      Vec3_Set(under->currentOrigin, 200.0f, 0.0f, -16.0f);
      under->box = {{0.0f, 0.0f, 0.0f}, {32.0f, 32.0f, 16.0f}};
      under->contents = 1;
      SV_LinkEntity(under);
    }
    EXPECT_EQ(SV_AgentMayRideMover(ent), c.rides) << c.what;
    if (under) {
      SV_UnlinkEntity(under);
      G_ReleaseEntity(under);
    }
    SV_AgentFree(ent);
  }
}

TEST(AgentMotionMath, ABoundedStepLeavesCorrectionsOfOneUnitOrLess) {
  const struct {
    float correction[3];
    float maxStep;
    float moved[3];
    float left[3];
  } cases[] = {
      {{1.0f, 0.0f, 0.0f}, 1.0f, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},  // exactly 1: kept
      {{0.6f, 0.6f, 0.0f}, 1.0f, {0.0f, 0.0f, 0.0f}, {0.6f, 0.6f, 0.0f}},  // under 1
      {{3.0f, 0.0f, 4.0f}, 1.0f, {0.6f, 0.0f, 0.8f}, {2.4f, 0.0f, 3.2f}},  // a unit of 5
      {{3.0f, 0.0f, 4.0f}, 6.0f, {3.0f, 0.0f, 4.0f}, {0.0f, 0.0f, 0.0f}},  // all of it
  };
  for (const auto& c : cases) {
    float p[3] = {};
    float corr[3] = {c.correction[0], c.correction[1], c.correction[2]};
    Vec3_ApplyBoundedStep(p, corr, c.maxStep);
    for (int i = 0; i < 3; i++) {
      EXPECT_NEAR(p[i], c.moved[i], 1e-6f) << i;
      EXPECT_NEAR(corr[i], c.left[i], 1e-6f) << i;
    }
  }
}

// The blend turns by at most the limit (half the rotation angle between the quaternions).
TEST(AgentMotionMath, QuaternionTurnIsBoundedByTheLimit) {
  float from[4], to[4];
  Math_AnglesToQuat(std::vector<float>{0.0f, 0.0f, 0.0f}.data(), from);
  Math_AnglesToQuat(std::vector<float>{0.0f, 90.0f, 0.0f}.data(), to);
  const struct {
    float limit;
    float yaw;
  } cases[] = {{0.1f, 2.0f * 0.1f * MATH_RAD2DEG}, {1.0f, 90.0f}, {0.7853982f, 90.0f}};
  for (const auto& c : cases) {
    float out[4], angles[3];
    Quat_TurnToward(from, to, c.limit, out);
    Quat_ToAngles(out, angles);
    EXPECT_NEAR(angles[YAW], c.yaw, 1e-2f) << c.limit;
  }
  // The far way round is the near way: -q is the same turn.
  float neg[4] = {-to[0], -to[1], -to[2], -to[3]}, out[4], angles[3];
  Quat_TurnToward(from, neg, 0.1f, out);
  Quat_ToAngles(out, angles);
  EXPECT_NEAR(angles[YAW], 2.0f * 0.1f * MATH_RAD2DEG, 1e-2f);
}

TEST(AgentMotionMath, TheMotionHistoryDecaysOlderSlots) {
  AgentMoveBlock rec{};
  const float east[3] = {1.0f, 0.0f, 0.0f};
  for (int i = 0; i < 3; i++) SV_AgentAddMotionHistory(&rec, east);
  float sum[3];
  SV_AgentSumMotionHistory(&rec, sum);
  EXPECT_GT(sum[0], 1.0f);
  EXPECT_EQ(sum[1], 0.0f);
  EXPECT_EQ(rec.motionHistoryIndex, 3);
  // A turn to the north outweighs nothing older once the history is full of it.
  const float north[3] = {0.0f, 1.0f, 0.0f};
  for (int i = 0; i < 20; i++) SV_AgentAddMotionHistory(&rec, north);
  SV_AgentSumMotionHistory(&rec, sum);
  EXPECT_NEAR(sum[0], 0.0f, 1e-3f);
  EXPECT_GT(sum[1], 1.0f);
}

}  // namespace
