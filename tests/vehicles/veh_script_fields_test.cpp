// The vehicle fields of an entity as scripts read and write them, the builtins that spawn, count
// and list vehicles and spawners, and a map's vehicle spawner spawning copies of itself.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "database/db_assettypes.h"
#include "database/db_link.h"
#include "database/db_test_support.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_model_fixture.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "script/scr_class.h"
#include "script/scr_field.h"
#include "script/scr_stringlist.h"
#include "script/scr_test_support.h"
#include "script/scr_variable.h"
#include "vehicles/veh_record.h"
#include "vehicles/veh_script_fields.h"

namespace {

using gsc_test::Arg;
using gsc_test::F;
using gsc_test::I;
using gsc_test::Result;
using gsc_test::S;
using gsc_test::V;
using Val = ScriptValueHelpers;

// The first five ids are functions, run through CallFunction without a self. SPAWN_FROM is a
// method and goes through Call with an entity number.
constexpr uint32_t COUNT = 0x1ef, PRECACHE = 0x1f0, SPAWN = 0x1f1, VEHICLES = 0x1f2, SPAWNERS = 0x1c6,
                   SPAWN_FROM = 0x822a;
// Field numbers as Scr_EvalObjectField and Scr_SetEntityFieldValue take them.
enum : uint32_t {
  kSpeed = 1273,
  kPathSpeed = 1270,
  kTransmission = 1276,
  kPathDir = 1269,
  kPathType = 1271,
  kTopSpeed = 1275,
  kBrake = 1263,
  kThrottle = 1274,
};

// The entity numbers of an array result, in key order.
std::vector<int> Entities(const Result& r) {
  // Pairs of array key and entity number. Sorting pairs compares the key first, so the result does
  // not depend on the order in which the siblings are linked.
  std::vector<std::pair<int, int>> keyed;
  // A result that is no object gives {-1}, which differs from an empty array's {} and cannot be
  // taken for an entity number.
  if (r.value.type != VAR_POINTER) return {-1};
  const uint32_t array = r.value.u.pointerValue;
  for (uint32_t c = Scr_GetFirstChild(array); c; c = Scr_GetNextSibling(array, c)) {
    const auto u = Scr_GetChildValue(array, c);
    // An entity reference carries the class above the low 16 bits and the number within them,
    // hence the mask. An element that is no object becomes -2, so it spoils the comparison instead
    // of being skipped.
    const int ent = Scr_GetChildType(array, c) == VAR_POINTER ? static_cast<int>(Scr_GetEntityRefFromObject(u.pointerValue) & 0xffff) : -2;
    keyed.emplace_back(Scr_GetKeyValueOfName(Scr_GetChildName(array, c)).u.intValue, ent);
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<int> out;
  for (const auto& k : keyed) out.push_back(k.second);
  return out;
}

// The entity number of a single result, or -1 when the call returned no object. Callers check for
// that before they index the entity array with it.
int EntityOf(const Result& r) {
  if (r.value.type != VAR_POINTER) return -1;
  return static_cast<int>(Scr_GetEntityRefFromObject(r.value.u.pointerValue) & 0xffff);
}

// Starts a level whose map text contains one vehicle spawner, with the model and the two vehicle
// definitions that the spawn calls name. The static helpers then reach an entity's fields through
// its script object, the way a script does, not through the C++ record.
class VehScriptFieldTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    RegisterChainModel("defaultvehicle", {"tag_origin"});
    for (const char* name : {"defaultvehicle", "test_car"}) {
      VehicleDef& def = defs_.emplace_back();
      def = {};
      def.name = KeepName(name);
      def.type = VEH_TYPE_PATH_ONLY;
      def.steerGraphIndex = -1;
      XAssetHeader header = &def;
      DB_AddXAsset(ASSET_TYPE_VEHICLE, &header);
    }
    // The block is appended to the common world text. Spawn flag 2 makes its entity a spawner, and
    // its origin 10 20 0 is where the copies are expected later.
    text = std::string(kWorld) +
           "{\nkey \"classname\" \"script_vehicle\"\nkey \"spawnflags\" \"2\"\n1279 \"test_car\"\n"
           "key \"model\" \"defaultvehicle\"\nkey \"targetname\" \"depot\"\nkey \"origin\" \"10 20 0\"\n}\n";
    // Only a pointer to the characters is handed over, so the string is a fixture member and must
    // not be changed once this is set.
    ents.entityString = text.c_str();
    // The length counts the terminating zero.
    ents.length = static_cast<uint32_t>(text.size() + 1);
    Start();
  }
  void TearDown() override {
    BuiltinLevelTest::TearDown();
    // The vehicle records are global, so they are zeroed after the level has gone; otherwise the
    // next test would start with this one's vehicles.
    std::memset(g_vehicles, 0, sizeof(g_vehicles));
  }
  // The first entity in use of the spawner type, or null when the map made none.
  static GameEntity* Spawner() {
    for (int i = 0; i < G_GetLevel()->num_entities; i++) {
      GameEntity* e = &G_GetEntities()[i];
      if (e->inUse && e->s.eType == ET_VEHICLE_SPAWNER) return e;
    }
    return nullptr;
  }
  // Arguments in the builtin's order: model, target name, vehicle type, origin, angles. The car
  // stands at (x, 0, 0) with a yaw of 90.
  static Result SpawnCar(const char* name, float x) {
    return CallFunction(SPAWN, {S("defaultvehicle"), S(name), S("test_car"), V(x, 0, 0), V(0, 90, 0)});
  }
  static uint32_t Object(const GameEntity* ent) { return Scr_GetEntityId(ent->s.number, CLASS_NUM_ENTITY); }
  static ScriptValue Read(const GameEntity* ent, uint32_t field) { return Scr_EvalObjectField(Object(ent), field); }
  // True when the write raised a script error. The value is taken by value because the setter
  // wants an address, so the caller's table entry is not handed to it.
  static bool Refused(const GameEntity* ent, uint32_t field, ScriptValue v) {
    return ScriptRaisesError([&] { Scr_SetEntityFieldValue(Object(ent), field, &v); });
  }
  static std::string ReadText(const GameEntity* ent, uint32_t field) {
    // A string value is released once its text has been copied out. ReadFloat has nothing to
    // release. Both return a marker on a wrong type, so the failing comparison shows it.
    ScriptValue v = Read(ent, field);
    const std::string t = v.type == VAR_STRING ? Val::Text(v) : "<not a string>";
    Val::Release(&v);
    return t;
  }
  static float ReadFloat(const GameEntity* ent, uint32_t field) {
    const ScriptValue v = Read(ent, field);
    // No expected value in these tests is -999, so a field of the wrong type fails the comparison.
    return v.type == VAR_FLOAT ? v.u.floatValue : -999.0f;
  }
  std::string text;
  std::vector<VehicleDef> defs_ = std::vector<VehicleDef>();
};

