// The map's entity text through the spawn table: the world's block, the class rules (the
// longer class first, prefixes, weapons, ignored and dropped classes), the fields a block
// writes, and the builtins that find map entities.
#include <string>
#include <utility>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "core/memory/hunk.h"
#include "database/db_test_support.h"
#include "script/scr_memory.h"
#include "g_level_fixture.h"
#include "game/g_entity.h"
#include "game/g_scr_fields.h"
#include "game/g_spawn.h"
#include "script/scr_test_support.h"
#include "support/expect_error.h"

namespace {

// Entity text, block by block: a key of digits is written as its canonical number.
using Pairs = std::vector<std::pair<std::string, std::string>>;

// The calls return the object itself, so a test can chain its blocks in the order in which the map
// would hold them.
class EntityString {
 public:
  EntityString& Block(Pairs pairs) {
    text_ += "{\n";
    for (const auto& [key, value] : pairs) {
      const bool number = key.find_first_not_of("0123456789") == std::string::npos;
      // A key of digits stands bare and a name follows the word key: {"59", "mus_intro"} gives 59
      // "mus_intro", while {"origin", "10 20"} gives key "origin" "10 20". Both forms reach the
      // parser this way.
      text_ += (number ? key : "key \"" + key + "\"") + " \"" + value + "\"\n";
    }
    text_ += "}\n";
    return *this;
  }
  EntityString& World() { return Block({{"classname", "worldspawn"}}); }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

class SpawnTest : public LevelTest {
 protected:
  // The world's block has to come first in the text, and the tests put it there with World() or a
  // block of their own.
  void Start(const EntityString& text) { StartLevel(text.Text()); }
  // The entities that the map's blocks after the world made, by number.
  GameEntity* Spawned(int i) { return &G_GetEntities()[FIRST_REUSED_ENTITY + i]; }
  // Id 0 means that no string is set and is turned into an empty text here, without a lookup in
  // the string table.
  std::string Text(uint32_t id) { return id ? SL_ConvertToString(id) : ""; }
  std::string Configstring(int index) {
    char text[256];
    SV_GetConfigstring(index, text, sizeof(text));
    return text;
  }
};

TEST_F(SpawnTest, TheWorldsBlockSetsItsConfigstringsAndTheWorldEntity) {
  // The class name is found whatever its case, and both class name fields end up as "worldspawn".
  // Key 59 feeds the music configstring and key 714 the north angle.
  Start(EntityString().Block({{"classname", "WorldSpawn"}, {"59", "mus_intro"}, {"714", "90"}, {"spawnflags", "6"}}));
  EXPECT_EQ(Configstring(CS_WORLD_MUSIC), "n\\mus_intro\\t\\0\\v\\1000\\e\\1");
  EXPECT_EQ(Configstring(CS_WORLD_MUSIC_SECOND), "");
  EXPECT_EQ(Configstring(CS_WORLD_TIMED_SOUND), "");
  EXPECT_EQ(Configstring(CS_WORLD_NORTH), "90");
  // The north angle is in degrees: 90 gives a sine of 1, and a cosine that floating point leaves
  // only near 0, hence the tolerance.
  EXPECT_NEAR(G_GetLevel()->northSin, 1.0f, 1e-6f);
  EXPECT_NEAR(G_GetLevel()->northCos, 0.0f, 1e-6f);
  const GameEntity* world = &G_GetEntities()[ENTITYNUM_WORLD];
  EXPECT_TRUE(world->inUse);
  EXPECT_EQ(world->spawnFlags, 6u);
  EXPECT_EQ(Text(world->codeClassname), "worldspawn");
  EXPECT_EQ(Text(world->classname), "worldspawn");
  // The first level is shut down before the second starts within the same test. The second has no
  // north key and must fall back to angle 0, whose cosine is exactly 1, and not keep the 90.
  G_ShutdownLevel(true);
  Start(EntityString().World());
  EXPECT_EQ(Configstring(CS_WORLD_NORTH), "0");
  EXPECT_EQ(G_GetLevel()->northCos, 1.0f);
}

TEST_F(SpawnTest, ClassNamesFindTheirRows) {
  // "trigger_use_touch" also begins with "trigger_use", so it shows that the longer row is tried
  // first. A name that goes on with an underscore, "Trigger_Multiple_west", takes the row of its
  // prefix in any case of letters; "trigger_multiplex" does not and becomes a plain entity.
  const struct {
    const char* classname;
    const char* codeClassname;  // null: a plain entity
    uint8_t handler;
    uint8_t type;
  } cases[] = {
      {"trigger_use_touch", "trigger_use_touch", 0, 0},
      {"trigger_use", "trigger_use", 0, 0},
      {"Trigger_Multiple_west", "trigger_multiple", ENTITY_HANDLER_TRIGGER, 0},
      {"trigger_multiplex", nullptr, 0, 0},
      {"script_vehicle_collmap", "script_vehicle_collmap", 0, ET_VEHICLE_COLLMAP},
      {"script_model", "script_model", ENTITY_HANDLER_SCRIPT_MOVER, ET_SCRIPTMOVER},
      {"weapon_no_such_gun", nullptr, 0, 0},
      {"mp_dm_spawn", nullptr, 0, 0},
  };
  // Unknown weapons are looked up while the level sets up: the database answers with its
  // default weapon.
  TestRegister(ASSET_TYPE_WEAPON, "defaultweapon_mp");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.classname);
    // Each case has a level of its own, so its block is always the first entity after the world.
    Start(EntityString().World().Block({{"classname", c.classname}, {"targetname", "t"}}));
    GameEntity* e = Spawned(0);
    ASSERT_TRUE(e->inUse);
    // The code class name is the text of the matched row, empty for a plain entity, while the
    // class name below keeps the map's spelling.
    EXPECT_EQ(Text(e->codeClassname), c.codeClassname ? c.codeClassname : "");
    EXPECT_EQ(Text(e->classname), c.classname);
    EXPECT_EQ(Text(e->targetname), "t");
    EXPECT_EQ(e->handlerId, c.handler);
    EXPECT_EQ(e->s.eType, c.type);
    G_ShutdownLevel(true);
  }
}

