// Turrets: spawning from the map with the weapon's settings and the map's own values, the
// spawn errors, the resting pitch, mounting and leaving, the trigger of a single-shot turret,
// and unmanned aiming at sentients with its fire state.

#include "game/g_turret.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/ai_sentient.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_pmove_weapon.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_table_reset.h"
#include "collision/cm_area.h"
#include "collision/cm_builder.h"
#include "collision/sv_world.h"
#include "g_level_fixture.h"
#include "g_model_fixture.h"
#include "game/g_client.h"
#include "game/g_entity.h"
#include "game/g_model.h"
#include "game/g_use.h"
#include "game/g_utils.h"
#include "game/g_weapon_fire.h"
#include "server/sv_game.h"
#include "support/expect_error.h"

namespace {

// One row of 20 columns: after the weapon's name come stance 1 and a yaw convergence of 0, the
// sixth column is the spread of 2, the next two a turn rate from 0 to 3600, the eleventh the scan
// speed of 30 and the thirteenth the scan pause of 500. With convergence at 0 the turrets aim
// straight at a target unless a test sets a time itself.
constexpr const char* kTurretRow = "q7_turret_mp,1,0,0,0,2,0,3600,0,3600,30,60,500,0,0,0,,,10,10\n";

// Weapons, models and the turret table are registered before a level starts, because spawning a
// turret looks all of them up. Tests then get turrets from map text through World and Turret, or
// one at a time through ScriptTurret, and call the turret functions directly on them and on the
// clients that Player fills in. Time moves when a test adds to the level's time.
class TurretTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    TestResetWeaponTable(weapons_);
    // Arcs: 45 right, 60 left, 30 up, 20 down; bullets; a single shot every 100 ms.
    AddWeapon(WeaponBuilder("q7_turret_mp")
                  .Int(1340, WEAPTYPE_BULLET)
                  .Int(1344, WEAPCLASS_TURRET)
                  .Int(1364, 1)
                  .Int(1652, 100)
                  .Int(1624, 10)
                  .Int(3236, 10)
                  .Float(WEAPON_KEY_TURRET_ARCS, 45.0f)
                  .Float(WEAPON_KEY_TURRET_ARCS + 4, 60.0f)
                  .Float(WEAPON_KEY_TURRET_ARCS + 8, 30.0f)
                  .Float(WEAPON_KEY_TURRET_ARCS + 12, 20.0f));
    AddWeapon(WeaponBuilder("q7_rifle_mp").Int(1340, WEAPTYPE_BULLET));
    // This model has its butt 100 behind the aim tag. The flat one has no butt tag, and its aim
    // tag lies 10 ahead of the origin, which the aiming tests count on.
    RegisterChainModel("q7_turret", {"tag_origin", "tag_aim", "tag_butt", "tag_flash"}, -100.0f);
    RegisterChainModel("q7_turret_flat", {"tag_origin", "tag_aim", "tag_flash", "tag_player"}, 10.0f);
    RegisterChainModel("q7_no_aim", {"tag_origin", "tag_weapon"});
    TestRegisterStringTable(G_TURRET_TABLE, kTurretRow);
  }
  void TearDown() override {
    // The level goes first, while its turrets' weapons are still registered. The table is emptied
    // before the builders in weapons_ are destroyed with the fixture.
    LevelTest::TearDown();
    BG_ClearWeaponTable();
  }
  void AddWeapon(WeaponBuilder& b) {
    // Each builder is held by pointer, so it keeps its address after it is registered even when
    // the vector grows.
    weapons_.push_back(std::make_unique<WeaponBuilder>(std::move(b)));
    weapons_.back()->Register();
  }
  static std::string World() { return "{\nkey \"classname\" \"worldspawn\"\n}\n"; }
  // The weapon is written under key 1309, ahead of the caller's keys, each of which must end with
  // a newline.
  static std::string Turret(const std::string& keys, const char* weapon = "q7_turret_mp") {
    return "{\nkey \"classname\" \"misc_turret\"\n1309 \"" + std::string(weapon) + "\"\n" + keys + "}\n";
  }
  static GameEntity* FindTurret(int nth = 0) {
    for (int i = 0; i < G_GetLevel()->num_entities; i++) {
      GameEntity* e = &G_GetEntities()[i];
      // The count goes down only for entities that passed the first two checks, so nth numbers the
      // turrets and not the entities; 0 is the first.
      if (e->inUse && e->s.eType == ET_TURRET && nth-- == 0) return e;
    }
    return nullptr;
  }
  // A turret the script spawns at the origin facing +x, with the model.
  GameEntity* ScriptTurret(const char* model = "q7_turret_flat") {
    GameEntity* e = G_Spawn();
    // The level counts as initializing while the model is set and the turret spawned, as it would
    // for a turret from the map.
    G_GetLevel()->initializing = 1;
    G_SetModel(e, model);
    G_SpawnTurret(e, "q7_turret_mp", false);
    G_GetLevel()->initializing = 0;
    G_UpdateEntityModel(e);
    return e;
  }
  // A playing client standing on the world at the point, looking along +x.
  GameEntity* Player(int n, float x, float y, float z) {
    GameEntity* ent = &G_GetEntities()[n];
    GameClient* client = G_GetClient(n);
    // Everything is cleared first, so calling this again with the same number gives a fresh player
    // at the new place, with no turret in use and no flags left over.
    std::memset(client, 0, sizeof(*client));
    ent->inUse = 1;
    ent->s.number = static_cast<uint16_t>(n);
    ent->s.eType = ET_PLAYER;
    ent->client = client;
    ent->health = 100;
    client->connected = 2;
    client->ps.clientNum = static_cast<int8_t>(n);
    client->ps.groundEntityNum = ENTITYNUM_WORLD;
    // Zero would name entity 0, so the empty value has to be written after the clearing.
    client->ps.usedEntityNum = ENTITYNUM_NONE;
    client->ps.viewHeightCurrent = 60.0f;
    const float p[3] = {x, y, z};
    std::memcpy(client->ps.origin, p, sizeof(p));
    // The place is kept both in the player state and in the entity, and the two must agree.
    std::memcpy(ent->currentOrigin, p, sizeof(p));
    // The feet are at the origin: the box is centred 35 up with a half height of 35, so it spans 0
    // to 70. It is set before linking, which places the entity in the world by its bounds.
    ent->box = {{0, 0, 35}, {15, 15, 35}};
    SV_LinkEntity(ent);
    return ent;
  }
  std::vector<std::unique_ptr<WeaponBuilder>> weapons_;
};

