/*
 * Plays weapon changes through the movement code and checks the hand state, the time left, the
 * events and the animation number on the way. A test equips one weapon, gives another, sets
 * selected_ to the one wanted and runs steps of buttons, duration and expected result; a few tests
 * call the change functions directly instead. Whether a weapon has been raised before decides
 * which raise plays, so tests set that mark explicitly where it matters. The weapons use different
 * times for different kinds of drop and raise, which lets the time left show which kind was
 * chosen.
 */
#include "bgame/weapons/bg_weapon_change.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim/xanim.h"
#include "bg_weapon_play_support.h"
#include "bgame/bg_mantle.h"
#include "bgame/bg_mantle_test_assets.h"
#include "bgame/bg_perks.h"
#include "bgame/bg_pmove_moves_scene.h"
#include "bgame/weapons/bg_weapon_keys.h"

namespace {

constexpr uint32_t ALT = BUTTON_ALT_MODE;
constexpr uint32_t STARTED = EV_WEAPON_SWITCH_STARTED;
constexpr uint32_t PUTAWAY = EV_PUTAWAY_WEAPON;

// The shared guns drop in 500, raise in 600 (first time 1000) and swap quickly in 300 each way.
class WeaponChangeTest : public WeaponPlayTest {
 protected:
  // The base fixture runs first, and the weapons added here join the rifle, sniper and grenade
  // that the tests also use.
  void SetUp() override {
    WeaponPlayTest::SetUp();
    using namespace bg_test_weapons;
    // Only name, ammunition and class differ from the automatic rifle, so a different switch to
    // this weapon is due to its class and not to its times.
    pistol = Add(AutomaticRifle()
                     .String(0, "q7_pistol_mp")
                     .Ammo("ammo_9mm", "q7_pistol_mp")
                     .Int(1344, WEAPCLASS_PISTOL));
    // The empty times, 700 up and 200 down, differ from the plain 600 and 500, so using the wrong
    // pair shows in the time left.
    lmg = Add(AutomaticRifle()
                  .String(0, "q7_lmg_mp")
                  .Ammo("ammo_762", "q7_lmg_mp")
                  .Int(1780, 700)    // empty raise
                  .Int(1784, 200));  // empty drop
    // Keep holds on to the builder because the registered weapon still points at the builder's
    // strings. No index is stored here; the quick-swap test looks the weapon up by name.
    Keep(WeaponBuilder("q7_gl_mp")
             .Int(1340, WEAPTYPE_PROJECTILE)
             .Int(1360, WEAPINVENTORY_ALTMODE)
             .Ammo("ammo_40mm", "q7_gl_mp")
             .Int(1756, 150)    // alternate drop, back to the rifle
             .Int(1760, 350))   // alternate raise
        .Register();
    launcherRifle = Add(AutomaticRifle()
                            .String(0, "q7_ar_gl_mp")
                            .AltWeapon("q7_gl_mp")
                            .Int(1756, 200)
                            .Int(1760, 250));
  }

  // The mantle test can stop early at a failed assertion, before its own shutdown call, so the
  // animations are shut down here as well. This runs after every test, including those that never
  // load them.
  void TearDown() override {
    BG_ShutdownMantleAnims();
    WeaponPlayTest::TearDown();
  }

  // Makes the next raise the plain one (600 ms on the shared guns) instead of the first raise
  // (1000 ms). Call it after Equip or Give for that weapon, as the tests here do.
  void MarkRaised(WeaponValue weapon) {
    const_cast<PlayerWeaponRecord*>(BG_GetPlayerWeaponState(ps_.get(), weapon))->hasBeenRaised = 1;
  }


