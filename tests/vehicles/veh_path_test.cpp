// Vehicle path nodes from the map's entity text: the chains that linking leaves, the values it
// fills in, its refusals, and path positions that walk the chains and tell the nodes they pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "database/db_registry.h"
#include "game/g_level_local.h"
#include "game/g_model_fixture.h"
#include "core/math/math_angles.h"
#include "game/g_entity.h"
#include "game/g_spawn.h"
#include "game/g_script_level_fixture.h"
#include "script/scr_class.h"
#include "support/expect_error.h"
#include "vehicles/veh_path.h"
#include "vehicles/veh_record.h"

namespace {

struct NodeText {
  const char* classname;
  const char* name;
  const char* target;  // null none
  const char* origin;
  const char* extra;   // further key lines
};

std::string Block(const NodeText& n) {
  std::string s = std::string("{\nkey \"classname\" \"") + n.classname + "\"\n";
  if (n.name) s += std::string("key \"targetname\" \"") + n.name + "\"\n";
  if (n.target) s += std::string("key \"target\" \"") + n.target + "\"\n";
  s += std::string("key \"origin\" \"") + n.origin + "\"\n";
  if (n.extra) s += n.extra;
  return s + "}\n";
}

class VehPathTest : public ScriptLevelTest {
 protected:
  void SetUp() override {
    ScriptLevelTest::SetUp();
    // Every level caches the default vehicle.
    RegisterChainModel("defaultvehicle", {"tag_origin"});
    VehicleDef def = {};
    def.name = KeepName("defaultvehicle");
    def.steerGraphIndex = -1;
    XAssetHeader header = &def;
    DB_AddXAsset(ASSET_TYPE_VEHICLE, &header);
  }
  void Map(std::initializer_list<NodeText> nodes) {
    text = kWorld;
    for (const NodeText& n : nodes) text += Block(n);
    Use(text);
  }
  void Use(const std::string& entityText) {
    text = entityText;
    ents.entityString = text.c_str();
    ents.length = static_cast<uint32_t>(text.size() + 1);
  }
  void Start(const std::string& source = kNone, std::initializer_list<const char*> functions = {"none"}) {
    StartWith(source, functions);
  }
  static int Find(const char* name) {
    for (int i = 0; i < VEH_GetPathNodeCount(); i++) {
      const VehicleNode* n = VEH_GetPathNode(i);
      if (n->targetname && std::string(SL_ConvertToString(n->targetname)) == name) return i;
    }
    return -1;
  }
  static const VehicleNode& N(const char* name) { return *VEH_GetPathNode(Find(name)); }
  // A thread on the node that prints its word at every "trigger".
  void ListenOnNode(const char* function, const char* name) {
    Scr_AddEntityNum(static_cast<uint32_t>(Find(name)), CLASS_NUM_VEHICLENODE);
    Scr_ExecThread(handles.at(function), 1);
    Scr_ClearOutParams();
  }
  static constexpr const char* kNone = "function none\n  CheckParamsEnd\n  End\n";
  std::string text;
};

TEST_F(VehPathTest, LinkingCutsNotifyNodesOutAndEndsChainsAtMissingOrOwnTargets) {
  Map({
      {"info_vehicle_node", "a", "n1", "0 0 0", "key \"speed\" \"10\"\n"},
      {"info_vehicle_node_notify", "n1", "n2", "50 0 0", nullptr},
      {"info_vehicle_node_notify", "n2", "b", "60 0 0", nullptr},
      {"info_vehicle_node", "b", "c", "100 0 0", nullptr},
      {"info_vehicle_node", "c", "nowhere", "100 100 0", nullptr},
      {"info_vehicle_node", "self", "self", "0 500 0", nullptr},
  });
  Start();
  EXPECT_EQ(VEH_GetPathNodeCount(), 6);
  const VehicleNode& a = N("a");
  EXPECT_EQ(a.nextIdx, Find("b"));
  EXPECT_EQ(a.notifyIdx, Find("n1"));  // only the first of two notify nodes in a row
  EXPECT_EQ(N("b").prevIdx, Find("a"));
  EXPECT_FLOAT_EQ(a.length, 100.0f);
  EXPECT_FLOAT_EQ(a.dir[0], 1.0f);
  EXPECT_FLOAT_EQ(a.speed, 176.0f);
  EXPECT_EQ(N("b").nextIdx, Find("c"));
  EXPECT_FLOAT_EQ(N("b").angles[1], 90.0f);
  // "nowhere" names no node; a node that targets itself has no next node either.
  EXPECT_EQ(N("c").nextIdx, -1);
  EXPECT_EQ(N("self").nextIdx, -1);
  EXPECT_EQ(N("self").prevIdx, -1);
  EXPECT_FLOAT_EQ(N("c").length, 0.0f);
  EXPECT_EQ(N("n1").flags, VNF_NOTIFY);
  EXPECT_FLOAT_EQ(N("n1").angles[1], 0.0f);
}

TEST_F(VehPathTest, LinkingFillsInSpeedsLookAheadsAndRotateAngles) {
  Map({
      // Numbered in chain order and without speeds: the first resolves to 0 and so ends there.
      {"info_vehicle_node", "p0", "p1", "0 0 0", nullptr},
      {"info_vehicle_node", "p1", "p2", "100 0 0", nullptr},
      {"info_vehicle_node", "p2", nullptr, "200 0 0", nullptr},
      // 10 mph, then nothing, then 30 mph: the middle one is blended by distance.
      {"info_vehicle_node", "s0", "s1", "0 1000 0", "key \"speed\" \"10\"\nkey \"lookahead\" \"2\"\n"},
      {"info_vehicle_node", "s1", "s2", "100 1000 0", nullptr},
      {"info_vehicle_node", "s2", "s3", "400 1000 0", "key \"speed\" \"30\"\n"},
      {"info_vehicle_node", "s3", nullptr, "500 1000 0", "key \"speed\" \"0\"\n"},
  });
  Start();
  EXPECT_EQ(N("p0").nextIdx, -1);
  EXPECT_FLOAT_EQ(N("p0").speed, 1.0f);
  // The path ends at p0: the point ahead of it is p0 itself, not on along the cut segment.
  VehiclePathPos pos;
  VEH_PathPosInit(&pos);
  ASSERT_TRUE(VEH_PathPosStartAtNode(&pos, Find("p0")));
  VEH_PathPosSetLookPoint(&pos, 50.0f, false);
  EXPECT_FLOAT_EQ(pos.lookPoint[0], 0.0f);
  VEH_PathPosClearCopies(&pos);
  EXPECT_EQ(N("p1").nextIdx, Find("p2"));
  EXPECT_FLOAT_EQ(N("p1").speed, 1.0f);
  EXPECT_FLOAT_EQ(N("p1").lookahead, 1.0f);
  EXPECT_FLOAT_EQ(N("s1").speed, 176.0f + (528.0f - 176.0f) * 100.0f / 400.0f);
  EXPECT_FLOAT_EQ(N("s1").lookahead, 2.0f);
  // Speed 0 ends the path, and the end node reads speed 1.
  EXPECT_EQ(N("s3").nextIdx, -1);
  EXPECT_FLOAT_EQ(N("s3").speed, 1.0f);
  EXPECT_EQ(N("s2").nextIdx, Find("s3"));
}

TEST_F(VehPathTest, ARotateNodeWithoutAnglesBlendsTheNearestGivenOnesByDistance) {
  // r0 heads for r1 at yaw 10 over 100 units; r2 at yaw 350 lies 300 units beyond r1.
  const float y10 = 100.0f * std::cos(10.0f * 3.14159265f / 180.0f), x10 = 100.0f * std::sin(10.0f * 3.14159265f / 180.0f);
  const std::string r1 = std::to_string(y10) + " " + std::to_string(x10) + " 0";
  const float c = std::cos(-10.0f * 3.14159265f / 180.0f), s = std::sin(-10.0f * 3.14159265f / 180.0f);
  const std::string r2 = std::to_string(y10 + 300.0f * c) + " " + std::to_string(x10 + 300.0f * s) + " 0";
  const std::string r3 = std::to_string(y10 + 400.0f * c) + " " + std::to_string(x10 + 400.0f * s) + " 0";
  Map({
      {"info_vehicle_node", "r0", "r1", "0 0 0", "key \"speed\" \"5\"\n"},
      {"info_vehicle_node_rotate", "r1", "r2", r1.c_str(), nullptr},
      {"info_vehicle_node", "r2", "r3", r2.c_str(), nullptr},
      {"info_vehicle_node", "r3", nullptr, r3.c_str(), nullptr},
  });
  Start();
  EXPECT_NEAR(N("r0").angles[1], 10.0f, 0.01f);
  EXPECT_NEAR(N("r2").angles[1], -10.0f, 0.01f);
  EXPECT_NEAR(N("r1").angles[1], 5.0f, 0.01f);
  EXPECT_EQ(N("r1").flags, VNF_ROTATE);
}

// A level restored from the host-migration archive spawns its nodes from the map again: the
// vehicles' positions in the archive name them by index.
TEST_F(VehPathTest, TheRestoredLevelsNodesAreTheMapsAgainInTheirOrder) {
  Map({
      {"info_vehicle_node", "a", "n", "0 0 0", "key \"speed\" \"10\"\n"},
      {"info_vehicle_node_notify", "n", "b", "50 0 0", nullptr},
      {"info_vehicle_node", "b", nullptr, "100 0 0", nullptr},
  });
  Start();
  VEH_ClearPathNodes();
  ASSERT_EQ(VEH_GetPathNodeCount(), 0);
  G_SpawnPathNodes();
  ASSERT_EQ(VEH_GetPathNodeCount(), 3);
  EXPECT_EQ(Find("a"), 0);
  EXPECT_EQ(N("a").nextIdx, Find("b"));
  EXPECT_EQ(N("a").notifyIdx, Find("n"));
  EXPECT_FLOAT_EQ(N("a").speed, 176.0f);
}

TEST_F(VehPathTest, RefusedNodesStopTheLevelWithTheirTexts) {
  std::string many = kWorld;
  for (int i = 0; i <= VEH_MAX_PATH_NODES; i++) {
    many += "{\nkey \"classname\" \"info_vehicle_node\"\nkey \"targetname\" \"n" + std::to_string(i) + "\"\n}\n";
  }
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {many, "ERROR: Hit max vehicle path node count [4000]"},
      {std::string(kWorld) + "{\nkey \"classname\" \"info_vehicle_node\"\nkey \"origin\" \"1 2 3\"\n}\n",
       "ERROR: Vehicle path node( 1.000000, 2.000000, 3.000000 ) found with no name"},
  };
  RegisterMantleAnims();
  Load(std::string("file t\n") + kNone, {{HITLOC_TABLE_FILE, ContentHitLocationTable()},
                                          {BULLET_PEN_TABLE_FILE, ContentInfoFile("bullet_penetration_mp")}});
  Scr_EndLoadScripts();
  loading_ = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    Use(c.text);
    G_SetGameTypeScriptLoading(false);
    Q7_EXPECT_COM_ERROR(G_InitLevel(1000, 1, false, true, false), 1, c.error);
    G_ShutdownLevel(false);
  }
}

