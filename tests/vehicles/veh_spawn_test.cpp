// Vehicles of a level: definitions cached by vehicle configstring with their graphs, map and
// script spawns with their tags and the default-vehicle fall-back, the full table, removal, the
// frame's handlers by type and drive state, the think, and the slots in the archive.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "core/config/dvar.h"
#include "core/memory/mem_file.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "database/db_test_support.h"
#include "game/g_archive_fields.h"
#include "game/g_configstring.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_level_fixture.h"
#include "game/g_model.h"
#include "game/g_model_fixture.h"
#include "game/g_records.h"
#include "script/scr_stringlist.h"
#include "server/sv_configstring.h"
#include "support/expect_error.h"
#include "vehicles/veh_archive.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_record.h"
#include "vehicles/veh_spawn.h"

namespace {

// One front pair and one back pair behind the root bone, with no middle wheels. A model built from
// this list alone has four wheel tags, and one extra middle tag makes the count five.
const std::vector<std::string> kFourWheels = {"tag_origin", "tag_wheel_front_left", "tag_wheel_front_right",
                                              "tag_wheel_back_left", "tag_wheel_back_right"};

// Takes the first list by value, so adding bones for one model leaves the shared wheel list as it
// was.
std::vector<std::string> With(std::vector<std::string> bones, const std::vector<std::string>& more) {
  bones.insert(bones.end(), more.begin(), more.end());
  return bones;
}

// Fixture for the vehicle tests. SetUp registers the models and definitions before any test body
// runs, so a test can add or alter definitions first and then call StartLevel. Vehicles arrive two
// ways: as entity text handed to StartLevel, or through ScriptVehicle on a running level.
class VehicleLevelTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    // DefaultBones is virtual and is called here rather than in a constructor, so a derived
    // fixture's override decides how the default model looks.
    RegisterChainModel("defaultvehicle", DefaultBones());
    // Has tag_flash but no further flash tags and no tag_barrel, so one spawn shows both found and
    // absent tags.
    RegisterChainModel("veh_jeep", With(kFourWheels, {"tag_player", "tag_detach", "tag_turret", "tag_flash"}));
    RegisterChainModel("veh_five", With(kFourWheels, {"tag_wheel_middle_left"}));
    // Four wheel tags again, but without a front pair. This tells a plain count of tags apart from
    // a count that starts at the front wheels.
    RegisterChainModel("veh_rear_only", {"tag_origin", "tag_wheel_back_left", "tag_wheel_back_right",
                                         "tag_wheel_middle_left", "tag_wheel_middle_right"});
    RegisterChainModel("veh_flash_one", With(kFourWheels, {"tag_flash"}));
    RegisterChainModel("veh_hull", {"tag_origin", "tag_player"});
    AddDef("defaultvehicle", VEH_TYPE_GROUND);
    AddDef("test_jeep", VEH_TYPE_GROUND, 350);
    AddDef("test_tank", VEH_TYPE_TANK, 900);
    AddDef("test_boat", VEH_TYPE_BOAT);
    AddDef("test_heli", VEH_TYPE_HELICOPTER);
    AddDef("test_path", VEH_TYPE_PATH_ONLY);
  }
  // The base teardown runs while the vehicle slots still hold their contents, and only then are
  // the global tables cleared. Both outlive the fixture object, so whatever stays in them would
  // carry over to the next test.
  void TearDown() override {
    LevelTest::TearDown();
    std::memset(g_vehicles, 0, sizeof(g_vehicles));
    // The next program's test finds no model names of this level.
    std::memset(g_sv.configstrings, 0, sizeof(g_sv.configstrings));
  }
  virtual std::vector<std::string> DefaultBones() const { return kFourWheels; }
  // Registers a definition; the returned record is the one the database keeps.
  VehicleDef* AddDef(const char* name, uint32_t type, int health = 100) {
    VehicleDef def = {};
    def.name = KeepName(name);
    def.type = type;
    def.health = health;
    // Zero is a real graph index, so a definition without a steering graph has to start at -1.
    def.steerGraphIndex = -1;
    XAssetHeader header = &def;
    DB_AddXAsset(ASSET_TYPE_VEHICLE, &header);
    // The header is read back after the call because def is a local that dies on return. Callers
    // set further fields through this pointer after registration, and the level sees those
    // changes.
    return static_cast<VehicleDef*>(header);
  }
  static std::string World() { return "{\nkey \"classname\" \"worldspawn\"\n}\n"; }
  // Every vehicle made here stands at (100, 200, 10) with a yaw of 90. The extra text lands just
  // before the closing brace, so it must be whole key lines, each ending in a newline.
  static std::string MapVehicle(const char* def, const char* model, const std::string& more = "") {
    return "{\nkey \"classname\" \"script_vehicle\"\n1279 \"" + std::string(def) + "\"\nkey \"model\" \"" + model +
           "\"\nkey \"origin\" \"100 200 10\"\nkey \"angles\" \"0 90 0\"\n" + more + "}\n";
  }
  // Walks the entities in index order and returns the nth one that has a vehicle, counting from 0,
  // or null when there are fewer.
  static GameEntity* FindVehicle(int nth = 0) {
    for (int i = 0; i < G_GetLevel()->num_entities; i++) {
      GameEntity* e = &G_GetEntities()[i];
      // The countdown comes last in the condition, so short-circuiting keeps free entities and
      // entities without a vehicle from using up nth.
      if (e->inUse && e->vehicle && nth-- == 0) return e;
    }
    return nullptr;
  }
  // A vehicle the script makes at run time, with the model.
  GameEntity* ScriptVehicle(const char* def, const char* model = "veh_jeep") {
    GameEntity* e = G_Spawn();
    // The level counts as initializing while the model and the definition are looked up, as it
    // does around the direct cache calls in other tests. The flag drops again before the test goes
    // on.
    G_GetLevel()->initializing = 1;
    G_SetModel(e, model);
    VEH_SpawnVehicle(e, def, nullptr, 0);
    G_GetLevel()->initializing = 0;
    return e;
  }
  // The model index gives a string-list id first, and the id gives the text.
  static const char* ModelOf(const GameEntity* e) { return SL_ConvertToString(G_ModelNameForIndex(e->modelIndex)); }
  // The index is relative to the first vehicle configstring, so a vehicle's defIndex can be passed
  // as it is.
  static std::string VehicleConfigstring(int index) {
    char text[256];
    SV_GetConfigstring(G_CS_VEHICLES + index, text, sizeof(text));
    return text;
  }
};

