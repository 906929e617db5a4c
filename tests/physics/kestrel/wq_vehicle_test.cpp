// The ray-cast vehicle on its own: the traction curve, the set-up from a description, and steps
// on a flat static ground or in the air, checked against hand-computed forces and impulses.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physics/kestrel/wq_body.h"
#include "physics/kestrel/wq_fixture.h"
#include "physics/kestrel/wq_polytope_data.h"
#include "physics/kestrel/wq_vehicle.h"
#include "physics/kestrel/wq_world.h"
#include "physics/kestrel/kestrel_test.h"

namespace {

constexpr float kMass = 1000.0f;
constexpr float kGravity = 800.0f;
// Mass 1000 at gravity 800 puts 200000 on each of four wheels, and at this stiffness a spring sags
// 200000 / 20000 = 10 under it. Many expected values below build on these numbers.
constexpr float kStiffness = 20000.0f;
constexpr float kRadius = 10.0f;
constexpr float kDt = 1.0f / 60.0f;

// Builds a vehicle description axle by axle; every wheel starts from one template.
class VehicleDescBuilder {
 public:
  explicit VehicleDescBuilder(wqBodyHandle chassis) {
    desc_.upAxis = wqVec(0, 0, 1);
    desc_.forwardAxis = wqVec(1, 0, 0);
    desc_.chassis = chassis;
    desc_.rayFilter[0] = desc_.rayFilter[1] = 0xFFFFFFFFu;
    wheel_.radius = kRadius;
    wheel_.driveWeight = 1.0f;
    wheel_.driveSide = 2;
    wheel_.bumpTravel = 20.0f;
    wheel_.droopTravel = 10.0f;
    wheel_.springStiffness = kStiffness;
    wheel_.springDamping = 3000.0f;
    wheel_.longFriction = 100.0f;
    wheel_.latFriction = 100.0f;
  }
  VehicleDescBuilder& Wheel(const wqVehicleWheelDesc& w) {
    wheel_ = w;
    return *this;
  }
  // Changes reach only the axles added afterwards, since Axle() copies the template. Attachment,
  // drive side, steering flags and drive weight are overwritten there, so setting them here has no
  // effect.
  wqVehicleWheelDesc& Template() { return wheel_; }
  // A two-wheel axle at x, its wheels at y = +halfTrack (left, side 0) and -halfTrack.
  VehicleDescBuilder& Axle(float x, float halfTrack, bool steers = false, bool inverted = false,
                           float driveWeight = 1.0f) {
    wqVehicleAxleDesc axle = {};
    for (int side = 0; side < 2; side++) {
      wqVehicleWheelDesc w = wheel_;
      w.attachment = wqVec(x, side == 0 ? halfTrack : -halfTrack, 0.0f);
      w.driveSide = side;
      w.steers = steers ? 1 : 0;
      w.invertedSteering = inverted ? 1 : 0;
      w.driveWeight = driveWeight;
      axle.wheels[side] = w;
    }
    axle.wheelCount = 2;
    axles_.push_back(axle);
    return *this;
  }
  // Changes the count alone and leaves the wheel entries as they are, which lets a test describe
  // an empty or overfull axle. An axle must have been added first.
  VehicleDescBuilder& WheelsOnLastAxle(uint32_t n) {
    axles_.back().wheelCount = n;
    return *this;
  }
  VehicleDescBuilder& Axes(wqVector up, wqVector forward) {
    desc_.upAxis = up;
    desc_.forwardAxis = forward;
    return *this;
  }
  // The result points into the builder's own vector, so it holds only until the next Axle() call
  // or the end of the builder. SetUpCar drops its builder right after wqVehicle_Init, before any
  // step runs.
  const wqVehicleDesc& Build() {
    desc_.axles = axles_.data();
    desc_.axleCount = static_cast<uint32_t>(axles_.size());
    return desc_;
  }

