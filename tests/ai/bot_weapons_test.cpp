// What a bot makes of its weapons: the range it engages at, how far the kick of five shots
// drifts, which carried weapon it picks, when it presses reload, and the throw solution.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_brain_frame.h"
#include "ai/bot/bot_weapons.h"
#include "bgame/bg_perks.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_builder.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_keys.h"
#include "bgame/weapons/bg_weapon_test_support.h"
#include "bgame/weapons/bg_weapons.h"
#include "game/g_level.h"

namespace {

// "minDamageRange" (where the least damage begins) and "maxDamageRange" (up to which the full).
constexpr int kRangeMin = static_cast<int>(offsetof(WeaponDef, damageRangeMax));
constexpr int kRangeMax = static_cast<int>(offsetof(WeaponDef, damageRangeMin));
// These byte offsets into WeaponDef are the keys WeaponBuilder writes by, so offsetof makes them
// follow the struct when its layout changes.
constexpr int kClipSize = static_cast<int>(offsetof(WeaponDef, clipSize));
constexpr int kMaxAmmo = static_cast<int>(offsetof(WeaponDef, maxAmmo));
constexpr int kAmmoPerShot = static_cast<int>(offsetof(WeaponDef, ammoPerShot));
constexpr int kReloadTime = static_cast<int>(offsetof(WeaponDef, reloadTime));
constexpr int kFireTime = static_cast<int>(offsetof(WeaponDef, fireTime));
constexpr int kProjectileSpeed = static_cast<int>(offsetof(WeaponDef, projectileSpeed));
constexpr int kWeapType = static_cast<int>(offsetof(WeaponDef, weapType));
constexpr int kWeapClass = static_cast<int>(offsetof(WeaponDef, weapClass));
constexpr int kInventory = static_cast<int>(offsetof(WeaponDef, inventoryType));
// The three kick keys are plain byte numbers with no offsetof behind them, so a change in the
// weapon layout doesn't carry over to them by itself.
constexpr int kKickPitchMax = 3028;
constexpr int kKickYawMax = 3036;
constexpr int kKickReturn = 3044;

// A primary gun with a clip of 30, up to 120 rounds in stock and one round spent per shot. Its own
// name serves for both ammo names, so two guns with different names don't share ammo. Callers
// chain further fields onto the returned builder before Carry adds it to the table.
WeaponBuilder Gun(const char* name, uint32_t type, uint32_t weaponClass) {
  WeaponBuilder b(name);
  b.Int(kWeapType, static_cast<int32_t>(type))
      .Int(kWeapClass, static_cast<int32_t>(weaponClass))
      .Int(kInventory, WEAPINVENTORY_PRIMARY)
      .Int(kClipSize, 30)
      .Int(kMaxAmmo, 120)
      .Int(kAmmoPerShot, 1)
      .Ammo(name, name);
  return b;
}

// Gives each test a zeroed player and a bot brain that points at it, with the level clock at a
// known time. Tests change that one player in place; the brain holds a raw pointer to it, so
// replacing ps_ with a new object would leave brain_->ps dangling.
class BotWeaponsTest : public WeaponTableTest {
 protected:
  void SetUp() override {
    WeaponTableTest::SetUp();
    // The level is global, so the whole of it is copied before the clock is changed and TearDown
    // puts it back for the tests that follow.
    saved_ = *G_GetLevel();
    // A clock well above zero lets tests place events in the past, such as 2500 ms ago at 97500,
    // without negative times.
    G_GetLevel()->time = 100000;
    ps_ = std::make_unique<PlayerState>();
    std::memset(ps_.get(), 0, sizeof(PlayerState));
    brain_ = std::make_unique<BotBrain>();
    std::memset(brain_.get(), 0, sizeof(BotBrain));
    brain_->ps = ps_.get();
    // Puts the last wish for a shield 200000 ms in the past, far outside the window of under 1000
    // ms in which the riot shield test sees it count.
    brain_->shieldWantedTime = -100000;
  }
  void TearDown() override {
    *G_GetLevel() = saved_;
    WeaponTableTest::TearDown();
  }
  // Carried in the slot with the clip and stock given; the first one carried is in hand.
  WeaponValue Carry(WeaponBuilder&& b, int slot, int clip = 30, int stock = 90) { return Carry(b, slot, clip, stock); }
  // Calls with a temporary builder end up here too: inside the overload above, the named parameter
  // is an lvalue, so the call picks this one and doesn't recurse. The weapon has to be added
  // first, because the clip and ammo types are looked up from the value that Add returns.
  WeaponValue Carry(WeaponBuilder& b, int slot, int clip = 30, int stock = 90) {
    const WeaponValue w = Add(b);
    ps_->weapons[slot] = w;
    // Only an empty hand is filled. A test that carries a second weapon and wants it in hand, or
    // wants none there, must set ps_->weapon itself afterwards.
    if (!ps_->weapon) ps_->weapon = w;
    BG_SetClipAmmo(ps_.get(), BG_GetWeaponClipType(w, false), 0, clip);
    // The stock goes in the ammo record with the same index as the weapon slot, so carrying
    // another weapon in that slot overwrites both.
    ps_->ammoRecords[slot].key = BG_GetWeaponAmmoType(w, false);
    ps_->ammoRecords[slot].count = stock;
    return w;
  }
  // A case's fresh player and a gun named apart from every earlier case's.
  WeaponBuilder CaseGun(const char* stem, uint32_t type, uint32_t weaponClass) {
    // Wipes weapons, ammo, perks and flags left by the case before, and empties the hand so that
    // the next Carry fills it. Call this before setting anything on the player. The brain isn't
    // reset, so what a case writes there lasts into the next.
    std::memset(ps_.get(), 0, sizeof(PlayerState));
    char name[32];
    // The counter makes the names differ within a test: the stem "reload" gives q7_reload0_mp,
    // then q7_reload1_mp.
    std::snprintf(name, sizeof(name), "q7_%s%d_mp", stem, caseCount_++);
    return Gun(name, type, weaponClass);
  }
  // The reload stage run for 400 frames: how often it pressed (each press is a chance).
  int ReloadPresses() {
    int presses = 0;
    // Pressing is a matter of chance, so callers compare the count only with zero. With 400 tries,
    // a case that may press is very unlikely to show none, while a single press is enough to fail
    // a case that must not.
    for (int i = 0; i < 400; i++) {
      // A fresh command each time, so a button pressed in one round isn't counted again in the
      // next.
      UserCmd cmd{};
      SV_BotReload(brain_.get(), &cmd);
      presses += (cmd.buttons & BOT_BUTTON_RELOAD) ? 1 : 0;
    }
    return presses;
  }
  int caseCount_ = 0;
  GameLevel saved_{};
  std::unique_ptr<PlayerState> ps_;
  std::unique_ptr<BotBrain> brain_;
};

// The expected values agree with 0.675 times the first range plus 0.1 times the second: 4000 and
// 10000 give 2700 + 1000 = 3700. A launcher with 10000 would get 6750 and is held to 6000 if it
// reaches the air, else to 2000. In alternate mode 45000 gives 4500, which is above 4000 and drops
// to 2000, while 40000 gives exactly 4000 and stays. The perk row is 2700 * 1.25 * 1.25 = 4218.75.
TEST_F(BotWeaponsTest, EngagementRangesFromDamageRangesWithTheirCaps) {
  const struct {
    const char* what;
    uint32_t type, weaponClass;
    float rangeMin, rangeMax, noRange;
    bool airTargeting, altMode, longerRange;
    float expected;
  } cases[] = {
      {"a rifle mixes both ranges", WEAPTYPE_BULLET, WEAPCLASS_RIFLE, 4000, 10000, 0, false, false, false, 3700},
      {"no range at exactly 1", WEAPTYPE_BULLET, WEAPCLASS_RIFLE, 4000, 10000, 1.0f, false, false, false, 0},
      {"0.999 keeps it", WEAPTYPE_BULLET, WEAPCLASS_RIFLE, 4000, 10000, 0.999f, false, false, false, 3700},
      {"a launcher reaching the air", WEAPTYPE_PROJECTILE, WEAPCLASS_ROCKETLAUNCHER, 10000, 0, 0, true, false, false,
       6000},
      {"a launcher kept to the ground", WEAPTYPE_PROJECTILE, WEAPCLASS_ROCKETLAUNCHER, 10000, 0, 0, false, false, false,
       2000},
      {"alternate mode above 4000", WEAPTYPE_BULLET, WEAPCLASS_RIFLE, 0, 45000, 0, false, true, false, 2000},
      {"alternate mode at 4000", WEAPTYPE_BULLET, WEAPCLASS_RIFLE, 0, 40000, 0, false, true, false, 4000},
      {"the longer-range perk twice", WEAPTYPE_BULLET, WEAPCLASS_RIFLE, 4000, 0, 0, false, false, true, 4218.75f},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Also clears the alternate mode flag and the perk that an earlier row may have set; both are
    // put on again below, after Carry, for the rows that ask for them.
    std::memset(ps_.get(), 0, sizeof(PlayerState));
    char name[32];
    std::snprintf(name, sizeof(name), "q7_range%d_mp", n++);
    const WeaponValue w = Carry(Gun(name, c.type, c.weaponClass)
                                    .Float(kRangeMin, c.rangeMin)
                                    .Float(kRangeMax, c.rangeMax)
                                    .Float(WEAPON_KEY_BOT_NO_RANGE, c.noRange)
                                    .Byte(WEAPON_KEY_AIR_TARGETING, c.airTargeting ? 1 : 0),
                                0);
    if (c.altMode) ps_->weapFlags |= WEAPFLAG_ALT_MODE;
    if (c.longerRange) BG_SetPerk(ps_->perks, PERK_LONGERRANGE);
    // Starting at -1 makes a range that was never written fail, even in the row that expects 0.
    float lo = -1, hi = -1;
    SV_BotWeaponEngageRange(ps_.get(), w, &lo, &hi, true);
    EXPECT_FLOAT_EQ(hi, c.expected) << c.what;
    // The near end is a quarter of the far end: 925 for a far end of 3700.
    EXPECT_FLOAT_EQ(lo, c.expected * 0.25f) << c.what;
    // The same field that takes away the range also decides whether the weapon counts as a gun,
    // and only the exact value 1 does so; 0.999 leaves both as they were.
    EXPECT_EQ(SV_BotWeaponIsGun(ps_.get(), w), c.noRange != 1.0f) << c.what;
  }
}

TEST_F(BotWeaponsTest, AWeaponWithoutSpreadCountsOnItsPlainRange) {
  const WeaponValue w = Carry(Gun("q7_nospread_mp", WEAPTYPE_BULLET, WEAPCLASS_SMG).Float(kRangeMin, 4000), 0);
  EXPECT_EQ(SV_BotWeaponSpreadFactor(ps_.get(), w), 1.0f);
  EXPECT_FLOAT_EQ(SV_BotWeaponMaxRange(ps_.get(), w), 2700.0f);
  // Held tighter than the hip: a longer reach.
  const WeaponValue aimed = Carry(Gun("q7_aimed_mp", WEAPTYPE_BULLET, WEAPCLASS_SMG)
                                      .Float(kRangeMin, 4000)
                                      .Float(WEAPON_KEY_SPREAD_STAND_MAX, 4.0f)
                                      .Float(static_cast<int>(offsetof(WeaponDef, adsSpread)), 1.0f),
                                  1);
  // The first gun is still in hand, since Carry doesn't replace it. The aimed one has to be held,
  // with the sights fully up, for its tighter aimed spread to count.
  ps_->weapon = aimed;
  ps_->adsFraction = 1.0f;
  EXPECT_FLOAT_EQ(SV_BotWeaponSpreadFactor(ps_.get(), aimed), 2.2f);
}

// In the first row 5000 a second over 50 ms would move the kick by 250, so it is cut to 10 on one
// axis and -10 on the other, and the speed drops to 0. In the last row the strong return would
// carry 0.001 past zero within 5 ms; the kick ends at exactly 0 with no speed left, so it doesn't
// swing to the other side.
TEST_F(BotWeaponsTest, TheKickStaysWithinTenAndStopsWhereItSwingsThroughZero) {
  const struct {
    const char* what;
    float v[2], x[2], rate;
    int ms;
    float vAfter[2], xAfter[2];
  } cases[] = {
      {"a hard kick stops at the limit", {5000, -5000}, {0, 0}, 0, 50, {0, 0}, {10, -10}},
      {"at rest it stays", {0, 0}, {0, 0}, 100, 50, {0, 0}, {0, 0}},
      {"a swing through zero stops there", {0, 0}, {0.001f, 0}, 1e6f, 5, {0, 0}, {0, 0}},
  };
  for (const auto& c : cases) {
    // SV_BotStepKick updates speed and offset in place, so it works on copies and the table stays
    // constant.
    float v[2] = {c.v[0], c.v[1]}, x[2] = {c.x[0], c.x[1]};
    SV_BotStepKick(c.ms, v, x, c.rate);
    for (int i = 0; i < 2; i++) {
      EXPECT_FLOAT_EQ(x[i], c.xAfter[i]) << c.what;
      EXPECT_FLOAT_EQ(v[i], c.vAfter[i]) << c.what;
    }
  }
  const WeaponValue w = Carry(Gun("q7_kick_mp", WEAPTYPE_BULLET, WEAPCLASS_MG)
                                  .Float(kKickPitchMax, 900)
                                  .Float(kKickYawMax, 900)
                                  .Float(kKickReturn, 10)
                                  .Int(kFireTime, 100),
                              0);
  const float drift = SV_BotWeaponKickDrift(ps_.get(), w);
  // The drift is returned as a negative length over both axes. With each axis held to 10 it can't
  // go below -10 * sqrt(2), about -14.14, and one axis alone can't get past -10, so a value under
  // -10 shows that both took part.
  EXPECT_LE(drift, 0.0f);
  EXPECT_GE(drift, -10.0f * std::sqrt(2.0f) - 1e-4f);
  EXPECT_LT(drift, -10.0f) << "both axes at the limit";
}

TEST_F(BotWeaponsTest, TheChoiceTiesToTheEarlierSlotKeepsAWantedWeaponAndForgetsALostOne) {
  const WeaponValue first = Carry(Gun("q7_first_mp", WEAPTYPE_BULLET, WEAPCLASS_RIFLE), 0);
  const WeaponValue second = Carry(Gun("q7_second_mp", WEAPTYPE_BULLET, WEAPCLASS_RIFLE), 1);
  // Carry put the first gun in hand. Emptying the hand leaves the tie between two equal rifles to
  // be settled by slot order, not by what is already held.
  ps_->weapon = 0;
  UserCmd cmd{};
  SV_BotChooseWeapon(brain_.get(), &cmd);
  EXPECT_EQ(cmd.weapon, first);

  brain_->wantedWeapon = second;
  ps_->hands[0].weaponState = 3;  // busy: a wanted weapon is still taken
  SV_BotChooseWeapon(brain_.get(), &cmd);
  EXPECT_EQ(cmd.weapon, second);
  EXPECT_EQ(brain_->wantedWeapon, second);

  ps_->hands[0].weaponState = 0;
  // The wanted weapon is no longer in any slot. The next call must clear the wish and, as the
  // hands are free again, fall back to the ordinary choice.
  ps_->weapons[1] = 0;
  SV_BotChooseWeapon(brain_.get(), &cmd);
  EXPECT_EQ(brain_->wantedWeapon, 0u);
  EXPECT_EQ(cmd.weapon, first);

  // Busy hands and no wanted weapon: the command keeps what it had.
  ps_->hands[0].weaponState = 3;
  // 77 is neither of the two guns' expected picks, so it survives only if the call leaves the
  // command alone.
  cmd.weapon = 77;
  SV_BotChooseWeapon(brain_.get(), &cmd);
  EXPECT_EQ(cmd.weapon, 77u);
}

// The wish lasts less than 1000 ms: at 999 ms the shield scores 10 and the gun 0, at 1000 ms the
// gun is best again. Outside that time the shield scores 0, so any gun with a positive score beats
// it.
TEST_F(BotWeaponsTest, ARiotShieldWinsOnlyWhileItIsWanted) {
  const WeaponValue gun = Carry(Gun("q7_sidearm_mp", WEAPTYPE_BULLET, WEAPCLASS_RIFLE), 0);
  const WeaponValue shield = Carry(Gun("q7_shield_mp", WEAPTYPE_RIOTSHIELD, WEAPCLASS_SHIELD), 1);
  int flagged = 0;
  EXPECT_EQ(SV_BotScoreWeapon(brain_.get(), shield, ps_.get(), nullptr, 0, &flagged), 0);
  EXPECT_GT(SV_BotScoreWeapon(brain_.get(), gun, ps_.get(), nullptr, 0, &flagged), 0);
  brain_->shieldWantedTime = G_GetLevel()->time - 999;
  EXPECT_EQ(SV_BotScoreWeapon(brain_.get(), shield, ps_.get(), nullptr, 0, &flagged), 10);
  EXPECT_EQ(SV_BotScoreWeapon(brain_.get(), gun, ps_.get(), nullptr, 0, &flagged), 0);
  EXPECT_EQ(SV_BotBestWeapon(brain_.get(), nullptr, 0), shield);
  brain_->shieldWantedTime = G_GetLevel()->time - 1000;
  EXPECT_EQ(SV_BotBestWeapon(brain_.get(), nullptr, 0), gun);
}

// Only the first row may press. Each other row changes one thing that must rule a reload out: the
// clip is full at 30, the stock is 0, or the weapon is marked clip-only.
TEST_F(BotWeaponsTest, ReloadIsNeverPressedForAFullClipAClipOnlyWeaponOrAnEmptyStock) {
  const struct {
    const char* what;
    int clip, stock;
    bool clipOnly;
    bool presses;
  } cases[] = {
      {"an empty clip with stock", 0, 90, false, true},
      {"a full clip", 30, 90, false, false},
      {"no stock", 0, 0, false, false},
      {"a clip-only weapon", 0, 90, true, false},
  };
  for (const auto& c : cases) {
    WeaponBuilder b = CaseGun("reload", WEAPTYPE_BULLET, WEAPCLASS_RIFLE);
    b.Int(kReloadTime, 2000).Float(WEAPON_KEY_BOT_RELOAD_FRACTION, 0.3f);
    if (c.clipOnly) b.Flag(WEAPON_KEY_CLIP_ONLY);
    Carry(b, 0, c.clip, c.stock);
    brain_->settings.difficultyValues[BOT_DV_INTELLIGENT_RELOAD] = 1.0f;
    EXPECT_EQ(ReloadPresses() > 0, c.presses) << c.what;
  }
}

TEST_F(BotWeaponsTest, TheThrowSolutionFailsAtNoDistanceAndOutOfReach) {
  const WeaponValue frag = Add(WeaponBuilder("q7_solve_frag_mp")
                                   .Int(kWeapType, WEAPTYPE_GRENADE)
                                   .Int(kWeapClass, WEAPCLASS_GRENADE)
                                   .Int(kProjectileSpeed, 600));
  // Set directly and not through Carry: the solver is handed the weapon itself, so this case gives
  // the player no ammo and nothing in hand.
  ps_->weapons[0] = frag;
  const float angles[3] = {0, 0, 0};
  const struct {
    const char* what;
    float x, y;
    bool solves;
  } cases[] = {
      {"a point ahead", 300, 0, true},
      {"no distance", 0, 0, false},
      {"out of reach", 5000, 0, false},
      {"far above", 100, 2000, false},
  };
  for (const auto& c : cases) {
    float pitch = 0, velocity[3] = {};
    int32_t flight = 0;
    EXPECT_EQ(SV_BotSolveThrow(brain_.get(), c.x, c.y, angles, frag, &pitch, &flight, velocity), c.solves) << c.what;
    // When no arc exists only the false return is checked; pitch, flight time and velocity mean
    // nothing to this test then.
    if (!c.solves) continue;
    // The flatter arc lands the point: horizontal speed times the flight time covers x.
    const float horizontal = std::sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1]);
    // The flight time is in whole milliseconds. At a speed of 600, one millisecond is worth at
    // most 0.6 units, so the tolerance of 2 takes in the rounding.
    EXPECT_NEAR(horizontal * static_cast<float>(flight) / 1000.0f, c.x, 2.0f) << c.what;
    // The solver may turn the throw but not change its strength: the full velocity keeps the
    // weapon's projectile speed of 600.
    EXPECT_NEAR(std::sqrt(horizontal * horizontal + velocity[2] * velocity[2]), 600.0f, 0.01f) << c.what;
    EXPECT_LT(pitch, 0.0f) << "aims up: " << c.what;
  }
}

}  // namespace

