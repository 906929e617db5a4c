// What the test map's physics jeep does around its physics: contacts that raise its impact
// strength and launch it, the pushes of explosions and damage, the goal steering and the type 13
// drive, a boat's bounce, the suspension events and the wave motion of the wave-riding types.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "collision/sv_world.h"
#include "core/config/dvar.h"
#include "game/g_client.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "vehicles/veh_damage.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_record.h"
#include "vehicles/veh_seat.h"
#include "veh_map_fixture.h"

namespace {

// Function-local so that the handler, a plain function with no access to the fixture, and the
// fixture's methods share one list. It outlives each test, which is why SetUp empties it.
std::vector<std::string>& Notes() {
  static std::vector<std::string> notes;
  return notes;
}
// Keeps its own copy of the name, so the list does not depend on how long the note itself lives.
void RecordNote(const PhysVehicleNote* note) { Notes().push_back(note->name); }

// Loads the map, picks out its jeep and listens to the physics notes while a test runs. The tests
// call the vehicle functions directly and read the result from the vehicle record, the body's
// velocity or the recorded notes.
class VehiclePhysicsEventTest : public VehicleMapTest {
 protected:
  void SetUp() override {
    VehicleMapTest::SetUp();
    jeep = Named("jeep");
    // A failed assertion here leaves SetUp at once and gtest skips the test body, so the tests may
    // use jeep and v unchecked. TearDown still runs then, and touches neither of them.
    ASSERT_NE(jeep, nullptr);
    v = jeep->vehicle;
    ASSERT_NE(v->physVehicle, nullptr);
    // Emptied before the handler goes in, so a test starts without the notes of the one before it.
    Notes().clear();
    PhysVehicle_SetNoteHandler(RecordNote);
  }
  void TearDown() override {
    // Taken off before the base class tears the level down, so nothing that happens during
    // teardown is recorded.
    PhysVehicle_SetNoteHandler(nullptr);
    VehicleMapTest::TearDown();
  }
  // Drops the const so that a test can set the definition's fields in place, where the vehicle
  // code reads them. This fixture does not put the old values back, so a test should set the
  // fields it depends on.
  VehicleDef* Def() { return const_cast<VehicleDef*>(VEH_GetDef(v)); }
  // Looks through everything recorded since the last clear. Empty Notes() just before the action
  // under test, or an earlier note of the same name will count.
  bool Heard(const char* name) const {
    for (const std::string& n : Notes()) {
      if (n == name) return true;
    }
    return false;
  }
  void Velocity(float* out) const { PhysVehicle_GetVelocity(v->physVehicle, out); }
  // Takes out the velocity left by an earlier push, so that what is read after the next one comes
  // from that push alone.
  void Still() {
    const float zero[3] = {0, 0, 0};
    PhysVehicle_SetVelocity(v->physVehicle, zero);
  }
  GameEntity* jeep = nullptr;
  Vehicle* v = nullptr;
};

TEST_F(VehiclePhysicsEventTest, AContactRaisesTheImpactStrengthAndOnlyASideBlowLaunches) {
  // The cases below are multiples of this value rather than fixed numbers, so they stay on their
  // side of the threshold if the dvar's default changes.
  const float least = Dvar_GetFloatByHash(PHYS_DVAR_VEHICLE_COLLISION_IMPULSE) * 17.6f;
  const float mass = Def()->physics.preset->mass;
  // The expected strength is the impulse divided by the mass.
  ASSERT_GT(mass, 0.0f);
  // Twice the least impulse leaves a band between the two limits: 0.5 times does nothing, 1.5
  // times raises the strength without a launch, and 3 times can do both.
  Def()->collisionLaunchImpulse = least * 2.0f;
  struct Case {
    const char* what;
    float normalZ;
    float impulse;
    uint32_t driveState;
    bool bothDynamic;
    bool held;
    bool raises, launches;
  };
  const Case cases[] = {
      {"a side blow past the launch impulse", 0.0f, least * 3.0f, VEH_DRIVE_NONE, false, false, true, true},
      {"a blow from below raises the strength only", 0.8f, least * 3.0f, VEH_DRIVE_NONE, false, false, true, false},
      {"a blow from above the same", -0.8f, least * 3.0f, VEH_DRIVE_NONE, false, false, true, false},
      {"under the launch impulse", 0.0f, least * 1.5f, VEH_DRIVE_NONE, false, false, true, false},
      {"under the least collision impulse", 0.0f, least * 0.5f, VEH_DRIVE_NONE, false, false, false, false},
      {"on a path nothing launches", 0.0f, least * 3.0f, VEH_DRIVE_PATH, false, false, true, false},
      {"a driven vehicle against a moving body", 0.0f, least * 3.0f, VEH_DRIVE_PLAYER, true, false, true, false},
      {"a driven vehicle against the world", 0.0f, least * 3.0f, VEH_DRIVE_PLAYER, false, false, true, true},
      {"a held vehicle is neither launched nor told", 0.0f, least * 3.0f, VEH_DRIVE_NONE, false, true, true, false},
  };
  const wqBodyHandle none = wqHandle_Invalid<wqBodyHandle>();
  const float point[3] = {0, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Notes().clear();
    v->impactRatio = 0.0f;
    v->driveState = c.driveState;
    // Set or cleared for each case, because the hold stays on the body until it is cleared.
    if (c.held) {
      PhysVehicle_SetHeld(v->physVehicle);
    } else {
      PhysVehicle_ClearHeld(v->physVehicle);
    }
    // Fills in x so that the normal has length 1: a normalZ of 0.8 or -0.8 gives x = 0.6, and 0
    // gives a purely sideways normal with x = 1.
    const float normal[3] = {std::sqrt(1.0f - c.normalZ * c.normalZ), 0.0f, c.normalZ};
    // The jeep as side A, then as side B against nothing: the same result.
    for (int side = 0; side < 2; side++) {
      Notes().clear();
      v->impactRatio = 0.0f;
      const wqBodyHandle chassis = v->physVehicle->chassis;
      VEH_PhysicsContact(side ? chassis : none, side ? none : chassis, point, normal, c.impulse, 0.0f, c.bothDynamic,
                         0);
      // The strength starts at 0 in each pass, so a blow of 3 times the least impulse must leave
      // exactly 3 * least / mass. Being held or on a path does not keep it from rising.
      EXPECT_FLOAT_EQ(v->impactRatio, c.raises ? c.impulse / mass : 0.0f);
      // The note goes with the launch, not with the raised strength: a blow that only raises the
      // strength must stay without it.
      EXPECT_EQ(Heard("veh_collision"), c.launches);
      // The contact notify has a threshold of its own.
      EXPECT_EQ(Heard("veh_contact"), c.impulse >= Dvar_GetFloatByHash(PHYS_DVAR_VEHICLE_CONTACT_THRESHOLD));
    }
  }
  // The last case leaves the jeep held.
  PhysVehicle_ClearHeld(v->physVehicle);
}

TEST_F(VehiclePhysicsEventTest, ARadiusImpulsePushesAwayFromTheBlastAndFadesToTheOuterRadius) {
  const float* o = jeep->currentOrigin;
  struct Case {
    const char* what;
    float at[3];  // the blast, from the jeep's origin
    float inner, outer;
    bool flat;
    bool held;
    float dir[3];  // the push's direction; 0 none
    float share;   // of the full push
  };
  // Each component of a unit vector that points 45 degrees up.
  const float d = 1.0f / std::sqrt(2.0f);
  // The directions follow from the jeep's origin minus the blast, with 24 added to z unless flat.
  // From {-100, 0, -76} that is (100, 0, 76), lifted to (100, 0, 100), hence {d, 0, d}. At the
  // origin only the lift remains, so the push is up; 24 above, the lift cancels the offset and +x
  // stands in for the missing direction. Flat drops z: (0, 300, 200) becomes +y. The full-share
  // blasts all lie within their inner radius, the farthest about 361 away against 500.
  const Case cases[] = {
      {"flat at the origin: along +x", {0, 0, 0}, 50, 400, true, false, {1, 0, 0}, 1.0f},
      {"24 above the origin: along +x", {0, 0, 24}, 50, 400, false, false, {1, 0, 0}, 1.0f},
      {"at the origin: up", {0, 0, 0}, 50, 400, false, false, {0, 0, 1}, 1.0f},
      {"flat from the side: no lift", {0, -300, -200}, 500, 1000, true, false, {0, 1, 0}, 1.0f},
      {"from below and behind, lifted by 24", {-100, 0, -76}, 500, 1000, false, false, {d, 0, d}, 1.0f},
      {"past the outer radius: nothing", {0, 3000, 0}, 100, 200, false, false, {0, 0, 0}, 0.0f},
      {"a held vehicle takes none", {0, 0, 0}, 50, 400, false, true, {0, 0, 0}, 0.0f},
  };
  float full = 0.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Still();
    // Held only around the impulse, so the hold cannot reach the next case.
    if (c.held) PhysVehicle_SetHeld(v->physVehicle);
    const float at[3] = {o[0] + c.at[0], o[1] + c.at[1], o[2] + c.at[2]};
    VEH_RadiusPhysicsImpulse(at, c.inner, c.outer, c.flat, 100.0f, nullptr);
    if (c.held) PhysVehicle_ClearHeld(v->physVehicle);
    float vel[3];
    Velocity(vel);
    const float speed = std::sqrt(vel[0] * vel[0] + vel[1] * vel[1] + vel[2] * vel[2]);
    // Leaves before the direction check, which divides by the speed.
    if (c.share == 0.0f) {
      EXPECT_LT(speed, 1e-3f);
      continue;
    }
    ASSERT_GT(speed, 1.0f);
    // The first case that pushes sets the measure for the later ones, so it has to be one with a
    // share of 1. The test compares strengths with each other and does not fix an absolute speed.
    if (full == 0.0f) full = speed;
    // The scattered push point turns the body a little; the direction holds.
    for (int k = 0; k < 3; k++) EXPECT_NEAR(vel[k] / speed, c.dir[k], 0.02f) << k;
    EXPECT_NEAR(speed, full * c.share, full * 0.02f);
  }
  // A given direction replaces the blast's, at full strength anywhere inside.
  Still();
  const float up[3] = {0, 0, 1};
  // 150 units out lies between the inner radius 0 and the outer 400, where the push would
  // otherwise be weaker and point towards -x. With a direction given, z must reach the full speed
  // and x stay near 0.
  const float far[3] = {o[0] + 150.0f, o[1], o[2]};
  VEH_RadiusPhysicsImpulse(far, 0.0f, 400.0f, false, 100.0f, up);
  float vel[3];
  Velocity(vel);
  EXPECT_NEAR(vel[2], full, full * 0.02f);
  EXPECT_NEAR(vel[0], 0.0f, full * 0.02f);
}

