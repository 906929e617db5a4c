// Entity lookup by number, the missile test, local-to-world coordinates and the trajectory
// test, called by id as scripts call them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/ai_enthandle.h"
#include "ai/path/path_disconnect.h"
#include "ai/path_graph_fixture.h"
#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapon_builder.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapons.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level_local.h"
#include "game/g_missile.h"
#include "game/g_turret.h"
#include "game/g_weapon_name.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "game/script/gsc_builtins.h"
#include "script/scr_class.h"
#include "script/scr_stringlist.h"
#include "server/sv_game.h"

using namespace gsc_test;

namespace {

constexpr uint32_t SPAWN = 0x68, DELETE = 0x80b2, DO_DAMAGE = 0x8053, SET_FLAG_E = 0x81b9, CLEAR_FLAG_E = 0x81d7,
                   SET_DAMAGE_TRIGGER_FLAG = 0x81b7, GET_MISSILE_OWNER = 0x1c1, DETONATE = 0x81d9,
                   TARGET_ENTITY = 0x81dc, TARGET_POSITION = 0x81dd, CLEAR_TARGET = 0x81de, FLIGHT_MODE_A = 0x81df,
                   GET_LIGHT_INTENSITY = 0x81e1, SET_LIGHT_INTENSITY = 0x81e2, GET_LIGHT_COLOR = 0x8045,
                   SET_LIGHT_COLOR = 0x8046, DISCONNECT_PATHS = 0x8059, DISCONNECT_NODE_PAIR = 0x216,
                   CONNECT_NODE_PAIR = 0x217;
constexpr uint32_t GET_ENT_BY_NUM = 0x40, IS_MISSILE = 0x30, LOCAL_TO_WORLD_COORDS = 0x81b4,
                   IS_TRAJECTORY_TYPE_12_TO_14 = 0x81e3, SET_ENTITY_FLAG_D = 0x83fa, CLEAR_ENTITY_FLAG_D = 0x83fb;

// Starts a level without any script of its own; the cases build entities by hand and call the
// builtins directly.
class EntityBuiltinTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
  }
};

TEST_F(EntityBuiltinTest, EntitiesByNumber) {
  GameEntity* ent = G_Spawn();
  const Result found = CallFunction(GET_ENT_BY_NUM, {I(ent->s.number)});
  ASSERT_EQ(found.value.type, VAR_POINTER);
  // The builtin returns the entity's own script object, the same id that Scr_GetEntityId gives for
  // that number.
  EXPECT_EQ(found.value.u.pointerValue, Scr_GetEntityId(ent->s.number, CLASS_NUM_ENTITY));

  GameEntity* gone = G_Spawn();
  const int goneNumber = gone->s.number;
  G_ReleaseEntity(gone);
  // A number above the table, one below it and that of a released entity are treated alike: the
  // call raises nothing and pushes nothing, which a script sees as undefined.
  for (int n : {2048, -1, goneNumber}) {
    const Result r = CallFunction(GET_ENT_BY_NUM, {I(n)});
    EXPECT_FALSE(r.raised) << n;
    EXPECT_FALSE(r.pushed) << n << ": undefined";
  }
}

TEST_F(EntityBuiltinTest, MissilesAndTrajectories) {
  GameEntity* missile = G_Spawn();
  missile->s.eType = ET_MISSILE;
  GameEntity* plain = G_Spawn();
  EXPECT_EQ(CallFunction(IS_MISSILE, {E(missile)}).Int(), 1);
  EXPECT_EQ(CallFunction(IS_MISSILE, {E(plain)}).Int(), 0);
  EXPECT_EQ(CallFunction(IS_MISSILE, {I(4)}).Int(), 0) << "a number is no missile";

  // The rows sit on both sides of each edge of the range: 11 and 15 are just outside, 12 and 14
  // just inside.
  const struct {
    uint32_t type;
    int32_t expected;
  } rows[] = {{11, 0}, {12, 1}, {14, 1}, {15, 0}};
  for (const auto& row : rows) {
    plain->s.pos.trType = row.type;
    EXPECT_EQ(Call(IS_TRAJECTORY_TYPE_12_TO_14, plain->s.number).Int(), row.expected) << row.type;
  }
}

TEST_F(EntityBuiltinTest, LocalToWorldUsesForwardRightUp) {
  GameEntity* ent = G_Spawn();
  ent->currentOrigin[0] = 10;
  ent->currentAngles[1] = 90;  // facing +y: right is +x
  // The local vector is read as forward, right and up. At yaw 90 forward is (0, 1, 0) and right is
  // (1, 0, 0), so (1, 2, 3) from origin (10, 0, 0) lands at x = 10 + 2, y = 1 and z = 3. Taking
  // the second component as left would give x = 8.
  const Result r = Call(LOCAL_TO_WORLD_COORDS, ent->s.number, {V(1, 2, 3)});
  const std::vector<float> v = r.Vector();
  ASSERT_EQ(v.size(), 3u);
  EXPECT_NEAR(v[0], 12, 1e-4f);
  EXPECT_NEAR(v[1], 1, 1e-4f);
  EXPECT_NEAR(v[2], 3, 1e-4f);
}

