// The vehicle methods of paths, speeds and motion, called by id as the execution loop calls them:
// who may call them, putting a vehicle on a path, the speed commands, teleporting and the readers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "core/math/math_vector.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_model.h"
#include "game/g_model_fixture.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "script/scr_class.h"
#include "support/expect_error.h"
#include "script/scr_stringlist.h"
#include "script/scr_variable.h"
#include "vehicles/veh_path.h"
#include "vehicles/veh_seat.h"
#include "vehicles/veh_record.h"

namespace {

using gsc_test::Arg;
using gsc_test::F;
using gsc_test::I;
using gsc_test::Result;
using gsc_test::S;
using gsc_test::V;

// Methods called on the fixture's vehicle by id. A few others appear as plain numbers in the tests
// that use them.
constexpr uint32_t TELEPORT = 0x8278, ATTACH_PATH = 0x8279, ATTACH_POS = 0x827a, START_PATH = 0x827b,
                   GET_NODE = 0x84b7, WAIT_SPEED = 0x827d, SET_SPEED = 0x827f, SET_SPEED_NOW = 0x8280,
                   GOAL_YAW = 0x8281, GET_SPEED = 0x8282, GET_TARGET_SPEED = 0x828a, RESUME_SPEED = 0x828d,
                   GOAL_POS = 0x8229, SET_VELOCITY = 0x83b3, ADD_VELOCITY = 0x83b4, FREE = 0x8251,
                   ALWAYS_REFUSED = 0x8484, GAME_FLAG = 0x848a, SET_TEAM = 0x8255, GET_OWNER = 0x8253,
                   BODY_SHAKE = 0x8250, ATTACH_OWNER = 0x8265, UNLINK = 0x8227, SET_FREE = 0x822c,
                   ADD_BODY_VELOCITY = 0x822d, HOLD_BODY = 0x822e, RELEASE_BODY = 0x822f;

// Pushes a path node as a script object of its own class; the index is the node's number, not an
// entity number.
Arg Node(int index) {
  return [index] { Scr_AddEntityNum(static_cast<uint32_t>(index), CLASS_NUM_VEHICLENODE); };
}

// One node entity for the map text. A null target leaves the key out, which makes the node the
// last of its path.
std::string NodeBlock(const char* classname, const char* name, const char* target, const char* origin) {
  std::string s = std::string("{\nkey \"classname\" \"") + classname + "\"\nkey \"targetname\" \"" + name + "\"\n";
  if (target) s += std::string("key \"target\" \"") + target + "\"\n";
  return s + "key \"speed\" \"10\"\nkey \"origin\" \"" + origin + "\"\n}\n";
}

// Sets up a vehicle by hand on a plain entity: record 0, definition 1, no model and no physics
// vehicle. The tests change the definition's type or the record directly and then call a method,
// so each condition can be tried without a map vehicle that has it.
class VehScriptMethodTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    RegisterChainModel("defaultvehicle", {"tag_origin"});
    RegisterChainModel("wheeled_vehicle", {"tag_origin", "tag_wheel_front_left", "tag_wheel_front_right",
                                           "tag_wheel_back_left", "tag_wheel_back_right"});
    // One straight path along x: a at 0, the notify node ping at 50, b at 100 and c at 200. A
    // notify node lies on the path, but a vehicle cannot be attached to it or started from it.
    text = std::string(kWorld) + NodeBlock("info_vehicle_node", "a", "ping", "0 0 0") +
           NodeBlock("info_vehicle_node_notify", "ping", "b", "50 0 0") +
           NodeBlock("info_vehicle_node", "b", "c", "100 0 0") + NodeBlock("info_vehicle_node", "c", nullptr, "200 0 0");
    ents.entityString = text.c_str();
    ents.length = static_cast<uint32_t>(text.size() + 1);
    Start();
    // The global slot is kept and put back in TearDown, since the definition placed there is a
    // fixture member and dies with the test.
    keptDef = g_vehicleDefs[1];
    def = {};
    def.type = VEH_TYPE_PATH_ONLY;
    def.maxSpeed = 352.0f;
    g_vehicleDefs[1] = &def;
    ent = G_Spawn();
    ent->classname = scr_const.script_vehicle;
    v = &g_vehicles[0];
    *v = {};
    v->ent = ent;
    v->defIndex = 1;
    // -1 means no node. A zeroed record would name node 0, which exists.
    v->waitNode = -1;
    ent->vehicle = v;
    VEH_PathPosInit(&v->pathPos);
  }
  void TearDown() override {
    // The path position gives up its copies before the record is zeroed, because zeroing first
    // would lose track of them.
    VEH_PathPosClearCopies(&v->pathPos);
    *v = {};
    ent->vehicle = nullptr;
    g_vehicleDefs[1] = keptDef;
    BuiltinLevelTest::TearDown();
  }
  // The index of the node with this target name, or -1. Names are compared as interned string ids,
  // not as text.
  static int Find(const char* name) {
    for (int i = 0; i < VEH_GetPathNodeCount(); i++) {
      if (VEH_GetPathNode(i)->targetname == SL_FindString(name)) return i;
    }
    return -1;
  }
  // With running false no script is running, so an error does not unwind and the method goes on
  // with the value it falls back to.
  Result Method(uint32_t id, const std::vector<Arg>& args = {}, bool running = true) {
    return Call(id, ent->s.number, args, running);
  }
  std::string text;
  const VehicleDef* keptDef = nullptr;
  VehicleDef def = {};
  GameEntity* ent = nullptr;
  Vehicle* v = nullptr;
};

