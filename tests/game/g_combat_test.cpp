// The rules of hits that need only the weapon table: the location damage table and its
// multipliers, bullet damage falloff, pellet spread from the shot seed, ricochet directions and
// knockback.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>

#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_test_support.h"
#include "core/config/dvar.h"
#include "game/g_bullet.h"
#include "game/g_damage.h"
#include "game/g_death.h"
#include "game/g_hitloc.h"
#include "game/g_level_assets.h"
#include "game/g_records.h"
#include "script/scr_stringlist.h"
#include "script/scr_stringlist_local.h"
#include "support/expect_error.h"

using namespace bg_test_weapons;

namespace {

// The byte offset of the per-location multiplier pointer in WeaponDef, which the weapon builders'
// Pointer calls below use to give a test weapon its own multipliers.
constexpr int kLocationMultipliers = static_cast<int>(offsetof(WeaponDef, locationDamageMultipliers));

class CombatRulesTest : public WeaponTableTest {
 protected:
  // The order matters: the base fixture comes first, the string list and the dvars are then
  // emptied so nothing carries over from an earlier test, and the damage dvars can only be
  // registered once Dvar_Init has run.
  void SetUp() override {
    WeaponTableTest::SetUp();
    SL_ResetForTest();
    Dvar_Shutdown();
    Dvar_Init();
    G_RegisterDamageDvars();
  }
  // The text must be registered under HITLOC_TABLE_FILE before the load, as the loader takes no
  // argument and finds the file by that name.
  void LoadTable(const std::string& text) {
    TestRegisterRawFile(HITLOC_TABLE_FILE, text);
    G_LoadHitLocationTable();
  }
  // Looks a string up without adding it, so a location name resolves only if something has already
  // put it in the string list.
  static uint32_t Id(const char* name) { return SL_FindString(name); }
};

// Weapon 0 brings no multiplier of its own, so the loop sees the bare table. The head takes the
// file's 2.5, the gun keeps its default of 0 and the rest keep 1. The unknown name "nose" is
// passed over without an error and without touching another location.
TEST_F(CombatRulesTest, TheTableChangesOnlyTheLocationsItNames) {
  LoadTable("LOCDMGTABLE\\head\\2.5\\nose\\9");
  for (uint32_t loc = 0; loc < HITLOC_NUM; loc++) {
    const float expected = loc == HITLOC_HEAD ? 2.5f : loc == HITLOC_GUN ? 0.0f : 1.0f;
    EXPECT_FLOAT_EQ(G_GetWeaponHitLocMultiplier(loc, 0, false), expected) << loc;
  }
  EXPECT_EQ(G_HitLocationFromString(Id("left_foot")), HITLOC_L_FOOT);
  EXPECT_EQ(G_HitLocationFromString(Id("soft")), HITLOC_SOFT);
  // SL_GetString makes "nose" a real string, so this checks a valid id that names no location; the
  // next line covers the id 0.
  EXPECT_EQ(G_HitLocationFromString(SL_GetString("nose", 0)), HITLOC_NONE);
  EXPECT_EQ(G_HitLocationFromString(0), HITLOC_NONE);
  EXPECT_STREQ(SL_ConvertToString(G_HitLocationName(HITLOC_TORSO_UPPER)), "torso_upper");
  EXPECT_STREQ(SL_ConvertToString(G_MeansOfDeathName(MOD_HEAD_SHOT)), "MOD_HEAD_SHOT");
  EXPECT_STREQ(SL_ConvertToString(G_MeansOfDeathName(19)), "badMOD");
  // As a signed number this is -1, which a signed test against the upper bound alone would let
  // through as an index.
  EXPECT_STREQ(SL_ConvertToString(G_MeansOfDeathName(0xFFFFFFFFu)), "badMOD");
}

TEST_F(CombatRulesTest, TheProjectsOwnTableLoads) {
  LoadTable(ContentHitLocationTable());
  EXPECT_FLOAT_EQ(G_GetWeaponHitLocMultiplier(HITLOC_GUN, 0, false), 0.0f);
  // Only a bound is asked of the head, so its exact value in the project's table can be tuned
  // without breaking this test.
  EXPECT_GT(G_GetWeaponHitLocMultiplier(HITLOC_HEAD, 0, false), 1.0f);
  EXPECT_FLOAT_EQ(G_GetWeaponHitLocMultiplier(HITLOC_TORSO_UPPER, 0, false), 1.0f);
}

TEST_F(CombatRulesTest, TableFileErrorsStopTheLevel) {
  // The first two cases fail on a missing file and on a wrong leading tag. The last two have the
  // right tag but carry a semicolon or a quote in the value, which makes the whole table invalid.
  const struct {
    const char* text;  // null: no file
    const char* message;
  } cases[] = {
      {nullptr, "Could not load hitloc damage table file [info/mp_lochit_dmgtable]"},
      {"BULLET_PEN_TABLE\\head\\2", "File [info/mp_lochit_dmgtable] is not a hitloc damage table file"},
      {"LOCDMGTABLE\\head\\2;", "File [info/mp_lochit_dmgtable] is not a valid hitloc damage table"},
      {"LOCDMGTABLE\\head\\\"2\"", "is not a valid hitloc damage table"},
  };
  for (const auto& c : cases) {
    // The database is emptied for each case, since a table registered by an earlier one would
    // otherwise still be found.
    ResetDatabase();
    BeginZone(1, "common_mp", 0x4);
    TestRegisterRawFile("codescripts/$default", "");
    if (c.text) TestRegisterRawFile(HITLOC_TABLE_FILE, c.text);
    Q7_EXPECT_COM_ERROR(G_LoadHitLocationTable(), ERR_DROP, c.message);
  }
  ResetDatabase();
  BeginZone(1, "common_mp", 0x4);
  // A value of 1100 digits is too long for the parser, which must raise an error and not cut the
  // text short.
  TestRegisterRawFile(HITLOC_TABLE_FILE, "LOCDMGTABLE\\head\\" + std::string(1100, '1'));
  Q7_EXPECT_COM_ERROR(G_LoadHitLocationTable(), ERR_DROP, "Too many characters");
}

TEST_F(CombatRulesTest, OnlyBulletWeaponsOffTurretsAddTheirOwnMultiplier) {
  LoadTable("LOCDMGTABLE\\head\\2");
  // Three weapons share this one array, so any difference between their results comes from the
  // kind of weapon.
  static float perLocation[HITLOC_NUM];
  for (float& m : perLocation) m = 1.0f;
  perLocation[HITLOC_HEAD] = 1.5f;
  const uint32_t rifle = Add(AutomaticRifle().Pointer(kLocationMultipliers, perLocation));
  const uint32_t turret =
      Add(AutomaticRifle().String(0, "q7_turret_mp").Int(1344, WEAPCLASS_TURRET).Pointer(kLocationMultipliers, perLocation));
  const uint32_t grenade = Add(CookableGrenade().Pointer(kLocationMultipliers, perLocation));
  const uint32_t bare = Add(AutomaticRifle().String(0, "q7_bare_mp"));
  // The two values are multiplied: 2 from the table times the rifle's own 1.5 gives 3. The turret,
  // the grenade and weapon 0 stay at the table's 2.
  EXPECT_FLOAT_EQ(G_GetWeaponHitLocMultiplier(HITLOC_HEAD, rifle, false), 3.0f);
  EXPECT_FLOAT_EQ(G_GetWeaponHitLocMultiplier(HITLOC_HEAD, turret, false), 2.0f);
  EXPECT_FLOAT_EQ(G_GetWeaponHitLocMultiplier(HITLOC_HEAD, grenade, false), 2.0f);
  EXPECT_FLOAT_EQ(G_GetWeaponHitLocMultiplier(HITLOC_HEAD, 0, false), 2.0f);
  // A definition without its own table keeps the table's value.
  EXPECT_FLOAT_EQ(G_GetWeaponHitLocMultiplier(HITLOC_HEAD, bare, false), 2.0f);
}

TEST_F(CombatRulesTest, BulletDamageFallsOffBetweenItsRanges) {
  // Full 30 up to 800 units, 20 from 1600 on.
  const uint32_t rifle = Add(AutomaticRifle());
  // With this field at 30 the damage no longer drops with distance, so in the flat cases only the
  // power changes the result.
  const uint32_t flat = Add(AutomaticRifle().String(0, "q7_flat_mp").Int(3236, 30));
  // Between the ranges the damage is interpolated, then scaled by power, and the fraction is
  // dropped. At 1400 units, three quarters of the way from 800 to 1600, 30 - 0.75 x 10 = 22.5
  // gives 22. At 1200 units with power 0.3, 25 x 0.3 = 7.5 gives 7.
  const struct {
    uint32_t weapon;
    float distance;
    float power;
    int damage;
  } cases[] = {
      {rifle, 100.0f, 1.0f, 30},  {rifle, 800.0f, 1.0f, 30},  {rifle, 1200.0f, 1.0f, 25},
      {rifle, 1400.0f, 1.0f, 22}, {rifle, 1600.0f, 1.0f, 20}, {rifle, 5000.0f, 1.0f, 20},
      {rifle, 100.0f, 0.5f, 15},  {rifle, 1200.0f, 0.3f, 7},  {flat, 5000.0f, 1.0f, 30},
      {flat, 5000.0f, 0.45f, 13},
  };
  for (const auto& c : cases) {
    BulletParams bullet = {};
    bullet.power = c.power;
    BulletHitTrace trace = {};
    // The zeroed bullet starts at the origin, so this one coordinate is the whole distance
    // travelled.
    trace.hitPos[1] = c.distance;
    EXPECT_EQ(Bullet_CalcDamage(&bullet, &trace, c.weapon, false, nullptr), c.damage)
        << c.distance << " at power " << c.power;
  }
}

// The shared generator, written out: seed = seed x 214013 + 2531011, value (seed >> 17) / 32768.
float NextUnit(uint32_t* seed) {
  *seed = *seed * 214013u + 2531011u;
  // The shift leaves 15 bits, 0 to 32767, so the result can be 0 but never reaches 1.
  return static_cast<float>(*seed >> 17) / 32768.0f;
}

TEST(BulletSpread, TheSameSeedGivesTheSamePelletsAndTheyFollowTheGenerator) {
  WeaponFireParams wp = {};
  wp.forward[0] = 1.0f;
  wp.right[1] = -1.0f;
  wp.up[2] = 1.0f;
  wp.muzzle[2] = 60.0f;
  // Three copies of one seed: two go through the game's function, one with and one without a
  // direction output, and the third drives the formula written out here.
  uint32_t server = 12345, client = 12345, reference = 12345;
  for (int pellet = 0; pellet < 12; pellet++) {
    float a[3], b[3], dir[3];
    Bullet_GetEndPos(&server, 0.0f, 5.0f, a, dir, 0.0f, 360.0f, &wp, 1000.0f);
    Bullet_GetEndPos(&client, 0.0f, 5.0f, b, nullptr, 0.0f, 360.0f, &wp, 1000.0f);
    // Compared exactly, without a tolerance: equal seeds must give identical end points whether or
    // not the direction is asked for.
    for (int i = 0; i < 3; i++) EXPECT_EQ(a[i], b[i]);
    // The angle takes the first draw and the radius the second; swapping these two lines would
    // compare against different pellets. The radius grows linearly with its draw, up to tan(5
    // degrees) x 1000, about 87.5 units.
    const double angle = NextUnit(&reference) * 360.0 * M_PI / 180.0;
    const double radius = std::tan(5.0 * M_PI / 180.0) * 1000.0 * NextUnit(&reference);
    EXPECT_NEAR(a[0], 1000.0, 1e-3);
    // The cosine is negated because the right axis points along -y.
    EXPECT_NEAR(a[1], -std::cos(angle) * radius, 2e-3);
    EXPECT_NEAR(a[2], 60.0 + std::sin(angle) * radius, 2e-3);
    EXPECT_NEAR(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2], 1.0, 1e-5);
  }
  // Equal seeds at the end show that each pellet uses exactly two draws, 24 for the twelve.
  EXPECT_EQ(server, reference);
  // No spread: straight down the forward axis.
  float end[3];
  uint32_t seed = 1;
  Bullet_GetEndPos(&seed, 0.0f, 0.0f, end, nullptr, 0.0f, 360.0f, &wp, BULLET_RANGE);
  EXPECT_FLOAT_EQ(end[0], BULLET_RANGE);
  EXPECT_FLOAT_EQ(end[1], 0.0f);
  EXPECT_FLOAT_EQ(end[2], 60.0f);
}

