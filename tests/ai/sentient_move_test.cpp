// The sentient movement helpers on a started (empty) level: the blocker ahead in a sentient's
// corridor, a side step with no ground to step on, the near-enough tests, the move-goal rules
// and where an aim point lands on a vehicle's box.

#include <gtest/gtest.h>

#include <cmath>

#include "ai/ai_sentient_move.h"
#include "ai/bot/bot_brain.h"
#include "ai_fixture.h"

namespace {

// Places boxes by hand in fixed entity slots around one sentient at the origin and checks the
// movement helpers at the edges of their limits. SetUp puts that sentient in slot 20; each test
// adds others through Slot, which resets the slot it is given, and then changes health, type,
// velocity or box as needed. Slot numbers matter, since they decide between blockers equally far
// away.
class SentientMoveTest : public SentientLevelTest {
 protected:
  // The base class goes first because Slot writes into the entities of the started level.
  void SetUp() override {
    SentientLevelTest::SetUp();
    GameEntity* ent = Slot(20, 0, 0);
    me = Sentient_(ent, 1, SENTIENT_KIND_PLAYER);
  }
  // An entity in a client or agent slot, 30 units wide.
  GameEntity* Slot(int n, float x, float y, float z = 0.0f) {
    GameEntity* ent = &G_GetEntities()[n];
    G_InitEntity(ent);
    ent->health = 100;
    ent->currentOrigin[0] = x;
    ent->currentOrigin[1] = y;
    ent->currentOrigin[2] = z;
    ent->box.half[0] = ent->box.half[1] = 15.0f;
    ent->box.half[2] = 36.0f;
    return ent;
  }
  Sentient* me = nullptr;
};

// The distance is measured along the normalised direction and includes its end, so 200 blocks and
// 200.5 does not. Sideways the limit is 33, also included; behind, it lies between 9.5 and 10.5.
TEST_F(SentientMoveTest, TheBlockerIsTheNearestEntityAheadInTheCorridor) {
  const float dir[2] = {2.0f, 0.0f};  // not unit: the test normalises it
  // The corridor: 15 + 15 + 3 either side of the line.
  const struct {
    const char* what;
    float x, y, z;
    bool blocks;
  } cases[] = {
      {"exactly the distance ahead", 200, 0, 0, true},
      {"beyond it", 200.5f, 0, 0, false},
      {"10.5 behind", -10.5f, 0, 0, false},
      {"9.5 behind", -9.5f, 0, 0, true},
      {"36.5 higher", 100, 0, 36.5f, false},
      {"36 higher", 100, 0, 36, true},
      {"at the corridor's edge", 100, 33, 0, true},
      {"beside it", 100, -33.5f, 0, false},
  };
  for (const auto& c : cases) {
    GameEntity* other = Slot(21, c.x, c.y, c.z);
    EXPECT_EQ(Sentient_FindBlockingEntity(me, dir, 200.0f, nullptr, false) == other, c.blocks) << c.what;
    G_GetEntities()[21].inUse = 0;
  }
}

// Slots 25 and 30 stand at (80, 5) and (80, -5), equally far off, so slot order alone decides. The
// later checks remove one candidate after another until slot 22 is left, and then make that one
// the enemy.
TEST_F(SentientMoveTest, OfTwoBlockersTheNearerOrOnATieTheLaterSlotIsTaken) {
  const float dir[2] = {1.0f, 0.0f};
  GameEntity* far = Slot(22, 150, 0);
  GameEntity* nearer = Slot(25, 80, 5);
  EXPECT_EQ(Sentient_FindBlockingEntity(me, dir, 200.0f, nullptr, false), nearer);
  GameEntity* tie = Slot(30, 80, -5);
  EXPECT_EQ(Sentient_FindBlockingEntity(me, dir, 200.0f, nullptr, false), tie);
  EXPECT_EQ(Sentient_FindBlockingEntity(me, dir, 200.0f, tie, false), nearer) << "ignored";
  nearer->health = 0;
  tie->s.eType = ET_INVISIBLE;
  EXPECT_EQ(Sentient_FindBlockingEntity(me, dir, 200.0f, nullptr, false), far) << "dead and invisible skipped";
  Sentient_SetEnemy(me, far, false);
  EXPECT_EQ(Sentient_FindBlockingEntity(me, dir, 200.0f, nullptr, false), nullptr) << "the enemy is no blocker";
}

// The heading decides: (150, 150) is 45 degrees off the direction and is skipped, (100, 200) is
// about 63 degrees off and still blocks. An agent standing still blocks too.
TEST_F(SentientMoveTest, AnAgentWalkingTheSameWayIsSkippedOnlyWhenAsked) {
  const float dir[2] = {1.0f, 0.0f};
  GameEntity* walker = Slot(19, 100, 0);
  walker->agent = &agents[1];
  const struct {
    float vx, vy;
    bool skipped;
  } cases[] = {{200, 0, true}, {150, 150, true}, {100, 200, false}, {-200, 0, false}, {0, 0, false}};
  for (const auto& c : cases) {
    agents[1].ps.velocity[0] = c.vx;
    agents[1].ps.velocity[1] = c.vy;
    EXPECT_EQ(Sentient_FindBlockingEntity(me, dir, 200.0f, nullptr, true) == nullptr, c.skipped) << c.vx << "," << c.vy;
    EXPECT_EQ(Sentient_FindBlockingEntity(me, dir, 200.0f, nullptr, false), walker);
  }
}

TEST_F(SentientMoveTest, ASideStepWithNoGroundEitherSideLeavesTheDirection) {
  GameEntity* obstacle = Slot(23, 60, 0);
  // The height part is not zero, so a helper that cleared or rebuilt the direction before failing
  // would be noticed.
  float dir[3] = {1.0f, 0.0f, 0.25f};
  EXPECT_FALSE(Sentient_ChooseSidestep(me, obstacle, dir));
  EXPECT_EQ(dir[0], 1.0f);
  EXPECT_EQ(dir[1], 0.0f);
  EXPECT_EQ(dir[2], 0.25f);
}

TEST_F(SentientMoveTest, PointsAreNearWithin80InHeight) {
  const float a[3] = {0, 0, 0};
  const struct {
    float b[3];
    float radius;
    bool near, within;
  } cases[] = {
      {{2, 0, 80}, 10, true, true},
      {{2, 0, 80.5f}, 10, false, false},
      {{1.5f, 1.5f, -10}, 10, false, true},
      {{10, 0, 0}, 10, false, true},
      {{10.1f, 0, 0}, 10, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sentient_PointsNear(a, c.b), c.near) << c.b[0] << "," << c.b[1] << "," << c.b[2];
    EXPECT_EQ(Sentient_PointsWithin(a, c.b, c.radius), c.within) << c.b[0] << "," << c.b[1] << "," << c.b[2];
  }
}

// The last argument decides whether a height below 80 is raised to 80. MoveGoal_SetHeight leaves
// the radius alone.
TEST_F(SentientMoveTest, AMoveGoalKeepsAtLeastItsSmallestRadiusAndHeight) {
  const float at[3] = {1, 2, 3};
  MoveGoal goal{};
  MoveGoal_Set(&goal, at, 1.0f, 20.0f, true);
  EXPECT_EQ(goal.origin[2], 3.0f);
  EXPECT_EQ(goal.radius, 4.0f);
  EXPECT_EQ(goal.height, 80.0f);
  MoveGoal_Set(&goal, at, 64.0f, 20.0f, false);
  EXPECT_EQ(goal.radius, 64.0f);
  EXPECT_EQ(goal.height, 20.0f) << "unclamped";
  MoveGoal_SetHeight(&goal, 10.0f, true);
  EXPECT_EQ(goal.height, 80.0f);
  EXPECT_EQ(goal.radius, 64.0f);
}

TEST_F(SentientMoveTest, AnAimPointMovesToWhereTheEyesLineMeetsTheVehiclesBox) {
  GameEntity* vehicle = Slot(40, 0, 0);
  // Half sizes along the vehicle's own axes: 100 to the front, 50 to the side and 40 up, all
  // different so that each face can be told from the others.
  vehicle->box.half[0] = 100.0f;
  vehicle->box.half[1] = 50.0f;
  vehicle->box.half[2] = 40.0f;
  const struct {
    const char* what;
    float yaw;
    float eye[3];
    float expected[3];
  } cases[] = {
      {"from right above the centre: the top face", 0, {0, 0, 500}, {0, 0, 40}},
      {"from the front", 0, {1000, 0, 0}, {100, 0, 0}},
      {"from the side", 0, {0, -800, 0}, {0, -50, 0}},
      {"turned a quarter: the front faces +y", 90, {0, 1000, 0}, {0, 100, 0}},
      {"from a corner's way, the side face first", 0, {400, 400, 0}, {50, 50, 0}},
  };
  // The aim point is changed in place, so each case starts again from the centre. From (400, 400)
  // the line passes x = 100 after 0.75 of its way and y = 50 after 0.875; it is inside the box
  // only after the later one, which gives (50, 50). The tolerance covers rounding, as in the turn
  // by 90 degrees.
  for (const auto& c : cases) {
    vehicle->currentAngles[1] = c.yaw;
    float aim[3] = {0, 0, 0};
    Aim_ClampToVehicleBox(vehicle, c.eye, aim);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(aim[i], c.expected[i], 0.01f) << c.what << " axis " << i;
  }
}

}  // namespace