TEST_F(VehScriptMethodTest, OnlyALiveScriptVehicleIsASelf) {
  GameEntity* model = G_Spawn();
  model->classname = scr_const.script_model;
  v->speed = 176.0f;
  // 176 / 17.6 = 10 miles per hour. This first call shows the self is accepted, so the refusals
  // after it come from what each one changes.
  EXPECT_FLOAT_EQ(Method(GET_SPEED).Float(), 10.0f);
  // The class stands above the low 16 bits of the reference, so this is node 0 and not entity 0.
  EXPECT_TRUE(Call(GET_SPEED, (CLASS_NUM_VEHICLENODE << 16) | 0).raised) << "a vehicle node";
  EXPECT_TRUE(Call(GET_SPEED, model->s.number).raised) << "another class of entity";
  // The record and the class name stay in place; the entity type alone makes the method refuse.
  ent->s.eType = ET_VEHICLE_SPAWNER;
  EXPECT_TRUE(Method(GET_SPEED).raised) << "a vehicle spawner";
  ent->s.eType = 0;
  // An owned vehicle is not freed; a freed one refuses every method after it.
  GameEntity* owner = G_Spawn();
  EntHandle_SetEnt(&ent->owner, owner);
  EXPECT_TRUE(Method(FREE).raised);
  EXPECT_EQ(ent->vehicle, v);
  EntHandle_SetEnt(&ent->owner, nullptr);
  EXPECT_FALSE(Method(FREE).raised);
  // The entity itself remains after FREE and only loses its record, so later methods still find an
  // entity and must refuse it for the missing vehicle.
  EXPECT_EQ(ent->vehicle, nullptr);
  for (uint32_t id : {GET_SPEED, START_PATH, SET_SPEED}) {
    EXPECT_TRUE(Method(id, {F(5.0f)}).raised) << std::hex << id;
  }
  ent->vehicle = v;  // for the tear-down
}

