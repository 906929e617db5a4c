/*
 * Checks how a shot's kick is drawn, scaled, added to the view and sprung back to rest, and then
 * stance spread, the aim blend, animation lookup, model variants and quick switches. The kick
 * tests predict results by running the same random generator from the same seed, so they depend on
 * the order of the draws as well as on the ranges. Most weapons come from Kicker, whose field
 * values reappear as the expected numbers. The player state is zeroed for each test, which leaves
 * it aiming from the hip with hand 0 at sequence time 0.
 */
#include "bgame/weapons/bg_weapon_kick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "bgame/bg_callbacks.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_view_state.h"
#include "bg_weapon_test_support.h"

namespace {

// The game generator: seed' = seed * 214013 + 2531011, a draw is bits 17-31 of seed' / 32768.
float Draw(uint32_t* seed) {
  *seed = *seed * 214013u + 2531011u;
  // Keeps the top 15 bits, so a draw lies from 0 up to but not including 1. Seed 1 becomes
  // 2745024, the shift leaves 20, and the draw is 20 / 32768, about 0.0006.
  return static_cast<float>(*seed >> 17) / 32768.0f;
}

class WeaponKick : public WeaponTableTest {
 protected:
  void SetUp() override {
    WeaponTableTest::SetUp();
    ps = std::make_unique<PlayerState>();
    memset(ps.get(), 0, sizeof(PlayerState));
  }

  // A weapon that kicks by 1..3 pitch and -1..1 yaw from the hip, 0.5 pitch (lengthened to 2)
  // aimed; gun kicks of (3, 4) from the hip and (1, 2) aimed.
  WeaponBuilder Kicker(const char* name) {
    WeaponBuilder b(name);
    // The range fields come as minimum and maximum. Both gun kicks have equal ends, so they come
    // out the same for any seed. The 80 in field 2984 is the hip percentage for later shots of a
    // sequence, and 40 and 60 are the two spring speeds handed back with the kick.
    b.Float(3024, 1).Float(3028, 3).Float(3032, -1).Float(3036, 1)
        .Float(2944, 0.5f).Float(2948, 0.5f).Float(2960, 2)
        .Float(2904, 50).Float(2984, 80)
        .Float(2964, 40).Float(3044, 60)
        .Float(2908, 1).Float(2912, 1).Float(2916, 2).Float(2920, 2)
        .Float(2988, 3).Float(2992, 3).Float(2996, 4).Float(3000, 4)
        .Flag(3489);
    return b;
  }

  // Takes the seed by value, so the caller's copy does not advance. The gun kick is zeroed first
  // so that what it holds afterwards comes from this call alone. The final 0 picks the first hand.
  void Kick(uint32_t seed, float* view, float* gun, float* speeds) {
    gun[0] = gun[1] = 0.0f;
    BG_GetWeaponFireKick(ps.get(), gun, view, speeds, &seed, 0);
  }

