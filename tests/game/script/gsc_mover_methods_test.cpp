// The script mover methods on the movers of the test room, through the method table by id: the
// self rule, the timing arguments and their refusals (checked before anything changes), the
// shortest way round of rotateTo, radius damage passing an entity by, and a physics launch that
// waits for the last one to stop.
#include "game/script/gsc_mover_methods.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "anim/dobj.h"
#include "anim/xmodel_types.h"
#include "bgame/bg_entity_types.h"
#include "core/math/math_vector.h"
#include "bgame/bg_trajectory.h"
#include "database/db_link.h"
#include "game/g_damage.h"
#include "game/g_init.h"
#include "game/g_model.h"
#include "game/g_model_fixture.h"
#include "game/g_mover.h"
#include "game/g_mover_room_fixture.h"
#include "game/g_radius.h"
#include "game/g_scriptmover.h"
#include "physics/phys_preset.h"
#include "script/scr_test_support.h"

namespace {

using Arg = std::function<void()>;
Arg F(float v) {
  return [v] { Scr_AddFloat(v); };
}
Arg I(int32_t v) {
  return [v] { Scr_AddInt(v); };
}
Arg V(float x, float y, float z) {
  return [x, y, z] {
    const float v[3] = {x, y, z};
    Scr_AddVector(v);
  };
}

constexpr uint32_t kMoveTo = 0x82aa, kRotateTo = 0x82b1, kSetCanRadiusDamage = 0x82bd, kPhysicsLaunch = 0x8272,
                   kPhysicsStop = 0x84d9, kIsPhysicsActive = 0x851d, kSolid = 0x82ba, kMoverNoOp = 0x8563,
                   kAddYaw = 0x82b6, kOscillate = 0x82b8;

// The physics preset of the test's crate model, so that it can be launched.
PhysPreset g_preset = {"q7_crate", 0, 5.0f, 0.2f, 0.6f, 1.0f, 1.0f, 0x280E491, 0, "", {}, {}};

// Calls mover methods by id on the room's own movers and on entities spawned by the test, then
// reads the effect from the entity's trajectory, angles, contents or health. Call plays the part
// of the script loop, and Stand puts a mover back to rest between table rows.
class MoverMethodTest : public MoverRoomTest {
 protected:
  void SetUp() override {
    MoverRoomTest::SetUp();
    Start("", {});
    // The methods are registered before a test can look one up by id.
    GScr_RegisterMoverMethods();
    lift_ = Named("lift");
  }