TEST_F(TurretTest, AMapTurretTakesItsKeysOverItsWeaponsSettings) {
  StartLevel(World() + Turret("key \"rightarc\" \"45\"\nkey \"convergencetime\" \"0.3\"\n"
                              "key \"pitchconvergencetime\" \"0.0004\"\nkey \"maxrange\" \"100\"\n") +
             Turret("key \"rightarc\" \"-10\"\nkey \"yawconvergencetime\" \"1.5\"\nkey \"toparc\" \"5\"\n") +
             Turret(""));
  const TurretInfo* keyed = FindTurret(0)->turret;
  ASSERT_NE(keyed, nullptr);
  // Right and up are the negative directions, so a right arc of 45 becomes a lowest yaw of -45.
  // The left limit of 60 has no key here and comes from the weapon.
  EXPECT_EQ(keyed->minYaw, -45.0f);
  EXPECT_EQ(keyed->maxYaw, 60.0f);
  // The keys are in seconds and the record in whole milliseconds: 0.3 gives 300, while 0.0004 is
  // under one millisecond and gives 0.
  EXPECT_EQ(keyed->yawConvergenceTime, 300);
  EXPECT_EQ(keyed->pitchConvergenceTime, 0);
  // The range is stored squared, 100 * 100.
  EXPECT_EQ(keyed->maxRangeSq, 10000.0f);
  const TurretInfo* second = FindTurret(1)->turret;
  EXPECT_EQ(second->minYaw, 0.0f) << "a negative right arc gives no right turn";
  EXPECT_EQ(second->yawConvergenceTime, 1500) << "the second convergence key";
  // A top arc of 5 replaces the weapon's 30 and turns negative; the bottom arc of 20 stays the
  // weapon's.
  EXPECT_EQ(second->minPitch, -5.0f);
  EXPECT_EQ(second->maxPitch, 20.0f);
  const TurretInfo* plain = FindTurret(2)->turret;
  EXPECT_EQ(plain->minYaw, -45.0f);
  EXPECT_EQ(plain->minPitch, -30.0f);
  EXPECT_EQ(plain->maxRangeSq, FLT_MAX) << "range 0 is unlimited";
  EXPECT_EQ(plain->spread, 2.0f);
  EXPECT_EQ(plain->stance, 1);
  GameEntity* e = FindTurret(2);
  EXPECT_EQ(e->contents, G_CONTENTS_USABLE);
  EXPECT_EQ(e->health, 100);
  // The turret keeps the init handler until its first think, which the resting pitch test runs by
  // hand.
  EXPECT_EQ(e->handlerId, ENTITY_HANDLER_TURRET_INIT);
  EXPECT_EQ(e->s.otherEntityNum, ENTITYNUM_NONE);
}