TEST_F(VehicleLevelTest, AMapVehicleBecomesAVehicleOfItsDefinitionWithItsTags) {
  // The helicopter uses a model without wheel tags, which its type allows. The jeep comes first in
  // the text and is the first vehicle found.
  StartLevel(World() + MapVehicle("test_jeep", "veh_jeep") + MapVehicle("test_heli", "veh_hull"));
  GameEntity* jeep = FindVehicle(0);
  GameEntity* heli = FindVehicle(1);
  ASSERT_NE(jeep, nullptr);
  ASSERT_NE(heli, nullptr);
  Vehicle* v = jeep->vehicle;
  EXPECT_EQ(jeep->s.eType, ET_VEHICLE);
  EXPECT_EQ(heli->s.eType, ET_HELICOPTER);
  // Comes from the definition, which was registered with 350 instead of the helper's default of
  // 100.
  EXPECT_EQ(jeep->health, 350);
  EXPECT_EQ(jeep->handlerId, VEH_HANDLER_SET);
  EXPECT_EQ(jeep->clipmask, VEH_CLIP_MASK);
  EXPECT_EQ(jeep->contents, VEH_CONTENTS);
  // Linked where it stands: its box in the world holds its origin (once offset by the origin
  // twice, the box lay at (200, 400), out of everyone's reach).
  for (int i = 0; i < 2; i++) {
    EXPECT_LE(std::fabs(jeep->absBounds.centre[i] - jeep->currentOrigin[i]), jeep->absBounds.half[i]) << i;
  }
  EXPECT_EQ(v->ent, jeep);
  EXPECT_EQ(v->spawned, 1u);
  // These "none" values are not zero, so a record that was merely cleared would fail here.
  EXPECT_EQ(v->waitNode, -1);
  EXPECT_EQ(v->waitSpeed, -1.0f);
  EXPECT_EQ(v->turretTargetEnt, VEH_TARGET_NONE);
  // The definition index is the name's place among the vehicle configstrings.
  EXPECT_EQ(VehicleConfigstring(v->defIndex), "test_jeep");
  EXPECT_EQ(VEH_GetDef(v)->name, std::string("test_jeep"));
  // One word carries both numbers: the slot, 0 to 7, sits in the low three bits and the definition
  // index above it. Definition 3 in slot 1 gives 3 * 8 + 1 = 25; 25 / 8 gives back 3, and the
  // remainder is slot 1.
  EXPECT_EQ(jeep->s.typeData[VEH_ES_VEHICLE], static_cast<uint32_t>(v->defIndex * 8 + VEH_SlotOf(v)));
  EXPECT_NE(heli->vehicle, v);
  // A tag the model has resolves to an index of 0 or more, and one it lacks stays at -1. That is
  // why the checks compare with 0 and not with fixed bone numbers.
  EXPECT_GE(v->tagPlayer, 0);
  EXPECT_GE(v->tagDetach, 0);
  EXPECT_GE(v->tagTurret, 0);
  EXPECT_GE(v->tagFlash[0], 0);
  EXPECT_EQ(v->tagFlash[2], -1);
  EXPECT_EQ(v->tagBarrel, -1);
  for (int w = 0; w < 4; w++) EXPECT_GE(v->tagWheel[w], 0) << w;
  // The entry after the four front and back wheels belongs to a tag this model does not have.
  EXPECT_EQ(v->tagWheel[4], -1);
  // The movement block starts where the map put the entity.
  EXPECT_EQ(v->origin[0], 100.0f);
  EXPECT_EQ(v->origin[1], 200.0f);
  EXPECT_EQ(v->angles[1], 90.0f);
  EXPECT_EQ(v->pathPos.nodeIdx, -1);
  // This is the jeep, not the helicopter: the helicopter block is filled for a ground vehicle too.
  // The definition was zeroed apart from a few fields, so these numbers do not come from it.
  EXPECT_EQ(v->heli.tiltSpeed, 1056.0f);
  EXPECT_EQ(v->heli.maxAngularSpeed[1], 90.0f);
}

