// A vehicle meeting the world: hits filtered by its definition and handed to the game's vehicle
// callback, running over and carrying what it meets, crushing what cannot get out of its way,
// shooting down missiles, and its turret turning toward a target within its arcs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "collision/sv_world.h"
#include "core/config/game_messages.h"
#include "core/math/math_vector.h"
#include "game/g_damage.h"
#include "game/g_entity.h"
#include "game/g_frame.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_missile.h"
#include "game/g_model.h"
#include "game/g_model_fixture.h"
#include "game/g_mover.h"
#include "game/g_records.h"
#include "game/g_taglink.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "game/script/gsc_callbacks.h"
#include "script/scr_program_support.h"
#include "script/scr_vm.h"
#include "vehicles/veh_damage.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_record.h"
#include "vehicles/veh_spawn.h"

namespace {

// Sets a script vehicle against hits, players, crates, missiles and turret targets, and reads the
// outcome from entity fields and from the text that test scripts print. Start() comes first in a
// test: it loads those scripts, puts the test's own def into definition slot 1 and builds the
// entity with its record. A test then notes the length of the printed text, makes its call, lets
// the script threads run with Frame() and looks at what was added. The turret tests add a model
// with tags and step the aim by hand. The vehicle table, the definition slot and the callbacks
// outlive a test, so TearDown resets them.
class VehicleMeetingTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    // No callback is set at the start; a test that wants one sets it after Start(), when the
    // script handles exist.
    for (int c = 0; c < GSCR_CB_COUNT; c++) GScr_SetGameTypeCallback(c, 0);
  }
  void TearDown() override {
    for (int c = 0; c < GSCR_CB_COUNT; c++) GScr_SetGameTypeCallback(c, 0);
    // The entity lets go of its record before the vehicle table is wiped and the level taken down.
    if (ent) ent->vehicle = nullptr;
    std::memset(g_vehicles, 0, sizeof(g_vehicles));
    // def is a member of the test object, so the table must not go on pointing at it once the test
    // has ended.
    g_vehicleDefs[1] = keptDef;
    BuiltinLevelTest::TearDown();
  }
  void Start() {
    RegisterChainModel("turret_model", {"tag_origin", "tag_turret", "tag_barrel", "tag_flash", "tag_flash_11",
                                        "tag_flash_2", "tag_flash_22"});
    // The numbers given to the printing functions and recorders are how many values they print. A
    // listener prints its last word whenever its notify arrives, which lets a test count notifies
    // by counting words.
    StartWith(Scr_TestPrintingFunction("vehicle", 12) + Scr_TestPrintingFunction("player", 10) +
                  Listener("stopped", "turret_rotate_stopped", "stopped") +
                  Listener("yawclamp", "turret_yaw_clamped", "yawclamp") +
                  Listener("pitchclamp", "turret_pitch_clamped", "pitchclamp") +
                  Listener("ontarget", "turret_on_target", "ontarget") + Recorder("explode", "explode", 1) +
                  Recorder("damage", "damage", 10) + Recorder("death", "death", 3),
              {"vehicle", "player", "stopped", "yawclamp", "pitchclamp", "ontarget", "explode", "damage", "death"});
    keptDef = g_vehicleDefs[1];
    g_vehicleDefs[1] = &def;
    ent = G_Spawn();
    ent->classname = scr_const.script_vehicle;
    ent->s.eType = ET_VEHICLE;
    ent->takeDamage = 1;
    ent->health = 1000;
    ent->handlerId = VEH_HANDLER_SET;
    ent->contents = VEH_COLLMAP_CONTENTS;
    // The first triple is the middle and the second the half size: the box reaches from 0 to 600
    // in z and 64 to either side.
    ent->box = {{0, 0, 300}, {64, 64, 300}};  // tall: a crate climbing stays inside
    v = &g_vehicles[0];
    *v = {};
    v->ent = ent;
    v->defIndex = 1;
    // Zeroing the record leaves 0 here, which is the number of a real entity, so having no target
    // has to be written out.
    v->turretTargetEnt = VEH_TARGET_NONE;
    ent->vehicle = v;
    // Linking comes last because it places the entity in the world by the box and contents set
    // above.
    SV_LinkEntity(ent);
  }
  // The vehicle moving along +x by step units this frame at speed.
  void Moving(float step, float speed) {
    // The step and the speed are separate on purpose: a case can have a fast vehicle that did not
    // move, or a slow one that moved 5 units. The entity's own origin is not touched.
    Vec3_Set(v->prevOrigin, 0, 0, 0);
    Vec3_Set(v->origin, step, 0, 0);
    Vec3_Set(v->vel, speed, 0, 0);
    v->speed = speed;
  }
  // Turns client slot num into a living, connected player with the world as ground. A table can
  // call it again for the same slot, since health, ground and place are written anew.
  GameEntity* Player(int num, float x, float y) {
    GameEntity* p = &G_GetEntities()[num];
    G_InitEntity(p);
    p->takeDamage = 1;
    p->health = 100;
    p->client->connected = 2;
    p->s.eType = ET_PLAYER;
    p->groundEntityNum = ENTITYNUM_WORLD;
    const float at[3] = {x, y, 0};
    G_SetEntityOrigin(p, at);
    return p;
  }
  // The box is given as middle and half size, and it is set together with contents and origin
  // before the link, which needs them.
  GameEntity* Box(uint32_t type, const float* at, const Bounds& box, uint32_t contents) {
    GameEntity* e = G_Spawn();
    e->s.eType = type;
    e->box = box;
    e->contents = contents;
    G_SetEntityOrigin(e, at);
    SV_LinkEntity(e);
    return e;
  }
  void Frame() { Scr_RunCurrentThreads(); }
  // What the scripts printed since the mark.
  std::string Since(size_t mark) { return Printed().substr(mark); }
  // Counts matches that do not overlap. The word must not be empty, or the search would stay where
  // it is and never end.
  static int Count(const std::string& text, const std::string& word) {
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) n++;
    return n;
  }
  const VehicleDef* keptDef = nullptr;
  VehicleDef def = {};
  GameEntity* ent = nullptr;
  Vehicle* v = nullptr;
};

