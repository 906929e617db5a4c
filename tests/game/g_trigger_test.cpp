// Triggers from map text and their handlers: the once key, radius volumes and their missing
// keys, damage thresholds and accumulation (bullets and radius damage), the means-of-death
// filter, and hurt triggers switched by use.

#include "game/g_trigger.h"

#include <string>

#include "g_level_fixture.h"
#include "game/g_damage.h"
#include "game/g_entity.h"
#include "support/expect_error.h"

namespace {

// Triggers come either from map text given to StartLevel or from G_Spawn followed by a direct call
// of the spawn function, and are then driven by calling their handlers by hand. A fired damage
// trigger shows as one more entry in the level's pending count. No level frame is run after the
// start, so that count keeps growing within a test and each expectation builds on the ones before
// it.
class TriggerTest : public LevelTest {
 protected:
  static std::string World() { return "{\nkey \"classname\" \"worldspawn\"\n}\n"; }
  // The closing brace follows the keys directly, so the last key line has to end with its own
  // newline.
  static std::string Block(const std::string& keys) { return "{\n" + keys + "}\n"; }
  // Names are compared by string id, and the first entity in use with the class wins, so a map in
  // these tests holds one trigger of each class it looks up.
  GameEntity* FindClass(const char* name) {
    const uint32_t id = SL_FindString(name);
    for (int i = 0; i < G_GetLevel()->num_entities; i++) {
      GameEntity* e = &G_GetEntities()[i];
      if (e->inUse && e->classname == id) return e;
    }
    return nullptr;
  }
  // The spawn flags go in before the spawn function runs, the two amounts after it, so the amounts
  // given here stand whatever the spawn function writes.
  GameEntity* DamageTrigger(int accumulate, int threshold, uint32_t flags = 0) {
    GameEntity* t = G_Spawn();
    t->spawnFlags = flags;
    SP_trigger_damage(t);
    t->triggerAccumulate = accumulate;
    t->triggerThreshold = threshold;
    return t;
  }
  int Pending() const { return G_GetLevel()->pendingTriggerCount; }
};

TEST_F(TriggerTest, MapTriggersTakeTheirVolumesAndTheOnceKey) {
  // As the error test below shows, 849 is the radius and 488 the height. Spawnflags 9 is 0x8 and
  // 0x1 together.
  StartLevel(World() +
             Block("key \"classname\" \"trigger_radius\"\nkey \"origin\" \"0 0 8\"\n849 \"64\"\n488 \"32\"\n"
                   "key \"spawnflags\" \"9\"\n") +
             Block("key \"classname\" \"trigger_multiple\"\n1293 \"-1\"\n") +
             Block("key \"classname\" \"trigger_disk\"\n849 \"100\"\n1293 \"3\"\n"));
  const GameEntity* radius = FindClass("trigger_radius");
  ASSERT_NE(radius, nullptr);
  EXPECT_EQ(radius->shapeKind, 1);
  // The box is relative to the entity: the centre is half the height of 32, without the 8 of the
  // origin.
  EXPECT_FLOAT_EQ(radius->box.centre[2], 16.0f);
  EXPECT_FLOAT_EQ(radius->box.half[0], 64.0f);
  EXPECT_FLOAT_EQ(radius->box.half[2], 16.0f);
  EXPECT_EQ(radius->contents, 0x40000u);  // flag 0x8 drops 0x40000000, 0x1 adds 0x40000
  const GameEntity* multiple = FindClass("trigger_multiple");
  ASSERT_NE(multiple, nullptr);
  // A value of -1 under 1293 becomes the once flag 0x40; the disk's 3 leaves that flag clear.
  EXPECT_TRUE(multiple->spawnFlags & 0x40);
  EXPECT_EQ(multiple->contents, 0x40000000u);
  EXPECT_EQ(multiple->s.eFlags & 0x21, 0x21);
  const GameEntity* disk = FindClass("trigger_disk");
  ASSERT_NE(disk, nullptr);
  EXPECT_FALSE(disk->spawnFlags & 0x40);
  // The disk's box reaches 64 beyond its radius on each side: 100 + 64.
  EXPECT_FLOAT_EQ(disk->box.half[0], 164.0f);
  EXPECT_EQ(disk->shapeKind, 2);
}

TEST_F(TriggerTest, ARadiusTriggerWithoutItsKeysStopsTheLevel) {
  const std::string noRadius = World() + Block("key \"classname\" \"trigger_radius\"\nkey \"origin\" \"1 2 3\"\n488 \"8\"\n");
  Q7_EXPECT_COM_ERROR(StartLevel(noRadius), ERR_DROP, "radius not specified for trigger_radius at (1 2 3)");
  // The failed start leaves a level behind, which is shut down before the next one starts.
  G_ShutdownLevel(true);
  const std::string noHeight = World() + Block("key \"classname\" \"trigger_radius\"\nkey \"origin\" \"1 2 3\"\n849 \"8\"\n");
  Q7_EXPECT_COM_ERROR(StartLevel(noHeight), ERR_DROP, "height not specified for trigger_radius at (1 2 3)");
}

TEST_F(TriggerTest, DamageThresholdAndAccumulation) {
  StartLevel();
  GameEntity* attacker = G_Spawn();
  GameEntity* strict = DamageTrigger(0, 50);
  // With no accumulation a hit must reach the threshold by itself: 40 is below 50 and leaves
  // nothing behind, while exactly 50 fires.
  G_DamageTriggerHit(strict, attacker, 40, MOD_RIFLE_BULLET);
  EXPECT_EQ(strict->health, G_DAMAGE_TRIGGER_HEALTH);
  EXPECT_EQ(Pending(), 0);
  G_DamageTriggerHit(strict, attacker, 50, MOD_RIFLE_BULLET);
  EXPECT_EQ(Pending(), 1);
  EXPECT_EQ(strict->health, G_DAMAGE_TRIGGER_HEALTH);

  GameEntity* gathering = DamageTrigger(100, 0, 0x200);
  // The hits add up to 40, 80 and 120, so the third passes 100. The count starts at 1 because the
  // strict trigger has already fired.
  for (int hit = 1; hit <= 3; hit++) {
    G_DamageTriggerHit(gathering, attacker, 40, MOD_RIFLE_BULLET);
    EXPECT_EQ(Pending(), hit == 3 ? 2 : 1) << hit;
  }
  // Health is back at its full value after firing, so it holds no trace of the damage gathered.
  EXPECT_EQ(gathering->health, G_DAMAGE_TRIGGER_HEALTH);
  EXPECT_TRUE(gathering->flags & G_TRIGGER_ONCE_FIRED);

  // Through the damage code every hit counts twice: the second one fires.
  GameEntity* radius = DamageTrigger(100, 0);
  // The sums here are 80 after the first hit and 160 after the second, against an accumulation of
  // 100.
  for (int hit = 1; hit <= 2; hit++) {
    G_DamageEntity(radius, attacker, attacker, nullptr, nullptr, 40, 0, MOD_GRENADE_SPLASH, 0, false, 0, 0, 0, 0);
    EXPECT_EQ(Pending(), hit == 2 ? 3 : 2) << hit;
  }
  EXPECT_EQ(radius->health, G_DAMAGE_TRIGGER_HEALTH);
}

TEST_F(TriggerTest, DamageTriggersFilterByMeansOfDeath) {
  StartLevel();
  struct Case {
    uint32_t flags;
    uint32_t mod;
    bool accepted;
  };
  // Each low flag refuses its own kind of damage. 0x100 refuses the kinds that no other flag
  // covers, such as crushing and the unknown means, but lets alien melee and energy through.
  // Without flags even the unknown means is accepted.
  const Case cases[] = {
      {0x1, MOD_PISTOL_BULLET, false},    {0x1, MOD_RIFLE_BULLET, true},       {0x2, MOD_RIFLE_BULLET, false},
      {0x4, MOD_PROJECTILE, false},       {0x4, MOD_EXPLOSIVE, true},          {0x8, MOD_EXPLOSIVE, false},
      {0x8, MOD_EXPLOSIVE_BULLET, false}, {0x10, MOD_GRENADE_SPLASH, false},   {0x10, MOD_GRENADE, true},
      {0x20, MOD_MELEE, false},           {0x100, MOD_MELEE_ALIEN, true},      {0x100, MOD_CRUSH, false},
      {0x100, MOD_TRIGGER_HURT, false},   {0x100, MOD_ENERGY, true},           {0x100, MOD_UNKNOWN, false},
      {0, MOD_UNKNOWN, true},
  };
  GameEntity* t = DamageTrigger(0, 0);
  for (const Case& c : cases) {
    // The filter reads the flags at the time of the call, so one trigger serves all the cases.
    t->spawnFlags = c.flags;
    EXPECT_EQ(G_DamageTriggerAccepts(t, c.mod), c.accepted) << std::hex << c.flags << " " << c.mod;
  }
}

TEST_F(TriggerTest, HurtTriggersHurtOnceASecondAndSwitchByUse) {
  StartLevel();
  GameEntity* hurt = G_Spawn();
  hurt->spawnFlags = 0x10;
  hurt->dmg = 0;
  SP_trigger_hurt(hurt);
  // A damage of 0 is replaced by the default of 5.
  EXPECT_EQ(hurt->dmg, 5);
  EXPECT_EQ(hurt->handlerId, 3);
  GameEntity* victim = G_Spawn();
  victim->takeDamage = 1;
  victim->health = 100;
  const EntityCallbackSet* rows = g_entityHandlers;
  GameLevel* level = G_GetLevel();
  const int start = level->time;
  // Of the 41 touches, 50 ms apart, three do harm, which leaves 85 health.
  for (int t = 0; t <= 2000; t += 50) {
    level->time = start + t;
    rows[hurt->handlerId].touch(hurt, victim, 1);
  }
  EXPECT_EQ(victim->health, 100 - 3 * 5);  // at 0, 1000 and 2000 ms

  // Who takes no damage is tried again on the next touch.
  GameEntity* sturdy = G_Spawn();
  sturdy->takeDamage = 1;
  sturdy->health = 100;
  sturdy->flags |= FL_GODMODE;
  level->time = start + 3000;
  rows[hurt->handlerId].touch(hurt, sturdy, 1);
  // The hurt at 2000 ms had set this time to 3000. The touch that did no damage has not moved it
  // on, so the victim can be hurt in the same millisecond.
  EXPECT_EQ(hurt->nextHurtTime, start + 3000);
  rows[hurt->handlerId].touch(hurt, victim, 1);
  EXPECT_EQ(victim->health, 100 - 4 * 5);

  GameEntity* off = G_Spawn();
  off->spawnFlags = 0x1;
  SP_trigger_hurt(off);
  EXPECT_EQ(off->handlerId, 2);
  EXPECT_EQ(rows[off->handlerId].touch, nullptr);
  // Use changes the handler id, so the row is looked up again for each call; a row kept from
  // before would be the old state's.
  rows[off->handlerId].use(off, victim, victim);
  EXPECT_EQ(off->handlerId, 3);
  rows[off->handlerId].use(off, victim, victim);
  EXPECT_EQ(off->handlerId, 2);
}

TEST_F(TriggerTest, BulletsStartingInsideADamageTriggerHitItOnlyFromTheShotStart) {
  StartLevel();
  GameEntity* attacker = G_Spawn();
  GameEntity* t = G_Spawn();
  t->codeClassname = SL_GetString("trigger_damage", 0);
  t->box = {{0, 0, 0}, {32, 32, 32}};
  SP_trigger_damage(t);
  ASSERT_TRUE(t->contents & G_DAMAGE_TRIGGER_CONTENTS);
  const float outside[3] = {-100, 0, 0}, inside[3] = {0, 0, 0}, end[3] = {100, 0, 0};
  struct Case {
    const float* shotStart;
    const float* start;
    int pending;
  };
  // The counts are running totals. The second case starts inside the box but belongs to a shot
  // fired from outside, so it adds nothing; the third was fired from inside and adds one.
  const Case cases[] = {{outside, outside, 1}, {outside, inside, 1}, {inside, inside, 2}};
  for (const Case& c : cases) {
    G_BulletHitDamageTriggers(attacker, c.shotStart, c.start, end, 10, MOD_RIFLE_BULLET);
    EXPECT_EQ(Pending(), c.pending);
  }
  // The path runs 200 above a box that reaches up to 32, so the total stays at 2.
  const float above[3] = {-100, 0, 200}, aboveEnd[3] = {100, 0, 200};
  G_BulletHitDamageTriggers(attacker, above, above, aboveEnd, 10, MOD_RIFLE_BULLET);
  EXPECT_EQ(Pending(), 2);
}

}  // namespace
