// Vector, angle and trajectory builtins, called by id as scripts call them. Expected values are
// worked out by hand from the geometry (right angles, 3-4-5 triangles, the 45-degree launch).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/math/math_quat.h"
#include "game/g_init.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "script/scr_variable.h"

using namespace gsc_test;

namespace {

// The ids don't run in one sequence: ANGLES_TO_AXIS is 0x24e while its neighbours lie around
// 0x11a. Each is therefore written out, and a changed number would call another builtin.
constexpr uint32_t DISTANCE_SQUARED = 0xf0, DISTANCE_2D_SQUARED = 0x225, LENGTH = 0xf1, LENGTH_2D = 0xf2,
                   LENGTH_SQUARED = 0xf3, LENGTH_2D_SQUARED = 0xf4, CLOSER = 0xf5, VECTOR_DOT = 0xf6,
                   VECTOR_CROSS = 0xf7, AXIS_TO_ANGLES = 0xf8, VECTOR_NORMALIZE = 0x114, VECTOR_TO_ANGLES = 0x115,
                   VECTOR_TO_YAW = 0x116, VECTOR_LERP = 0x117, ANGLES_TO_UP = 0x118, ANGLES_TO_RIGHT = 0x119,
                   ANGLES_TO_FORWARD = 0x11a, ANGLES_TO_AXIS = 0x24e, ANGLES_DELTA = 0x11b, COMBINE_ANGLES = 0x11c,
                   INVERT_ANGLES = 0x253, ROTATE_VECTOR = 0x11e, ROTATE_VECTOR_INVERTED = 0x254,
                   ROTATE_POINT_AROUND_VECTOR = 0x11f, TRANSFORM_MOVE = 0x11d, INVERSE_TRANSFORM_COMBINE = 0x255,
                   VECTOR_CLAMP_LENGTH = 0x28c, DOPPLER_PITCH_SCALE = 0x24c, TRAJECTORY_INITIAL_VELOCITY = 0x228,
                   TRAJECTORY_MIN_LAUNCH_SPEED = 0x229, TRAJECTORY_LAUNCH_ANGLE = 0x22a,
                   TRAJECTORY_FLIGHT_TIME = 0x22b, TRAJECTORY_HEIGHT_AT_TIME = 0x22c, TRAJECTORY_TEST = 0x22d;

// The tolerance is absolute, whatever the size of the value. At the largest expected result, about
// 632, neighbouring floats lie about 0.00006 apart, so 0.001 still leaves room for rounding.
constexpr float kTol = 1e-3f;

class VectorBuiltinTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
  }
  // The members of an array result in the order a script's foreach sees them (oldest first),
  // each with its key (0 without one).
  static std::vector<std::pair<uint32_t, std::vector<float>>> Members(const Result& r) {
    std::vector<std::pair<uint32_t, std::vector<float>>> out;
    // A result that isn't an array gives an empty list, so the size checks in the tests fail
    // before any member is indexed.
    if (r.value.type != VAR_POINTER) return out;
    const uint32_t array = r.value.u.pointerValue;
    // The walk begins at the last child and follows the previous siblings. That direction yields
    // the oldest member first, and the tests index the list by that order.
    for (uint32_t c = Scr_GetLastChild(array); c; c = Scr_GetPrevSibling(array, c)) {
      const ScriptVariableUnion v = Scr_GetChildValue(array, c);
      const uint32_t name = Scr_GetChildName(array, c);
      // The three floats are copied out, so the list doesn't point into script memory.
      out.push_back({Scr_GetChildType(array, c) == VAR_VECTOR ? name : 0,
                     {v.vectorValue[0], v.vectorValue[1], v.vectorValue[2]}});
    }
    return out;
  }
};

// The size assertion protects the indexing below, but it only leaves this helper: the calling test
// goes on with its next check or row.
void ExpectVector(const std::vector<float>& v, float x, float y, float z, const std::string& what) {
  ASSERT_EQ(v.size(), 3u) << what;
  EXPECT_NEAR(v[0], x, kTol) << what;
  EXPECT_NEAR(v[1], y, kTol) << what;
  EXPECT_NEAR(v[2], z, kTol) << what;
}