TEST_F(VehicleLevelTest, ANinthVehicleLeavesTheEntityUntouchedAndAFreedSlotIsTakenAgain) {
  StartLevel();
  // Fills every slot. The assert stops at the first spawn that gets none, since the checks below
  // mean nothing unless the table is full.
  for (int i = 0; i < VEH_MAX_VEHICLES; i++) ASSERT_NE(ScriptVehicle("test_jeep")->vehicle, nullptr);
  EXPECT_EQ(VEH_HasFreeSlot(), 0);
  GameEntity* ninth = G_Spawn();
  G_SetModel(ninth, "veh_jeep");
  // A copy of the whole record, so that a single field set before the spawn notices the full table
  // would show up in the comparison.
  const GameEntity before = *ninth;
  // With no slot left the spawn returns without raising an error. The definition is already cached
  // by the earlier spawns.
  VEH_SpawnVehicle(ninth, "test_jeep", nullptr, 0);
  EXPECT_EQ(std::memcmp(&before, ninth, sizeof(before)), 0);
  // Releasing a vehicle entity frees its slot for the next one.
  GameEntity* first = FindVehicle(0);
  // Kept before the release, because afterwards the slot has to be examined without going through
  // the entity.
  Vehicle* slot = first->vehicle;
  G_ReleaseEntity(first);
  EXPECT_EQ(slot->ent, nullptr);
  EXPECT_EQ(VEH_HasFreeSlot(), 1);
  VEH_SpawnVehicle(ninth, "test_jeep", nullptr, 0);
  // Only one slot is free at this point, so the new vehicle must land in exactly that one.
  EXPECT_EQ(ninth->vehicle, slot);
}

// The wheel rule changes the model and does not refuse the spawn: each row still ends with a
// vehicle, and the expected column names the model it stands on.
TEST_F(VehicleLevelTest, WheeledTypesWithoutFourOrSixLeadingWheelTagsTakeTheDefaultModel) {
  struct Case {
    const char* def;
    const char* model;
    const char* expected;
  };
  const Case cases[] = {
      {"test_jeep", "veh_jeep", "veh_jeep"},
      {"test_jeep", "veh_five", "defaultvehicle"},       // five wheels
      {"test_tank", "veh_five", "defaultvehicle"},
      {"test_jeep", "veh_rear_only", "defaultvehicle"},  // no front wheels: the count is 0
      {"test_boat", "veh_five", "veh_five"},             // other types have no wheel rule
      {"test_path", "veh_hull", "veh_hull"},
      {"defaultvehicle", "veh_hull", "defaultvehicle"},
      {"no_such_vehicle", "veh_jeep", "veh_jeep"},       // the default definition stands in
  };
  StartLevel();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.def) + " " + c.model);
    GameEntity* e = ScriptVehicle(c.def, c.model);
    ASSERT_NE(e->vehicle, nullptr);
    EXPECT_STREQ(ModelOf(e), c.expected);
    if (std::string(c.def) == "no_such_vehicle") {
      // An unknown name gets the default definition but keeps its own model, because veh_jeep
      // meets the wheel rule of the default's ground type.
      EXPECT_EQ(VEH_GetDef(e->vehicle)->type, VEH_TYPE_GROUND);
    }
    G_ReleaseEntity(e);
  }
}