TEST_F(TurretTest, SpawnErrorsNameTheTurretsWeaponAndTheLimit) {
  // The block is written out here because Turret would add the weapon key.
  const std::string noWeapon = World() + "{\nkey \"classname\" \"misc_turret\"\n}\n";
  Q7_EXPECT_COM_ERROR(StartLevel(noWeapon), ERR_DROP, "\x1fno weaponinfo specified for turret");
  // The expected text is split after the escape because B and a are hex digits and would otherwise
  // be read as part of it.
  Q7_EXPECT_COM_ERROR(StartLevel(World() + Turret("", "q7_missing_mp")), ERR_DROP,
                      "\x1f" "Bad weaponinfo \"q7_missing_mp\" specified for turret.  It likely needs to be precached");
  StartLevel();
  // These fill all 64 records, so the next spawn is the one that fails.
  for (int i = 0; i < G_MAX_TURRETS; i++) ScriptTurret();
  EXPECT_FALSE(G_CanSpawnTurret());
  Q7_EXPECT_COM_ERROR(ScriptTurret(), ERR_DROP, "\x1fG_SpawnTurret: max number of turrets (64) exceeded");
  // A released turret gives its record back.
  G_ReleaseEntity(FindTurret(3));
  EXPECT_TRUE(G_CanSpawnTurret());
}

TEST_F(TurretTest, TheTurretTableIsChecked) {
  struct Case {
    const char* row;
    const char* error;
  };
  // Each row has one thing wrong: an unknown weapon, a negative time, text for a number, a stance
  // out of range, a lowest turn rate of 9 over a highest of 1, and too few columns.
  const Case cases[] = {
      {"q7_nothing_mp,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,,,0,0\n", "Bad weaponinfo \"q7_nothing_mp\""},
      {"q7_turret_mp,0,-1,0,0,0,0,0,0,0,0,0,0,0,0,0,,,0,0\n", "bad yaw convergence \"-1\""},
      {"q7_turret_mp,0,0,0,0,0,0,0,0,0,0,0,abc,0,0,0,,,0,0\n", "bad scan pause \"abc\""},
      {"q7_turret_mp,3,0,0,0,0,0,0,0,0,0,0,0,0,0,0,,,0,0\n", "bad stance"},
      {"q7_turret_mp,0,0,0,0,0,9,1,0,0,0,0,0,0,0,0,,,0,0\n", "minimum turn rate above its maximum"},
      {"q7_turret_mp,0,0,0\n", "columns"},
  };
  StartLevel();
  G_GetLevel()->initializing = 1;
  int n = 0;
  for (const Case& c : cases) {
    // A number in the name gives each case a table of its own.
    const std::string name = "mp/turret_case" + std::to_string(n++) + ".csv";
    const auto* table = static_cast<const StringTable*>(TestRegisterStringTable(name.c_str(), c.row));
    Q7_EXPECT_COM_ERROR(G_LoadTurretDefsFrom(table), ERR_DROP, c.error);
  }
  // The row is good by itself; the error comes from the same weapon standing in the table twice.
  const auto* twice = static_cast<const StringTable*>(TestRegisterStringTable("mp/turret_twice.csv", std::string(kTurretRow) + kTurretRow));
  Q7_EXPECT_COM_ERROR(G_LoadTurretDefsFrom(twice), ERR_DROP, "has two rows");
}