  uint32_t pistol = 0, lmg = 0, launcherRifle = 0;
};

TEST_F(WeaponChangeTest, SwitchDropsTheOldWeaponAndRaisesTheNewOne) {
  struct Case {
    const char* name;
    bool raisedBefore, quickSwapPerk, toPistol;
    std::vector<WeaponStep> steps;  // the drop, the raise, ready
    uint32_t dropAnim, raiseAnim;
  };
  // The fourth value of a step is the time left when the step ends. The 50 ms move that starts a
  // drop leaves its full 500; the next 500 ms use that up, and the raise begins in the same move
  // with its own full time. The perk case halves 500 and 600 to 250 and 300.
  const Case cases[] = {
      {"first raise", false, false, false,
       {{0, 50, WEAPON_DROPPING, 500, {STARTED, PUTAWAY}},
        {0, 500, WEAPON_RAISING, 1000, {EV_FIRST_RAISE_WEAPON}},
        {0, 1000, WEAPON_READY, 0, {}}},
       17, 19},
      {"raised before: the plain raise, its event on the second ring", true, false, false,
       {{0, 50, WEAPON_DROPPING, 500, {STARTED, PUTAWAY}},
        {0, 500, WEAPON_RAISING, 600, {}, {EV_RAISE_WEAPON}},
        {0, 600, WEAPON_READY, 0, {}}},
       17, 18},
      {"two primaries with the quick-swap perk: half each way", true, true, false,
       {{0, 50, WEAPON_DROPPING, 250, {STARTED, PUTAWAY}},
        {0, 250, WEAPON_RAISING, 300, {}, {EV_RAISE_WEAPON}},
        {0, 300, WEAPON_READY, 0, {}}},
       17, 18},
      {"to a pistol: the quick drop and, raised before, the quick raise", true, false, true,
       {{0, 50, WEAPON_DROPPING_QUICK, 300, {STARTED, PUTAWAY}},
        {0, 300, WEAPON_RAISING, 300, {}, {EV_RAISE_WEAPON}},
        {0, 300, WEAPON_READY, 0, {}}},
       27, 28},
  };
  for (const Case& c : cases) {
    // A raised mark or perk left from the previous case would change the expected times.
    NewRound();
    const WeaponValue to = c.toPistol ? pistol : sniper;
    Equip(rifle, 30, 90);
    Give(to, 5, 15);
    if (c.raisedBefore) MarkRaised(to);
    if (c.quickSwapPerk) BG_SetPerk(ps_->perks, BG_GetPerkIndexForName("specialty_quickswap"));
    selected_ = to;
    // The steps are played one at a time so that the animation and the held weapon can be checked
    // between them.
    PlayScript({c.steps[0]}, c.name);
    EXPECT_EQ(PM_WeaponAnimNumber(ps_.get(), 0), c.dropAnim) << c.name;
    EXPECT_EQ(ps_->weapon, rifle) << c.name << ": the old weapon until the drop ends";
    PlayScript({c.steps[1]}, c.name);
    EXPECT_EQ(PM_WeaponAnimNumber(ps_.get(), 0), c.raiseAnim) << c.name;
    EXPECT_EQ(ps_->weapon, to) << c.name;
    PlayScript({c.steps[2]}, c.name);
    EXPECT_FALSE(ps_->weapFlags & WEAPFLAG_QUICK_SWAP) << c.name << ": cleared once raised";
  }
}

TEST_F(WeaponChangeTest, EmptyClipUsesTheEmptyDropAndRaise) {
  // Away from the empty weapon, then back to it: the empty raise unless the weapon has none.
  struct Case {
    bool noEmptyRaise;
    WeaponStep raise;
    uint32_t raiseAnim;
  };
  const Case cases[] = {
      {false, {0, 500, WEAPON_RAISING, 700, {}, {EV_RAISE_WEAPON}}, 30},
      {true, {0, 500, WEAPON_RAISING, 600, {}, {EV_RAISE_WEAPON}}, 18},
  };
  WeaponDef* def = BG_GetWeaponDef(lmg);
  for (const Case& c : cases) {
    NewRound();
    // The weapon is already registered, so the flag is written straight into its definition by
    // byte offset, as the builder would do it.
    reinterpret_cast<uint8_t*>(def)[WEAPON_KEY_NO_EMPTY_RAISE] = c.noEmptyRaise;
    Equip(lmg, 0, 0);
    Give(sniper, 5, 15);
    // Both marks are needed. A first raise of the lmg would hide the empty raise, and one of the
    // sniper would take 1000 ms and not be over when readiness is checked below.
    MarkRaised(lmg);
    MarkRaised(sniper);
    selected_ = sniper;
    PlayScript({{0, 50, WEAPON_DROPPING, 200, {STARTED, PUTAWAY}}}, "away");
    EXPECT_EQ(PM_WeaponAnimNumber(ps_.get(), 0), 29u);
    // Exactly the rest of the change: 200 ms of empty drop, then 600 ms of plain raise.
    Play(0, 800);
    ASSERT_EQ(ps_->weapon, sniper);
    ASSERT_EQ(ps_->hands[0].weaponState, WEAPON_READY);
    selected_ = lmg;
    // The sniper still has rounds, so it leaves with the plain 500 ms drop; only the raise of the
    // empty lmg differs between the cases.
    PlayScript({{0, 50, WEAPON_DROPPING, 500, {STARTED, PUTAWAY}}, c.raise},
               c.noEmptyRaise ? "back, no empty raise" : "back");
    EXPECT_EQ(PM_WeaponAnimNumber(ps_.get(), 0), c.raiseAnim);
  }
  // Puts the definition back as it was registered.
  reinterpret_cast<uint8_t*>(def)[WEAPON_KEY_NO_EMPTY_RAISE] = 0;
}

TEST_F(WeaponChangeTest, SelectingTheHeldWeaponAgainDuringTheDrop) {
  // Raised before: back to ready at once. Never raised: the first raise still plays.
  struct Case {
    bool raisedBefore;
    WeaponStep back;
  };
  const Case cases[] = {
      {true, {0, 50, WEAPON_READY, 0, {}}},
      {false, {0, 50, WEAPON_RAISING, 1000, {EV_FIRST_RAISE_WEAPON}}},
  };
  for (const Case& c : cases) {
    NewRound();
    Equip(rifle, 30, 90);
    Give(sniper, 5, 15);
    if (c.raisedBefore) MarkRaised(rifle);
    selected_ = sniper;
    // The first 50 ms start the drop at 500 and the second 50 bring it to 450, so the new
    // selection arrives in the middle of the drop.
    PlayScript({{0, 100, WEAPON_DROPPING, 450, {STARTED, PUTAWAY}}}, "drop");
    selected_ = rifle;
    PlayScript({c.back}, c.raisedBefore ? "raised before" : "never raised");
    EXPECT_EQ(ps_->weapon, rifle);
    // Only this case is back at ready; the other one is still playing its first raise.
    if (c.raisedBefore) {
      EXPECT_EQ(PM_WeaponAnimNumber(ps_.get(), 0), 1u);
    }
  }
}

// Both times of a switch come from the weapon being left: the rifle's 200 and 250 on the way in,
// the launcher's 150 and 350 on the way back. The mode follows the held button, so the steps in
// alternate mode keep ALT down and releasing it starts the return. The held weapon stays the rifle
// throughout; only the flag and the weapon's own record change.
TEST_F(WeaponChangeTest, AlternateModeSwitchUsesItsOwnStatesBothWays) {
  Equip(launcherRifle, 30, 90);
  MarkRaised(launcherRifle);
  PlayScript({{ALT, 50, WEAPON_DROPPING_ALT, 200, {STARTED, EV_WEAPON_ALT}},
              {ALT, 200, WEAPON_RAISING_ALTSWITCH, 250, {}, {EV_RAISE_WEAPON}},
              {ALT, 250, WEAPON_READY, 0, {}}},
             "into the alternate mode");
  EXPECT_TRUE(ps_->weapFlags & WEAPFLAG_ALT_MODE);
  EXPECT_EQ(BG_GetPlayerWeaponState(ps_.get(), launcherRifle)->altMode, 1);
  EXPECT_EQ(ps_->weapon, launcherRifle);

  PlayScript({{0, 50, WEAPON_DROPPING_ALT, 150, {STARTED, EV_WEAPON_ALT}},
              {0, 150, WEAPON_RAISING_ALTSWITCH, 350, {}, {EV_RAISE_WEAPON}},
              {0, 350, WEAPON_READY, 0, {}}},
             "back");
  EXPECT_FALSE(ps_->weapFlags & WEAPFLAG_ALT_MODE);
  EXPECT_EQ(BG_GetPlayerWeaponState(ps_.get(), launcherRifle)->altMode, 0);
}

TEST_F(WeaponChangeTest, FinishKeepsSomeSpreadOnlyForTheAlternateSwitch) {
  struct Case {
    WeaponValue weapon;
    uint32_t buttons, dropState;
    float spreadBefore, spreadAfter;
    uint32_t state;
  };
  // The alternate switch raises the spread to at least 128, so 40 becomes 128 while 200 stays. An
  // ordinary change sets it to 255 whatever it was.
  const Case cases[] = {
      {launcherRifle, ALT, WEAPON_DROPPING_ALT, 40.0f, 128.0f, WEAPON_RAISING_ALTSWITCH},
      {launcherRifle, ALT, WEAPON_DROPPING_ALT, 200.0f, 200.0f, WEAPON_RAISING_ALTSWITCH},
      {rifle, 0, WEAPON_DROPPING, 40.0f, 255.0f, WEAPON_RAISING},
  };
  for (const Case& c : cases) {
    NewRound();
    Equip(c.weapon, 30, 90);
    // No drop is played here, so the hand is put into the state that a finished drop would leave.
    ps_->hands[0].weaponState = c.dropState;
    ps_->aimSpreadScale = c.spreadBefore;
    PlayerMoveState pm = Move(c.buttons);
    uint32_t seed = 1;
    PM_FinishWeaponChange(&pm, c.dropState, &seed, false, false, true);
    EXPECT_EQ(ps_->aimSpreadScale, c.spreadAfter) << c.spreadBefore;
    EXPECT_EQ(ps_->hands[0].weaponState, c.state);
  }
}

TEST_F(WeaponChangeTest, ChangesThatAreRefused) {
  WeaponDef* def = BG_GetWeaponDef(sniper);
  struct Case {
    const char* name;
    uint32_t buttons;
    bool sniperOwned, sniperUnselectable;
  };
  // Each case has a single reason for refusal: the first weapon is missing but has no flag against
  // it, the second is owned but flagged and without rounds.
  const Case cases[] = {
      {"a weapon the player does not own", 0, false, false},
      {"a weapon not selectable when empty, without ammunition", 0, true, true},
  };
  for (const Case& c : cases) {
    NewRound();
    Equip(rifle, 30, 90);
    if (c.sniperOwned) Give(sniper, 0, 0);
    reinterpret_cast<uint8_t*>(def)[WEAPON_KEY_UNSELECTABLE_WHEN_EMPTY] = c.sniperUnselectable;
    selected_ = sniper;
    // An accepted change would still be in its 500 ms drop after 300 ms, so a ready weapon with no
    // time left means that none began.
    PlayScript({{c.buttons, 300, WEAPON_READY, 0, {}}}, c.name);
    EXPECT_EQ(ps_->weapon, rifle) << c.name;
  }
  reinterpret_cast<uint8_t*>(def)[WEAPON_KEY_UNSELECTABLE_WHEN_EMPTY] = 0;
}

TEST_F(WeaponChangeTest, AlternateModeButtonOnAWeaponWithoutOneChangesNothing) {
  // Taken as a switch, the held button would drop and ready the weapon over and over.
  Equip(rifle, 30, 90);
  MarkRaised(rifle);
  PlayScript({{ALT, 2000, WEAPON_READY, 0, {}}}, "held");
  EXPECT_FALSE(ps_->weapFlags & WEAPFLAG_ALT_MODE);
}

TEST_F(WeaponChangeTest, AWeaponTakenAwayIsPutAwayAndNotRaisedAgain) {
  struct Case {
    const char* name;
    bool byTheGame;  // else the player no longer owns it
    WeaponStep drop;
  };
  const Case cases[] = {
      {"put away by the game: the plain drop", true, {0, 50, WEAPON_DROPPING, 500, {STARTED, PUTAWAY}}},
      {"no longer owned: nothing to put away, the empty hands come up at once", false,
       {0, 50, WEAPON_RAISING, 0, {}}},
  };
  for (const Case& c : cases) {
    NewRound();
    Equip(rifle, 30, 90);
    // The rifle stays selected in both cases, so it is not the selection that keeps it from coming
    // back up.
    selected_ = rifle;
    if (c.byTheGame) {
      ps_->weapFlags |= WEAPFLAG_PUT_AWAY;
    } else {
      // Clears every slot that holds the rifle, which ends ownership without touching the weapon
      // in hand.
      for (WeaponValue& w : ps_->weapons) {
        if (w == rifle) w = 0;
      }
    }
    PlayScript({c.drop}, c.name);
    // Long enough for the 500 ms drop and the empty-handed raise, which takes no time, to finish.
    Play(0, 600);
    EXPECT_EQ(ps_->weapon, 0u) << c.name;
    EXPECT_EQ(ps_->hands[0].weaponState, WEAPON_READY) << c.name;
  }
}

TEST_F(WeaponChangeTest, ALadderPutsTheWeaponAwayQuicklyAndItComesBackOffTheLadder) {
  // Places the player just short of the ladder's face, 15 units plus the clip epsilon away, so
  // that the first move can take hold of it.
  ps_->origin[0] = kPmLadderFaceX - 15.0f - CM_SURFACE_CLIP_EPSILON;
  ps_->origin[1] = kPmLadderY;
  ps_->origin[2] = CM_SURFACE_CLIP_EPSILON;
  Equip(rifle, 30, 90);
  MarkRaised(rifle);
  selected_ = rifle;
  // Empty hands raise with a time of 0, so one more 50 ms move makes them ready.
  PlayScript({{0, 50, WEAPON_DROPPING_QUICK, 300, {STARTED, PUTAWAY}, {}, 127},
              {0, 300, WEAPON_RAISING, 0, {}},
              {0, 50, WEAPON_READY, 0, {}}},
             "onto the ladder");
  ASSERT_TRUE(ps_->moveFlags & PMF_LADDER);
  EXPECT_EQ(ps_->weapon, 0u);

  // Clearing the flag is paired with moving the player away, since the next move would otherwise
  // start right at the ladder again. The rifle then returns with the plain 600 ms raise, although
  // it left with the quick drop.
  ps_->moveFlags &= ~PMF_LADDER;
  ps_->origin[0] = ps_->origin[1] = 0.0f;
  ps_->origin[2] = PmRestZ(0.0f);
  PlayScript({{0, 50, WEAPON_RAISING, 600, {}, {EV_RAISE_WEAPON}}}, "off the ladder");
  EXPECT_EQ(ps_->weapon, rifle);
}

TEST_F(WeaponChangeTest, AHighMantlePutsTheWeaponAwayAndRaisesItQuicklyAtTheTop) {
  // The order matters: the database has to run before the mantle animations are registered, and
  // they must be registered before they are initialised.
  TestAssetDatabase db;
  db.Start();
  RegisterMantleAnims();
  BG_InitMantleAnims(GAME_MODULE_GAME);
  ASSERT_TRUE(BG_MantleAnimsReady());
  ps_->origin[0] = kPmMantleFaceX - 15.0f - CM_SURFACE_CLIP_EPSILON;
  ps_->origin[1] = kPmMantleUpY;
  ps_->origin[2] = CM_SURFACE_CLIP_EPSILON;
  Equip(rifle, 30, 90);
  MarkRaised(rifle);
  selected_ = rifle;
  Play(BUTTON_JUMP, 50);
  ASSERT_TRUE(ps_->moveFlags & PMF_MANTLE);
  EXPECT_EQ(ps_->hands[0].weaponState, WEAPON_DROPPING_QUICK);
  EXPECT_EQ(ps_->hands[0].weaponTime, 300);
  EXPECT_TRUE(Raised(STARTED) && Raised(PUTAWAY));
  Play(0, 300);
  EXPECT_EQ(ps_->weapon, 0u) << "put away while mantling";
  // Advances one move at a time and stops at the move that brings the rifle back, so the full 300
  // ms of the quick raise are still left to check. The 3000 ms limit ends the loop if the weapon
  // never returns, and the checks below then fail.
  for (int32_t t = 0; t < 3000 && ps_->weapon == 0; t += 50) Play(0, 50);
  EXPECT_FALSE(ps_->moveFlags & PMF_MANTLE);
  EXPECT_EQ(ps_->weapon, rifle);
  EXPECT_EQ(ps_->hands[0].weaponState, WEAPON_RAISING);
  EXPECT_EQ(ps_->hands[0].weaponTime, 300);
  EXPECT_EQ(PM_WeaponAnimNumber(ps_.get(), 0), 28u);
  // The animations are released before the database they were registered in stops.
  BG_ShutdownMantleAnims();
  db.Stop();
}

TEST_F(WeaponChangeTest, SwitchWhileAGrenadeCooksSkipsTheDrop) {
  Equip(rifle, 30, 90);
  Give(sniper, 5, 15);
  ps_->grenadeTimeLeft = 1500;
  PlayerMoveState pm = Move(0);
  pm.cmd.weapon = sniper;
  uint32_t seed = 1;
  const uint32_t events = ps_->eventSequence;
  // Called directly to see the state before any further move runs. With a grenade in hand the drop
  // gets a time of 0, so the very next move can start the raise.
  PM_BeginWeaponChange(&pm, sniper, false, false, &seed);
  EXPECT_EQ(ps_->hands[0].weaponState, WEAPON_DROPPING);
  EXPECT_EQ(ps_->hands[0].weaponTime, 0);
  EXPECT_EQ(ps_->grenadeTimeLeft, 0);
  EXPECT_EQ(ps_->eventSequence, events) << "no drop animation, no events";
  // The command changed above was a local one; the scripted moves take their weapon from
  // selected_.
  selected_ = sniper;
  PlayScript({{0, 50, WEAPON_RAISING, 1000, {EV_FIRST_RAISE_WEAPON}}}, "the raise, next move");
  EXPECT_EQ(ps_->weapon, sniper);
}

TEST_F(WeaponChangeTest, QuickSwapRule) {
  const WeaponValue gl = BG_FindWeaponIndexForName("q7_gl_mp");
  ASSERT_NE(gl, 0u);
  struct Case {
    WeaponValue from, to;
    bool isAlt, flagBefore, quick;
  };
  // Two primaries qualify with or without the flag, while the rifle to its launcher qualifies only
  // with the flag clear. An alternate-mode switch, empty hands on either side and the grenade do
  // not qualify. No perk is set, so this tests only the pairing, not whether the times are halved.
  const Case cases[] = {
      {rifle, sniper, false, false, true},
      {rifle, sniper, false, true, true},
      {rifle, gl, false, false, true},
      {rifle, gl, false, true, false},  // primary and alternate: only the first switch
      {gl, rifle, false, false, true},
      {rifle, sniper, true, false, false},
      {rifle, 0, false, false, false},
      {0, rifle, false, false, false},
      {frag, rifle, false, false, false},
  };
  for (const Case& c : cases) {
    ps_->weapFlags = c.flagBefore ? WEAPFLAG_QUICK_SWAP : 0;
    EXPECT_EQ(PM_Weapon_IsQuickSwap(ps_.get(), c.from, c.to, c.isAlt), c.quick)
        << c.from << " -> " << c.to << " alt " << c.isAlt << " flag " << c.flagBefore;
  }
}

}  // namespace