TEST_F(VehicleLevelTest, SpawnErrorsNameWhatIsMissing) {
  // The definitions here are boats because that type has no wheel rule. A wheelless model such as
  // veh_hull then reaches the check under test and is not swapped for the default model first.
  VehicleDef* dual = AddDef("test_dual", VEH_TYPE_BOAT);
  dual->dualFire = 1;
  VehicleDef* phys = AddDef("test_phys", VEH_TYPE_BOAT);
  phys->physics.enabled = 1;
  phys->physics.speedGraphName = "speed";
  // This graph has to load, otherwise the test_phys spawn would stop at the graph and never reach
  // the physPreset check.
  TestRegisterRawFile("vehicle/speed", "GRAPH_FLOAT_FILE\n2 0 0 1 1\n");
  VehicleDef* noGraph = AddDef("test_no_graph", VEH_TYPE_BOAT);
  noGraph->physics.enabled = 1;
  noGraph->physics.speedGraphName = "missing";
  StartLevel();
  G_GetLevel()->initializing = 1;
  // The definition says only "missing"; the folder in the message is added when the file name is
  // built.
  Q7_EXPECT_COM_ERROR(VEH_CacheDefForName("test_no_graph"), ERR_DROP, "Could not load graph file [vehicle/missing]\n");
  G_GetLevel()->initializing = 0;
  // The model has tag_flash, so the error names the second tag. The next model has neither, and
  // there the error names tag_flash, the one checked first.
  Q7_EXPECT_COM_ERROR(ScriptVehicle("test_dual", "veh_flash_one"), ERR_DROP,
                      "Could not find tag_flash_2 on vehicle test_dual but is needed for dual fire\n");
  Q7_EXPECT_COM_ERROR(ScriptVehicle("test_dual", "veh_hull"), ERR_DROP,
                      "Could not find tag_flash on vehicle test_dual but is needed for dual fire\n");
  Q7_EXPECT_COM_ERROR(ScriptVehicle("test_phys", "veh_jeep"), ERR_DROP,
                      "Cannot create a physics vehicle for a vehicle without a physPreset (vehicle: test_phys)");
}

// The default model with five wheels: the fall-back has nothing to fall back on.
class VehicleBrokenDefaultTest : public VehicleLevelTest {
 protected:
  // Five wheels break the same rule that sends other models to the default, so the default model
  // itself fails it.
  std::vector<std::string> DefaultBones() const override { return With(kFourWheels, {"tag_wheel_middle_left"}); }
};

TEST_F(VehicleBrokenDefaultTest, AWrongDefaultModelIsADropError) {
  StartLevel();
  Q7_EXPECT_COM_ERROR(ScriptVehicle("test_jeep", "veh_five"), ERR_DROP,
                      "\x1f" "ERROR: default vehicle is missing a required tag!");
  // The passed model has a proper set of wheels and the spawn still fails: a vehicle spawned under
  // the name defaultvehicle is put on the default model whatever model the entity brought.
  Q7_EXPECT_COM_ERROR(ScriptVehicle("defaultvehicle", "veh_jeep"), ERR_DROP,
                      "\x1f" "ERROR: default vehicle is missing a required tag!");
  // A wheeled vehicle whose own model is right needs no default.
  EXPECT_NE(ScriptVehicle("test_jeep", "veh_jeep")->vehicle, nullptr);
}

TEST_F(VehicleLevelTest, ATypeWithoutHandlerRowsFallsBackToTheDefaultDefinition) {
  // A type value with no row in the handler table. The definition registers without trouble, and
  // the replacement shows only once the vehicle is spawned.
  AddDef("test_bad_type", 16);
  StartLevel(World() + MapVehicle("test_bad_type", "veh_jeep"));
  GameEntity* e = FindVehicle();
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(VEH_GetDef(e->vehicle)->name, "defaultvehicle");
  // The frame runs it as the default's type.
  e->vehicle->vel[0] = 50.0f;
  VEH_RunFrame();
  // The idle handler of a ground vehicle without a drive state zeroes the velocity, so the 50
  // disappearing proves that a valid row was used.
  EXPECT_EQ(e->vehicle->vel[0], 0.0f);
}

