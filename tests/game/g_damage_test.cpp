// Damage as the scripts see it: a recorder thread prints the values of every "damage" and
// "death" notify and of the game-type callbacks, over a level of plain entities and players.
#include <array>
#include <cstring>
#include <map>
#include <string>

#include "anim/dobj.h"
#include "anim/xmodel_types.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_mantle.h"
#include "bgame/bg_mantle_test_assets.h"
#include "collision/cm_load.h"
#include "collision/sv_world.h"
#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "g_model_fixture.h"
#include "game/g_damage.h"
#include "game/g_entity.h"
#include "game/g_frame.h"
#include "game/g_level.h"
#include "game/g_level_assets.h"
#include "game/g_level_local.h"
#include "game/g_model.h"
#include "game/g_radius.h"
#include "game/g_script_level_fixture.h"
#include "game/g_spectator.h"
#include "game/g_taglink.h"
#include "game/script/gsc_callbacks.h"
#include "physics/phys_world.h"
#include "script/scr_program_support.h"
#include "server/server.h"
#include "server/sv_configstring.h"

namespace {

struct DieRecord {
  int calls = 0;
  int damage = 0;
  uint32_t meansOfDeath = 0;
  float dir[3] = {};
  GameEntity* inflictor = nullptr;
  int pains = 0;
};
DieRecord s_die;
GameEntity* s_freeOnDie = nullptr;

void RecordDie(GameEntity*, GameEntity* inflictor, GameEntity*, int damage, uint32_t mod, WeaponValue, bool,
               const float* dir, uint32_t, int) {
  s_die.calls++;
  s_die.damage = damage;
  s_die.meansOfDeath = mod;
  s_die.inflictor = inflictor;
  std::memcpy(s_die.dir, dir, sizeof(s_die.dir));
  if (s_freeOnDie && s_freeOnDie->inUse) G_ReleaseEntity(s_freeOnDie);
}
void RecordPain(GameEntity*, GameEntity*, int, const float*) { s_die.pains++; }

EntityCallbackSet s_rows[ENTITY_HANDLER_COUNT];

class DamageTest : public ScriptLevelTest {
 protected:
  void SetUp() override {
    ScriptLevelTest::SetUp();
    s_die = {};
    s_freeOnDie = nullptr;
    std::memset(s_rows, 0, sizeof(s_rows));
    s_rows[1].die = RecordDie;
    s_rows[1].pain = RecordPain;
    G_SetEntityHandlers(s_rows);
    for (int c = 0; c < GSCR_CB_COUNT; c++) GScr_SetGameTypeCallback(c, 0);
  }
  void TearDown() override {
    for (int c = 0; c < GSCR_CB_COUNT; c++) GScr_SetGameTypeCallback(c, 0);
    ScriptLevelTest::TearDown();
    G_SetEntityHandlers(nullptr);
  }
  void Start() {
    StartWith(Recorder("damage", "damage", 10) + Recorder("death", "death", 3) + Recorder("flash", "flashbang", 5) +
                  Scr_TestPrintingFunction("player", 10) + Scr_TestPrintingFunction("entity", 12),
              {"damage", "death", "flash", "player", "entity"}, "LOCDMGTABLE\\head\\2");
  }
  // An ordinary entity that takes damage, listened to, at the origin given.
  GameEntity* Target(int health, float x = 0.0f) {
    GameEntity* ent = G_Spawn();
    ent->takeDamage = 1;
    ent->health = health;
    ent->handlerId = 1;
    const float at[3] = {x, 0, 0};
    G_SetEntityOrigin(ent, at);
    Listen("damage", ent);
    Listen("death", ent);
    return ent;
  }
  GameEntity* Player(int num, int team) {
    GameEntity* ent = &G_GetEntities()[num];
    G_InitEntity(ent);
    ent->takeDamage = 1;
    ent->client->connected = 2;
    ent->client->cs.csMember06 = static_cast<uint32_t>(team);
    return ent;
  }
  void Frame() { Scr_RunCurrentThreads(); }
};

TEST_F(DamageTest, OrdinaryEntitiesLoseHealthGetDamageAndDie) {
  Start();
  GameEntity* crate = Target(30);
  GameEntity* attacker = G_Spawn();
  const float dir[3] = {0, 3, 4};
  const float point[3] = {1, 2, 3};
  // No damage still takes 1.
  G_DamageEntity(crate, nullptr, attacker, dir, point, 0, DFLAGS_RADIUS, MOD_GRENADE_SPLASH, 0, false, 0, 0, 0, 0);
  Frame();
  EXPECT_EQ(crate->health, 29);
  EXPECT_EQ(s_die.pains, 1);
  EXPECT_NE(Printed().find("1 "), std::string::npos);
  EXPECT_NE(Printed().find("(0, 3, 4) (1, 2, 3) MOD_GRENADE_SPLASH"), std::string::npos) << Printed();
  EXPECT_NE(Printed().find("  1 \n"), std::string::npos) << Printed();  // model, tag, part empty; flags 1
  // Driven far below zero: the floor, the death notify and the die handler with a unit direction.
  G_DamageEntity(crate, nullptr, attacker, dir, point, 5000, 0, 19, 0, false, 0, 0, 0, 7);
  Frame();
  EXPECT_EQ(crate->health, G_HEALTH_FLOOR);
  EXPECT_NE(Printed().find("badMOD"), std::string::npos) << Printed();
  EXPECT_EQ(s_die.calls, 1);
  EXPECT_EQ(s_die.damage, 5000);
  EXPECT_FLOAT_EQ(s_die.dir[1], 0.6f);
  EXPECT_FLOAT_EQ(s_die.dir[2], 0.8f);
  // A missing inflictor is the world.
  EXPECT_EQ(s_die.inflictor, &G_GetEntities()[ENTITYNUM_WORLD]);
}

TEST_F(DamageTest, DamageNearTheIntLimitOnANegativeHealthKeepsItNegative) {
  Start();
  GameEntity* wreck = Target(1);
  wreck->health = -999;
  G_DamageGenericEntity(wreck, nullptr, nullptr, nullptr, nullptr, INT32_MAX, 0, 0, 0, false, 0, 0, 0, 0);
  EXPECT_LT(wreck->health, 0);
  GameEntity* tough = Target(-999);
  tough->flags |= FL_DEMI_GODMODE;
  G_DamageEntity(tough, nullptr, nullptr, nullptr, nullptr, INT32_MAX, 0, 0, 0, false, 0, 0, 0, 0);
  EXPECT_EQ(tough->health, 1);
}

TEST_F(DamageTest, CannotDieKeepsOneAndGodModeOrNoTakeDamageKeepsAll) {
  Start();
  GameEntity* tough = Target(1);
  tough->flags |= FL_DEMI_GODMODE;
  G_DamageEntity(tough, nullptr, nullptr, nullptr, nullptr, 50, 0, MOD_RIFLE_BULLET, 0, false, 0, 0, 0, 0);
  Frame();
  EXPECT_EQ(tough->health, 1);
  EXPECT_EQ(s_die.calls, 0);
  // "damage" with a take of 0, a zero direction and point.
  EXPECT_EQ(Printed().rfind("0 ", 0), 0u) << Printed();
  EXPECT_NE(Printed().find("(0, 0, 0) (0, 0, 0) MOD_RIFLE_BULLET"), std::string::npos) << Printed();

  const std::string before = Printed();
  GameEntity* god = Target(10);
  god->flags |= FL_GODMODE;
  G_DamageEntity(god, nullptr, nullptr, nullptr, nullptr, 5, 0, 0, 0, false, 0, 0, 0, 0);
  GameEntity* carried = Target(10);
  GameEntity* parent = G_Spawn();
  parent->flags |= FL_GODMODE;
  ASSERT_TRUE(G_LinkEntityToTag(carried, parent, 0));
  G_DamageEntity(carried, nullptr, nullptr, nullptr, nullptr, 5, 0, 0, 0, false, 0, 0, 0, 0);
  G_EntityUnlink(carried);
  GameEntity* inert = Target(10);
  inert->takeDamage = 0;
  G_DamageEntity(inert, nullptr, nullptr, nullptr, nullptr, 5, 0, 0, 0, false, 0, 0, 0, 0);
  GameEntity* shielded = Target(10);
  G_DamageEntity(shielded, nullptr, nullptr, nullptr, nullptr, 5, 0, 0, 0, false, HITLOC_SHIELD, 0, 0, 0);
  Frame();
  EXPECT_EQ(god->health + carried->health + inert->health + shielded->health, 40);
  EXPECT_EQ(Printed(), before);
}

TEST_F(DamageTest, PlayersGoToTheScriptsScaledByLocationEvenInGodMode) {
  Start();
  GScr_SetGameTypeCallback(GSCR_CB_PLAYER_DAMAGE, handles.at("player"));
  GameEntity* victim = Player(3, 1);
  victim->flags |= FL_GODMODE;
  GameEntity* shooter = Player(4, 2);
  const float point[3] = {5, 0, 0};
  G_DamageEntity(victim, shooter, shooter, nullptr, point, 10, 2, MOD_RIFLE_BULLET, 0, false, HITLOC_HEAD, 0, 0, 50);
  Frame();
  // Head doubles; a missing direction is undefined; the hit-location name and time offset last.
  EXPECT_NE(Printed().find("20 2 MOD_RIFLE_BULLET"), std::string::npos) << Printed();
  EXPECT_NE(Printed().find("(5, 0, 0)  head 50"), std::string::npos) << Printed();
  const std::string once = Printed();
  // Melee is never scaled.
  G_DamageEntity(victim, shooter, shooter, nullptr, point, 10, 0, MOD_MELEE, 0, false, HITLOC_HEAD, 0, 0, 0);
  Frame();
  EXPECT_NE(Printed().find("10 0 MOD_MELEE", once.size()), std::string::npos) << Printed();
  const std::string twice = Printed();
  // Refused: no damage, a shield hit, a dead player, a client not yet connected.
  G_DamageEntity(victim, shooter, shooter, nullptr, point, 0, 0, MOD_RIFLE_BULLET, 0, false, 0, 0, 0, 0);
  G_DamageEntity(victim, shooter, shooter, nullptr, point, 10, 0, MOD_RIFLE_BULLET, 0, false, HITLOC_SHIELD, 0, 0, 0);
  victim->client->ps.pm_type = 7;
  G_DamageEntity(victim, shooter, shooter, nullptr, point, 10, 0, MOD_RIFLE_BULLET, 0, false, 0, 0, 0, 0);
  victim->client->ps.pm_type = 0;
  victim->client->connected = 1;
  G_DamageEntity(victim, shooter, shooter, nullptr, point, 10, 0, MOD_RIFLE_BULLET, 0, false, 0, 0, 0, 0);
  Frame();
  EXPECT_EQ(Printed(), twice);
  // Around a shield: no multiplier, location "shield".
  victim->client->connected = 2;
  G_DamageBehindShield(victim, shooter, shooter, nullptr, point, 10, 0x85, MOD_GRENADE_SPLASH, 0, false, 0);
  Frame();
  EXPECT_NE(Printed().find("10 133 MOD_GRENADE_SPLASH", twice.size()), std::string::npos) << Printed();
  EXPECT_NE(Printed().find("shield 0", twice.size()), std::string::npos) << Printed();
}

TEST_F(DamageTest, ScriptHandledEntitiesGetTheEntityDamageCallbackOnly) {
  Start();
  GScr_SetGameTypeCallback(GSCR_CB_ENTITY_DAMAGE, handles.at("entity"));
  GameEntity* door = Target(100);
  door->s.eFlags |= EF_SCRIPT_DAMAGE;
  const float dir[3] = {0, 0, -2};
  G_DamageEntity(door, nullptr, nullptr, dir, nullptr, 0, 4, MOD_IMPACT, 0, false, HITLOC_TORSO_UPPER, 3, 0, 9);
  Frame();
  EXPECT_EQ(door->health, 100);
  EXPECT_NE(Printed().find("1 4 MOD_IMPACT"), std::string::npos) << Printed();
  EXPECT_NE(Printed().find("(0, 0, -1) torso_upper 9\n3 \n"), std::string::npos) << Printed();
}

TEST_F(DamageTest, RadiusDamageFallsOffAndReachesOrdinaryEntitiesOnlyWithin256) {
  Start();
  GameEntity* near = Target(1000, 100.0f);
  GameEntity* far = Target(1000, 300.0f);
  GameEntity* victim = Player(5, 1);
  G_SetEntityOrigin(victim, std::array<float, 3>{0, 300, 0}.data());
  GScr_SetGameTypeCallback(GSCR_CB_PLAYER_DAMAGE, handles.at("player"));
  for (GameEntity* e : {near, far, victim}) {
    e->box = {{0, 0, 0}, {1, 1, 1}};
    e->contents = 1;
    SV_LinkEntity(e);
  }
  GameEntity* bomb = G_Spawn();
  const float origin[3] = {0, 0, 0};
  // 100 units in: 99 outside the 1-unit box; (200 - 40) x (1 - 99/400) + 40 = 160.
  G_ApplyRadiusDamage(origin, bomb, bomb, 200.0f, 40.0f, 400.0f, -1.0f, nullptr, nullptr, MOD_GRENADE_SPLASH, 0,
                      false, 1);
  Frame();
  EXPECT_EQ(near->health, 1000 - 160);
  EXPECT_EQ(far->health, 1000);
  // The player at 299: (200 - 40) x (1 - 299/400) + 40 = 80.4; flags 5, hit location none.
  EXPECT_NE(Printed().find("80 5 MOD_GRENADE_SPLASH"), std::string::npos) << Printed();
  EXPECT_NE(Printed().find("none 0"), std::string::npos) << Printed();

  // A target's die handler frees the inflictor: the rest of the blast still lands.
  GameEntity* fragile = Target(1, 50.0f);
  GameEntity* other = Target(1000, 60.0f);
  // Beside the blast's line to the fragile one, which would hide it.
  G_SetEntityOrigin(other, std::array<float, 3>{0, -60, 0}.data());
  for (GameEntity* e : {fragile, other}) {
    e->box = {{0, 0, 0}, {1, 1, 1}};
    e->contents = 1;
    SV_LinkEntity(e);
  }
  s_freeOnDie = bomb;
  G_ApplyRadiusDamage(origin, bomb, near, 200.0f, 40.0f, 400.0f, -1.0f, nullptr, nullptr, MOD_GRENADE_SPLASH, 0,
                      false, 1);
  EXPECT_FALSE(bomb->inUse);
  EXPECT_LT(other->health, 1000);
  // An attacker that kills itself in its own blast: the rest still lands, from the world.
  GameEntity* self = Target(1, 10.0f);
  self->box = {{0, 0, 0}, {1, 1, 1}};
  self->contents = 1;
  SV_LinkEntity(self);
  s_freeOnDie = self;
  const int beforeSelf = other->health;
  G_ApplyRadiusDamage(origin, self, self, 200.0f, 40.0f, 400.0f, -1.0f, nullptr, nullptr, MOD_GRENADE_SPLASH, 0, false,
                      1);
  EXPECT_FALSE(self->inUse);
  EXPECT_LT(other->health, beforeSelf);
  // No attacker: nothing at all; an entity immune to radius damage is passed over.
  const int health = other->health;
  G_ApplyRadiusDamage(origin, nullptr, nullptr, 200.0f, 40.0f, 400.0f, -1.0f, nullptr, nullptr, 0, 0, false, 1);
  other->flags |= FL_NO_RADIUS_DAMAGE;
  G_ApplyRadiusDamage(origin, near, near, 200.0f, 40.0f, 400.0f, -1.0f, nullptr, nullptr, 0, 0, false, 1);
  EXPECT_EQ(other->health, health);
}

TEST_F(DamageTest, FlashesNotifyWithDistanceAngleAndTeam) {
  Start();
  GameEntity* viewer = Player(6, 1);
  viewer->client->ps.origin[0] = 0;
  viewer->client->ps.viewAngles[1] = 0;  // looking along +x
  G_SetEntityOrigin(viewer, viewer->client->ps.origin);
  viewer->box = {{0, 0, 0}, {1, 1, 1}};
  viewer->contents = 1;
  SV_LinkEntity(viewer);
  Listen("flash", viewer);
  const float ahead[3] = {300, 0, 0};
  G_FlashRadius(ahead, 800.0f, 200.0f, nullptr, nullptr, 1);
  Frame();
  // d = 300: 1 - (300 - 200) / 600; straight ahead gives 1 within the fast inverse square
  // root's one Newton step (below 0.2 percent).
  EXPECT_EQ(Printed().rfind("(300, 0, 0) 0.833333 0.99", 0), 0u) << Printed();
  EXPECT_NE(Printed().find(" axis\n"), std::string::npos) << Printed();
  const float behind[3] = {-100, 0, 0};
  G_FlashRadius(behind, 800.0f, 200.0f, viewer, nullptr, 2);
  Frame();
  // Inside the inner radius, looking directly away.
  EXPECT_NE(Printed().find("(-100, 0, 0) 1 0.000"), std::string::npos) << Printed();
  EXPECT_NE(Printed().find("allies\n"), std::string::npos) << Printed();
}


// The game type's damage callback that applies every hit whole, as the war game type does: its
// ten values go to FinishPlayerDamage with nothing absorbed (no weapon is named "none").
std::string FinishingDamageCallback() {
  std::string s = "function finish\n";
  for (int i = 0; i < 10; i++) s += "  CreateLocalFromParam p" + std::to_string(i) + "\n";
  s += "  CheckParamsEnd\n  PushZero\n";
  for (int i = 9; i >= 0; i--) s += i == 5 ? "  PushString \"none\"\n" : "  PushLocal p" + std::to_string(i) + "\n";
  s += "  PushSelf\n  CallBuiltinMethod 11 #33382\n  Pop\n  End\n";
  return s;
}

TEST_F(DamageTest, AShotKillsThroughTheDamageCallbackAndTheKilledCallbackGetsNineValues) {
  StartWith(FinishingDamageCallback() + Scr_TestPrintingFunction("killed", 9) + Recorder("damage", "damage", 10),
            {"finish", "killed", "damage"}, "LOCDMGTABLE\\head\\2");
  G_SetEntityHandlers(nullptr);
  GScr_SetGameTypeCallback(GSCR_CB_PLAYER_DAMAGE, handles.at("finish"));
  GScr_SetGameTypeCallback(GSCR_CB_PLAYER_KILLED, handles.at("killed"));
  GameEntity* victim = Player(3, 1);
  GameEntity* shooter = Player(4, 2);
  victim->health = 100;
  victim->handlerId = 10;  // a living player
  // The player's script gives it a body; its model instance comes with the end of its frame.
  RegisterChainModel("dmg_body", {"tag_origin", "tag_weapon_right"});
  G_GetLevel()->initializing = 1;
  G_ModelIndexForName("dmg_body");
  G_GetLevel()->initializing = 0;
  G_SetModel(victim, "dmg_body");
  victim->s.eType = ET_PLAYER;
  victim->client->ps.clientNum = static_cast<int8_t>(victim->s.number);
  G_InstallGameContext();
  ClientFinishFrame(victim);
  G_RemoveGameContext();
  ASSERT_NE(Com_GetServerDObj(victim->s.number), nullptr);
  victim->health = 100;
  Listen("damage", victim);
  const float dir[3] = {2, 0, 0};
  const float point[3] = {5, 0, 0};
  // 30 to the head doubles to 60: the victim lives.
  G_DamageEntity(victim, shooter, shooter, dir, point, 30, 0, MOD_RIFLE_BULLET, 0, false, HITLOC_HEAD, 0, 0, 50);
  Frame();
  EXPECT_EQ(victim->health, 40);
  EXPECT_EQ(victim->client->ps.stats[0], 40);
  EXPECT_NE(Printed().find("60 "), std::string::npos) << "the damage notify: " << Printed();
  const std::string hurt = Printed();
  // The second kills: the player dies and the killed callback gets its nine values.
  G_DamageEntity(victim, shooter, shooter, dir, point, 30, 0, MOD_RIFLE_BULLET, 0, false, HITLOC_HEAD, 0, 0, 50);
  Frame();
  EXPECT_EQ(victim->client->ps.pm_type, 7) << "dead";
  EXPECT_EQ(victim->handlerId, 12) << "a dead player's row";
  EXPECT_EQ(victim->health, 0);
  const std::string killed = Printed().substr(hurt.size());
  // inflictor and attacker, 60, the means of death, no weapon; the unit direction, the
  // location, the time offset and the death animation's length.
  EXPECT_NE(killed.find(" 60 MOD_RIFLE_BULLET \n(1, 0, 0) head 50 "), std::string::npos) << killed;
  // A dead player is not hit again.
  G_DamageEntity(victim, shooter, shooter, dir, point, 30, 0, MOD_RIFLE_BULLET, 0, false, HITLOC_HEAD, 0, 0, 50);
  Frame();
  EXPECT_EQ(Printed().size(), hurt.size() + killed.size());
  Com_ServerDObjFree(victim->s.number);
}

}  // namespace