TEST(BulletRicochet, TheNewDirectionIsTheFacingAcrossTheBullet) {
  // The part of the facing that lies along the bullet is removed and the rest normalised. In the
  // second case the bullet flies along y, so (0.6, -0.8, 0) loses its y, leaving (0.6, 0, 0),
  // which becomes (1, 0, 0).
  const struct {
    float dir[3];
    float facing[3];
    float expected[3];
  } cases[] = {
      // Head-on into a shield facing the shooter at 45 degrees: out along the shield's slant.
      {{1, 0, 0}, {-0.70710677f, 0.70710677f, 0}, {0, 1, 0}},
      {{0, 1, 0}, {0.6f, -0.8f, 0}, {1, 0, 0}},
      // A facing tilted down is lifted first: z = min(-0.6 + 0.5, 0.1) = -0.1, renormalised.
      {{1, 0, 0}, {-0.8f, 0, -0.6f}, {0, 0, -1}},
  };
  for (const auto& c : cases) {
    float out[3];
    Bullet_RicochetDir(c.dir, c.facing, out);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(out[i], c.expected[i], 2e-3) << i;
  }
}

TEST_F(CombatRulesTest, KnockbackByStanceWithItsCapAndTimer) {
  const float up[3] = {0, 0, 1};
  // Damage is scaled by 0.3 standing, 0.15 ducked or 0.02 prone, cut to a whole number and capped
  // at 60. The timer is twice the knockback but at least 50: ducked, 100 damage gives 15, and 2 x
  // 15 = 30 is raised to 50. A timer already running is left alone, though the velocity is still
  // added.
  const struct {
    uint32_t moveFlags;
    int32_t eFlags;
    int32_t timer;
    int damage;
    float velocity;  // knockback x 1000 / 250
    int32_t timerAfter;
  } cases[] = {
      {0, 0, 0, 100, 120.0f, 60},         // 0.3 -> 30
      {0, 0, 0, 1000, 240.0f, 120},       // 300 capped at 60
      {PMF_DUCKED, 0, 0, 100, 60.0f, 50},  // 15, timer at least 50
      {PMF_PRONE, 0, 0, 100, 8.0f, 50},   // 2
      {PMF_PRONE, 0, 0, 40, 0.0f, 0},     // 0.8 -> 0: nothing
      {0, 0, 30, 100, 120.0f, 30},        // a running timer stays
      {0, 0x1000, 0, 100, 0.0f, 0},       // on a turret
      {0x2000, 0, 0, 100, 0.0f, 0},       // no knockback
  };
  for (const auto& c : cases) {
    PlayerState ps = {};
    ps.moveFlags = c.moveFlags;
    ps.eFlags = c.eFlags;
    ps.pmTime = c.timer;
    // The push is straight up, so velocity[2] holds all of it.
    G_ApplyKnockback(nullptr, c.damage, up, &ps);
    EXPECT_FLOAT_EQ(ps.velocity[2], c.velocity) << c.damage << " " << c.moveFlags;
    EXPECT_EQ(ps.pmTime, c.timerAfter) << c.damage << " " << c.moveFlags;
    // The flag is checked only where this hit started the timer; the case with a timer already
    // running is left out.
    if (c.timer == 0 && c.timerAfter) {
      EXPECT_TRUE(ps.moveFlags & PMF_TIME_KNOCKBACK);
    }
  }
}

}  // namespace