TEST_F(VehScriptMethodTest, StartingOnAPath) {
  // All three are looked up by name, since the order of the nodes in the table is not assumed.
  const int a = Find("a"), b = Find("b"), ping = Find("ping");
  // Nothing held and no node given, then a notify node: refused, nothing changes.
  EXPECT_TRUE(Method(START_PATH).raised);
  EXPECT_TRUE(Method(START_PATH, {Node(ping)}).raised);
  EXPECT_TRUE(Method(ATTACH_PATH, {Node(ping)}).raised);
  EXPECT_EQ(v->driveState, VEH_DRIVE_NONE);
  EXPECT_EQ(v->pathPos.nodeIdx, -1);
  EXPECT_EQ(ent->currentOrigin[0], 0.0f);

  // Attached at b: standing on the node, not yet moving.
  ent->s.eFlags = 0;
  // Attaching moves the entity and the record together to b's place, x 100, but leaves the drive
  // state alone. The vehicle moves only after START_PATH.
  EXPECT_FALSE(Method(ATTACH_PATH, {Node(b)}).raised);
  EXPECT_EQ(v->pathPos.nodeIdx, b);
  EXPECT_FLOAT_EQ(ent->currentOrigin[0], 100.0f);
  EXPECT_FLOAT_EQ(v->origin[0], 100.0f);
  // Bit 2 of the entity flags marks a jump. The flags were zeroed just before, so the bit comes
  // from this call.
  EXPECT_EQ(ent->s.eFlags & 2, 2) << "clients do not blend the jump";
  EXPECT_EQ(v->driveState, VEH_DRIVE_NONE);
  EXPECT_EQ(Scr_GetEntityRefFromObject(Method(GET_NODE).value.u.pointerValue) & 0xffff, static_cast<uint32_t>(b));

  // Started on what it holds: the end flag cleared, the path speed the current speed.
  v->pathPos.flags |= VPP_END;
  v->speed = 44.0f;
  EXPECT_FALSE(Method(START_PATH).raised);
  EXPECT_EQ(v->pathPos.flags & VPP_END, 0);
  EXPECT_EQ(v->pathSpeed, 44.0f);
  EXPECT_EQ(v->driveState, VEH_DRIVE_PATH);

  // Started at a: the path position takes the vehicle's place; a physics vehicle not bound to
  // the path follows it at full throttle.
  static uint8_t body[16];
  // The field is only tested for presence, so sixteen bytes will do. It is cleared right after the
  // call, before other code could use it as a physics vehicle.
  v->physVehicle = reinterpret_cast<PhysVehicle*>(body);
  v->brake = 1.0f;
  EXPECT_FALSE(Method(START_PATH, {Node(a)}).raised);
  v->physVehicle = nullptr;
  EXPECT_EQ(v->pathPos.nodeIdx, a);
  // Node a lies at x 0, but the vehicle still stands at b's x 100, and that is the place the path
  // position starts from. ATTACH_PATH does the opposite and brings the vehicle to the node.
  EXPECT_FLOAT_EQ(v->pathPos.origin[0], 100.0f);
  EXPECT_EQ(v->driveState, VEH_DRIVE_PATH_FOLLOW);
  EXPECT_EQ(v->throttle, 1.0f);
  EXPECT_EQ(v->brake, 0.0f);
}

TEST_F(VehScriptMethodTest, AttachingInReverseFacesBackAndThePositionQueryMovesNothing) {
  v->transmission = 1;
  // The query answers with an object for where the vehicle would stand, while its yaw stays 0 and
  // no node is held.
  const Result pos = Method(ATTACH_POS, {Node(Find("a"))});
  ASSERT_EQ(pos.value.type, VAR_POINTER);
  EXPECT_EQ(ent->currentAngles[1], 0.0f);
  EXPECT_EQ(v->pathPos.nodeIdx, -1);
  EXPECT_FALSE(Method(ATTACH_PATH, {Node(Find("a"))}).raised);
  // The path runs along +x, a yaw of 0, so a vehicle in reverse faces 180. The absolute value
  // accepts -180 as the same heading.
  EXPECT_FLOAT_EQ(std::fabs(ent->currentAngles[1]), 180.0f) << "the node faces along its path, the vehicle back";
  EXPECT_TRUE(Method(ATTACH_POS, {Node(Find("ping"))}).raised);
}