TEST_F(VehicleMeetingTest, TheDefinitionChoosesWhichHitsReachTheScripts) {
  struct Case {
    const char* name;
    uint32_t mod;
    uint32_t flags;
    uint32_t VehicleDef::*accepts;  // null: the definition accepts nothing
    bool reaches;
  };
  // Rows come in pairs that differ in one thing. The penetrating field admits a bullet only
  // together with flag 2, and direct projectile hits and projectile splash have a field each,
  // neither standing in for the other. The explosive kinds pass even when the definition accepts
  // nothing.
  const Case cases[] = {
      {"pistol bullet", MOD_PISTOL_BULLET, 0, nullptr, false},
      {"rifle bullet", MOD_RIFLE_BULLET, 0, nullptr, false},
      {"bullets taken", MOD_RIFLE_BULLET, 0, &VehicleDef::bulletDamage, true},
      {"penetrating taken", MOD_PISTOL_BULLET, 2, &VehicleDef::penetratingBulletDamage, true},
      {"penetrating flag off", MOD_PISTOL_BULLET, 0, &VehicleDef::penetratingBulletDamage, false},
      {"explosive bullet", MOD_EXPLOSIVE_BULLET, 0, nullptr, true},
      {"explosive", MOD_EXPLOSIVE, 0, nullptr, true},
      {"grenade", MOD_GRENADE, 0, nullptr, false},
      {"grenade taken", MOD_GRENADE, 0, &VehicleDef::grenadeDamage, true},
      {"grenade splash taken", MOD_GRENADE_SPLASH, 0, &VehicleDef::grenadeDamage, true},
      {"projectile", MOD_PROJECTILE, 0, &VehicleDef::projectileSplashDamage, false},
      {"projectile taken", MOD_PROJECTILE, 0, &VehicleDef::projectileDamage, true},
      {"projectile splash", MOD_PROJECTILE_SPLASH, 0, &VehicleDef::projectileDamage, false},
      {"projectile splash taken", MOD_PROJECTILE_SPLASH, 0, &VehicleDef::projectileSplashDamage, true},
      {"unknown", MOD_UNKNOWN, 0, &VehicleDef::bulletDamage, false},
      {"melee", MOD_MELEE, 0, &VehicleDef::bulletDamage, false},
      {"crush", MOD_CRUSH, 0, &VehicleDef::bulletDamage, false},
      {"impact", MOD_IMPACT, 0, &VehicleDef::bulletDamage, false},
      {"energy", MOD_ENERGY, 0, &VehicleDef::bulletDamage, false},
      {"past the names", 40, 0, &VehicleDef::bulletDamage, false},
  };
  Start();
  GScr_SetGameTypeCallback(GSCR_CB_VEHICLE_DAMAGE, handles.at("vehicle"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VehicleDef blank = {};
    // The table already points at def, so blanking it in place drops the field the previous case
    // switched on.
    def = blank;
    // Sets the one field that the case names through its member pointer.
    if (c.accepts) def.*c.accepts = 1;
    const size_t mark = Printed().size();
    G_DamageEntity(ent, nullptr, nullptr, nullptr, nullptr, 30, c.flags, c.mod, 0, false, HITLOC_NONE, 0, 0, 0);
    Frame();
    EXPECT_EQ(Since(mark).find("30 ") != std::string::npos, c.reaches) << Since(mark);
    // The callback merely reports the hit; health goes down when a script calls the finishing
    // method, which a later test covers.
    EXPECT_EQ(ent->health, 1000) << "the scripts decide";
  }
}

TEST_F(VehicleMeetingTest, TheCallbackGetsItsTwelveValuesInOrder) {
  Start();
  GScr_SetGameTypeCallback(GSCR_CB_VEHICLE_DAMAGE, handles.at("vehicle"));
  def.bulletDamage = 1;
  // The direction has length 4, so the (0, 0, -1) expected below shows that it is made a unit
  // vector.
  const float point[3] = {1, 2, 3}, dir[3] = {0, 0, -4};
  const uint32_t part = SL_GetString("tag_turret", 0);
  // Damage 0 goes in and 1 is expected. The model index 7 and the part name stand before the time
  // offset 9 in this call, while the script receives 9 first.
  G_DamageEntity(ent, nullptr, nullptr, dir, point, 0, 2, MOD_RIFLE_BULLET, 0, false, HITLOC_HEAD, 7, part, 9);
  Frame();
  // Damage at least 1, the unit direction after the point, then the location, the time offset,
  // the model index and the part name.
  EXPECT_NE(Printed().find(" 1 2 MOD_RIFLE_BULLET\n"), std::string::npos) << Printed();
  EXPECT_NE(Printed().find("(1, 2, 3) (0, 0, -1) head 9\n7 tag_turret\n"), std::string::npos) << Printed();
  // Without a point or a direction both vectors are zero.
  const size_t mark = Printed().size();
  // Goes to the callback directly, past the damage function; part name 0 arrives as an empty
  // string, hence the line that ends in a 0 and a space.
  VEH_DamageCallback(ent, nullptr, nullptr, nullptr, nullptr, 5, 0, MOD_EXPLOSIVE, 0, false, HITLOC_NONE, 0, 0, 0);
  Frame();
  EXPECT_NE(Since(mark).find("(0, 0, 0) (0, 0, 0) none 0\n0 \n"), std::string::npos) << Since(mark);
}

TEST_F(VehicleMeetingTest, RunningOverHurtsByHowSquareAndHowFast) {
  struct Case {
    const char* name;
    float x, y;      // where the player stands
    float speed;     // of the vehicle; full damage speed 400
    uint32_t moveFlags;
    uint16_t ground;
    float step;      // how far the vehicle moved this frame
    int damage;      // 0: no hit
  };
  // Dot 0.9 from where the vehicle stands after its step.
  const float c45 = 5 + 1000.0f * std::cos(0.45f), s45 = 1000.0f * std::sin(0.45f);
  // Damage is 50 scaled by speed over 400, capped at 1, and by how squarely the player is met.
  // Half speed gives 25; speed 4 gives 0.5, which truncates to no hit. The prone player stands
  // where the one at the side is spared, and is crushed even at speed 1.
  const Case cases[] = {
      {"head on at full speed", 100, 0, 400, 0, ENTITYNUM_WORLD, 5, 50},
      {"head on past full speed", 100, 0, 900, 0, ENTITYNUM_WORLD, 5, 50},
      {"head on at half speed", 100, 0, 200, 0, ENTITYNUM_WORLD, 5, 25},
      {"dot 0.9 at full speed", c45, s45, 400, 0, ENTITYNUM_WORLD, 5, 25},
      {"from the side", 60, 80, 400, 0, ENTITYNUM_WORLD, 5, 0},
      {"behind", -100, 0, 400, 0, ENTITYNUM_WORLD, 5, 0},
      {"prone", 60, 80, 1, PMF_PRONE, ENTITYNUM_WORLD, 5, VEH_CRUSH_DAMAGE},
      {"in the air", 100, 0, 400, 0, ENTITYNUM_NONE, 5, 0},
      {"standing on it", 100, 0, 400, 0, 0, 5, 0},
      {"the vehicle did not move", 100, 0, 400, 0, ENTITYNUM_WORLD, 0, 0},
      {"a graze: truncated below 1", 100, 0, 4, 0, ENTITYNUM_WORLD, 5, 0},
  };
  Start();
  GScr_SetGameTypeCallback(GSCR_CB_PLAYER_DAMAGE, handles.at("player"));
  def.touchDamage = 50;
  def.touchDamageFullSpeed = 400;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameEntity* p = Player(3, c.x, c.y);
    p->client->ps.moveFlags = c.moveFlags;
    // A ground of 0 in the table stands for the vehicle itself, whose entity number is known only
    // once Start() has run.
    p->groundEntityNum = c.ground == 0 ? ent->s.number : c.ground;
    p->client->ps.groundEntityNum = static_cast<int16_t>(p->groundEntityNum);
    Moving(c.step, c.speed);
    const size_t mark = Printed().size();
    VEH_Touch(ent, p, 1);
    Frame();
    // The text searched for is the damage, the flags 0 and the means. Cases without a hit look for
    // the means alone, so that a hit of any size would fail them.
    const std::string hit = " " + std::to_string(c.damage) + " 0 MOD_CRUSH";
    if (c.damage) {
      EXPECT_NE(Since(mark).find(hit), std::string::npos) << Since(mark);
    } else {
      EXPECT_EQ(Since(mark).find("MOD_CRUSH"), std::string::npos) << Since(mark);
    }
  }
  // A script mover in the way is crushed whatever the angle; nothing happens without touch damage.
  const float at[3] = {0, 100, 0};
  GameEntity* mover = Box(ET_SCRIPTMOVER, at, {{0, 0, 0}, {8, 8, 8}}, 1);
  mover->takeDamage = 1;
  mover->health = 100;
  Moving(5, 400);
  // The harmless touch has to come first, as the second one kills the mover.
  def.touchDamage = 0;
  VEH_Touch(ent, mover, 1);
  EXPECT_EQ(mover->health, 100);
  def.touchDamage = 50;
  VEH_Touch(ent, mover, 1);
  // 50 points would leave the mover at 50; ending at the floor shows that it took crush damage
  // instead of the touch damage.
  EXPECT_EQ(mover->health, G_HEALTH_FLOOR);
}