TEST_F(VehicleLevelTest, SteeringGraphsAreSharedByNameAndAThirdIsALoadError) {
  // All four files hold the same text. Two definitions sharing an index therefore share it by
  // graph name, not because the contents match.
  for (const char* name : {"vehicle/speed", "vehicle/steer_a", "vehicle/steer_b", "vehicle/steer_c"}) {
    TestRegisterRawFile(name, "GRAPH_FLOAT_FILE\n2 0 0 1 1\n");
  }
  // The speed graph is named as well, since a definition with physics on loads it along with the
  // steering graph.
  auto physicsDef = [&](const char* name, const char* steer) {
    VehicleDef* d = AddDef(name, VEH_TYPE_BOAT);
    d->physics.enabled = 1;
    d->physics.speedGraphName = "speed";
    d->steerGraphName = steer;
    return d;
  };
  const VehicleDef* a = physicsDef("test_a", "steer_a");
  const VehicleDef* a2 = physicsDef("test_a2", "steer_a");
  const VehicleDef* b = physicsDef("test_b", "steer_b");
  physicsDef("test_c", "steer_c");
  VehicleDef* off = AddDef("test_off", VEH_TYPE_BOAT);
  off->steerGraphName = "steer_c";  // physics off: no graph is loaded
  StartLevel();
  G_GetLevel()->initializing = 1;
  const int ia = VEH_CacheDefForName("test_a");
  // Finds steer_a already loaded and takes its index 0. The three definitions cached here end up
  // using two graphs.
  VEH_CacheDefForName("test_a2");
  VEH_CacheDefForName("test_b");
  EXPECT_EQ(a->steerGraphIndex, 0);
  EXPECT_EQ(a2->steerGraphIndex, 0);
  EXPECT_EQ(b->steerGraphIndex, 1);
  EXPECT_EQ(g_vehicleSteerGraphCount, 2);
  // Speed graphs are stored by definition index, one place per definition, while steering graphs
  // are stored by their own shared index. The two tables must not be indexed alike.
  EXPECT_STREQ(g_vehicleSpeedGraphs[ia].name, "vehicle/speed");
  EXPECT_EQ(g_vehicleSpeedGraphs[ia].scale, 80.0f);
  EXPECT_EQ(g_vehicleSteerGraphs[1].scale, 1.0f);
  const int ioff = VEH_CacheDefForName("test_off");
  EXPECT_EQ(off->steerGraphIndex, -1);
  EXPECT_EQ(g_vehicleSpeedGraphs[ioff].knotCount, 0);
  // Both steering places are taken by steer_a and steer_b, so a third name has nowhere to go.
  Q7_EXPECT_COM_ERROR(VEH_CacheDefForName("test_c"), ERR_LOAD_ERROR,
                      "Exceeded max number of steering graphs.  Max is 2\n");
  // A name too long for the graph's name field could be taken for another graph's.
  VehicleDef* longName = physicsDef("test_long", "steer_a");
  // Sixty characters exceed the limit of 55 even without a folder in front. The steering table is
  // already full here, so getting this error and not the one above shows that the length is
  // checked before a place is sought.
  longName->steerGraphName = KeepName(std::string(60, 'g'));
  Q7_EXPECT_COM_ERROR(VEH_CacheDefForName("test_long"), ERR_DROP, "is longer than 55 characters");
  G_GetLevel()->initializing = 0;
}

// The settings by hash: defaults in their domains, and the hash registered twice keeps the
// first registration's variable and flags.
TEST_F(VehicleLevelTest, SettingsAreRegisteredByHashAndTheRepeatedHashKeepsItsFirstVariable) {
  StartLevel();
  // Two entries of the settings table point at one variable, so a change made through either is
  // seen through both.
  EXPECT_EQ(g_vehicleSettings[6], g_vehicleSettings[34]);
  EXPECT_EQ(g_vehicleSettings[6], Dvar_FindByHash(0xA54F228E));
  EXPECT_EQ(g_vehicleSettings[6]->flags & 0xFF, 0xC4u);
  EXPECT_EQ(Dvar_GetFloatByHash(0xA54F228E), 120.0f);
  EXPECT_STREQ(Dvar_GetValueTextByHash(0xD51B0E7B), "third_person");
  EXPECT_EQ(Dvar_GetIntByHash(0xC890385A), 1);
  EXPECT_FALSE(Dvar_GetBoolByHash(0x5DA70024));
  EXPECT_TRUE(Dvar_GetBoolByHash(0x39DA1BEC));
  // Values outside a domain are refused, so the setting keeps its value.
  Dvar_SetFloatByHash(0x4C9D2AE3, "", 5.0f);
  // The refused 5.0 lies above this setting's upper bound of 1, and the refused 3 below lies above
  // that setting's bound of 2.
  EXPECT_LE(Dvar_GetFloatByHash(0x4C9D2AE3), 1.0f);
  Dvar_SetIntByHash(0xC890385A, "", 3);
  EXPECT_LE(Dvar_GetIntByHash(0xC890385A), 2);
}

TEST_F(VehicleLevelTest, AMapRestartRebuildsTheCacheFromTheConfigstrings) {
  StartLevel(World() + MapVehicle("test_jeep", "veh_jeep"));
  const int jeep = FindVehicle()->vehicle->defIndex;
  const int spare = jeep + 1;
  // Without this entry the test could not tell a rebuild from the configstrings from one that
  // keeps whatever the cache held.
  g_vehicleDefs[spare] = VEH_GetDefByIndex(jeep);  // an entry whose configstring is empty
  // The clear must come before the restore. The restore then fills only the indexes whose
  // configstring has a name: the jeep's entry returns and the spare one stays null.
  VEH_ClearDefCache();
  VEH_RestoreDefCache();
  ASSERT_NE(g_vehicleDefs[jeep], nullptr);
  EXPECT_STREQ(g_vehicleDefs[jeep]->name, "test_jeep");
  EXPECT_EQ(g_vehicleDefs[spare], nullptr);
}