 private:
  wqVehicleDesc desc_ = {};
  wqVehicleWheelDesc wheel_ = {};
  std::vector<wqVehicleAxleDesc> axles_;
};

class WqVehicleTest : public KestrelTest {
 protected:
  void SetUp() override {
    KestrelTest::SetUp();
    wqWorldSettings s = Kestrel_Settings();
    s.gravity = wqVec(0, 0, -kGravity);
    world = wqWorld_Create(s);
    wqPolytopeData_Init(&groundBox);
    // These are half extents: with the body at z = -50 the top face lies at z = 0.
    wqPolytopeData_MakeBox(&groundBox, wqVec(4000.0f, 4000.0f, 50.0f));
    wqPolytopeData_Init(&chassisBox);
    // In body space the box spans z = 15 to 35, so with the attachment plane at ground level it
    // stays 15 clear of the ground and the wheels alone carry the chassis.
    wqPolytopeData_MakeTransformedBox(&chassisBox, {wqQuat_Identity(), wqVec(0, 0, 25.0f)}, wqVec(60.0f, 35.0f, 10.0f));
    ground = wqBody_Create(world, Kestrel_BodyDef(wqVec(0, 0, -50.0f), WQ_BODY_STATIC));
    wqFixture_Create(ground, PolytopeDef(&groundBox));
    wqVehicle_Construct(&vehicle);
  }
  void TearDown() override {
    // The world goes first because its fixtures refer to the two boxes, which PolytopeDef hands
    // over as shared data.
    wqWorld_Destroy(world);
    wqPolytopeData_Destroy(&groundBox);
    wqPolytopeData_Destroy(&chassisBox);
    KestrelTest::TearDown();
  }
  static wqFixtureDef PolytopeDef(const wqPolytopeData* data) {
    wqFixtureDef def = Kestrel_SphereDef(wqVec(0, 0, 0), 0.0f, 1.0f);
    def.shapeKind = WQ_FIXTURE_POLYTOPE;
    def.polytope.data = data;
    def.polytope.rotation = wqQuat_Identity();
    def.polytope.offset = wqVec_Zero();
    def.polytope.scale = 1.0f;
    def.polytope.shareData = 1;
    return def;
  }
  // A chassis whose attachment plane (z = 0 in body space) is at height z.
  wqBodyHandle Chassis(float z, wqVector velocity = wqVec(0, 0, 0)) {
    const wqBodyHandle body = wqBody_Create(world, Kestrel_BodyDef(wqVec(0, 0, z)));
    wqFixture_Create(body, PolytopeDef(&chassisBox));
    const float inertia = kMass * 1000.0f;
    // Set after the fixture so that this mass, and not one worked out from the box, is in force.
    // The centre of mass lies midway between SetUpCar's axles and sides, which gives its four
    // wheels equal loads.
    wqBody_SetMassData(body, kMass, wqVec(0, 0, 10.0f),
                       {wqVec(inertia, 0, 0), wqVec(0, inertia, 0), wqVec(0, 0, inertia)});
    wqBody_SetLinearVelocity(body, velocity);
    return body;
  }
  void SetUpCar(wqBodyHandle body, const wqVehicleTuning& tuning = wqVehicleTuning_Defaults()) {
    VehicleDescBuilder b(body);
    // Wheels 0 and 1 are the steering front pair, left then right, and 2 and 3 the fixed rear
    // pair. The tests index them in this order.
    b.Axle(50.0f, 30.0f, true).Axle(-50.0f, 30.0f);
    wqVehicle_Init(&vehicle, b.Build(), tuning);
  }
  float WheelWeight() const { return kMass * kGravity / 4.0f; }