// Angles compared as directions: yaw 330 and yaw -30 are one orientation.
float Wrap(float a) { return std::remainder(a, 360.0f); }

TEST_F(VectorBuiltinTest, VectorResults) {
  // Clamping scales the whole vector and keeps its direction: (30, 0, 40) has length 50 and is
  // scaled by 10/50 to (6, 0, 8), and (0.3, 0, 0.4) has length 0.5 and is scaled by 2/0.5 to (1.2,
  // 0, 1.6). A zero vector has no direction to scale, so the minimum is laid along x. The throw
  // must be back at height 0 after one second: 0 = vz - 800/2 gives vz = 400, while x needs 100
  // units per second.
  const struct {
    const char* what;
    uint32_t id;
    std::vector<Arg> args;
    // The axes are x forward, y left and z up at zero angles. Yaw 90 thus turns forward onto y and
    // right onto x, and a pitch of 90 points forward down, which brings up onto x. Components are
    // compared as they come, without Wrap, so a yaw of -270 would fail where 90 is expected.
    float x, y, z;
  } rows[] = {
      {"the zero vector stays zero", VECTOR_NORMALIZE, {V(0, 0, 0)}, 0, 0, 0},
      {"normalised 3-0-4", VECTOR_NORMALIZE, {V(3, 0, 4)}, 0.6f, 0, 0.8f},
      {"cross of x and y", VECTOR_CROSS, {V(1, 0, 0), V(0, 1, 0)}, 0, 0, 1},
      {"lerp halfway", VECTOR_LERP, {V(0, 0, 0), V(10, 20, 30), F(0.5f)}, 5, 10, 15},
      {"lerp is not clamped", VECTOR_LERP, {V(0, 0, 0), V(10, 20, 30), F(2)}, 20, 40, 60},
      {"clamp raises zero to the minimum along x", VECTOR_CLAMP_LENGTH, {V(0, 0, 0), F(10), F(2)}, 2, 0, 0},
      {"clamp without a minimum keeps zero", VECTOR_CLAMP_LENGTH, {V(0, 0, 0), F(10)}, 0, 0, 0},
      {"clamp shortens to the maximum", VECTOR_CLAMP_LENGTH, {V(30, 0, 40), F(10)}, 6, 0, 8},
      {"clamp lengthens to the minimum", VECTOR_CLAMP_LENGTH, {V(0.3f, 0, 0.4f), F(10), F(2)}, 1.2f, 0, 1.6f},
      {"forward of yaw 90", ANGLES_TO_FORWARD, {V(0, 90, 0)}, 0, 1, 0},
      {"right of yaw 90", ANGLES_TO_RIGHT, {V(0, 90, 0)}, 1, 0, 0},
      {"up of pitch 90", ANGLES_TO_UP, {V(90, 0, 0)}, 1, 0, 0},
      {"x rotated by yaw 90", ROTATE_VECTOR, {V(1, 0, 0), V(0, 90, 0)}, 0, 1, 0},
      {"y seen from yaw 90", ROTATE_VECTOR_INVERTED, {V(0, 1, 0), V(0, 90, 0)}, 1, 0, 0},
      {"x a quarter turn about z", ROTATE_POINT_AROUND_VECTOR, {V(0, 0, 1), V(1, 0, 0), F(90)}, 0, 1, 0},
      {"axis of yaw 90 back to angles", AXIS_TO_ANGLES, {V(0, 1, 0), V(1, 0, 0), V(0, 0, 1)}, 0, 90, 0},
      {"the direction of y", VECTOR_TO_ANGLES, {V(0, 5, 0)}, 0, 90, 0},
      {"start velocity of a one-second throw", TRAJECTORY_INITIAL_VELOCITY,
       {V(0, 0, 0), V(100, 0, 0), V(0, 0, -800), F(1)}, 100, 0, 400},
  };
  for (const auto& row : rows) {
    const Result r = CallFunction(row.id, row.args);
    EXPECT_FALSE(r.raised) << row.what;
    ExpectVector(r.Vector(), row.x, row.y, row.z, row.what);
  }
}