TEST_F(VehicleLevelTest, AVehicleWithoutACollmapKeepsItsOwnBoxAndContents) {
  // Spawnflag 1 selects the other contents value, so the check below can tell it from the usual
  // VEH_CONTENTS.
  StartLevel(World() + MapVehicle("test_jeep", "veh_jeep", "key \"spawnflags\" \"1\"\n"));
  GameEntity* e = FindVehicle();
  ASSERT_NE(e, nullptr);
  const Bounds box = e->box;
  // The chain model has no collision map to take a box from, so the entity's box must come through
  // this call byte for byte.
  VEH_LinkCollmap(e);
  EXPECT_EQ(e->contents, VEH_CONTENTS_FLAG1);
  EXPECT_EQ(std::memcmp(&box, &e->box, sizeof(box)), 0);
}

// Which (type, drive state) pairs reach a handler, seen by what the idle handler leaves behind:
// a vehicle without physics in a state whose row ends at the idle handler stops.
TEST_F(VehicleLevelTest, TheFrameRunsTheHandlerOfTheTypesRowForTheDriveState) {
  struct Case {
    const char* def;
    uint32_t driveState;
    bool stopped;
  };
  // These two types have rows that leave the vehicle's motion alone, and they serve as the
  // counterpart to the types that stop.
  AddDef("test_static", VEH_TYPE_STATIC);
  AddDef("test_static7", VEH_TYPE_STATIC_7);
  const Case cases[] = {
      {"test_jeep", VEH_DRIVE_NONE, true},   {"test_jeep", 9, true},  // any other state runs slot 6
      {"test_jeep", VEH_DRIVE_HOLD, false},  {"test_path", VEH_DRIVE_NONE, true},
      {"test_boat", VEH_DRIVE_NONE, true},   {"test_static", VEH_DRIVE_NONE, false},
      {"test_static7", VEH_DRIVE_NONE, false}, {"test_static", VEH_DRIVE_PATH, false},
  };
  StartLevel();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.def) + " " + std::to_string(c.driveState));
    GameEntity* e = ScriptVehicle(c.def, "veh_jeep");
    Vehicle* v = e->vehicle;
    // Set directly on the record, so the pair under test does not depend on how a vehicle would
    // normally enter that state.
    v->driveState = c.driveState;
    v->vel[2] = 30.0f;
    v->angVel[1] = 5.0f;
    v->speed = v->pathSpeed = 40.0f;
    VEH_RunFrame();
    // A vehicle counts as stopped only when all four values are zero. They were all set to
    // something else before the frame, so a zero must come from the handler.
    EXPECT_EQ(v->vel[2] == 0.0f && v->angVel[1] == 0.0f && v->speed == 0.0f && v->pathSpeed == 0.0f, c.stopped);
    // The pass starts from where the entity stands.
    EXPECT_EQ(v->prevOrigin[0], e->currentOrigin[0]);
    // Empties the slot again, so each frame in the loop runs a single vehicle.
    G_ReleaseEntity(e);
  }
}

// The wheel step height goes out in thousandths; a zone's value past the integer range stays at
// its ends rather than wrapping.
TEST_F(VehicleLevelTest, TheSuspensionFieldHoldsTheStepHeightInThousandths) {
  struct Case {
    float height;
    int32_t sent;
  };
  // 2.5 * 1000 gives 2500 and -0.75 * 1000 gives -750. 1e10 * 1000 is far past 2147483647, and
  // converting such a float to an integer is undefined in C++, so the value has to be limited
  // before the cast.
  const Case cases[] = {{2.5f, 2500}, {-0.75f, -750}, {1e10f, INT32_MAX}, {-1e10f, INT32_MIN}};
  // The same record the spawned vehicle reads, so a height written in the loop takes effect at the
  // next think without a new spawn.
  VehicleDef* jeep = static_cast<VehicleDef*>(DB_FindXAssetHeader(ASSET_TYPE_VEHICLE, "test_jeep", 0));
  StartLevel();
  GameEntity* e = ScriptVehicle("test_jeep");
  for (const Case& c : cases) {
    jeep->wheelStepHeight = c.height;
    VEH_Think(e);
    // The network field is unsigned, and the cast back to signed recovers the negative heights.
    EXPECT_EQ(static_cast<int32_t>(e->s.typeData[VEH_ES_SUSPENSION]), c.sent) << c.height;
  }
}