  uint16_t world = WQ_NO_WORLD;
  wqPolytopeData groundBox;
  wqPolytopeData chassisBox;
  wqBodyHandle ground;
  wqVehicle vehicle;
};

TEST(WqVehicleTraction, FlatToTheKneeThenAParabolaToZero) {
  // The knee is at 0.45 * 2187.2283, about 984, so 900 still gets the full 5000. At the top speed
  // 0.36 * 5000 = 1800 is left. From 2700 on the result must stay at zero, where an unclamped
  // parabola would go far negative.
  const float top = 2187.2283f, peak = 5000.0f;
  const struct {
    float x, expected;
  } cases[] = {
      {0.0f, peak}, {900.0f, peak}, {top * 0.45f, peak}, {top, 0.36f * peak}, {2700.0f, 0.0f}, {1.0e6f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_NEAR(wqVehicle_TractionCurve(c.x, top, peak, 0.45f), c.expected, peak * 1e-5f);
  }
}

TEST_F(WqVehicleTest, ConstructionGivesTheDefaultsAndNoChassis) {
  EXPECT_EQ(vehicle.world, WQ_INVALID_WORLD);
  EXPECT_TRUE(wqBodyHandle_Equal(vehicle.chassis, wqHandle_Invalid<wqBodyHandle>()));
  EXPECT_EQ(vehicle.rayFilter[0], 0xFFFFFFFFu);
  EXPECT_EQ(vehicle.rayFilter[2], 0u);
  EXPECT_FLOAT_EQ(vehicle.tuning.topSpeed, 2187.2283f);
  EXPECT_FLOAT_EQ(vehicle.tuning.coastBrake, 0.5f);
  EXPECT_FLOAT_EQ(vehicle.tuning.steerAngleAtRest, 0.4f);
  EXPECT_EQ(vehicle.wheelCount, 0);
}

TEST_F(WqVehicleTest, SetUpNormalisesSharesAndGivesEachSpringItsWeight) {
  const wqBodyHandle body = Chassis(10.0f);
  SetUpCar(body);
  ASSERT_EQ(vehicle.wheelCount, 4);
  EXPECT_EQ(vehicle.axleCount, 2);
  EXPECT_EQ(vehicle.world, world);
  EXPECT_FALSE(wqBody_IsAsleep(body));
  // Drive weights of 1 each are divided by their sum, 1 / 4 = 0.25. The sag is 800000 / 80000 =
  // 10, and the wheel starts out extended by that amount.
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(vehicle.wheels[i].driveShare, 0.25f);
    EXPECT_NEAR(vehicle.wheels[i].staticSag, kMass * kGravity / (4.0f * kStiffness), 1e-4f);
    EXPECT_FLOAT_EQ(vehicle.wheels[i].extension, vehicle.wheels[i].staticSag);
    EXPECT_FLOAT_EQ(vehicle.wheels[i].inverseRadius, 0.1f);
    EXPECT_FLOAT_EQ(vehicle.wheels[i].inverseSpinInertia, 1.0f / 500.0f);
  }
  EXPECT_EQ(vehicle.axles[1].firstWheel, 2);
  // The box: lateral from the attachments, up from the chassis fixture, forward from the
  // attachments.
  EXPECT_NEAR(vehicle.boxHalfExtents.x, 30.0f, 1e-4f);
  EXPECT_NEAR(vehicle.boxHalfExtents.z, 50.0f, 1e-4f);
  // The vehicle keeps its box in the order lateral, up, forward, so the chassis box centre at body
  // z = 25 turns up here as y.
  EXPECT_NEAR(vehicle.boxCentre.y, 25.0f, 0.5f);
}

TEST_F(WqVehicleTest, SetUpRefusesBadLayoutsAndKeepsTheTuning) {
  const wqBodyHandle body = Chassis(10.0f);
  // The rows put the limits at three axles and six wheels: the seventh-wheel row has 2 + 2 + 3. An
  // axle without wheels is refused as well.
  const struct {
    const char* what;
    int axles;
    uint32_t lastAxleWheels;
    wqVector up, forward;
    bool accepted;
    int wheels;
  } cases[] = {
      {"three axles of two", 3, 2, wqVec(0, 0, 1), wqVec(1, 0, 0), true, 6},
      {"a fourth axle", 4, 2, wqVec(0, 0, 1), wqVec(1, 0, 0), false, 0},
      {"a seventh wheel", 3, 3, wqVec(0, 0, 1), wqVec(1, 0, 0), false, 0},
      {"an empty axle", 2, 0, wqVec(0, 0, 1), wqVec(1, 0, 0), false, 0},
      {"axes not perpendicular", 2, 2, wqVec(0, 0, 1), wqVec(0.6f, 0, 0.8f), false, 0},
      {"a negative dot product", 2, 2, wqVec(0, 0, 1), wqVec(0.6f, 0, -0.8f), true, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    wqVehicle_Construct(&vehicle);
    // A mark that differs from the default of 0.5. It survives a refusal only if the checks come
    // before the tuning is stored. Constructing anew for each row clears the chassis that an
    // accepted row left behind.
    vehicle.tuning.coastBrake = 0.25f;
    VehicleDescBuilder b(body);
    for (int a = 0; a < c.axles; a++) b.Axle(50.0f - 40.0f * a, 30.0f);
    b.WheelsOnLastAxle(c.lastAxleWheels).Axes(c.up, c.forward);
    wqVehicleTuning tuning = wqVehicleTuning_Defaults();
    wqVehicle_Init(&vehicle, b.Build(), tuning);
    EXPECT_EQ(wqBodyHandle_Equal(vehicle.chassis, body), c.accepted);
    EXPECT_FLOAT_EQ(vehicle.tuning.coastBrake, c.accepted ? 0.5f : 0.25f);
    if (c.accepted) {
      EXPECT_EQ(vehicle.wheelCount, c.wheels);
    }
    // A refused vehicle's step leaves everything alone.
    const wqVector before = wqBody_GetLinearVelocity(body);
    wqVehicle_Step(&vehicle, kDt);
    if (!c.accepted) {
      EXPECT_FLOAT_EQ(vehicle.lastStepTime, 0.0f);
      EXPECT_FLOAT_EQ(wqBody_GetLinearVelocity(body).z, before.z);
    }
  }
}

TEST_F(WqVehicleTest, UndrivenZeroRadiusAndSpringlessWheelsStayFinite) {
  const wqBodyHandle body = Chassis(200.0f);
  VehicleDescBuilder b(body);
  b.Template().radius = 0.0f;
  // Zero radius, zero stiffness and a zero sum of drive weights would each end up as a divisor.
  // The inverse radius, the sag and the drive share must come out as 0 instead of infinite or NaN,
  // even with throttle and drive force applied.
  b.Template().springStiffness = 0.0f;
  b.Axle(50.0f, 30.0f, false, false, 0.0f).Axle(-50.0f, 30.0f, false, false, 0.0f);
  wqVehicle_Init(&vehicle, b.Build(), wqVehicleTuning_Defaults());
  vehicle.throttle = 1.0f;
  vehicle.driveForce = 1.0e5f;
  wqVehicle_Step(&vehicle, kDt);
  for (int i = 0; i < 4; i++) {
    EXPECT_FLOAT_EQ(vehicle.wheels[i].driveShare, 0.0f);
    EXPECT_FLOAT_EQ(vehicle.wheels[i].inverseRadius, 0.0f);
    EXPECT_FLOAT_EQ(vehicle.wheels[i].spin, 0.0f);
    EXPECT_FLOAT_EQ(vehicle.wheels[i].staticSag, 0.0f);
  }
}

TEST_F(WqVehicleTest, AtRestTheSpringsCarryTheWeightWithTheGroundAtTheAttachments) {
  const wqBodyHandle body = Chassis(5.0f);
  SetUpCar(body);
  // Ten seconds let the drop from height 5 die out. The vehicle step changes the body's velocity,
  // and the world step then moves the body.
  for (int i = 0; i < 600; i++) {
    wqVehicle_Step(&vehicle, kDt);
    wqWorld_Step(world, kDt, 8, 2, 1);
  }
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(vehicle.wheels[i].inContact);
    EXPECT_NEAR(vehicle.wheels[i].suspensionImpulse, kDt * WheelWeight(), kDt * WheelWeight() * 0.01f);
    // Extension counts from the loaded position, not from the free spring: at 0 the sag of 10
    // already yields 10 * 20000 = 200000, the wheel's full share of the weight.
    EXPECT_NEAR(vehicle.wheels[i].extension, 0.0f, 0.1f);
  }
  EXPECT_NEAR(wqBody_GetPosition(body).z, 0.0f, 0.1f);
  EXPECT_NEAR(wqBody_GetLinearVelocity(body).z, 0.0f, 0.5f);
}

TEST_F(WqVehicleTest, InTheAirOnlyGravityActsAndFreeWheelsSpinDown) {
  const wqBodyHandle body = Chassis(1000.0f, wqVec(0, 0, 30.0f));
  wqVehicleTuning tuning = wqVehicleTuning_Defaults();
  // With brake 0.5 the spin loses 100 / 500 = 0.2, well below the cap of 0.5 * 200000 / 60 / 10 =
  // 166.7. With 1e-6 the cap is about 0.00033 and decides the result, so a tolerance much wider
  // than 1e-4 would no longer notice it.
  const struct {
    float coastBrake;
    float spinAfter;  // from spin 100: the free wheel's step, limited to dt * B / r
  } cases[] = {
      {0.5f, 100.0f - 100.0f / 500.0f},
      {1.0e-6f, 100.0f - kDt * 1.0e-6f * 200000.0f / kRadius},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.coastBrake);
    tuning.coastBrake = c.coastBrake;
    wqBody_SetLinearVelocity(body, wqVec(0, 0, 30.0f));
    SetUpCar(body, tuning);
    for (int i = 0; i < 4; i++) vehicle.wheels[i].spin = 100.0f;
    wqVehicle_Step(&vehicle, kDt);
    // No world step runs here: wqVehicle_Step itself takes 800 / 60 = 13.3 off the velocity.
    EXPECT_NEAR(wqBody_GetLinearVelocity(body).z, 30.0f - kDt * kGravity, 1e-4f);
    for (int i = 0; i < 4; i++) {
      EXPECT_FALSE(vehicle.wheels[i].inContact);
      EXPECT_NEAR(vehicle.wheels[i].spin, c.spinAfter, 1e-4f);
    }
  }
}