// A straight chain a (0) -> notify n (at 50) -> b (100) -> c (200), 20 mph with a 0.1 s look-ahead.
class VehPathWalkTest : public VehPathTest {
 protected:
  void SetUp() override {
    VehPathTest::SetUp();
    Map({
        {"info_vehicle_node", "a", "n", "0 0 0", "key \"speed\" \"20\"\nkey \"lookahead\" \"0.1\"\n"},
        {"info_vehicle_node_notify", "n", "b", "50 30 0", nullptr},
        {"info_vehicle_node", "b", "c", "100 0 0", nullptr},
        {"info_vehicle_node", "c", nullptr, "200 0 0", nullptr},
    });
    Start(Listener("hears", "trigger", "t") + kNone, {"hears", "none"});
    VEH_PathPosInit(&pos);
  }
  void TearDown() override {
    VEH_PathPosClearCopies(&pos);
    VehPathTest::TearDown();
  }
  VehiclePathPos pos;
};

TEST_F(VehPathWalkTest, AdvancingMovesAlongTheChainAndStopsAtItsEnd) {
  EXPECT_FALSE(VEH_PathPosStartAtNode(&pos, Find("n")));  // a notify node is no start
  EXPECT_EQ(pos.nodeIdx, -1);
  ASSERT_TRUE(VEH_PathPosStartAtNode(&pos, Find("a")));
  float last = 0.0f;
  int steps = 0;
  while (!VEH_PathPosAtEnd(&pos) && steps < 100) {
    VEH_PathPosAdvance(&pos, false);
    steps++;
    EXPECT_NEAR(pos.origin[1], 0.0f, 1e-3f);
    EXPECT_GE(pos.origin[0], last);
    last = pos.origin[0];
  }
  // 352 units/s is 17.6 units a step: 200 units take about 12 steps.
  EXPECT_TRUE(VEH_PathPosAtEnd(&pos));
  EXPECT_LT(steps, 20);
  EXPECT_EQ(pos.nodeIdx, Find("c"));
  EXPECT_NEAR(pos.origin[0], 200.0f, 17.6f);
  EXPECT_FLOAT_EQ(pos.speed, 352.0f);
  // At the end a further step changes nothing, and the point ahead is the end node itself (not
  // a point on past it along the last segment's line).
  const float x = pos.origin[0];
  VEH_PathPosAdvance(&pos, false);
  EXPECT_EQ(pos.origin[0], x);
  VEH_PathPosSetLookPoint(&pos, 50.0f, false);
  EXPECT_FLOAT_EQ(pos.lookPoint[0], 200.0f);
}

