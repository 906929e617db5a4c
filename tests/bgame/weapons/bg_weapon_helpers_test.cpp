/*
 * Runs the weapon helper functions against small weapons registered for each test and checks their
 * answers. A weapon is built by setting numbered fields, Add puts it in the table, and the index
 * it returns is what the helpers take. State that belongs to a player is written by hand into a
 * zeroed PlayerState, where a weapon in slot n of weapons has its record in slot n of
 * weaponRecords. The event tests need neither a weapon nor a player, and the owner test instead
 * replaces a callback so that entity lookups read a local array.
 */
#include "bgame/weapons/bg_weapon_helpers.h"
#include "bgame/weapons/bg_weapon_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "bgame/bg_callbacks.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_pmove_weapon.h"
#include "bg_weapon_test_support.h"

namespace {

// The base SetUp runs first so that weapons can be added, then the player state is made afresh.
// GoogleTest builds a new fixture for each test, so no weapon slot, perk or flag carries over from
// one test to the next.
class WeaponHelpers : public WeaponTableTest {
 protected:
  void SetUp() override {
    WeaponTableTest::SetUp();
    ps = std::make_unique<PlayerState>();
    // Puts zero in every byte, so a test sets only the fields it depends on, and the slots it
    // leaves alone hold weapon 0.
    memset(ps.get(), 0, sizeof(PlayerState));
  }
  std::unique_ptr<PlayerState> ps;
};

// The two properties are independent: EV_FIRE_WEAPON_LASTSHOT_LEFT has to be in both lists, while
// a ball pass and EV_NONE are in neither.
TEST(WeaponEvents, LeftHandAndLastShotEventLists) {
  struct Case {
    uint32_t event;
    bool left, lastShot;
  } cases[] = {
      {EV_FIRE_WEAPON, false, false},
      {EV_FIRE_WEAPON_LEFT, true, false},
      {EV_FIRE_WEAPON_LASTSHOT, false, true},
      {EV_FIRE_WEAPON_LASTSHOT_LEFT, true, true},
      {EV_EJECT_BRASS_LEFT, true, false},
      {EV_HITCLIENT_FIRE_WEAPON_LASTSHOT_LEFT, true, true},
      {EV_SV_FIRE_WEAPON_LASTSHOT, false, true},
      {EV_SV_FIRE_WEAPON_LEFT, true, false},
      {EV_SV_FIRE_WEAPON_BALL_PASS, false, false},
      {EV_NONE, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BG_IsLeftHandWeaponEvent(c.event), c.left) << BG_GetEntityEventName(c.event);
    EXPECT_EQ(BG_IsLastShotWeaponEvent(c.event), c.lastShot) << BG_GetEntityEventName(c.event);
  }
}

// Flag value 4 alone picks the fatal variant. The row with 0xFB sets the other seven low bits and
// still expects the plain client event. Impact 9 gives the same events as impact 1, and impacts 0
// and 4 give EV_NONE whether or not the fatal flag is set.
TEST(WeaponEvents, BulletHitEventsByImpactType) {
  struct Case {
    uint32_t impact, flags;
    uint32_t hit, client;
  } cases[] = {
      {1, 0, EV_BULLET_HIT, EV_BULLET_HIT_CLIENT_SMALL},
      {9, 4, EV_BULLET_HIT, EV_BULLET_HIT_CLIENT_SMALL_FATAL},
      {2, 0, EV_BULLET_HIT, EV_BULLET_HIT_CLIENT_LARGE},
      {2, 0xFB, EV_BULLET_HIT, EV_BULLET_HIT_CLIENT_LARGE},
      {3, 4, EV_BULLET_HIT_EXPLODE, EV_BULLET_HIT_CLIENT_EXPLODE_FATAL},
      {4, 0, EV_NONE, EV_NONE},
      {0, 4, EV_NONE, EV_NONE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BG_GetBulletHitEvent(c.impact), c.hit) << c.impact;
    EXPECT_EQ(BG_GetBulletHitClientEvent(c.impact, c.flags), c.client) << c.impact << " " << c.flags;
  }
}

TEST_F(WeaponHelpers, ImpactsPenetrationAndPelletsFollowExplosiveBullets) {
  const uint32_t rifle = Add(WeaponBuilder("q7_rifle_mp").Int(1348, PENETRATE_TYPE_SMALL));
  const uint32_t large = Add(WeaponBuilder("q7_large_mp").Flag(3486).Int(1348, 0));
  const uint32_t boom = Add(WeaponBuilder("q7_boom_mp").Flag(3496).Int(1348, PENETRATE_TYPE_SMALL));
  const uint32_t shotgun = Add(WeaponBuilder("q7_shotgun_mp").Int(1344, WEAPCLASS_SPREAD));
  // Perks are a bit array of 32-bit words, so perk 49 is bit 17 of the second word.
  const uint32_t none[4] = {}, explosive[4] = {0, 1u << (49 - 32), 0, 0};
  // The perk overrides what the weapon says: the rifle goes from impact 1 to 3 and stops
  // penetrating, and the shotgun stops counting as a pellet weapon. The boom weapon reaches impact
  // 3 through its own flag and does not penetrate either, although it has a penetration type.
  struct Case {
    uint32_t weapon;
    const uint32_t* perks;
    uint32_t impact;
    bool penetrates, pellets;
  } cases[] = {
      {rifle, none, 1, true, false},      {rifle, explosive, 3, false, false},
      {large, none, 2, false, false},     {boom, none, 3, false, false},
      {shotgun, none, 1, false, true},    {shotgun, explosive, 3, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BG_GetWeaponImpactType(c.perks, c.weapon, false), c.impact) << c.weapon;
    EXPECT_EQ(BG_CanWeaponPenetrate(c.perks, c.weapon, false), c.penetrates) << c.weapon;
    EXPECT_EQ(BG_IsPelletWeapon(c.perks, c.weapon, false), c.pellets) << c.weapon;
  }
  // The helper reports through its return value whether an impact is forced, and the type comes
  // back through the pointer, so the value is compared only after the call that returned true.
  uint32_t forced = 0;
  EXPECT_FALSE(BG_GetForcedImpactType(none, &forced));
  EXPECT_TRUE(BG_GetForcedImpactType(explosive, &forced));
  EXPECT_EQ(forced, BG_IMPACT_FORCED_EXPLOSIVE);
}

TEST_F(WeaponHelpers, VariableZoomByLevel) {
  const uint32_t zoom = Add(WeaponBuilder("q7_zoom_mp").Flag(3494));
  const uint32_t plain = Add(WeaponBuilder("q7_plain_mp"));
  // The zoom level is kept per owned weapon, so both weapons need a slot before their records mean
  // anything.
  ps->weapons[0] = zoom;
  ps->weapons[1] = plain;
  struct Case {
    uint32_t weapon, level;
    float fov;
  } cases[] = {{zoom, 0, 25}, {zoom, 1, 15}, {zoom, 2, 8}, {zoom, 3, 0}, {plain, 1, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    // Both records get the same level. The plain weapon's 0 at level 1 therefore comes from its
    // missing flag and not from an unset level. Level 3 is past the last of the three fields of
    // view and also gives 0.
    ps->weaponRecords[0].zoomLevel = c.level;
    ps->weaponRecords[1].zoomLevel = c.level;
    EXPECT_EQ(BG_GetWeaponVariableZoomFov(ps.get(), c.weapon), c.fov) << c.weapon << " " << c.level;
  }
}

TEST_F(WeaponHelpers, IndexesBeyondTheTableAreRefused) {
  // The largest accepted value of field 1392 is 8. The weapon with 9 is a registered one, so its
  // refusal comes from the field and not from the index.
  const uint32_t inRange = Add(WeaponBuilder("q7_depth_mp").Int(1392, 8));
  const uint32_t outOfRange = Add(WeaponBuilder("q7_deep_mp").Int(1392, 9));
  // Valid indexes run from 0 to count - 1. The field check must refuse count as well, since there
  // is no weapon there to read.
  const uint32_t count = BG_GetNumWeapons();
  EXPECT_TRUE(BG_IsWeaponIndexValid(count - 1));
  EXPECT_FALSE(BG_IsWeaponIndexValid(count));
  EXPECT_TRUE(BG_WeaponField1392InRange(0));
  EXPECT_TRUE(BG_WeaponField1392InRange(inRange));
  EXPECT_FALSE(BG_WeaponField1392InRange(outOfRange));
  EXPECT_FALSE(BG_WeaponField1392InRange(count));
}

TEST_F(WeaponHelpers, WeaponRecordFlags) {
  const uint32_t staged = Add(WeaponBuilder("q7_staged_mp").Flag(3544).Byte(3543, 1).Int(1384, 2));
  const uint32_t plain = Add(WeaponBuilder("q7_plain_mp"));
  ps->weapons[0] = staged;
  ps->weapons[1] = plain;
  // The last argument picks the element of needsRechamber, so each hand has its own mark within
  // one weapon record.
  BG_SetWeaponNeedsRechamber(ps.get(), staged, 1);
  EXPECT_EQ(ps->weaponRecords[0].needsRechamber[1], 1);
  BG_ClearWeaponNeedsRechamber(ps.get(), staged, 1);
  EXPECT_EQ(ps->weaponRecords[0].needsRechamber[1], 0);
  BG_SetWeaponAltReloadFlag(ps.get(), staged, 1);
  BG_SetWeaponAltReloadFlag(ps.get(), plain, 1);
  // The same call was made for both weapons, but the plain one lacks the fields that make the flag
  // meaningful and still reads as not set.
  EXPECT_TRUE(BG_GetWeaponAltReloadFlag(ps.get(), staged));
  EXPECT_FALSE(BG_GetWeaponAltReloadFlag(ps.get(), plain));
  // Storing 2 after 1 makes the flag read as false again, so the value passed is not treated as a
  // plain non-zero test.
  BG_SetWeaponAltReloadFlag(ps.get(), staged, 2);
  EXPECT_FALSE(BG_GetWeaponAltReloadFlag(ps.get(), staged));
  // A weapon not owned has no record to set.
  BG_SetWeaponNeedsRechamber(ps.get(), staged + 5, 0);
  EXPECT_EQ(BG_GetWeaponAutoReload(staged, false), 2u);
  EXPECT_FALSE(BG_WeaponUsesDualClipReload(ps.get(), staged, false));
  // Dual clip reload needs both sides: the staged weapon fails without this perk bit, and the
  // plain weapon fails with it.
  ps->perks[0] = 1u << 1;
  EXPECT_TRUE(BG_WeaponUsesDualClipReload(ps.get(), staged, false));
  EXPECT_FALSE(BG_WeaponUsesDualClipReload(ps.get(), plain, false));
  // Slot 1 belongs to the plain weapon, so the staged weapon in slot 0 must not report the device.
  ps->weaponRecords[1].placedDevice = 1;
  EXPECT_TRUE(BG_HasPlacedDevice(plain, ps.get()));
  EXPECT_FALSE(BG_HasPlacedDevice(staged, ps.get()));
  EXPECT_FALSE(BG_HasPlacedDevice(0, ps.get()));
}

TEST_F(WeaponHelpers, HoldingBreathAndScopes) {
  const uint32_t scope = Add(WeaponBuilder("q7_scope_mp").Flag(3490).Flag(3566).Flag(3533).Float(2540, 0.5f));
  const uint32_t irons = Add(WeaponBuilder("q7_irons_mp").Int(2328, 1));
  const uint32_t toggles = Add(WeaponBuilder("q7_toggle_mp").Flag(3533).Flag(3534));
  ps->weapon = scope;
  ps->weapons[0] = scope;
  EXPECT_TRUE(BG_WeaponCanHoldBreath(ps.get()));
  EXPECT_FALSE(BG_WeaponHoldBreathBlocked(ps.get()));
  // Being on a turret both removes the ability and reports it as blocked, so the two helpers are
  // checked as a pair before the flag is cleared.
  ps->eFlags = EF_TURRET;
  EXPECT_FALSE(BG_WeaponCanHoldBreath(ps.get()));
  EXPECT_TRUE(BG_WeaponHoldBreathBlocked(ps.get()));
  ps->eFlags = 0;
  ps->weapon = irons;
  EXPECT_FALSE(BG_WeaponCanHoldBreath(ps.get()));
  // Perk 37 is bit 5 of the second word. It lets the irons weapon hold breath, which it could not
  // do one step earlier.
  ps->perks[1] = 1u << (37 - 32);
  EXPECT_TRUE(BG_WeaponCanHoldBreath(ps.get()));
  ps->weapon = toggles;
  ps->eFlags = EF_SEATED;
  EXPECT_FALSE(BG_WeaponHoldBreathBlocked(ps.get()));
  ps->eFlags = 0;

  ps->weapon = scope;
  EXPECT_FALSE(BG_IsScopeOverlayActive(ps.get()));
  // At exactly 0.5 the overlay is already on, while the threshold check wants more than that and
  // passes at 0.6.
  ps->adsFraction = 0.5f;
  EXPECT_TRUE(BG_IsScopeOverlayActive(ps.get()));
  EXPECT_FALSE(BG_IsAdsBeyondThreshold(ps.get()));
  ps->adsFraction = 0.6f;
  EXPECT_TRUE(BG_IsAdsBeyondThreshold(ps.get()));
  ps->weapon = irons;
  EXPECT_TRUE(BG_IsScopeOverlayActive(ps.get()));
  // The scope toggle needs the flag, a full aim and the record's toggle.
  ps->weaponRecords[0].scopeToggle = 1;
  ps->adsFraction = 1.0f;
  EXPECT_TRUE(BG_IsWeaponScopeToggleActive(scope, ps.get()));
  ps->adsFraction = 0.99f;
  EXPECT_FALSE(BG_IsWeaponScopeToggleActive(scope, ps.get()));
  ps->holdBreathTime = 1;
  EXPECT_TRUE(BG_IsHoldingBreath(ps.get()));
}

TEST_F(WeaponHelpers, ForcesAndStanceUse) {
  const uint32_t w = Add(WeaponBuilder("q7_force_mp").Int(1624, 30).Float(2704, 2).Float(2708, 0.5f).Byte(3512, 1));
  const uint32_t free = Add(WeaponBuilder("q7_free_mp"));
  // The damage force is a product: 30 from field 1624 times 2 from field 2704 gives 60.
  EXPECT_FLOAT_EQ(BG_GetWeaponDamageForce(w, false), 60.0f);
  EXPECT_FLOAT_EQ(BG_GetWeaponForceScale(w, false), 125.0f);
  EXPECT_TRUE(BG_WeaponUsableInStance(ps.get(), w));
  // Prone rules out only the weapon with byte 3512 set; the other one stays usable in the same
  // stance.
  ps->moveFlags = PMF_PRONE;
  EXPECT_FALSE(BG_WeaponUsableInStance(ps.get(), w));
  EXPECT_TRUE(BG_WeaponUsableInStance(ps.get(), free));
}

TEST_F(WeaponHelpers, DualWieldAndBallAndLinks) {
  const uint32_t w = Add(WeaponBuilder("q7_akimbo_mp"));
  const uint32_t ball = Add(WeaponBuilder("q7_ball_mp").Int(1344, WEAPCLASS_BALL));
  ps->weapons[0] = w;
  ps->weapon = w;
  EXPECT_FALSE(BG_IsPlayerWeaponDualWield(ps.get()));
  // The flag sits in the weapon's record, so the helpers find it through the slot that holds the
  // current weapon.
  ps->weaponRecords[0].dualWield = 1;
  EXPECT_TRUE(BG_IsPlayerWeaponDualWield(ps.get()));
  EXPECT_TRUE(BG_IsActiveWeaponDualWield(ps.get()));
  // The status bit is not enough by itself: with it set, the ball-class weapon answers true and
  // the ordinary one false.
  ps->statusFlags = 0x4;
  EXPECT_TRUE(BG_IsCarryingBall(ps.get(), ball, false));
  EXPECT_FALSE(BG_IsCarryingBall(ps.get(), w, false));
  ps->psMember028 = BG_ENTITY_NONE;
  EXPECT_FALSE(BG_HasLinkedEntity(ps.get()));
  ps->psMember028 = 300;
  EXPECT_TRUE(BG_HasLinkedEntity(ps.get()));
  // Three stages: no array, an array with two null entries, and an array with one animation. Only
  // the last counts, so an array pointer that is merely present proves nothing.
  static const XAnim* akimbo[2] = {nullptr, nullptr};
  WeaponDef def{};
  EXPECT_FALSE(BG_WeaponHasAkimboAnims(&def));
  def.akimboAnims = akimbo;
  EXPECT_FALSE(BG_WeaponHasAkimboAnims(&def));
  static TestXAnim anim;
  akimbo[1] = reinterpret_cast<const XAnim*>(&anim);
  EXPECT_TRUE(BG_WeaponHasAkimboAnims(&def));
}

EntityState s_states[400];
// Ignores its first argument and returns null outside 0 to 399, so a stray entity number cannot
// read past the array.
EntityState* State(int, int n) { return n >= 0 && n < 400 ? &s_states[n] : nullptr; }

TEST(WeaponOwner, TurretsOnVehiclesAnswerForTheVehicle) {
  // Starts from a copy of the current row, so the other callbacks keep working and only the entity
  // lookup changes.
  GameModuleCallbacks row = *BG_GetGameModuleCallbacks(GAME_MODULE_GAME);
  row.entityState = State;
  BG_OverrideGameModuleCallbacks(GAME_MODULE_GAME, &row);
  memset(s_states, 0, sizeof(s_states));
  s_states[300].eType = ET_TURRET;
  // A link is stored as the entity number plus one, so a zeroed state means no link: 302 here
  // stands for entity 301.
  s_states[300].linkWord = 301 + 1;
  s_states[301].eType = ET_VEHICLE;
  s_states[302].eType = ET_TURRET;
  s_states[302].linkWord = 303 + 1;
  s_states[303].eType = ET_SCRIPTMOVER;
  s_states[304].eType = ET_TURRET;
  s_states[305].eType = ET_HELICOPTER;
  s_states[305].linkWord = 301 + 1;
  // Only a turret linked to a vehicle answers with the vehicle. Turret 302 hangs on a script
  // mover, 304 has no link, and 305 is linked to the vehicle but is a helicopter, so these three
  // answer with their own number.
  EXPECT_EQ(BG_ResolveOwnerEntityNumber(GAME_MODULE_GAME, 300), 301);
  EXPECT_EQ(BG_ResolveOwnerEntityNumber(GAME_MODULE_GAME, 302), 302);
  EXPECT_EQ(BG_ResolveOwnerEntityNumber(GAME_MODULE_GAME, 304), 304);
  EXPECT_EQ(BG_ResolveOwnerEntityNumber(GAME_MODULE_GAME, 305), 305);
  // The row was installed outside any fixture, so no TearDown withdraws it. The checks above are
  // EXPECT, which carry on after a failure, so this line is reached either way.
  BG_OverrideGameModuleCallbacks(GAME_MODULE_GAME, nullptr);
}

}  // namespace