TEST_F(VehicleLevelTest, TheThinkPlacesTheEntityAndRearmsItself) {
  VehicleDef* jeep = static_cast<VehicleDef*>(DB_FindXAssetHeader(ASSET_TYPE_VEHICLE, "test_jeep", 0));
  jeep->wheelStepHeight = 2.5f;
  StartLevel();
  GameEntity* e = ScriptVehicle("test_jeep");
  Vehicle* v = e->vehicle;
  v->driveState = VEH_DRIVE_PATH;
  v->pathSpeed = 120.0f;
  // Only the movement block is changed. The entity still stands where it was spawned until the
  // think copies origin and angles over to it.
  v->origin[0] = 64.0f;
  v->angles[1] = 45.0f;
  e->s.typeData[VEH_ES_FLAGS] = VEH_FLAG_AIRBORNE | VEH_FLAG_THIRD_PERSON;
  VEH_Think(e);
  // On a path the think takes the speed from pathSpeed.
  EXPECT_EQ(v->speed, 120.0f);
  EXPECT_EQ(e->currentOrigin[0], 64.0f);
  EXPECT_EQ(e->s.pos.trBase[0], 64.0f);
  EXPECT_EQ(e->currentAngles[1], 45.0f);
  EXPECT_EQ(e->s.pos.trType, 1u);
  EXPECT_EQ(static_cast<int32_t>(e->s.typeData[VEH_ES_SUSPENSION]), 2500);
  // Both bits were set before the think. The airborne bit is dropped and the third-person bit
  // survives, so the word is updated in place and not rebuilt from nothing.
  EXPECT_EQ(e->s.typeData[VEH_ES_FLAGS], VEH_FLAG_THIRD_PERSON);
  EXPECT_EQ(e->nextThink, G_GetLevel()->time + VEH_THINK_INTERVAL);
}

// Only the entity reference needs translating in a hand-made image.
const ArchiveFieldDef s_fieldsForTest[] = {{0, AF_ENTITY}, {0, AF_END}};

// Writes and reads through one memory buffer. The buffer and both file objects are members, so
// they stay alive after WriteAndReopen returns a pointer to the archive.
class VehicleArchiveTest : public VehicleLevelTest {
 protected:
  void TearDown() override {
    // A refused read can leave the compression lock held, because the error skips the code that
    // would have let it go. The next test must not inherit it.
    if (Com_IsCompressionLockHeld()) Com_ReleaseCompressionLockForError();
    VehicleLevelTest::TearDown();
  }
  GameStateArchive* WriteAndReopen() {
    // One megabyte of zeros. Assigning may move the storage, so the files are set up on
    // buffer.data() again after each assign.
    buffer.assign(1 << 20, 0);
    MemFile_InitForWriting(&out, buffer.size(), buffer.data(), true, false);
    VEH_ArchiveWrite(&out);
    // Ends the writing. It has to come before out.size is used as the length of the archive to
    // read.
    MemFile_StartSegment(&out, -1, MEMFILE_CODING_RAW);
    MemFile_InitForReading(&in, out.size, buffer.data(), false);
    MemFile_BeginSegmentRead(&in, 0);
    archive.file = &in;
    return &archive;
  }
  // Ends the read that was begun on segment 0. The tests also call it after a refused archive, so
  // that the next one can be opened.
  void CloseRead() { MemFile_BeginSegmentRead(&in, -1); }
  std::vector<uint8_t> buffer;
  MemFile out{};
  MemFile in{};
  GameStateArchive archive{};
};

TEST_F(VehicleArchiveTest, EightSlotsSurviveTheArchiveAndBadSlotsAreRefused) {
  StartLevel();
  std::vector<GameEntity*> ents;
  for (int i = 0; i < VEH_MAX_VEHICLES; i++) {
    // Types alternate and path speeds run 0, 10, up to 70, so a record restored into the wrong
    // slot would show.
    ents.push_back(ScriptVehicle(i % 2 ? "test_tank" : "test_jeep"));
    ents.back()->vehicle->pathSpeed = 10.0f * static_cast<float>(i);
  }
  Vehicle saved[VEH_MAX_VEHICLES];
  std::memcpy(saved, g_vehicles, sizeof(saved));
  GameStateArchive* a = WriteAndReopen();
  // Wiped between write and read, so anything found in the slots afterwards must have come from
  // the archive.
  std::memset(g_vehicles, 0, sizeof(g_vehicles));
  VEH_ArchiveRead(a);
  CloseRead();
  for (int i = 0; i < VEH_MAX_VEHICLES; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(g_vehicles[i].ent, ents[i]);
    EXPECT_EQ(g_vehicles[i].defIndex, saved[i].defIndex);
    EXPECT_EQ(g_vehicles[i].pathSpeed, saved[i].pathSpeed);
    EXPECT_EQ(std::memcmp(g_vehicles[i].tagWheel, saved[i].tagWheel, sizeof(saved[i].tagWheel)), 0);
  }
  // Hand-made archives: a slot word other than 0 or 1, a physics byte other than 0 or 1, and an
  // archive that ends inside a record are refused.
  auto handMade = [&](uint32_t word, bool record, uint8_t physics) {
    buffer.assign(1 << 20, 0);
    MemFile_InitForWriting(&out, buffer.size(), buffer.data(), true, false);
    MemFile_WriteData(&out, sizeof(word), &word);
    if (record) {
      static Vehicle image;
      image = {};
      // A live entity, so the reference inside the record is valid and the later physics byte is
      // the only bad part.
      image.ent = ents[1];
      Vehicle scratch;
      G_WriteArchiveRecord(s_fieldsForTest, &image, &scratch, sizeof(image), &out);
      // The order matches what the reader expects for a used slot: the slot word, the record, the
      // definition's name, then the physics byte.
      G_WriteArchiveString("test_jeep", VEH_ARCHIVE_NAME_SIZE, &out);
      MemFile_WriteData(&out, 1, &physics);
    }
    MemFile_StartSegment(&out, -1, MEMFILE_CODING_RAW);
    MemFile_InitForReading(&in, out.size, buffer.data(), false);
    MemFile_BeginSegmentRead(&in, 0);
    archive.file = &in;
    return &archive;
  };
  // Each call spoils one thing. The word 2 is refused before any record is needed, and the second
  // call is sound up to its last byte. The third promises a record with its word 1 and then ends.
  Q7_EXPECT_COM_ERROR(VEH_ArchiveRead(handMade(2, false, 0)), ERR_DROP, "GAME_ERR_SAVEGAME_BAD");
  CloseRead();
  Q7_EXPECT_COM_ERROR(VEH_ArchiveRead(handMade(1, true, 2)), ERR_DROP, "GAME_ERR_SAVEGAME_BAD");
  CloseRead();
  Q7_EXPECT_COM_ERROR(VEH_ArchiveRead(handMade(1, false, 0)), ERR_DROP, "");
  CloseRead();
}