TEST_F(VehicleMeetingTest, WhatStandsOnTheVehicleRidesAndWhatCannotGetOutIsCrushed) {
  struct Case {
    const char* name;
    float wallTop;  // of a wall just ahead of the crate; 0 no wall
    bool crushed;
    float riseAtLeast;
  };
  // Climbing goes in steps of 18. A wall 40 above the crate's base takes three of them, since two
  // reach only 36 and three reach 54. Ten steps make 180, far below a wall of 1000.
  const Case cases[] = {
      {"a free crate rides along", 0, false, 0},
      {"a low wall: it climbs over", 40, false, 18 * 3},
      {"a wall ten steps high", 1000, true, 0},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float at[3] = {0, 0, 300};
    // The crate's box starts at its origin and reaches 8 to either side, so its front is at x = 8.
    // At height 300 it is halfway up the vehicle's box.
    GameEntity* crate = Box(ET_SCRIPTMOVER, at, {{0, 0, 8}, {8, 8, 8}}, 0);
    crate->takeDamage = 1;
    crate->health = 100;
    crate->groundEntityNum = ent->s.number;
    GameEntity* wall = nullptr;
    if (c.wallTop > 0) {
      // The wall is 20 thick around 18.5 and so begins at 8.5, half a unit ahead of the crate: the
      // push by 10 cannot miss it.
      const float wat[3] = {18.5f, 0, 0};
      // For a top of 40 the half height is 170, and the wall fills 0 to 340.
      const float h = (300 + c.wallTop) / 2;  // from the floor to wallTop above the crate's base
      wall = Box(ET_GENERAL, wat, {{0, 0, h}, {10, 100, h}}, 1);
    }
    Moving(10, 200);
    const float none[3] = {0, 0, 0};
    // The vehicle started the frame at 0, so its origin doubles as the displacement (10, 0, 0);
    // the zero vector means no turn.
    VEH_PushEntity(ent, crate, v->origin, none);
    if (c.crushed) {
      EXPECT_LT(crate->health, 1);
      // A climb that fails must leave no trace: the crate is back at the height it started from.
      EXPECT_FLOAT_EQ(crate->currentOrigin[2], 300);
    } else {
      EXPECT_EQ(crate->health, 100);
      EXPECT_GE(crate->currentOrigin[2] - 300, c.riseAtLeast);
      if (!wall) {
        EXPECT_FLOAT_EQ(crate->currentOrigin[0], 10);
      }
    }
    // Both boxes go before the next case, which would otherwise find this wall in its way.
    if (wall) G_ReleaseEntity(wall);
    G_ReleaseEntity(crate);
  }
  // A player standing on it is handed to the mover push of the frame.
  GameEntity* rider = Player(2, 0, 0);
  // The rider's ground is written in the player state as well as in the entity.
  rider->client->ps.groundEntityNum = static_cast<int16_t>(ent->s.number);
  rider->groundEntityNum = ent->s.number;
  Moving(10, 200);
  // Emptying the list first makes sure that the push found below comes from this call.
  G_ClearMoverPushes();
  VEH_TouchEntities(v);
  const PendingMoverPush* push = G_GetPendingMoverPush(rider->s.number);
  ASSERT_NE(push, nullptr);
  EXPECT_EQ(push->moverNum, ent->s.number);
  EXPECT_FLOAT_EQ(push->displacement[0], 10);
}