  std::unique_ptr<PlayerState> ps;
};

TEST_F(WeaponKick, HipKickDrawsPitchAndYawWithinTheirRanges) {
  ps->weapon = Add(Kicker("q7_kick_mp"));
  float view[3], gun[2], speeds[2];
  for (const uint32_t seed : {1u, 77u, 123456789u}) {
    uint32_t s = seed;
    // Pitch has to be drawn before yaw, as in the code under test. A draw times 2 plus 1 covers 1
    // to 3, and times 2 minus 1 covers -1 to 1. Swapping the two lines would break the prediction.
    const float pitch = Draw(&s) * 2 + 1;
    const float yaw = Draw(&s) * 2 - 1;
    Kick(seed, view, gun, speeds);
    // Upward pitch is negative, and the roll is half the yaw turned the other way.
    EXPECT_FLOAT_EQ(view[0], -pitch) << seed;
    EXPECT_FLOAT_EQ(view[1], yaw) << seed;
    EXPECT_FLOAT_EQ(view[2], -0.5f * yaw) << seed;
    EXPECT_FLOAT_EQ(gun[0], 3);
    EXPECT_FLOAT_EQ(gun[1], 4);
  }
  EXPECT_EQ(speeds[0], 40.0f);
  EXPECT_EQ(speeds[1], 60.0f);
  // Four draws in all.
  uint32_t seed = 5, expected = 5;
  // Comparing the seed catches an added or dropped draw. The gun values could not show it, since
  // their ranges have no width.
  for (int i = 0; i < 4; ++i) Draw(&expected);
  BG_GetWeaponFireKick(ps.get(), gun, view, speeds, &seed, 0);
  EXPECT_EQ(seed, expected);
}

TEST_F(WeaponKick, AimedKickIsLengthenedToItsMinimum) {
  ps->weapon = Add(Kicker("q7_kick_mp"));
  // The aimed pitch of 0.5 with no yaw is a kick of length 0.5. The minimum is 2, so it is
  // stretched four times and the view pitch becomes -2.
  ps->adsFraction = 1.0f;
  float view[3], gun[2], speeds[2];
  Kick(9, view, gun, speeds);
  EXPECT_FLOAT_EQ(view[0], -2.0f);
  EXPECT_FLOAT_EQ(view[1], 0.0f);
  EXPECT_FLOAT_EQ(gun[0], 1.0f);
  EXPECT_FLOAT_EQ(gun[1], 2.0f);
  // Partly aimed: the hip view kick, the aimed gun kick.
  ps->adsFraction = 0.5f;
  // At half aim the view kick is at least 1, which the hip range guarantees, yet the gun kick is
  // already the aimed 1 and not the hip 3. The two switch over at different points.
  Kick(9, view, gun, speeds);
  EXPECT_GE(-view[0], 1.0f);
  EXPECT_FLOAT_EQ(gun[0], 1.0f);
}

// The scales multiply. In the last row a later shot gives 0.8, the flag gives 5 and 25 percent
// recoil gives 0.25, which together make 1.0. Flag 3551 swaps which shots get the percentage: the
// first one instead of the later ones.
TEST_F(WeaponKick, ScalesOfSequenceTimeRecoilAndPitch) {
  struct Case {
    bool inverted;
    int32_t sequenceTime;
    uint32_t weapFlags;
    uint8_t recoilPercent;
    float pitchScale;
  } cases[] = {
      {false, 0, 0, 0, 1.0f},
      {false, 100, 0, 0, 0.8f},
      {true, 0, 0, 0, 0.8f},
      {true, 100, 0, 0, 1.0f},
      {false, 0, WEAPFLAG_KICK_RECOIL_PERCENT, 50, 0.5f},
      {false, 0, WEAPFLAG_KICK_FIVEFOLD_PITCH, 0, 5.0f},
      {false, 100, WEAPFLAG_KICK_FIVEFOLD_PITCH | WEAPFLAG_KICK_RECOIL_PERCENT, 25, 1.0f},
  };
  const uint32_t plain = Add(Kicker("q7_kick_mp"));
  const uint32_t inverted = Add(Kicker("q7_kick_inv_mp").Flag(3551));
  for (const Case& c : cases) {
    ps->weapon = c.inverted ? inverted : plain;
    ps->hands[0].weaponSequenceTime = c.sequenceTime;
    ps->weapFlags = c.weapFlags;
    ps->recoilPercent = c.recoilPercent;
    // Every case starts from seed 3, so the drawn pitch is the same and only the scale differs.
    uint32_t s = 3;
    const float pitch = Draw(&s) * 2 + 1;
    float view[3], gun[2], speeds[2];
    Kick(3, view, gun, speeds);
    EXPECT_NEAR(view[0], -pitch * c.pitchScale, 1e-5f) << c.inverted << " " << c.sequenceTime;
  }
}

TEST_F(WeaponKick, AZeroKickStaysZeroAndWeaponsThatDoNotAimGetNoGunKick) {
  WeaponBuilder b("q7_still_mp");
  b.Float(3040, 2);  // a minimum length, but nothing to lengthen
  ps->weapon = Add(b);
  // The gun kick starts at 1 so that being left untouched can be told from being set to 0. The
  // view kick starts unset, so the function has to write it even when the kick is zero.
  float view[3], gun[2] = {1, 1}, speeds[2];
  uint32_t seed = 1;
  // Called directly because Kick would clear the gun values first.
  BG_GetWeaponFireKick(ps.get(), gun, view, speeds, &seed, 0);
  EXPECT_EQ(view[0], 0.0f);
  EXPECT_EQ(view[1], 0.0f);
  EXPECT_EQ(gun[0], 1.0f);
  EXPECT_EQ(gun[1], 1.0f);
}

// ---------------------------------------------------------------------------------------------

TEST_F(WeaponKick, KickAnglesReturnSlowlyAndStopAtZero) {
  // The given springs are 1000 and 2000, but with weapon 0 neither is used.
  const float springs[2] = {1000, 2000};
  float velocity[3] = {-200, 0, 0}, angle[3] = {3, 0, 0};
  // No weapon: a spring of 2400. One 5 ms step: v = -200 - 12, the angle moves 6 % of v * dt.
  BG_UpdateWeaponKickAngles(ps.get(), 5, velocity, angle, springs);
  EXPECT_FLOAT_EQ(velocity[0], -212.0f);
  // The spring adds 2400 times 0.005, or 12, to the speed. The angle then moves by 212 * 0.005 *
  // 0.06, about 0.064, so 3 becomes about 2.936.
  EXPECT_NEAR(angle[0], 3.0f - 212.0f * 0.005f * 0.06f, 1e-6f);
  float last = angle[0];
  bool reachedZero = false;
  for (int step = 0; step < 2000 && !reachedZero; ++step) {
    BG_UpdateWeaponKickAngles(ps.get(), 5, velocity, angle, springs);
    // The angle must neither cross zero nor grow on its way back. These are ASSERT checks, so the
    // first bad step ends the test instead of repeating the failure up to 2000 times.
    ASSERT_GE(angle[0], 0.0f);
    ASSERT_LE(angle[0], last);
    last = angle[0];
    reachedZero = angle[0] == 0.0f;
  }
  EXPECT_TRUE(reachedZero);
  // The speed has to be cleared together with the angle, or the next step would push the view off
  // again.
  EXPECT_EQ(velocity[0], 0.0f);
  // At rest nothing moves.
  BG_UpdateWeaponKickAngles(ps.get(), 50, velocity, angle, springs);
  EXPECT_EQ(angle[0], 0.0f);
}

TEST_F(WeaponKick, KickAnglesAreHeldAtTenDegrees) {
  const float springs[2] = {1000, 2000};
  float velocity[3] = {100, 0, -1000}, angle[3] = {9.9f, 0, -9.9f};
  BG_UpdateWeaponKickAngles(ps.get(), 5, velocity, angle, springs);
  // Moving away from zero takes the full step and not 6 percent of it: 9.9 plus roughly 0.44 would
  // pass 10, so the angle stops there. The speed is cleared at the limit, and the third axis does
  // the same on the negative side.
  EXPECT_EQ(angle[0], 10.0f);
  EXPECT_EQ(velocity[0], 0.0f);
  EXPECT_EQ(angle[2], -10.0f);
  EXPECT_EQ(velocity[2], 0.0f);
  // A velocity without an angle moves the angle away from 0 with no spring yet.
  float v2[3] = {0, 50, 0}, a2[3] = {0, 0, 0};
  BG_UpdateWeaponKickAngles(ps.get(), 5, v2, a2, springs);
  // 50 degrees a second for 5 ms is 0.25. The speed stays at 50 because the angle was 0 when the
  // step began, so there was nothing to pull back.
  EXPECT_FLOAT_EQ(a2[1], 0.25f);
  EXPECT_FLOAT_EQ(v2[1], 50.0f);
  // Nothing happens in less than a millisecond.
  BG_UpdateWeaponKickAngles(ps.get(), 0, v2, a2, springs);
  EXPECT_FLOAT_EQ(a2[1], 0.25f);
}

TEST_F(WeaponKick, KickTimeIsSteppedInFiveMillisecondSlices) {
  const float springs[2] = {1000, 2000};
  float v1[3] = {-50, 20, 0}, a1[3] = {2, -1, 0};
  float v2[3] = {-50, 20, 0}, a2[3] = {2, -1, 0};
  // 12 ms must run as steps of 5, 5 and 2. The comparison below is exact, since the same steps in
  // the same order give the same floats; one long step would round and clamp differently.
  BG_UpdateWeaponKickAngles(ps.get(), 12, v1, a1, springs);
  for (const int msec : {5, 5, 2}) BG_UpdateWeaponKickAngles(ps.get(), msec, v2, a2, springs);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(a1[i], a2[i]) << i;
    EXPECT_EQ(v1[i], v2[i]) << i;
  }
}