TEST_F(VectorBuiltinTest, FloatAndIntegerResults) {
  // The vector (3, 4, 12) gives 9 + 16 + 144 = 169 and length 13, or 25 and 5 without z. The
  // height is 100 * 0.5 - 800 * 0.25 / 2 = 50 - 100 = -50. The least launch speed on level ground
  // belongs to the 45-degree throw, where v^2 = g x = 800 * 500. The angle delta is the arc cosine
  // of the quaternions' dot product, cos 45 for a quarter turn, hence 45 and not 90.
  const struct {
    const char* what;
    uint32_t id;
    std::vector<Arg> args;
    // The doppler rows work out as 1 + x / speed, with x from the fourth vector and the speed from
    // the seventh argument, or 13397 without one. So 2 * 13397 gives 3, and -0.95 * 13397 gives
    // 0.05. The sixth argument is an exponent: 1 + 50/100 = 1.5 squared is 2.25. Results are held
    // between 0.1 and 1.99, so 2.25 and 3 both become 1.99, 0.05 becomes 0.1, and 1 + 20/100 = 1.2
    // passes unchanged.
    float expected;
    // Selects how the result is read: the builtins that answer with an integer go through Int and
    // are compared exactly, the others through Float with the tolerance.
    bool integer;
  } rows[] = {
      {"squared distance", DISTANCE_SQUARED, {V(0, 0, 0), V(3, 4, 12)}, 169, false},
      {"squared distance over x and y", DISTANCE_2D_SQUARED, {V(0, 0, 0), V(3, 4, 12)}, 25, false},
      {"length", LENGTH, {V(3, 4, 12)}, 13, false},
      {"length over x and y", LENGTH_2D, {V(3, 4, 12)}, 5, false},
      {"squared length", LENGTH_SQUARED, {V(3, 4, 12)}, 169, false},
      {"squared length over x and y", LENGTH_2D_SQUARED, {V(3, 4, 12)}, 25, false},
      {"dot", VECTOR_DOT, {V(1, 2, 3), V(4, -5, 6)}, 12, false},
      {"a strictly closer", CLOSER, {V(0, 0, 0), V(1, 0, 0), V(2, 0, 0)}, 1, true},
      {"the same distance is not closer", CLOSER, {V(0, 0, 0), V(0, 3, 0), V(3, 0, 0)}, 0, true},
      {"yaw of y", VECTOR_TO_YAW, {V(0, 1, 0)}, 90, false},
      {"a quarter turn is 45 by the half-angle", ANGLES_DELTA, {V(0, 0, 0), V(0, 90, 0)}, 45, false},
      {"doppler with everything at rest", DOPPLER_PITCH_SCALE, {V(0, 0, 0), V(0, 0, 0), V(0, 0, 0), V(0, 0, 0)},
       1, false},
      {"a doppler ratio of 3 is capped", DOPPLER_PITCH_SCALE,
       {V(0, 0, 0), V(0, 0, 0), V(-1, 0, 0), V(2 * 13397.0f, 0, 0)}, 1.99f, false},
      {"a doppler ratio of a tenth is raised", DOPPLER_PITCH_SCALE,
       {V(0, 0, 0), V(0, 0, 0), V(-1, 0, 0), V(-0.95f * 13397.0f, 0, 0)}, 0.1f, false},
      {"a doppler ratio of 1.5 squared", DOPPLER_PITCH_SCALE,
       {V(0, 0, 0), V(0, 0, 0), V(-1, 0, 0), V(50, 0, 0), F(1), F(2), F(100)}, 1.99f, false},
      {"a doppler ratio of 1.2 at speed 100", DOPPLER_PITCH_SCALE,
       {V(0, 0, 0), V(0, 0, 0), V(-1, 0, 0), V(20, 0, 0), F(1), F(1), F(100)}, 1.2f, false},
      {"height after half a second", TRAJECTORY_HEIGHT_AT_TIME, {F(100), F(800), F(0.5f)}, -50, false},
      {"least launch speed over 500 units", TRAJECTORY_MIN_LAUNCH_SPEED, {V(0, 0, 0), V(300, 400, 0), F(800)},
       std::sqrt(800.0f * 500.0f), false},
      // With v^2 = 1.25 g x the lower angle has tan 1/2; the flight time is 2 v sin / g.
      {"the lower launch angle", TRAJECTORY_LAUNCH_ANGLE, {F(std::sqrt(500000.0f)), F(800), F(500), F(0)},
       26.56505f, false},
      {"flight time at the lower angle", TRAJECTORY_FLIGHT_TIME,
       {V(0, 0, 0), V(300, 400, 0), F(std::sqrt(500000.0f)), F(800)},
       2.0f * std::sqrt(500000.0f) * 0.4472136f / 800.0f, false},
      {"the test is always 0", TRAJECTORY_TEST, {I(1), I(2), I(3), I(4), I(5), I(6)}, 0, true},
  };
  for (const auto& row : rows) {
    const Result r = CallFunction(row.id, row.args);
    EXPECT_FALSE(r.raised) << row.what;
    if (row.integer) {
      EXPECT_EQ(r.Int(), static_cast<int>(row.expected)) << row.what;
    } else {
      EXPECT_NEAR(r.Float(), row.expected, kTol) << row.what;
    }
  }
}