TEST_F(WqVehicleTest, SteeringAtHalfTopSpeedBlendsTheTwoAngles) {
  const float top = wqVehicleTuning_Defaults().topSpeed;
  const wqBodyHandle body = Chassis(1000.0f, wqVec(top * 0.5f, 0, 0));
  SetUpCar(body);
  vehicle.steer = 1.0f;
  wqVehicle_Step(&vehicle, kDt);
  EXPECT_NEAR(vehicle.wheels[0].steeringAngle, 0.225f, 1e-6f);
  EXPECT_NEAR(vehicle.wheels[1].steeringAngle, 0.225f, 1e-6f);
  EXPECT_FLOAT_EQ(vehicle.wheels[2].steeringAngle, 0.0f);
  // An inverted (rear) steering wheel turns the other way.
  VehicleDescBuilder b(body);
  b.Axle(50.0f, 30.0f, true).Axle(-50.0f, 30.0f, true, true);
  // The same vehicle is set up again in mid-air. Only gravity has acted, so the forward speed is
  // still half the top speed and the angle keeps its size.
  wqVehicle_Init(&vehicle, b.Build(), wqVehicleTuning_Defaults());
  vehicle.steer = 1.0f;
  wqVehicle_Step(&vehicle, kDt);
  EXPECT_NEAR(vehicle.wheels[2].steeringAngle, -0.225f, 1e-6f);
}