TEST_F(WeaponKick, SpringByAimAndFastSnipe) {
  const float springs[2] = {1000, 2000};
  struct Case {
    float ads;
    bool scoped, perk;
    // From the hip the second spring, 2000, applies, and at 0.6 the first, 1000. A scoped weapon
    // with the perk doubles whichever applies, giving 2000 and 4000; the scope without the perk
    // changes nothing.
    float spring;
  } cases[] = {{0.0f, false, false, 2000}, {0.6f, false, false, 1000},
               {0.6f, true, true, 2000},   {0.6f, true, false, 1000},
               {0.4f, true, true, 4000}};
  const uint32_t plain = Add(Kicker("q7_kick_mp"));
  const uint32_t scoped = Add(Kicker("q7_scoped_mp").Flag(3566));
  for (const Case& c : cases) {
    ps->weapon = c.scoped ? scoped : plain;
    ps->adsFraction = c.ads;
    // Perk 58 is bit 26 of the second perk word, and the other cases clear the word again.
    ps->perks[1] = c.perk ? 1u << (58 - 32) : 0;
    // Starting at angle 1 with no speed, one step leaves only the spring's share in the speed: a
    // spring of 2000 gives -10.
    float velocity[3] = {0, 0, 0}, angle[3] = {1, 0, 0};
    BG_UpdateWeaponKickAngles(ps.get(), 5, velocity, angle, springs);
    EXPECT_FLOAT_EQ(velocity[0], -c.spring * 0.005f) << c.ads << " " << c.scoped << c.perk;
  }
}