  struct Result {
    bool raised;
    ScriptValue value;
  };
  // What the execution loop does around a method call, through the method table.
  static Result Call(uint32_t id, const GameEntity* self, const std::vector<Arg>& args = {}) {
    // Run last to first so that argument 0 ends on top of the stack: for {V, F} the float is
    // pushed first and the vector lies above it.
    for (auto it = args.rbegin(); it != args.rend(); ++it) (*it)();
    ScriptVmState& vm = g_scrVm;
    // The method learns its argument count from outCount, which is what the rows with too many or
    // too few arguments depend on. inCount starts at 0 so that afterwards it counts only what the
    // method pushed.
    vm.outCount = static_cast<uint32_t>(args.size());
    vm.inCount = 0;
    Result r{};
    BuiltinMethod method = Scr_GetBuiltinMethod(id);
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. The
    // null check before the call covers the case where this fails.
    EXPECT_NE(method, nullptr) << std::hex << id;
    {
      // Marks a script as running for this block only. Without it a script error would return to
      // the method instead of unwinding to the catch below.
      RunningScript running;
      try {
        // The table is searched by full id, but the method itself receives its index counted from
        // the base.
        if (method) method(self->s.number, id - SCR_BUILTIN_METHOD_BASE);
      } catch (const ScriptErrorJump&) {
        r.raised = true;
      }
    }
    // Arguments may still be on the stack, above all after an error, and must go before a result
    // is read. A method that pushed nothing gets an undefined value, so there is always one value
    // to pop and the stack ends at its old height.
    if (vm.outCount) Scr_ClearOutParams();
    if (!vm.inCount) Scr_AddUndefined();
    vm.inCount = 0;
    r.value = *vm.top--;
    return r;
  }
  // Needed before each timing row: the refused ones expect type and duration 0, which the 600 ms
  // of an accepted row before them would spoil.
  void Stand(GameEntity* ent) {
    G_SetEntityOrigin(ent, ent->currentOrigin);
    G_SetEntityAngles(ent, ent->currentAngles);
    BG_SetPosTrajectoryType(&ent->s.pos, TR_STATIONARY);
  }
  GameEntity* lift_ = nullptr;
};

// The entity has no mover class, so moveTo refuses it although its arguments are fine. The no-op
// accepts the same entity.
TEST_F(MoverMethodTest, OnlyMoversAreMovedAndTheNoOpRefusesNothing) {
  GameEntity* plain = G_Spawn();
  EXPECT_TRUE(Call(kMoveTo, plain, {V(0, 0, 0), F(1)}).raised) << "no mover class";
  EXPECT_FALSE(Call(kMoverNoOp, plain).raised);
  EXPECT_FALSE(Call(kMoveTo, lift_, {V(-256, 0, 32), F(1)}).raised);
}

// After the target come the total time, the acceleration and the deceleration. 0.6 + 0.4 just
// fills 1 second, and the first phase lasts 600 ms; 0.6 + 0.5 = 1.1 exceeds it. Half a millisecond
// is raised to 1 so that the duration is not 0, and 3e6 seconds would be 3,000,000,000 ms, more
// than a 32-bit int holds.
TEST_F(MoverMethodTest, TheTimingArgumentsAndTheirRefusals) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* name;
    std::vector<Arg> args;
    bool raised;
    uint32_t type;
    int32_t duration;
  } cases[] = {
      {"0.0005 s becomes 1 ms", {V(-256, 0, 32), F(0.0005f)}, false, TR_LINEAR_STOP, 1},
      {"1, 0.6 and 0.4 add up to the total", {V(-256, 0, 32), F(1), F(0.6f), F(0.4f)}, false, TR_ACCELERATE, 600},
      {"1, 0.6 and 0.5 pass it", {V(-256, 0, 32), F(1), F(0.6f), F(0.5f)}, true, 0, 0},
      {"no time", {V(-256, 0, 32), F(0)}, true, 0, 0},
      {"a negative acceleration", {V(-256, 0, 32), F(1), F(-0.1f)}, true, 0, 0},
      {"a negative deceleration", {V(-256, 0, 32), F(1), F(0), F(-0.1f)}, true, 0, 0},
      {"five arguments", {V(-256, 0, 32), F(1), F(0), F(0), F(0)}, true, 0, 0},
      {"a target not finite", {V(nan, 0, 32), F(1)}, true, 0, 0},
      {"a time not finite", {V(-256, 0, 32), F(inf)}, true, 0, 0},
      {"a time past what a trajectory holds", {V(-256, 0, 32), F(3e6f)}, true, 0, 0},
  };
  for (const auto& c : cases) {
    Stand(lift_);
    // A marker value: an accepted move clears it to 0, while a refused one must leave it at 77.
    lift_->nextThink = 77;
    const Result r = Call(kMoveTo, lift_, c.args);
    EXPECT_EQ(r.raised, c.raised) << c.name;
    EXPECT_EQ(lift_->s.pos.trType, c.type) << c.name;
    EXPECT_EQ(lift_->s.pos.trDuration, c.duration) << c.name;
    EXPECT_EQ(lift_->nextThink, c.raised ? 77 : 0) << c.name << ": nothing changes before the checks passed";
  }
}

TEST_F(MoverMethodTest, RotateToTurnsTheShortestWay) {
  GameEntity* platform = Named("platform");
  const float from[3] = {0, 350, 0};
  G_SetEntityAngles(platform, from);
  EXPECT_FALSE(Call(kRotateTo, platform, {V(0, 10, 0), F(1)}).raised);
  // The plain difference from 350 to 10 is -340, and adding a full turn gives 20. trDelta is a
  // speed, which equals the angle here because the turn takes 1 second.
  EXPECT_FLOAT_EQ(platform->s.apos.trDelta[1], 20.0f) << "+20 degrees in 1 s, not -340";
  // Enough frames for the 1 second turn to finish.
  Frames(20);
  EXPECT_FLOAT_EQ(platform->currentAngles[1], 10.0f) << "370 brought back into [0, 360)";
}

// addYaw changes the angle within the call and leaves the trajectory stationary, while the
// oscillation starts a sine whose period of 2 seconds is stored as 2000 ms.
TEST_F(MoverMethodTest, TheTurnsAtOnceAndTheOscillationCheckTheirArguments) {
  GameEntity* platform = Named("platform");
  EXPECT_TRUE(Call(kAddYaw, platform, {F(30), F(1)}).raised) << "exactly one argument";
  EXPECT_FALSE(Call(kAddYaw, platform, {F(30)}).raised);
  EXPECT_NEAR(platform->currentAngles[1], 30.0f, 1e-3f);
  EXPECT_EQ(platform->s.apos.trType, TR_STATIONARY);
  // A period under 1 ms would divide the sine by zero.
  EXPECT_TRUE(Call(kOscillate, platform, {V(1, 0, 0), F(10), F(0.0001f), F(0)}).raised);
  EXPECT_FALSE(Call(kOscillate, platform, {V(1, 0, 0), F(10), F(2), F(0)}).raised);
  EXPECT_EQ(platform->s.apos.trType, TR_SINE);
  EXPECT_EQ(platform->s.apos.trDuration, 2000);
}