TEST_F(TurretTest, AButtThatWouldHitTheFloorAtMinusSixRestsAtMinusThree) {
  StartLevel();
  // Floor top at z = 0; the aim tag 8 above it, the butt 100 behind.
  CmMapBuilder builder;
  builder.AddBox(-4096, -4096, -64, 4096, 4096, 0);
  // The floor has to be installed before the area tree is set up, and both before the turret is
  // placed, so that its traces meet this floor.
  CmInitOnce();
  CmInstall(&builder);
  CM_InitAreaTree();
  GameEntity* e = G_Spawn();
  const float origin[3] = {300.0f, 0.0f, 8.0f};
  G_SetEntityOrigin(e, origin);
  G_GetLevel()->initializing = 1;
  G_SetModel(e, "q7_turret");
  G_SpawnTurret(e, "q7_turret_mp", true);
  G_GetLevel()->initializing = 0;
  G_UpdateEntityModel(e);
  EXPECT_EQ(G_TurretAimPitch(e), -90.0f) << "started down";
  G_TurretAimPitch(e) = 0.0f;
  G_TurretFirstThink(e);
  EXPECT_EQ(e->handlerId, ENTITY_HANDLER_TURRET);
  // Tipping the muzzle up lowers the butt. At 6 degrees it sinks 100 * sin(6) = 10.5, more than
  // the 8 there are above the floor; at 3 degrees it sinks 5.2 and stays clear.
  EXPECT_FLOAT_EQ(e->turret->dropPitch, -3.0f);
  // A model without tag_butt leaves the pitch unfound.
  GameEntity* bare = ScriptTurret("q7_turret_flat");
  G_TurretFirstThink(bare);
  // With no butt to trace, the first think leaves the pitch at -90.
  EXPECT_EQ(bare->turret->dropPitch, -90.0f);
}

TEST_F(TurretTest, APlayerMountsFromBehindAndNotFromAbove) {
  StartLevel();
  GameEntity* turret = ScriptTurret();
  struct Case {
    float x, y, z;
    bool usable;
  };
  // The height limit includes 16. Seen from the turret, the third place is about 39 degrees off
  // straight behind, within even the narrower side of 45; the last is about 76 degrees off, beyond
  // even the wider side of 60.
  const Case cases[] = {
      {-50, 0, 16, true},    // behind, 16 above
      {-50, 0, 17, false},   // 17 above the origin
      {-50, 40, 0, true},    // inside the arc (45 right, 60 left: centre 7.5 to the left)
      {50, 0, 0, false},     // in front
      {-50, -200, 0, false},  // outside the arc to the right
  };
  for (const Case& c : cases) {
    GameEntity* p = Player(1, c.x, c.y, c.z);
    EXPECT_EQ(G_CanUseTurret(turret, p), c.usable) << c.x << " " << c.y << " " << c.z;
  }
  GameEntity* p = Player(1, -50, 0, 0);
  // From a place that is usable, one condition is spoilt at a time and put back before the next,
  // so each refusal has a single cause.
  p->client->ps.groundEntityNum = ENTITYNUM_NONE;
  EXPECT_FALSE(G_CanUseTurret(turret, p)) << "in the air";
  p->client->ps.groundEntityNum = ENTITYNUM_WORLD;
  p->client->ps.grenadeTimeLeft = 500;
  EXPECT_FALSE(G_CanUseTurret(turret, p)) << "holding a grenade";
  p->client->ps.grenadeTimeLeft = 0;
  turret->turret->flags |= TURRET_SENTRY;
  EXPECT_FALSE(G_CanUseTurret(turret, p)) << "a sentry without owner";
  // The sentry flag stays set; having this player as its owner is what makes the turret usable
  // again.
  G_TurretSetOwner(turret, p);
  EXPECT_TRUE(G_CanUseTurret(turret, p));
}