namespace {

// A raise whose animation (table slot 36, the raise's) carries an "interruptible" note at 0.6:
// the trigger fires the weapon once 60 % of the 600 ms raise has gone (240 ms left) and not a
// step before.
TEST_F(WeaponChangeTest, AnInterruptibleRaiseFiresInItsLastFortyPercent) {
  const XAnim* raise = TestBuildAnim({"q7_raise_interruptible", 0.6f, false, {{"interruptible", 0.6f}}});
  // Registered under its own name, so the noted raise belongs to this weapon alone.
  const uint32_t quick = Add(bg_test_weapons::AutomaticRifle().String(0, "q7_quick_mp").Anim(36, raise));
  Equip(sniper, 5, 15);
  Give(quick, 30, 90);
  // Without the mark the first raise would play, with another animation and 1000 ms instead of
  // 600.
  MarkRaised(quick);
  selected_ = quick;
  PlayScript({{0, 50, WEAPON_DROPPING, 500, {STARTED, PUTAWAY}}, {0, 500, WEAPON_RAISING, 600, {}, {EV_RAISE_WEAPON}}},
             "the change");
  ASSERT_EQ(PM_WeaponAnimNumber(ps_.get(), 0), 18u);
  // After 350 ms, 250 are left and 58 % has gone, just short of the note. The next move reaches
  // 400 ms, passes the note at 360 and fires, and the 100 left is the rifle's fire time.
  PlayScript({{BUTTON_ATTACK, 300, WEAPON_RAISING, 300, {}},
              {BUTTON_ATTACK, 50, WEAPON_RAISING, 250, {}},
              {BUTTON_ATTACK, 50, WEAPON_FIRING, 100, {EV_SV_FIRE_WEAPON}}},
             "held through the raise");
}

}  // namespace