TEST_F(WqVehicleTest, AnInputAgainstTheMotionBrakesAboveTheThreshold) {
  const float w0 = WheelWeight();
  const struct {
    float forwardSpeed, throttle, reverse;
    // Driving gives force times share, 1000 * 0.25 / 60 = 4.17, braking 0.8 * 200000 / 60 = 2667
    // and coasting 0.5 * 200000 / 60 = 1667. The switch from driving to braking lies between the
    // speeds 108 and 112, and a braking impulse points against the motion.
    float expectedLongImpulse;  // per wheel, first step
  } cases[] = {
      // Rolling backwards with throttle: below the threshold it drives, above it brakes with
      // max(0.8, 0.5) of the weight.
      {-108.0f, 1.0f, 0.0f, kDt * 0.25f * 1000.0f},
      {-112.0f, 1.0f, 0.0f, kDt * 0.8f * w0},
      // Rolling forwards with reverse: the mirror image.
      {108.0f, 0.0f, 1.0f, -kDt * 0.25f * 1000.0f},
      {112.0f, 0.0f, 1.0f, -kDt * 0.8f * w0},
      // No input: the coast brake.
      {112.0f, 0.0f, 0.0f, -kDt * 0.5f * w0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.forwardSpeed);
    const wqBodyHandle body = Chassis(0.0f, wqVec(c.forwardSpeed, 0, 0));
    SetUpCar(body);
    vehicle.throttle = c.throttle;
    vehicle.reverse = c.reverse;
    vehicle.driveForce = 1000.0f;
    wqVehicle_Step(&vehicle, kDt);
    for (int i = 0; i < 4; i++) {
      ASSERT_TRUE(vehicle.wheels[i].inContact);
      EXPECT_NEAR(vehicle.wheels[i].longImpulse, c.expectedLongImpulse, std::fabs(c.expectedLongImpulse) * 1e-4f);
    }
    // Clears the place for the next row's chassis. The vehicle still holds the destroyed handle,
    // so it must be set up again before it is stepped.
    wqBody_Destroy(body);
  }
}