TEST_F(VectorBuiltinTest, RefusedCalls) {
  // Each row breaks one rule: the argument count, the order or sign of the clamp limits, a zero
  // speed or exponent, or the argument's type. The other doppler arguments are at rest, a case
  // that gives 1 when the call is accepted, so only the named argument can cause the refusal.
  const struct {
    const char* what;
    uint32_t id;
    std::vector<Arg> args;
  } rows[] = {
      {"normalise takes exactly one", VECTOR_NORMALIZE, {V(1, 0, 0), V(1, 0, 0)}},
      {"axis to angles takes exactly three", AXIS_TO_ANGLES, {V(1, 0, 0), V(0, 1, 0)}},
      {"lerp takes exactly three", VECTOR_LERP, {V(0, 0, 0), V(1, 1, 1)}},
      {"a minimum above the maximum", VECTOR_CLAMP_LENGTH, {V(1, 0, 0), F(5), F(6)}},
      {"a negative maximum", VECTOR_CLAMP_LENGTH, {V(1, 0, 0), F(-1)}},
      {"doppler with three arguments", DOPPLER_PITCH_SCALE, {V(0, 0, 0), V(0, 0, 0), V(0, 0, 0)}},
      {"doppler with a zero speed", DOPPLER_PITCH_SCALE,
       {V(0, 0, 0), V(0, 0, 0), V(0, 0, 0), V(0, 0, 0), F(1), F(1), F(0)}},
      {"doppler with a zero exponent", DOPPLER_PITCH_SCALE,
       {V(0, 0, 0), V(0, 0, 0), V(0, 0, 0), V(0, 0, 0), F(1), F(0)}},
      {"the trajectory test with five", TRAJECTORY_TEST, {I(1), I(2), I(3), I(4), I(5)}},
      {"height at time takes exactly three", TRAJECTORY_HEIGHT_AT_TIME, {F(100), F(800)}},
      {"a float where a vector is read", LENGTH, {F(3)}},
  };
  for (const auto& row : rows) {
    const Result r = CallFunction(row.id, row.args);
    EXPECT_TRUE(r.raised) << row.what;
    // A refused call must also leave no return value behind.
    EXPECT_FALSE(r.pushed) << row.what;
  }
}

TEST_F(VectorBuiltinTest, AnglesDeltaRefusesADotProductAboveOne) {
  // The quaternions come from a polynomial sine: some orientations are a little longer than
  // one, and their product with themselves is above 1.
  float over[3] = {};
  // The yaw is searched for and not written down, so the test doesn't hang on the rounding of one
  // particular angle.
  bool found = false;
  for (int yaw = 1; yaw < 360 && !found; yaw++) {
    const float a[3] = {0, static_cast<float>(yaw), 0};
    quat_t q;
    Math_AnglesToQuat(a, q);
    // This sum is the dot product of the quaternion with itself, the same quantity the builtin
    // gets when both arguments are equal.
    if (q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3] > 1.0f) {
      over[1] = a[1];
      found = true;
    }
  }
  // Without a hit, over would still be all zeros and the calls below would test an ordinary
  // orientation.
  ASSERT_TRUE(found);
  // Equal angles should differ by nothing, yet a product even slightly above 1 has no arc cosine,
  // so the call raises.
  const Result refused = CallFunction(ANGLES_DELTA, {V(over[0], over[1], over[2]), V(over[0], over[1], over[2])});
  EXPECT_TRUE(refused.raised);
  // The last argument makes the call with no script running. The product is then taken as 1.0,
  // whose arc cosine is 0.
  const Result fallback =
      CallFunction(ANGLES_DELTA, {V(over[0], over[1], over[2]), V(over[0], over[1], over[2])}, false);
  EXPECT_NEAR(fallback.Float(), 0.0f, kTol) << "without a running script the delta of 1.0 is used";
}