TEST_F(VehScriptMethodTest, SpeedCommands) {
  struct Case {
    const char* what;
    uint32_t type;
    float speed, accelBefore;
    std::vector<Arg> args;
    bool running;
    bool raised;  // refused (unwinding only while a script runs)
    float target, accel, decel;  // inches per second
  };
  // Inputs are miles per hour, results inches per second, a factor of 17.6. Speed 10 and
  // acceleration 5 give 176 and 88; a deceleration not given is half the acceleration, 44, and a
  // given 2 is 35.2. With no acceleration given, the one in the record stays, and if that is 0 the
  // call is refused. Where errors are suppressed, acceleration or deceleration falls back to 17.6
  // and a negative speed to 0. A helicopter starting from rest has its 352 cut to the target's
  // 176; one already at 352 keeps it.
  const Case cases[] = {
      {"speed and acceleration", VEH_TYPE_PATH_ONLY, 0, 0, {F(10), F(5)}, true, false, 176, 88, 44},
      {"all three", VEH_TYPE_PATH_ONLY, 0, 0, {F(10), F(5), F(2)}, true, false, 176, 88, 35.2f},
      {"the acceleration kept", VEH_TYPE_PATH_ONLY, 0, 88, {F(10)}, true, false, 176, 88, 44},
      {"no acceleration at all", VEH_TYPE_PATH_ONLY, 0, 0, {F(10)}, true, true, 0, 0, 0},
      {"no acceleration, errors suppressed", VEH_TYPE_PATH_ONLY, 0, 0, {F(10)}, false, true, 176, 17.6f, 8.8f},
      {"negative speed", VEH_TYPE_PATH_ONLY, 0, 88, {F(-1)}, true, true, 0, 88, 0},
      {"negative speed, suppressed", VEH_TYPE_PATH_ONLY, 0, 88, {F(-1)}, false, true, 0, 88, 44},
      {"zero deceleration", VEH_TYPE_PATH_ONLY, 0, 0, {F(10), F(5), F(0)}, true, true, 0, 0, 0},
      {"zero deceleration, suppressed", VEH_TYPE_PATH_ONLY, 0, 0, {F(10), F(5), F(0)}, false, true, 176, 88, 17.6f},
      {"a helicopter speeding up", VEH_TYPE_HELICOPTER, 0, 0, {F(10), F(20)}, true, false, 176, 176, 88},
      {"a helicopter slowing down", VEH_TYPE_HELICOPTER, 352, 0, {F(10), F(20)}, true, false, 176, 352, 176},
  };
  for (const Case& c : cases) {
    def.type = c.type;
    // Written anew for each row, because the acceleration a row leaves behind would count as the
    // one kept by the next.
    v->speed = c.speed;
    v->speedAccel = c.accelBefore;
    v->speedChange = 0;
    v->targetSpeed = 0;
    v->speedDecel = 0;
    const Result r = Method(SET_SPEED, c.args, c.running);
    // Refused and raised are different things here: without a running script the refusal does not
    // unwind, and the fallback values are stored.
    EXPECT_EQ(r.raised, c.raised && c.running) << c.what;
    // A refusal while a script runs unwinds before anything is stored.
    EXPECT_EQ(v->speedChange, !c.raised || !c.running ? 1u : 0u) << c.what;
    EXPECT_NEAR(v->targetSpeed, c.target, 1e-3) << c.what;
    EXPECT_NEAR(v->speedAccel, c.accel, 1e-3) << c.what;
    EXPECT_NEAR(v->speedDecel, c.decel, 1e-3) << c.what;
  }
  // The last row left a target of 176 in the record, which reads back as 10 miles per hour.
  EXPECT_FLOAT_EQ(Method(GET_TARGET_SPEED).Float(), 10.0f);
}

TEST_F(VehScriptMethodTest, ImmediateSpeedMovesAlongTheFacing) {
  // A yaw of 90 faces along +y, so the whole 20 * 17.6 = 352 must appear in vel[1] and nothing in
  // vel[0].
  ent->currentAngles[1] = 90.0f;
  EXPECT_FALSE(Method(SET_SPEED_NOW, {F(20), F(10)}).raised);
  EXPECT_FLOAT_EQ(v->speed, 352.0f);
  // The path speed is set as well, so a vehicle on a path takes the new speed at once too.
  EXPECT_FLOAT_EQ(v->pathSpeed, 352.0f);
  EXPECT_NEAR(v->vel[0], 0.0f, 1e-3);
  EXPECT_NEAR(v->vel[1], 352.0f, 1e-3);
  EXPECT_FLOAT_EQ(Method(GET_SPEED).Float(), 20.0f);
}