TEST_F(TurretTest, LeavingATurretTakenCrouchedForcesCrouchAndRestoresThePlace) {
  StartLevel();
  GameEntity* turret = ScriptTurret();
  GameEntity* p = Player(1, -50, 0, 0);
  PlayerState* ps = &p->client->ps;
  // Being crouched before mounting is what the forced crouch on leaving goes back to.
  ps->moveFlags |= PMF_DUCKED;
  ps->viewAngles[1] = 30.0f;
  G_TurretUse(turret, p, p);
  EXPECT_EQ(G_GetUsedTurret(p), turret);
  EXPECT_EQ(G_GetActiveUse(turret), 1);
  EXPECT_EQ(ps->usedEntityNum, turret->s.number);
  EXPECT_EQ(ps->eFlags & 0x3800, 0x1000) << "the turret's stance is crouched";
  // On mounting, the gun takes the player's view yaw; 30 lies within the 60 to the left.
  EXPECT_FLOAT_EQ(G_TurretAimYaw(turret), 30.0f);
  EXPECT_FALSE(G_CanUseTurret(turret, Player(2, -60, 0, 0))) << "taken";
  // He walks away in his frames (moved by hand here), then leaves.
  ps->origin[0] = -80.0f;
  // Kept so that the check below can tell a new event from none at all.
  const uint32_t events = ps->eventSequence;
  G_TurretDetachUser(turret);
  EXPECT_EQ(G_GetUsedTurret(p), nullptr);
  EXPECT_EQ(ps->usedEntityNum, ENTITYNUM_NONE);
  EXPECT_EQ(ps->eFlags & 0x3800, 0);
  EXPECT_EQ(ps->viewHeightTarget, 40);
  EXPECT_TRUE(ps->moveFlags & PMF_DUCKED);
  EXPECT_FLOAT_EQ(ps->origin[0], -50.0f) << "back where he mounted";
  // He is put back one unit above the height he mounted at, which was 0.
  EXPECT_FLOAT_EQ(ps->origin[2], 1.0f);
  ASSERT_NE(ps->eventSequence, events);
  // The sequence number counts the events added, and they sit in a ring of four, so the newest is
  // at the number less one, masked with 3.
  EXPECT_EQ(ps->events[(ps->eventSequence - 1) & 3].event, static_cast<uint32_t>(EV_STANCE_FORCE_CROUCH));
  EXPECT_EQ(G_GetActiveUse(turret), 0);
}

TEST_F(TurretTest, ASingleShotTurretNeedsTheTriggerReleasedBetweenShots) {
  StartLevel();
  GameEntity* turret = ScriptTurret();
  GameEntity* p = Player(1, -50, 0, 0);
  G_TurretUse(turret, p, p);
  int shots = 0;
  // buttons per frame: held for six frames (600 ms of 100 ms shots), released, pressed again.
  for (uint32_t buttons : {1u, 1u, 1u, 1u, 1u, 1u, 0u, 1u, 1u}) {
    p->client->buttons = buttons;
    // The burst count is compared before and after each update, so a shot shows as a rise whatever
    // the count was.
    const int before = turret->turret->burstCount;
    // With 50 ms a frame, the 100 ms between shots are over well before the sixth held frame, so
    // it is the held trigger that stops further shots. The first press gives one shot and the
    // press after the release the other.
    G_GetLevel()->time += 50;
    p->client->lastServerTime = G_GetLevel()->time;
    G_TurretUpdateUser(turret);
    if (turret->turret->burstCount > before) shots++;
  }
  EXPECT_EQ(shots, 2);
}