TEST_F(VehicleMeetingTest, MissilesAreShotDownOnlyFromAfarAndOneAnInterval) {
  Start();
  def.interceptEnabled = 1;
  def.interceptRadius = 100;
  def.interceptRange = 500;
  // The interval is in seconds while level time is in milliseconds, hence the 2000 expected
  // further down.
  def.interceptInterval = 2;
  v->interceptsLeft = 3;
  v->nextInterceptTime = 0;
  // Makes a missile at x = 150 whose launch point is fromX away from the vehicle at the origin.
  // Each one gets its own listener, so an explosion of the wrong one would show up in the text.
  auto missile = [&](float fromX) {
    GameEntity* m = G_Spawn();
    m->s.eType = ET_MISSILE;
    const float at[3] = {150, 0, 0};
    G_SetEntityOrigin(m, at);
    Vec3_Set(G_GetMissileState(m)->launchOrigin, fromX, 0, 0);
    Listen("explode", m);
    return m;
  };
  // The step runs straight at the vehicle and crosses the radius of 100 at x = 100, where the
  // explosion is expected.
  const float prev[3] = {150, 0, 0}, next[3] = {50, 0, 0};
  // Fired from within the range: it flies on.
  GameEntity* close = missile(400);
  // Launched at 400, inside the range of 500, it is spared although its step enters the radius.
  EXPECT_FALSE(VEH_InterceptMissile(close, prev, next));
  // Two from afar in one step: the first is shot down where it enters the radius.
  GameEntity* first = missile(2000);
  GameEntity* second = missile(2000);
  const size_t mark = Printed().size();
  EXPECT_TRUE(VEH_InterceptMissile(first, prev, next));
  // The first interception has just moved the next allowed time 2 seconds ahead, so the same step
  // now gets through.
  EXPECT_FALSE(VEH_InterceptMissile(second, prev, next));
  EXPECT_EQ(v->interceptsLeft, 2);
  EXPECT_EQ(v->nextInterceptTime, G_GetLevel()->time + 2000);
  Frame();
  EXPECT_EQ(Since(mark), "(100, 0, 0)\n") << "one explosion, where the step enters the radius";
  // Outside the radius it is left alone even when the interval has run.
  v->nextInterceptTime = 0;
  // This step ends 158 away and passes the vehicle at about 125 at its closest, so it never comes
  // within 100.
  const float wide[3] = {50, 150, 0};
  EXPECT_FALSE(VEH_InterceptMissile(second, prev, wide));
  // None left: none shot down.
  v->interceptsLeft = 0;
  // The interval is still open from the reset above, so it is the count of 0 that refuses here.
  EXPECT_FALSE(VEH_InterceptMissile(second, prev, next));
}