TEST_F(EntityBuiltinTest, FlagDSwitchesOnlyItsBit) {
  GameEntity* ent = G_Spawn();
  // A neighbouring bit is set beforehand, so that a builtin which overwrote the whole word instead
  // of one bit would be noticed.
  ent->s.eFlags = 0x1;
  EXPECT_FALSE(Call(SET_ENTITY_FLAG_D, ent->s.number).raised);
  EXPECT_EQ(static_cast<uint32_t>(ent->s.eFlags), 0x10000001u);
  EXPECT_FALSE(Call(CLEAR_ENTITY_FLAG_D, ent->s.number).raised);
  EXPECT_EQ(ent->s.eFlags, 0x1);
}


// Counts over the whole entity table. Cases compare it before and after a refused call to show
// that no entity was left behind.
int InUseCount() {
  int n = 0;
  for (int i = 0; i < MAX_GENTITIES; i++) n += G_GetEntities()[i].inUse != 0;
  return n;
}

TEST_F(EntityBuiltinTest, SpawnByScriptClass) {
  const Result made = CallFunction(SPAWN, {S("script_origin"), V(1, 2, 3), I(5)});
  ASSERT_EQ(made.value.type, VAR_POINTER);
  // The result is a script object, not an entity number; the object's entity reference holds the
  // number that indexes the entity table.
  const int n = ScriptEntityRef::FromWord(Scr_GetEntityRefFromObject(made.value.u.pointerValue)).entnum;
  const GameEntity* ent = &G_GetEntities()[n];
  EXPECT_TRUE(ent->inUse);
  EXPECT_STREQ(SL_ConvertToString(ent->classname), "script_origin");
  EXPECT_EQ(ent->currentOrigin[2], 3.0f);
  EXPECT_EQ(ent->spawnFlags, 5u);

  // A class name may go on after an underscore, as here, and case is ignored. "script_origins" in
  // the next test goes on with a letter instead and is refused.
  const Result model = CallFunction(SPAWN, {S("SCRIPT_MODEL_crate"), V(0, 0, 0), I(0), I(1)});
  ASSERT_EQ(model.value.type, VAR_POINTER) << "the leading word, in any case";
  const int m = ScriptEntityRef::FromWord(Scr_GetEntityRefFromObject(model.value.u.pointerValue)).entnum;
  EXPECT_EQ(G_GetEntities()[m].contents, 0u) << "a fourth argument of 1 clears the contents";
}

TEST_F(EntityBuiltinTest, SpawnRefusalsLeaveNoEntity) {
  const int before = InUseCount();
  // These names get as far as the spawn call with a valid origin, so it is the class that is
  // refused: one that scripts may not spawn, a near miss, an unknown weapon and no name at all.
  for (const char* classname : {"trigger_hurt", "script_origins", "weapon_nonesuch_mp", ""}) {
    const Result r = CallFunction(SPAWN, {S(classname), V(0, 0, 0)});
    EXPECT_TRUE(r.raised) << classname;
    EXPECT_EQ(InUseCount(), before) << classname << ": the half-made entity is released";
  }
  EXPECT_TRUE(CallFunction(SPAWN, {S("script_origin"), V(NAN, 0, 0)}).raised);
  EXPECT_EQ(InUseCount(), before);
}

// Loads two listeners: "mourns" waits for death and prints "gone", and "hurts" records the four
// values that come with a damage notify.
class EntityNotifyTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start(Listener("mourns", "death", "gone") + Recorder("hurts", "damage", 4), {"mourns", "hurts"});
  }
};

TEST_F(EntityNotifyTest, DeleteNotifiesAndReleases) {
  GameEntity* ent = G_Spawn();
  Listen("mourns", ent);
  EXPECT_FALSE(Call(DELETE, ent->s.number).raised);
  EXPECT_FALSE(ent->inUse);
  // The entity is already released at this point; the notified thread only prints when due threads
  // are run.
  G_RunDueScriptThreads();
  EXPECT_EQ(Printed(), "gone\n");
  EXPECT_TRUE(Call(DELETE, ent->s.number).raised) << "a freed record is not released again";

  GameEntity* player = Connected(0);
  GameEntity* kept = G_Spawn();
  // An entity with this flag is refused just as a player is, and it stays in use.
  kept->s.eFlags = 0x20000000;
  GameEntity* thinking = G_Spawn();
  // An entity may not be deleted while its own think is running. Once currentEntityThink no longer
  // names it, the same call goes through.
  G_GetLevel()->currentEntityThink = thinking->s.number;  // inside its own think
  for (GameEntity* refused : {player, kept, thinking}) {
    EXPECT_TRUE(Call(DELETE, refused->s.number).raised) << refused->s.number;
    EXPECT_TRUE(refused->inUse) << refused->s.number;
  }
  G_GetLevel()->currentEntityThink = -1;
  EXPECT_FALSE(Call(DELETE, thinking->s.number).raised) << "another frame's entity goes";
}