TEST_F(TurretTest, FromAfarTheTurretTakesTheGivenAimAndFiresThroughTheSharedCheck) {
  StartLevel();
  GameEntity* turret = ScriptTurret();
  // In front of the turret and 400 away he could not mount it; use from afar does not ask for that
  // place.
  GameEntity* p = Player(1, 400, 0, 0);
  PlayerState* ps = &p->client->ps;
  const float pitch = 10.0f, yaw = 20.0f;
  G_TurretUseFromAfar(turret, p, &pitch, &yaw);
  EXPECT_EQ(G_GetUsedTurret(p), turret);
  EXPECT_TRUE(ps->eFlags & 0x2000);
  EXPECT_TRUE(ps->statusFlags & 0x400000);
  EXPECT_FLOAT_EQ(G_TurretAimYaw(turret), 20.0f);
  EXPECT_FLOAT_EQ(ps->viewAngles[1], 20.0f);
  // The view is the input's angle plus this delta. The input is still at 0, so the whole turn of
  // 20 goes into the delta.
  EXPECT_FLOAT_EQ(ps->deltaAngles[1], 20.0f) << "the view turned without the input jumping";
  // Held attack on the single-shot weapon: one shot, then the trigger must be released.
  int shots = 0;
  // Four held frames give one shot, the release arms the trigger, and the last press gives the
  // second.
  for (uint32_t buttons : {1u, 1u, 1u, 1u, 0u, 1u}) {
    p->client->buttons = buttons;
    const int before = turret->turret->burstCount;
    G_GetLevel()->time += 50;
    G_TurretUpdateUser(turret);
    if (turret->turret->burstCount > before) shots++;
  }
  EXPECT_EQ(shots, 2);
  const float origin = ps->origin[0];
  G_TurretStopUseFromAfar(turret, p);
  EXPECT_EQ(G_GetUsedTurret(p), nullptr);
  EXPECT_FALSE(ps->statusFlags & 0x400000);
  EXPECT_FALSE(ps->eFlags & 0x2000);
  EXPECT_FLOAT_EQ(ps->origin[0], origin) << "a user from afar stays where he is";
}

TEST_F(TurretTest, AUserWhoLeavesTheGameFreesTheTurret) {
  StartLevel();
  GameEntity* turret = ScriptTurret();
  GameEntity* p = Player(1, -50, 0, 0);
  G_TurretUse(turret, p, p);
  ASSERT_EQ(G_GetActiveUse(turret), 1);
  EntHandle_FreeEnt(p);  // his entity goes with his connection
  // Nobody calls the detach function here: the turret finds out in its own think that its user is
  // gone and frees itself.
  G_GetLevel()->time += 50;
  G_TurretThink(turret);
  EXPECT_EQ(G_GetActiveUse(turret), 0);
  EXPECT_TRUE(G_CanUseTurret(turret, Player(2, -50, 0, 0)));
}

// Sets one unmanned turret at the origin, facing +x, to aim by itself. Targets are players with a
// sentient, placed by the test, and Think runs the turret's think alone, 50 ms a step, so times in
// these tests are counted in thinks.
class TurretAimTest : public TurretTest {
 protected:
  void SetUp() override {
    TurretTest::SetUp();
    StartLevel();
    turret = ScriptTurret();
    turret->turret->flags |= TURRET_AUTO;
  }
  // A player of the team with a sentient, at the point.
  GameEntity* Target(int n, uint32_t team, float x, float y) {
    GameEntity* e = Player(n, x, y, 0);
    // Replaces the 60 that Player sets, so the point aimed at is near the feet and the expected
    // pitch stays simple.
    e->client->ps.viewHeightCurrent = 0.0f;
    Sentient* s = Sentient_Alloc(SENTIENT_KIND_PLAYER);
    Sentient_Setup(s, e, team);
    return e;
  }
  void Think(int frames = 1) {
    for (int i = 0; i < frames; i++) {
      G_GetLevel()->time += 50;
      G_TurretThink(turret);
    }
  }
  GameEntity* turret;
};

