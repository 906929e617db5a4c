/*
 * Runs the melee and riot shield parts of the weapon state machine on a test player and checks
 * states, timers, events and animations. The fixture adds variants of the shared rifle that differ
 * in a few settings, and a shield that can be deployed. The cases either play timed button steps
 * or write the player state by hand and call one function directly. A script step gives the
 * buttons and the milliseconds to run, then the state, time left and events expected at its end.
 * Cases with rows begin a new round for each, so nothing carries over in the player.
 */
#include "bgame/bg_melee.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim/xmodel_types.h"
#include "bgame/anim/bg_anim_weapon.h"
#include "bgame/weapons/bg_weapon_keys.h"
#include "bgame/weapons/bg_weapon_kick.h"
#include "bgame/weapons/bg_weapon_play_support.h"

namespace {

constexpr uint32_t MELEE = BUTTON_MELEE;
constexpr uint32_t ATTACK = BUTTON_ATTACK;

// A model with no data: only its presence is read.
XModel MakeKnifeModel() {
  XModel model{};
  model.name = "q7_knife";
  return model;
}
// Weapon definitions hold the address of this model, so it lives at file scope, as long as the
// program.
XModel kKnifeModel = MakeKnifeModel();

// The shared rifle melees in 600 ms (time 500: it can melee) and quick-raises in 300.
class MeleeTest : public WeaponPlayTest {
 protected:
  void SetUp() override {
    WeaponPlayTest::SetUp();
    using namespace bg_test_weapons;
    // Key 1016 holds the knife model; having one is what sends the weapon into the recovery after
    // a swipe.
    knife = Add(AutomaticRifle().String(0, "q7_knife_ar_mp").Pointer(1016, &kKnifeModel));
    slowKnife = Add(AutomaticRifle()
                        .String(0, "q7_slowknife_ar_mp")
                        .Pointer(1016, &kKnifeModel)
                        .Int(1768, 500));  // quick raise
    plainKnife = Add(AutomaticRifle()
                         .String(0, "q7_plainknife_ar_mp")
                         .Pointer(1016, &kKnifeModel)
                         .Flag(WEAPON_KEY_NO_KNIFE_RECOVERY));
    // Key 1632 is the melee time, and at 0 the button starts no melee.
    noMelee = Add(AutomaticRifle().String(0, "q7_nomelee_ar_mp").Int(1632, 0));
    // With 3490 off the weapon cannot hold breath, which leaves the button free for a melee while
    // aimed.
    noBreath = Add(AutomaticRifle().String(0, "q7_nobreath_ar_mp").Flag(3490, false));
    // Hold breath is off here as well, so it can only be the scope toggle that takes the button
    // from an aimed melee.
    scopeToggle = Add(AutomaticRifle()
                          .String(0, "q7_toggle_ar_mp")
                          .Flag(3490, false)
                          .Flag(3533)
                          .Flag(3534));
    deployShield = Add(RiotShield()
                           .String(0, "q7_deployshield_mp")
                           .Ammo("", "q7_deployshield_mp")
                           .Int(1608, 3)     // clip
                           .Int(1672, 300)   // prepare
                           .Int(1692, 400)   // lower
                           .Int(1656, 250)); // deploy
  }

  void TearDown() override {
    // The flag is set without naming a player, so it would outlast the case that cleared it.
    BG_SetStandInRiotShieldSpotValid(true);
    WeaponPlayTest::TearDown();
  }


  // Lists the events added after a saved sequence number. The sequence wraps at 256 and the ring
  // has 4 slots: from 254 to 1 it reads slots 2, 3 and 0. With more than four new events the
  // oldest slots have been written over, and a current sequence above 255 would never be reached.
  std::vector<uint32_t> EventsSince(uint32_t sequence) const {
    std::vector<uint32_t> out;
    for (uint32_t s = sequence; s != ps_->eventSequence; s = (s + 1) & 255) {
      out.push_back(ps_->events[s & 3].event);
    }
    return out;
  }

