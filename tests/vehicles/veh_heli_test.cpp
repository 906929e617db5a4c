// Helicopters flown by script: braking onto a goal or passing through it, hovering around it,
// turning the nose to a goal yaw and levelling out; the commands' units and refusals; the idle
// step; and the pilot's stick, lean and wobble.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "../ai/path_graph_fixture.h"
#include "bgame/bg_entity_types.h"
#include "collision/sv_world.h"
#include "core/config/dvar.h"
#include "core/math/math_vector.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "game/script/gsc_player_link.h"
#include "script/scr_vm.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_heli.h"
#include "vehicles/veh_record.h"

namespace {

using gsc_test::F;
using gsc_test::I;
using gsc_test::S;
using gsc_test::U;
using gsc_test::V;

// These are the script method numbers that Call takes as its first argument, followed by the
// number of the entity the method runs on and its arguments. Call's result says through raised
// whether the script error was thrown, so a test can check a refusal as well as an effect.
constexpr uint32_t M_SET_SPEED = 0x827f;
constexpr uint32_t M_HOVER = 0x824f;
constexpr uint32_t M_NEAR_GOAL = 0x8256;
constexpr uint32_t M_GOAL_POS = 0x8257;
constexpr uint32_t M_GOAL_YAW = 0x8258;
constexpr uint32_t M_GOAL = 0x825c;
constexpr uint32_t M_YAW_SPEED = 0x828e;
constexpr uint32_t M_YAW_PRESET = 0x828f;
constexpr uint32_t M_TURN_RATES = 0x84ad;
constexpr uint32_t M_TILT_RATE = 0x84ae;
constexpr uint32_t M_MAX_TILT = 0x8290;
constexpr uint32_t M_TILT_SPEED = 0x8291;
constexpr uint32_t M_LOOK_AT = 0x8261;
constexpr uint32_t M_CLEAR_LOOK_AT = 0x8262;
constexpr uint32_t M_JOLT = 0x824e;
constexpr uint32_t M_BOT_TARGET = 0x8002;

// The fixture flies one vehicle, held in slot 0 of g_vehicles, whose definition is the member def
// placed in slot 1 of g_vehicleDefs. Tests that run several flights call TearDown and SetUp
// themselves after each case. That pair must stay between two calls of Start: a second Start on
// its own would save the pointer to def in keptDef, and the real definition would be lost.
class HeliFlightTest : public BuiltinLevelTest {
 protected:
  void TearDown() override {
    // ent stays null in the tests that work on a local state and do not call Start.
    if (ent) ent->vehicle = nullptr;
    std::memset(g_vehicles, 0, sizeof(g_vehicles));
    // def is a member of the fixture and goes away with it, so the table must stop pointing at it
    // before the test ends.
    g_vehicleDefs[1] = keptDef;
    BuiltinLevelTest::TearDown();
  }
  // Builds the script listeners, borrows the two table slots and fills in a vehicle by hand.
  // Passing VEH_TYPE_GROUND gives a vehicle for the refusal tests, with the same helicopter
  // numbers but the other entity type.
  void Start(uint32_t type = VEH_TYPE_HELICOPTER) {
    StartWith(Listener("goal", "goal", "goal") + Listener("near", "near_goal", "near") +
                  Listener("goalyaw", "goal_yaw", "goalyaw") + Recorder("predicted", "veh_predictedcollision", 2) +
                  Recorder("collided", "veh_collision", 3),
              {"goal", "near", "goalyaw", "predicted", "collided"});
    // Saved before the slot is overwritten; TearDown puts this pointer back.
    keptDef = g_vehicleDefs[1];
    // The table holds a pointer, not a copy, so a test may still change def after Start and the
    // next step sees the change.
    g_vehicleDefs[1] = &def;
    def.type = type;
    def.accel = 200.0f;
    ent = G_Spawn();
    ent->classname = scr_const.script_vehicle;
    ent->s.eType = type == VEH_TYPE_HELICOPTER ? ET_HELICOPTER : ET_VEHICLE;
    ent->health = 1000;
    v = &g_vehicles[0];
    *v = {};
    v->ent = ent;
    // Has to match the slot of g_vehicleDefs that was borrowed above.
    v->defIndex = 1;
    v->turretTargetEnt = VEH_TARGET_NONE;
    // The record was just zeroed, so every limit a flight needs is given here. Speeds are in units
    // per second and 1 mph is 17.6 of them: 1056 is 60 mph, the hover speed 14.08 is 0.8 mph, and
    // the hover acceleration 8.8 is half a mph per second.
    VehicleHeliState& h = v->heli;
    h.tiltSpeed = 1056.0f;
    h.turnSlowdown = 0.5f;
    h.hoverRadius = 30.0f;
    h.hoverSpeed = 14.08f;
    h.hoverAccel = 8.8f;
    h.yawOvershoot = 0.1f;
    h.lastDesiredYaw = -1.0f;
    h.maxAngularSpeed[0] = 45.0f;
    h.maxAngularSpeed[1] = 90.0f;
    h.maxAngularSpeed[2] = 45.0f;
    h.yawAccel = 25.0f;
    h.yawDecel = 15.0f;
    h.maxPitch = h.maxRoll = 25.0f;
    h.tiltTurnAccel = 45.0f;
    // The link runs both ways: v->ent was set above, and the methods called on the entity find the
    // record through this pointer.
    ent->vehicle = v;
    // Only these three events are heard from the start. A test that wants "predicted" or
    // "collided" calls Listen for it, so other tests do not get those lines in their output.
    for (const char* f : {"goal", "near", "goalyaw"}) Listen(f, ent);
  }
  uint32_t Self() const { return ent->s.number; }
  // One vehicle frame and the scripts it woke.
  void Step() {
    // A frame covers 0.05 seconds, so 20 steps are one second of flight. The frame raises the
    // events and the woken threads print their lines, which is why the threads run before a test
    // reads the output. Tests that call a VEH_ function directly have to run the threads
    // themselves.
    VEH_RunFrame();
    Scr_RunCurrentThreads();
  }
  // mark is a size of the printed text taken earlier, so the result is what was printed after it,
  // and empty if nothing was.
  std::string Since(size_t mark) { return Printed().substr(mark); }
  // Counts whole lines. The newline after the word and the check of the character before it keep
  // one event's name from matching inside another: "goal" is found once in "goal\ngoalyaw\n".
  static int Count(const std::string& text, const std::string& word) {
    int n = 0;
    for (size_t at = text.find(word + "\n"); at != std::string::npos; at = text.find(word + "\n", at + 1)) {
      if (at == 0 || text[at - 1] == '\n') n++;
    }
    return n;
  }
  // Measured to the goal itself and not to the hover point, which lies hoverOffset away from it.
  float DistToGoal() const { return std::sqrt(Vec3_DistanceSquared(v->origin, v->heli.goalPos)); }
  const VehicleDef* keptDef = nullptr;
  VehicleDef def = {};
  GameEntity* ent = nullptr;
  Vehicle* v = nullptr;
};

// Checks the whole course of a stopping flight: mode 1 on the way, mode 2 once it holds. The goal
// is far enough for full speed: 30 mph is 528 units per second, and at 20 mph per second (352)
// speeding up and braking take 528 * 528 / 704 = 396 units each, out of about 1503.
TEST_F(HeliFlightTest, StoppingOnTheGoalWithoutHoverEndsAtRestOnItWithOneGoalAndLevelsOut) {
  Start();
  // The speeds come first, because a goal given to a vehicle without them is refused.
  ASSERT_FALSE(Call(M_SET_SPEED, Self(), {F(30), F(20), F(20)}).raised);
  // A hover radius of 0 replaces the 30 from Start, so the helicopter has no area to wander in and
  // must come to rest on the point.
  ASSERT_FALSE(Call(M_HOVER, Self(), {F(0)}).raised);
  ASSERT_FALSE(Call(M_GOAL_POS, Self(), {V(1500, 0, 100), I(1)}).raised);
  EXPECT_EQ(v->driveState, VEH_DRIVE_GOAL);
  const size_t mark = Printed().size();
  float topSpeed = 0.0f;
  int arrivedAt = -1;
  // 600 steps are 30 seconds, a limit that keeps a flight that fails to arrive from looping
  // forever.
  for (int i = 0; i < 600 && arrivedAt < 0; i++) {
    Step();
    topSpeed = std::fmax(topSpeed, v->speed);
    if (v->heli.mode == 2) arrivedAt = i;
  }
  ASSERT_GE(arrivedAt, 0) << "never arrived; " << DistToGoal() << " left at " << v->speed;
  EXPECT_NEAR(topSpeed, 30 * 17.6f, 1.0f);
  EXPECT_LT(DistToGoal(), 2.0f);
  // Stopped on arrival; the rest of that step only starts the hold at the hover acceleration.
  EXPECT_LE(v->speed, 8.8f * 0.05f + 1e-4f);
  // Five more seconds of holding: the event belongs to the arrival and must not be repeated while
  // the helicopter stays there.
  for (int i = 0; i < 100; i++) Step();
  EXPECT_EQ(Count(Since(mark), "goal"), 1) << Since(mark);
  // Close, slow and stopping: pitch and roll go back to 0.
  EXPECT_NEAR(v->angles[0], 0.0f, 0.01f);
  EXPECT_NEAR(v->angles[2], 0.0f, 0.01f);
}

// Keeps the hover radius of 30 from Start. Arrival then means being inside the radius at less than
// 35.2 units per second, which is 2 mph, instead of resting on the point.
TEST_F(HeliFlightTest, StoppingWithAHoverRadiusArrivesInsideItSlowAndThenWandersAroundTheGoal) {
  Start();
  Call(M_SET_SPEED, Self(), {F(30), F(20), F(20)});
  Call(M_GOAL_POS, Self(), {V(1000, 0, 0), I(1)});
  const size_t mark = Printed().size();
  bool arrived = false;
  for (int i = 0; i < 600 && !arrived; i++) {
    Step();
    if (Count(Since(mark), "goal") == 1) {
      arrived = true;
      EXPECT_LE(DistToGoal(), 30.0f);
      EXPECT_LT(v->speed, 35.2f);
    }
  }
  ASSERT_TRUE(arrived);
  int redraws = 0;
  for (int i = 0; i < 1200; i++) {
    // The hover point and its offset are taken before the step, since the step may replace the
    // offset. A changed offset afterwards is the only sign of a redraw, and the distance has to be
    // measured to the old point.
    float point[3];
    Vec3_Add(v->heli.goalPos, v->heli.hoverOffset, point);
    float offset[3];
    Vec3_Copy(v->heli.hoverOffset, offset);
    Step();
    if (Vec3_DistanceSquared(offset, v->heli.hoverOffset) > 0.0f) {
      redraws++;
      // A new point only once the current one is within a quarter of the radius.
      EXPECT_LT(std::sqrt(Vec3_DistanceSquared(point, v->origin)), 7.5f) << "step " << i;
    }
    EXPECT_LT(DistToGoal(), 80.0f) << "step " << i;
    // Slowing from the arrival at the hover deceleration, then never faster than the hover speed.
    if (i > 300) {
      EXPECT_LE(v->speed, 14.08f + 0.01f) << "step " << i;
    }
  }
  EXPECT_GT(redraws, 1);
  EXPECT_EQ(Count(Since(mark), "goal"), 1);
}

// The last argument of the goal is 0 here, which means fly through: the mode stays 1 and there is
// no braking. At 20 mph a step is 352 * 0.05 = 17.6 units long.
TEST_F(HeliFlightTest, FlyingThroughTheGoalKeepsSpeedAndSaysGoalOnEachStepItIsWithinReach) {
  Start();
  Call(M_SET_SPEED, Self(), {F(20), F(40), F(40)});
  Call(M_GOAL_POS, Self(), {V(2000, 0, 0), I(0)});
  const size_t mark = Printed().size();
  int goals = 0;
  float speedAtGoal = 0.0f;
  for (int i = 0; i < 400 && v->origin[0] < 2100.0f; i++) {
    const size_t before = Printed().size();
    // Reach and distance are read before the step, because the helicopter decides with the values
    // it has when the step begins.
    const float reach = v->speed * 0.05f;
    const float dist = DistToGoal();
    Step();
    const int now = Count(Since(before), "goal");
    goals += now;
    // goals already includes now, so the two are equal only on the first step that says "goal".
    // The speed is taken there and not from a later one.
    if (now && goals == now) speedAtGoal = v->speed;
    EXPECT_EQ(now, reach >= dist ? 1 : 0) << "step " << i << ": " << dist << " away, " << reach << " a step";
  }
  // More than one is allowed. With steps of 17.6, a helicopter 10 units before the goal says it,
  // ends up 7.6 past it, and is still within reach on the next step.
  EXPECT_GE(goals, 1) << Since(mark);
  EXPECT_EQ(v->heli.mode, 1);
  EXPECT_NEAR(speedAtGoal, 20 * 17.6f, 0.5f);
  EXPECT_GT(v->origin[0], 2000.0f);
}

// Unlike the goal itself, the near event is repeated. A distance of 0 means that none is set, and
// then the whole flight must stay silent.
TEST_F(HeliFlightTest, NearGoalComesOnEveryStepInsideTheDistanceAndNeverWithoutOne) {
  struct Case {
    float nearDist;
    bool expected;
  };
  for (const Case c : {Case{200.0f, true}, Case{0.0f, false}}) {
    SCOPED_TRACE(c.nearDist);
    Start();
    Call(M_SET_SPEED, Self(), {F(10), F(10), F(10)});
    Call(M_HOVER, Self(), {F(0)});
    Call(M_NEAR_GOAL, Self(), {F(c.nearDist)});
    Call(M_GOAL_POS, Self(), {V(600, 0, 0), I(1)});
    int inside = 0, near = 0;
    for (int i = 0; i < 400 && v->heli.mode == 1; i++) {
      const size_t before = Printed().size();
      // Taken before the step, like the helicopter's own check, so that inside and near can be
      // compared exactly.
      const bool in = c.nearDist != 0.0f && DistToGoal() < c.nearDist;
      Step();
      inside += in;
      near += Count(Since(before), "near");
    }
    EXPECT_EQ(v->heli.mode, 2);
    EXPECT_EQ(near, c.expected ? inside : 0);
    if (c.expected) {
      // At 10 mph a step is at most 8.8 units, so the last 200 units take at least 22 steps; more
      // than 10 proves that the event is repeated.
      EXPECT_GT(near, 10);
    }
    TearDown();
    SetUp();
  }
}

// The nose may swing past the goal yaw and come back, as the overshoot from Start is 0.1, so the
// event can come more than once. Each step is judged by whether it crossed.
TEST_F(HeliFlightTest, AGoalYawIsReachedWithOneGoalYawOnTheStepItIsCrossed) {
  Start();
  v->heli.mode = 2;  // holding at a goal a little ahead
  // Without a radius the helicopter does not wander, so the turn is the only movement of interest.
  v->heli.hoverRadius = 0.0f;
  Vec3_Set(v->heli.goalPos, 40, 0, 0);
  v->driveState = VEH_DRIVE_GOAL;
  v->speedAccel = v->speedDecel = 17.6f;
  ASSERT_FALSE(Call(M_GOAL_YAW, Self(), {F(90)}).raised);
  const size_t mark = Printed().size();
  int at = -1, said = 0;
  for (int i = 0; i < 300; i++) {
    const float before = v->angles[1] - 90.0f;
    const size_t m = Printed().size();
    Step();
    const float after = v->angles[1] - 90.0f;
    // A crossing is a change of sign in the distance to 90, or landing within 0.001 of it. The
    // check below also asks that the step did not begin on the goal yaw, so resting there stays
    // silent.
    const bool crossed = (before < 0.0f) != (after < 0.0f) || std::fabs(after) < 0.001f;
    const int now = Count(Since(m), "goalyaw");
    said += now;
    if (now && at < 0) at = i;
    // Said on a step that reaches or crosses the goal yaw, and only then.
    EXPECT_EQ(now, crossed && std::fabs(before) > 0.001f ? 1 : 0) << "step " << i << ": " << before << " to " << after;
  }
  EXPECT_GE(said, 1);
  EXPECT_GE(at, 0) << Since(mark);
  EXPECT_NEAR(v->angles[1], 90.0f, 5.0f);
  // 90 degrees per second is the yaw limit set in Start.
  EXPECT_LE(std::fabs(v->angVel[1]), 90.0f);
}

// Runs single yaw steps on chosen values. At 60 degrees per second a step turns about 3 degrees:
// from -1 that passes the goal yaw 0, from -10 it falls short. From 179 it passes 180 and the sign
// flips too, but on the far side, which must not count as reaching 0.
TEST_F(HeliFlightTest, GoalYawIsSaidWhenTheYawCrossesItButNotWhenItWrapsAroundTheFarSide) {
  struct Case {
    const char* name;
    float yaw, yawVel, desired;
    bool said;
  };
  const Case cases[] = {
      {"crosses the goal yaw", -1.0f, 60.0f, 10.0f, true},
      {"settles on it", -0.005f, 0.01f, 0.0f, true},
      {"wraps past the far side", 179.0f, 60.0f, -170.0f, false},
      {"still short of it", -10.0f, 60.0f, 10.0f, false},
  };
  Start();
  for (const Case& c : cases) {
    VehicleHeliState& h = v->heli;
    // Set again for every case, so that no case depends on what the turn before it left behind.
    h.hasGoalYaw = 1;
    h.goalYaw = 0.0f;
    h.angles[1] = c.yaw;
    h.angularVelocity[1] = c.yawVel;
    // The listener waits on ent, so the event must be raised on it; the turn is called directly
    // here, without a frame to fill in the state.
    h.ownerEnt = ent;
    const size_t mark = Printed().size();
    VEH_HeliTurnYaw(&h, c.desired);
    Scr_RunCurrentThreads();
    EXPECT_EQ(Count(Since(mark), "goalyaw"), c.said ? 1 : 0) << c.name << ": " << c.yaw << " to " << h.angles[1];
  }
}

TEST_F(HeliFlightTest, ADefinitionWithoutAccelerationBanksFullyInsteadOfDividingByZero) {
  Start();
  // Set after Start, which gives 200. The lean is worked out against this value, so 0 would give
  // an infinite or undefined angle without a case of its own; the checks ask for a finite angle
  // that still leans forward.
  def.accel = 0.0f;
  Call(M_SET_SPEED, Self(), {F(30), F(20), F(20)});
  Call(M_GOAL_POS, Self(), {V(3000, 0, 0), I(0)});
  for (int i = 0; i < 40; i++) Step();
  EXPECT_TRUE(std::isfinite(v->angles[0]) && std::isfinite(v->angles[2]));
  EXPECT_GT(v->angles[0], 1.0f) << "leaning into the acceleration";
}

// Rules the table pins down: a negative speed becomes 0, an acceleration or deceleration of 0
// becomes 1 mph per second (17.6), and a missing deceleration is half the acceleration. When
// speeding up, the acceleration is held to the wanted speed: 5 mph with 10 from rest gives 88 and
// 88. Slowing from 500 to 88 keeps the full 176.
TEST_F(HeliFlightTest, TheSpeedCommandsStoreUnitsPerSecondAndKeepAccelerationsPositive) {
  struct Case {
    const char* name;
    float speed, accel, decel;  // decel < 0: the form without deceleration
    float startSpeed;
    float wantSpeed, wantAccel, wantDecel;
  };
  const Case cases[] = {
      {"zero and zero", 0, 0, -1, 0, 0, 17.6f, 8.8f},
      {"plain", 20, 10, -1, 0, 352, 176, 88},
      {"accel above the speed from rest", 5, 10, -1, 0, 88, 88, 44},
      {"accel above the speed when slowing", 5, 10, -1, 500, 88, 176, 88},
      {"negative speed", -5, 10, -1, 0, 0, 176, 88},
      {"own deceleration", 20, 10, 30, 0, 352, 176, 528},
      {"zero deceleration", 20, 10, 0, 0, 352, 176, 17.6f},
  };
  for (const Case& c : cases) {
    VehicleHeliState s = {};
    s.speed = c.startSpeed;
    // -1 only marks the form without deceleration. A deceleration of 0 is a real input and takes
    // the other branch.
    if (c.decel < 0) {
      VEH_HeliSetSpeed(&s, c.speed, c.accel);
    } else {
      VEH_HeliSetSpeedDecel(&s, c.speed, c.accel, c.decel);
    }
    EXPECT_FLOAT_EQ(s.desiredSpeed, c.wantSpeed) << c.name;
    EXPECT_FLOAT_EQ(s.acceleration, c.wantAccel) << c.name;
    EXPECT_FLOAT_EQ(s.deceleration, c.wantDecel) << c.name;
  }
}

// The comparison is by case: "Slow" is not "slow" and gets the values of "fast", as does an empty
// name. An unknown name raises no error.
TEST_F(HeliFlightTest, YawPresetsByExactNameAndEveryOtherNameIsFast) {
  struct Case {
    const char* name;
    float speed, accel, decel;
  };
  const Case cases[] = {{"instant", 290, 245, 222.5f}, {"faster", 180, 90, 22.5f}, {"fast", 90, 45, 22.5f},
                        {"slow", 15, 5, 15},           {"Slow", 90, 45, 22.5f},    {"", 90, 45, 22.5f}};
  Start();
  for (const Case& c : cases) {
    // Given a value before each call, so that the reset to 0 by the preset can be seen.
    v->heli.yawOvershoot = 0.5f;
    ASSERT_FALSE(Call(M_YAW_PRESET, Self(), {S(c.name)}).raised) << c.name;
    EXPECT_EQ(v->heli.maxAngularSpeed[1], c.speed) << c.name;
    EXPECT_EQ(v->heli.yawAccel, c.accel) << c.name;
    EXPECT_EQ(v->heli.yawDecel, c.decel) << c.name;
    EXPECT_EQ(v->heli.yawOvershoot, 0.0f) << c.name;
  }
}

// The yaw counts only if the yaw mode or the flag after it is given. Mode 1 makes it a goal yaw;
// mode 0, or the flag alone, makes it a target yaw. The "no yaw" case passes 20 with neither, and
// it is dropped.
TEST_F(HeliFlightTest, TheGoalWithOptionsChoosesTheYawKindAndADefaultAcceleration) {
  struct Case {
    const char* name;
    std::vector<gsc_test::Arg> args;  // after the goal
    int hasGoalYaw, hasTargetYaw;
    float yaw;
    bool stop;
    // A given acceleration of 10 mph per second is stored as 176. Left out, it depends on the
    // speed: 40 mph gets 264 (15 * 17.6), 200 mph gets 440 (25 * 17.6) and 4 mph gets 70.4 (4 *
    // 17.6).
    float accel;  // units/s^2
  };
  const Case cases[] = {
      {"yaw mode 1", {F(40), U(), U(), I(1), I(1), F(45), U(), I(0), I(0), I(0), I(0), I(0)}, 1, 0, 45, false, 264},
      {"yaw only", {F(40), F(10), U(), U(), I(1), F(30), U(), I(0), I(0), I(0), I(0), I(1)}, 0, 1, 30, true, 176},
      {"yaw mode 0", {F(200), U(), U(), I(0), U(), F(20), U(), I(0), I(0), I(1), I(0), I(0)}, 0, 1, 20, true, 440},
      {"no yaw", {F(4), U(), U(), U(), U(), F(20), U(), I(0), I(0), I(0), I(0), I(0)}, 0, 0, 0, false, 70.4f},
  };
  for (const Case& c : cases) {
    Start();
    // Both yaws start at 99, so the checks show that the one not chosen is reset to 0 and not just
    // left alone.
    v->heli.goalYaw = v->heli.targetYaw = 99.0f;
    std::vector<gsc_test::Arg> args = {V(100, 200, 300)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_FALSE(Call(M_GOAL, Self(), args).raised) << c.name;
    const VehicleHeliState& h = v->heli;
    EXPECT_EQ(h.hasGoalYaw, c.hasGoalYaw) << c.name;
    EXPECT_EQ(h.hasTargetYaw, c.hasTargetYaw) << c.name;
    EXPECT_EQ(c.hasGoalYaw ? h.goalYaw : h.targetYaw, c.yaw) << c.name;
    EXPECT_EQ(c.hasGoalYaw ? h.targetYaw : h.goalYaw, 0.0f) << c.name;
    EXPECT_EQ(h.stopAtGoal, c.stop ? 1 : 0) << c.name;
    EXPECT_EQ(h.mode, 1) << c.name;
    EXPECT_EQ(v->driveState, VEH_DRIVE_GOAL) << c.name;
    EXPECT_FLOAT_EQ(v->speedAccel, c.accel) << c.name;
    EXPECT_FLOAT_EQ(v->targetSpeed, h.desiredSpeed) << c.name;
    EXPECT_EQ(h.goalPos[2], 300.0f) << c.name;
    TearDown();
    SetUp();
  }
}

// Compares the whole record before and after each refused call, so a method that stores its first
// argument before it checks the second one fails here.
TEST_F(HeliFlightTest, BadArgumentsAndOtherTypesAreRefusedBeforeAnythingChanges) {
  struct Case {
    const char* name;
    uint32_t type;
    uint32_t method;
    std::vector<gsc_test::Arg> args;
    bool withSpeeds;
  };
  const Case cases[] = {
      {"goal on a jeep", VEH_TYPE_GROUND, M_GOAL_POS, {V(1, 2, 3)}, true},
      {"goal without speeds", VEH_TYPE_HELICOPTER, M_GOAL_POS, {V(1, 2, 3)}, false},
      {"yaw speed negative", VEH_TYPE_HELICOPTER, M_YAW_SPEED, {F(-1), F(10)}, true},
      {"yaw accel negative", VEH_TYPE_HELICOPTER, M_YAW_SPEED, {F(10), F(-1)}, true},
      {"yaw decel zero", VEH_TYPE_HELICOPTER, M_YAW_SPEED, {F(10), F(10), F(0)}, true},
      {"overshoot past 1", VEH_TYPE_HELICOPTER, M_YAW_SPEED, {F(10), F(10), F(5), F(1.5f)}, true},
      {"yaw speed on a jeep", VEH_TYPE_GROUND, M_YAW_SPEED, {F(10), F(10)}, true},
      {"turn rate negative", VEH_TYPE_HELICOPTER, M_TURN_RATES, {F(1), F(-1), F(1)}, true},
      {"tilt rate negative", VEH_TYPE_HELICOPTER, M_TILT_RATE, {F(-1)}, true},
      {"max tilt negative", VEH_TYPE_HELICOPTER, M_MAX_TILT, {F(10), F(-1)}, true},
      {"goal with a text stop flag",
       VEH_TYPE_HELICOPTER,
       M_GOAL,
       {V(1, 2, 3), U(), U(), U(), U(), U(), F(0), U(), I(0), S("yes"), I(0), I(0), I(0)},
       true},
      {"goal with a text yaw", VEH_TYPE_HELICOPTER, M_GOAL, {V(1, 2, 3), U(), U(), U(), U(), U(), S("x")}, true},
  };
  for (const Case& c : cases) {
    Start(c.type);
    // Speeds are filled in where they are not the subject, so that the call is refused for the
    // argument named in the case and not for missing speeds. The copy below is taken after this.
    if (c.withSpeeds) v->targetSpeed = v->speedAccel = v->speedDecel = 100.0f;
    const Vehicle before = *v;
    EXPECT_TRUE(Call(c.method, Self(), c.args).raised) << c.name;
    EXPECT_EQ(std::memcmp(&before, v, sizeof(before)), 0) << c.name;
    TearDown();
    SetUp();
  }
  Start();
  GameEntity* plain = G_Spawn();
  EXPECT_TRUE(Call(M_HOVER, plain->s.number, {F(10)}).raised) << "not a vehicle";
  // A tilt speed below 1 mph is refused and stored as 1 mph.
  EXPECT_FALSE(Call(M_TILT_SPEED, Self(), {F(0.5f)}, false).raised);
  EXPECT_TRUE(Call(M_TILT_SPEED, Self(), {F(0.5f)}).raised);
  EXPECT_FLOAT_EQ(v->heli.tiltSpeed, 17.6f);
}

// The goal is 3000 units off, so at 10 mph the helicopter is still on its way after all 300 steps,
// which cover about 2550 units, and its heading after the clear is the flight direction and not a
// hold.
TEST_F(HeliFlightTest, TheLookAtEntityTurnsTheNoseToItUntilCleared) {
  Start();
  GameEntity* target = G_Spawn();
  const float at[3] = {0, 1000, 0};
  G_SetEntityOrigin(target, at);
  Call(M_SET_SPEED, Self(), {F(10), F(10), F(10)});
  Call(M_GOAL_POS, Self(), {V(3000, 0, 0), I(1)});
  ASSERT_FALSE(Call(M_LOOK_AT, Self(), {gsc_test::E(target)}).raised);
  for (int i = 0; i < 100; i++) Step();
  // Flying along +x, facing +y.
  EXPECT_NEAR(v->angles[1], 90.0f + std::atan2(v->origin[0], 1000.0f) * 57.29578f, 5.0f);
  Call(M_CLEAR_LOOK_AT, Self());
  for (int i = 0; i < 200; i++) Step();
  EXPECT_NEAR(v->angles[1], 0.0f, 1.0f);
  // While a player flies the vehicle, the script may not point its nose.
  v->driveState = VEH_DRIVE_PLAYER;
  EXPECT_TRUE(Call(M_LOOK_AT, Self(), {gsc_test::E(target)}).raised) << "piloted";
}

// Start leaves the drive state at zero, so neither a goal nor a pilot moves the vehicle. Coasting
// keeps the velocity: 100 units per second for 0.05 seconds is 5 units. The turning and the
// acceleration are cleared in both cases.
TEST_F(HeliFlightTest, TheIdleStepCoastsAnEmptyCoastingHelicopterAndStopsTheRest) {
  struct Case {
    uint32_t coast;
    float wantX;
    float wantVel;
  };
  for (const Case c : {Case{1, 5.0f, 100.0f}, Case{0, 0.0f, 0.0f}}) {
    Start();
    def.coastWhenEmpty = c.coast;
    Vec3_Set(v->vel, 100, 0, 0);
    Vec3_Set(v->angVel, 1, 2, 3);
    Vec3_Set(v->accel, 4, 5, 6);
    v->speed = 100;
    Step();
    EXPECT_FLOAT_EQ(v->origin[0], c.wantX) << c.coast;
    EXPECT_FLOAT_EQ(v->vel[0], c.wantVel) << c.coast;
    EXPECT_EQ(Vec3_LengthSquared(v->angVel) + Vec3_LengthSquared(v->accel), 0.0f) << c.coast;
    TearDown();
    SetUp();
  }
}

// The two bot flags are not opposites: 0 sets botNoTarget and leaves botTargetSet as it was, while
// 1 clears the first and sets the second. The jolt's intervals are given in seconds and stored in
// milliseconds, 0.2 as 200, with 500 and 1000 as defaults.
TEST_F(HeliFlightTest, TheBotFlagsAndTheJoltAreStoredAsGiven) {
  Start();
  Call(M_BOT_TARGET, Self(), {I(0)});
  EXPECT_EQ(v->botNoTarget, 1u);
  EXPECT_EQ(v->botTargetSet, 0u);
  Call(M_BOT_TARGET, Self(), {I(1)});
  EXPECT_EQ(v->botNoTarget, 0u);
  EXPECT_EQ(v->botTargetSet, 1u);
  Call(M_BOT_TARGET, Self(), {I(0)});
  EXPECT_EQ(v->botNoTarget, 1u);
  EXPECT_EQ(v->botTargetSet, 1u) << "a refusal leaves the set flag";
  Call(M_JOLT, Self(), {V(1, 2, 3)});
  EXPECT_EQ(v->jolt.minInterval, 500);
  EXPECT_EQ(v->jolt.maxInterval, 1000);
  Call(M_JOLT, Self(), {V(1, 2, 3), F(0.2f), F(0.3f)});
  EXPECT_EQ(v->jolt.minInterval, 200);
  EXPECT_EQ(v->jolt.maxInterval, 300);
  EXPECT_EQ(v->jolt.amplitude[2], 3.0f);
}

// ---- the pilot ----

TEST_F(HeliFlightTest, TheStickIsShapedSoThatADiagonalIsAsLongAsAFullStick) {
  Start();
  struct Case {
    int8_t f, r, u, y;
    float wf, wr, wu, wy;
  };
  // One over the square root of two: both axes at full give a vector of length 1, the same as one
  // axis alone.
  const float d = 0.70710677f;
  const Case cases[] = {
      {127, 0, 0, 0, 1, 0, 0, 0},     {127, 127, 0, 0, d, d, 0, 0},
      {-127, 127, 0, 0, -d, d, 0, 0}, {0, 30, 0, 0, 0, 0, 0, 0},                // right inside its dead zone
      {0, 0, 30, -30, 0, 0, 0, 0},                                              // up and yaw inside theirs
      {0, 0, 127, -127, 0, 0, 1, -1}, {127, 64, 0, 0, 0.8932f, 0.2507f, 0, 0},  // the weaker axis is suppressed
  };
  for (const Case& c : cases) {
    // The raw stick is in signed bytes, where 127 is full and comes out as 1. Inside the dead zone
    // the result is 0, so 30 out of 127 moves nothing.
    const VehicleHeliStick in = {c.f, c.r, c.u, c.y};
    VehicleHeliShaped out;
    VEH_HeliShapeInput(&in, &out);
    EXPECT_NEAR(out.forward, c.wf, 1e-3f) << int(c.f) << " " << int(c.r);
    EXPECT_NEAR(out.right, c.wr, 1e-3f) << int(c.f) << " " << int(c.r);
    EXPECT_NEAR(out.up, c.wu, 1e-3f) << int(c.u);
    EXPECT_NEAR(out.yaw, c.wy, 1e-3f) << int(c.y);
  }
}

// The pilot only sits in the vehicle and gives no stick. The speed of 300 has to be braked away
// while the nose follows the view to 170. The limits here are the pilot's, 35 degrees of pitch and
// 120 degrees per second of yaw, not the 25 and 90 that Start gives scripted flight.
TEST_F(HeliFlightTest, APilotWithoutRemoteStickBrakesToAHoverAndTurnsToTheViewAtTheYawLimit) {
  Start();
  GameEntity* pilot = Connected(0);
  EntHandle_SetEnt(&ent->owner, pilot);  // seated
  pilot->health = 100;
  pilot->client->ps.viewAngles[1] = 170.0f;
  v->driveState = VEH_DRIVE_PLAYER;
  Vec3_Set(v->vel, 300, 0, 0);
  Vec3_Set(v->boxHalfSize, 10, 10, 10);
  float fastest = 0.0f;
  for (int i = 0; i < 1000; i++) {
    // The step moves the record, so the entity's copy is brought in line by hand before the next
    // one.
    for (int k = 0; k < 3; k++) {
      ent->currentOrigin[k] = v->origin[k];
      ent->currentAngles[k] = v->angles[k];
    }
    Step();
    fastest = std::fmax(fastest, std::fabs(v->angVel[1]));
    EXPECT_LE(std::fabs(v->angles[0]), 35.0f + 0.001f) << i;
  }
  EXPECT_LT(v->speed, 1.0f);
  EXPECT_NEAR(v->angles[1], 170.0f, 2.0f);
  EXPECT_LE(fastest, 120.0f + 0.001f);
  // Shows that the turn really got up to speed; a crawling nose would also stay under the limit.
  EXPECT_GT(fastest, 60.0f);
}

// Without intervals there is nothing to time a change by, and the wobble must stay 0 although an
// amplitude is set. An axis with amplitude 0 must not move either.
TEST_F(HeliFlightTest, TheJoltWobbleStaysOffWithoutIntervalsAndMovesWithinItsAmplitude) {
  Start();
  VehicleJolt off = {};
  Vec3_Set(off.amplitude, 5, 5, 5);
  VEH_HeliUpdateJolt(&off);
  EXPECT_EQ(Vec3_LengthSquared(off.value) + Vec3_LengthSquared(off.smoothed), 0.0f);
  VehicleJolt on = {};
  on.minInterval = 100;
  on.maxInterval = 200;
  Vec3_Set(on.amplitude, 4, 0, 2);
  bool moved = false;
  for (int i = 0; i < 200; i++) {
    // The wobble is timed by the level time, and no frame runs here, so the clock is moved by
    // hand.
    G_GetLevel()->time += 50;
    VEH_HeliUpdateJolt(&on);
    moved = moved || on.value[0] != 0.0f;
    // A change lands on whole steps, so a value may run up to one step past its target.
    EXPECT_LE(std::fabs(on.value[0]), 4.0f * 2.0f) << i;
    EXPECT_LE(std::fabs(on.value[2]), 2.0f * 2.0f) << i;
    EXPECT_EQ(on.value[1], 0.0f);
  }
  EXPECT_TRUE(moved);
}

// The arcs become a pair of corners: the first row holds the lower limits, the second the upper
// ones, each as pitch then yaw. Up and left are negative, so 10 up, 20 down, 30 left and 40 right
// give (-10, -30) and (20, 40).
TEST_F(HeliFlightTest, AScriptedFlightHoldsTheRidersViewToTheTurretArcs) {
  Start();
  def.turretYawLeft = 30;
  def.turretYawRight = 40;
  def.turretPitchUp = 10;
  def.turretPitchDown = 20;
  GameEntity* rider = Connected(0);
  rider->health = 100;
  EntHandle_SetEnt(&ent->owner, rider);
  PlayerViewClamp* c = &G_GetPlayerLinkView(rider)->clamp;
  // Stands for a change of the limits still in progress, so the test shows that it is replaced at
  // once instead of being blended.
  c->duration = 2.0f;
  c->current[0][0] = -90.0f;
  Call(M_SET_SPEED, Self(), {F(10), F(10), F(10)});
  Call(M_GOAL_POS, Self(), {V(500, 0, 0), I(1)});
  Step();
  const float want[2][2] = {{-10, -30}, {20, 40}};
  for (int i = 0; i < 2; i++) {
    for (int k = 0; k < 2; k++) {
      EXPECT_EQ(c->current[i][k], want[i][k]) << i << k;
      EXPECT_EQ(c->target[i][k], want[i][k]) << i << k;
      EXPECT_EQ(c->start[i][k], want[i][k]) << i << k;
    }
  }
  EXPECT_EQ(c->duration, 0.0f) << "at once";
}

// The look-ahead is in seconds. The wall's near face is at 60 - 8 = 52 and the helicopter reaches
// 10 ahead of its origin, so 42 units are free. At 100 units per second, 1 second covers 100 and
// hits, while 0.01 seconds covers 1 and does not.
TEST_F(HeliFlightTest, ACollisionWithinTheLookAheadIsForetoldWithItsNormalAndVelocity) {
  struct Case {
    float lookAhead;
    bool told;
  };
  for (const Case c : {Case{1.0f, true}, Case{0.01f, false}}) {
    SCOPED_TRACE(c.lookAhead);
    Start();
    Dvar_SetFloat(g_vehicleSettings[10], c.lookAhead);  // 0x8CB88EE4
    ent->clipmask = VEH_CLIP_MASK;
    Vec3_Set(v->boxHalfSize, 10, 10, 10);
    Vec3_Set(v->vel, 100, 0, 0);
    GameEntity* wall = G_Spawn();
    wall->box = {{0, 0, 0}, {8, 64, 64}};
    wall->contents = 1;
    const float at[3] = {60, 0, 0};
    G_SetEntityOrigin(wall, at);
    // Linked last, when box, contents and origin are set, so that the trace finds the wall where
    // it belongs.
    SV_LinkEntity(wall);
    Listen("predicted", ent);
    const size_t mark = Printed().size();
    VEH_HeliPredictCollision(ent);
    Scr_RunCurrentThreads();
    EXPECT_EQ(Since(mark), c.told ? "(100, 0, 0) (-1, 0, 0)\n" : "");
    TearDown();
    SetUp();
  }
}

// The pilot is not seated: the flag and the entity number in the link view make this a remote
// flight. The loop ends with the first line the script prints, which is the collision.
TEST_F(HeliFlightTest, ARemotePilotsStickFliesItForwardUntilAWallStopsItAndTellsTheScript) {
  Start();
  GameEntity* pilot = Connected(0);
  pilot->health = 100;
  pilot->client->ps.moveFlags |= G_PMF_REMOTE_CONTROL;
  G_GetPlayerLinkView(pilot)->remoteControlEntity = static_cast<uint16_t>(ent->s.number);
  pilot->client->cmd.forwardmove = 127;
  pilot->client->ps.viewAngles[1] = 90.0f;  // a remote pilot's view does not steer
  ent->clipmask = VEH_CLIP_MASK;
  Vec3_Set(v->boxHalfSize, 10, 10, 10);
  v->driveState = VEH_DRIVE_PLAYER;
  GameEntity* wall = G_Spawn();
  wall->box = {{0, 0, 0}, {8, 256, 256}};
  wall->contents = 1;
  const float at[3] = {400, 0, 0};
  G_SetEntityOrigin(wall, at);
  SV_LinkEntity(wall);
  Listen("collided", ent);
  const size_t mark = Printed().size();
  float fastest = 0.0f;
  for (int i = 0; i < 200 && Since(mark).empty(); i++) {
    for (int k = 0; k < 3; k++) ent->currentAngles[k] = v->angles[k];
    Step();
    fastest = std::fmax(fastest, v->localVel[0]);
  }
  EXPECT_GT(fastest, 100.0f) << "the stick flies it forward";
  EXPECT_EQ(v->angles[1], 0.0f);
  // The wall is 8 deep on this side and the helicopter 10, so the origin can get no further than
  // 382; the half unit is tolerance.
  EXPECT_LE(v->origin[0], 400.0f - 8.0f - 10.0f + 0.5f) << "stopped at the wall";
  // The velocity after the slide, the lost movement's direction and the entity hit, once.
  const std::string told = Since(mark);
  EXPECT_NE(told.find(") (1, 0, 0) "), std::string::npos) << told;
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
}

// ---- following ----

constexpr uint32_t M_FOLLOW = 0x83f7;

// The offset is to the side, behind and up. With a dead entity the goal is still worked out, but
// the mode is 2 at once and no route is planned, so routeIndex keeps the 5 put there below. With a
// living one planning runs, finds no nodes, and leaves a count of 0 and an index of 32.
TEST_F(HeliFlightTest, FollowingADeadEntityHoldsAtOnceAndWithoutNodesTheRouteIsEmpty) {
  struct Case {
    int health;
    int wantMode;
    int wantRouteIndex;
  };
  for (const Case c : {Case{0, 2, 5}, Case{100, 1, 32}}) {
    SCOPED_TRACE(c.health);
    Start();
    v->targetSpeed = v->speedAccel = v->speedDecel = 100.0f;
    v->heli.routeIndex = 5;
    GameEntity* target = G_Spawn();
    target->health = c.health;
    const float at[3] = {2000, 0, 0};
    G_SetEntityOrigin(target, at);
    ASSERT_FALSE(Call(M_FOLLOW, Self(), {gsc_test::E(target), V(0, 100, 50)}).raised);
    EXPECT_EQ(v->followMode, 1u);
    EXPECT_EQ(v->heli.mode, c.wantMode);
    EXPECT_EQ(v->heli.routeCount, 0);
    EXPECT_EQ(v->heli.routeIndex, c.wantRouteIndex);
    // 100 behind an entity facing +x.
    EXPECT_FLOAT_EQ(v->heli.goalPos[0], 1900.0f);
    TearDown();
    SetUp();
  }
}

// The entity is at 300 and the offset is 40, 50 and 60, so the station is at x 250, 40 off to a
// side and 60 up. The side is checked without its sign.
TEST_F(HeliFlightTest, AFollowerInSightFliesStraightToItsEntityAndKeepsStationBesideIt) {
  Start();
  Vec3_Set(v->boxHalfSize, 8, 8, 8);
  ent->box = {{0, 0, 0}, {8, 8, 8}};
  Call(M_SET_SPEED, Self(), {F(20), F(20), F(20)});
  GameEntity* target = G_Spawn();
  target->health = 100;
  const float at[3] = {300, 0, 0};
  G_SetEntityOrigin(target, at);
  ASSERT_FALSE(Call(M_FOLLOW, Self(), {gsc_test::E(target), V(40, 50, 60)}).raised);
  Step();
  EXPECT_EQ(v->heli.navMode, 1) << "in sight within 400: straight at it";
  int arrivedAt = -1;
  for (int i = 0; i < 400; i++) {
    Step();
    if (arrivedAt < 0 && v->heli.mode == 2) arrivedAt = i;
  }
  ASSERT_GE(arrivedAt, 0);
  // Beside it: 50 behind, 40 to a side, 60 up (the station and a wander of a few units).
  EXPECT_NEAR(v->origin[0], 250.0f, 8.0f);
  EXPECT_NEAR(std::fabs(v->origin[1]), 40.0f, 8.0f);
  EXPECT_NEAR(v->origin[2], 60.0f, 8.0f);
  EXPECT_LE(v->speed, 14.08f + 0.01f);
  // An ordinary goal takes over from following, so the entity no longer sets the goal.
  Call(M_GOAL_POS, Self(), {V(0, 0, 0), I(1)});
  EXPECT_EQ(v->followMode, 0u) << "a goal ends the following";
}

TEST_F(HeliFlightTest, AWaypointAheadWithinTheLastStepCountsAsReachedHoweverFarToTheSide) {
  struct Case {
    float wx, wy;
    bool reached;
  };
  // The last step went from x 0 to x 10: reached when no more than one such step lies ahead.
  const Case cases[] = {{12, 500, true}, {19.9f, -300, true}, {12, 3, true},
                        {5, 0, false},   {21, 0, false},      {-1, 0, false}};
  for (const Case& c : cases) {
    Start();
    v->followMode = 1;
    v->driveState = VEH_DRIVE_GOAL;
    VehicleHeliState& h = v->heli;
    h.mode = 1;
    h.stopAtGoal = 1;
    Vec3_Set(h.goalPos, 5000, 0, 0);
    Vec3_Set(v->origin, 10, 0, 0);
    Vec3_Set(h.prevOrigin, 0, 0, 0);
    h.navMode = 2;
    h.waypointCount = 2;
    h.waypointIndex = 0;
    h.routeCount = h.routeIndex = 0;
    h.recheckSteps = 5;
    Vec3_Set(h.waypoints[0], c.wx, c.wy, 0);
    // Far beyond the reach of one step, so the index can move on by one at most.
    Vec3_Set(h.waypoints[1], 4000, 0, 0);
    VEH_HeliLoadState(&h, v);
    // Set again after the load, so that the last step is 10 units long whatever the load wrote
    // there.
    Vec3_Set(h.prevOrigin, 0, 0, 0);
    VEH_HeliFlyRoute(v, &h);
    EXPECT_EQ(h.waypointIndex, c.reached ? 1 : 0) << c.wx << " " << c.wy;
    TearDown();
    SetUp();
  }
}

// The six nodes are 64 apart. From -157 the first node is only 3 units away and is left out, so
// the route has 5 points and begins at -96. From -180 it is 20 away and stays, which makes 6
// points.
TEST_F(HeliFlightTest, ARouteRunsOverTheNodesSkippingAFirstNodeUnderTheHelicopterAndResumesWhereItWas) {
  Start();
  // x -160, -96 .. 160, where the empty world's traces down from 100 above the nodes' line end.
  GraphData graph(6, 1);
  for (PathNode& n : graph.nodes) {
    n.origin[0] -= 160.0f;
    n.origin[2] = -900.0f;
  }
  Path_UseData("mp_test", &graph.data);
  for (size_t i = 0; i < graph.nodes.size(); i++) Path_SpawnNode();
  Path_InitZoneNodes();
  struct Case {
    float startX;
    int firstNode;
  };
  for (const Case c : {Case{-157, 1}, Case{-180, 0}}) {
    SCOPED_TRACE(c.startX);
    VehicleHeliState& h = v->heli;
    Vec3_Set(h.origin, c.startX, 0, 100);
    Vec3_Set(h.goalPos, 160, 0, 100);
    std::memset(h.route, 0, sizeof(h.route));  // no earlier route to go on with
    h.routeIndex = 0;
    ASSERT_TRUE(VEH_HeliPlanRoute(v, &h));
    ASSERT_EQ(h.routeCount, 6 - c.firstNode);
    for (int i = 0; i < h.routeCount; i++) EXPECT_EQ(h.route[i][0], 64.0f * (c.firstNode + i) - 160.0f) << i;
    EXPECT_EQ(h.routeIndex, 0);
    // Planned again on the way: the point it last took is where it goes on.
    h.routeIndex = 3;
    ASSERT_TRUE(VEH_HeliPlanRoute(v, &h));
    // With index 3 the point last taken is number 2. The new plan gives the same points, finds
    // that one again and goes on from it instead of starting over at 0.
    EXPECT_EQ(h.routeIndex, 2);
  }
}

// The state is zeroed, so the helicopter is at the origin and the point is also the direction. In
// the first case 0.4 of the old velocity stays, 40 along x, and 0.6 of the speed goes towards the
// point, 60 along y. On the point itself only the first part is left: (30, 40) becomes (12, 16).
TEST_F(HeliFlightTest, ARedirectTurnsMostOfTheSpeedTowardsTheNewPoint) {
  struct Case {
    float vel[3];
    float point[3];
    float want[3];
  };
  const Case cases[] = {
      {{100, 0, 0}, {0, 50, 0}, {40, 60, 0}},
      {{0, 0, 100}, {0, 0, -10}, {0, 0, 20}},
      {{0, 0, 0}, {10, 0, 0}, {0, 0, 0}},
      {{30, 40, 0}, {0, 0, 0}, {12, 16, 0}},  // on the point: no new direction
  };
  for (const Case& c : cases) {
    VehicleHeliState s = {};
    Vec3_Copy(c.vel, s.velocity);
    VEH_HeliRedirect(&s, c.point);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(s.velocity[i], c.want[i], 1e-3f) << i;
  }
}

// Each case breaks one condition and meets the others: both the entity and the offset given,
// speeds set, and a helicopter. followMode must still be 0, so a refused call does not begin to
// follow.
TEST_F(HeliFlightTest, TheFollowMethodRefusesBadCalls) {
  struct Case {
    const char* name;
    uint32_t type;
    bool speeds;
    int args;
  };
  const Case cases[] = {{"one argument", VEH_TYPE_HELICOPTER, true, 1},
                        {"no speeds", VEH_TYPE_HELICOPTER, false, 2},
                        {"a jeep", VEH_TYPE_GROUND, true, 2}};
  for (const Case& c : cases) {
    Start(c.type);
    if (c.speeds) v->targetSpeed = v->speedAccel = v->speedDecel = 100.0f;
    GameEntity* target = G_Spawn();
    target->health = 100;
    std::vector<gsc_test::Arg> args = {gsc_test::E(target)};
    if (c.args > 1) args.push_back(V(0, 0, 0));
    EXPECT_TRUE(Call(M_FOLLOW, Self(), args).raised) << c.name;
    EXPECT_EQ(v->followMode, 0u) << c.name;
    TearDown();
    SetUp();
  }
}

// The lean runs from -1 to 1. From 0.999 a rate of 10 would carry it well past 1 in one step, so
// it is held at 1. The rate is zeroed as well; otherwise it would go on pushing against the edge
// and delay the way back.
TEST_F(HeliFlightTest, ThePilotsLeanStopsAtTheEdgeAndStopsPushingOutwards) {
  Start();
  GameEntity* pilot = Connected(0);
  v->pilotLean[0] = 0.999f;
  v->pilotLeanRate[0] = 10.0f;
  // A centred stick, so the lean moves by its own rate and not by the pilot's input.
  const VehicleHeliStick stick = {};
  float accel[3];
  VehicleHeliAttitude att;
  VEH_HeliPilotControls(ent, pilot, &stick, accel, &att);
  EXPECT_EQ(v->pilotLean[0], 1.0f);
  EXPECT_EQ(v->pilotLeanRate[0], 0.0f);
  EXPECT_FLOAT_EQ(att.pitch, 35.0f) << "full lean forward at yaw 0 is the largest pitch";
  // Back from the edge: a rate pulling inwards is kept.
  v->pilotLean[0] = -1.0f;
  v->pilotLeanRate[0] = 0.5f;
  VEH_HeliPilotControls(ent, pilot, &stick, accel, &att);
  // Exactly on the edge but moving inwards: the rate may be dropped only when it points outwards,
  // or the lean would stick there.
  EXPECT_GT(v->pilotLean[0], -1.0f);
  EXPECT_GT(v->pilotLeanRate[0], 0.0f);
}

}  // namespace
