/*
 * Drives the player through aiming, zoom, breath, spread, idle and sway, and checks the sight test
 * of a target. Most tests equip a weapon, write the values under test straight into its
 * definition, send commands with Play or Run and then read the fields of ps_. Three functions are
 * also called directly: PM_IsAdsAllowed, PM_UpdateSwayTimers and BG_GetTargetVisibleFraction.
 * Looped player cases begin with NewRound and Equip and set the player's fields after that, so a
 * case does not build on the state the last one left.
 */
#include "bgame/bg_aim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bgame/weapons/bg_weapon_keys.h"
#include "bgame/weapons/bg_weapon_play_support.h"

namespace {

// Writes through this pointer go to the definition that is looked up by the same index, not to
// anything held by the player.
WeaponDef* Def(uint32_t index) { return BG_GetWeaponDef(index); }

// The key is a byte offset from the start of the definition and must be that of a float field;
// nothing here checks it. The copy by bytes avoids reading the definition through a float pointer.
void SetFloat(uint32_t index, int key, float v) {
  std::memcpy(reinterpret_cast<uint8_t*>(Def(index)) + key, &v, sizeof(v));
}

// ---- aiming down the sights ----

TEST_F(WeaponPlayTest, AimInTakes250MsOrAbout167WithQuickDraw) {
  struct Case {
    bool quickDraw;
    int ms;  // 250 / 1.5 = 166.7
  };
  for (const Case& c : {Case{false, 250}, Case{true, 167}}) {
    NewRound();
    Equip(rifle, 30, 90);
    // Bit 15 of the first perk word is what stands for quick draw here.
    if (c.quickDraw) ps_->perks[0] |= 1u << 15;
    int ms = 0;
    // Commands of 1 ms make the count exact to the millisecond. The limit of 1000 lets an aim that
    // never completes fail the check below instead of looping for ever.
    while (ps_->adsFraction < 1.0f && ms < 1000) {
      Run(Cmd(1, 0, 0, BUTTON_ADS));
      ++ms;
    }
    // The fraction grows in float steps, so the last one may fall a command early or late. Quick
    // draw needs 166.7 ms, which whole commands reach at 167.
    EXPECT_NEAR(ms, c.ms, 1) << (c.quickDraw ? "quick draw" : "plain");
    EXPECT_TRUE(ps_->moveFlags & PMF_ADS);
  }
}

TEST_F(WeaponPlayTest, AimingIsAllowedOnlyWhenNothingForbidsIt) {
  struct Case {
    const char* name;
    void (*set)(PlayerState* ps);
    bool allowed;
  };
  // The first row shows that the starting state allows aiming. Each later row changes one thing
  // from it, so a refusal has a single cause. Reloading is the change that must not forbid aiming.
  const Case cases[] = {
      {"standing with a rifle", [](PlayerState*) {}, true},
      {"without the status flag", [](PlayerState* ps) { ps->statusFlags = 0; }, false},
      {"dual wielding", [](PlayerState* ps) { ps->dualWield = 1; }, false},
      {"spectating", [](PlayerState* ps) { ps->pm_type = PM_TYPE_SPECTATOR; }, false},
      {"forbidden by the game", [](PlayerState* ps) { ps->weapFlags |= WEAPFLAG_NO_ADS; }, false},
      {"mantling", [](PlayerState* ps) { ps->moveFlags |= PMF_MANTLE; }, false},
      {"holding a grenade", [](PlayerState* ps) { ps->hands[0].weaponState = WEAPON_OFFHAND_HOLD; },
       false},
      {"reloading", [](PlayerState* ps) { ps->hands[0].weaponState = WEAPON_RELOADING; }, true},
  };
  for (const Case& c : cases) {
    NewRound();
    Equip(rifle, 30, 90);
    c.set(ps_.get());
    PlayerMoveState pm{};
    pm.ps = ps_.get();
    EXPECT_EQ(PM_IsAdsAllowed(&pm), c.allowed) << c.name;
  }
  // This case needs a flag in the definition as well as a clip of 0, and the setters of the table
  // get just the player state, so it is built by hand.
  NewRound();
  Equip(rifle, 0, 90);
  Def(rifle)->noAdsWhenClipEmpty = 1;
  PlayerMoveState pm{};
  pm.ps = ps_.get();
  EXPECT_FALSE(PM_IsAdsAllowed(&pm)) << "an empty clip with the no-aim-when-empty flag";
}

TEST_F(WeaponPlayTest, ZoomLevelCyclesZeroOneTwoZero) {
  Equip(sniper, 5, 15);
  Def(sniper)->variableZoom = 1;
  ps_->adsFraction = 1.0f;
  const PlayerWeaponRecord* record = BG_GetPlayerWeaponState(ps_.get(), sniper);
  ASSERT_NE(record, nullptr);
  // Each turn presses zoom for 50 ms and lets it go for 50 ms, so the next turn counts as a new
  // press. The comparison of the whole event list also fails if a press sends the event twice or
  // the release sends another.
  for (uint32_t expected : {1u, 2u, 0u, 1u}) {
    std::vector<uint32_t> events;
    Play(BUTTON_ADS | BUTTON_ZOOM, 50, 0, &events);
    Play(BUTTON_ADS, 50, 0, &events);
    EXPECT_EQ(record->zoomLevel, expected);
    EXPECT_EQ(events, std::vector<uint32_t>{EV_VARIABLE_ZOOM_CHANGE});
  }
  // Without the aim button the fraction drops below 1 and the press is ignored, so the level stays
  // at the 1 reached by the last turn.
  Play(BUTTON_ZOOM, 50);
  EXPECT_EQ(record->zoomLevel, 1u) << "not fully aimed any more";
}

TEST_F(WeaponPlayTest, ScopeToggleFlipsOnMeleeWhileFullyAimed) {
  Equip(sniper, 5, 15);
  Def(sniper)->scopeToggle = 1;
  Def(sniper)->scopeToggleAlt = 1;
  ps_->adsFraction = 1.0f;
  const PlayerWeaponRecord* record = BG_GetPlayerWeaponState(ps_.get(), sniper);
  Play(BUTTON_ADS | BUTTON_MELEE, 50);
  EXPECT_EQ(record->scopeToggle, 1);
  // Melee is still down from the move before, so this is no new press and the toggle must not flip
  // back. The move without melee further down is what arms the next flip.
  Play(BUTTON_ADS | BUTTON_MELEE, 50);
  EXPECT_EQ(record->scopeToggle, 1) << "held, not pressed";
  Play(BUTTON_ADS, 50);
  Play(BUTTON_ADS | BUTTON_MELEE, 50);
  EXPECT_EQ(record->scopeToggle, 0);
}

// ---- breath ----

TEST_F(WeaponPlayTest, BreathGivesOutAfter4500MsAndReturnsOnlyWhenRecovered) {
  Equip(sniper, 5, 15);
  ps_->adsFraction = 1.0f;
  const uint32_t hold = BUTTON_ADS | BUTTON_HOLD_BREATH;
  struct Step {
    int ms;
    int32_t breathTime;
    bool holding;
  };
  // The steps run on from each other with the button held throughout. At 4500 the breath gives out
  // and 1000 is added, giving 5500. The time then falls by 1 for each millisecond: 1000 ms leave
  // 4500, and 4500 ms more leave 0. Holding starts again from there without a new press, so the
  // last 50 ms count up to 50.
  const Step steps[] = {
      {4500, 4500, true},
      {50, 5500, false},  // given out: the 4500 and a second to recover
      {1000, 4500, false},
      {4500, 0, false},
      {50, 50, true},  // back
  };
  int elapsed = 0;
  for (const Step& s : steps) {
    Play(hold, s.ms);
    elapsed += s.ms;
    EXPECT_EQ(ps_->holdBreathTime, s.breathTime) << elapsed;
    EXPECT_EQ((ps_->weapFlags & WEAPFLAG_HOLDING_BREATH) != 0, s.holding) << elapsed;
    if (elapsed == 4500) {
      EXPECT_LT(ps_->breathSwayScale, 0.05f) << "held still";
    } else if (elapsed == 4550) {
      EXPECT_GT(ps_->breathSwayScale, 1.0f) << "out of breath";
    }
  }
  // The step before left the breath held, so it is the attack button that has to clear the flag.
  Play(hold | BUTTON_ATTACK, 50);
  EXPECT_FALSE(ps_->weapFlags & WEAPFLAG_HOLDING_BREATH) << "a shot ends it";
}

// ---- spread ----

TEST_F(WeaponPlayTest, SpreadGrowsInTheAirAndDecaysOnTheGround) {
  // The cap is a fraction of 255, while start and spread are on the full scale from 0 to 255.
  struct Case {
    const char* name;
    float z;
    float decay, cap, start;
    int moves;
    float spread;
  };
  // This comes to 32.64 a move, so four moves give 130.56. Eight would give 261.12, but a cap of
  // 0.5 stops them at 0.5 x 255 = 127.5. On the ground a decay of 1 takes off 0.05 x 255 = 12.75 a
  // move, which brings 200 down to 149 after four.
  const float air = 2.56f * 0.05f * 255.0f;  // per 50 ms move
  const Case cases[] = {
      {"in the air", 1000.0f, 1.0f, 1.0f, 0.0f, 4, 4 * air},
      {"in the air up to the cap", 1000.0f, 1.0f, 0.5f, 0.0f, 8, 127.5f},
      {"decay 0 keeps it at 0", 1000.0f, 0.0f, 1.0f, 0.0f, 4, 0.0f},
      {"on the ground it decays", PmRestZ(0.0f), 1.0f, 1.0f, 200.0f, 4, 200.0f - 4 * 12.75f},
  };
  for (const Case& c : cases) {
    NewRound(c.z);
    ps_->aimSpreadCap = c.cap;
    Equip(rifle, 30, 90);
    SetFloat(rifle, WEAPON_KEY_SPREAD_DECAY, c.decay);
    if (c.z < 10.0f) Play(0, 50);  // land first
    // Set after the landing move, so whatever landing did to the spread is overwritten and the
    // expected value counts from here.
    ps_->aimSpreadScale = c.start;
    Play(0, 50 * c.moves);
    EXPECT_NEAR(ps_->aimSpreadScale, c.spread, 1e-3f) << c.name;
  }
}

TEST_F(WeaponPlayTest, FiringFromTheHipWidensTheSpread) {
  Equip(rifle, 30, 90);
  SetFloat(rifle, WEAPON_KEY_SPREAD_FIRE_ADD, 0.1f);
  SetFloat(rifle, WEAPON_KEY_SPREAD_DECAY, 1.0f);
  Play(0, 50);
  // With the spread at 0 the decay of the next move has nothing to take away, and the shot's 0.1 x
  // 255 = 25.5 is left whole.
  ps_->aimSpreadScale = 0.0f;
  Play(BUTTON_ATTACK, 50);
  // The shot adds 25.5 after this move's decay ran.
  EXPECT_NEAR(ps_->aimSpreadScale, 25.5f, 1e-3f);
  ps_->adsFraction = 1.0f;
  // Starting from 0 again makes anything an aimed shot adds visible.
  ps_->aimSpreadScale = 0.0f;
  Play(BUTTON_ATTACK | BUTTON_ADS, 100);
  EXPECT_NEAR(ps_->aimSpreadScale, 0.0f, 1e-3f) << "fully aimed shots add nothing";
}

// ---- aim idle and sway ----

TEST_F(WeaponPlayTest, AimIdleFractionRisesAfterTheDelayAndFallsOnTheMove) {
  Equip(sniper, 5, 15);
  SetFloat(sniper, WEAPON_KEY_ADS_IDLE_ENABLE, 1.0f);
  SetFloat(sniper, WEAPON_KEY_ADS_IDLE_DELAY, 0.1f);
  SetFloat(sniper, WEAPON_KEY_ADS_IDLE_IN, 0.2f);
  SetFloat(sniper, WEAPON_KEY_ADS_IDLE_OUT, 0.4f);
  Play(0, 50);
  // Setting the fraction by hand skips the raising of the weapon, so the delay of 0.1 s counts
  // from full aim.
  ps_->adsFraction = 1.0f;
  struct Step {
    int ms;
    int8_t forward;
    float fraction;
  };
  // The steps continue from one another. After 150 ms the fraction is 0.25, two more moves add
  // 0.5, and the next two would reach 1.25 but stop at 1. One walking move then takes off 0.125.
  const Step steps[] = {
      {100, 0, 0.0f},     // 100 ms aimed: not past the delay yet
      {50, 0, 0.25f},     // 150 ms: rising by 0.05 s / 0.2 s a move
      {100, 0, 0.75f},
      {100, 0, 1.0f},
      {50, 127, 0.875f},  // walking: falling by 0.05 s / 0.4 s
  };
  for (const Step& s : steps) {
    Play(BUTTON_ADS, s.ms, s.forward);
    EXPECT_NEAR(ps_->adsIdleFraction, s.fraction, 1e-4f) << s.ms << " forward " << int(s.forward);
  }
}

TEST_F(WeaponPlayTest, SwayTimerRunsWithTheSwaySpeedAndTwiceThroughAScope) {
  struct Case {
    bool scoped;
    float ads;
    uint32_t perMove;
  };
  // The aim fraction blends the two speeds: half aimed gives 2 + 0.5 x (3 - 2) = 2.5, so 50 ms
  // count as 125, and twice that through the scope is 250.
  const Case cases[] = {
      {false, 0.0f, 100},  // hip speed 2: 50 ms x 2
      {true, 1.0f, 300},   // aimed speed 3, scope overlay: counted twice
      {true, 0.5f, 250},   // half aimed: speed 2.5, counted twice
  };
  for (const Case& c : cases) {
    NewRound();
    const uint32_t w = c.scoped ? sniper : rifle;
    Equip(w, 5, 15);
    SetFloat(w, WEAPON_KEY_SWAY_SCALE, 1.0f);
    SetFloat(w, WEAPON_KEY_SWAY_SPEED, 2.0f);
    SetFloat(w, WEAPON_KEY_ADS_SWAY_SPEED, 3.0f);
    ps_->adsFraction = c.ads;
    const uint32_t before = ps_->swayTime;
    // Called directly, so that no move changes the aim fraction before the timer reads it.
    PM_UpdateSwayTimers(ps_.get(), 0.05f);
    EXPECT_EQ(ps_->swayTime - before, c.perMove) << (c.scoped ? "scoped " : "hip ") << c.ads;
  }
}

// ---- the sight test of a target ----

TEST_F(WeaponPlayTest, TargetVisibleFractionCountsSamplePoints) {
  const float eye[3] = {500.0f, 0.0f, 60.0f};
  const float target[3] = {0.0f, 0.0f, 10.0f};
  const float away[3] = {1.0f, 0.0f, 0.0f};  // from the eye, pointing away from the target
  struct Case {
    const char* name;
    bool cylinder;
    TargetBox box;
    int needed;
    float range;
    const float* cone;
    float fraction;
  };
  // The fraction is the number of sample points seen out of five, so one point gives 0.2 and three
  // give 0.6. The eye is 500 units away along x, beyond the range of 400, and looks along +x in
  // the cone case while the target lies towards -x.
  const Case cases[] = {
      {"cylinder, all five", true, {}, 5, 0.0f, nullptr, 1.0f},
      {"large box, all five", false, {{0, 0, 40}, {50, 50, 50}}, 5, 0.0f, nullptr, 1.0f},
      {"small box: the centre alone", false, {{0, 0, 40}, {10, 10, 10}}, 5, 0.0f, nullptr, 0.2f},
      {"flat box: the centre and the lower corners", false, {{0, 0, 40}, {50, 50, 8}}, 5, 0.0f,
       nullptr, 0.6f},
      {"out of range", true, {}, 5, 400.0f, nullptr, 0.0f},
      {"behind the cone", true, {}, 5, 0.0f, away, 0.0f},
  };
  for (const Case& c : cases) {
    // A row without a range passes false for the range flag, and a row without a cone passes null
    // with a limit of -1, so the two limits are tested one at a time.
    EXPECT_NEAR(BG_GetTargetVisibleFraction(BG_ENTITY_NONE, target, &c.box, BG_ENTITY_NONE, eye,
                                            c.range > 0.0f, c.range, c.cone ? 0.5f : -1.0f, c.cone,
                                            c.cylinder, 30.0f, 70.0f, MASK_PLAYER_ALIVE, c.needed,
                                            BG_SIGHT_TRACE_SERVER, false),
                c.fraction, 1e-6f)
        << c.name;
  }
}

TEST_F(WeaponPlayTest, TargetBehindAWallIsNotSeenByTheServer) {
  struct Case {
    float y;
    float fraction;
  };
  // Both lines of sight cross the plane of the wall face over the same 220 units and differ in y
  // alone. The clear view at y = 500 shows that the 0 at y = 0 comes from the wall and not from
  // the distance.
  for (const Case& c : {Case{0.0f, 0.0f}, Case{500.0f, 1.0f}}) {
    const float eye[3] = {kPmWallFaceX + 100.0f, c.y, 60.0f};
    const float target[3] = {kPmWallFaceX - 120.0f, c.y, 10.0f};
    EXPECT_EQ(BG_GetTargetVisibleFraction(BG_ENTITY_NONE, target, nullptr, BG_ENTITY_NONE, eye,
                                          false, 0.0f, -1.0f, nullptr, true, 30.0f, 60.0f, MASK_PLAYER_ALIVE, 5,
                                          BG_SIGHT_TRACE_SERVER, true),
              c.fraction)
        << "y " << c.y;
  }
}

}  // namespace