TEST_F(TurretAimTest, WithoutConvergenceItAimsStraightAndFiresOnceOnTarget) {
  GameEntity* target = Target(1, 2, 200, 100);
  Think();
  EXPECT_EQ(EntHandle_GetEnt(&turret->turret->target), target);
  // The aim is the direction from the muzzle (tag_aim, 10 ahead at the origin's height) to the
  // target's feet, two units up.
  const float yaw = std::atan2(100.0f, 190.0f) * 57.2957763671875f;
  const float pitch = -std::atan2(2.0f, std::sqrt(190.0f * 190.0f + 100.0f * 100.0f)) * 57.2957763671875f;
  int firingAt = 0;
  // The state is looked at before each further think, so 1 stands for the think above and 5 for
  // four more, 200 ms later.
  for (int i = 1; i <= 10 && !firingAt; i++) {
    if (turret->turret->fireState == 1) firingAt = i;
    if (!firingAt) Think();
  }
  ASSERT_NE(firingAt, 0);
  EXPECT_LE(firingAt, 5) << "within 250 ms of acquiring";
  EXPECT_NEAR(G_TurretAimYaw(turret), yaw, 0.5f);
  EXPECT_NEAR(G_TurretAimPitch(turret), pitch, 5.0f);
}

TEST_F(TurretAimTest, HiddenSpectatingBlindEyeAndExcludedTargetsAreNeverTaken) {
  struct Case {
    const char* what;
    void (*spoil)(GameEntity*);
  };
  const Case cases[] = {
      {"blind eye", [](GameEntity* e) { e->client->ps.perks[1] |= 1u << (53 & 31); }},
      {"hidden", [](GameEntity* e) { e->client->ps.eFlags |= 0x20; }},
      {"spectating", [](GameEntity* e) { e->client->ps.statusFlags |= 0x4000; }},
      {"game flag 0x4", [](GameEntity* e) { e->flags |= 0x4; }},
  };
  GameEntity* e = Target(1, 2, 200, 0);
  // A copy of the unspoilt state is put back after each case, so the cases do not add up and the
  // one sentient made by Target is kept.
  const PlayerState fresh = e->client->ps;
  for (const Case& c : cases) {
    c.spoil(e);
    Think(3);
    EXPECT_EQ(EntHandle_GetEnt(&turret->turret->target), nullptr) << c.what;
    e->client->ps = fresh;
    e->flags = 0;
  }
  // Shows that the same player at the same place is taken once nothing is spoilt, so the refusals
  // above came from the flags.
  Think(3);
  EXPECT_EQ(EntHandle_GetEnt(&turret->turret->target), e) << "unspoilt";
}

TEST_F(TurretAimTest, ATeamTurretSeesOnlyTheOtherTeam) {
  // Both stand ahead of the turret at nearly the same distance, so the choice rests on the team.
  GameEntity* axis = Target(1, 1, 200, 0);
  GameEntity* allies = Target(2, 2, 200, 20);
  turret->turret->team = 1;
  Think(4);
  EXPECT_EQ(EntHandle_GetEnt(&turret->turret->target), allies);
  // Drops the target it holds, so that the turret has to choose again under its new team.
  G_TurretClearTarget(turret);
  turret->turret->team = 2;
  Think(4);
  EXPECT_EQ(EntHandle_GetEnt(&turret->turret->target), axis);
}

TEST_F(TurretAimTest, AFailedAimComparesTheLastGoodAim) {
  GameEntity* target = Target(1, 2, 200, 0);
  TurretInfo* t = turret->turret;
  const float offset[3] = {};
  // The target is set by hand and no think runs, so the fire state changes through the direct
  // calls below and nothing else.
  G_TurretSetTarget(turret, target, offset);
  // On the last good aim: the fire state moves on at once even though this aim failed.
  t->lastGoodAim[0] = G_TurretAimPitch(turret);
  // Two degrees off still counts as on target; the 40 degrees used further down do not.
  t->lastGoodAim[1] = G_TurretAimYaw(turret) + 2.0f;
  G_TurretUpdateFireState(turret, true, nullptr);
  EXPECT_EQ(t->fireState, 1) << "no convergence time: aiming, then firing";
  // Far from it: the state waits for the 250 ms of acquiring.
  G_TurretClearTarget(turret);
  // Moves the clock, so the second target gets an acquiring time of its own.
  G_GetLevel()->time += 50;
  G_TurretSetTarget(turret, Target(2, 2, 200, 50), offset);
  t->lastGoodAim[1] = G_TurretAimYaw(turret) + 40.0f;
  G_TurretUpdateFireState(turret, true, nullptr);
  EXPECT_EQ(t->fireState, 0);
  // The aim is as far off as before; the 250 ms since the target was set are what lets the state
  // move on.
  G_GetLevel()->time += 250;
  G_TurretUpdateFireState(turret, true, nullptr);
  EXPECT_EQ(t->fireState, 1);
}

