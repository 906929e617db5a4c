/*
 * Checks the questions asked about a player state: whether it is jammed, locked or in third
 * person, which slot holds a weapon, what it may pick up and where its eyes are. Those tests share
 * a fixture with a zeroed player and a weapon table, and set just the flags, perks and weapons
 * that decide the answer. The remaining tests need no player and cover small calculations: timed
 * fades, packed offsets, a capped counter and view angles. Most work through tables of cases, with
 * values at or just beyond a limit where there is one.
 */
#include "bgame/bg_player_queries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "bgame/bg_callbacks.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "bgame/weapons/bg_weapon_test_support.h"
#include "core/config/dvar.h"

namespace {

// Holds the player on the heap and zeroed, so each query starts without perks, flags or weapons.
// The client number 2 matters for items the player dropped himself.
class PlayerQueries : public WeaponTableTest {
 protected:
  void SetUp() override {
    WeaponTableTest::SetUp();
    ps = std::make_unique<PlayerState>();
    memset(ps.get(), 0, sizeof(PlayerState));
    ps->clientNum = 2;
  }
  // Perks are bits in 32-bit words: index 63 is bit 31 of word 1 and index 96 is bit 0 of word 3.
  // This can set a perk but not remove one.
  void Perk(int index) { ps->perks[index >> 5] |= 1u << (index & 31); }
  std::unique_ptr<PlayerState> ps;
};

// Status bit 0x400 jams and 0x800 disables, independently of each other, and perk 63 cancels
// either.
TEST_F(PlayerQueries, EmpJammingAndDisablingYieldToTheImmunity) {
  struct Case {
    uint32_t status;
    bool immune, jammed, disabled;
  } cases[] = {{0x400, false, true, false},  {0x400, true, false, false},
               {0x800, false, false, true},  {0x800, true, false, false},
               {0xC00, false, true, true},   {0, false, false, false}};
  for (const Case& c : cases) {
    // Without this the immunity of the second case would still hold in the third.
    memset(ps->perks, 0, sizeof(ps->perks));
    if (c.immune) Perk(63);
    ps->statusFlags = c.status;
    EXPECT_EQ(BG_IsPlayerEmpJammed(ps.get()), c.jammed) << std::hex << c.status;
    EXPECT_EQ(BG_IsPlayerEmpDisabled(ps.get()), c.disabled) << std::hex << c.status;
  }
}

TEST_F(PlayerQueries, ViewLocksPerksAndStance) {
  EXPECT_FALSE(BG_IsPlayerViewLocked(ps.get()));
  // Each of the three causes is removed before the next is set, so every one is shown to lock the
  // view by itself.
  ps->statusFlags = 0x2;
  EXPECT_TRUE(BG_IsPlayerViewLocked(ps.get()));
  ps->statusFlags = 0;
  ps->linkFlags = PLF_VIEW_FOLLOWS_LINK;
  EXPECT_TRUE(BG_IsPlayerViewLocked(ps.get()));
  ps->linkFlags = 0;
  ps->eFlags = EF_TURRET;
  EXPECT_TRUE(BG_IsPlayerViewLocked(ps.get()));
  EXPECT_FALSE(BG_PlayerIsBallCarrier(ps.get()));
  Perk(96);
  EXPECT_TRUE(BG_PlayerIsBallCarrier(ps.get()));
  Perk(70);
  EXPECT_TRUE(BG_PlayerIsJuggernaut(ps.get()));
  EXPECT_EQ(BG_GetStandingViewHeight(), 60.0f);
}

// Starts with the setting off, where the answer is no whatever the player does. With it on,
// spectating, being frozen and each of the view-locking flags still forbid third person, but being
// dead does not.
TEST_F(PlayerQueries, ThirdPersonNeedsTheSettingAndAFreeView) {
  EXPECT_FALSE(BG_IsThirdPerson(ps.get()));
  Dvar* setting = Dvar_RegisterBool(0x2C072E9B, "third person", true, 0);
  Dvar_SetBool(setting, true);
  const uint32_t scoped = Add(WeaponBuilder("q7_scoped_mp").Flag(3566));
  // Held for the last two cases: aimed halfway the view stays in third person, and fully aimed at
  // 1.0 it leaves it.
  ps->weapon = scoped;
  struct Case {
    uint8_t pmType;
    uint32_t status;
    int16_t link;
    int32_t eFlags;
    float ads;
    bool third;
  } cases[] = {
      {PM_TYPE_NORMAL, 0, 0, 0, 0.0f, true},     {PM_TYPE_SPECTATOR, 0, 0, 0, 0.0f, false},
      {PM_TYPE_FROZEN, 0, 0, 0, 0.0f, false},    {PM_TYPE_DEAD, 0, 0, 0, 0.0f, true},
      {PM_TYPE_NORMAL, 0x2, 0, 0, 0.0f, false},  {PM_TYPE_NORMAL, 0, 0x4, 0, 0.0f, false},
      {PM_TYPE_NORMAL, 0, 0, 0x200000, 0.0f, false}, {PM_TYPE_NORMAL, 0, 0, 0x2000, 0.0f, false},
      {PM_TYPE_NORMAL, 0, 0, 0, 0.5f, true},     {PM_TYPE_NORMAL, 0, 0, 0, 1.0f, false},
  };
  for (const Case& c : cases) {
    ps->pm_type = c.pmType;
    ps->statusFlags = c.status;
    ps->linkFlags = c.link;
    ps->eFlags = c.eFlags;
    ps->adsFraction = c.ads;
    EXPECT_EQ(BG_IsThirdPerson(ps.get()), c.third) << int(c.pmType) << " " << c.ads;
    // The blend has no stages in between here: it is 0.35 whenever third person applies, even at
    // half aim, and 0 otherwise.
    EXPECT_EQ(BG_GetThirdPersonBlend(ps.get()), c.third ? 0.35f : 0.0f);
  }
  // The setting outlives the fixture's player, so it is switched off again for the tests that
  // follow.
  Dvar_SetBool(setting, false);
}

TEST_F(PlayerQueries, VehicleTypesFollowTheirSetting) {
  // Includes 11 and 15, the neighbours on either side of the accepted 12 to 14.
  for (const uint32_t type : {11u, 12u, 13u, 14u, 15u}) {
    EXPECT_EQ(BG_IsVehicleEntityType(type), type >= 12 && type <= 14) << type;
  }
}

// The same attachment is registered under two combination names. A lookup has to compare the
// attachments behind the combination, so asking with the second one still finds the weapon stored
// with the first.
TEST_F(PlayerQueries, SlotIndexFindsTheSameAttachmentsUnderAnotherCombination) {
  const AttachmentDef* acog = Keep(AttachmentBuilder("acog", 2)).def();
  const AttachmentDef* grip = Keep(AttachmentBuilder("grip", 3)).def();
  const uint32_t first = BG_AddAttachmentCombo("acog", 1, &acog);
  const uint32_t second = BG_AddAttachmentCombo("acog again", 1, &acog);
  const uint32_t other = BG_AddAttachmentCombo("grip", 1, &grip);
  const uint32_t rifle = Add(WeaponBuilder("q7_rifle_mp"));
  // Slot 3 rather than 0, so the expected index cannot be confused with a zero result.
  ps->weapons[3] = BG_MakeWeaponValue(rifle, 5, 0, first);
  EXPECT_EQ(BG_GetWeaponSlotIndex(ps.get(), BG_MakeWeaponValue(rifle, 5, 0, first)), 3);
  EXPECT_EQ(BG_GetWeaponSlotIndex(ps.get(), BG_MakeWeaponValue(rifle, 5, 0, second)), 3);
  EXPECT_EQ(BG_GetWeaponSlotIndex(ps.get(), BG_MakeWeaponValue(rifle, 5, 0, other)), -1);
  // The attachments match here but the second argument differs, 6 against 5, and that alone makes
  // it another weapon.
  EXPECT_EQ(BG_GetWeaponSlotIndex(ps.get(), BG_MakeWeaponValue(rifle, 6, 0, first)), -1);
}

// The last argument of false asks without taking ammunition into account, so a weapon the player
// already carries gives no reason to touch the item. A new one does, unless a weapon flag forbids
// it.
TEST_F(PlayerQueries, PickingUpWithoutTakingAmmunition) {
  const uint32_t rifle = Add(WeaponBuilder("q7_rifle_mp").Int(1360, WEAPINVENTORY_PRIMARY));
  const uint32_t smg = Add(WeaponBuilder("q7_smg_mp").Int(1360, WEAPINVENTORY_PRIMARY));
  const uint32_t knife = Add(WeaponBuilder("q7_knife_mp").Int(1344, WEAPCLASS_THROWINGKNIFE));
  EntityState item{};
  item.eType = ET_ITEM;
  item.otherEntityNum = BG_ENTITY_NONE;
  ps->weapons[0] = rifle;
  item.weapon = smg;
  EXPECT_TRUE(BG_CanTouchItem(&item, ps.get(), false));
  item.weapon = rifle;
  EXPECT_FALSE(BG_CanTouchItem(&item, ps.get(), false));
  item.weapon = smg;
  ps->weapFlags = WEAPFLAG_NO_WEAPON_PICKUP;
  EXPECT_FALSE(BG_CanTouchItem(&item, ps.get(), false));
  ps->weapFlags = WEAPFLAG_PUT_AWAY;
  EXPECT_FALSE(BG_CanTouchItem(&item, ps.get(), false));
  ps->weapFlags = 0;
  // What the player dropped is not picked up again.
  item.clientNum = static_cast<int8_t>(ps->clientNum);
  EXPECT_FALSE(BG_CanTouchItem(&item, ps.get(), false));
  // The character's code is 42, which differs from client 2, so the item no longer counts as the
  // player's own.
  item.clientNum = '*';
  // A thrown knife: only back into the player's own knives.
  EntityState thrown{};
  thrown.eType = ET_MISSILE;
  thrown.otherEntityNum = BG_ENTITY_NONE;
  EXPECT_FALSE(BG_CanPickUpWeapon(&thrown, ps.get(), false, knife));
  // Carrying the knife is what makes the difference: the same missile was refused one line
  // earlier. An SMG as a missile stays refused, and so does weapon 0.
  ps->weapons[1] = knife;
  EXPECT_TRUE(BG_CanPickUpWeapon(&thrown, ps.get(), false, knife));
  EXPECT_FALSE(BG_CanPickUpWeapon(&thrown, ps.get(), false, smg));
  EXPECT_FALSE(BG_CanPickUpWeapon(&item, ps.get(), false, 0));
}

TEST_F(PlayerQueries, ScavengerPacksNeedThePerkAndAmmunitionRoom) {
  const uint32_t pack = Add(WeaponBuilder("q7_scavenger_mp").Int(1360, WEAPINVENTORY_SCAVENGER));
  EXPECT_TRUE(BG_IsScavengerWeapon(pack));
  EntityState item{};
  item.eType = ET_ITEM;
  item.otherEntityNum = BG_ENTITY_NONE;
  item.weapon = pack;
  // Gives the player the perk, so the refusals below come from the lack of a weapon to refill.
  Perk(50);
  // No weapon of the player has room (nothing is carried): the pack is not touched.
  EXPECT_FALSE(BG_CanTouchItem(&item, ps.get(), true));
  EXPECT_FALSE(BG_CanTouchItem(&item, ps.get(), false));
  EXPECT_FALSE(BG_CanUseScavengerPack(ps.get()));
}

TEST(PlayerFades, FloatAndColourOverTime) {
  // The order is target, starting value, start time and duration. At 1100 a quarter of the 400 has
  // passed, so the value is 2 + 8 / 4 = 4. Times before the start give 2 and times from 1400 on
  // give 10.
  const BGFloatFade fade = {10.0f, 2.0f, 1000, 400};
  struct Case {
    int32_t time;
    float value;
  } cases[] = {{900, 2.0f}, {1000, 2.0f}, {1100, 4.0f}, {1399, 9.98f}, {1400, 10.0f}, {9999, 10.0f}};
  for (const Case& c : cases) {
    float out;
    BG_LerpFloatOverTime(&fade, c.time, &out);
    EXPECT_NEAR(out, c.value, 1e-5f) << c.time;
  }
  // With no duration the target applies at once, even at 500, before the start time, and nothing
  // is divided by zero.
  const BGFloatFade instant = {10.0f, 2.0f, 1000, 0};
  float out;
  BG_LerpFloatOverTime(&instant, 500, &out);
  EXPECT_EQ(out, 10.0f);
  const BGColorFade colour = {{255, 0, 100, 7}, {0, 255, 100, 0}, 0, 3};
  uint8_t rgba[4];
  BG_LerpColorOverTime(&colour, 1, rgba);
  EXPECT_EQ(rgba[0], 85);   // 85.0
  EXPECT_EQ(rgba[1], 170);  // 170.0
  EXPECT_EQ(rgba[2], 100);
  EXPECT_EQ(rgba[3], 2);    // 2.33 truncated
}

TEST(PlayerOffsets, PackingQuantisesByTheRanges) {
  struct Case {
    float y, z;
    int flag;
    uint8_t packed;
  } cases[] = {
      {14, 20, 0, 15 * 16 + 7 * 2},  // clamped half a step inside the top
      {-20, -30, 1, 1},              // below the bottom
      {0, 0, 0, 8 * 16 + 4 * 2},     // y (0 + 14) / 1.75 = 8; z (0 + 25) / 5.625 = 4.4
      {-12.25f, -19.375f, 1, 1 * 16 + 1 * 2 + 1},
  };
  for (const Case& c : cases) {
    const float offset[3] = {1, c.y, c.z};
    EXPECT_EQ(BG_PackOffset(offset, c.flag), c.packed) << c.y << " " << c.z;
  }
  float out[3];
  int flag;
  // Unpacking returns the middle of a step and has its own ranges: y starts at -16 in steps of 2
  // and z at -10 in steps of 2.5, giving 15 and 1.25 here. The flag decides the sign of x, which
  // is 1 or -1.
  BG_UnpackOffset(15 * 16 + 4 * 2 + 1, out, &flag);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_FLOAT_EQ(out[1], -16 + 15.5f * 2);
  EXPECT_FLOAT_EQ(out[2], -10 + 4.5f * 2.5f);
  BG_UnpackOffset(0, out, &flag);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(out[0], -1.0f);
  EXPECT_FLOAT_EQ(out[1], -15.0f);
  EXPECT_FLOAT_EQ(out[2], -8.75f);
}

// Fractions of a hundredth are dropped, so 3.456 counts as 345. Adding 5.0 would make 845, and the
// cap is stored instead.
TEST(PlayerCounters, HundredthsGrowToTheirCap) {
  BGHundredthsCounter counter = {};
  BG_AddCappedHundredths(&counter, 3.456f);
  EXPECT_EQ(counter.flag, 1u);
  EXPECT_EQ(counter.hundredths, 345);
  BG_AddCappedHundredths(&counter, 5.0f);
  EXPECT_EQ(counter.hundredths, BG_HUNDREDTHS_CAP);
}

TEST_F(PlayerQueries, EyesFollowTheViewHeightTheLeanAndNeverSinkBelowEight) {
  ps->origin[0] = 100;
  ps->origin[2] = 50;
  ps->viewHeightCurrent = 40;
  float eye[3];
  BG_GetPlayerEyePosition(GAME_MODULE_GAME, ps.get(), eye, 0);
  EXPECT_FLOAT_EQ(eye[0], 100);
  EXPECT_FLOAT_EQ(eye[2], 90);
  // Looking down a slope with the eyes lower than the feet allow.
  ps->viewHeightCurrent = 3;
  ps->viewAngles[0] = 70;
  BG_GetPlayerEyePosition(GAME_MODULE_GAME, ps.get(), eye, 0);
  // The eyes would be at 50 + 3 = 53 and are raised to eight above the origin.
  EXPECT_FLOAT_EQ(eye[2], 58);
  // A lean of 0.5 moves the eyes 0.75 * 20 sideways with a roll of 0.75 * 16 degrees.
  ps->viewHeightCurrent = 60;
  ps->viewAngles[0] = 0;
  ps->lean = 0.5f;
  BG_GetPlayerEyePosition(GAME_MODULE_GAME, ps.get(), eye, 0);
  const float roll = 12.0f * 3.14159265f / 180.0f;
  // The sideways direction is tilted by the roll, so the 15 units split into about 14.67 across
  // and 3.12 down. The length is taken over x and y because the side of the lean is not what is
  // checked.
  EXPECT_NEAR(std::hypot(eye[0] - 100, eye[1]), 15 * std::cos(roll), 1e-3f);
  EXPECT_NEAR(110 - eye[2], 15 * std::sin(roll), 1e-3f);
}

TEST(PlayerViewHelpers, QuadrantYawTurnsTheDirectionIntoItsQuadrant) {
  const float angles[3] = {0, 0, 0};
  struct Case {
    float dx, dy;
    float yaw;
  } cases[] = {
      {1, 0.2f, 11.3099f},   // ahead: half a turn
      {1, -0.2f, 348.690f},  // ahead, the other side
      {-0.2f, 1, 11.3099f},  // to the left: a quarter turn
      {0.2f, -1, 11.3099f},  // to the right: three quarters
      {-1, -0.2f, 11.3099f}, // behind: as it is, negated
  };
  for (const Case& c : cases) {
    const float dir[3] = {c.dx, c.dy, 0};
    EXPECT_NEAR(BG_GetQuadrantYaw(angles, dir, 0.5f), c.yaw, 1e-3f) << c.dx << " " << c.dy;
  }
}

TEST(PlayerViewHelpers, RemoteSteeringTurnsByTheCommandAndKeepsThePitchInRange) {
  UserCmd cmd{};
  float angles[3] = {30, 10, 0};
  // A frozen player keeps the angles as they were.
  BG_UpdateRemoteSteerAngles(angles, &cmd, PMF_FROZEN, 50);
  EXPECT_EQ(angles[0], 30.0f);
  // No turn: the pitch is clamped into 1..87 after its normalisation.
  struct Case {
    float pitch, clamped;
  } cases[] = {{30, 30}, {89, 87}, {-30, 1}, {350, 1}, {0.5f, 1}};
  // 350 is first normalised to -10 and then raised to 1. Clamping before that would have given 87.
  for (const Case& c : cases) {
    float a[3] = {c.pitch, 10, 0};
    BG_UpdateRemoteSteerAngles(a, &cmd, 0, 50);
    EXPECT_NEAR(a[0], c.clamped, 1e-3f) << c.pitch;
    EXPECT_NEAR(a[1], 10.0f, 1e-3f) << c.pitch;
  }
  // Full right stick for a second turns the yaw by the 20 degrees of the yaw rate.
  cmd.remoteControl[1] = static_cast<uint8_t>(-127);
  float a[3] = {0, 0, 0};
  BG_UpdateRemoteSteerAngles(a, &cmd, 0, 1000);
  // The remainder folds the yaw into -180..180, so 340 and 20 both pass as a turn of 20 degrees,
  // whichever way it went.
  EXPECT_NEAR(std::fabs(std::remainder(a[1], 360.0f)), 20.0f, 1e-3f);
  EXPECT_NEAR(a[0], 1.0f, 1e-3f);
}

}  // namespace