TEST_F(EntityNotifyTest, DoDamageDirectionFromPoint) {
  GameEntity* ent = G_Spawn();
  ent->takeDamage = 1;
  ent->health = 100;
  // The direction runs from the damage point to the entity's origin, so a point at (0, 0, 0) gives
  // (0, 0, 1). The second call below puts the point on the origin, where no direction exists, and
  // reports a zero vector.
  ent->currentOrigin[2] = 10;
  Listen("hurts", ent);
  // v0 damage, v1 attacker, v2 direction, v3 point.
  EXPECT_EQ(Call(DO_DAMAGE, ent->s.number, {F(7.9f), V(0, 0, 0)}).Int(), 1);
  EXPECT_EQ(ent->health, 93) << "the damage is truncated";
  G_RunDueScriptThreads();
  EXPECT_NE(Printed().find("(0, 0, 1) (0, 0, 0)"), std::string::npos) << Printed();
  // Clears the log so that the text of the first hit cannot satisfy the search for the second.
  Scr_TestLog().printed.clear();
  EXPECT_FALSE(Call(DO_DAMAGE, ent->s.number, {I(3), V(0, 0, 10)}).raised);
  G_RunDueScriptThreads();
  EXPECT_NE(Printed().find("(0, 0, 0) (0, 0, 10)"), std::string::npos) << "no direction: " << Printed();

  const std::vector<std::vector<Arg>> refused = {
      {I(5), V(NAN, 0, 0)}, {I(5), V(0, INFINITY, 0)}, {I(5)},
      {I(5), V(0, 0, 0), U(), U(), S("MOD_UNKNOWN"), S("none"), S("head"), I(0)}};
  // The health is read anew for each row, and an unchanged value shows that the arguments are
  // checked before any damage is done.
  for (const auto& args : refused) {
    const int health = ent->health;
    EXPECT_TRUE(Call(DO_DAMAGE, ent->s.number, args).raised) << args.size();
    EXPECT_EQ(ent->health, health) << args.size();
  }
}

TEST_F(EntityBuiltinTest, FlagEAndDamageTriggerNeedTheirKinds) {
  // Either property is enough for flag E: the entity type of a helicopter or a shapeKind of 4. The
  // plain entity has neither and its flags stay 0.
  GameEntity* heli = G_Spawn();
  heli->s.eType = ET_HELICOPTER;
  GameEntity* brush = G_Spawn();
  brush->shapeKind = 4;
  GameEntity* plain = G_Spawn();
  for (GameEntity* ent : {heli, brush}) {
    EXPECT_FALSE(Call(SET_FLAG_E, ent->s.number).raised);
    EXPECT_EQ(ent->s.eFlags, 0x4000);
    EXPECT_FALSE(Call(CLEAR_FLAG_E, ent->s.number).raised);
    EXPECT_EQ(ent->s.eFlags, 0);
  }
  EXPECT_TRUE(Call(SET_FLAG_E, plain->s.number).raised);
  EXPECT_EQ(plain->s.eFlags, 0);

  // The damage trigger flag depends on the classname alone, so the plain entity qualifies once
  // renamed, while the helicopter that could take flag E does not.
  Scr_SetString(&plain->classname, scr_const.trigger_damage);
  EXPECT_FALSE(Call(SET_DAMAGE_TRIGGER_FLAG, plain->s.number).raised);
  EXPECT_EQ(plain->flags & 0x80, 0x80u);
  EXPECT_TRUE(Call(SET_DAMAGE_TRIGGER_FLAG, heli->s.number).raised);
}

TEST_F(EntityBuiltinTest, LightColourAndIntensity) {
  GameEntity* light = G_Spawn();
  light->s.eType = ET_PRIMARY_LIGHT;
  // The colour is packed into one word with red in the lowest byte, then green, blue and the alpha
  // byte on top. Setting a colour replaces the lower three bytes: 1.5 becomes 0xff, 0.5 * 255 =
  // 127.5 becomes 0x80 and -0.2 becomes 0.
  light->s.typeData[0] = 0x7f000000;  // alpha byte
  EXPECT_FALSE(Call(SET_LIGHT_COLOR, light->s.number, {V(1.5f, 0.5f, -0.2f)}).raised);
  EXPECT_EQ(light->s.typeData[0], 0x7f0080ffu) << "255 clamped, 128 rounded, 0 clamped, alpha kept";
  const std::vector<float> c = Call(GET_LIGHT_COLOR, light->s.number).Vector();
  ASSERT_EQ(c.size(), 3u);
  EXPECT_FLOAT_EQ(c[0], 1.0f);
  // The getter reads the stored byte back, so 0.5 returns as 128 / 255, about 0.502.
  EXPECT_FLOAT_EQ(c[1], 128 / 255.0f);

  // A tiny negative value is taken as rounding noise and stored as 0, while -0.01 is a script
  // error. NaN, which compares false with everything, is refused too.
  EXPECT_FALSE(Call(SET_LIGHT_INTENSITY, light->s.number, {F(-0.0005f)}).raised);
  EXPECT_EQ(Call(GET_LIGHT_INTENSITY, light->s.number).Float(), 0.0f) << "a small negative stores 0";
  EXPECT_TRUE(Call(SET_LIGHT_INTENSITY, light->s.number, {F(-0.01f)}).raised);
  EXPECT_TRUE(Call(SET_LIGHT_INTENSITY, light->s.number, {F(NAN)}).raised);
  EXPECT_FALSE(Call(SET_LIGHT_INTENSITY, light->s.number, {F(2.5f)}).raised);
  EXPECT_EQ(Call(GET_LIGHT_INTENSITY, light->s.number).Float(), 2.5f);

  GameEntity* plain = G_Spawn();
  EXPECT_TRUE(Call(GET_LIGHT_INTENSITY, plain->s.number).raised);
  EXPECT_TRUE(Call(SET_LIGHT_COLOR, plain->s.number, {V(1, 1, 1)}).raised);
}