TEST_F(VehicleMeetingTest, TheScriptsFinishTheDamageWithHealthNotifiesAndTheFloor) {
  using gsc_test::Arg;
  using gsc_test::E;
  using gsc_test::I;
  using gsc_test::S;
  using gsc_test::U;
  Start();
  Listen("damage", ent);
  Listen("death", ent);
  constexpr uint32_t FINISH = 0x827e;
  // Builds the twelve values in the order the damage callback receives them; index is the model
  // index. A null weapon is passed as undefined, which is not the same case as an empty name.
  auto hit = [](int damage, const char* weapon, int index) {
    return std::vector<Arg>{U(), U(), I(damage), I(0), S("MOD_EXPLOSIVE"), weapon ? S(weapon) : U(), U(), U(), S("none"),
                            I(0), I(index), S("")};
  };
  struct Case {
    const char* name;
    int damage;
    const char* weapon;
    int index;
    bool raised;
    int health;        // after
    const char* said;  // what the "damage" notify prints first, "" no notify
  };
  // Health carries over from row to row: 1000, 970, 950, then the floor, so the order matters.
  // With damage 0 neither the unknown weapon nor the index -1 raises an error, which shows that
  // the method returns before reading them. The killing hit still reports its full 5000.
  const Case cases[] = {
      {"no damage reads nothing", 0, "no_such_weapon", -1, false, 1000, ""},
      {"an unknown weapon", 30, "no_such_weapon", 0, true, 1000, ""},
      {"a negative index", 30, "", -1, true, 1000, ""},
      {"taken", 30, "none", 0, false, 970, "30 "},
      {"no weapon, as the damage callback hands it on", 20, nullptr, 0, false, 950, "20 "},
      {"killed: the floor", 5000, "", 0, false, G_HEALTH_FLOOR, "5000 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t mark = Printed().size();
    EXPECT_EQ(Call(FINISH, ent->s.number, hit(c.damage, c.weapon, c.index)).raised, c.raised);
    Frame();
    EXPECT_EQ(ent->health, c.health);
    const std::string said = Since(mark);
    if (c.said[0]) {
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
    } else {
      // A refused or empty hit must print nothing at all, neither a damage nor a death notify.
      EXPECT_EQ(said, "");
    }
  }
  EXPECT_NE(Printed().find("MOD_EXPLOSIVE \n"), std::string::npos) << "death: attacker, means, no weapon\n"
                                                                    << Printed();
}

class VehicleTurretTest : public VehicleMeetingTest {
 protected:
  void SetUp() override {
    VehicleMeetingTest::SetUp();
    Start();
    G_GetLevel()->initializing = 1;
    G_SetModel(ent, "turret_model");
    G_GetLevel()->initializing = 0;
    // The model has to be on the entity and updated before VEH_ResolveTags looks for the turret's
    // tags in it.
    G_UpdateEntityModel(ent);
    VEH_ResolveTags(v);
    def.turretRotateRate = 90;  // 4.5 degrees a step
    // Arcs of 180 to both sides leave the yaw free; tests about limits narrow them.
    def.turretYawLeft = def.turretYawRight = 180;
    def.turretPitchUp = def.turretPitchDown = 60;
    ent->health = 100;
    // Marks a target as set, so a test can write turretTargetPos itself without going through the
    // script method.
    v->turretTargetActive = 1;
  }
  // Steps the aim n times; the words the turret's notifies printed at each step.
  std::vector<std::string> Steps(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; i++) {
      const size_t mark = Printed().size();
      // The frame has to run after every step, or the notifies of several steps would end up in
      // one entry.
      VEH_UpdateTurretAim(v);
      Frame();
      out.push_back(Since(mark));
    }
    return out;
  }
  // The turret's angles live as floats in words of the entity state, so they are read from the
  // entity and not from the vehicle record.
  float Yaw() const { return VEH_GetFloatWord(ent, VEH_ES_TURRET_YAW); }
  float Pitch() const { return VEH_GetFloatWord(ent, VEH_ES_TURRET_PITCH); }
};

TEST_F(VehicleTurretTest, TheTurretReportsItStoppedOnceWhenNoAxisIsTurning) {
  ASSERT_GE(v->tagBarrel, 0);
  for (const char* f : {"stopped", "ontarget", "yawclamp", "pitchclamp"}) Listen(f, ent);
  float barrel[3];
  G_GetEntityBoneOrigin(ent, v->tagBarrel, barrel);
  // The target is as high as the barrel, so the pitch stays 0 and yaw alone decides when the
  // turret stops.
  Vec3_Set(v->turretTargetPos, barrel[0], barrel[1] + 1000, barrel[2]);  // 90 degrees round
  const std::vector<std::string> steps = Steps(30);
  // 90 / 4.5 = 20 steps of turning; the 21st finds it within 2 degrees before its turn.
  for (int i = 0; i < 30; i++) {
    SCOPED_TRACE(i + 1);
    // Index 20 is the 21st step. The stop is reported once, while being on target is repeated at
    // every step that finds it so.
    EXPECT_EQ(Count(steps[i], "stopped"), i == 20 ? 1 : 0) << steps[i];
    EXPECT_EQ(Count(steps[i], "ontarget"), i >= 20 ? 1 : 0) << steps[i];
    // The word matches yawclamp and pitchclamp alike, so one count covers both limits.
    EXPECT_EQ(Count(steps[i], "clamp"), 0);
  }
  EXPECT_NEAR(Yaw(), 90, 1e-3);
  EXPECT_EQ(v->turretRotating, 0);
}

TEST_F(VehicleTurretTest, ATargetOutsideTheArcsHoldsTheTurretAtItsLimitAndSaysSoEachStep) {
  struct Case {
    const char* name;
    float dy, dz;  // target from the barrel, at 1000 ahead
    const char* word;
    int firstClamped;  // 1-based step
    float yaw, pitch;
  };
  // Yaw 45 (4.5 a step) past a 20 degree arc: clamped from step 5. Pitch 45 down past 20.
  const Case cases[] = {
      {"yaw past the right", 1000, 0, "yawclamp", 5, 20, 0},
      {"pitch past the bottom", 0, -1000, "pitchclamp", 5, 0, 20},
  };
  for (const char* f : {"stopped", "yawclamp", "pitchclamp"}) Listen(f, ent);
  // Four steps reach 18 degrees; the fifth would reach 22.5 and is held at 20, on either axis.
  def.turretYawLeft = def.turretYawRight = 20;
  def.turretPitchUp = def.turretPitchDown = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a turret at rest and facing ahead; without this the pitch case would
    // begin with the yaw still at 20.
    VEH_SetFloatWord(ent, VEH_ES_TURRET_YAW, 0);
    VEH_SetFloatWord(ent, VEH_ES_TURRET_PITCH, 0);
    v->turretRotating = 0;
    float barrel[3];
    G_GetEntityBoneOrigin(ent, v->tagBarrel, barrel);
    Vec3_Set(v->turretTargetPos, barrel[0] + 1000, barrel[1] + c.dy, barrel[2] + c.dz);
    const std::vector<std::string> steps = Steps(15);
    for (int i = 0; i < 15; i++) {
      SCOPED_TRACE(i + 1);
      EXPECT_EQ(Count(steps[i], c.word), i + 1 >= c.firstClamped ? 1 : 0) << steps[i];
      // Held at the limit counts as no longer turning: said once, when it gets there.
      EXPECT_EQ(Count(steps[i], "stopped"), i + 1 == c.firstClamped ? 1 : 0) << steps[i];
    }
    // The size of the angle is compared, not its sign; the aim check test covers left and right.
    EXPECT_NEAR(std::fabs(Yaw()), c.yaw, 1e-3);
    EXPECT_NEAR(std::fabs(Pitch()), c.pitch, 1e-3);
  }
}

}  // namespace