// ---------------------------------------------------------------------------------------------

TEST_F(WeaponKick, StanceSpreadBlendsBetweenTheStances) {
  WeaponBuilder b("q7_spread_mp");
  // The values come as minimum and maximum for each stance: 1 and 4 standing, 2 and 5 crouched, 3
  // and 6 prone.
  b.Float(2364, 1).Float(2376, 4).Float(2368, 2).Float(2388, 5).Float(2372, 3).Float(2392, 6);
  ps->weapon = Add(b);
  struct Case {
    float height;
    uint32_t overrideState;
    bool accuracyPerk;
    float min, max;
  } cases[] = {
      {60, 0, false, 1, 4},     {40, 0, false, 2, 5},   {11, 0, false, 3, 6},
      {50, 0, false, 1.5f, 4.5f}, {25.5f, 0, false, 2.5f, 5.5f},
      {60, 1, false, 1, 7},     {40, 2, false, 7, 7},   {60, 0, true, 0.65f, 2.6f},
  };
  // Set for every case, so the rows with override state 0 also show that the value is ignored
  // then.
  ps->spreadOverride = 7;
  for (const Case& c : cases) {
    ps->viewHeightCurrent = c.height;
    ps->spreadOverrideState = c.overrideState;
    ps->perks[0] = c.accuracyPerk ? 1u : 0u;
    float lo, hi;
    BG_GetWeaponStanceSpread(ps.get(), &lo, &hi);
    EXPECT_NEAR(lo, c.min, 1e-5f) << c.height << " " << c.overrideState;
    EXPECT_NEAR(hi, c.max, 1e-5f) << c.height << " " << c.overrideState;
  }
}