TEST_F(VehScriptMethodTest, RefusedArgumentsChangeNothing) {
  struct Case {
    const char* what;
    uint32_t type, driveState;
    uint32_t id;
    std::vector<Arg> args;
    bool raised;
  };
  // Rows that pass are there to show which types and states a method accepts. The goal yaw rows,
  // for instance, separate a tank on its path, which is accepted, from the same tank off it.
  const Case cases[] = {
      {"goal yaw: a goal-steering vehicle", VEH_TYPE_GOAL_STEER, VEH_DRIVE_NONE, GOAL_YAW, {F(90)}, false},
      {"goal yaw: a tank on its path", VEH_TYPE_TANK, VEH_DRIVE_PATH, GOAL_YAW, {F(90), F(5)}, false},
      {"goal yaw: a tank off its path", VEH_TYPE_TANK, VEH_DRIVE_NONE, GOAL_YAW, {F(90)}, true},
      {"goal yaw: another type", VEH_TYPE_GROUND, VEH_DRIVE_PATH, GOAL_YAW, {F(90)}, true},
      {"goal yaw: negative acceleration", VEH_TYPE_GOAL_STEER, VEH_DRIVE_NONE, GOAL_YAW, {F(90), F(-1)}, true},
      {"wait speed: negative", VEH_TYPE_PATH_ONLY, VEH_DRIVE_NONE, WAIT_SPEED, {F(-1)}, true},
      {"resume speed: negative", VEH_TYPE_PATH_ONLY, VEH_DRIVE_NONE, RESUME_SPEED, {F(-1)}, true},
      {"goal position: negative speed", VEH_TYPE_PATH_ONLY, VEH_DRIVE_NONE, GOAL_POS, {V(1, 2, 3), F(-1)}, true},
      {"velocity without a physics vehicle", VEH_TYPE_PATH_ONLY, VEH_DRIVE_NONE, SET_VELOCITY, {V(1, 0, 0)}, true},
      {"forward speed without a physics vehicle", VEH_TYPE_PATH_ONLY, VEH_DRIVE_NONE, 0x8230, {F(1)}, true},
      {"ground drift without a physics vehicle", VEH_TYPE_PATH_ONLY, VEH_DRIVE_NONE, 0x8231, {F(0), F(1)}, true},
      {"body velocity without a physics vehicle", VEH_TYPE_PATH_ONLY, VEH_DRIVE_NONE, 0x84c9, {}, true},
      {"airborne without a physics vehicle", VEH_TYPE_PATH_ONLY, VEH_DRIVE_NONE, 0x84ca, {}, true},
      {"always refused", VEH_TYPE_PATH_ONLY, VEH_DRIVE_NONE, ALWAYS_REFUSED, {}, true},
      {"game flag: two arguments", VEH_TYPE_PATH_ONLY, VEH_DRIVE_NONE, GAME_FLAG, {I(1), I(1)}, true},
      {"team: no team's name", VEH_TYPE_PATH_ONLY, VEH_DRIVE_NONE, SET_TEAM, {S("robots")}, true},
      {"set free without a physics vehicle", VEH_TYPE_PATH_ONLY, VEH_DRIVE_PATH, SET_FREE, {I(1)}, true},
      {"body velocity added without a physics vehicle", VEH_TYPE_PATH_ONLY, VEH_DRIVE_NONE, ADD_BODY_VELOCITY,
       {V(1, 0, 0)}, true},
      {"body held without a physics vehicle", VEH_TYPE_PATH_ONLY, VEH_DRIVE_NONE, HOLD_BODY, {}, true},
      {"body released without a physics vehicle", VEH_TYPE_PATH_ONLY, VEH_DRIVE_NONE, RELEASE_BODY, {}, true},
  };
  for (const Case& c : cases) {
    def.type = c.type;
    v->driveState = c.driveState;
    // Each row starts from known values, with -1 for no wait speed, so a refused call that stored
    // something is seen and one row cannot hide another's change.
    v->goalYawActive = 0;
    v->waitSpeed = -1.0f;
    v->speedChange = 0;
    EXPECT_EQ(Method(c.id, c.args).raised, c.raised) << c.what;
    // Only refused rows are checked further; an accepted call is expected to change the record.
    if (c.raised) {
      EXPECT_EQ(v->goalYawActive, 0u) << c.what;
      EXPECT_EQ(v->waitSpeed, -1.0f) << c.what;
      EXPECT_EQ(v->speedChange, 0u) << c.what;
      EXPECT_EQ(v->driveState, c.driveState) << c.what;
    }
  }
  def.type = VEH_TYPE_GOAL_STEER;
  EXPECT_FALSE(Method(GOAL_YAW, {F(270)}).raised);
  // The yaw is brought into the range around zero: 270 becomes 270 - 360 = -90.
  EXPECT_FLOAT_EQ(v->goalYaw, -90.0f);
  EXPECT_FALSE(Method(GOAL_POS, {V(10, 20, 30), F(5), V(0, 0, 4)}).raised);
  EXPECT_EQ(v->driveState, VEH_DRIVE_GOAL);
  // 5 miles per hour times 17.6 is 88.
  EXPECT_FLOAT_EQ(v->targetSpeed, 88.0f);
  // The direction given, (0, 0, 4), is stored with unit length, so its z becomes 1.
  EXPECT_FLOAT_EQ(v->type2Block.goalDir[2], 1.0f);
}