namespace {

using gsc_test::Arg;
using gsc_test::E;
using gsc_test::F;
using gsc_test::I;
using gsc_test::S;
using gsc_test::V;

constexpr uint32_t TARGET_VEC = 0x825d, TARGET_ENT = 0x825e, CLEAR_TARGET = 0x825f, CAN_SEE = 0x8260,
                   WHEEL_SURFACE = 0x8252, WHEEL_TOUCHES = 0x83c3, TYPE12_SWAY = 0x8441, TYPE14_SWAY = 0x8452,
                   TYPE15_SETTING = 0x84cc, TYPE2_OVERRIDE = 0x83ba;

TEST_F(VehicleTurretTest, TheAimCheckAnswersByTheArcsAndTheSightLine) {
  // All four arcs are 30 degrees, so cases at 20 fall inside and cases at 40 outside.
  def.turretYawLeft = def.turretYawRight = def.turretPitchUp = def.turretPitchDown = 30;
  float b[3];
  G_GetEntityBoneOrigin(ent, v->tagBarrel, b);
  const float rad = 3.14159265f / 180.0f;
  struct Case {
    const char* name;
    float yaw, pitch;  // degrees from the barrel, 1000 away; +yaw to the left, +pitch down
    bool trace;
    bool wall;
    int seen;
  };
  const Case cases[] = {
      {"straight ahead", 0, 0, false, false, 1},   {"20 to the left", 20, 0, false, false, 1},
      {"40 to the left", 40, 0, false, false, 0},  {"40 to the right", -40, 0, false, false, 0},
      {"20 down", 0, 20, false, false, 1},         {"40 down", 0, 40, false, false, 0},
      {"ahead, traced", 0, 0, true, false, 1},     {"ahead behind a wall, traced", 0, 0, true, true, 0},
      {"behind a wall, not traced", 0, 0, false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameEntity* wall = nullptr;
    if (c.wall) {
      // The wall stands halfway to the point and is centred on the barrel's height, so it cuts the
      // line straight ahead.
      const float at[3] = {b[0] + 500, b[1], b[2]};
      wall = Box(ET_GENERAL, at, {{0, 0, 0}, {10, 100, 100}}, 1);
    }
    // Turns the angles into a point 1000 away: left is +y and down is -z. The formula counts on a
    // case turning about one axis at most, as the table's cases do.
    const float p[3] = {b[0] + 1000 * std::cos(c.yaw * rad) * std::cos(c.pitch * rad),
                        b[1] + 1000 * std::sin(c.yaw * rad), b[2] - 1000 * std::sin(c.pitch * rad)};
    std::vector<Arg> args = {V(p[0], p[1], p[2])};
    // The trace is an optional second argument; without it the arcs alone decide, so a wall in
    // between does not matter.
    if (c.trace) args.push_back(I(1));
    EXPECT_EQ(Call(CAN_SEE, ent->s.number, args).Int(), c.seen);
    if (wall) G_ReleaseEntity(wall);
  }
}

TEST_F(VehicleTurretTest, AScriptsTargetTurnsTheTurretUntilItIsOnTarget) {
  Listen("ontarget", ent);
  float b[3];
  G_GetEntityBoneOrigin(ent, v->tagBarrel, b);
  // SetUp switches the target on. It is cleared here so that the check after the refused calls
  // proves they set nothing.
  v->turretTargetActive = 0;
  // Refused while a player drives it, or once it is dead.
  v->driveState = VEH_DRIVE_PLAYER;
  EXPECT_TRUE(Call(TARGET_VEC, ent->s.number, {V(b[0], b[1] + 1000, b[2])}).raised);
  v->driveState = VEH_DRIVE_NONE;
  ent->health = 0;
  EXPECT_TRUE(Call(TARGET_VEC, ent->s.number, {V(b[0], b[1] + 1000, b[2])}).raised);
  ent->health = 100;
  EXPECT_EQ(v->turretTargetActive, 0u);
  EXPECT_FALSE(Call(TARGET_VEC, ent->s.number, {V(b[0], b[1] + 1000, b[2])}).raised);
  // 90 degrees take 20 steps, so the last of 25 has long been on target.
  const std::vector<std::string> steps = Steps(25);
  EXPECT_NEAR(Yaw(), 90, 1e-3);
  EXPECT_EQ(Count(steps[24], "ontarget"), 1);
  // An entity target with an offset: the turret turns to the offset point and the entity is
  // marked as aimed at; clearing stops the aim.
  const float at[3] = {b[0] + 1000, b[1], b[2]};
  GameEntity* crate = Box(ET_SCRIPTMOVER, at, {{0, 0, 0}, {8, 8, 8}}, 1);
  // The crate is 1000 ahead and the offset 1000 to the right, so the turret should settle at -45
  // degrees, not at 0 where the crate itself is.
  EXPECT_FALSE(Call(TARGET_ENT, ent->s.number, {E(crate), V(0, -1000, 0)}).raised);
  EXPECT_NE(crate->flags & VEH_TARGETED_ENTITY_FLAG, 0u);
  // The turn takes 30 steps; the 31st finds the turret already there.
  Steps(31);  // 135 degrees back at 4.5 a step
  EXPECT_NEAR(Yaw(), -45, 1e-3);
  EXPECT_FALSE(Call(CLEAR_TARGET, ent->s.number).raised);
  EXPECT_EQ(v->turretTargetActive, 0u);
  Steps(3);
  EXPECT_NEAR(Yaw(), -45, 1e-3) << "no target, no turning";
}

TEST_F(VehicleMeetingTest, TuningBlocksAndWheelsBelongToTheirTypes) {
  Start();
  struct Case {
    const char* name;
    uint32_t type;
    uint32_t id;
    std::vector<Arg> args;
    bool raised;
  };
  // A tuning method raises an error on a vehicle of another type, and also on a value outside its
  // range. Wheel names depend on the type too: the boat has middle wheels, type 0 does not, and
  // the helicopter has no wheel to ask about.
  const Case cases[] = {
      {"type 12 sway at once", VEH_TYPE_WAVE_12, TYPE12_SWAY, {F(2)}, false},
      {"type 12 sway on another type", VEH_TYPE_WAVE_14, TYPE12_SWAY, {F(2)}, true},
      {"type 14 sway on type 14", VEH_TYPE_WAVE_14, TYPE14_SWAY, {F(2)}, false},
      {"sway past 10", VEH_TYPE_WAVE_12, TYPE12_SWAY, {F(11)}, true},
      {"sway over a negative time", VEH_TYPE_WAVE_12, TYPE12_SWAY, {F(2), F(-1)}, true},
      {"type 15 setting 0", VEH_TYPE_WAVE_15, TYPE15_SETTING, {F(0)}, true},
      {"type 2 override past 1", VEH_TYPE_PATH_ONLY, TYPE2_OVERRIDE, {F(1.5f)}, true},
      {"type 2 override on type 0", VEH_TYPE_GROUND, TYPE2_OVERRIDE, {F(0.5f)}, true},
      {"a middle wheel of type 0", VEH_TYPE_GROUND, WHEEL_SURFACE, {S("middle_left")}, true},
      {"a wheel of a helicopter", VEH_TYPE_HELICOPTER, WHEEL_SURFACE, {S("front_left")}, true},
      {"no such wheel", VEH_TYPE_BOAT, WHEEL_SURFACE, {S("spare")}, true},
      {"a middle wheel of a boat", VEH_TYPE_BOAT, WHEEL_SURFACE, {S("middle_left")}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The type is changed in the definition the vehicle already uses, so the next call sees it
    // without a new spawn.
    def.type = c.type;
    EXPECT_EQ(Call(c.id, ent->s.number, c.args).raised, c.raised);
  }
  // The sway goes at once without a time, else at the rate that gets there in the time.
  def.type = VEH_TYPE_WAVE_12;
  // The table has left a sway of 2 behind; setting 1 at once gives the timed change below a known
  // start.
  Call(TYPE12_SWAY, ent->s.number, {F(1)});
  EXPECT_FLOAT_EQ(v->type12Block.swayScale, 1);
  Call(TYPE12_SWAY, ent->s.number, {F(2), F(2)});
  EXPECT_FLOAT_EQ(v->type12Block.swayScale, 1);
  EXPECT_FLOAT_EQ(v->type12Block.swayTarget, 2);
  // From 1 to 2 in 2 seconds is (2 - 1) / 2 = 0.5 a second. The scale itself is still 1, as no
  // frame has run.
  EXPECT_FLOAT_EQ(v->type12Block.swayRate, 0.5f);
  // The surface under a wheel by its name; a wheel touches only with a physics vehicle.
  def.type = VEH_TYPE_BOAT;
  // Entry 4 belongs to the middle left wheel. The front left one, entry 0, was never set and reads
  // as none.
  v->wheelSurface[4] = 5;
  EXPECT_EQ(Call(WHEEL_SURFACE, ent->s.number, {S("middle_left")}).Text(), Com_GetSurfaceTypeName(5));
  EXPECT_EQ(Call(WHEEL_SURFACE, ent->s.number, {S("front_left")}).Text(), "none");
  v->wheelSuspension[0] = 0.5f;
  // The wheel has suspension travel, yet the answer is 0, because this vehicle has no physics
  // vehicle.
  EXPECT_EQ(Call(WHEEL_TOUCHES, ent->s.number, {S("front_left")}).Int(), 0);
}

// The turret fires a projectile weapon of the test's own: which flash tags its shots leave from
// and which event it adds.
TEST_F(VehicleTurretTest, PairedFlashesTakeTurnsAndASingleShotUsesTheFirst) {
  constexpr uint32_t FIRE = 0x8264;
  // The table is emptied before the test's weapon goes in and again at the end, so the weapon does
  // not stay for later tests.
  BG_ClearWeaponTable();
  static WeaponDef rocket;
  rocket = {};
  rocket.internalName = "q7_test_turret_rocket_mp";
  rocket.weapType = WEAPTYPE_PROJECTILE;
  rocket.fireTime = 200;
  const uint32_t index = BG_SetupWeaponDef(&rocket, nullptr, true);
  ASSERT_GT(index, 0u);
  float at[4];
  for (int i = 0; i < 4; i++) {
    float p[3];
    // The x of a flash tag serves as its mark: a shot's launch x tells which tag it left from.
    // That needs tags 0 and 1 to differ, which is asserted below.
    G_GetEntityBoneOrigin(ent, v->tagFlash[i], p);
    at[i] = p[0];
  }
  ASSERT_NE(at[0], at[1]);
  // Fires once and adds the launch x of every missile that was not there before. Earlier missiles
  // stay in the level, so they are listed first and skipped. Sorting makes the result independent
  // of entity order, so expected lists must be in ascending x.
  auto fire = [&](const std::vector<Arg>& args, std::vector<float>* from) {
    std::vector<int> before;
    for (int i = 0; i < G_GetLevel()->num_entities; i++) {
      if (G_GetEntities()[i].inUse && G_GetEntities()[i].s.eType == ET_MISSILE) before.push_back(i);
    }
    const bool raised = Call(FIRE, ent->s.number, args).raised;
    for (int i = 0; i < G_GetLevel()->num_entities; i++) {
      const GameEntity* e = &G_GetEntities()[i];
      if (!e->inUse || e->s.eType != ET_MISSILE || std::find(before.begin(), before.end(), i) != before.end()) continue;
      from->push_back(G_GetMissileState(e)->launchOrigin[0]);
    }
    std::sort(from->begin(), from->end());
    return raised;
  };
  // The counter points past the newest event, so the last one is at counter - 1, wrapped by the
  // ring's mask.
  auto lastEvent = [&] { return ent->s.events[(ent->s.eventCounter - 1) & BG_EVENT_RING_MASK].event; };
  // No weapon, then a dead vehicle: refused, nothing fired.
  std::vector<float> none;
  EXPECT_TRUE(fire({}, &none));
  // With the weapon in place, the dead vehicle is the one reason left for the second refusal.
  ent->s.weapon = BG_MakeWeaponValue(index, 0, 0, 0);
  ent->health = 0;
  EXPECT_TRUE(fire({}, &none));
  ent->health = 100;
  EXPECT_TRUE(none.empty());
  def.pairedFire = 1;
  struct Shot {
    const char* name;
    std::vector<Arg> args;
    std::vector<float> from;
    uint32_t event;
  };
  // The rows depend on each other, as the turn between the pairs carries over. The single shot
  // comes when tags 0 and 1 are due and passes the turn on, so the next paired shot leaves from 2
  // and 3.
  const Shot shots[] = {
      {"paired: tags 0 and 1", {}, {at[0], at[1]}, EV_FIRE_QUADBARREL_1},
      {"paired again: tags 2 and 3", {}, {at[2], at[3]}, EV_FIRE_QUADBARREL_2},
      {"a single shot: tag 0", {I(1)}, {at[0]}, EV_SV_FIRE_WEAPON},
      {"the single shot turned the flashes too: 2 and 3", {}, {at[2], at[3]}, EV_FIRE_QUADBARREL_2},
  };
  for (const Shot& shot : shots) {
    SCOPED_TRACE(shot.name);
    std::vector<float> from;
    EXPECT_FALSE(fire(shot.args, &from));
    EXPECT_EQ(from, shot.from);
    EXPECT_EQ(lastEvent(), shot.event);
    // The delay is the weapon's fireTime, the same for a single shot as for a pair.
    EXPECT_EQ(v->turretFireDelay, 200);
  }
  // A target given: the projectile the method returns goes for it, at the offset; none given: for
  // no entity.
  GameEntity* target = G_Spawn();
  struct Aimed {
    const char* name;
    std::vector<Arg> args;
    EntityRef target;
    float offsetZ;
  };
  // A missile's target is kept as the entity number plus 1, so 0 can mean none. In the last row
  // the offset comes without an entity and is dropped, leaving 0 instead of 40.
  const Aimed aimed[] = {
      {"at the entity's offset", {I(1), E(target), V(0, 0, 40)}, static_cast<EntityRef>(target->s.number + 1),
       40},
      {"at the entity", {I(1), E(target)}, static_cast<EntityRef>(target->s.number + 1), 0},
      {"no target", {I(1), gsc_test::U(), V(0, 0, 40)}, 0, 0},
  };
  for (const Aimed& a : aimed) {
    SCOPED_TRACE(a.name);
    const gsc_test::Result r = Call(FIRE, ent->s.number, a.args);
    ASSERT_EQ(r.value.type, VAR_POINTER);
    const GameEntity* missile =
        &G_GetEntities()[Scr_GetEntityRefFromObject(r.value.u.pointerValue) & 0xffff];
    EXPECT_EQ(G_GetMissileState(missile)->target, a.target);
    EXPECT_EQ(G_GetMissileState(missile)->targetOffset[2], a.offsetZ);
  }
  // The turret turned after this frame's skeleton was built: only a refreshed pose fires from
  // where the flash tag is now.
  float before[3], now[3];
  // Read before the yaw changes, this is the position the built skeleton still holds.
  G_GetEntityBoneOrigin(ent, v->tagFlash[0], before);
  VEH_SetFloatWord(ent, VEH_ES_TURRET_YAW, 90.0f);
  std::vector<float> stale, fresh;
  EXPECT_FALSE(fire({I(1)}, &stale));
  // The fifth argument asks for a fresh pose; the undefined values in between just hold the places
  // of target and offset and of the argument after them.
  EXPECT_FALSE(fire({I(1), gsc_test::U(), gsc_test::U(), gsc_test::U(), I(1)}, &fresh));
  // Read after the refreshing shot, so it gives the tag's place in the turned pose.
  G_GetEntityBoneOrigin(ent, v->tagFlash[0], now);
  ASSERT_NE(now[0], before[0]) << "the turret's yaw moves the flash tag";
  EXPECT_EQ(stale, std::vector<float>{before[0]});
  EXPECT_EQ(fresh, std::vector<float>{now[0]});
  BG_ClearWeaponTable();
}

}  // namespace