TEST_F(WqVehicleTest, RollingWheelsSpinAtSpeedOverRadiusAndTheHandbrakeLocksTheRear) {
  const wqBodyHandle body = Chassis(0.0f, wqVec(300.0f, 0, 0));
  SetUpCar(body);
  for (int i = 0; i < 120; i++) {
    vehicle.throttle = 0.2f;
    vehicle.driveForce = 20000.0f;
    wqVehicle_Step(&vehicle, kDt);
    wqWorld_Step(world, kDt, 8, 2, 1);
    // The angle is kept within one turn. At about 300 / 10 = 30 rad/s for two seconds, an
    // unwrapped angle would reach roughly 60.
    for (int k = 0; k < 4; k++) ASSERT_LT(std::fabs(vehicle.wheels[k].rotationAngle), 6.2831855f);
  }
  const float u = wqBody_GetLinearVelocity(body).x;
  ASSERT_GT(u, 100.0f);
  for (int k = 0; k < 4; k++) EXPECT_NEAR(vehicle.wheels[k].spin, u / kRadius, 0.02f * u / kRadius);

  vehicle.handbrake = 1;
  vehicle.throttle = 0.0f;
  wqVehicle_Step(&vehicle, kDt);
  const float brake = kDt * 0.02f * WheelWeight();
  for (int k = 0; k < 4; k++) {
    SCOPED_TRACE(k);
    const bool steering = k < 2;
    if (!steering) {
      EXPECT_FLOAT_EQ(vehicle.wheels[k].spin, 0.0f);
    }
    // The rear rows hold only the handbrake's brake (and a tenth of their grip).
    if (!steering) {
      EXPECT_LE(std::fabs(vehicle.wheels[k].longImpulse), brake * 1.0001f);
    }
  }
  EXPECT_NE(vehicle.wheels[0].spin, 0.0f);
}

TEST_F(WqVehicleTest, AntiRollActsOnlyWithAFrequency) {
  for (float frequency : {0.0f, 2.0f}) {
    SCOPED_TRACE(frequency);
    // Rolled 0.1 rad about the forward axis, so the two sides' extensions differ.
    const wqBodyHandle body = Chassis(3.0f);
    // A quaternion holds half the angle, hence 0.05 for a roll of 0.1. The attachments at y = 30
    // and -30 then sit about 30 * sin(0.1) = 3 above and below the body's height of 3, at roughly
    // 6 and 0.
    wqBody_SetTransform(body, {wqQuat{std::sin(0.05f), 0, 0, std::cos(0.05f)}, wqVec(0, 0, 3.0f)});
    wqVehicleTuning tuning = wqVehicleTuning_Defaults();
    tuning.antiRollFrequency = frequency;
    SetUpCar(body, tuning);
    wqVehicle_Step(&vehicle, kDt);
    if (frequency == 0.0f) {
      for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(vehicle.wheels[k].antiRollImpulse, 0.0f);
      EXPECT_FLOAT_EQ(vehicle.axles[0].antiRollImpulse, 0.0f);
    } else {
      EXPECT_NE(vehicle.wheels[0].antiRollImpulse, 0.0f);
      // The pair must cancel, so that anti-roll shifts load between the sides without lifting the
      // car.
      EXPECT_FLOAT_EQ(vehicle.wheels[0].antiRollImpulse, -vehicle.wheels[1].antiRollImpulse);
    }
    wqBody_Destroy(body);
  }
}

}  // namespace
