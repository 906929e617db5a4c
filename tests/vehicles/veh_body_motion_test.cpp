// The body motion the vehicles' test map sends its clients: the shake after a blow, a boat's
// idle sway, and the springs that pull the body back, seen in the entity state's body pitch and
// roll words.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/g_entity.h"
#include "game/g_level.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_record.h"
#include "veh_map_fixture.h"

namespace {

constexpr float kDegToRad = 0.017453292f;

class VehicleBodyMotionTest : public VehicleMapTest {
 protected:
  // The vehicle with a body that only the shake or the idle sway moves: no springs, no torques.
  Vehicle* Still(const char* name) {
    GameEntity* e = Named(name);
    if (!e || !e->vehicle) return nullptr;
    VehicleDef* def = const_cast<VehicleDef*>(VEH_GetDef(e->vehicle));
    def->pitchSpring = def->rollSpring = def->pitchDamping = def->rollDamping = 0.0f;
    def->pitchFromAccel = def->rollFromAccel = def->pitchFromSpeed = def->rollFromSpeed = 0.0f;
    def->pitchFromSideSpeed = 0.0f;
    def->maxBodyPitch = 10.0f;
    def->maxBodyRoll = 20.0f;
    return e->vehicle;
  }
  static float Word(const Vehicle* v, int word) {
    float f;
    std::memcpy(&f, &v->ent->s.typeData[word], sizeof(f));
    return f;
  }
};

// The tank stands at yaw 90: its forward is +y, its left -x.
TEST_F(VehicleBodyMotionTest, ABlowShakesTheBodyForASecondWithATenStepPeriodFallingToNothing) {
  Vehicle* v = Still("tank");
  ASSERT_NE(v, nullptr);
  ASSERT_FLOAT_EQ(v->angles[1], 90.0f);
  struct Case {
    const char* what;
    float dir[3];
    float strength;
    float pitch, roll;  // the shake's amplitudes
  };
  const Case cases[] = {
      {"from ahead: pitch only, by the largest pitch", {0, 1, 0}, 1.0f, 10.0f, 0.0f},
      {"from the right: roll only, by the largest roll", {1, 0, 0}, 1.0f, 0.0f, 20.0f},
      {"a strength past 1 counts as 1", {0, 3, 0}, 2.5f, 10.0f, 0.0f},
      {"half strength, half way round", {1, 1, 0}, 0.5f, 5.0f * std::sqrt(0.5f), 10.0f * std::sqrt(0.5f)},
      {"from straight above: no direction on the floor, no shake", {0, 0, -1}, 1.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    v->bodyPitchVel = v->bodyRollVel = 0.0f;
    VEH_BodyShake(v->ent, c.dir, c.strength, 0.0f, 0.0f);
    for (int step = 0; step < 20; step++) {
      VEH_UpdateBodySway(v);
      const float s = std::sin(36.0f * static_cast<float>(step) * kDegToRad) * (1.0f - 0.05f * static_cast<float>(step));
      EXPECT_NEAR(Word(v, VEH_ES_BODY_PITCH), s * c.pitch, 1e-3f) << "step " << step;
      EXPECT_NEAR(Word(v, VEH_ES_BODY_ROLL), s * c.roll, 1e-3f) << "step " << step;
    }
    // Twenty steps on the shake is spent: a 21st step leaves the body where the last one put
    // it (without springs nothing pulls it back).
    const float pitch = Word(v, VEH_ES_BODY_PITCH), roll = Word(v, VEH_ES_BODY_ROLL);
    VEH_UpdateBodySway(v);
    EXPECT_LE(v->shakeTime, 0.0f);
    EXPECT_EQ(Word(v, VEH_ES_BODY_PITCH), pitch);
    EXPECT_EQ(Word(v, VEH_ES_BODY_ROLL), roll);
  }
}

// With yaw period 18 the sway's heading turns a degree a call; at level time 500 with a period
// of 2 s the sway is a quarter through its wave (cos 0, sin 1).
TEST_F(VehicleBodyMotionTest, ABoatSwaysAtRestLessWithSpeedAndNotAtItsSwaySpeed) {
  Vehicle* v = Still("boat");
  ASSERT_NE(v, nullptr);
  VehicleDef* def = const_cast<VehicleDef*>(VEH_GetDef(v));
  def->swayAmplitude = 4.0f;
  def->swayPeriod = 2.0f;
  def->swayYawPeriod = 18.0f;
  def->swayMaxSpeed = 100.0f;
  v->angles[1] = 0.0f;
  G_GetLevel()->time = 500;
  struct Case {
    float speed;
    float amplitude;
  };
  const Case cases[] = {{0.0f, 4.0f}, {50.0f, 2.0f}, {100.0f, 0.0f}, {250.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    v->swayYaw = 0.0f;
    v->speed = c.speed;
    float pitch, roll;
    VEH_BoatIdleSway(v, &pitch, &roll);
    const float a = (c.amplitude > 0.0f ? 1.0f : 0.0f) * kDegToRad;
    EXPECT_NEAR(pitch, 0.3f * c.amplitude * std::sin(a), 1e-4f);
    EXPECT_NEAR(roll, 1.5f * 0.3f * c.amplitude * std::cos(a), 1e-4f);
  }
}

// The springs pull the body towards the idle sway: a boat at rest with springs rocks, its body
// words changing as the level's time goes on, and never past the largest pitch and roll.
TEST_F(VehicleBodyMotionTest, ABoatAtRestRocksOnItsSpringsWithinItsLimits) {
  Vehicle* v = Still("boat");
  ASSERT_NE(v, nullptr);
  VehicleDef* def = const_cast<VehicleDef*>(VEH_GetDef(v));
  def->swayAmplitude = 4.0f;
  def->swayPeriod = 2.0f;
  def->swayYawPeriod = 18.0f;
  def->swayMaxSpeed = 100.0f;
  def->pitchSpring = def->rollSpring = 40.0f;
  def->pitchDamping = def->rollDamping = 4.0f;
  def->maxBodyPitch = 3.0f;
  def->maxBodyRoll = 5.0f;
  v->speed = 0.0f;
  float lowest = 1e9f, highest = -1e9f;
  for (int step = 0; step < 80; step++) {
    G_GetLevel()->time = 50 * step;
    VEH_UpdateBodySway(v);
    const float p = Word(v, VEH_ES_BODY_PITCH), q = Word(v, VEH_ES_BODY_ROLL);
    ASSERT_LE(std::fabs(p), 3.0f) << step;
    ASSERT_LE(std::fabs(q), 5.0f) << step;
    lowest = std::fmin(lowest, q);
    highest = std::fmax(highest, q);
  }
  EXPECT_GT(highest - lowest, 2.0f) << "the boat rocks from side to side";
}

}  // namespace