TEST_F(VehScriptMethodTest, NamesAreKeptUntilTheVehicleIsFreed) {
  // The second argument must be a localized string. It is checked before the name is stored, so
  // slot 0 stays empty as well.
  EXPECT_TRUE(Method(0x8254, {S("truck"), S("not localized")}).raised);
  EXPECT_EQ(v->scriptStrings[0], 0u);
  EXPECT_FALSE(Method(0x8254, {S("truck"), gsc_test::IS("VEHICLE_TRUCK")}).raised);
  EXPECT_STREQ(SL_ConvertToString(v->scriptStrings[0]), "truck");
  EXPECT_STREQ(SL_ConvertToString(v->scriptStrings[1]), "VEHICLE_TRUCK");
  // A new name replaces both slots. The text of the previous call would no longer belong to it and
  // is dropped.
  EXPECT_FALSE(Method(0x8254, {S("car")}).raised);
  EXPECT_STREQ(SL_ConvertToString(v->scriptStrings[0]), "car");
  EXPECT_EQ(v->scriptStrings[1], 0u) << "no text given: none kept";
  EXPECT_FALSE(Method(FREE).raised);
  // Freeing lets go of the kept strings and leaves the slot at 0.
  EXPECT_EQ(v->scriptStrings[0], 0u);
  ent->vehicle = v;  // for the tear-down
}

TEST_F(VehScriptMethodTest, TeleportTurnsAKeptVelocityWithTheVehicle) {
  struct Case {
    const char* what;
    std::vector<Arg> extra;
    float velX, velY;
    int teleportBit;
  };
  // The vehicle turns from yaw 0 to 90. Without the first option the velocity stays (10, 0); with
  // it the velocity turns along to (0, 10). The third option keeps clients interpolating, so the
  // jump bit 2 is not set.
  const Case cases[] = {
      {"velocity not turned", {}, 10, 0, 2},
      {"velocity kept, turned a quarter", {I(1)}, 0, 10, 2},
      {"velocity and interpolation kept", {I(1), I(0), I(1)}, 0, 10, 0},
  };
  for (const Case& c : cases) {
    v->vel[0] = 10.0f;
    v->vel[1] = 0.0f;
    // The turn runs from the old angles to the new ones, so the yaw goes back to 0 before each
    // row; starting at the 90 the last row asked for, there would be no turn left.
    Vec3_Set(v->angles, 0, 0, 0);
    ent->s.eFlags = 0;
    std::vector<Arg> args = {V(5, 6, 7), V(0, 90, 0)};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    EXPECT_FALSE(Method(TELEPORT, args).raised) << c.what;
    EXPECT_FLOAT_EQ(ent->currentOrigin[2], 7.0f) << c.what;
    // The previous angles are moved too, so the next frame does not see the teleport as a turn of
    // 90 degrees.
    EXPECT_FLOAT_EQ(v->prevAngles[1], 90.0f) << c.what;
    EXPECT_NEAR(v->vel[0], c.velX, 1e-4) << c.what;
    EXPECT_NEAR(v->vel[1], c.velY, 1e-4) << c.what;
    EXPECT_EQ(ent->s.eFlags & 2, c.teleportBit) << c.what;
  }
}