TEST_F(SpawnTest, SomeClassesSpawnNothing) {
  // "ACTOR_x" shows that the prefix is matched in any case. The "script_brushmodel" block has no
  // model here; with the model "*0", as in BlocksWriteTheirFields, the same class becomes a mover.
  for (const char* classname : {"actor_enemy", "ACTOR_x", "node_pathnode", "info_vehicle_node", "script_struct",
                                "script_brushmodel", "light"}) {
    SCOPED_TRACE(classname);
    // A vehicle node needs its name (it is a node, not an entity).
    const bool vehicleNode = std::string(classname) == "info_vehicle_node";
    // The last block is an ordinary point. It proves that reading went on after the class that
    // spawned nothing, and it is the one entity the count below may find.
    Start(EntityString()
              .World()
              .Block(vehicleNode ? Pairs{{"classname", classname}, {"targetname", "n"}} : Pairs{{"classname", classname}})
              .Block({{"classname", "info_notnull"}}));
    // What was spawned and dropped again is free; the next block is the first in use.
    int used = 0;
    // The loop covers the numbers handed out so far and adds the in-use flags, so a slot that was
    // taken and freed again adds 0.
    for (int n = FIRST_REUSED_ENTITY; n < G_GetLevel()->num_entities; n++) used += G_GetEntities()[n].inUse;
    EXPECT_EQ(used, 1);
    G_ShutdownLevel(true);
  }
}

TEST_F(SpawnTest, BlocksWriteTheirFields) {
  Start(EntityString()
            .World()
            .Block({{"classname", "info_notnull"}, {"origin", "10 20"}, {"angles", "0 45 0"}, {"health", "12abc"},
                    {"dmg", "-3"}, {"no_such_key", "x"}})
            .Block({{"classname", "info_notnull"}, {"model", "*3"}})
            .Block({{"classname", "info_notnull"}, {"model", "?5"}})
            .Block({{"classname", "script_brushmodel"}, {"model", "*0"}, {"spawnflags", "1"}}));
  const GameEntity* point = Spawned(0);
  EXPECT_EQ(point->currentOrigin[0], 10.0f);
  EXPECT_EQ(point->currentOrigin[1], 20.0f);
  // The origin text has two numbers, and the third component stays 0.
  EXPECT_EQ(point->currentOrigin[2], 0.0f);
  // The block's origin is stored twice, as the current origin and as the base of the networked
  // trajectory; both have to agree at spawn. The angles go to the base of the angular trajectory.
  EXPECT_EQ(point->s.pos.trBase[1], 20.0f);
  EXPECT_EQ(point->s.apos.trBase[1], 45.0f);
  // Text after the number is ignored, so "12abc" is 12. The unknown key in the same block is
  // skipped without harm to the others.
  EXPECT_EQ(point->health, 12);
  EXPECT_EQ(point->dmg, -3);
  // The first character of the model text picks the shape kind and the rest is the index: "*3"
  // gives index 3 and kind 4, "?5" gives index 5 and kind 3.
  EXPECT_EQ(Spawned(1)->modelIndex, 3) << "a brush model without a name lookup";
  EXPECT_EQ(Spawned(1)->shapeKind, 4);
  EXPECT_EQ(Spawned(2)->modelIndex, 5);
  EXPECT_EQ(Spawned(2)->shapeKind, 3);
  const GameEntity* mover = Spawned(3);
  EXPECT_EQ(mover->handlerId, ENTITY_HANDLER_SCRIPT_MOVER);
  // Comparing with the whole mask asks for both bits; a test for not zero would pass with one of
  // them.
  EXPECT_EQ(mover->flags & 0x18000000u, 0x18000000u);
  EXPECT_TRUE(mover->linked);
}