TEST_F(EntityBuiltinTest, PathsNeedBlockingContents) {
  GameEntity* empty = G_Spawn();
  GameEntity* solid = G_Spawn();
  solid->contents = 1;
  EXPECT_TRUE(Call(DISCONNECT_PATHS, empty->s.number).raised);
  // The refusal comes before the entity is marked as cutting paths, so the flag stays clear.
  // Contents of 0 can block nothing.
  EXPECT_EQ(empty->flags & 0x8000000, 0u);
  EXPECT_FALSE(Call(DISCONNECT_PATHS, solid->s.number).raised);
  EXPECT_EQ(solid->flags & 0x8000000, 0x8000000u);
  EXPECT_TRUE(CallFunction(DISCONNECT_NODE_PAIR, {I(1)}).raised) << "two or three arguments";
}

TEST_F(EntityBuiltinTest, NodePairCutsAreWhatConnectNodePairRestores) {
  GraphData graph(8, 1);
  // The pool of cut records is set up before the graph is put to use, and one node is spawned for
  // each entry of the graph, so that scripts can refer to nodes by number.
  Path_InitDisconnectPool();
  Path_UseData("mp_test", &graph.data);
  for (uint32_t i = 0; i < graph.data.nodeCount; i++) Path_SpawnNode();
  // An argument is a callable that pushes its value when the call is made. The number is captured
  // by copy because the parameter is gone by then, and the path node class is what tells node 3
  // from entity 3.
  const auto node = [](uint32_t n) -> Arg { return [n] { Scr_AddEntityNum(n, CLASS_NUM_PATHNODE); }; };
  // Each direction has a link of its own with its own count, and any count above 0 means cut.
  const auto cut = [&graph](int from, int to) { return graph.Link(from, to)->disconnectCount != 0; };
  const struct {
    const char* what;
    std::vector<Arg> args;
    bool ab, ba;
  } cases[] = {{"both ways", {node(3), node(4)}, true, true},
               {"one way cuts only b to a", {node(3), node(4), I(1)}, false, true}};
  for (const auto& c : cases) {
    // With a third argument of 1 only the link from the second node back to the first is cut, here
    // from 4 to 3.
    EXPECT_FALSE(CallFunction(DISCONNECT_NODE_PAIR, c.args).raised) << c.what;
    EXPECT_EQ(cut(3, 4), c.ab) << c.what;
    EXPECT_EQ(cut(4, 3), c.ba) << c.what;
    EXPECT_FALSE(cut(3, 2) || cut(2, 3)) << c.what << ": another pair is untouched";
    // Reconnecting takes just the two nodes and restores both directions, whichever were cut, so
    // the next row starts from an uncut pair.
    EXPECT_FALSE(CallFunction(CONNECT_NODE_PAIR, {node(3), node(4)}).raised) << c.what;
    EXPECT_FALSE(cut(3, 4) || cut(4, 3)) << c.what << ": restored";
  }
  EXPECT_TRUE(CallFunction(DISCONNECT_NODE_PAIR, {node(3), I(4)}).raised) << "a number is no path node";
  // The graph is a local of this test, so the path code has to let go of it before the function
  // returns.
  Path_ShutdownNodes();
}