namespace {

TEST(DeathAnimation, HitLocationAndDirectionGroups) {
  // Helmet and head share group 1, neck and upper torso group 2, legs and feet group 3. Everything
  // else, including the lower torso and the hands, falls into group 0.
  const struct {
    uint32_t loc;
    uint32_t value;
  } locations[] = {{HITLOC_NONE, 0},       {HITLOC_HELMET, 1},     {HITLOC_HEAD, 1},  {HITLOC_NECK, 2},
                   {HITLOC_TORSO_UPPER, 2}, {HITLOC_TORSO_LOWER, 0}, {HITLOC_R_HAND, 0}, {HITLOC_R_LEG_UPPER, 3},
                   {HITLOC_L_FOOT, 3},     {HITLOC_GUN, 0},        {HITLOC_SOFT, 0}};
  for (const auto& c : locations) EXPECT_EQ(G_DeathAnimHitLocationValue(c.loc), c.value) << c.loc;

  // Facing +x. The direction is where the hit travels: from behind it pushes along +x.
  const float view[3] = {0, 0, 0};
  const struct {
    float dir[3];
    uint32_t mod;
    uint32_t value;
  } directions[] = {
      {{-1, 0, 0}, MOD_RIFLE_BULLET, 0},     // from the front
      {{1, 0, 0}, MOD_RIFLE_BULLET, 3},      // from behind
      {{0, -1, 0}, MOD_RIFLE_BULLET, 1},     // moving to the right: from the left
      {{0, 1, 0}, MOD_RIFLE_BULLET, 2},      // from the right
      {{-0.8f, 0.6f, 0}, MOD_RIFLE_BULLET, 0},  // 37 degrees off the front: inside 45
      {{-0.6f, 0.8f, 0}, MOD_RIFLE_BULLET, 2},  // 53 degrees: a side hit
      {{-0.6f, 0.8f, 0}, MOD_MELEE, 0},         // melee's front reaches 60 degrees
  };
  for (const auto& c : directions) {
    EXPECT_EQ(G_DeathAnimHitDirectionValue(c.dir, view, c.mod), c.value) << c.dir[0] << "," << c.dir[1];
  }
  // Without a direction the hit counts as one from the front.
  EXPECT_EQ(G_DeathAnimHitDirectionValue(nullptr, view, MOD_RIFLE_BULLET), 0u);
}

TEST(DeathYaw, FacesTheAttackerElseTheInflictorElseKeepsItsOwn) {
  static GameEntity self, attacker, inflictor;
  // The entities are static, so they are cleared here to start from zero if the test runs again in
  // the same process.
  self = {};
  attacker = {};
  inflictor = {};
  self.currentAngles[1] = 33.7f;
  attacker.currentOrigin[1] = 10.0f;   // straight along +y: 90
  inflictor.currentOrigin[0] = -10.0f;  // along -x: 180
  PlayerState ps = {};
  G_SetDeathYaw(&self, &inflictor, &attacker, &ps);
  EXPECT_EQ(ps.deadYaw, 90);
  // An attacker who is the victim gives no direction to face, so the inflictor is used.
  G_SetDeathYaw(&self, &inflictor, &self, &ps);
  EXPECT_EQ(ps.deadYaw, 180);
  // With neither entity the victim's own yaw stays, cut from 33.7 to 33 and not rounded.
  G_SetDeathYaw(&self, nullptr, nullptr, &ps);
  EXPECT_EQ(ps.deadYaw, 33);
}

}  // namespace