// Keys without an entity field become script variables of the entity when the VM's key-type
// list gives them a type: 920 a string, 849 a float, 516 an integer; others are dropped.
TEST_F(SpawnTest, TypedKeysBecomeScriptVariables) {
  // The order matters: the script memory is set up first, then the list is registered as a raw
  // file and loaded, and the level starts last, because the blocks look up their keys' types while
  // they are spawned.
  Hunk_Init();
  Hunk_Reset();
  Scr_AllocUserHunks();
  Hunk_UserReset(Scr_GetProgramHunk());
  const std::vector<uint8_t> list = {0x98, 0x03, 2, 0x51, 0x03, 5, 0x04, 0x02, 6};
  TestRegisterRawFile("*", std::string(list.begin(), list.end()));
  Scr_LoadKeyTypeList();
  Start(EntityString().World().Block({{"classname", "info_notnull"},
                                      {"script_noteworthy", "north"},
                                      {"radius", "2.5"},
                                      {"index", "7x"},
                                      {"height", "3"}}));
  const uint32_t object = Scr_GetEntityId(FIRST_REUSED_ENTITY, CLASS_NUM_ENTITY);
  // The expectation records a missing variable but does not end the lambda, so child 0 is caught
  // again and gives an empty value without being read.
  const auto value = [&](uint32_t name) {
    const uint32_t child = Scr_FindVariable(object, name);
    EXPECT_NE(child, 0u) << name;
    return child ? Scr_GetChildValue(object, child) : ScriptVariableUnion{};
  };
  EXPECT_STREQ(SL_ConvertToString(value(920).stringValue), "north");
  EXPECT_EQ(value(849).floatValue, 2.5f);
  // The text is converted by the type of the key: "7x" becomes the integer 7 by the same
  // leading-number rule as the entity fields.
  EXPECT_EQ(value(516).intValue, 7);
  EXPECT_EQ(Scr_FindVariable(object, 488), 0u) << "a key without a type is dropped";
  // The list is global, so it is dropped here lest it give types to the keys of later tests.
  Scr_ForgetKeyTypeList();
}

// Script-made entities re-spawn from their class name through the first array only.
TEST_F(SpawnTest, EntitiesRespawnByClassnameFromTheFirstArray) {
  Start(EntityString().World());
  // "trigger_multiple" is a known class for the map's blocks, as ClassNamesFindTheirRows shows,
  // yet it is refused here. The empty name stands for an entity whose class name was never set.
  const struct {
    const char* classname;
    bool spawned;
  } cases[] = {{"script_origin", true}, {"Info_NotNull", true}, {"trigger_multiple", false}, {"", false}};
  for (const auto& c : cases) {
    GameEntity* e = G_Spawn();
    if (c.classname[0]) Scr_SetStringFromText(&e->classname, c.classname);
    EXPECT_EQ(G_SpawnEntityByClassname(e), c.spawned) << c.classname;
    // The code class name is written only on success, so a refused entity stays without one.
    EXPECT_EQ(e->codeClassname != 0, c.spawned) << c.classname;
  }
}

TEST_F(SpawnTest, ErrorsOfSpawnFunctionsStopTheLevel) {
  // The level is initialised directly, because the error has to leave G_InitLevel itself to be
  // caught by the check.
  UseEntityString(EntityString().World().Block({{"classname", "misc_turret"}}).Text());
  G_SetGameTypeScriptLoading(false);
  // The first character of the message is the control character 0x1f. The escape ends there
  // because the next letter, n, is no hex digit; a text starting with a to f would be swallowed by
  // it.
  Q7_EXPECT_COM_ERROR(G_InitLevel(0, 0, false, true, false), 1, "\x1fno weaponinfo specified for turret");
}