// An entity's record names its vehicle by slot in the archive, and finds the same slot again.
TEST_F(VehicleArchiveTest, AnEntitysVehicleTravelsAsItsSlot) {
  StartLevel();
  // Takes slot 0, so the entity under test sits in slot 1 and a slot number lost as zero would
  // point at the wrong vehicle.
  ScriptVehicle("test_jeep");
  GameEntity* second = ScriptVehicle("test_tank");
  buffer.assign(1 << 20, 0);
  MemFile_InitForWriting(&out, buffer.size(), buffer.data(), true, false);
  static GameEntity scratch;
  G_WriteArchiveRecord(g_entityArchiveFields, second, &scratch, sizeof(scratch), &out);
  MemFile_StartSegment(&out, -1, MEMFILE_CODING_RAW);
  MemFile_InitForReading(&in, out.size, buffer.data(), false);
  MemFile_BeginSegmentRead(&in, 0);
  archive.file = &in;
  static GameEntity read;
  read = {};
  ReadField(g_entityArchiveFields, &read, sizeof(read), &archive);
  CloseRead();
  EXPECT_EQ(read.vehicle, &g_vehicles[1]);
  // Writing translates the pointer in the scratch copy, so the live entity still points at its
  // vehicle.
  EXPECT_EQ(second->vehicle, &g_vehicles[1]);
  // This record is a static outside the level's entities, so the test itself must free what the
  // read gave its fields.
  G_FreeEntityFields(&read);
}

TEST_F(VehicleLevelTest, AHelicopterForAPlayerTakesTheSpawnBoxAndItsHealthAndAnotherTypeIsADropError) {
  StartLevel();
  GameEntity* e = G_Spawn();
  const float at[3] = {10, 20, 300}, angles[3] = {0, 45, 0};
  // Placed before the spawn, because the spawn copies the entity's origin and angles into the
  // movement block.
  G_SetEntityOrigin(e, at);
  G_SetEntityAngles(e, angles);
  G_GetLevel()->initializing = 1;
  VEH_SpawnHelicopter(e, nullptr, "test_heli", "veh_hull");
  G_GetLevel()->initializing = 0;
  ASSERT_NE(e->vehicle, nullptr);
  const Vehicle* v = e->vehicle;
  EXPECT_EQ(e->s.eType, ET_HELICOPTER);
  // Not the definition's 100: a helicopter spawned this way gets its own health value.
  EXPECT_EQ(e->health, 99999);
  EXPECT_STREQ(ModelOf(e), "veh_hull");
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(v->boxCenter[i], 0.0f);
    EXPECT_EQ(v->boxHalfSize[i], 50.0f);  // the spawn box setting's default
    EXPECT_EQ(v->origin[i], at[i]);
    // Previous and current positions start equal, so the first frame sees no movement from the
    // world's origin to the spawn point.
    EXPECT_EQ(v->prevOrigin[i], at[i]);
    EXPECT_EQ(v->angles[i], angles[i]);
    EXPECT_EQ(v->prevAngles[i], angles[i]);
  }
  GameEntity* jeep = G_Spawn();
  G_GetLevel()->initializing = 1;
  // The jeep definition and model are valid for an ordinary spawn, so the type alone causes the
  // refusal.
  Q7_EXPECT_COM_ERROR(VEH_SpawnHelicopter(jeep, nullptr, "test_jeep", "veh_jeep"), ERR_DROP,
                      "Invalid vehicle type.  Can't spawn a helicopter of vehicletype [test_jeep]\n");
  G_GetLevel()->initializing = 0;
}

}  // namespace