TEST_F(VehPathWalkTest, ProjectingFindsTheSegmentAndItsFraction) {
  ASSERT_TRUE(VEH_PathPosStartAtNode(&pos, Find("a")));
  const struct {
    float x;
    const char* node;
    float frac;
    bool end;
  } cases[] = {
      {25.0f, "a", 0.25f, false}, {150.0f, "b", 0.5f, false}, {-10.0f, "a", 0.0f, false}, {250.0f, "c", 0.0f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    ASSERT_TRUE(VEH_PathPosStartAtNode(&pos, Find("a")));
    const float point[3] = {c.x, 7.0f, 0.0f}, angles[3] = {0, 0, 0};
    VEH_PathPosProject(&pos, point, angles, false);
    EXPECT_EQ(pos.nodeIdx, Find(c.node));
    EXPECT_FLOAT_EQ(pos.frac, c.frac);
    EXPECT_EQ(VEH_PathPosAtEnd(&pos), c.end);
  }
  // Backward from c the same point lands on the same segment.
  ASSERT_TRUE(VEH_PathPosStartAtNode(&pos, Find("c")));
  const float point[3] = {25.0f, 0.0f, 0.0f}, angles[3] = {0, 0, 0};
  VEH_PathPosProject(&pos, point, angles, true);
  EXPECT_EQ(pos.nodeIdx, Find("a"));
  EXPECT_FLOAT_EQ(pos.frac, 0.25f);
}

TEST_F(VehPathWalkTest, PassingANotifyNodesProjectionTriggersItOnce) {
  ListenOnNode("hears", "n");
  ListenOnNode("hears", "b");
  ASSERT_TRUE(VEH_PathPosStartAtNode(&pos, Find("a")));
  for (int step = 0; step < 20 && !VEH_PathPosAtEnd(&pos); step++) {
    const size_t before = Printed().size();
    VehiclePathPos old = pos;
    VEH_PathPosAdvance(&pos, false);
    const bool passedB = VEH_PathPosTriggerNodes(&old, &pos, 1, Find("b"), false, false);
    G_RunDueScriptThreads();
    // Leaving a segment passes b: from a's into b's, and from b's into c's.
    EXPECT_EQ(passedB, old.nodeIdx != pos.nodeIdx) << step;
    // n's projection lies at x = 50: it fires in the step that crosses it; b in the step that
    // leaves a's segment.
    const bool crossedN = old.origin[0] < 50.0f && pos.origin[0] >= 50.0f;
    const bool enteredB = old.nodeIdx == Find("a") && pos.nodeIdx != Find("a");
    EXPECT_EQ(Printed().size() - before, 2u * (crossedN + enteredB)) << step;
  }
  // Once for n, once for b (reached by the step that leaves a's segment).
  EXPECT_EQ(Printed(), "t\nt\n");
  // Silent passes tell the wait node but send nothing.
  ASSERT_TRUE(VEH_PathPosStartAtNode(&pos, Find("a")));
  VehiclePathPos old = pos;
  const float point[3] = {150.0f, 0.0f, 0.0f}, angles[3] = {0, 0, 0};
  VEH_PathPosProject(&pos, point, angles, false);
  EXPECT_TRUE(VEH_PathPosTriggerNodes(&old, &pos, 1, Find("b"), true, false));
  G_RunDueScriptThreads();
  EXPECT_EQ(Printed(), "t\nt\n");
}

TEST_F(VehPathTest, AChainWhoseNodesCoincideStopsAfterOneLapPerStep) {
  Map({
      {"info_vehicle_node", "l0", "l1", "10 10 0", "key \"speed\" \"10\"\n"},
      {"info_vehicle_node", "l1", "l2", "10 10 0", nullptr},
      {"info_vehicle_node", "l2", "l0", "10 10 0", nullptr},
      // A loop whose nodes lie apart, for the reverse walk's and look-ahead's limits.
      {"info_vehicle_node", "m0", "m1", "0 500 0", "key \"speed\" \"10\"\nkey \"lookahead\" \"0.1\"\n"},
      {"info_vehicle_node", "m1", "m2", "100 500 0", nullptr},
      {"info_vehicle_node", "m2", "m0", "100 600 0", nullptr},
  });
  Start();
  VehiclePathPos pos;
  VEH_PathPosInit(&pos);
  ASSERT_TRUE(VEH_PathPosStartAtNode(&pos, Find("l0")));
  VEH_PathPosAdvance(&pos, false);
  EXPECT_TRUE(VEH_PathPosAtEnd(&pos));  // the point ahead is the position itself
  for (bool reverse : {false, true}) {
    ASSERT_TRUE(VEH_PathPosStartAtNode(&pos, Find("m0")));
    for (int i = 0; i < 5; i++) {
      VEH_PathPosAdvance(&pos, reverse);
      const VehicleNode& n = *VEH_GetPathNode(pos.nodeIdx);
      float on[3];
      for (int k = 0; k < 3; k++) on[k] = n.origin[k] + n.dir[k] * n.length * pos.frac;
      // Corners are cut by no more than the look-ahead's reach.
      EXPECT_LT(std::hypot(on[0] - pos.origin[0], on[1] - pos.origin[1]), 17.6f) << reverse << " " << i;
    }
    VehiclePathPos old = pos;
    const float far[3] = {5000.0f, 5000.0f, 0.0f}, angles[3] = {0, 0, 0};
    VEH_PathPosProject(&pos, far, angles, reverse);
    VEH_PathPosTriggerNodes(&old, &pos, 1, -1, true, reverse);
  }
  VEH_PathPosClearCopies(&pos);
}

TEST_F(VehPathTest, AJoinedSegmentIsThisVehiclesAloneAndOnlyDuringItsOperations) {
  Map({
      {"info_vehicle_node", "a", "b", "0 0 0", "key \"speed\" \"20\"\nkey \"lookahead\" \"0.1\"\n"},
      {"info_vehicle_node", "b", nullptr, "100 0 0", nullptr},
      {"info_vehicle_node", "side", nullptr, "0 100 0", nullptr},
  });
  Start();
  VehiclePathPos pos;
  VEH_PathPosInit(&pos);
  ASSERT_TRUE(VEH_PathPosStartAtNode(&pos, Find("a")));
  VEH_PathPosJoin(&pos, Find("a"), Find("side"));
  for (int i = 0; i < 3; i++) VEH_PathPosAdvance(&pos, false);
  EXPECT_NEAR(pos.origin[0], 0.0f, 1e-3f);
  EXPECT_GT(pos.origin[1], 30.0f);
  // The map's chain is as it was for everybody else.
  EXPECT_EQ(N("a").nextIdx, Find("b"));
  EXPECT_FLOAT_EQ(N("a").dir[0], 1.0f);
  VEH_PathPosClearCopies(&pos);
}

TEST(VehStepTowardsTest, StepsByTheRateAndLandsOnTheTarget) {
  const struct {
    float value, target, rate, dt, want;
  } cases[] = {
      {0.0f, 10.0f, 20.0f, 0.05f, 1.0f},
      {10.0f, 0.0f, 20.0f, 0.05f, 9.0f},
      {9.5f, 10.0f, 20.0f, 0.05f, 10.0f},
      {5.0f, 5.0f, 0.0f, 0.05f, 5.0f},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(VEH_StepTowards(c.value, c.target, c.rate, c.dt), c.want);
}

}  // namespace

// A vehicle on a straight chain a (0) -> b (100) -> c (200) -> d (300), 10 mph with a 0.1 s
// look-ahead, moved by the path movement of drive state 1.
class VehPathMoveTest : public VehPathTest {
 protected:
  void SetUp() override {
    VehPathTest::SetUp();
    Map({
        {"info_vehicle_node", "a", "b", "0 0 0", "key \"speed\" \"10\"\nkey \"lookahead\" \"0.1\"\n"},
        {"info_vehicle_node", "b", "c", "100 0 0", nullptr},
        {"info_vehicle_node", "c", "d", "200 0 0", nullptr},
        {"info_vehicle_node", "d", nullptr, "300 0 0", nullptr},
    });
    Start(Listener("speed", "reached_wait_speed", "s") + Listener("turned", "rotatedone", "r") +
              Listener("ended", "reached_end_node", "e") + kNone,
          {"speed", "turned", "ended", "none"});
    ent = G_Spawn();
    for (const char* f : {"speed", "turned", "ended"}) Listen(f, ent);
    keptDef = g_vehicleDefs[1];
    def = {};
    def.type = VEH_TYPE_PATH_ONLY;
    def.maxYawRate = 45.0f;
    g_vehicleDefs[1] = &def;
    v = &g_vehicles[0];
    *v = {};
    v->ent = ent;
    v->defIndex = 1;
    v->driveState = VEH_DRIVE_PATH;
    v->waitNode = -1;
    v->waitSpeed = -1.0f;
    VEH_PathPosInit(&v->pathPos);
    ASSERT_TRUE(VEH_PathPosStartAtNode(&v->pathPos, Find("a")));
  }
  void TearDown() override {
    VEH_PathPosClearCopies(&v->pathPos);
    *v = {};
    g_vehicleDefs[1] = keptDef;
    VehPathTest::TearDown();
  }
  // One server step as the vehicle think leaves it.
  void Step() {
    for (int k = 0; k < 3; k++) {
      v->prevOrigin[k] = v->origin[k];
      v->prevAngles[k] = v->angles[k];
    }
    VEH_PathMoveThink(v);
    G_RunDueScriptThreads();
  }
  GameEntity* ent = nullptr;
  Vehicle* v = nullptr;
  VehicleDef def;
  const VehicleDef* keptDef = nullptr;
};

TEST_F(VehPathMoveTest, TwiceThePathSpeedTakesTwoWholeStepsAndSpeedZeroNone) {
  VehiclePathPos ref = v->pathPos;
  v->speedChange = 1;
  v->targetSpeed = 2.0f * 176.0f;
  v->speedAccel = 1e6f;
  Step();
  VEH_PathPosAdvance(&ref, false);
  VEH_PathPosAdvance(&ref, false);
  EXPECT_FLOAT_EQ(v->pathStepFrac, 0.0f);
  EXPECT_FLOAT_EQ(v->pathPos.origin[0], ref.origin[0]);
  EXPECT_FLOAT_EQ(v->origin[0], ref.origin[0]);
  EXPECT_NEAR(v->origin[0], 2.0f * 176.0f * 0.05f, 1e-3f);
  // Where the path's own speed is 0 no speed change moves the vehicle.
  v->pathPos.speed = 0.0f;
  const float x = v->origin[0];
  for (int i = 0; i < 3; i++) Step();
  EXPECT_FLOAT_EQ(v->pathStepFrac, 0.0f);
  EXPECT_FLOAT_EQ(v->origin[0], x);
}

TEST_F(VehPathMoveTest, AScriptSpeedFarAboveThePathsHoldsNoServerStep) {
  v->speedChange = 1;
  v->targetSpeed = 1e30f;
  v->speedAccel = 1e30f;
  Step();
  EXPECT_LT(v->pathStepFrac, 1.0f);
  EXPECT_TRUE(VEH_PathPosAtEnd(&v->pathPos));
}

TEST_F(VehPathMoveTest, AWaitSpeedLandedOnExactlyIsReported) {
  v->speedChange = 1;
  v->targetSpeed = 100.0f;
  v->speedAccel = 1000.0f;  // 50 a step
  v->waitSpeed = 100.0f;
  Step();
  EXPECT_FLOAT_EQ(v->pathSpeed, 50.0f);
  EXPECT_EQ(Printed(), "");
  Step();
  EXPECT_FLOAT_EQ(v->pathSpeed, 100.0f);
  EXPECT_EQ(Printed(), "s\n");
  // A fraction of the path speed moves the vehicle between path steps.
  EXPECT_GT(v->origin[0], 0.0f);
  EXPECT_LT(v->origin[0], 176.0f * 0.05f);
}

TEST_F(VehPathMoveTest, TheEndOfThePathStopsTheVehicleAndIsReported) {
  for (int i = 0; i < 60 && !VEH_PathPosAtEnd(&v->pathPos); i++) Step();
  ASSERT_TRUE(VEH_PathPosAtEnd(&v->pathPos));
  EXPECT_FLOAT_EQ(v->pathSpeed, 0.0f);
  EXPECT_NEAR(v->origin[0], 300.0f, 176.0f * 0.05f);
  EXPECT_EQ(Printed(), "e\n");
}

TEST_F(VehPathMoveTest, AGoalYawIsReachedExactlyAndReportedOnce) {
  def.type = VEH_TYPE_TANK;
  for (float accel : {0.0f, 90.0f}) {
    SCOPED_TRACE(accel);
    ASSERT_TRUE(VEH_PathPosStartAtNode(&v->pathPos, Find("a")));
    v->angles[YAW] = 0.0f;
    v->angVel[YAW] = 0.0f;
    v->goalYawActive = 1;
    v->goalYaw = 90.0f;
    v->goalYawAccel = accel;
    const size_t before = Printed().size();
    for (int i = 0; i < 200 && v->goalYawActive; i++) Step();
    EXPECT_EQ(v->goalYawActive, 0u);
    EXPECT_NEAR(v->angles[YAW], 90.0f, 1e-3f);
    // The path's own angles take over again; the goal is not reported a second time.
    for (int i = 0; i < 20; i++) Step();
    const std::string heard = Printed().substr(before);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), 'r'), 1);
  }
}