TEST(SpawnNumberTest, LeadingNumbers) {
  // The integer stops at the first character that is no digit, while the float goes on through
  // fraction and exponent: "+3.5e2x" is 3 and 350. An exponent without digits is left out, so "1e"
  // is 1. Text without a number gives 0, and an integer that is too large is held at the limit.
  const struct {
    const char* text;
    int32_t i;
    float f;
  } cases[] = {
      {"  42 rest", 42, 42.0f}, {"-7", -7, -7.0f}, {"+3.5e2x", 3, 350.0f}, {"abc", 0, 0.0f},
      {"", 0, 0.0f},         {".5", 0, 0.5f},    {"1e", 1, 1.0f},         {"99999999999", INT32_MAX, 99999999999.0f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(G_LeadingInt(c.text), c.i) << c.text;
    EXPECT_FLOAT_EQ(G_LeadingFloat(c.text), c.f) << c.text;
  }
  EXPECT_EQ(G_LeadingInt("-99999999999"), INT32_MIN);
}

// What the execution loop does around a builtin call.
ScriptValue CallBuiltin(BuiltinFunction handler, uint32_t argCount, bool* raised) {
  // The caller has already pushed the arguments. They are counted as outCount, and inCount starts
  // at 0 so that it counts nothing but the values the builtin returns.
  ScriptVmState& vm = g_scrVm;
  vm.outCount = argCount;
  vm.inCount = 0;
  *raised = false;
  {
    // The guard lives in the inner scope, so it has ended, after an error too, before the stack is
    // tidied below.
    RunningScript running;
    try {
      handler();
    } catch (const ScriptErrorJump&) {
      *raised = true;
    }
  }
  // Arguments that the builtin left are cleared first, and a builtin that returned nothing gets an
  // undefined value. Exactly one value is then there to pop, also after a script error.
  if (vm.outCount) Scr_ClearOutParams();
  if (!vm.inCount) Scr_AddUndefined();
  vm.inCount = 0;
  return *vm.top--;
}

class LookupTest : public SpawnTest {
 protected:
  void SetUp() override {
    SpawnTest::SetUp();
    // One entity is named "a" and two are named "b", which gives the lookups a single match, a
    // double one and, with other names, none.
    Start(EntityString()
              .World()
              .Block({{"classname", "info_notnull"}, {"targetname", "a"}})
              .Block({{"classname", "info_notnull"}, {"targetname", "b"}})
              .Block({{"classname", "info_notnull"}, {"targetname", "b"}}));
    // The builtins are given the field by name, so the names are registered before the first call.
    G_RegisterEntityFields();
  }
  // A call with (value, key): the first argument is the top.
  ScriptValue Call(BuiltinFunction handler, const char* value, const char* key, bool* raised) {
    // The key is pushed first because the last value pushed is the first argument.
    Scr_AddString(key);
    Scr_AddString(value);
    return CallBuiltin(handler, 2, raised);
  }
};

TEST_F(LookupTest, GetEntFindsTheOneEntityOfAName) {
  bool raised;
  ScriptValue found = Call(GScr_GetEnt, "a", "targetname", &raised);
  EXPECT_FALSE(raised);
  ASSERT_EQ(found.type, static_cast<uint32_t>(VAR_POINTER));
  EXPECT_EQ(Scr_GetEntityRefFromObject(found.u.pointerValue), static_cast<uint32_t>(FIRST_REUSED_ENTITY));
  // No match is a normal answer, undefined without an error. An ambiguous name and an unknown
  // field, further down, are script errors.
  EXPECT_EQ(Call(GScr_GetEnt, "zz", "targetname", &raised).type, static_cast<uint32_t>(VAR_UNDEFINED));
  EXPECT_FALSE(raised);
  EXPECT_EQ(Call(GScr_GetEnt, "1", "health", &raised).type, static_cast<uint32_t>(VAR_UNDEFINED))
      << "not a string field";
  EXPECT_FALSE(raised);
  Call(GScr_GetEnt, "b", "targetname", &raised);
  EXPECT_TRUE(raised) << "two entities match";
  Call(GScr_GetEnt, "b", "no_field", &raised);
  EXPECT_TRUE(raised);
}

TEST_F(LookupTest, GetEntArrayListsMatchesInNumberOrder) {
  bool raised;
  // Without arguments there is no filter, and all entities in use are listed.
  const ScriptValue all = CallBuiltin(GScr_GetEntArray, 0, &raised);
  ASSERT_EQ(all.type, static_cast<uint32_t>(VAR_POINTER));
  EXPECT_EQ(Scr_GetArraySize(all.u.pointerValue), 4u) << "the world and the three points";
  const ScriptValue named = Call(GScr_GetEntArray, "b", "targetname", &raised);
  ASSERT_EQ(named.type, static_cast<uint32_t>(VAR_POINTER));
  EXPECT_EQ(Scr_GetArraySize(named.u.pointerValue), 2u);
  // The array version raises an error for a field that holds no string, where GetEnt answers
  // undefined.
  Call(GScr_GetEntArray, "1", "health", &raised);
  EXPECT_TRUE(raised) << "not a string field";
}

// The map has no spawn records; the table's "add" rows for this map and name give points,
// the last row first, numbered on.
TEST_F(LookupTest, SpawnArraysTakeTheAddedRowsOfTheirMap) {
  // Two of the five rows qualify. The second is a move for "mp_test:0", the third belongs to
  // another map and the last has another spawn name. The fourth counts although its "ADD" is in
  // capitals.
  TestRegisterStringTable("mp/spawnMod.csv",
                          "mp_test,add,10,20,30,0,90,0,mp_tdm_spawn,t1,n1,w1\n"
                          "mp_test:0,move,1,1,1,0,0,0,mp_tdm_spawn,,,\n"
                          "mp_other,add,1,2,3,0,0,0,mp_tdm_spawn,,,\n"
                          "mp_test,ADD,-5,6,7,0,180,0,mp_tdm_spawn,t2,,w2\n"
                          "mp_test,add,1,2,3,0,0,0,mp_dm_spawn,,,\n");
  // The rows are compared with this dvar, so it is set before the builtin runs.
  Dvar_RegisterString(G_DVAR_MAPNAME, "", "mp_test", 0);
  bool raised;
  Scr_AddString("mp_tdm_spawn");
  const ScriptValue points = CallBuiltin(GScr_GetSpawnArray, 1, &raised);
  EXPECT_FALSE(raised);
  ASSERT_EQ(points.type, static_cast<uint32_t>(VAR_POINTER));
  ASSERT_EQ(Scr_GetArraySize(points.u.pointerValue), 2u);
  const auto field = [](uint32_t object, uint32_t name) {
    const uint32_t child = Scr_FindVariable(object, name);
    return child ? Scr_GetChildValue(object, child) : ScriptVariableUnion{};
  };
  // The fourth row comes out as element 0 and the first as element 1. The fourth leaves its
  // targetname column empty, and then the point gets no such variable at all, not an empty string.
  const struct {
    const char* target;
    bool hasTargetname;
    float x;
    float yaw;
  } expected[] = {{"t2", false, -5.0f, 180.0f}, {"t1", true, 10.0f, 90.0f}};
  for (int i = 0; i < 2; i++) {
    // The array is walked in two steps: the index gives the element's variable, and the value of
    // that is the point's own object.
    const uint32_t element = Scr_FindArrayVariable(points.u.pointerValue, i);
    ASSERT_NE(element, 0u);
    const uint32_t point = Scr_GetChildValue(points.u.pointerValue, element).pointerValue;
    EXPECT_STREQ(SL_ConvertToString(field(point, 170).stringValue), "mp_tdm_spawn");
    EXPECT_STREQ(SL_ConvertToString(field(point, 1188).stringValue), expected[i].target);
    EXPECT_EQ(Scr_FindVariable(point, 1190) != 0, expected[i].hasTargetname);
    EXPECT_EQ(field(point, 738).vectorValue[0], expected[i].x);
    EXPECT_EQ(field(point, 65).vectorValue[1], expected[i].yaw);
    // The running number stored in the point equals its place in the array, not its row in the
    // table.
    EXPECT_EQ(field(point, 516).intValue, i);
  }
  // A name without rows gives an empty array, so a script can still take its size; leaving the
  // name out gives undefined.
  Scr_AddString("mp_sd_spawn");
  const ScriptValue none = CallBuiltin(GScr_GetSpawnArray, 1, &raised);
  ASSERT_EQ(none.type, static_cast<uint32_t>(VAR_POINTER));
  EXPECT_EQ(Scr_GetArraySize(none.u.pointerValue), 0u);
  EXPECT_EQ(CallBuiltin(GScr_GetSpawnArray, 0, &raised).type, static_cast<uint32_t>(VAR_UNDEFINED));
  EXPECT_FALSE(raised) << "a missing name is no script error";
}

}  // namespace