TEST_F(WeaponKick, AdsBlendFollowsASmoothStep) {
  WeaponBuilder b("q7_blend_mp");
  // The blend runs from 10 to 20 along 3f² - 2f³. At 0.25 that is 0.15625, giving 11.5625. A
  // fraction of 0 returns 0 and not 10, and a weapon whose second value is 0 returns 0 throughout
  // instead of blending towards it.
  b.Float(2272, 10).Float(2588, 20);
  const uint32_t w = Add(b);
  const uint32_t flat = Add(WeaponBuilder("q7_flat_mp").Float(2272, 10));
  struct Case {
    uint32_t weapon;
    float f, value;
  } cases[] = {{w, 0.0f, 0.0f}, {w, 0.25f, 11.5625f}, {w, 0.5f, 15.0f},
               {w, 1.0f, 20.0f}, {flat, 0.5f, 0.0f}};
  for (const Case& c : cases) {
    ps->adsIdleFraction = c.f;
    EXPECT_FLOAT_EQ(BG_GetWeaponAdsBlendValue(ps.get(), c.weapon, false), c.value) << c.f;
  }
}

TEST_F(WeaponKick, AnimationTablesByHandModeAndSupplier) {
  // Only the addresses matter here, since each lookup is checked by which element it returns.
  TestXAnim anims[6] = {};
  ps->weaponAnimTable[0][1] = reinterpret_cast<const XAnim*>(&anims[0]);  // idle
  ps->weaponAnimTable[0][5] = reinterpret_cast<const XAnim*>(&anims[1]);
  ps->weaponAnimTable[1][5] = reinterpret_cast<const XAnim*>(&anims[2]);
  ps->weaponAnimTable[2][5] = reinterpret_cast<const XAnim*>(&anims[3]);
  ps->weaponAnimTable[3][5] = reinterpret_cast<const XAnim*>(&anims[4]);
  const auto at = [&](int i) { return reinterpret_cast<const XAnim*>(&anims[i]); };
  // The first index of the table is the hand times two plus the mode: hand 1 in the second mode
  // reads row 3. Without dual wielding hand 1 falls back to row 0.
  EXPECT_EQ(BG_GetPlayerWeaponAnim(ps.get(), 0, false, 5, true), at(1));
  EXPECT_EQ(BG_GetPlayerWeaponAnim(ps.get(), 0, true, 5, true), at(2));
  // The other hand's arrays only while dual wielding.
  EXPECT_EQ(BG_GetPlayerWeaponAnim(ps.get(), 1, false, 5, true), at(1));
  ps->dualWield = 1;
  EXPECT_EQ(BG_GetPlayerWeaponAnim(ps.get(), 1, false, 5, true), at(3));
  EXPECT_EQ(BG_GetPlayerWeaponAnim(ps.get(), 1, true, 5, true), at(4));
  // An empty entry plays the idle one.
  EXPECT_EQ(BG_GetPlayerWeaponAnim(ps.get(), 0, false, 9, true), at(0));
  // The existence check does not use the idle fallback: entry 9 is reported as missing although
  // the lookup above returned an animation for it.
  EXPECT_FALSE(BG_WeaponAnimExists(ps.get(), 9, 0, true));
  EXPECT_TRUE(BG_WeaponAnimExists(ps.get(), 5, 0, true));
  EXPECT_FALSE(BG_WeaponAnimExists(ps.get(), 190, 0, true));

  // The client game's own table, unless the player state's is asked for.
  static BGWeaponAnimTable supplied;
  // The table is static because the callback below captures nothing and can still reach it.
  memset(supplied, 0, sizeof(supplied));
  supplied[0][5] = at(5);
  GameModuleContext context = {GAME_MODULE_CGAME, 0, nullptr};
  context.weaponAnimTable = [](const PlayerState*) -> const BGWeaponAnimTable* { return &supplied; };
  BG_SetThreadGameContext(&context);
  ps->dualWield = 0;
  // Entry 5 is filled in both tables with different animations, so the result shows which table
  // was read. Only the last argument differs between the two calls.
  EXPECT_EQ(BG_GetPlayerWeaponAnim(ps.get(), 0, false, 5, false), at(5));
  EXPECT_EQ(BG_GetPlayerWeaponAnim(ps.get(), 0, false, 5, true), at(1));
  // The context is a local variable, so the thread must let go of it before the test returns.
  BG_SetThreadGameContext(nullptr);
}