TEST_F(EntityBuiltinTest, ACutPastTheLinksCountIsAScriptError) {
  GraphData graph(2, 1);
  Path_InitDisconnectPool();
  Path_UseData("mp_test", &graph.data);
  for (uint32_t i = 0; i < graph.data.nodeCount; i++) Path_SpawnNode();
  // A post between the two nodes; the link from 1 to 0 is cut 255 times already.
  GameEntity* post = G_Spawn();
  post->currentOrigin[0] = 32.0f;
  post->contents = 1;
  // Both boxes are given as midpoint and half size. The first is relative to the origin; the
  // second is the same box in the world, shifted by the origin's 32 units to span x from 24 to 40
  // and z from 0 to 100. It is written by hand because the post is not linked.
  post->box = {{0.0f, 0.0f, 50.0f}, {8.0f, 8.0f, 50.0f}};
  post->absBounds = {{32.0f, 0.0f, 50.0f}, {8.0f, 8.0f, 50.0f}};
  // 255 is the most the link's count can hold. One more cut would bring it to 0, and a link with
  // count 0 reads as open although many things block it.
  graph.Link(1, 0)->disconnectCount = 255;
  EXPECT_TRUE(Call(DISCONNECT_PATHS, post->s.number).raised);
  EXPECT_EQ(graph.Link(1, 0)->disconnectCount, 255) << "no wrap to 0";
  // The error concerns one link only; the opposite one may have been cut by the same call.
  // Connecting the post's paths undoes what it did cut, so the link from 0 to 1 is back at 0.
  Path_ConnectPaths(post);
  EXPECT_EQ(graph.Link(0, 1)->disconnectCount, 0) << "what the post did cut comes back";
  Path_ShutdownNodes();
}

// Missiles of a rocket launcher, a grenade and a throwing knife.
class MissileBuiltinTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
    BeginZone(40, "common_mp", 0x4);
    // Type and class vary independently: the knife shares its type with the rocket launcher, and
    // the sentry shares its type with the rifle, so the cases can tell which of the two a builtin
    // looks at.
    const struct {
      const char* name;
      uint32_t type, weaponClass;
    } rows[] = {{"q7_rpg_mp", WEAPTYPE_PROJECTILE, WEAPCLASS_ROCKETLAUNCHER},
                {"q7_frag_mp", WEAPTYPE_GRENADE, WEAPCLASS_GRENADE},
                {"q7_knife_mp", WEAPTYPE_PROJECTILE, WEAPCLASS_THROWINGKNIFE},
                {"q7_ar_mp", WEAPTYPE_BULLET, WEAPCLASS_RIFLE},
                {"q7_sentry_mp", WEAPTYPE_BULLET, WEAPCLASS_TURRET}};
    for (const auto& row : rows) {
      // The builders are kept for the life of the fixture. Holding them by unique_ptr keeps each
      // at a fixed address while the vector grows.
      weapons_.push_back(std::make_unique<WeaponBuilder>(row.name));
      weapons_.back()->Int(1340, static_cast<int32_t>(row.type));
      weapons_.back()->Int(1344, static_cast<int32_t>(row.weaponClass)).Register();
    }
    // The look-ups by name come after the weapons are registered. The sentry's value is not kept
    // because its case names it by text.
    rpg = BG_GetOrRegisterWeaponIndex("q7_rpg_mp", nullptr);
    frag = BG_GetOrRegisterWeaponIndex("q7_frag_mp", nullptr);
    knife = BG_GetOrRegisterWeaponIndex("q7_knife_mp", nullptr);
    rifle = BG_GetOrRegisterWeaponIndex("q7_ar_mp", nullptr);
    BG_GetOrRegisterWeaponIndex("q7_sentry_mp", nullptr);
    // The definition is handed over by address, so a case can still change fragDef afterwards, as
    // the launch test does with its speed. TearDown clears the registrations before the fixture
    // and this member go away.
    G_RegisterMissileWeapon(BG_GetWeaponIndex(frag), &fragDef);
  }
  void TearDown() override {
    G_ClearMissileWeapons();
    BuiltinLevelTest::TearDown();
  }
  GameEntity* Missile(WeaponValue weapon, const char* classname) {
    // Builds a missile without firing it: type, weapon, classname and missile state are all set by
    // hand, so a case can pair any weapon with any classname.
    GameEntity* ent = G_Spawn();
    ent->s.eType = ET_MISSILE;
    ent->s.weapon = weapon;
    Scr_SetStringFromText(&ent->classname, classname);
    *G_GetMissileState(ent) = MissileState{};  // as a fired missile starts; the slot held an earlier test's
    return ent;
  }
  std::vector<std::unique_ptr<WeaponBuilder>> weapons_;
  WeaponValue rpg = 0, frag = 0, knife = 0, rifle = 0;
  MissileWeaponDef fragDef{};
};