namespace {

// Class 1 is looked for first, then class 2, with the lethal ahead in each; so lethal 3 with
// tactical 2 gives the tactical, and 3 with 4 falls back to the lethal. An order overrides this
// and has no fallback: in the last row the tactical is of class 1, yet nothing is thrown because
// the ordered lethal isn't ready.
TEST_F(BotWeaponsTest, TheThrowChoicePrefersOffhandClassOneThenTwoLethalFirst) {
  const struct {
    const char* what;
    int32_t lethalClass, tacticalClass;
    int32_t orderKind;
    bool marked;
    int expected;  // 0 none, 1 lethal, 2 tactical
  } cases[] = {
      {"both of class 1: the lethal", 1, 1, 0, false, 1},
      {"a tactical of class 2 over a lethal of class 3", 3, 2, 0, false, 2},
      {"neither preferred: the lethal", 3, 4, 0, false, 1},
      {"class 6 is thrown only at a marked point", 6, 0, 0, false, 0},
      {"class 6 at a marked point", 6, 0, 0, true, 1},
      {"an order for the tactical", 1, 3, 2, false, 2},
      {"an order for a lethal that is not ready", 7, 1, 1, false, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::memset(ps_.get(), 0, sizeof(PlayerState));
    char name[2][32];
    WeaponValue w[2];
    const int32_t classes[2] = {c.lethalClass, c.tacticalClass};
    for (int i = 0; i < 2; i++) {
      // Row and hand both go in the name, q7_throw0_0_mp and q7_throw0_1_mp for the first row, so
      // no two grenades in the table share one.
      std::snprintf(name[i], sizeof(name[i]), "q7_throw%d_%d_mp", n, i);
      w[i] = Carry(WeaponBuilder(name[i])
                       .Int(kWeapType, WEAPTYPE_GRENADE)
                       .Int(kWeapClass, WEAPCLASS_GRENADE)
                       .Int(kInventory, WEAPINVENTORY_OFFHAND)
                       .Int(kMaxAmmo, 2)
                       .Int(kAmmoPerShot, 1)
                       .Int(WEAPON_KEY_OFFHAND_CLASS, classes[i])
                       .Ammo(name[i], name[i]),
                   i + 1, 0, 2);
    }
    n++;
    ps_->weapon = 0;
    // A class of 0 in a row means that hand has no grenade assigned. The weapon is still carried
    // in its slot, so the choice has to go by the offhand fields.
    ps_->offHandPrimary = c.lethalClass ? w[0] : 0;
    ps_->offHandSecondary = c.tacticalClass ? w[1] : 0;
    // The brain is kept from row to row, so the order and the mark are written every time, also
    // when they are 0.
    brain_->combat.orderKind = c.orderKind;
    brain_->combat.grenadeFlags = c.marked ? BOT_GRENADE_SCRIPT_TARGET : 0;
    WeaponValue chosen = 0;
    const bool any = SV_BotChooseThrowWeapon(brain_.get(), ps_.get(), &chosen);
    EXPECT_EQ(any, c.expected != 0) << c.what;
    if (any) {
      EXPECT_EQ(chosen, w[c.expected - 1]) << c.what;
    }
  }
}

// Weapon files give fields by byte key. The melee values and the fly-by blend margins own bytes
// the bot keys once sat on: such a weapon must read to bots as a plain launcher and keep its melee
// reach, and each bot key must act from its own byte.
TEST_F(BotWeaponsTest, MeleeValuesAndFlyByMarginsAreNoBotKeysAndEachBotKeyActsFromItsByte) {
  // One raw write into the weapon. The kind picks how the value is stored, as 40 written as f32
  // and 40 written as i32 leave different bytes behind the same key.
  struct Write {
    int key;
    char kind;  // 'f' f32, 'i' i32, 'b' u8
    float value;
  };
  // All that is read back for one weapon. Every field is compared in every row, so a byte that
  // also changes some other reading is caught.
  struct Reading {
    bool isGun, notGun, guided, hitsAir, combatLauncher, reloads;
    float range, reach;
  };
  // What the bare launcher reads as: its first range is 10000, but without air targeting it is
  // held to 2000, and its melee reach is 64.
  constexpr Reading kPlain = {true, false, false, false, false, false, 2000, 64};
  // Starts from the plain reading and applies the one change, so each row names only what its
  // bytes should alter.
  const auto plainWith = [&](auto change) {
    Reading r = kPlain;
    change(&r);
    return r;
  };
  const struct {
    const char* what;
    std::vector<Write> writes;
    Reading expected;
  } cases[] = {
      {"nothing set", {}, kPlain},
      {"melee values as floats",
       {{3474, 'b', 1},
        {3396, 'f', 40},
        {3404, 'f', 240},
        {3408, 'f', 320},
        {3412, 'f', 10},
        {3416, 'f', 90},
        {3420, 'f', 10}},
       plainWith([](Reading* r) { r->reach = 90; })},
      {"melee values as whole numbers", {{3396, 'i', 40}, {3404, 'i', 1}, {3408, 'i', 320}}, kPlain},
      {"fly-by blend margins", {{3388, 'f', 0}, {3392, 'f', 1}}, kPlain},
      {"no range", {{3448, 'f', 1}}, plainWith([](Reading* r) {
         r->isGun = false;
         r->range = 0;
       })},
      {"reload fraction", {{3452, 'f', 0.9f}}, plainWith([](Reading* r) { r->reloads = true; })},
      {"guided projectile", {{3400, 'i', 1}}, plainWith([](Reading* r) { r->guided = true; })},
      {"air lock kind", {{3460, 'i', 2}}, plainWith([](Reading* r) { r->hitsAir = true; })},
      {"no gun", {{3607, 'b', 1}}, plainWith([](Reading* r) { r->notGun = true; })},
      {"lock-on weapon", {{3608, 'b', 1}}, plainWith([](Reading* r) { r->guided = true; })},
      {"air targeting", {{3609, 'b', 1}}, plainWith([](Reading* r) {
         r->hitsAir = true;
         // Air targeting raises the launcher's limit from 2000 to 6000, so this one byte shows in
         // two readings.
         r->range = 6000;
       })},
      {"combat launcher", {{3610, 'b', 1}}, plainWith([](Reading* r) { r->combatLauncher = true; })},
  };
  for (const auto& c : cases) {
    WeaponBuilder b = CaseGun("botkey", WEAPTYPE_PROJECTILE, WEAPCLASS_ROCKETLAUNCHER);
    b.Int(kReloadTime, 2000).Float(kRangeMin, 10000);
    // The row's writes come after the base fields, so they win if a key should ever overlap with
    // one of them.
    for (const Write& w : c.writes) {
      if (w.kind == 'f') b.Float(w.key, w.value);
      if (w.kind == 'i') b.Int(w.key, static_cast<int32_t>(w.value));
      if (w.kind == 'b') b.Byte(w.key, static_cast<uint8_t>(w.value));
    }
    // 20 of 30 rounds is about 0.67, below the 0.9 of the reload fraction row, which is therefore
    // the only one expected to press reload.
    const WeaponValue w = Carry(b, 0, 20, 90);
    // Only the first two reload rows have waited long enough: a clip two thirds full is
    // reloaded only for a reload fraction above that.
    brain_->settings.difficultyValues[BOT_DV_INTELLIGENT_RELOAD] = 1.0f;
    // Set anew in each round because the brain outlives the case, unlike the player that CaseGun
    // wipes.
    brain_->trackUpdateTime = G_GetLevel()->time - 2500;
    brain_->look.lookSearchTime = G_GetLevel()->time - 2500;
    const int presses = ReloadPresses();
    float lo = 0, hi = 0;
    SV_BotWeaponEngageRange(ps_.get(), w, &lo, &hi, true);
    EXPECT_EQ(SV_BotWeaponIsGun(ps_.get(), w), c.expected.isGun) << c.what;
    EXPECT_EQ(SV_BotWeaponNotGun(ps_.get(), w), c.expected.notGun) << c.what;
    EXPECT_EQ(SV_BotHoldsGuidedLauncher(brain_.get()), c.expected.guided) << c.what;
    EXPECT_EQ(SV_BotWeaponCanHitAir(nullptr, ps_.get(), w), c.expected.hitsAir) << c.what;
    EXPECT_EQ(SV_BotHasCombatLauncher(brain_.get()), c.expected.combatLauncher) << c.what;
    EXPECT_EQ(presses > 0, c.expected.reloads) << c.what;
    EXPECT_FLOAT_EQ(hi, c.expected.range) << c.what;
    EXPECT_FLOAT_EQ(BG_GetWeaponMeleeRange(ps_->perks, w, false), c.expected.reach) << c.what;
  }
}

}  // namespace