TEST_F(WeaponKick, ModelVariantMovesTheAmmunitionWithTheValue) {
  // No ammunition names: its keys are the weapon value itself, variant bit included.
  const uint32_t w = Add(WeaponBuilder("q7_variant_mp").Int(1360, WEAPINVENTORY_PRIMARY));
  ps->weapons[2] = w;
  ps->weapon = w;
  ps->ammoRecords[0].key = BG_GetWeaponAmmoType(w, false);
  ps->ammoRecords[0].count = 40;
  ps->clipRecords[0].key = BG_GetWeaponClipType(w, false);
  ps->clipRecords[0].clip[0] = 12;
  // A weapon the player does not hold is refused. Asking for the variant already in place succeeds
  // but must not raise the toggle flag.
  EXPECT_FALSE(BG_SetPlayerWeaponModelVariant(ps.get(), w + 1, true));
  EXPECT_TRUE(BG_SetPlayerWeaponModelVariant(ps.get(), w, false));
  EXPECT_EQ(ps->weapFlags, 0u);
  EXPECT_TRUE(BG_SetPlayerWeaponModelVariant(ps.get(), w, true));
  // The variant is bit 8 of the weapon value, so switching it changes the value by which the
  // weapon is known.
  const WeaponValue changed = w | 0x100;
  EXPECT_EQ(ps->weapons[2], changed);
  EXPECT_EQ(ps->weapon, changed);
  EXPECT_EQ(ps->weapFlags, WEAPFLAG_MODEL_VARIANT_TOGGLE);
  // Both records were keyed with the old value. They are found under the new one only because the
  // keys moved along; otherwise the 40 rounds in stock and 12 in the clip would be lost to the
  // player.
  EXPECT_EQ(BG_PlayerStockAmmo(ps.get(), changed, false), 40);
  EXPECT_EQ(BG_PlayerClipAmmo(ps.get(), changed, false, 0), 12);
}

TEST_F(WeaponKick, SwitchesWithoutARaise) {
  static TestXAnim quick;
  const uint32_t a = Add(WeaponBuilder("q7_quick_a_mp").Anim(107, reinterpret_cast<const XAnim*>(&quick)));
  const uint32_t b = Add(WeaponBuilder("q7_quick_b_mp").Anim(107, reinterpret_cast<const XAnim*>(&quick)));
  const uint32_t c = Add(WeaponBuilder("q7_slow_mp"));
  // Both weapons must have animation 107. With the third weapon, which lacks it, the switch needs
  // a raise.
  EXPECT_TRUE(BG_WeaponSwitchNeedsNoRaise(ps.get(), 0, a, b));
  EXPECT_FALSE(BG_WeaponSwitchNeedsNoRaise(ps.get(), 0, a, c));
  // The variant toggled and only bit 8 differs.
  EXPECT_TRUE(BG_WeaponSwitchNeedsNoRaise(ps.get(), WEAPFLAG_MODEL_VARIANT_TOGGLE, c, c | 0x100));
  // The same pair of values as above without the toggle flag, so the differing bit alone does not
  // skip the raise.
  EXPECT_FALSE(BG_WeaponSwitchNeedsNoRaise(ps.get(), 0, c, c | 0x100));
}