TEST_F(VehScriptFieldTest, TheBuiltinsSpawnCountAndListVehiclesAndSpawners) {
  GameEntity* spawner = Spawner();
  ASSERT_NE(spawner, nullptr) << "spawn flag 2 makes a spawner, not a vehicle";
  EXPECT_EQ(spawner->vehicle, nullptr);
  // The spawner is listed by its own builtin but is not counted as a vehicle.
  EXPECT_EQ(CallFunction(COUNT).Int(), 0);
  EXPECT_EQ(Entities(CallFunction(VEHICLES)), std::vector<int>{});
  EXPECT_EQ(Entities(CallFunction(SPAWNERS)), std::vector<int>{spawner->s.number});
  const Result a = SpawnCar("a", 100), b = SpawnCar("b", 200);
  const int na = EntityOf(a), nb = EntityOf(b);
  ASSERT_GE(na, 0);
  GameEntity* car = &G_GetEntities()[na];
  ASSERT_NE(car->vehicle, nullptr);
  EXPECT_EQ(car->classname, scr_const.script_vehicle);
  EXPECT_STREQ(SL_ConvertToString(car->targetname), "a");
  EXPECT_FLOAT_EQ(car->currentOrigin[0], 100);
  EXPECT_FLOAT_EQ(car->currentAngles[1], 90);
  EXPECT_EQ(CallFunction(COUNT).Int(), 2);
  // Two entities in key order, the one spawned first in front. The spawner is not among them.
  EXPECT_EQ(Entities(CallFunction(VEHICLES)), (std::vector<int>{na, nb}));
  // Refusals: an owner that is no player, arguments to the lists, precaching after the start.
  struct Refusal {
    const char* what;
    uint32_t id;
    std::vector<Arg> args;
  };
  GameEntity* plain = G_Spawn();
  // An argument is a closure that pushes its value when the call is made. This one pushes an
  // entity that has no client, which is not accepted as an owner.
  const Arg notPlayer = [plain] { Scr_AddEntityNum(plain->s.number, CLASS_NUM_ENTITY); };
  // The first row has a valid model, name, type, origin and angles, so only the sixth argument can
  // be the reason for its refusal.
  const Refusal refusals[] = {
      {"owner without a client", SPAWN, {S("defaultvehicle"), S("c"), S("test_car"), V(0, 0, 0), V(0, 0, 0), notPlayer}},
      {"vehicles with an argument", VEHICLES, {I(1)}},
      {"spawners with an argument", SPAWNERS, {I(1)}},
      {"precache after the level start", PRECACHE, {S("test_car")}},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    EXPECT_TRUE(CallFunction(r.id, r.args).raised);
  }
  EXPECT_EQ(CallFunction(COUNT).Int(), 2) << "the refused spawn left nothing";
}