TEST_F(VehiclePhysicsEventTest, DamagePushesOnlyForExplosiveMeansOfDeath) {
  const uint32_t pushing[] = {MOD_EXPLOSIVE_BULLET, MOD_GRENADE, MOD_GRENADE_SPLASH, MOD_PROJECTILE,
                              MOD_PROJECTILE_SPLASH, MOD_EXPLOSIVE};
  const uint32_t still[] = {MOD_UNKNOWN, MOD_PISTOL_BULLET, MOD_RIFLE_BULLET, MOD_MELEE, MOD_CRUSH, MOD_IMPACT};
  const float dir[3] = {0, 1, 0};
  float centre[3];
  PhysVehicle_GetPivotWorld(v->physVehicle, centre);
  for (int push = 0; push < 2; push++) {
    // Pass 0 takes the means that must not push, pass 1 those that must. The 6 is the length of
    // both arrays and has to change with them.
    for (uint32_t mod : push ? std::vector<uint32_t>(pushing, pushing + 6) : std::vector<uint32_t>(still, still + 6)) {
      SCOPED_TRACE(mod);
      Still();
      VEH_ApplyDamageImpulse(jeep, centre, dir, mod, 50.0f);
      float vel[3];
      Velocity(vel);
      if (push) {
        EXPECT_GT(vel[1], 1.0f);
      } else {
        // Exactly 0 can be asked for, since Still() has just set it and nothing else may add to
        // it.
        EXPECT_FLOAT_EQ(vel[1], 0.0f);
      }
    }
  }
}

