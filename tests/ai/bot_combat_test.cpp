// A bot's trigger finger and grenade arm: how its fire decision presses over a run of ticks
// (bursts, the semi-automatic delay and its 200 ms floor, the dual-wielded hands), when it wants
// its sights, how far its view turns in one tick, and which grenade arc it picks past obstacles.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/bot/bot_actions.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_brain_frame.h"
#include "ai/bot/bot_combat.h"
#include "ai/bot/bot_goals.h"
#include "ai/bot/bot_weapons.h"
#include "ai/ai_sentient.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_query.h"
#include "path_graph_fixture.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_shellshock.h"
#include "bgame/bg_view_state.h"
#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_builder.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "bgame/weapons/bg_weapon_test_support.h"
#include "collision/cm_area.h"
#include "collision/cm_builder.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "server/server.h"

namespace {

// Runs begin at a level time well above zero, so time fields that the fixture leaves at zero lie
// far in the past and hold nothing back.
constexpr int32_t kStart = 10000;
// Milliseconds of level time that Run adds per tick. The tests count in ticks, so 28 ticks are
// 1400 ms and a 300 ms burst is 6 ticks.
constexpr int32_t kTick = 50;

// Builds a primary bullet weapon and leaves it unregistered, so a caller can still add flags or
// ranges before Arm puts it in the table. The numbers select weapon fields: 1340 takes the type,
// 1344 the class, 1360 the inventory kind and 1364 the fire type. The weapon's own name also
// serves for its ammo names.
WeaponBuilder Gun(const char* name, uint32_t weaponClass, uint32_t fireType) {
  WeaponBuilder b(name);
  b.Int(1340, WEAPTYPE_BULLET)
      .Int(1344, static_cast<int32_t>(weaponClass))
      .Int(1360, WEAPINVENTORY_PRIMARY)
      .Int(1364, static_cast<int32_t>(fireType))
      .Int(1608, 30)
      .Ammo(name, name);
  return b;
}

// Gives each test one zeroed player state and one zeroed brain wired to it, on the global level
// clock. Arm puts a weapon in hand, Value sets a difficulty number, and Run steps the fire
// decision through time. Tests that loop over cases must reset what a case leaves behind, because
// SetUp runs once per test and not once per case.
class BotCombatTest : public WeaponTableTest {
 protected:
  // The weapon table has to be set up first, since Arm adds to it. The level is global, so it is
  // copied before its time is changed, and TearDown puts the copy back.
  void SetUp() override {
    WeaponTableTest::SetUp();
    GameLevel* level = G_GetLevel();
    saved_ = *level;
    level->time = kStart;
    ps_ = std::make_unique<PlayerState>();
    std::memset(ps_.get(), 0, sizeof(PlayerState));
    brain_ = std::make_unique<BotBrain>();
    std::memset(brain_.get(), 0, sizeof(BotBrain));
    brain_->ps = ps_.get();
    // The brain sees the previous command through this pointer to the member, so assigning prev_
    // in a test or in Run is enough to change what the next decision compares against.
    brain_->prevCmd = &prev_;
    // With the origin at zero, this puts the eye at (0, 0, 60), the height on which the grenade
    // tests base their targets.
    ps_->viewHeightCurrent = 60.0f;
  }
  void TearDown() override {
    *G_GetLevel() = saved_;
    WeaponTableTest::TearDown();
  }
  // Returns a reference, so that a minimum and a maximum can be set in one chained assignment. The
  // values lie outside brain_->combat: resetting that between cases leaves them as they were.
  float& Value(int index) { return brain_->settings.difficultyValues[index]; }
  // The weapon in hand in slot 0, with its clips and 90 rounds of stock.
  WeaponValue Arm(WeaponBuilder&& b, bool dual = false, int right = 10, int left = 10) {
    const WeaponValue w = Add(b);
    PlayerState* ps = ps_.get();
    ps->weapon = w;
    ps->weapons[0] = w;
    // The dual-wield mark belongs to the weapon slot, not to the weapon. It is written both ways
    // so that a single weapon armed after a pair does not inherit it.
    ps->weaponRecords[0].dualWield = dual ? 1 : 0;
    const ClipKey clip = BG_GetWeaponClipType(w, false);
    // Hand 0 is the right one and hand 1 the left. Both clips are filled even for a single weapon.
    BG_SetClipAmmo(ps, clip, 0, right);
    BG_SetClipAmmo(ps, clip, 1, left);
    ps->ammoRecords[0].key = BG_GetWeaponAmmoType(w, false);
    ps->ammoRecords[0].count = 90;
    return w;
  }
  // The fire decision once a tick; the buttons of each tick.
  std::vector<uint32_t> Run(int ticks) {
    std::vector<uint32_t> out;
    for (int i = 0; i < ticks; i++) {
      // A fresh command each tick, so the buttons recorded are those pressed by this one decision
      // and not left from an earlier tick.
      UserCmd cmd{};
      SV_BotFireDecision(brain_.get(), ps_.get(), &cmd);
      out.push_back(cmd.buttons);
      // The command must become the previous one before the next decision, as the game would hand
      // it on. Run itself takes no rounds from the clips, so a long run does not end in an empty
      // weapon.
      prev_ = cmd;
      G_GetLevel()->time += kTick;
    }
    return out;
  }
  // Turns the buttons of each tick into the milliseconds between presses: presses at ticks 0, 6
  // and 12 give 300 and 300. Any nonzero buttons count as a press, so a trigger held down shows as
  // gaps of 50. Fewer than two presses give an empty list.
  static std::vector<int32_t> PressGaps(const std::vector<uint32_t>& presses) {
    std::vector<int32_t> gaps;
    int last = -1;
    for (int i = 0; i < static_cast<int>(presses.size()); i++) {
      if (!presses[i]) continue;
      if (last >= 0) gaps.push_back((i - last) * kTick);
      last = i;
    }
    return gaps;
  }