TEST_F(MissileBuiltinTest, TargetsSetTheGuidanceWord) {
  GameEntity* rocket = Missile(rpg, "rocket");
  MissileState* m = G_GetMissileState(rocket);
  GameEntity* target = G_Spawn();
  target->currentOrigin[0] = 50;
  // The wobble flag has nothing to do with targets and must survive. The other two are left from
  // an earlier target, and the builtin has to clear them when it sets a new one.
  m->flags = MF_WOBBLE | MF_TARGET_POINT | MF_PASSED_TARGET;
  EXPECT_FALSE(Call(TARGET_ENTITY, rocket->s.number, {E(target), V(0, 0, 8)}).raised);
  EXPECT_EQ(m->flags, MF_WOBBLE | MF_HAS_TARGET | MF_TARGET_ENTITY);
  // The target is stored as entity number plus one, so that 0 can mean no target even though 0 is
  // a valid entity number.
  EXPECT_EQ(m->target, target->s.number + 1);
  // The target's position is copied without the offset, which is kept in a field of its own.
  EXPECT_EQ(m->targetPoint[0], 50.0f);
  EXPECT_EQ(m->targetOffset[2], 8.0f);

  EXPECT_FALSE(Call(FLIGHT_MODE_A, rocket->s.number).raised);
  EXPECT_TRUE(m->directAttack);

  // A fixed point replaces the entity target completely: the entity flag, the stored number and
  // the offset of 8 all have to go, or the missile would mix both targets.
  EXPECT_FALSE(Call(TARGET_POSITION, rocket->s.number, {V(1, 2, 3)}).raised);
  EXPECT_EQ(m->flags, MF_WOBBLE | MF_HAS_TARGET);
  EXPECT_EQ(m->target, 0);
  EXPECT_EQ(m->targetOffset[2], 0.0f);
  EXPECT_EQ(m->targetPoint[2], 3.0f);
  EXPECT_TRUE(Call(TARGET_POSITION, rocket->s.number, {V(NAN, 2, 3)}).raised);

  // Clearing drops the flags and the point. The flight mode that was accepted while a target was
  // set is then refused.
  EXPECT_FALSE(Call(CLEAR_TARGET, rocket->s.number).raised);
  EXPECT_EQ(m->flags, MF_WOBBLE);
  EXPECT_EQ(m->targetPoint[2], 0.0f);
  EXPECT_TRUE(Call(FLIGHT_MODE_A, rocket->s.number).raised) << "the flight mode needs a target";
}

TEST_F(MissileBuiltinTest, OnlyRocketsTakeTargets) {
  // A missile takes a target if it is a "rocket" from a suitable weapon, or if its weapon is a
  // throwing knife, whatever its classname. Neither the weapon nor the classname of a rocket is
  // enough alone, as the two middle rows show.
  const struct {
    WeaponValue* weapon;
    const char* classname;
    bool takes;
  } rows[] = {{&rpg, "rocket", true},
              {&frag, "rocket", false},   // a grenade-class weapon
              {&rpg, "grenade", false},   // not a rocket
              {&knife, "grenade", true}};  // any missile of a throwing knife
  for (const auto& row : rows) {
    GameEntity* ent = Missile(*row.weapon, row.classname);
    EXPECT_EQ(Call(TARGET_POSITION, ent->s.number, {V(1, 2, 3)}).raised, !row.takes) << row.classname;
    EXPECT_EQ(G_GetMissileState(ent)->flags & MF_HAS_TARGET, row.takes ? MF_HAS_TARGET : 0u);
  }
  GameEntity* knifeMissile = Missile(knife, "grenade");
  EXPECT_FALSE(Call(TARGET_POSITION, knifeMissile->s.number, {V(1, 2, 3)}).raised);
  // This missile has a target by now, so the refusal comes from its kind and not from a missing
  // target.
  EXPECT_TRUE(Call(FLIGHT_MODE_A, knifeMissile->s.number).raised) << "the flight mode has no knife exception";
}

TEST_F(MissileBuiltinTest, OwnerAndDetonation) {
  GameEntity* player = Connected(0);
  GameEntity* grenade = Missile(frag, "grenade");
  EntHandle_SetEnt(&grenade->owner, player);
  const Result owner = CallFunction(GET_MISSILE_OWNER, {E(grenade)});
  ASSERT_EQ(owner.value.type, VAR_POINTER);
  EXPECT_EQ(owner.value.u.pointerValue, Scr_GetEntityId(player->s.number, CLASS_NUM_ENTITY));
  EXPECT_TRUE(CallFunction(GET_MISSILE_OWNER, {E(player)}).raised);

  // Built as a proper missile with the same classname as the grenade, so that the rifle's weapon
  // type is the only reason for the refusal.
  GameEntity* bullet = Missile(rifle, "grenade");
  GameEntity* plain = G_Spawn();
  EXPECT_TRUE(Call(DETONATE, bullet->s.number).raised) << "a bullet weapon's missile";
  EXPECT_TRUE(Call(DETONATE, plain->s.number).raised) << "no missile";
  EXPECT_TRUE(Call(DETONATE, grenade->s.number, {E(plain)}).raised) << "an attacker without a client";
  // The attacker is checked before anything is written: the refused call leaves the credit at 0.
  // An accepted attacker is stored as entity number plus one, here 1 for player 0.
  EXPECT_EQ(G_GetMissileState(grenade)->creditedOwner, 0);
  EXPECT_FALSE(Call(DETONATE, grenade->s.number, {E(player)}).raised);
  EXPECT_EQ(G_GetMissileState(grenade)->creditedOwner, player->s.number + 1);
}


