// The vehicle methods called by id as the execution loop calls them on the vehicles of the test
// map as zonetool builds them: on the jeep's physics body, velocity added to it, holding it and
// setting it free of vehicle control; the tank's turret gun, which its definition names.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <functional>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_state.h"
#include "bgame/weapons/bg_weapon_names.h"
#include "core/math/math_vector.h"
#include "game/script/gsc_builtins.h"
#include "physics/phys_vehicle.h"
#include "script/scr_test_support.h"
#include "script/scr_vm.h"
#include "vehicles/veh_record.h"
#include "veh_map_fixture.h"

namespace {

constexpr uint32_t TURRET_FIRE = 0x8264, SET_FREE = 0x822c, ADD_BODY_VELOCITY = 0x822d, HOLD_BODY = 0x822e, RELEASE_BODY = 0x822f;

using Arg = std::function<void()>;
// Arguments are closures, so a table row can hold them and the values are pushed only when the
// method is called.
Arg F(float value) {
  return [value] { Scr_AddFloat(value); };
}
Arg I(int value) {
  return [value] { Scr_AddInt(value); };
}
Arg V(float x, float y, float z) {
  return [x, y, z] {
    const float v[3] = {x, y, z};
    Scr_AddVector(v);
  };
}

// Calls builtin methods on the test map's vehicles by id, without compiling a script. SetUp finds
// the jeep and its physics vehicle and registers the method tables; MethodOn then plays the part
// of the execution loop.
class VehScriptMapTest : public VehicleMapTest {
 protected:
  void SetUp() override {
    VehicleMapTest::SetUp();
    jeep = Named("jeep");
    ASSERT_NE(jeep, nullptr);
    pv = jeep->vehicle->physVehicle;
    ASSERT_NE(pv, nullptr);
    // The tables a compiled script would have registered.
    int error = 0;
    GScr_RegisterAllMethods(0, &error);
  }
  // True when the method raised a script error.
  bool Method(uint32_t id, const std::vector<Arg>& args = {}) { return MethodOn(jeep, id, args); }
  static bool MethodOn(GameEntity* self, uint32_t id, const std::vector<Arg>& args) {
    // Pushed from last to first, so the first argument ends on top of the stack, where the method
    // looks for it.
    for (auto it = args.rbegin(); it != args.rend(); ++it) (*it)();
    g_scrVm.outCount = static_cast<uint32_t>(args.size());
    g_scrVm.inCount = 0;
    bool raised = false;
    try {
      // Lives inside the try block, so that a raised error, which arrives as a C++ exception, ends
      // the running state while unwinding.
      RunningScript script;
      Scr_GetBuiltinMethod(id)(self->s.number, id - SCR_BUILTIN_METHOD_BASE);
    } catch (const ScriptErrorJump&) {
      raised = true;
    }
    // Arguments a method left behind, as an error can do, are dropped so that they do not reach
    // the next call.
    if (g_scrVm.outCount) Scr_ClearOutParams();
    return raised;
  }
  void Velocity(float* out) const { PhysVehicle_GetVelocity(pv, out); }
  GameEntity* jeep = nullptr;
  PhysVehicle* pv = nullptr;
};

TEST_F(VehScriptMapTest, AddedVelocityReachesTheBodyUnlessItIsHeld) {
  struct Case {
    const char* what;
    bool held;
    std::vector<Arg> args;
    bool raised;
    float dz;  // the body's change of vertical speed
  };
  // Velocity is given in miles per hour and reaches the body in inches per second: 10 * 17.6 = 176
  // and 5 * 17.6 = 88. Neither the spread nor the offset point changes the vertical share beyond
  // the tolerance.
  const Case cases[] = {
      {"at the centre", false, {V(0, 0, 10)}, false, 176},
      {"with a spread", false, {V(0, 0, 5), F(20)}, false, 88},
      {"at a point", false, {V(0, 0, 10), I(0), V(-200, 0, 30)}, false, 176},
      {"held: ignored", true, {V(0, 0, 10)}, false, 0},
      {"not finite", false, {V(0, 0, NAN)}, true, 0},
      {"a spread not finite", false, {V(0, 0, 10), F(INFINITY)}, true, 0},
  };
  for (const Case& c : cases) {
    // Each row sets the hold anew. The rows after the held one are released first, so their change
    // of 0 comes from the refusal and not from a leftover hold.
    EXPECT_FALSE(Method(c.held ? HOLD_BODY : RELEASE_BODY)) << c.what;
    EXPECT_EQ(PhysVehicle_IsHeld(pv), c.held) << c.what;
    float before[3], after[3];
    Velocity(before);
    EXPECT_EQ(Method(ADD_BODY_VELOCITY, c.args), c.raised) << c.what;
    // No physics step runs between the two readings, so the difference is what the call added,
    // without gravity.
    Velocity(after);
    EXPECT_NEAR(after[2] - before[2], c.dz, 0.5f) << c.what;
  }
}

TEST_F(VehScriptMapTest, SetFreeTumblesTheBodyAndSteersTheWreckOneWay) {
  uint32_t& flags = jeep->s.typeData[VEH_ES_FLAGS];
  uint32_t seen = 0;
  // The side is drawn at random. With even odds, sixteen draws would miss one side only 2 times in
  // 65536. Odd passes give the optional argument, even ones leave it out.
  for (int i = 0; i < 16; i++) {
    // Put back on the path in each pass, so that the change to no drive can be seen again.
    jeep->vehicle->driveState = VEH_DRIVE_PATH;
    EXPECT_FALSE(Method(SET_FREE, i % 2 ? std::vector<Arg>{I(1)} : std::vector<Arg>{})) << i;
    EXPECT_TRUE(PhysVehicle_IsTumbling(pv)) << i;
    EXPECT_EQ(jeep->vehicle->driveState, VEH_DRIVE_NONE) << i;
    // Exactly one of the two bits may be set, so a second call must also clear the side chosen by
    // the first.
    const uint32_t steer = flags & (VEH_FLAG_IDLE_STEER_LEFT | VEH_FLAG_IDLE_STEER_RIGHT);
    EXPECT_TRUE(steer == VEH_FLAG_IDLE_STEER_LEFT || steer == VEH_FLAG_IDLE_STEER_RIGHT) << i;
    seen |= steer;
  }
  EXPECT_EQ(seen, VEH_FLAG_IDLE_STEER_LEFT | VEH_FLAG_IDLE_STEER_RIGHT) << "either way, by the game's generator";
  // A free body is not held again; releasing it is allowed.
  EXPECT_TRUE(Method(HOLD_BODY));
  EXPECT_FALSE(PhysVehicle_IsHeld(pv));
  EXPECT_FALSE(Method(RELEASE_BODY));
}

TEST_F(VehScriptMapTest, TheTanksTurretFiresTheGunItsDefinitionNames) {
  GameEntity* tank = Named("tank");
  ASSERT_NE(tank, nullptr);
  char name[64] = {};
  BG_GetWeaponName(tank->s.weapon, name, sizeof(name));
  EXPECT_STREQ(name, "q7_tankgun_mp");
  // The method refuses a tank without health, as the last check shows, so it needs some before the
  // first shot.
  tank->health = 100;
  const uint32_t events = tank->s.eventCounter;
  EXPECT_FALSE(MethodOn(tank, TURRET_FIRE, {I(1)}));
  EXPECT_EQ(tank->s.eventCounter, events + 1);
  // The counter has already moved past the new event, which therefore lies one slot back, wrapped
  // to the ring's size by the mask.
  EXPECT_EQ(tank->s.events[(tank->s.eventCounter - 1) & BG_EVENT_RING_MASK].event, EV_SV_FIRE_WEAPON);
  EXPECT_EQ(tank->vehicle->turretFireDelay, 250) << "the gun's fire time";
  tank->health = 0;
  EXPECT_TRUE(MethodOn(tank, TURRET_FIRE, {I(1)})) << "a dead tank does not fire";
}

}  // namespace
