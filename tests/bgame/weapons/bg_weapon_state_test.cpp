/*
 * Drives the weapon state machine with scripted input and checks the state, the remaining time and
 * the events after each step. Most tests equip a weapon with a clip and a stock and hand
 * PlayScript rows that hold buttons for some milliseconds; rows continue from one another, since
 * the player state carries over until a new round starts. Other tests set the player's fields by
 * hand and call a single function. Time advances in 50 ms moves, which is why several expected
 * times are coarser than the weapons' own.
 */
#include "bgame/weapons/bg_weapon_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bg_weapon_play_support.h"
#include "bgame/bg_mantle.h"
#include "bgame/bg_mantle_test_assets.h"
#include "bgame/weapons/bg_weapon_keys.h"
#include "core/config/dvar.h"

namespace {

constexpr uint32_t F = EV_SV_FIRE_WEAPON;
constexpr uint32_t ATTACK = BUTTON_ATTACK;

// Builds the expected list for a step in which the same event is raised n times, such as nine
// shots within 900 ms.
std::vector<uint32_t> Times(uint32_t event, int n) { return std::vector<uint32_t>(n, event); }

// The pointer leads to the record in the weapon table, so a change made through it holds for all
// later steps of the test, even across a new round.
WeaponDef* Def(uint32_t index) { return BG_GetWeaponDef(index); }

// ---- the six weapons, through the move ----

TEST_F(WeaponPlayTest, AutomaticRifleFiresEvery100MsWhileHeld) {
  // The shot leaves in the first move and sets the full 100 ms, so one 50 ms move later 50 remain
  // and the move after that fires again. The 900 ms row holds nine more shots, eleven in all: 30 -
  // 11 = 19. Releasing the trigger lets the running cycle finish before the end event is raised.
  Equip(rifle, 30, 90);
  PlayScript({{ATTACK, 50, WEAPON_FIRING, 100, {F}},
              {ATTACK, 50, WEAPON_FIRING, 50, {}},
              {ATTACK, 50, WEAPON_FIRING, 100, {F}},
              {ATTACK, 900, WEAPON_FIRING, 100, Times(F, 9)},
              {0, 50, WEAPON_FIRING, 50, {}},
              {0, 50, WEAPON_READY, 0, {EV_FIRE_WEAPON_END}}},
             "rifle");
  EXPECT_EQ(Clip(rifle), 19);
  EXPECT_EQ(Stock(rifle), 90);
}

// Shots are 60 ms apart by the weapon but 100 ms apart in the scripts: after one 50 ms move 10 ms
// remain, and the next shot comes in the move after. The overrun is not credited, so the time is a
// full 60 again.
TEST_F(WeaponPlayTest, BurstRifleFiresThreeAndLatchesTheNextBurst) {
  struct Case {
    const char* name;
    std::vector<WeaponStep> steps;
  };
  const Case cases[] = {
      {"held: three shots, then the trigger must be released",
       {{ATTACK, 50, WEAPON_FIRING, 60, {F}},
        {ATTACK, 100, WEAPON_FIRING, 60, {F}},
        {ATTACK, 100, WEAPON_FIRING, 60, {F}},
        {ATTACK, 100, WEAPON_READY, 200, {}},  // the burst delay
        {ATTACK, 200, WEAPON_READY, 1, {}},
        {ATTACK, 500, WEAPON_READY, 1, {}},
        {0, 50, WEAPON_READY, 0, {}}}},
      {"tapped: the burst completes on its own",
       {{ATTACK, 50, WEAPON_FIRING, 60, {F}},
        {0, 100, WEAPON_FIRING, 60, {F}},
        {0, 100, WEAPON_FIRING, 60, {F}},
        {0, 100, WEAPON_READY, 200, {}},
        {0, 200, WEAPON_READY, 0, {}}}},
      {"pressed again during the burst: the next burst follows the delay",
       {{ATTACK, 50, WEAPON_FIRING, 60, {F}},
        {0, 50, WEAPON_FIRING, 10, {}},
        {ATTACK, 50, WEAPON_FIRING, 60, {F}},
        {ATTACK, 100, WEAPON_FIRING, 60, {F}},
        {ATTACK, 100, WEAPON_READY, 200, {}},
        {ATTACK, 200, WEAPON_FIRING, 60, {F}},  // a whole second burst
        {ATTACK, 100, WEAPON_FIRING, 60, {F}},
        {ATTACK, 100, WEAPON_FIRING, 60, {F}},
        {ATTACK, 100, WEAPON_READY, 200, {}}}},
  };
  // Every case starts a new round with a full weapon, so a latched press or a burst left
  // unfinished cannot reach the next one.
  for (const Case& c : cases) {
    NewRound();
    Equip(burst, 24, 48);
    PlayScript(c.steps, c.name);
  }
}

// After the shot's 150 ms the bolt is worked for 1200 ms, and the brass leaves within the first
// 400 of them. A trigger that is still held keeps the weapon at 1 ms and not 0, which blocks the
// next shot; only the release brings it to 0.
TEST_F(WeaponPlayTest, BoltActionFiresOnceRechambersAndWaitsForTheRelease) {
  Equip(sniper, 5, 15);
  PlayScript({{ATTACK, 50, WEAPON_FIRING, 150, {F}},
              {ATTACK, 100, WEAPON_FIRING, 50, {}},
              {ATTACK, 50, WEAPON_RECHAMBERING, 1200, {EV_RECHAMBER_WEAPON}},
              {ATTACK, 400, WEAPON_RECHAMBERING, 800, {EV_EJECT_BRASS}},
              {ATTACK, 800, WEAPON_READY, 1, {}},
              {ATTACK, 500, WEAPON_READY, 1, {}},
              {0, 50, WEAPON_READY, 0, {}},
              {ATTACK, 50, WEAPON_FIRING, 150, {F}}},
             "bolt action");
  // Two shots were fired, the first and the one after the release: 5 - 2 = 3.
  EXPECT_EQ(Clip(sniper), 3);
  EXPECT_TRUE(PM_Weapon_NeedsRechamber(ps_.get(), sniper, 0)) << "the second shot's rechamber";
}

// The last round replaces the ordinary shot event with its own. The no-ammunition event follows in
// the same move only when there is nothing in stock to reload from.
TEST_F(WeaponPlayTest, LastRoundGivesTheLastShotEventAndNoAmmoWithoutStock) {
  struct Case {
    int32_t stock;
    std::vector<uint32_t> second;
  };
  const Case cases[] = {{0, {EV_NOAMMO}}, {10, {}}};
  for (const Case& c : cases) {
    NewRound();
    Equip(sniper, 1, c.stock);
    PlayScript({{ATTACK, 50, WEAPON_FIRING, 150, {EV_SV_FIRE_WEAPON_LASTSHOT}, c.second}},
               "stock " + std::to_string(c.stock));
    EXPECT_EQ(PM_WeaponAnimNumber(ps_.get(), 0), 3u) << "the last-shot animation";
  }
}

// With no rounds at all a held trigger clicks every 500 ms, in the move in which the time runs
// out. With rounds in stock the same trigger pull starts the reload from empty, which then goes on
// without the button.
TEST_F(WeaponPlayTest, EmptyWeaponDryFiresEvery500MsOrReloadsFromStock) {
  Equip(rifle, 0, 0);
  PlayScript({{ATTACK, 50, WEAPON_READY, 500, {EV_NOAMMO_FIREATTEMPT}},
              {ATTACK, 450, WEAPON_READY, 50, {}},
              {ATTACK, 50, WEAPON_READY, 500, {EV_NOAMMO_FIREATTEMPT}},
              {ATTACK, 500, WEAPON_READY, 500, {EV_NOAMMO_FIREATTEMPT}}},
             "no stock");

  NewRound();
  Equip(rifle, 0, 90);
  // The reload time and its add point end in the same move: the rounds go in, then the reload
  // ends, in that one move.
  PlayScript({{ATTACK, 50, WEAPON_RELOADING, 2500,
               {EV_RESET_ADS, EV_RELOAD_START_NOTIFY, EV_RELOAD_FROM_EMPTY}},
              {0, 2450, WEAPON_RELOADING, 50, {}},
              {0, 50, WEAPON_READY, 0, {EV_RELOAD_ADDAMMO}}},
             "stock");
  // The clip takes 30 of the 90 rounds in stock, which leaves 60.
  EXPECT_EQ(Clip(rifle), 30);
  EXPECT_EQ(Stock(rifle), 60);
}

// A clip of -1 stands for unlimited rounds. Ten moves give five shots, in the first, third, fifth,
// seventh and ninth, and so 50 ms remain at the end. The reload button does nothing although there
// is stock.
TEST_F(WeaponPlayTest, ClipOfMinusOneFiresAndIsNeverDecremented) {
  Equip(rifle, -1, 90);
  PlayScript({{ATTACK, 500, WEAPON_FIRING, 50, Times(F, 5)},
              {BUTTON_RELOAD, 50, WEAPON_READY, 0, {EV_FIRE_WEAPON_END}},  // and no reload
              {BUTTON_RELOAD, 50, WEAPON_READY, 0, {}}},
             "unlimited");
  EXPECT_EQ(Clip(rifle), -1);
  EXPECT_EQ(Stock(rifle), 90);
}

TEST_F(WeaponPlayTest, SegmentedShotgunLoadsOneShellPerLoop) {
  Equip(shotgun, 5, 10);
  // One shell takes 450 ms and counts as loaded 300 ms in. The second row already starts the next
  // shell, so the pair fits only shells that have another one after them.
  const std::vector<WeaponStep> shell = {{0, 300, WEAPON_RELOADING, 150, {EV_RELOAD_ADDAMMO}},
                                         {0, 150, WEAPON_RELOADING, 450, {EV_RELOAD}}};
  std::vector<WeaponStep> steps = {
      {BUTTON_RELOAD, 50, WEAPON_RELOAD_START, 500,
       {EV_RESET_ADS, EV_RELOAD_START_NOTIFY, EV_RELOAD_START}},
      {0, 450, WEAPON_RELOAD_START, 50, {}},
      {0, 50, WEAPON_RELOADING, 450, {EV_RELOAD}}};
  steps.insert(steps.end(), shell.begin(), shell.end());
  steps.insert(steps.end(), shell.begin(), shell.end());
  // The third shell fills the clip to 8, so it leads to the reload's end and not to a further
  // shell. Three shells were used: 5 + 3 = 8 and 10 - 3 = 7.
  steps.push_back({0, 300, WEAPON_RELOADING, 150, {EV_RELOAD_ADDAMMO}});
  steps.push_back({0, 150, WEAPON_RELOAD_END, 600, {EV_RELOAD_END}});
  steps.push_back({0, 600, WEAPON_READY, 0, {}});
  PlayScript(steps, "tube");
  EXPECT_EQ(Clip(shotgun), 8);
  EXPECT_EQ(Stock(shotgun), 7);
}

// Inside a shell the trigger does not cut the loading short: the round still goes in with 150 ms
// left, so the clip rises from 5 to 6. In the opening phase of 500 ms a press with 100 gone is
// ignored and not remembered, while one with 250 gone skips the shells, and the clip stays at 5.
TEST_F(WeaponPlayTest, FireDuringASegmentedReloadEndsItAfterTheShellOrAfter40PercentOfTheStart) {
  struct Case {
    const char* name;
    std::vector<WeaponStep> steps;
    int32_t clip;
  };
  const Case cases[] = {
      {"during a shell: it is loaded, then the end",
       {{BUTTON_RELOAD, 50, WEAPON_RELOAD_START, 500,
         {EV_RESET_ADS, EV_RELOAD_START_NOTIFY, EV_RELOAD_START}},
        {0, 500, WEAPON_RELOADING, 450, {EV_RELOAD}},
        {0, 100, WEAPON_RELOADING, 350, {}},
        {ATTACK, 50, WEAPON_RELOADING_INTERRUPT, 300, {}},
        {0, 150, WEAPON_RELOADING_INTERRUPT, 150, {EV_RELOAD_ADDAMMO}},
        {0, 150, WEAPON_RELOAD_END, 600, {EV_RELOAD_END}}},
       6},
      {"during the start: 30 % in is too early, 50 % in ends it with no shell",
       {{BUTTON_RELOAD, 50, WEAPON_RELOAD_START, 500,
         {EV_RESET_ADS, EV_RELOAD_START_NOTIFY, EV_RELOAD_START}},
        {0, 50, WEAPON_RELOAD_START, 450, {}},
        {ATTACK, 50, WEAPON_RELOAD_START, 400, {}},
        {0, 100, WEAPON_RELOAD_START, 300, {}},
        {ATTACK, 50, WEAPON_RELOAD_START_INTERRUPT, 250, {}},
        {0, 250, WEAPON_RELOAD_END, 600, {EV_RELOAD_END}}},
       5},
  };
  for (const Case& c : cases) {
    NewRound();
    Equip(shotgun, 5, 10);
    PlayScript(c.steps, c.name);
    EXPECT_EQ(Clip(shotgun), c.clip) << c.name;
  }
}

// Follows a grenade through its states: the rifle is put away in 300 ms, the pin takes another
// 300, then it is held. After 2000 ms of holding the throw starts by itself, but it stays in the
// start state until the button is released. The grenade leaves the hand 150 ms into the 600 ms
// throw.
TEST_F(WeaponPlayTest, CookedGrenadeIsThrownOnceTheHoldTimeIsUsedUp) {
  Equip(rifle, 30, 90);
  Give(frag, 1, 1);
  ps_->offHandPrimary = frag;
  const uint32_t L = BUTTON_LETHAL;
  PlayScript({{L, 50, WEAPON_OFFHAND_INIT, 300,
               {EV_SWITCH_OFFHAND, EV_WEAPON_SWITCH_STARTED_OFFHAND}},
              {L, 250, WEAPON_OFFHAND_INIT, 50, {}},
              {L, 50, WEAPON_OFFHAND_PREPARE, 300, {EV_PREP_OFFHAND}},
              {L, 300, WEAPON_OFFHAND_HOLD, 0, {}}},
             "prepare");
  EXPECT_EQ(ps_->grenadeTimeLeft, 2000 + 3500) << "hold time, then the fuse";
  // While the offhand item is out it counts as the active weapon; at the end of the test it is the
  // rifle again.
  EXPECT_EQ(BG_GetPlayerActiveWeapon(ps_.get()), frag);
  PlayScript({{L, 1950, WEAPON_OFFHAND_HOLD, 0, {}},
              {L, 50, WEAPON_OFFHAND_START, 200, {}},
              {L, 200, WEAPON_OFFHAND_START, 0, {}},
              {L, 500, WEAPON_OFFHAND_START, 0, {}},  // the release waits for the button
              {0, 50, WEAPON_OFFHAND, 600, {}},
              {0, 150, WEAPON_OFFHAND, 450, {EV_USE_OFFHAND}},
              {0, 450, WEAPON_OFFHAND_END, 300, {EV_OFFHAND_END_NOTIFY}},
              {0, 300, WEAPON_READY, 0, {}}},
             "cook and throw");
  // The finished throw must leave nothing behind: no running fuse, no grenade in the clip and no
  // offhand flag.
  EXPECT_EQ(ps_->grenadeTimeLeft, 0);
  EXPECT_EQ(Clip(frag), 0);
  EXPECT_EQ(ps_->weapFlags & WEAPFLAG_OFFHAND_ACTIVE, 0u);
  EXPECT_EQ(BG_GetPlayerActiveWeapon(ps_.get()), rifle);
}

TEST_F(WeaponPlayTest, HeldLiveGrenadeGoesOffInTheHand) {
  Equip(rifle, 30, 90);
  // A hold time of 0 means that the fuse itself runs while the grenade is in the hand.
  const uint32_t plain = Add(bg_test_weapons::CookableGrenade()
                                 .String(0, "q7_plainfrag_mp")
                                 .Int(WEAPON_KEY_COOK_HOLD_TIME, 0));
  Give(plain, 1, 1);
  ps_->offHandPrimary = plain;
  // The state is written directly, as if a live grenade had been picked up: the offhand weapon,
  // its flag, the hold state, the held entity and the time left have to agree with one another.
  ps_->offHandWeapon = plain;
  ps_->weapFlags |= WEAPFLAG_OFFHAND_ACTIVE;
  ps_->hands[0].weaponState = WEAPON_OFFHAND_HOLD;
  ps_->heldGrenadeEntity = 60;
  ps_->grenadeTimeLeft = 120;
  const uint32_t L = BUTTON_LETHAL;
  last_.buttons = L;  // the button was already down when the grenade was picked up
  PlayScript({{L, 100, WEAPON_OFFHAND_HOLD, 0, {}},
              {L, 50, WEAPON_OFFHAND_HOLD, 0, {EV_GRENADE_SUICIDE}}},
             "countdown");
  // Two moves take 120 down to 20, the third goes below zero and sets it off. The -1 marks that
  // for one move; the next one ends the offhand state and returns the time to 0.
  EXPECT_EQ(ps_->grenadeTimeLeft, -1);
  EXPECT_EQ(Clip(plain), 1) << "a picked-up grenade is not the player's own";
  PlayScript({{L, 50, WEAPON_OFFHAND_END, 300, {EV_OFFHAND_END_NOTIFY}}}, "after");
  EXPECT_EQ(ps_->grenadeTimeLeft, 0);
}

// An empty slot and an assigned item with an empty clip both raise the empty event, and only the
// second adds the hint. In both cases the rifle stays ready and no offhand weapon is selected.
TEST_F(WeaponPlayTest, OffhandButtonWithoutAnItemOnlyReportsIt) {
  struct Case {
    bool assigned;
    int32_t clip;
    std::vector<uint32_t> events;
  };
  const Case cases[] = {
      {false, 0, {EV_EMPTY_OFFHAND_PRIMARY}},
      {true, 0, {EV_EMPTY_OFFHAND_PRIMARY, EV_NO_PRIMARY_GRENADE_HINT}},
  };
  for (const Case& c : cases) {
    NewRound();
    Equip(rifle, 30, 90);
    if (c.assigned) {
      Give(frag, c.clip, 0);
      ps_->offHandPrimary = frag;
    }
    PlayScript({{BUTTON_LETHAL, 50, WEAPON_READY, 0, c.events}},
               c.assigned ? "assigned" : "empty slot");
    EXPECT_EQ(ps_->offHandWeapon, 0u);
  }
}

// Asks the offhand check directly first, because a whole move would end the sprint before the
// check is reached.
TEST_F(WeaponPlayTest, OffhandIsRefusedWhileSprinting) {
  Equip(rifle, 30, 90);
  Give(frag, 1, 1);
  ps_->offHandPrimary = frag;
  PlayerMoveState pm{};
  pm.ps = ps_.get();
  pm.cmd = Cmd(50, 127, 0, BUTTON_SPRINT | BUTTON_LETHAL);
  // The old command lacks the lethal button, so the press counts as new. Without that a refusal
  // would prove nothing about sprinting.
  pm.oldcmd.buttons = BUTTON_SPRINT;
  pm.gameModule = GAME_MODULE_GAME;
  PlayerMoveLocals pml{};
  pml.msec = 50;
  pml.frametime = 0.05f;
  ps_->moveFlags |= PMF_SPRINTING;
  const uint32_t before = ps_->eventSequence;
  PM_Weapon_CheckForOffHand(&pm, &pml.seed);
  // An unchanged sequence number means that no event was raised, not even the one for an empty
  // slot.
  EXPECT_EQ(ps_->eventSequence, before);
  EXPECT_EQ(ps_->hands[0].weaponState, WEAPON_READY);
  // In the game the lethal button ends the sprint first, and the item comes out.
  ps_->moveFlags &= ~PMF_SPRINTING;
  Play(BUTTON_SPRINT, 100, 127);
  // The sprint has to be running at this point, or the next move would not show that the lethal
  // button ends it.
  ASSERT_TRUE(ps_->moveFlags & PMF_SPRINTING);
  Play(BUTTON_SPRINT | BUTTON_LETHAL, 50, 127);
  EXPECT_FALSE(ps_->moveFlags & PMF_SPRINTING);
  // Out of a sprint the weapon needs no put-away: the item is prepared at once.
  EXPECT_EQ(ps_->hands[0].weaponState, WEAPON_OFFHAND_PREPARE);
}

// With a hold time the speed scale divides only that part: 2000 / 2 + 3500 = 4500. Without one it
// divides the fuse: 3500 / 2 = 1750. A scale of 0 or below counts as 1, which also keeps the
// division sound.
TEST_F(WeaponPlayTest, GrenadeCookTimeFollowsTheSpeedScale) {
  const uint32_t plain = Add(bg_test_weapons::CookableGrenade()
                                 .String(0, "q7_plainfrag_mp")
                                 .Int(WEAPON_KEY_COOK_HOLD_TIME, 0));
  struct Case {
    uint32_t weapon;
    float scale;
    int32_t cook, floor;
  };
  const Case cases[] = {
      {frag, 1.0f, 2000 + 3500, 3500},
      {frag, 2.0f, 1000 + 3500, 3500},  // only the hold time runs faster
      {frag, 0.0f, 2000 + 3500, 3500},  // no scale counts as 1
      {plain, 2.0f, 1750, 0},
      {plain, -1.0f, 3500, 0},
  };
  for (const Case& c : cases) {
    ps_->weaponSpeedScale = c.scale;
    EXPECT_EQ(BG_GetGrenadeCookTime(c.weapon, false, ps_.get()), c.cook) << c.weapon << " " << c.scale;
    EXPECT_EQ(BG_GetGrenadeFuseFloor(c.weapon, false), c.floor);
  }
  ps_->weaponSpeedScale = 2.0f;
  ps_->grenadeTimeLeft = 1234;
  // The time left runs down faster under the scale, so it is turned back for the thrown grenade:
  // 1234 x 2 = 2468. The grenade with a hold time gets its fuse floor of 3500 although only 1234
  // is left.
  EXPECT_EQ(BG_GetGrenadeFuseForPlayer(plain, false, ps_.get()), 2468);
  EXPECT_EQ(BG_GetGrenadeFuseForPlayer(frag, false, ps_.get()), 3500);
}

// The ramp stores its start value as 0 to 65535 for 0 to 1 and moves from there by the elapsed
// time over the rise or fall time. 32768 is about 0.5; 3000 ms of a 2000 ms rise would add 1.5, so
// the result is capped at 1. 13107 / 65535 is 0.2.
TEST_F(WeaponPlayTest, RampRisesAndFallsOverItsTimes) {
  WeaponDef* def = Def(rifle);
  const float rise = 2.0f, fall = 4.0f;
  // The keys are byte offsets into the weapon record, so the floats, given in seconds, are copied
  // in at that address.
  std::memcpy(reinterpret_cast<uint8_t*>(def) + WEAPON_KEY_RAMP_RISE_TIME, &rise, sizeof(rise));
  std::memcpy(reinterpret_cast<uint8_t*>(def) + WEAPON_KEY_RAMP_FALL_TIME, &fall, sizeof(fall));
  struct Case {
    uint16_t start;
    int16_t direction;
    int32_t time;
    float fraction;
  };
  const Case cases[] = {
      {0, 1, 1000, 0.5f},       // a second of a two-second rise
      {32768, 1, 3000, 1.0f},   // capped
      {65535, 0, 2000, 0.5f},   // two seconds of a four-second fall
      {65535, 0, 9000, 0.0f},
      {13107, 1, -500, 0.2f},   // before its start: the start value
  };
  for (const Case& c : cases) {
    // The ramp's start time is 0, so the time in the row is also the time elapsed.
    const WeaponRamp ramp = {0, c.start, c.direction};
    EXPECT_NEAR(BG_GetWeaponRampFraction(def, &ramp, c.time), c.fraction, 1e-4f)
        << c.start << " " << c.direction << " " << c.time;
  }
  // With both times at 0 the ramp has to jump to its end value, and the comparison is exact: a
  // division by zero would not give a clean 1 or 0 for both.
  const float none = 0.0f;
  std::memcpy(reinterpret_cast<uint8_t*>(def) + WEAPON_KEY_RAMP_RISE_TIME, &none, sizeof(none));
  std::memcpy(reinterpret_cast<uint8_t*>(def) + WEAPON_KEY_RAMP_FALL_TIME, &none, sizeof(none));
  const WeaponRamp rising = {0, 0, 1}, falling = {0, 65535, 0};
  EXPECT_EQ(BG_GetWeaponRampFraction(def, &rising, 10), 1.0f) << "no rise time: at once";
  EXPECT_EQ(BG_GetWeaponRampFraction(def, &falling, 10), 0.0f) << "no fall time: at once";
}

// ---- sprint, forced lowering, inspection, night vision ----

TEST_F(WeaponPlayTest, SprintRaisesLoopsAndDropsTheWeapon) {
  // The weapon follows the sprint in three phases: 250 ms to raise, a loop without a time of its
  // own, and 250 ms to drop once the button is released. Running forward alone does not keep the
  // loop going.
  Equip(rifle, 30, 90);
  PlayScript({{0, 50, WEAPON_READY, 0, {}, {}, 127},  // on the ground first
              {BUTTON_SPRINT, 50, WEAPON_SPRINT_RAISE, 250, {}, {}, 127},
              {BUTTON_SPRINT, 250, WEAPON_SPRINT_LOOP, 0, {}, {}, 127},
              {0, 50, WEAPON_SPRINT_DROP, 250, {}, {}, 127},
              {0, 250, WEAPON_READY, 0, {}, {}, 127}},
             "sprint");
  EXPECT_EQ(PM_WeaponAnimNumber(ps_.get(), 0), 0u);
}

// The first three rows add up to exactly 1000 ms, and the weapon is still down at that moment; the
// next move raises it. The trigger held during the loop is ignored, so the clip stays at 30.
TEST_F(WeaponPlayTest, ForcedLoweringHoldsTheWeaponDownUntilItsTime) {
  Equip(rifle, 30, 90);
  Def(rifle)->forcedLowerTime = 300;
  Def(rifle)->forcedRaiseTime = 250;
  ps_->forcedLowerUntil = ps_->commandTime + 1000;
  PlayScript({{0, 50, WEAPON_FORCED_LOWER_START, 300, {}},
              {0, 300, WEAPON_FORCED_LOWER_LOOP, 0, {}},
              {ATTACK, 650, WEAPON_FORCED_LOWER_LOOP, 0, {}},
              {0, 50, WEAPON_FORCED_LOWER_END, 250, {}},
              {0, 250, WEAPON_READY, 0, {}}},
             "lowered");
  EXPECT_EQ(Clip(rifle), 30);
}

// The trigger breaks off the inspection and fires in the same move, without waiting for the
// remaining 2850 ms. The request flag must be gone as well, or the inspection could start again
// after the shot.
TEST_F(WeaponPlayTest, InspectionEndsWhenTheTriggerIsPulled) {
  Equip(rifle, 30, 90);
  ps_->weapFlags |= WEAPFLAG_INSPECT_REQUESTED;
  PlayScript({{0, 50, WEAPON_INSPECTING, 2950, {}},
              {0, 100, WEAPON_INSPECTING, 2850, {}},
              {ATTACK, 50, WEAPON_FIRING, 100, {F}}},
             "inspect");
  EXPECT_EQ(ps_->weapFlags & WEAPFLAG_INSPECT_REQUESTED, 0u);
}

// The toggle reacts to the press and not to the held button: the second row raises nothing, and
// the button has to be up for a move before the next press takes the goggles off.
TEST_F(WeaponPlayTest, NightVisionToggles) {
  Equip(rifle, 30, 90);
  PlayScript({{BUTTON_NIGHT_VISION, 50, WEAPON_READY, 0, {EV_NIGHTVISION_WEAR}},
              {BUTTON_NIGHT_VISION, 50, WEAPON_READY, 0, {}},
              {0, 50, WEAPON_READY, 0, {}},
              {BUTTON_NIGHT_VISION, 50, WEAPON_READY, 0, {EV_NIGHTVISION_REMOVE}}},
             "night vision");
}

// ---- open points of the rules ----

TEST_F(WeaponPlayTest, FireDelayIsTheShotsMidPoint) {
  // Fire time 200, delay 100: each shot leaves 100 ms into its cycle.
  Equip(rifle, 30, 90);
  Def(rifle)->fireTime = 200;
  Def(rifle)->fireDelay = 100;
  PlayScript({{ATTACK, 50, WEAPON_FIRING, 200, {}},
              {ATTACK, 100, WEAPON_FIRING, 100, {F}},
              {ATTACK, 100, WEAPON_FIRING, 200, {}},
              {ATTACK, 100, WEAPON_FIRING, 100, {F}},
              {ATTACK, 200, WEAPON_FIRING, 100, {F}}},
             "delayed shots");
  // The trigger starts a cycle without a round leaving; the round goes when 100 of the 200 ms are
  // gone. Three cycles reach that point, so three rounds are used.
  EXPECT_EQ(Clip(rifle), 27);
}

// In this mode the trigger puts the weapon into the firing state at once, but with no time set and
// no shot. The shot follows in the move in which the aim is complete, here after 250 ms.
TEST_F(WeaponPlayTest, DelayUntilAimedTakesTheShotOnceFullyAimed) {
  Equip(rifle, 30, 90);
  Def(rifle)->adsFireMode = 1;
  const uint32_t both = ATTACK | BUTTON_ADS;
  PlayScript({{both, 200, WEAPON_FIRING, 0, {}}, {both, 50, WEAPON_FIRING, 100, {F}}},
             "aimed shot");
  EXPECT_EQ(ps_->adsFraction, 1.0f);
}

// In this mode the trigger does not start the aim: the shot is refused with an event, and no round
// is used.
TEST_F(WeaponPlayTest, AimRequiredModeRefusesHipFire) {
  Equip(sniper, 5, 15);
  Def(sniper)->adsFireMode = 2;
  PlayScript({{ATTACK, 50, WEAPON_READY, 0, {EV_ADSREQUIRED_FIREATTEMPT}},
              {ATTACK, 50, WEAPON_READY, 0, {}}},  // a single-shot trigger asks once
             "hip");
  EXPECT_EQ(Clip(sniper), 5);
}

// The carried state is dropped for a dead or held player and for a type above the named ones. Of
// the flags only night vision survives, and the hands keep their state and time because the update
// returns before it reaches them.
TEST_F(WeaponPlayTest, DeadPlayerHasNoWeapon) {
  Equip(rifle, 30, 90);
  ps_->weapFlags |= WEAPFLAG_OFFHAND_ACTIVE | WEAPFLAG_ALT_MODE | WEAPFLAG_NIGHT_VISION;
  ps_->hands[0].weaponState = WEAPON_RELOADING;
  ps_->hands[0].weaponTime = 700;
  for (uint8_t type : {PM_TYPE_DEAD, PM_TYPE_HELD_LINKED, uint8_t{9}}) {
    ps_->pm_type = type;
    // The previous pass cleared the weapon, so it is set again; otherwise the later types would
    // pass without doing anything.
    ps_->weapon = rifle;
    PlayerMoveState pm{};
    pm.ps = ps_.get();
    pm.cmd = Cmd(50, 0, 0, ATTACK);
    PlayerMoveLocals pml{};
    pml.msec = 50;
    PM_UpdateWeapon(&pm, &pml);
    EXPECT_EQ(ps_->weapon, 0u) << int(type);
    EXPECT_EQ(ps_->weapFlags, WEAPFLAG_NIGHT_VISION) << int(type);
    EXPECT_EQ(ps_->hands[0].weaponTime, 700) << "the hands stand still";
  }
}

// The multiplier settings of the fast-reload and rate-of-fire perks; 0 ends the state at once.
TEST_F(WeaponPlayTest, PerkMultiplierOfZeroEndsTheStateInOneMove) {
  constexpr uint32_t kFastReload = 0x4A988E39, kRateOfFire = 0x8E202082;
  Dvar* reload = Dvar_RegisterFloat(kFastReload, "perk_weapReloadMultiplier", 0.5f, 0.0f, 1.0f, 4);
  Dvar* rof = Dvar_RegisterFloat(kRateOfFire, "perk_weapRateMultiplier", 0.75f, 0.0f, 1.0f, 4);
  ASSERT_TRUE(reload && rof);
  // With both multipliers at 0 whatever time is set is used up by the next move.
  Dvar_SetFloat(reload, 0.0f);
  Dvar_SetFloat(rof, 0.0f);

  Equip(rifle, 10, 90);
  // The perk acts only on weapons that carry this mark. It is set once and still holds after the
  // new round below, which relies on it.
  Def(rifle)->fastReloadApplies = 1;
  ps_->perks[0] |= 1u << 1 | 1u << 2;  // fast reload, rate of fire
  PlayScript({{BUTTON_RELOAD, 50, WEAPON_RELOADING, 2000,
               {EV_RESET_ADS, EV_RELOAD_START_NOTIFY, EV_RELOAD}},
              {0, 50, WEAPON_READY, 0, {EV_RELOAD_ADDAMMO}}},
             "reload");
  EXPECT_EQ(Clip(rifle), 30);
  // At the usual 100 ms per shot three moves would give two shots; here each of the three moves
  // fires one.
  PlayScript({{ATTACK, 150, WEAPON_FIRING, 100, Times(F, 3)}}, "a shot every move");

  // With a multiplier of 0.5 a 50 ms move counts as 100, so 950 ms use up 1900 of the 2000 and one
  // more move ends the reload.
  Dvar_SetFloat(reload, 0.5f);
  Dvar_SetFloat(rof, 0.75f);
  NewRound();
  Equip(rifle, 10, 90);
  ps_->perks[0] |= 1u << 1;
  PlayScript({{BUTTON_RELOAD, 50, WEAPON_RELOADING, 2000,
               {EV_RESET_ADS, EV_RELOAD_START_NOTIFY, EV_RELOAD}},
              {0, 950, WEAPON_RELOADING, 100, {}},
              {0, 50, WEAPON_READY, 0, {EV_RELOAD_ADDAMMO}}},
             "half the reload time: 50 ms moves count 100");
}

// ---- hooks for stance changes, mantles and the game ----

TEST_F(WeaponPlayTest, ReadyForStanceChangeByHandStates) {
  struct Case {
    uint32_t s0, s1;
    bool ready;
    uint32_t s0After;
  };
  const Case cases[] = {
      {WEAPON_READY, WEAPON_READY, true, WEAPON_READY},
      {WEAPON_RELOADING, WEAPON_READY, true, WEAPON_RELOADING},
      {WEAPON_RAISING, WEAPON_RECHAMBERING, true, WEAPON_RAISING},
      {WEAPON_FIRING, WEAPON_READY, false, WEAPON_FIRING},
      {WEAPON_READY, WEAPON_FIRING, false, WEAPON_READY},
      {WEAPON_OFFHAND_HOLD, WEAPON_READY, false, WEAPON_OFFHAND_HOLD},
      {WEAPON_SPRINT_LOOP, WEAPON_READY, true, WEAPON_READY},  // returned to ready
      {WEAPON_INSPECTING, WEAPON_READY, true, WEAPON_READY},
      {WEAPON_READY, WEAPON_SPRINT_LOOP, true, WEAPON_READY},
  };
  for (const Case& c : cases) {
    ps_->hands[0].weaponState = c.s0;
    ps_->hands[0].weaponTime = 40;
    ps_->hands[1].weaponState = c.s1;
    PlayerMoveState pm{};
    pm.ps = ps_.get();
    EXPECT_EQ(PM_Weapon_ReadyForStanceChange(&pm), c.ready) << c.s0 << "," << c.s1;
    EXPECT_EQ(ps_->hands[0].weaponState, c.s0After) << c.s0 << "," << c.s1;
  }
}

TEST_F(WeaponPlayTest, MantleLowerPutsTheWeaponAwayAndResetReturnsToReady) {
  Equip(rifle, 30, 90);
  // The value holds the animation number 5 and the toggle bit 0x800. Starting an animation flips
  // that bit, so that even the same number is seen as a new start.
  ps_->hands[0].weapAnim = 0x805;
  PM_Weapon_MantleLower(ps_.get(), 400, 44);
  EXPECT_EQ(ps_->hands[0].weaponState, WEAPON_DROPPING_QUICK);
  EXPECT_EQ(ps_->hands[0].weaponTime, 400);
  EXPECT_EQ(ps_->hands[0].weapAnim, 44u) << "the toggle bit flips";
  EXPECT_EQ(ps_->hands[1].weapAnim, 0u) << "not dual wielding";
  ps_->moveFlags |= PMF_PRONE_BLOCKED;
  ps_->weapFlags |= WEAPFLAG_OFFHAND_ACTIVE | WEAPFLAG_INSPECT_REQUESTED;
  PM_ResetWeaponState(ps_.get(), GAME_MODULE_GAME);
  EXPECT_EQ(ps_->hands[0].weaponState, WEAPON_READY);
  EXPECT_EQ(ps_->hands[0].weaponTime, 0);
  // The bit has flipped back: animation 0 with the toggle set.
  EXPECT_EQ(ps_->hands[0].weapAnim, 0x800u);
  EXPECT_EQ(ps_->moveFlags & PMF_PRONE_BLOCKED, 0u);
  EXPECT_EQ(ps_->weapFlags & (WEAPFLAG_OFFHAND_ACTIVE | WEAPFLAG_INSPECT_REQUESTED), 0u);
}

// Shows the difference between the two setters: the first always restarts the animation, the
// second does nothing when the number is already playing. A dead player's animation is not
// touched, even for a new number.
TEST_F(WeaponPlayTest, WeaponAnimationsAreLeftAloneForTheDead) {
  ps_->hands[0].weapAnim = 0x805;
  ps_->pm_type = PM_TYPE_DEAD;
  PM_SetWeaponAnim(ps_.get(), 0, 2);
  EXPECT_EQ(ps_->hands[0].weapAnim, 0x805u);
  ps_->pm_type = PM_TYPE_NORMAL;
  PM_SetWeaponAnimIfChanged(ps_.get(), 0, 5);
  EXPECT_EQ(ps_->hands[0].weapAnim, 0x805u) << "same number: not restarted";
  PM_SetWeaponAnim(ps_.get(), 0, 5);
  EXPECT_EQ(ps_->hands[0].weapAnim, 0x005u) << "restarted: the toggle flips";
}

// An index past the end gives an empty string, never null, so callers can print it directly. In
// the second table the fire types follow the inventory types from index 7 on, hence the sums.
TEST_F(WeaponPlayTest, NamesByIndex) {
  EXPECT_STREQ(BG_GetWeaponClassName(5), "pistol");
  EXPECT_STREQ(BG_GetWeaponClassName(WEAPCLASS_COUNT), "");
  EXPECT_STREQ(BG_GetWeaponInventoryTypeName(3), "altmode");
  EXPECT_STREQ(BG_GetWeaponInventoryTypeName(7 + 3), "3-Round Burst");
  EXPECT_STREQ(BG_GetWeaponInventoryTypeName(7 + 9), "");
  EXPECT_STREQ(BG_GetWeaponStatLevelNameByIndex(4), "firerate_level2");
  UserCmd cmd{};
  const CmdTarget target = {300, 9};
  BG_SetCmdTarget(&target, &cmd);
  EXPECT_EQ(cmd.meleeChargeEnt, 300);
  EXPECT_EQ(cmd.meleeChargeDist, 9);
  BG_ClearCmdTarget(&cmd);
  // No target has a value of its own here: clearing the command does not simply write 0 into the
  // entity field.
  EXPECT_EQ(cmd.meleeChargeEnt, BG_ENTITY_NONE);
  EXPECT_EQ(cmd.meleeChargeDist, 0);
}

// ---- determinism ----

// The same commands on two copies of a player, one run by the server and one by the client's
// prediction, leave bit-identical player states after every command.
TEST_F(WeaponPlayTest, ServerAndPredictionAgreeBitForBit) {
  Equip(rifle, 3, 40);
  Give(frag, 1, 1);
  ps_->offHandPrimary = frag;
  PlayerPtr client(static_cast<PlayerState*>(std::malloc(sizeof(PlayerState))));
  // The copy is made byte for byte, padding included. The comparison below looks at raw memory, so
  // padding that differed from the start would count as a disagreement.
  std::memcpy(client.get(), ps_.get(), sizeof(PlayerState));
  struct Input {
    uint32_t buttons;
    int8_t forward;
    int ms;
  };
  // The script passes through firing, aiming, running, reloading, a grenade throw and a sprint, so
  // the two sides are compared across many state changes and not just one.
  const Input script[] = {{ATTACK, 0, 400},         {ATTACK | BUTTON_ADS, 0, 300},
                          {0, 127, 200},            {BUTTON_RELOAD, 0, 50},
                          {0, 0, 2600},             {BUTTON_LETHAL, 0, 900},
                          {0, 0, 1200},             {BUTTON_SPRINT, 127, 600},
                          {ATTACK, 0, 600}};
  UserCmd previous{};
  int commands = 0;
  for (const Input& in : script) {
    for (int t = 0; t < in.ms; t += 50) {
      const UserCmd cmd = Cmd(50, in.forward, 0, in.buttons);
      for (int side = 0; side < 2; ++side) {
        PlayerMoveState pm;
        // The move state is cleared anew for each side, so nothing the server's move wrote into it
        // can reach the prediction's move.
        std::memset(&pm, 0, sizeof(pm));
        pm.ps = side == 0 ? ps_.get() : client.get();
        pm.cmd = cmd;
        pm.oldcmd = previous;
        pm.tracemask = MASK_PLAYER_ALIVE;
        // The two sides differ only in their player and in the module. Both get the same command
        // and the same old command, which is advanced only after both have run.
        pm.gameModule = side == 0 ? GAME_MODULE_GAME : GAME_MODULE_CGAME;
        BG_PlayerMove(&pm);
      }
      previous = cmd;
      last_ = cmd;
      ++commands;
      // The assertion stops at the first command that differs; the ones after it would start from
      // unequal states and say nothing new.
      ASSERT_EQ(std::memcmp(ps_.get(), client.get(), sizeof(PlayerState)), 0)
          << "after command " << commands;
    }
  }
  // These two checks make sure that the script really did something: equal states would also
  // result if no input had any effect.
  EXPECT_EQ(Clip(frag), 0) << "the script threw the grenade";
  EXPECT_LT(Clip(rifle), 30) << "and fired after the reload";
}

}  // namespace