// A double tap detonates as Detonate does, then marks where the missile was, with its weapon,
// alternate byte and number: read before the detonation, which frees the missile.
TEST_F(MissileBuiltinTest, ADoubleTapDetonatesThenMarksWhereTheMissileWas) {
  constexpr uint32_t DOUBLE_TAP = 0x8519;
  const float centre[3] = {0, 0, 0};
  SV_SetMapCenter(centre);  // event origins are kept inside the world
  GameEntity* player = Connected(0);
  GameEntity* grenade = Missile(frag, "grenade");
  // The fractions show which way event origins are cut: 10.7 becomes 10, 20.2 becomes 20 and -5.5
  // becomes -5. That is towards zero, since rounding down would give -6.
  const float at[3] = {10.7f, 20.2f, -5.5f};
  G_SetEntityOrigin(grenade, at);
  grenade->weaponAlt = 1;
  // Saved before the call, because the detonation frees the entity and its record can no longer be
  // relied on.
  const int number = grenade->s.number;
  GameEntity* bullet = Missile(rifle, "grenade");
  const struct {
    const char* label;
    GameEntity* self;
    std::vector<Arg> args;
  } refused[] = {{"a bullet weapon's missile", bullet, {}},
                 {"no missile", G_Spawn(), {}},
                 {"an attacker without a client", grenade, {E(G_Spawn())}}};
  // The refusals run before the one accepted call, which uses up the grenade. They also show that
  // no marking event is sent when nothing detonates.
  for (const auto& row : refused) {
    EXPECT_TRUE(Call(DOUBLE_TAP, row.self->s.number, row.args).raised) << row.label;
    EXPECT_TRUE(Events(EV_DETONATE_BY_DOUBLE_TAP).empty()) << row.label << ": no event";
  }
  ASSERT_FALSE(Call(DOUBLE_TAP, number, {E(player)}).raised);
  const std::vector<GameEntity*> events = Events(EV_DETONATE_BY_DOUBLE_TAP);
  ASSERT_EQ(events.size(), 1u);
  const GameEntity* ev = events[0];
  EXPECT_EQ(ev->s.weapon, frag);
  EXPECT_EQ(ev->s.weaponFlag, 1);
  EXPECT_EQ(ev->s.otherEntityNum, number);
  EXPECT_EQ(ev->currentOrigin[0], 10.0f) << "event origins are whole units";
  EXPECT_EQ(ev->currentOrigin[1], 20.0f);
  EXPECT_EQ(ev->currentOrigin[2], -5.0f);
}

constexpr uint32_t SPAWN_TURRET = 0x18, IS_TURRET_SLOT_FREE = 0x19, CLEAR_TURRET_FLAG_2 = 0x817d,
                   SET_TURRET_WIND_UP_ALLOWED = 0x841e, SET_TURRET_MODE_CHANGE_HOLD = 0x817e;

TEST_F(EntityBuiltinTest, TurretFlagsAndSlots) {
  GameEntity* plain = G_Spawn();
  EXPECT_TRUE(Call(CLEAR_TURRET_FLAG_2, plain->s.number).raised) << "no turret record";
  GameEntity* turret = G_Spawn();
  // The turret record is taken and attached by hand, as no weapon is needed to test its flags.
  TurretInfo* t = G_GetTurretInfo(0);
  t->inUse = 1;
  t->flags = TURRET_NO_FIRE | TURRET_AUTO;
  turret->turret = t;
  // Clearing the turret flag works in two places: TURRET_NO_FIRE goes from the record and bit
  // 0x2000000 from the entity's flags. The other bit in each word is there to show that it
  // survives.
  turret->s.eFlags = 0x2000001;
  EXPECT_FALSE(Call(CLEAR_TURRET_FLAG_2, turret->s.number).raised);
  EXPECT_EQ(t->flags, TURRET_AUTO);
  EXPECT_EQ(turret->s.eFlags, 0x1);

  // The rows build on each other, each starting from the flags the last one left. The two builtins
  // have opposite senses: allowing wind-up clears a flag and forbidding it sets one, while holding
  // the mode change sets its flag. Any value other than 0 counts as true, as the 2 shows.
  const struct {
    uint32_t id;
    int32_t value;
    uint32_t flags;
  } rows[] = {{SET_TURRET_WIND_UP_ALLOWED, 0, TURRET_AUTO | TURRET_NO_WIND_UP},
              {SET_TURRET_WIND_UP_ALLOWED, 2, TURRET_AUTO},
              {SET_TURRET_MODE_CHANGE_HOLD, 1, TURRET_AUTO | TURRET_REST_AFTER_MODE},
              {SET_TURRET_MODE_CHANGE_HOLD, 0, TURRET_AUTO}};
  for (const auto& row : rows) {
    EXPECT_FALSE(Call(row.id, turret->s.number, {I(row.value)}).raised);
    EXPECT_EQ(t->flags, row.flags) << std::hex << row.id << " " << row.value;
  }
  EXPECT_TRUE(Call(SET_TURRET_WIND_UP_ALLOWED, turret->s.number).raised) << "the value is needed";

  EXPECT_EQ(CallFunction(IS_TURRET_SLOT_FREE).Int(), 1);
  for (int i = 0; i < G_MAX_TURRETS; i++) G_GetTurretInfo(i)->inUse = 1;
  EXPECT_EQ(CallFunction(IS_TURRET_SLOT_FREE).Int(), 0) << "all 64 records taken";
  // The entity lets go of its record before the records are cleared, so it does not keep pointing
  // at one that is free again.
  turret->turret = nullptr;
  G_ClearTurrets();
}