  uint32_t knife = 0, slowKnife = 0, plainKnife = 0, noMelee = 0, noBreath = 0, scopeToggle = 0;
  uint32_t deployShield = 0;
};

TEST_F(MeleeTest, SwipeThenTheKnifeRecovery) {
  struct Case {
    const char* name;
    uint32_t weapon;
    std::vector<WeaponStep> after;  // once the swipe's 600 ms ran out
    uint32_t anim;  // 0: not checked
  };
  // The recovery lasts as long as the quick raise but no more than 350: 300 stays 300, and 500
  // becomes 350.
  const Case cases[] = {
      {"no knife: ready at once", rifle, {{0, 50, WEAPON_READY, 0, {}}}, 0},
      {"a knife recovers with the quick raise", knife,
       {{0, 50, WEAPON_MELEE_END, 300, {}}, {0, 300, WEAPON_READY, 0, {}}}, 28},
      {"in at most 350 ms", slowKnife,
       {{0, 50, WEAPON_MELEE_END, 350, {}}, {0, 350, WEAPON_READY, 0, {}}}, 28},
      {"a knife without recovery: ready, idle animation", plainKnife,
       {{0, 50, WEAPON_READY, 0, {}}}, 1},
  };
  for (const Case& c : cases) {
    NewRound();
    Equip(c.weapon, 30, 90);
    // The swipe starts within the first step, which ends with the full 600 left. The next 500 and
    // 50 bring it to 50, so the first step of the row's own script uses up the rest and shows the
    // state that follows.
    PlayScript({{MELEE, 50, WEAPON_MELEE_FIRE, 600, {EV_FIRE_MELEE_SWIPE}},
                {MELEE, 500, WEAPON_MELEE_FIRE, 100, {}},
                {0, 50, WEAPON_MELEE_FIRE, 50, {}}},
               c.name);
    EXPECT_EQ(PM_WeaponAnimNumber(ps_.get(), 0), 10u) << c.name;
    // Played apart from the rest so that the animation can be read while the recovery runs, before
    // the weapon is ready.
    PlayScript({c.after[0]}, c.name);
    if (c.anim != 0) {
      EXPECT_EQ(PM_WeaponAnimNumber(ps_.get(), 0), c.anim) << c.name;
    }
    // The two iterators build a vector of the remaining steps, which is empty for rows with a
    // single one.
    PlayScript({c.after.begin() + 1, c.after.end()}, c.name);
  }
}

TEST_F(MeleeTest, WhenTheButtonDoesNotMelee) {
  // Aimed weapons: the button then serves the scope toggle or hold breath.
  struct Case {
    const char* name;
    uint32_t weapon;
    bool aimed, melees;
  };
  const Case cases[] = {
      {"melee time 0", noMelee, false, false},
      {"aimed, can hold breath", rifle, true, false},
      {"aimed, scope toggle", scopeToggle, true, false},
      {"aimed, neither", noBreath, true, true},
      {"hip, can hold breath", rifle, false, true},
  };
  for (const Case& c : cases) {
    NewRound();
    Equip(c.weapon, 30, 90);
    const uint32_t ads = c.aimed ? BUTTON_ADS : 0;
    if (c.aimed) {
      // 400 ms is enough to aim fully. The assert stops the test if it is not, since a half-aimed
      // weapon would not show what the row is about.
      Play(ads, 400);
      ASSERT_EQ(ps_->adsFraction, 1.0f) << c.name;
    }
    Play(ads | MELEE, 50);
    EXPECT_EQ(ps_->hands[0].weaponState, c.melees ? WEAPON_MELEE_FIRE : WEAPON_READY) << c.name;
  }
}

TEST_F(MeleeTest, HeldButtonMeleesOnce) {
  // 650 ms is the 50 of the starting step plus the whole 600 of the swipe. Another 500 with the
  // button still down starts nothing; a step without it is needed before the next press counts.
  Equip(rifle, 30, 90);
  PlayScript({{MELEE, 650, WEAPON_READY, 0, {EV_FIRE_MELEE_SWIPE}},
              {MELEE, 500, WEAPON_READY, 0, {}},
              {0, 50, WEAPON_READY, 0, {}},
              {MELEE, 50, WEAPON_MELEE_FIRE, 600, {EV_FIRE_MELEE_SWIPE}}},
             "held");
}

TEST_F(MeleeTest, ChargeEndsByTheGamesResult) {
  struct Case {
    uint8_t result;
    uint32_t state;
    bool chargeKept;
    std::vector<uint32_t> events;
  };
  // Results 0 to 3 go on to the melee, with the stab end event for 0 only, and 4 and 9 make the
  // weapon ready. The charge flag stays for 0 and 3 and is dropped for the others.
  const Case cases[] = {
      {0, WEAPON_MELEE_FIRE, true, {EV_FIRE_MELEE_STAB_END}},
      {1, WEAPON_MELEE_FIRE, false, {}},
      {2, WEAPON_MELEE_FIRE, false, {}},
      {3, WEAPON_MELEE_FIRE, true, {}},
      {4, WEAPON_READY, false, {}},  // finished at once
      {9, WEAPON_READY, false, {}},
  };
  for (const Case& c : cases) {
    NewRound();
    Equip(rifle, 30, 90);
    // State, timer and flag are written together to put the hand in the middle of a charge without
    // playing up to it.
    ps_->hands[0].weaponState = WEAPON_MELEE_CHARGE;
    ps_->hands[0].weaponTime = 200;
    ps_->moveFlags |= PMF_MELEE_CHARGE;
    ps_->meleeChargeResult = c.result;
    PlayerMoveState pm = Move();
    // Saved before the call, so that only the events it adds are compared.
    const uint32_t sequence = ps_->eventSequence;
    PM_Weapon_MeleeChargeEnd(&pm, 0);
    const std::string where = "result " + std::to_string(c.result);
    EXPECT_EQ(ps_->hands[0].weaponState, c.state) << where;
    EXPECT_EQ((ps_->moveFlags & PMF_MELEE_CHARGE) != 0, c.chargeKept) << where;
    EXPECT_EQ(EventsSince(sequence), c.events) << where;
    if (c.state == WEAPON_READY) {
      EXPECT_EQ(ps_->meleeChargeResult, 0) << where;
    }
  }
}

TEST_F(MeleeTest, AChargeNeedsTheRequestTheAnimationAndAVariantTime) {
  // Static because the weapon definitions keep a pointer to it.
  static TestXAnim chargeAnim{"q7_charge", {}};
  // 12 is the animation number the charge row expects. Its table slot is looked up with the shared
  // rifle, as the chargers, made from the same AutomaticRifle, do not exist yet.
  const int slot = BG_GetWeaponAnimTableIndex(ps_.get(), 12, rifle, false, 0, true);
  const auto Charger = [&](const char* name, bool anim, int32_t variantTime) {
    WeaponBuilder b = bg_test_weapons::AutomaticRifle();
    // Key 1688 is the variant time, which becomes the length of the charge, and key 1648 is the
    // delay of 100 that the first row expects.
    b.String(0, name).Int(1688, variantTime).Int(1648, 100);
    if (anim) b.Anim(slot, reinterpret_cast<const XAnim*>(&chargeAnim));
    return Add(b);
  };
  const uint32_t charger = Charger("q7_charger_mp", true, 400);
  const uint32_t noAnim = Charger("q7_charger_noanim_mp", false, 400);
  const uint32_t noTime = Charger("q7_charger_notime_mp", true, 0);
  struct Case {
    const char* name;
    uint32_t weapon;
    bool requested;
    uint32_t state;
    int32_t time, delay;
    uint32_t event, anim;
  };
  // The last three rows each lack one of the three conditions and fall back to the plain swipe of
  // 600 ms.
  const Case cases[] = {
      {"a charge", charger, true, WEAPON_MELEE_CHARGE, 400, 100, EV_FIRE_MELEE_STAB_START, 12},
      {"not requested", charger, false, WEAPON_MELEE_FIRE, 600, 0, EV_FIRE_MELEE_SWIPE, 10},
      {"no charge animation", noAnim, true, WEAPON_MELEE_FIRE, 600, 0, EV_FIRE_MELEE_SWIPE, 10},
      {"no variant time", noTime, true, WEAPON_MELEE_FIRE, 600, 0, EV_FIRE_MELEE_SWIPE, 10},
  };
  for (const Case& c : cases) {
    NewRound();
    Equip(c.weapon, 30, 90);
    // A leftover result must be cleared by the start of either kind of melee, or it could be taken
    // for the result of the new one.
    ps_->meleeChargeResult = 3;
    if (c.requested) ps_->moveFlags |= PMF_MELEE_CHARGE;
    BG_UpdatePlayerWeaponAnimTable(ps_.get(), GAME_MODULE_GAME);  // as every move starts
    PlayerMoveState pm = Move(MELEE);
    uint32_t seed = 1;
    const uint32_t sequence = ps_->eventSequence;
    PM_Weapon_MeleeStart(&pm, 50, ps_.get(), &seed);
    EXPECT_EQ(ps_->hands[0].weaponState, c.state) << c.name;
    EXPECT_EQ(ps_->hands[0].weaponTime, c.time) << c.name;
    EXPECT_EQ(ps_->hands[0].weaponDelay, c.delay) << c.name;
    EXPECT_EQ(EventsSince(sequence), std::vector<uint32_t>{c.event}) << c.name;
    EXPECT_EQ(PM_WeaponAnimNumber(ps_.get(), 0), c.anim) << c.name;
    EXPECT_EQ(ps_->meleeChargeResult, 0) << c.name;
  }
}

// ---- riot shield ----

constexpr WeaponValue kSecondModel = 0x100;

TEST_F(MeleeTest, ShieldPreparesHoldsThenDeploysOrLowers) {
  // Common to all rows: 300 ms of preparation, then a hold that lasts while the button is down.
  // The hold has no time left to run, so letting go acts in the very next step.
  const std::vector<WeaponStep> raise = {
      {ATTACK, 50, WEAPON_RIOTSHIELD_PREPARE, 300, {EV_PREP_RIOTSHIELD}},
      {ATTACK, 300, WEAPON_RIOTSHIELD_HOLD, 0, {}},
      {ATTACK, 1000, WEAPON_RIOTSHIELD_HOLD, 0, {}},
  };
  struct Case {
    const char* name;
    bool spotValid;
    int32_t clip, clipAfter;
    std::vector<WeaponStep> release;
  };
  // A valid spot goes through START for the deploy time of 250 before END; an invalid one goes
  // straight to END for the lower time of 400. An empty clip does not prevent deploying, and the
  // count does not go below 0.
  const Case cases[] = {
      {"valid spot: deployed, one round taken", true, 2, 1,
       {{0, 50, WEAPON_RIOTSHIELD_START, 250, {EV_STARTDEPLOY_RIOTSHIELD}},
        {0, 250, WEAPON_RIOTSHIELD_END, 0, {EV_DEPLOY_RIOTSHIELD}},
        {0, 50, WEAPON_READY, 0, {}}}},
      {"valid spot, empty clip: deployed, nothing taken", true, 0, 0,
       {{0, 50, WEAPON_RIOTSHIELD_START, 250, {EV_STARTDEPLOY_RIOTSHIELD}},
        {0, 250, WEAPON_RIOTSHIELD_END, 0, {EV_DEPLOY_RIOTSHIELD}},
        {0, 50, WEAPON_READY, 0, {}}}},
      {"invalid spot: lowered instead", false, 2, 2,
       {{0, 50, WEAPON_RIOTSHIELD_END, 400, {EV_LOWER_RIOTSHIELD}},
        {0, 400, WEAPON_READY, 0, {}}}},
  };
  for (const Case& c : cases) {
    NewRound();
    Equip(deployShield, c.clip, 0);
    BG_SetStandInRiotShieldSpotValid(c.spotValid);
    PlayScript(raise, c.name);
    EXPECT_EQ(PM_WeaponAnimNumber(ps_.get(), 0), 38u) << c.name;
    // The model variant is a bit of the weapon value itself, so the preview makes ps_->weapon
    // differ from the plain shield.
    EXPECT_EQ(ps_->weapon, deployShield | (c.spotValid ? 0u : kSecondModel))
        << c.name << ": the second model previews an invalid spot while held";
    PlayScript({c.release[0]}, c.name);
    // The first model is back as soon as the button is let go, whichever way the release went.
    EXPECT_EQ(ps_->weapon, deployShield) << c.name;
    EXPECT_EQ(PM_WeaponAnimNumber(ps_.get(), 0), c.spotValid ? 2u : 20u) << c.name;
    PlayScript({c.release.begin() + 1, c.release.end()}, c.name);
    EXPECT_EQ(Clip(deployShield), c.clipAfter) << c.name;
  }
}

TEST_F(MeleeTest, PreviewResetTakesEveryShieldBackToItsFirstModel) {
  Equip(deployShield, 2, 0);
  Give(shield, 0, 0);
  Give(rifle, 30, 90);
  // The rifle gets the second model too, to show that the reset passes over weapons that are not
  // shields.
  for (const WeaponValue w : {deployShield, shield, rifle}) {
    ASSERT_TRUE(BG_SetPlayerWeaponModelVariant(ps_.get(), w, true));
  }
  BG_ResetRiotShieldPreviews(ps_.get());
  EXPECT_EQ(ps_->weapon, deployShield);
  std::vector<WeaponValue> owned;
  for (const WeaponValue w : ps_->weapons) {
    if (w != 0) owned.push_back(w);
  }
  // The order is that of the player's weapon slots with the empty ones left out. rifle_ is owned
  // without being given in this case.
  const std::vector<WeaponValue> expected = {rifle_, deployShield, shield, rifle | kSecondModel};
  EXPECT_EQ(owned, expected) << "only the shields";
  EXPECT_EQ(Clip(deployShield), 2) << "the clip follows the weapon value";
}

TEST_F(MeleeTest, ShieldStartsOnlyFromAFreeHand) {
  // No view animations here, so nothing is interruptible.
  struct Case {
    uint32_t state;
    uint32_t weapFlags;
    bool starts;
  };
  // Reloading and firing give way to the shield, but the other busy states in the list do not. The
  // put-away flag blocks even a ready hand.
  const Case cases[] = {
      {WEAPON_READY, 0, true},
      {WEAPON_RELOADING, 0, true},
      {WEAPON_FIRING, 0, true},
      {WEAPON_RAISING, 0, false},
      {WEAPON_DROPPING_ALT, 0, false},
      {WEAPON_MELEE_CHARGE, 0, false},
      {WEAPON_OFFHAND_END, 0, false},
      {WEAPON_STANCE_CHANGE_B, 0, false},
      {WEAPON_RIOTSHIELD_PREPARE, 0, false},
      {WEAPON_RIOTSHIELD_END, 0, false},
      {WEAPON_READY, WEAPFLAG_PUT_AWAY, false},
  };
  for (const Case& c : cases) {
    NewRound();
    Equip(deployShield, 2, 0);
    // Written directly, so that each state can be tried without a script that leads to it.
    ps_->hands[0].weaponState = c.state;
    ps_->weapFlags = c.weapFlags;
    PlayerMoveState pm = Move();
    EXPECT_EQ(PM_Weapon_CanStartRiotShield(&pm, nullptr), c.starts)
        << "state " << c.state << " flags " << c.weapFlags;
  }
}

}  // namespace