namespace {

// The weapon of a mantle (view animation 44, table slot 93) comes back from its mantle animation
// once the mantle has run the
// animation's blend fraction of its length: its own "blend" note first, else its "start blend"
// note; without either it stays until the mantle's end.
TEST_F(WeaponPlayTest, TheMantleAnimationBlendsBackAtItsBlendFraction) {
  TestAssetDatabase db;
  db.Start();
  // The database has to be running and the animations registered before the mantle data is
  // initialised from them. At the end the order is reversed.
  RegisterMantleAnims();
  BG_InitMantleAnims(GAME_MODULE_GAME);
  struct Case {
    const char* name;
    std::vector<TestNotetrack> notes;
    int32_t elapsed;  // of the 500 ms mantle
    bool done;
  };
  // The fraction is taken of the 500 ms mantle: 0.4 gives 200 ms, so 199 is too early and 200 is
  // enough. In the third case the start blend's 100 ms are long past, but the weapon's own value
  // of 0.8 moves the limit to 400.
  const Case cases[] = {
      {"start blend at 0.4, 199 ms in", {{"start blend", 0.4f}}, 199, false},
      {"start blend at 0.4, 200 ms in", {{"start blend", 0.4f}}, 200, true},
      {"its own blend value first", {{"start blend", 0.2f}, {"blend", 0.8f}}, 300, false},
      {"its own blend value reached", {{"start blend", 0.2f}, {"blend", 0.8f}}, 400, true},
      {"no note: never before the end", {}, 499, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    NewRound();
    const XAnim* anim = TestBuildAnim({"q7_mantle_weapon", 0.5f, false, c.notes});
    // Each case gets a weapon with its own name, because the animation, and with it the notes,
    // belongs to the weapon's definition.
    const uint32_t gun = Add(bg_test_weapons::AutomaticRifle()
                                 .String(0, ("q7_mantle_gun_" + std::to_string(n++) + "_mp").c_str())
                                 .Anim(93, anim));
    Equip(gun, 30, 90);
    // The player's animation set is rebuilt after equipping, so that slot 93 holds this weapon's
    // mantle animation.
    BG_UpdatePlayerWeaponAnimTable(ps_.get(), GAME_MODULE_GAME);
    ps_->moveFlags |= PMF_MANTLE;
    ps_->mantleState.mantleType = 0;
    ps_->mantleState.mantleFlags = 0;
    ps_->mantleState.mantleStartTime = kStartTime;
    // The limits in the cases are worked out for this length, so a different one would make them
    // meaningless.
    ASSERT_EQ(BG_GetMantleDuration(ps_.get()), 500);
    ps_->hands[0].weaponState = WEAPON_MANTLE_A;
    // The remaining time and the command time below have to describe the same moment: 200 ms in
    // leaves 300.
    ps_->hands[0].weaponTime = 500 - c.elapsed;
    PM_SetWeaponAnim(ps_.get(), 0, 44);
    PlayerMoveState pm = Move();
    pm.cmd.serverTime = kStartTime + c.elapsed;
    EXPECT_EQ(PM_Weapon_MantleBlendDone(&pm, 0), c.done) << c.name;
    EXPECT_EQ(PM_Weapon_FinishMantle(&pm, 0), 0) << c.name << ": the mantle's time remains";
    // The call returns 0 in all cases, so the animation shows the difference: once the fraction is
    // reached it changes to 1, before that the mantle's 44 keeps playing.
    EXPECT_EQ(PM_WeaponAnimNumber(ps_.get(), 0), c.done ? 1u : 44u) << c.name;
  }
  BG_ShutdownMantleAnims();
  db.Stop();
}

}  // namespace