TEST_F(VehScriptFieldTest, ASpawnerSpawnsOneCopyALevelFrame) {
  GameEntity* spawner = Spawner();
  ASSERT_NE(spawner, nullptr);
  // Both calls are made before anything is checked and the level time is not advanced between
  // them, so they fall in the same level frame.
  const Result first = Call(SPAWN_FROM, spawner->s.number, {S("convoy")});
  const Result second = Call(SPAWN_FROM, spawner->s.number, {S("convoy2")});
  ASSERT_FALSE(first.raised);
  const int n = EntityOf(first);
  ASSERT_GE(n, 0);
  GameEntity* copy = &G_GetEntities()[n];
  ASSERT_NE(copy->vehicle, nullptr);
  EXPECT_STREQ(SL_ConvertToString(copy->targetname), "convoy");
  // The copy takes its place from the spawner's own origin, 10 20 0 in the map text.
  EXPECT_FLOAT_EQ(copy->currentOrigin[0], 10);
  EXPECT_FLOAT_EQ(copy->currentOrigin[1], 20);
  // The copy must lose the spawner flag, or it would count as a spawner itself.
  EXPECT_EQ(copy->spawnFlags & 2, 0u);
  // The call over the limit is no script error. It returns without a value, so a script that calls
  // twice goes on with nothing in hand.
  EXPECT_FALSE(second.raised);
  EXPECT_FALSE(second.pushed) << "the second call in the frame spawns nothing";
  EXPECT_EQ(CallFunction(COUNT).Int(), 1);
  // The spawner is no vehicle: the other methods refuse it, and it refuses to be called on a vehicle.
  EXPECT_TRUE(Call(0x8282, spawner->s.number).raised);
  // The copy is a vehicle with a record, and the spawner method refuses it as its self.
  EXPECT_TRUE(Call(SPAWN_FROM, copy->s.number).raised);
  // An owner must be a player.
  GameEntity* plain = G_Spawn();
  const Arg notPlayer = [plain] { Scr_AddEntityNum(plain->s.number, CLASS_NUM_ENTITY); };
  // Still the same frame, in which a call without an owner quietly returned nothing. That this one
  // raises shows the owner is checked before the limit of one copy a frame.
  EXPECT_TRUE(Call(SPAWN_FROM, spawner->s.number, {S("x"), notPlayer}).raised);
}