// A teleported vehicle that does not follow the ground takes its wheels' heights from where it
// stands now, not from where it was.
TEST_F(VehScriptMethodTest, TeleportRefreshesTheWheelHeights) {
  def.type = VEH_TYPE_BOAT;
  G_GetLevel()->initializing = 1;
  G_SetModel(ent, "wheeled_vehicle");
  G_GetLevel()->initializing = 0;
  G_UpdateEntityModel(ent);
  // A height no teleport here gives, so an entry that was not written again stands out.
  for (float& z : v->wheelZ) z = 99.0f;
  EXPECT_FALSE(Method(TELEPORT, {V(5, 6, 7), V(0, 90, 0)}).raised);
  // The four wheel tags lie level with the origin, so each height is the new z, 7.
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(v->wheelZ[i], 7.0f) << i;
  EXPECT_FLOAT_EQ(v->wheelZ[4], 99.0f) << "no such wheel";
}

TEST_F(VehScriptMethodTest, VelocityMethodsSetOrAddAndRefuseNonFinite) {
  static uint8_t body[16];
  v->physVehicle = reinterpret_cast<PhysVehicle*>(body);
  // With a yaw of 90 the vehicle's forward axis is the world's +y, which the check of the local
  // velocity relies on.
  Vec3_Set(v->angles, 0, 90, 0);
  EXPECT_FALSE(Method(SET_VELOCITY, {V(0, 10, 0), V(1, 2, 3)}).raised);
  EXPECT_FALSE(Method(ADD_VELOCITY, {V(0, 5, 0)}).raised);
  // SET_VELOCITY stored 10 and ADD_VELOCITY added 5 to it. Setting again would have given 5.
  EXPECT_FLOAT_EQ(v->vel[1], 15.0f);
  EXPECT_FLOAT_EQ(v->angVel[2], 3.0f);
  // Local x is forward, which is +y here, so the added (0, 5, 0) reads as 5 and not as the total
  // of 15.
  EXPECT_NEAR(v->localVel[0], 5.0f, 1e-4) << "the added vector in the vehicle's axes";
  EXPECT_TRUE(Method(SET_VELOCITY, {V(NAN, 0, 0)}).raised);
  // The linear vector is finite here; the infinite angular one is enough for the refusal.
  EXPECT_TRUE(Method(ADD_VELOCITY, {V(0, 0, 0), V(0, INFINITY, 0)}).raised);
  EXPECT_FLOAT_EQ(v->vel[1], 15.0f);
  v->physVehicle = nullptr;
}

TEST_F(VehScriptMethodTest, BodyShakeAwayFromThePoint) {
  struct Case {
    const char* what;
    std::vector<Arg> args;
    bool raised;
    float pitch, maxSpeed, accel;
  };
  // The vehicle stands at the origin facing +x. A hit from behind pitches by 0.5 * 10 = 5, one
  // from the front by -5, and points on the x axis give no roll. The second row's fraction takes
  // 0.25 of the current speed 100, 25, and its rate of 10 is 176 inches per second.
  const Case cases[] = {
      {"hit from behind, defaults", {V(-100, 0, 0), F(0.5f)}, false, 5, 0, 0},
      {"hit from the front, fraction and rate", {V(100, 0, 0), F(0.5f), F(0.25f), F(10)}, false, -5, 25, 176},
      {"fraction above 1", {V(-100, 0, 0), F(0.5f), F(1.5f)}, true, 0, 0, 0},
      {"negative fraction", {V(-100, 0, 0), F(0.5f), F(-0.1f)}, true, 0, 0, 0},
      {"negative rate", {V(-100, 0, 0), F(0.5f), F(0.5f), F(-1)}, true, 0, 0, 0},
  };
  def.maxBodyPitch = 10.0f;
  def.maxBodyRoll = 4.0f;
  for (const Case& c : cases) {
    // Cleared before each row, so that a refused call must leave zeros rather than an earlier
    // row's shake.
    v->shakeDir[0] = v->shakeDir[1] = v->shakeTime = v->shakeMaxSpeed = v->shakeAccel = 0.0f;
    v->speed = 100.0f;
    EXPECT_EQ(Method(BODY_SHAKE, c.args).raised, c.raised) << c.what;
    EXPECT_EQ(v->shakeTime, c.raised ? 0.0f : 1.0f) << c.what;
    EXPECT_NEAR(v->shakeDir[0], c.pitch, 1e-4) << c.what;
    EXPECT_NEAR(v->shakeDir[1], 0.0f, 1e-4) << c.what;
    EXPECT_NEAR(v->shakeMaxSpeed, c.maxSpeed, 1e-4) << c.what;
    EXPECT_NEAR(v->shakeAccel, c.accel, 1e-3) << c.what;
  }
}