// The blast is the same in both rounds, so the second one proves that it reaches the lift and that
// only the flag spared it in the first.
TEST_F(MoverMethodTest, RadiusDamagePassesByAnEntityThatMayNotTakeIt) {
  lift_->takeDamage = 1;
  const float blast[3] = {-256, 0, 40};
  GameEntity* attacker = &G_GetEntities()[ENTITYNUM_WORLD];
  const struct {
    int32_t can;
    bool damaged;
  } cases[] = {{0, false}, {1, true}};
  for (const auto& c : cases) {
    // Refilled each round, since any loss from 1000 is what counts as damage.
    lift_->health = 1000;
    EXPECT_FALSE(Call(kSetCanRadiusDamage, lift_, {I(c.can)}).raised);
    G_ApplyRadiusDamage(blast, attacker, attacker, 100, 50, 200, -1.0f, nullptr, nullptr, MOD_GRENADE_SPLASH, 0,
                        false, 0);
    EXPECT_EQ(lift_->health < 1000, c.damaged) << c.can;
  }
  EXPECT_TRUE(Call(kSetCanRadiusDamage, lift_).raised) << "exactly one argument";
}

TEST_F(MoverMethodTest, APhysicsLaunchWaitsForTheLastOneToStop) {
  RegisterChainModel("q7_crate_model", {"tag_origin"});
  // The model keeps a pointer to the preset, which is why that is a global and not a local of this
  // test.
  static_cast<XModel*>(DB_FindXAssetHeader(ASSET_TYPE_XMODEL, "q7_crate_model", 0))->physPreset = &g_preset;
  // The level counts as initializing only while the crate gets its model and is spawned; the flag
  // is back at 0 before a method is called.
  G_GetLevel()->initializing = 1;
  GameEntity* crate = G_Spawn();
  Scr_SetString(&crate->codeClassname, scr_const.script_model);
  const float at[3] = {100, 100, 40};
  G_SetEntityOrigin(crate, at);
  G_SetModel(crate, "q7_crate_model");
  SP_script_model(crate);
  G_GetLevel()->initializing = 0;
  ASSERT_NE(Com_GetServerDObj(crate->s.number), nullptr);

  EXPECT_FALSE(Call(kPhysicsLaunch, crate, {V(0, 0, 100), V(0, 0, 0)}).raised);
  EXPECT_EQ(Call(kIsPhysicsActive, crate).value.u.intValue, 1);
  EXPECT_EQ(crate->s.pos.trType, TR_INTERPOLATE);
  // A second launch is refused as long as the first body exists. Stopping removes it and makes the
  // trajectory stationary, after which the same launch is accepted.
  EXPECT_TRUE(Call(kPhysicsLaunch, crate, {V(0, 0, 100), V(0, 0, 0)}).raised) << "it has a body";
  EXPECT_FALSE(Call(kPhysicsStop, crate).raised);
  EXPECT_EQ(Call(kIsPhysicsActive, crate).value.u.intValue, 0);
  EXPECT_EQ(crate->s.pos.trType, TR_STATIONARY);
  EXPECT_FALSE(Call(kPhysicsLaunch, crate, {V(0, 0, 100), V(0, 0, 0)}).raised) << "launched again";
  EXPECT_TRUE(Call(kPhysicsLaunch, lift_).raised) << "a brush model is no script model";
}

TEST_F(MoverMethodTest, SolidIsNothingToAPoint) {
  GameEntity* point = G_Spawn();
  Scr_SetString(&point->codeClassname, scr_const.script_origin);
  SP_script_origin(point);
  EXPECT_FALSE(Call(kSolid, point).raised);
  EXPECT_EQ(point->contents, 0u);
  // Start from the opposite state, empty contents and the flag bit set, so that both changes made
  // by the method can be seen.
  lift_->contents = 0;
  lift_->s.eFlags |= 0x1;
  EXPECT_FALSE(Call(kSolid, lift_).raised);
  EXPECT_EQ(lift_->contents, 1u);
  EXPECT_EQ(lift_->s.eFlags & 0x1, 0);
}

}  // namespace