TEST_F(VectorBuiltinTest, AngleCompositions) {
  // Both turns are about z, so the yaws simply add up to 90 and the order of the two arguments
  // can't show here.
  const Result combined = CallFunction(COMBINE_ANGLES, {V(0, 30, 0), V(0, 60, 0)});
  ASSERT_EQ(combined.Vector().size(), 3u);
  EXPECT_NEAR(Wrap(combined.Vector()[1]), 90.0f, kTol);
  const Result inverted = CallFunction(INVERT_ANGLES, {V(0, 30, 0)});
  ASSERT_EQ(inverted.Vector().size(), 3u);
  // An inverse reported as yaw 330 wraps to -30 and passes as well.
  EXPECT_NEAR(Wrap(inverted.Vector()[1]), -30.0f, kTol);
}

TEST_F(VectorBuiltinTest, ArrayResultsHoldTheirMembersInOrder) {
  // Zero angles give the unturned axes, so each member shows its own sign and place.
  const Result axis = CallFunction(ANGLES_TO_AXIS, {V(0, 0, 0)});
  auto m = Members(axis);
  ASSERT_EQ(m.size(), 3u);
  // The keys are checked apart from the vectors, since a script may read a member by key as well
  // as by order.
  EXPECT_EQ(m[0].first, scr_const.forward);
  EXPECT_EQ(m[1].first, scr_const.right);
  EXPECT_EQ(m[2].first, scr_const.up);
  ExpectVector(m[0].second, 1, 0, 0, "forward");
  ExpectVector(m[1].second, 0, -1, 0, "right is the negated left row");
  ExpectVector(m[2].second, 0, 0, 1, "up");

  // Pose C at (1, 0, 0) in frame B (the identity) carried into frame A (yaw 90 at (5, 0, 0)).
  const Result moved =
      CallFunction(TRANSFORM_MOVE, {V(5, 0, 0), V(0, 90, 0), V(0, 0, 0), V(0, 0, 0), V(1, 0, 0), V(0, 0, 0)});
  m = Members(moved);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].first, scr_const.origin);
  EXPECT_EQ(m[1].first, scr_const.angles);
  // C's origin (1, 0, 0) turned by yaw 90 is (0, 1, 0), and adding A's origin (5, 0, 0) gives (5,
  // 1, 0).
  ExpectVector(m[0].second, 5, 1, 0, "origin");
  // C isn't turned within B, so A's yaw of 90 is all that remains.
  EXPECT_NEAR(Wrap(m[1].second[1]), 90.0f, kTol);

  // The inverse of frame 1 (yaw 90 at (1, 0, 0)) then frame 2 (no turn at (0, 1, 0)): the origin
  // of 1 goes back to zero, (-1, 0, 0) turned by -90 is (0, 1, 0), then moved by (0, 1, 0).
  const Result combined = CallFunction(INVERSE_TRANSFORM_COMBINE, {V(1, 0, 0), V(0, 90, 0), V(0, 1, 0), V(0, 0, 0)});
  m = Members(combined);
  ASSERT_EQ(m.size(), 2u);
  // The turned point (0, 1, 0) plus frame 2's origin (0, 1, 0) gives (0, 2, 0).
  ExpectVector(m[0].second, 0, 2, 0, "origin");
  // Inverting frame 1 negates its yaw of 90, and frame 2 adds no turn.
  EXPECT_NEAR(Wrap(m[1].second[1]), -90.0f, kTol);
}

}  // namespace