TEST_F(VehScriptMethodTest, AScriptOwnerIsAttachedReadBackKeptFromFreeingAndUnlinked) {
  GameEntity* player = Connected(0);
  GameEntity* model = G_Spawn();
  model->classname = scr_const.script_model;
  v->tagPlayer = 0;
  v->driveState = VEH_DRIVE_PLAYER;
  // Not a player: refused before anything changes.
  EXPECT_TRUE(Method(ATTACH_OWNER, {gsc_test::E(model)}).raised);
  EXPECT_TRUE(Method(UNLINK, {gsc_test::E(model)}).raised);
  EXPECT_EQ(EntHandle_GetEnt(&ent->owner), nullptr);
  EXPECT_FALSE(Method(GET_OWNER).pushed) << "no owner: nothing";

  EXPECT_FALSE(Method(ATTACH_OWNER, {gsc_test::E(player)}).raised);
  // The link runs both ways: the vehicle names the player as its owner and the player names the
  // vehicle. Unlinking must clear both ends.
  EXPECT_EQ(EntHandle_GetEnt(&player->owner), ent);
  const Result owner = Method(GET_OWNER);
  ASSERT_EQ(owner.value.type, VAR_POINTER);
  EXPECT_EQ(Scr_GetEntityRefFromObject(owner.value.u.pointerValue) & 0xffff, player->s.number);
  // Freeing is refused while the link stands and succeeds at the end of the test, once it is gone.
  EXPECT_TRUE(Method(FREE).raised) << "the owner would keep a vehicle without a record";
  EXPECT_EQ(ent->vehicle, v);
  EXPECT_NE(ent->s.typeData[VEH_ES_FLAGS] & VEH_FLAG_UNLINKED_RIDER, 0u);
  EXPECT_NE(ent->s.eFlags & VEH_IN_VEHICLE_FLAG, 0);

  // Another player is not the one attached: refused as the seat refuses it, nothing let go.
  GameEntity* other = Connected(1, "Other");
  // This refusal comes from the seat code as a drop error and not as a script error, so it passes
  // through the call without the usual clean-up.
  Q7_EXPECT_COM_ERROR(Method(UNLINK, {gsc_test::E(other)}), ERR_DROP, "Player doesn't have an owner");
  if (g_scrVm.outCount) Scr_ClearOutParams();  // the error left the call's argument behind
  // Both ends of the first player's link must survive the failed attempt, or the unlinking below
  // would have nothing to undo.
  EXPECT_EQ(EntHandle_GetEnt(&ent->owner), player);
  EXPECT_EQ(EntHandle_GetEnt(&player->owner), ent);

  EXPECT_FALSE(Method(UNLINK, {gsc_test::E(player)}).raised);
  EXPECT_EQ(ent->s.eFlags & VEH_IN_VEHICLE_FLAG, 0) << "no longer shown occupied";
  EXPECT_EQ(EntHandle_GetEnt(&ent->owner), nullptr);
  EXPECT_EQ(EntHandle_GetEnt(&player->owner), nullptr);
  EXPECT_EQ(ent->s.typeData[VEH_ES_FLAGS] & VEH_FLAG_UNLINKED_RIDER, 0u);
  // The drive state was set to the player's at the start. With nobody attached the vehicle is left
  // without a drive.
  EXPECT_EQ(v->driveState, VEH_DRIVE_NONE);
  EXPECT_FALSE(Method(FREE).raised);
  ent->vehicle = v;  // for the tear-down
}

}  // namespace