// The view kick of a shot as the client keeps it: a push of the velocities that the frames then
// spring back, ending at rest exactly.
TEST_F(WeaponKick, AShotKicksTheViewUpAndTheFramesBringItBackToRest) {
  ps->weapon = Add(Kicker("q7_kick_mp"));
  float angles[3] = {}, velocities[3] = {}, springs[2] = {};
  BG_StartViewKick(ps.get(), velocities, springs, 7, false);
  EXPECT_LE(velocities[0], -1.0f);  // pitch up by 1..3
  EXPECT_GE(velocities[0], -3.0f);
  EXPECT_FLOAT_EQ(velocities[2], -0.5f * velocities[1]);
  EXPECT_EQ(springs[0], 40.0f);
  EXPECT_EQ(springs[1], 60.0f);
  const float first[3] = {velocities[0], velocities[1], velocities[2]};
  // A second shot adds to the first.
  BG_StartViewKick(ps.get(), velocities, springs, 7, false);
  // The second shot uses the same seed and so draws the same kick, which makes the sum exactly
  // twice the first.
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(velocities[i], 2.0f * first[i]) << i;

  BG_UpdateViewKick(ps.get(), 50, angles, velocities, springs);
  EXPECT_LT(angles[0], 0.0f);
  float highest = angles[0];
  int frames = 0;
  // Waits for angle and speed both to be exactly 0, because the angle can pass through 0 while
  // still moving. The frame limit turns a kick that never settles into a failure instead of an
  // endless loop.
  while ((angles[0] != 0.0f || velocities[0] != 0.0f) && frames < 100000) {
    BG_UpdateViewKick(ps.get(), 16, angles, velocities, springs);
    // Up is negative, so the highest point of the view is the smallest angle.
    highest = std::fmin(highest, angles[0]);
    ++frames;
  }
  EXPECT_LT(frames, 100000) << "the kick never came to rest";
  EXPECT_LT(highest, 0.0f);
  EXPECT_EQ(angles[0], 0.0f);
  EXPECT_EQ(velocities[0], 0.0f);
}

// One bad number must reject the whole kick and not just its own part: with a broken spring speed
// the velocities stay as they were too.
TEST_F(WeaponKick, AKickThatIsNotANumberLeavesTheViewAlone) {
  struct Case {
    const char* what;
    const char* weapon;
    int key;
  };
  const Case cases[] = {{"pitch", "q7_kick_nan_pitch_mp", 3028},
                        {"yaw", "q7_kick_nan_yaw_mp", 3036},
                        {"spring speed", "q7_kick_nan_spring_mp", 3044}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The later Float replaces the value Kicker set for the same field, leaving the rest of the
    // weapon ordinary.
    ps->weapon = Add(Kicker(c.weapon).Float(c.key, std::nanf("")));
    // The velocities start at non-zero values so that a reset to 0 would be noticed as well as an
    // added kick.
    float velocities[3] = {1, 2, 3}, springs[2] = {40, 60};
    BG_StartViewKick(ps.get(), velocities, springs, 7, false);
    EXPECT_EQ(velocities[0], 1.0f);
    EXPECT_EQ(velocities[1], 2.0f);
    EXPECT_EQ(velocities[2], 3.0f);
    EXPECT_EQ(springs[0], 40.0f);
    EXPECT_EQ(springs[1], 60.0f);
  }
}

TEST_F(WeaponKick, ALeftHandShotScalesByTheLeftHandsSequence) {
  ps->weapon = Add(Kicker("q7_kick_mp"));
  ps->hands[1].weaponSequenceTime = 100;  // the hip percent, 80, applies to the left hand only
  float right[3] = {}, left[3] = {}, springs[2] = {};
  // Both shots use seed 11, so the draws match and any difference comes from the hand. The right
  // hand's sequence time is 0, which leaves its kick unscaled, and the left hand's is 0.8 of it on
  // all three axes.
  BG_StartViewKick(ps.get(), right, springs, 11, false);
  BG_StartViewKick(ps.get(), left, springs, 11, true);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(left[i], 0.8f * right[i]) << i;
}

}  // namespace