TEST_F(VehiclePhysicsEventTest, GoalSteeringTurnsTowardTheGoalAndCreepsWhenClose) {
  const float* o = jeep->currentOrigin;
  // With the jeep at yaw 0 the world offsets of the goals are also directions as seen from the
  // jeep: (0, 500) is 90 degrees to its left.
  ASSERT_FLOAT_EQ(v->angles[1], 0.0f);
  struct Case {
    const char* what;
    float goal[2];  // from the jeep
    float targetSpeed;
    bool goalYaw;
    float yaw;
    float steer, forward, brake, axis3;
  };
  // A goal yaw of 90 is cut to 18 on axis3, while -10 passes unchanged. The close goal still gets
  // a tiny forward speed instead of 0. Without a target speed the goal and the active goal yaw are
  // both ignored: the brake is 1, axis3 is 0 and the steer keeps its old value.
  const Case cases[] = {
      {"ahead", {500, 0}, 200, false, 0, 0, 200, 0, 0},
      {"to the left: positive", {0, 500}, 200, false, 0, 90, 200, 0, 0},
      {"to the right", {0, -500}, 200, false, 0, -90, 200, 0, 0},
      {"close: it only creeps", {5, 0}, 200, false, 0, 0, 0.0001f, 0, 0},
      {"a goal yaw turns at most 18", {500, 0}, 200, true, 90, 0, 200, 0, 18},
      {"a small goal yaw as it is", {500, 0}, 200, true, -10, 0, 200, 0, -10},
      {"no speed: brakes and keeps the steer", {0, 500}, 0, true, 90, 33, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    v->physControls = {};
    // 33 matches none of the goal directions, so it shows whether the steer was kept or written
    // anew. The three fields set to 1 on the next line must come back as 0, which proves that the
    // think clears them.
    v->physControls.steer = 33.0f;
    v->physControls.boost = v->physControls.reverseSpeed = v->physControls.axis2 = 1.0f;
    float pos[3], ang[3], vel[3];
    // The goal is placed from the physics body's own pose, read afresh for each case.
    PhysVehicle_GetPose(v->physVehicle, pos, ang, vel, false);
    v->goalPos[0] = pos[0] + c.goal[0];
    v->goalPos[1] = pos[1] + c.goal[1];
    v->targetSpeed = c.targetSpeed;
    v->goalYawActive = c.goalYaw;
    v->goalYaw = c.yaw;
    VEH_GoalSteerThink(v);
    const VehicleDriveInput& in = v->physControls;
    EXPECT_NEAR(in.steer, c.steer, 0.5f);
    EXPECT_FLOAT_EQ(in.forwardSpeed, c.forward);
    EXPECT_FLOAT_EQ(in.brake, c.brake);
    EXPECT_NEAR(in.axis3, c.axis3, 0.5f);
    EXPECT_EQ(in.boost, 0.0f);
    EXPECT_EQ(in.reverseSpeed, 0.0f);
    EXPECT_EQ(in.axis2, 0.0f);
  }
  (void)o;
}

TEST_F(VehiclePhysicsEventTest, Type13DrivesByButtonsWhileItsWheelsEaseBackToTheCentre) {
  // A player built by hand in slot 0, with entity and client pointing at the same slot. The client
  // is zeroed first, so its command starts with no movement and no buttons.
  GameEntity* p = &G_GetEntities()[0];
  GameClient* c = G_GetClient(0);
  std::memset(c, 0, sizeof(*c));
  p->inUse = 1;
  p->s.eType = ET_PLAYER;
  p->client = c;
  p->health = 100;
  c->connected = 2;
  p->box = {{0, 0, 35}, {15, 15, 35}};
  const float at[3] = {jeep->currentOrigin[0] + 100.0f, jeep->currentOrigin[1], jeep->currentOrigin[2]};
  G_TeleportPlayer(p, at, false);
  SV_LinkEntity(p);
  // Without a driver the drive state falls back to none.
  v->driveState = VEH_DRIVE_PLAYER;
  VEH_Type13DriveThink(v);
  EXPECT_EQ(v->driveState, VEH_DRIVE_NONE);
  // Only after the check without a driver, which needs the seat empty.
  VEH_LinkPlayer(jeep, p);
  Def()->steerRate = 4.0f;
  Def()->steerReturnRate = 6.0f;
  Def()->maxWheelSteer = 30.0f;
  // The expected speeds are the vehicle's own limits, read from the physics, so the cases hold for
  // whatever limits the jeep has.
  const float maxForward = PhysVehicle_GetSpeedLimit(v->physVehicle);
  const float maxReverse = PhysVehicle_GetReverseBrakeSpeed(v->physVehicle);
  struct Case {
    const char* what;
    int8_t forward, right;
    uint32_t buttons;
    float throttle, brake, forwardSpeed, reverseSpeed;
    uint8_t flag;
  };
  constexpr uint32_t kByButtons = 1u << 29;
  constexpr uint32_t kHandbrake = 1u << 11;
  // The sign of forwardmove chooses between throttle with the forward limit and brake with the
  // reverse limit; the speed not chosen is 0. The last case has no forward movement, so both stay
  // 0 and only the handbrake bit shows, as flag 1.
  const Case cases[] = {
      {"forward by buttons", 127, 0, kByButtons, 1, 0, maxForward, 0, 0},
      {"back by buttons", -127, 0, kByButtons, 0, 1, 0, maxReverse, 0},
      {"a right stick does not steer", 0, 127, kByButtons | kHandbrake, 0, 0, 0, 0, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    v->physControls = {};
    // Starts off centre so that the easing back is visible: one think must bring it below 10
    // without crossing 0, even with the stick fully to the right.
    v->physControls.steer = 10.0f;
    c->cmd.forwardmove = k.forward;
    c->cmd.rightmove = k.right;
    c->cmd.buttons = k.buttons;
    VEH_Type13DriveThink(v);
    const VehicleDriveInput& in = v->physControls;
    EXPECT_LT(in.steer, 10.0f);
    EXPECT_GE(in.steer, 0.0f);
    EXPECT_FLOAT_EQ(v->throttle, k.throttle);
    EXPECT_FLOAT_EQ(in.gas, k.throttle);
    EXPECT_FLOAT_EQ(in.brake, k.brake);
    EXPECT_FLOAT_EQ(in.forwardSpeed, k.forwardSpeed);
    EXPECT_FLOAT_EQ(in.reverseSpeed, k.reverseSpeed);
    // Sign of forwardmove times maxWheelSteer: 127 gives 30, -127 gives -30 and 0 gives 0.
    EXPECT_NEAR(in.axis2, (k.forward > 0 ? 1.0f : (k.forward < 0 ? -1.0f : 0.0f)) * 30.0f, 1e-3f);
    EXPECT_EQ(in.flag, k.flag);
  }
  // Steering from 10 at the return rate alone reaches the centre and stays there.
  v->physControls.steer = 10.0f;
  // The command of the last case is still in place, so the centre must be reached and kept against
  // a stick held to the right.
  for (int i = 0; i < 200; i++) VEH_Type13DriveThink(v);
  EXPECT_NEAR(v->physControls.steer, 0.0f, 1e-3f);
}

TEST_F(VehiclePhysicsEventTest, ABoatBouncesOnlyFromTheWaterAndDrawsANewThresholdAfter) {
  VehicleDef* def = Def();
  def->type = VEH_TYPE_BOAT;
  def->bounceFullSpeed = 0.0f;
  def->bounceSteerScale = 0.0f;
  def->bounceRate = 2.0f;
  def->bounceThresholdMin = 2.0f;
  def->bounceThresholdMax = 3.0f;
  // Far outside the range of 2 to 3 that new thresholds are drawn from, so a value inside the
  // range afterwards proves a new draw.
  v->bounceThreshold = 50.0f;
  v->bounceAccum = 0.0f;
  // In the air no bounce starts.
  ASSERT_TRUE(PhysVehicle_ContactFlagsClear(v->physVehicle));
  VEH_PostPhysicsStep(v, 0.05f);
  EXPECT_EQ(v->bounceAccum, 0.0f);
  EXPECT_GE(v->bounceThreshold, 2.0f);
  EXPECT_LT(v->bounceThreshold, 3.0f);
  // Touching the water (a wheel in contact) it bounces up, harder each sub-step, until it passes
  // its threshold.
  v->physVehicle->vehicle.wheels[0].inContact = 1;
  ASSERT_FALSE(PhysVehicle_ContactFlagsClear(v->physVehicle));
  // High enough that the bounce needs many sub-steps to pass it, which lets the growth be counted.
  v->bounceThreshold = 50.0f;
  Still();
  VEH_PostPhysicsStep(v, 0.05f);
  const float first = v->bounceAccum;
  // The threshold times the rate times the step is 50 * 2 * 0.05 = 5, and a random factor of 0.8
  // to 1.2 puts the first sub-step between 4 and 6.
  EXPECT_GE(first, 50.0f * 2.0f * 0.8f * 0.05f);
  EXPECT_LE(first, 50.0f * 2.0f * 1.2f * 0.05f);
  float vel[3];
  Velocity(vel);
  EXPECT_GT(vel[2], 0.0f);
  int steps = 1;
  // The accumulated bounce falls back to 0 when it has passed the threshold, which is the sign
  // that it ended. The limit of 100 keeps a bounce that never ends from hanging the test.
  while (v->bounceAccum != 0.0f && steps < 100) {
    VEH_PostPhysicsStep(v, 0.05f);
    steps++;
  }
  EXPECT_EQ(v->bounceAccum, 0.0f);
  // About 5 more a step (within a fifth) passes 50 in 9 to 13 steps; one more ends it.
  EXPECT_GE(steps, 9);
  EXPECT_LE(steps, 14);
  EXPECT_GE(v->bounceThreshold, 2.0f);
  EXPECT_LT(v->bounceThreshold, 3.0f);
  // Other types do not bounce.
  def->type = VEH_TYPE_GROUND;
  // Again outside the drawing range: still 50 after the step means that no new threshold was
  // drawn, although the wheel is still marked as in contact.
  v->bounceThreshold = 50.0f;
  VEH_PostPhysicsStep(v, 0.05f);
  EXPECT_EQ(v->bounceAccum, 0.0f);
  EXPECT_EQ(v->bounceThreshold, 50.0f);
}

TEST_F(VehiclePhysicsEventTest, ASpringThatClosesFastAddsTheHardOrElseTheSoftEvent) {
  VehicleDef* def = Def();
  // Stands for an alias that is set. It holds its own address, so it is not null, but there is no
  // alias list behind it and it must not be read through.
  static const SndAliasList* const kAlias = reinterpret_cast<const SndAliasList*>(&kAlias);
  def->softSuspensionDelta = 0.2f;
  def->hardSuspensionDelta = 0.5f;
  // Takes the first wheel whose tag index is not negative, since the change has to be made on a
  // wheel the jeep really has.
  int wheel = -1;
  for (int i = 0; i < VEH_WHEEL_COUNT && wheel < 0; i++) {
    if (v->tagWheel[i] >= 0) wheel = i;
  }
  ASSERT_GE(wheel, 0);
  struct Case {
    const char* what;
    bool soft, hard;
    float change;
    uint32_t event;  // 0 none
  };
  // Against the limits 0.2 and 0.5, a change of 0.6 is hard, 0.3 soft and 0.1 nothing. A hard bump
  // falls back to the soft event when the hard alias is missing, but a soft bump never borrows the
  // hard one. The change is signed: -0.6 is large enough, yet adds no event.
  const Case cases[] = {
      {"a hard bump", true, true, 0.6f, EV_VEHICLE_SUSPENSION_HARD},
      {"a soft bump", true, true, 0.3f, EV_VEHICLE_SUSPENSION_SOFT},
      {"a small one", true, true, 0.1f, 0},
      {"a hard bump without the hard alias", true, false, 0.6f, EV_VEHICLE_SUSPENSION_SOFT},
      {"a hard bump with only the hard alias", false, true, 0.6f, EV_VEHICLE_SUSPENSION_HARD},
      {"a soft bump with only the hard alias", false, true, 0.3f, 0},
      {"a spring that opens", true, true, -0.6f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    def->softSuspensionEvent = c.soft ? kAlias : nullptr;
    def->hardSuspensionEvent = c.hard ? kAlias : nullptr;
    // All wheels start with equal old and new values, so the one changed below is the only one
    // that can add an event.
    for (int i = 0; i < VEH_WHEEL_COUNT; i++) v->wheelSuspension[i] = v->prevWheelSuspension[i] = 0.3f;
    v->wheelSuspension[wheel] += c.change;
    const uint8_t before = jeep->s.eventCounter;
    VEH_SuspensionEvents(v);
    // The counter has 8 bits, and the cast keeps the difference right across its wrap: from 255 to
    // 0 still counts as 1.
    const uint8_t added = static_cast<uint8_t>(jeep->s.eventCounter - before);
    ASSERT_EQ(added, c.event ? 1 : 0);
    if (c.event) {
      // The counter names the next slot, so the newest event lies one before it. The mask also
      // turns the -1 of a counter that has just wrapped to 0 into a valid slot.
      const auto& e = jeep->s.events[(jeep->s.eventCounter - 1) & BG_EVENT_RING_MASK];
      EXPECT_EQ(e.event, c.event);
      EXPECT_EQ(e.parm, 0u);
    }
  }
}

TEST_F(VehiclePhysicsEventTest, WaveRidersSwayOnlyWithTheirSwayScale) {
  VehicleDef* def = Def();
  def->pitchSpring = 0.7f;
  def->rollSpring = 0.9f;
  def->pitchDamping = 0.013f;
  def->rollDamping = 0.011f;
  def->maxBodyPitch = 10.0f;
  def->maxBodyRoll = 20.0f;
  struct Case {
    uint32_t type;
    float scale12, scale14;
    bool sways;
  };
  // In the cases that must not sway, the scale of the other type is 1, which shows that types 12
  // and 14 each heed only their own. Type 15 sways with both at 0.
  const Case cases[] = {
      {VEH_TYPE_WAVE_12, 0, 1, false}, {VEH_TYPE_WAVE_12, 1, 0, true}, {VEH_TYPE_WAVE_14, 1, 0, false},
      {VEH_TYPE_WAVE_14, 0, 1, true},  {VEH_TYPE_WAVE_15, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    def->type = c.type;
    v->type12Block.swayScale = c.scale12;
    v->type14Block.swayScale = c.scale14;
    float seen = 0.0f;
    for (int i = 0; i < 40; i++) {
      // Cleared before each update, so a value read afterwards was written by that update.
      VEH_SetFloatWord(jeep, VEH_ES_BODY_PITCH, 0.0f);
      VEH_SetFloatWord(jeep, VEH_ES_BODY_ROLL, 0.0f);
      // Moves the level clock on by 50 for each update, 2000 in all, so the sway is sampled at
      // many times and not at one where it may be near 0.
      G_GetLevel()->time += 50;
      VEH_UpdateBodySway(v);
      const float p = VEH_GetFloatWord(jeep, VEH_ES_BODY_PITCH);
      const float q = VEH_GetFloatWord(jeep, VEH_ES_BODY_ROLL);
      // The sway may pass the body's limit, but by no more than the factor 1.7: 17 for a pitch
      // limit of 10 and 34 for a roll limit of 20.
      EXPECT_LE(std::fabs(p), def->maxBodyPitch * 1.7f);
      EXPECT_LE(std::fabs(q), def->maxBodyRoll * 1.7f);
      // Keeps the largest swing of either angle over the whole run, since a single sample says
      // little about whether the vehicle sways.
      seen = std::max(seen, std::max(std::fabs(p), std::fabs(q)));
    }
    if (c.sways) {
      EXPECT_GT(seen, 0.1f);
    } else {
      EXPECT_EQ(seen, 0.0f);
    }
  }
}

}  // namespace