TEST_F(VehScriptFieldTest, FieldsReadAndWriteTheRecordAndRefuseWhatTheyMust) {
  const int n = EntityOf(SpawnCar("car", 0));
  ASSERT_GE(n, 0);
  GameEntity* car = &G_GetEntities()[n];
  Vehicle* v = car->vehicle;
  ASSERT_NE(v, nullptr);
  // Speeds read in miles per hour; they are not written.
  v->speed = 352.0f;
  v->pathSpeed = 176.0f;
  EXPECT_FLOAT_EQ(ReadFloat(car, kSpeed), 20.0f);
  EXPECT_FLOAT_EQ(ReadFloat(car, kPathSpeed), 10.0f);
  // A write to a speed field raises an error and must leave the record alone, which the last check
  // of this group confirms for speed.
  EXPECT_TRUE(Refused(car, kSpeed, Val::Float(5)));
  EXPECT_TRUE(Refused(car, kPathSpeed, Val::Float(5)));
  EXPECT_FLOAT_EQ(v->speed, 352.0f);

  // The transmission keeps the time of its last change only.
  G_GetLevel()->time = 5000;
  EXPECT_EQ(ReadText(car, kTransmission), "forward");
  // The first write turns forward into reverse and stamps the time 5000. The second, at 6000,
  // names the direction already set, so the stamp stays at 5000.
  EXPECT_FALSE(Refused(car, kTransmission, Val::String("reverse")));
  G_GetLevel()->time = 6000;
  EXPECT_FALSE(Refused(car, kTransmission, Val::String("reverse")));
  EXPECT_EQ(v->transmission, 1u);
  EXPECT_EQ(v->transmissionTime, 5000);
  EXPECT_EQ(ReadText(car, kTransmission), "reverse");
  EXPECT_FALSE(Refused(car, kPathDir, Val::String("reverse")));
  EXPECT_EQ(v->pathReverse, 1u);
  EXPECT_EQ(ReadText(car, kPathDir), "reverse");

  struct Refusal {
    const char* what;
    uint32_t field;
    ScriptValue value;
  };
  // The car has no physics vehicle at this point, so the last four rows fail for that reason
  // although their values are in range. The first three fail on an unknown word.
  const Refusal refusals[] = {
      {"a transmission that is no direction", kTransmission, Val::String("sideways")},
      {"a path direction that is no direction", kPathDir, Val::String("up")},
      {"a path type that is none", kPathType, Val::String("loose")},
      {"following by physics without physics", kPathType, Val::String("follow")},
      {"top speed without physics", kTopSpeed, Val::Float(10)},
      {"brake without physics", kBrake, Val::Float(0.5f)},
      {"throttle without physics", kThrottle, Val::Float(0.5f)},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    // The whole record is compared with a copy taken just before the write, so a setter that
    // stored something first and raised afterwards is caught whichever field it touched.
    const Vehicle before = *v;
    EXPECT_TRUE(Refused(car, r.field, r.value));
    EXPECT_EQ(std::memcmp(&before, v, sizeof(before)), 0) << "nothing changed";
  }
  // Reading differs from writing here: without a physics vehicle the read gives 0 and the write
  // raises.
  EXPECT_FLOAT_EQ(ReadFloat(car, kTopSpeed), 0.0f) << "no physics vehicle";

  // Constrained following drops back to the plain path drive; physics following takes full throttle.
  v->driveState = VEH_DRIVE_PATH_FOLLOW;
  EXPECT_FALSE(Refused(car, kPathType, Val::String("constrained")));
  EXPECT_EQ(v->driveState, VEH_DRIVE_PATH);
  EXPECT_EQ(ReadText(car, kPathType), "constrained");
  alignas(16) static uint8_t body[16];  // only tested for presence by the field
  v->physVehicle = reinterpret_cast<PhysVehicle*>(body);
  // A brake other than zero, so that its release by the change to following can be seen.
  v->brake = 0.5f;
  EXPECT_FALSE(Refused(car, kPathType, Val::String("follow")));
  EXPECT_EQ(v->driveState, VEH_DRIVE_PATH_FOLLOW);
  EXPECT_FLOAT_EQ(v->throttle, 1.0f);
  EXPECT_FLOAT_EQ(v->brake, 0.0f);
  EXPECT_EQ(ReadText(car, kPathType), "follow");
  struct Range {
    uint32_t field;
    float value;
    bool taken;
  };
  // These fields accept 0.25 and 0.75 and refuse values below 0 and above 1. The car now follows
  // its path by physics, so a refusal here comes from the value and not from the state.
  const Range ranges[] = {
      {kBrake, 0.25f, true}, {kBrake, 1.5f, false}, {kBrake, -0.1f, false},
      {kThrottle, 0.75f, true}, {kThrottle, -1.0f, false},
  };
  for (const Range& r : ranges) {
    SCOPED_TRACE(testing::Message() << r.field << " = " << r.value);
    // A refused value must raise. An accepted one must not, and is then read back unchanged.
    EXPECT_EQ(Refused(car, r.field, Val::Float(r.value)), !r.taken);
    if (r.taken) {
      EXPECT_FLOAT_EQ(ReadFloat(car, r.field), r.value);
    }
  }
  // The physics pointer is still set, so this refusal comes from the drive state alone.
  v->driveState = VEH_DRIVE_PATH;
  EXPECT_TRUE(Refused(car, kThrottle, Val::Float(0.5f))) << "throttle only while following by physics";
  // Cleared before the tear-down, which would otherwise find a pointer to sixteen bytes that are
  // no physics vehicle.
  v->physVehicle = nullptr;
}

}  // namespace