  GameLevel saved_{};
  std::unique_ptr<PlayerState> ps_;
  std::unique_ptr<BotBrain> brain_;
  UserCmd prev_{};
};

TEST_F(BotCombatTest, BurstsOnlyWhenBothTheLongestBurstAndTheLongestPauseAreSet) {
  const struct {
    const char* what;
    float burst, pause;
    bool bursts;
  } cases[] = {
      {"no longest burst: no bursts", 0, 400, false},
      {"no longest pause: no bursts", 300, 0, false},
      {"both set: 300 ms bursts after 400 ms pauses", 300, 400, true},
  };
  Arm(Gun("q7_smg_mp", WEAPCLASS_SMG, WEAPON_FIRETYPE_FULLAUTO));
  for (const auto& c : cases) {
    // Clears the burst timing of the case before. Together with the clock set back to kStart, this
    // makes every case begin at the start of a period.
    brain_->combat = BotCombatState{};
    G_GetLevel()->time = kStart;
    // An equal minimum and maximum leave nothing to chance, so the exact ticks of each burst can
    // be checked.
    Value(BOT_DV_MIN_BURST_FIRE_TIME) = Value(BOT_DV_MAX_BURST_FIRE_TIME) = c.burst;
    Value(BOT_DV_MIN_TIME_BETWEEN_BURSTS) = Value(BOT_DV_MAX_TIME_BETWEEN_BURSTS) = c.pause;
    const std::vector<uint32_t> presses = Run(28);
    int fired = 0, longestRun = 0, run = 0;
    for (uint32_t b : presses) {
      fired += b == BUTTON_ATTACK;
      // Counts ticks pressed in a row and falls back to 0 on a released tick, so longestRun ends
      // as the length of the longest burst.
      run = b ? run + 1 : 0;
      if (run > longestRun) longestRun = run;
    }
    if (!c.bursts) {
      // Without bursts an automatic weapon holds the trigger on each of the 28 ticks.
      EXPECT_EQ(fired, 28) << c.what;
      continue;
    }
    // Two periods of 700 ms: 8 ticks of pause, then 6 of fire.
    EXPECT_EQ(presses[7], 0u) << c.what;
    // The pause comes first: ticks 0 to 7 are silent, 8 to 13 fire, 14 to 21 are silent and 22 to
    // 27 fire. That gives a longest run of 6 and 12 ticks of fire in all.
    EXPECT_EQ(presses[8], BUTTON_ATTACK) << c.what;
    EXPECT_EQ(longestRun, 6) << c.what;
    EXPECT_EQ(fired, 12) << c.what;
  }
}

TEST_F(BotCombatTest, SemiAutomaticShotsWaitTheirDelayAndNeverLessThan200Ms) {
  // A pistol and a dual pair each take three quarters of the delay, and the 200 ms floor comes
  // last. A single pistol with 200 comes to 150 and is raised to 200; a dual pistol pair comes to
  // 112.5 and is raised to 200 too; a dual rifle pair with 400 waits 300.
  const struct {
    const char* what;
    uint32_t weaponClass;
    bool dual;
    float delay;
    int32_t gap;
  } cases[] = {
      {"a rifle waits its whole delay", WEAPCLASS_RIFLE, false, 300, 300},
      {"a pistol waits three quarters", WEAPCLASS_PISTOL, false, 400, 300},
      {"one pistol held up to the floor", WEAPCLASS_PISTOL, false, 200, 200},
      {"a dual pistol pair held up to the floor after both factors", WEAPCLASS_PISTOL, true, 200, 200},
      {"a dual rifle pair waits three quarters", WEAPCLASS_RIFLE, true, 400, 300},
  };
  int n = 0;
  for (const auto& c : cases) {
    char name[32];
    // Each case adds a further weapon to the table, so each gets a name of its own.
    std::snprintf(name, sizeof(name), "q7_semi%d_mp", n++);
    Arm(Gun(name, c.weaponClass, WEAPON_FIRETYPE_SINGLESHOT), c.dual, 30, 30);
    brain_->combat = BotCombatState{};
    Value(BOT_DV_MIN_NON_AUTO_FIRE_DELAY) = c.delay;
    // A range one millisecond wide pins the delay, so that the gap, which can only be a multiple
    // of the 50 ms tick, is the same for every shot.
    Value(BOT_DV_MAX_NON_AUTO_FIRE_DELAY) = c.delay + 1;
    const std::vector<int32_t> gaps = PressGaps(Run(40));
    // Without this check a weapon that fired once or not at all would pass, as the loop below
    // would have nothing to compare.
    ASSERT_FALSE(gaps.empty()) << c.what;
    for (int32_t g : gaps) EXPECT_EQ(g, c.gap) << c.what;
  }
}

TEST_F(BotCombatTest, ADualSemiAutomaticPairAlternatesHandsAndSkipsAnEmptyHand) {
  // On a pair the second attack button fires the left hand and the ordinary one the right,
  // matching clip hands 1 and 0.
  const uint32_t L = BUTTON_ATTACK2, R = BUTTON_ATTACK;
  const struct {
    const char* what;
    uint32_t fireType;
    int right, left;
    std::vector<uint32_t> presses;
  } cases[] = {
      {"both loaded: left, right, left, right", WEAPON_FIRETYPE_SINGLESHOT, 10, 10, {L, R, L, R}},
      {"right hand empty: only the left", WEAPON_FIRETYPE_SINGLESHOT, 0, 10, {L, L, L, L}},
      {"left hand empty: only the right", WEAPON_FIRETYPE_SINGLESHOT, 10, 0, {R, R, R, R}},
      {"an automatic pair: both hands at once", WEAPON_FIRETYPE_FULLAUTO, 10, 10, {L | R, L | R, L | R, L | R}},
  };
  // The delay drops under the floor after the pistol and pair factors, so the semi-automatic pairs
  // press every 200 ms, or every fourth tick. The 20 ticks run below are therefore enough for the
  // four presses compared.
  Value(BOT_DV_MIN_NON_AUTO_FIRE_DELAY) = 200;
  Value(BOT_DV_MAX_NON_AUTO_FIRE_DELAY) = 201;
  int n = 0;
  for (const auto& c : cases) {
    char name[32];
    std::snprintf(name, sizeof(name), "q7_pair%d_mp", n++);
    Arm(Gun(name, WEAPCLASS_PISTOL, c.fireType), true, c.right, c.left);
    brain_->combat = BotCombatState{};
    // These flags lie outside the combat state, so resetting that alone would carry them from one
    // case into the next.
    brain_->stateFlags = 0;
    std::vector<uint32_t> presses;
    for (uint32_t b : Run(20)) {
      // Ticks without a press are skipped, because only the order of the hands matters here. The
      // automatic pair presses on each tick, so its four entries are simply the first four ticks.
      if (b && presses.size() < 4) presses.push_back(b);
    }
    EXPECT_EQ(presses, c.presses) << c.what;
  }
}

TEST_F(BotCombatTest, NoPressWhileTheWeaponStateOrAHoldForbidsIt) {
  const struct {
    const char* what;
    uint32_t state;
    int32_t hold;
    bool fires;
  } cases[] = {
      {"ready", WEAPON_READY, 0, true},
      {"sprinting", WEAPON_SPRINT_LOOP, 0, true},
      {"reloading", WEAPON_RELOADING, 0, false},
      {"raising", WEAPON_RAISING, 0, false},
      {"throwing a grenade", WEAPON_OFFHAND, 0, false},
      {"ready but holding fire", WEAPON_READY, kStart + 100, false},
  };
  Arm(Gun("q7_ar_mp", WEAPCLASS_RIFLE, WEAPON_FIRETYPE_FULLAUTO));
  for (const auto& c : cases) {
    brain_->combat = BotCombatState{};
    // A hold of kStart + 100 is still ahead of the clock and forbids the shot; a hold of 0 is long
    // past.
    brain_->combat.fireHoldTime = c.hold;
    ps_->hands[0].weaponState = c.state;
    G_GetLevel()->time = kStart;
    UserCmd cmd{};
    // The return value and the command are both checked: a refused shot must return false and also
    // leave the buttons untouched.
    EXPECT_EQ(SV_BotFireDecision(brain_.get(), ps_.get(), &cmd), c.fires) << c.what;
    EXPECT_EQ(cmd.buttons, c.fires ? BUTTON_ATTACK : 0u) << c.what;
  }
}

TEST_F(BotCombatTest, WithoutAdsAllowedOnlySnipersUseSightsExceptAtAGoalToStayAt) {
  const struct {
    const char* what;
    uint32_t weaponClass;
    bool adsAllowed, dual;
    uint8_t goalKind;
    bool wants;
  } cases[] = {
      {"a rifle without adsAllowed", WEAPCLASS_RIFLE, false, false, 0, false},
      {"a rifle without adsAllowed at a goal to stay at", WEAPCLASS_RIFLE, false, false, 3, true},
      {"a rifle without adsAllowed at another goal", WEAPCLASS_RIFLE, false, false, 4, false},
      {"a sniper without adsAllowed", WEAPCLASS_SNIPER, false, false, 0, true},
      {"a rifle with adsAllowed", WEAPCLASS_RIFLE, true, false, 0, true},
      {"a dual pair never", WEAPCLASS_PISTOL, true, true, 0, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    char name[32];
    std::snprintf(name, sizeof(name), "q7_ads%d_mp", n++);
    WeaponBuilder b = Gun(name, c.weaponClass, WEAPON_FIRETYPE_SINGLESHOT);
    // Flags are set by their byte offset in WeaponDef. Every weapon here has sights, so a refusal
    // comes from the class, the pair, the goal or the difficulty.
    b.Flag(static_cast<int>(offsetof(WeaponDef, hasAds)));
    Arm(std::move(b), c.dual);
    // The player state has its own say on sights. It allows them in all the cases, so that the
    // table varies only the bot's side of the choice.
    ps_->statusFlags = PSF_ADS_ALLOWED;
    brain_->settings.difficultyFlags = c.adsAllowed ? BOT_DIFF_ADS_ALLOWED : 0;
    brain_->goalKind = c.goalKind;
    EXPECT_EQ(Bot_WantsAds(brain_.get(), ps_.get()), c.wants) << c.what;
  }
  ps_->statusFlags = 0;
  brain_->settings.difficultyFlags = BOT_DIFF_ADS_ALLOWED;
  EXPECT_FALSE(Bot_WantsAds(brain_.get(), ps_.get())) << "the player state forbids sights";
}

TEST_F(BotCombatTest, OneTickTurnsTheViewAtMostAtTheTurnRateAndClearsTheWantedChange) {
  // The rates are in degrees per second and a tick is 50 ms, so 180 allows 9 degrees of yaw and
  // 100 allows 5 of pitch. A full circle is 65536 units: 9 degrees are 1638, 5 are 910 and 2 are
  // 364. Negative turns wrap, so -3 degrees are 65536 - 546.
  const struct {
    const char* what;
    float wantPitch, wantYaw;
    int32_t pitch, yaw;  // angle units added
  } cases[] = {
      {"within the rates: all of it", 2.0f, -3.0f, 364, 65536 - 546},
      {"past the yaw rate: 9 degrees", 0.0f, 90.0f, 0, 1638},
      {"past both rates the other way", -45.0f, -90.0f, 65536 - 910, 65536 - 1638},
  };
  for (const auto& c : cases) {
    // Mind the order: the rates hold yaw at index 0 and pitch at 1, while wantedChange and the
    // command's angles hold pitch at 0 and yaw at 1.
    brain_->combat.turnRates[0] = 180.0f;  // yaw
    brain_->combat.turnRates[1] = 100.0f;  // pitch
    brain_->combat.wantedChange[0] = c.wantPitch;
    brain_->combat.wantedChange[1] = c.wantYaw;
    UserCmd cmd{};
    Bot_ApplyTurn(brain_.get(), &cmd);
    EXPECT_EQ(cmd.angles[0], c.pitch) << c.what;
    EXPECT_EQ(cmd.angles[1], c.yaw) << c.what;
    EXPECT_EQ(cmd.angles[2], 0) << c.what;
    // What the rate cuts off is dropped and not carried over. Of 90 degrees wanted, 9 are turned
    // and the other 81 have to be asked for again on a later tick.
    EXPECT_EQ(brain_->combat.wantedChange[1], 0.0f) << c.what;
  }
}

// The eye at (0, 0, 60), the target 800 units ahead at eye height: the base arc's peak is 400
// above the eye halfway; a box there blocks one or more of the five pitches.
TEST_F(BotCombatTest, TheGrenadeArcSearchTriesPitchZeroFirstAndKeepsTheFirstClearArc) {
  const struct {
    const char* what;
    float boxLow, boxHigh;  // a slab across the midpoint; equal: none
    bool clear;
    float pitchOffset;
  } cases[] = {
      {"open sky: the base pitch", 0, 0, true, 0.0f},
      {"the base arc blocked: a lower one", 440, 480, true, -0.3f},
      {"the base and lower arcs blocked: a higher one", 280, 480, true, 0.3f},
      {"all but the highest blocked", 150, 750, true, 0.6f},
      {"a wall to the sky: no arc", 0, 4000, false, 0.0f},
  };
  for (const auto& c : cases) {
    CmMapBuilder world;
    // A floor far below the eye, so that only the slab can be in the way of an arc.
    world.AddBox(-2048, -2048, -1040, 2048, 2048, -1024);
    // The slab is 40 units thick around the midpoint at x 400. The base arc passes there at height
    // 460, the eye's 60 plus the peak of 400, so a slab from 440 to 480 stops it while leaving the
    // flatter and steeper arcs room.
    if (c.boxHigh > c.boxLow) world.AddBox(380, -64, c.boxLow, 420, 64, c.boxHigh);
    ASSERT_TRUE(CmInitOnce());
    CmInstall(&world);
    CM_InitAreaTree();
    // The clock stands still between the cases and an arc's answer is kept for a while, so without
    // this reset a case could get the answer found in the world before it.
    brain_->combat = BotCombatState{};
    brain_->combat.grenadeTarget[0] = 800.0f;
    brain_->combat.grenadeTarget[2] = 60.0f;
    // A value the search cannot pick. The base pitch has an offset of 0, and this shows that the 0
    // was written by the search and not merely left over.
    brain_->combat.pitchOffset = 99.0f;
    EXPECT_EQ(Bot_GrenadeTrajectory(brain_.get()), c.clear) << c.what;
    EXPECT_EQ((brain_->combat.grenadeFlags & BOT_GRENADE_CLEAR) != 0, c.clear) << c.what;
    // With every arc blocked no offset has been chosen, so only the result and the flag are
    // checked.
    if (c.clear) {
      EXPECT_FLOAT_EQ(brain_->combat.pitchOffset, c.pitchOffset) << c.what;
    }
  }
}

TEST_F(BotCombatTest, TheArcIsCheckedAgainOnlyAfter351Ms) {
  CmMapBuilder world;
  world.AddBox(-2048, -2048, -1040, 2048, 2048, -1024);
  ASSERT_TRUE(CmInitOnce());
  CmInstall(&world);
  CM_InitAreaTree();
  // The combat state is still zeroed from SetUp, so this first call has no earlier answer to fall
  // back on and must search.
  brain_->combat.grenadeTarget[0] = 800.0f;
  brain_->combat.grenadeTarget[2] = 60.0f;
  ASSERT_TRUE(Bot_GrenadeTrajectory(brain_.get()));
  // The arc is now walled off, but the last answer stands until the period has passed.
  CmMapBuilder walled;
  walled.AddBox(-2048, -2048, -1040, 2048, 2048, -1024);
  walled.AddBox(380, -64, 0, 420, 64, 4000);
  CmInstall(&walled);
  CM_InitAreaTree();
  // The answer is now exactly 350 ms old and still stands, though the wall is already there. One
  // more millisecond makes it 351, and the search runs again and finds every arc blocked.
  G_GetLevel()->time += 350;
  EXPECT_TRUE(Bot_GrenadeTrajectory(brain_.get()));
  G_GetLevel()->time += 1;
  EXPECT_FALSE(Bot_GrenadeTrajectory(brain_.get()));
}

}  // namespace

namespace {

// A script's grenade order 800 units ahead (or farther) with the grenade of its kind carried or
// not, over open ground or past a wall to the sky: what the throw presses and what it leaves.
TEST_F(BotCombatTest, AnOrderedThrowPressesTheButtonOfTheGrenadeItsKindPicks) {
  // The acting result and the pressed button are separate: an order that has to wait for a clear
  // arc or for reach still counts as acting, but presses nothing. Only an order whose grenade is
  // not carried returns false.
  const struct {
    const char* what;
    int32_t kind;
    bool lethal, tactical, wall;
    float distance;
    bool acting;
    uint32_t buttons;
  } cases[] = {
      {"a lethal order", BOT_GRENADE_KIND_LETHAL, true, true, false, 800, true, BOT_BUTTON_LETHAL},
      {"a tactical order", BOT_GRENADE_KIND_TACTICAL, true, true, false, 800, true, BOT_BUTTON_TACTICAL},
      {"a lethal order without a lethal grenade", BOT_GRENADE_KIND_LETHAL, false, true, false, 800, false, 0},
      {"no clear arc: the throw waits", BOT_GRENADE_KIND_LETHAL, true, true, true, 800, true, 0},
      {"out of reach: the throw waits", BOT_GRENADE_KIND_LETHAL, true, true, false, 3000, true, 0},
  };
  // The two grenades share type, class and inventory kind and differ only in name, so the choice
  // between them has to come from the off-hand slot that holds them: primary for lethal, secondary
  // for tactical.
  const WeaponValue frag = Add(WeaponBuilder("q7_frag_order_mp")
                                   .Int(1340, WEAPTYPE_GRENADE)
                                   .Int(1344, WEAPCLASS_GRENADE)
                                   .Int(1360, WEAPINVENTORY_OFFHAND)
                                   .Ammo("q7_frag_order_mp", "q7_frag_order_mp"));
  const WeaponValue flash = Add(WeaponBuilder("q7_flash_order_mp")
                                    .Int(1340, WEAPTYPE_GRENADE)
                                    .Int(1344, WEAPCLASS_GRENADE)
                                    .Int(1360, WEAPINVENTORY_OFFHAND)
                                    .Ammo("q7_flash_order_mp", "q7_flash_order_mp"));
  for (const auto& c : cases) {
    CmMapBuilder world;
    // Wider than the floor of the arc tests, so that it still lies under the target 3000 units
    // away.
    world.AddBox(-4096, -4096, -1040, 4096, 4096, -1024);
    if (c.wall) world.AddBox(380, -64, 0, 420, 64, 4000);
    ASSERT_TRUE(CmInitOnce());
    CmInstall(&world);
    CM_InitAreaTree();
    std::memset(ps_->ammoRecords, 0, sizeof(ps_->ammoRecords));
    ps_->offHandPrimary = c.lethal ? frag : 0;
    ps_->offHandSecondary = c.tactical ? flash : 0;
    // Both grenades have stock in each case, even when not carried. The order without a lethal
    // grenade therefore fails on the empty off-hand slot and not on missing ammo.
    ps_->ammoRecords[1].key = BG_GetWeaponAmmoType(frag, false);
    ps_->ammoRecords[1].count = 2;
    ps_->ammoRecords[2].key = BG_GetWeaponAmmoType(flash, false);
    ps_->ammoRecords[2].count = 2;
    brain_->settings.difficultyFlags = BOT_DIFF_ALLOW_GRENADES;
    brain_->combat = BotCombatState{};
    G_GetLevel()->time = kStart;
    // A script's order consists of this flag with the kind, time and place below. It is written
    // after the combat reset, which would otherwise wipe it.
    brain_->combat.grenadeFlags = BOT_GRENADE_SCRIPT_TARGET;
    brain_->combat.orderKind = c.kind;
    brain_->combat.orderTime = kStart;
    brain_->combat.orderPos[0] = c.distance;
    brain_->combat.orderPos[2] = 60.0f;
    UserCmd cmd{};
    EXPECT_EQ(SV_BotGrenadeAction(brain_.get(), &cmd), c.acting) << c.what;
    EXPECT_EQ(cmd.buttons, c.buttons) << c.what;
    const bool thrown = c.buttons != 0;
    EXPECT_EQ((brain_->combat.grenadeFlags & BOT_GRENADE_THROWING) != 0, thrown) << c.what;
    if (!c.acting) {
      // An order that cannot be carried out is given up rather than retried each tick: the flag
      // goes and the next try is put off by 2000 ms, here to 12000.
      EXPECT_EQ(brain_->combat.nextGrenadeTry, kStart + 2000) << c.what;
      EXPECT_EQ(brain_->combat.grenadeFlags & BOT_GRENADE_SCRIPT_TARGET, 0u) << "the order is dropped: " << c.what;
    }
  }
}

TEST_F(BotCombatTest, AfterAKillInViewTheBotFiresOnForFireAtDeadTimeUnlessAttackIsDisabled) {
  const struct {
    const char* what;
    int32_t deadForMs;
    uint32_t botFlags;
    bool blinded;
    bool fires;
  } cases[] = {
      {"no enemy, the kill just made", 500, 0, false, true},
      {"no enemy, the time over", 0, 0, false, false},
      {"the kill just made, \"disable_attack\" set", 500, 0x1000, false, false},
      {"the kill just made, blinded: the other checks are skipped", 500, 0, true, true},
      {"blinded: nothing more, the throw dropped", 0, 0, true, false},
  };
  Arm(Gun("q7_rifle_mp", WEAPCLASS_RIFLE, WEAPON_FIRETYPE_FULLAUTO));
  ShellshockParms* parms = BG_GetShellshockParms(0);
  // The shellshock parameters come from a shared table that the fixture does not restore, so they
  // are copied here and written back after the loop.
  const ShellshockParms saved = *parms;
  parms->screenType = SHELLSHOCK_SCREEN_FLASHED;
  parms->screenFadeTime = 0;
  ps_->shellshockIndex = 0;
  for (const auto& c : cases) {
    brain_->combat = BotCombatState{};
    // Each case starts in the middle of a throw, so that the blinded case without a kill can show
    // the throw being dropped.
    brain_->combat.grenadeFlags = BOT_GRENADE_THROWING;
    // A time of 0 ms puts the limit at the present moment, which already counts as over.
    brain_->fireAtDeadUntil = G_GetLevel()->time + c.deadForMs;
    brain_->botFlags = c.botFlags;
    // A shock that starts now and lasts 2000 ms is in force during the call. The cases that are
    // not blinded write zeros, so that no shock is left from another case.
    BG_ShellshockStartTime(ps_.get()) = c.blinded ? G_GetLevel()->time : 0;
    BG_ShellshockDuration(ps_.get()) = c.blinded ? 2000 : 0;
    Value(BOT_DV_VISION_BLINDED) = 0.5f;
    UserCmd cmd{};
    SV_BotSpecialActions(brain_.get(), &cmd);
    EXPECT_EQ((cmd.buttons & BUTTON_ATTACK) != 0, c.fires) << c.what;
    if (c.blinded && !c.fires) {
      EXPECT_EQ(brain_->combat.grenadeFlags & BOT_GRENADE_THROWING, 0u) << c.what;
    }
  }
  *parms = saved;
}

TEST_F(BotCombatTest, HoldingTheBreathNeedsFullSightsAndIsRolledEvery4500Ms) {
  WeaponBuilder b = Gun("q7_sniper_mp", WEAPCLASS_SNIPER, WEAPON_FIRETYPE_SINGLESHOT);
  b.Flag(static_cast<int>(offsetof(WeaponDef, canHoldBreath)));
  Arm(std::move(b));
  GameLevel* level = G_GetLevel();
  // Runs one tick with sights freshly wanted and tells whether the breath is held. It also checks
  // on each call that the sights button is pressed, whatever becomes of the breath.
  auto step = [&](float adsFraction, float chance) {
    brain_->combat.adsWantedTime = level->time;
    ps_->adsFraction = adsFraction;
    Value(BOT_DV_HOLD_BREATH_CHANCE) = chance;
    UserCmd cmd{};
    SV_BotHoldBreath(brain_.get(), &cmd);
    EXPECT_NE(cmd.buttons & 0x800, 0u) << "sights wanted: the sights button";
    return (cmd.buttons & BOT_CMD_HOLD_BREATH) != 0;
  };
  // The chance is 1, so only the half-raised sights can be the reason for the refusal. The call
  // also puts the next try at a random moment within 3000 ms, and the test moves the clock just
  // past it.
  EXPECT_FALSE(step(0.5f, 1.0f)) << "not fully in the sights";
  EXPECT_GE(brain_->holdBreathTime, level->time);
  EXPECT_LT(brain_->holdBreathTime, level->time + 3000);
  level->time = brain_->holdBreathTime + 1;
  EXPECT_TRUE(step(1.0f, 1.0f)) << "full sights, the roll won";
  const int32_t rolled = level->time;
  // The chance is now 0, so a fresh roll would lose. That the breath is still held shows that the
  // earlier result was kept.
  level->time = rolled + 4000;
  EXPECT_TRUE(step(1.0f, 0.0f)) << "no new roll inside 4500 ms";
  level->time = rolled + 4501;
  // The 4500 ms have passed, but a running breath timer also puts off the roll. Once it is
  // cleared, the same call at the same time rolls and loses.
  ps_->holdBreathTime = 100;
  EXPECT_TRUE(step(1.0f, 0.0f)) << "no new roll while the player's breath timer runs";
  ps_->holdBreathTime = 0;
  EXPECT_FALSE(step(1.0f, 0.0f)) << "the next roll lost";

  // A wish for sights lapses when it is not renewed: at 501 ms old it no longer presses the
  // button.
  brain_->combat.adsWantedTime = level->time - 501;
  UserCmd idle{};
  SV_BotHoldBreath(brain_.get(), &idle);
  EXPECT_EQ(idle.buttons, 0u) << "sights no longer wanted";
  brain_->adsUntil = level->time + 100;  // the script's "ads" hold
  SV_BotHoldBreath(brain_.get(), &idle);
  EXPECT_NE(idle.buttons & 0x800, 0u);

  Arm(Gun("q7_smg_breath_mp", WEAPCLASS_SMG, WEAPON_FIRETYPE_FULLAUTO));
  // Set by hand, to show that a weapon unable to hold the breath clears a hold already under way
  // and does not merely refuse a new one.
  brain_->holdBreath = 1;
  EXPECT_FALSE(step(1.0f, 1.0f)) << "a weapon that cannot hold the breath";
  EXPECT_EQ(brain_->holdBreath, 0);
}

TEST_F(BotCombatTest, TheZoomChangesOnlyInFullSightsAwayFromShotsAndNeverTwiceInARow) {
  WeaponBuilder b = Gun("q7_zoom_mp", WEAPCLASS_SNIPER, WEAPON_FIRETYPE_SINGLESHOT);
  b.Flag(static_cast<int>(offsetof(WeaponDef, variableZoom)));
  Arm(std::move(b));
  GameLevel* level = G_GetLevel();
  // Stores the command as the previous one, since a zoom press is refused while the last command
  // still holds the button. The order of the calls below therefore matters.
  auto press = [&](float adsFraction) {
    ps_->adsFraction = adsFraction;
    UserCmd cmd{};
    SV_BotToggleZoom(brain_.get(), &cmd);
    prev_ = cmd;
    return (cmd.buttons & BOT_CMD_CHANGE_ZOOM) != 0;
  };
  EXPECT_FALSE(press(0.9f));
  EXPECT_LT(brain_->nextZoomToggle, level->time + 3000);
  level->time = brain_->nextZoomToggle + 1;
  brain_->lastShotTime = level->time - 500;
  // The refusal leaves the time of the next change alone: the call after it, with the shot one
  // millisecond older and the clock unmoved, goes through.
  EXPECT_FALSE(press(1.0f)) << "a shot 500 ms ago";
  brain_->lastShotTime = level->time - 501;
  EXPECT_TRUE(press(1.0f));
  EXPECT_GE(brain_->nextZoomToggle, level->time + 1000);
  EXPECT_LT(brain_->nextZoomToggle, level->time + 6000);
  level->time = brain_->nextZoomToggle + 1;
  // The wait is over, but prev_ still holds the press from before. This call stores a command
  // without the button, so the next one succeeds at the same level time.
  EXPECT_FALSE(press(1.0f)) << "the last command held the button";
  EXPECT_TRUE(press(1.0f));
}

// The sights are wanted where the view from the bot's node in its yaw reaches past 1.25 times the
// weapon's reach (1450 with damage ranges of 1000 and 2000, so past 1812.5: an exposure of 19
// hundred, not 18), at a "camp" or "guard" goal held for 1000 ms, with the sights allowed and no
// traversal.
TEST_F(BotCombatTest, SightsAreWantedAtAHeldGoalWhoseViewReachesPastTheWeaponsRange) {
  GraphData graph(1, 1);
  // The bytes are 4 groups of 8, one for the summary and one for each of the two bit layers, 35 in
  // all. The graph points at this local array, so rewriting it in the loop changes what the bot
  // sees.
  uint8_t exposure[33 + 2] = {};  // one node: 4 groups of 8 sectors, the summary, two bit layers
  graph.data.exposure = exposure;
  graph.data.exposureBytes = static_cast<int32_t>(sizeof(exposure));
  Path_UseData("mp_test", &graph.data);
  Sentient sentient{};
  sentient.nearestNode = &graph.nodes[0];
  sentient.nearestNodeValid = 1;
  brain_->sentient = &sentient;
  const struct {
    const char* what;
    uint32_t weaponClass;
    uint8_t goalKind;
    int32_t heldMs;  // since the bot came inside the goal radius
    uint32_t difficultyFlags, traversal, weapFlags;
    uint8_t reach;  // hundreds of units, in the sector the bot faces
    bool wanted;
  } cases[] = {
      {"camp goal, view past the range", WEAPCLASS_SMG, BOT_GOAL_STAY, 1000, 0, 0, 0, 19, true},
      {"camp goal, view short of it", WEAPCLASS_SMG, BOT_GOAL_STAY, 1000, 0, 0, 0, 18, false},
      {"guard goal, sights allowed", WEAPCLASS_SMG, 2, 1000, BOT_DIFF_ADS_ALLOWED, 0, 0, 19, true},
      {"guard goal, sights not allowed", WEAPCLASS_SMG, 2, 1000, 0, 0, 0, 19, false},
      {"guard goal, a sniper rifle", WEAPCLASS_SNIPER, 2, 1000, 0, 0, 0, 19, true},
      {"camp goal not held long enough", WEAPCLASS_SMG, BOT_GOAL_STAY, 950, 0, 0, 0, 19, false},
      {"a goal to reach, not hold", WEAPCLASS_SMG, BOT_GOAL_WITHIN_RADIUS, 1000, BOT_DIFF_ADS_ALLOWED, 0, 0, 19, false},
      {"traversing", WEAPCLASS_SMG, BOT_GOAL_STAY, 1000, 0, BOT_TRAVERSE_JUMP_UP, 0, 19, false},
      {"a weapon without sights", WEAPCLASS_SMG, BOT_GOAL_STAY, 1000, 0, 0, WEAPFLAG_NO_ADS, 19, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "q7_ads_" + std::to_string(n++) + "_mp";
    WeaponBuilder b = Gun(name.c_str(), c.weaponClass, WEAPON_FIRETYPE_SINGLESHOT);
    b.Float(3248, 1000.0f).Float(3252, 2000.0f);
    const WeaponValue w = Arm(std::move(b));
    // The expected reaches of 18 and 19 hundred make sense only around 1812.5, so the range they
    // are derived from is checked before anything else.
    ASSERT_FLOAT_EQ(SV_BotWeaponMaxRangeRaw(ps_.get(), w), 1450.0f) << c.what;
    ps_->viewAngles[1] = 0.0f;
    ps_->weapFlags = c.weapFlags;
    std::memset(exposure, 0, sizeof(exposure));
    // Fills the sector of yaw 0, where the bot looks, in all four groups, so the result does not
    // depend on which group is read. The other sectors stay 0.
    for (int g = 0; g < 4; g++) exposure[g * 8 + Path_YawSector(0.0f)] = c.reach;
    // The path ends where the goal is, with equal radii, so the bot counts as being at its goal.
    // What remains to decide is how long it has held it.
    brain_->path.pointCount = 2;
    brain_->path.points[0].nodeNum = brain_->path.points[1].nodeNum = -1;
    std::memset(brain_->path.endPos, 0, sizeof(brain_->path.endPos));
    std::memset(brain_->goalPos, 0, sizeof(brain_->goalPos));
    brain_->moveRadius = brain_->goalRadius = 16.0f;
    brain_->goalKind = c.goalKind;
    brain_->goalReachedTime = G_GetLevel()->time - c.heldMs;
    brain_->settings.difficultyFlags = c.difficultyFlags;
    brain_->traversal = c.traversal;
    // Zero differs from the present time, so finding the present time here afterwards proves that
    // this call asked for sights.
    brain_->combat.adsWantedTime = 0;
    UserCmd cmd{};
    SV_BotUpdateAds(brain_.get(), &cmd);
    EXPECT_EQ(brain_->combat.adsWantedTime == G_GetLevel()->time, c.wanted) << c.what;
  }
  // The sentient and the graph are locals of this test while the brain belongs to the fixture, so
  // the pointer is cleared and the nodes are shut down before they go out of scope.
  brain_->sentient = nullptr;
  Path_ShutdownNodes();
}

}  // namespace