TEST_F(MissileBuiltinTest, SpawnTurretTakesOnlyTurretWeapons) {
  const int before = InUseCount();
  // The rifle and the sentry are both of bullet type, so it is the turret weapon class that
  // decides. The weapon is checked before an entity is taken.
  EXPECT_TRUE(CallFunction(SPAWN_TURRET, {S("misc_turret"), V(0, 0, 0), S("q7_ar_mp")}).raised);
  EXPECT_EQ(InUseCount(), before) << "no record is taken for a refused weapon";
  EXPECT_TRUE(CallFunction(SPAWN_TURRET, {S("misc_turret"), V(NAN, 0, 0), S("q7_sentry_mp")}).raised);
  EXPECT_EQ(InUseCount(), before);

  const Result made = CallFunction(SPAWN_TURRET, {S("misc_turret"), V(4, 5, 6), S("q7_sentry_mp")});
  ASSERT_EQ(made.value.type, VAR_POINTER);
  const int n = ScriptEntityRef::FromWord(Scr_GetEntityRefFromObject(made.value.u.pointerValue)).entnum;
  const GameEntity* ent = &G_GetEntities()[n];
  ASSERT_NE(ent->turret, nullptr);
  EXPECT_STREQ(SL_ConvertToString(ent->classname), "misc_turret");
  EXPECT_STREQ(SL_ConvertToString(ent->codeClassname), "misc_turret");
  EXPECT_EQ(ent->currentOrigin[1], 5.0f);
}


constexpr uint32_t LAUNCH_WEAPON_PROJECTILE = 0x73;

TEST_F(MissileBuiltinTest, LaunchTowardsTheEnd) {
  // The velocity is the direction from start to end at the weapon's speed: (0, 30, 40) has length
  // 50, so at speed 100 it becomes (0, 60, 80). Neither the distance nor the fourth argument of
  // 2.0 scales it.
  fragDef.projectileSpeed = 100.0f;
  const Result r = CallFunction(LAUNCH_WEAPON_PROJECTILE, {S("q7_frag_mp"), V(0, 0, 0), V(0, 30, 40), F(2.0f)});
  ASSERT_EQ(r.value.type, VAR_POINTER);
  const int n = ScriptEntityRef::FromWord(Scr_GetEntityRefFromObject(r.value.u.pointerValue)).entnum;
  GameEntity* missile = &G_GetEntities()[n];
  EXPECT_EQ(missile->s.eType, ET_MISSILE);
  EXPECT_EQ(missile->s.pos.trDelta[1], 60.0f);
  EXPECT_EQ(missile->s.pos.trDelta[2], 80.0f);
  EXPECT_EQ(EntHandle_GetEnt(&missile->owner), &G_GetEntities()[ENTITYNUM_WORLD]) << "the world without an owner";

  GameEntity* player = Connected(0);
  const Result kept =
      CallFunction(LAUNCH_WEAPON_PROJECTILE, {S("q7_frag_mp"), V(0, 0, 0), V(1, 0, 0), F(1.0f), E(player), I(1)});
  ASSERT_EQ(kept.value.type, VAR_POINTER);
  const GameEntity* second =
      &G_GetEntities()[ScriptEntityRef::FromWord(Scr_GetEntityRefFromObject(kept.value.u.pointerValue)).entnum];
  EXPECT_EQ(EntHandle_GetEnt(&second->owner), player);
  // This launch names an owner and passes 1 as its sixth argument; both of these clip bits must
  // then be clear.
  EXPECT_EQ(second->clipmask & 0x4008000u, 0u);

  // Spawned before the count is taken, so that it belongs to the baseline and not to what a
  // refused launch might leave behind.
  GameEntity* plain = G_Spawn();
  const int before = InUseCount();
  // In order: no end point, an unknown weapon, a start that is not finite, and an owner without a
  // client. Each must fail without leaving a missile in the entity table.
  const std::vector<std::vector<Arg>> refused = {
      {S("q7_frag_mp"), V(0, 0, 0)},
      {S("q7_nonesuch_mp"), V(0, 0, 0), V(1, 0, 0)},
      {S("q7_frag_mp"), V(0, NAN, 0), V(1, 0, 0)},
      {S("q7_frag_mp"), V(0, 0, 0), V(1, 0, 0), F(1.0f), E(plain)}};
  for (const auto& args : refused) {
    EXPECT_TRUE(CallFunction(LAUNCH_WEAPON_PROJECTILE, args).raised) << args.size();
    EXPECT_EQ(InUseCount(), before) << args.size();
  }
}

}  // namespace