TEST_F(TurretAimTest, AConvergingTurretAimsBesideTheTargetAndClosesIn) {
  // Written straight into the turret's record, because the table row gives no convergence time.
  turret->turret->yawConvergenceTime = 1000;
  GameEntity* target = Target(1, 2, 300, 0);
  Think();
  ASSERT_EQ(EntHandle_GetEnt(&turret->turret->target), target);
  EXPECT_TRUE(turret->turret->flags & TURRET_MISS_CHOSEN);
  // The target is straight ahead along x, so square to that line is along y, and the offset is of
  // length one.
  EXPECT_NEAR(std::fabs(turret->turret->missOffset[1]), 1.0f, 1e-3f) << "square to the line of sight";
  int firingAt = 0;
  for (int i = 1; i <= 30 && !firingAt; i++) {
    Think();
    // The think before the loop was the first, hence the extra one: 1000 ms at 50 ms each are 20
    // thinks, and 20 + 1 = 21.
    if (turret->turret->fireState == 1) firingAt = i + 1;
  }
  // Acquired at the first think: firing 1000 ms later, the twentieth think after it.
  EXPECT_EQ(firingAt, 21);
}

TEST_F(TurretAimTest, ASentrySweepsItsArcPausingAtEachEndAndAnOfflineOneStays) {
  TurretInfo* t = turret->turret;
  G_TurretSetMode(turret, TURRET_AUTO | TURRET_SENTRY);
  GameEntity* owner = Target(1, 1, -300, 0);  // behind: never in the arc, and the owner anyway
  G_TurretSetOwner(turret, owner);
  // Each starts beyond the opposite end of the range, so the first yaw read replaces both.
  float highest = -180.0f, lowest = 180.0f;
  int turns = 0;
  bool wasToMin = false;
  // 800 thinks are 40 seconds. The arc of 105 degrees takes about 3.5 seconds at 30 degrees a
  // second, so there is time for several sweeps with their pauses.
  for (int i = 0; i < 800; i++) {
    Think();
    const float yaw = G_TurretAimYaw(turret);
    highest = std::max(highest, yaw);
    lowest = std::min(lowest, yaw);
    const bool toMin = (t->flags & TURRET_SCAN_TO_MIN) != 0;
    // A turn is counted when the scan flag changes, so two of them mean that the turret went one
    // way and came back.
    if (toMin != wasToMin) turns++;
    wasToMin = toMin;
    ASSERT_LE(t->scanSpeed, 30.0f) << "never above the scan speed";
  }
  EXPECT_NEAR(highest, 60.0f, 2.0f) << "up to the left limit";
  EXPECT_NEAR(lowest, -45.0f, 2.0f) << "and back to the right one";
  EXPECT_GE(turns, 2);
  EXPECT_EQ(EntHandle_GetEnt(&t->target), nullptr);

  // The owner and the sentry flag stay, so the offline flag alone ends the sweep. One second of
  // thinks is enough to bring the yaw back to 0 from wherever the sweep had left it.
  G_TurretSetMode(turret, TURRET_AUTO | TURRET_SENTRY | TURRET_OFFLINE);
  Think(20);
  EXPECT_EQ(t->scanSpeed, 0.0f);
  EXPECT_NEAR(G_TurretAimYaw(turret), 0.0f, 1e-3f) << "offline: back at rest instead of sweeping";
}

}  // namespace
