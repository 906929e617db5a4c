/*
 * Checks the ammunition rules on a player state: how clip records are found, reused and replaced,
 * how totals, caps and room are counted, when a clip takes rounds, how stock regenerates and when
 * an empty weapon is taken away or cannot be selected. The tests give the fixture's player weapons
 * with set clip and stock counts, then call the rule and compare. Several change a weapon
 * definition in place, and the change holds for the calls that follow in that test.
 */
#include "bgame/weapons/bg_weapon_ammo.h"

#include <gtest/gtest.h>

#include "bg_weapon_play_support.h"
#include "bgame/weapons/bg_weapon_keys.h"

namespace {

WeaponDef* Def(uint32_t index) { return BG_GetWeaponDef(index); }

// The key is used as a byte offset into the definition, so it must name a one-byte flag; in a
// wider field this would change one byte only.
void SetFlag(uint32_t index, int key, bool on) {
  reinterpret_cast<uint8_t*>(Def(index))[key] = on ? 1 : 0;
}

// ---- the records ----

TEST_F(WeaponPlayTest, FifteenClipRecordsThenTheFirstKeyIsReplaced) {
  PlayerState* ps = ps_.get();
  const ClipKey rifleKey = BG_GetWeaponClipType(rifle, false);
  // Fills every record, with the rifle's key in record 5 and counts that tell the records apart:
  // record 3 has key 203 and 13 rounds.
  for (uint32_t i = 0; i < PS_WEAPON_SLOTS; ++i) {
    const ClipKey key = i == 5 ? rifleKey : ClipKey{200 + i, 0};
    BG_SetClipAmmo(ps, key, 0, static_cast<int32_t>(10 + i));
  }
  EXPECT_EQ(BG_FindOrAddClipRecord(ps, ClipKey{203, 0}), &ps->clipRecords[3]) << "found";
  // No record is free and none has this key, so record 0 loses key 200 to it. Its 10 rounds now
  // count for the new key.
  PlayerClipRecord* added = BG_FindOrAddClipRecord(ps, ClipKey{999, 1});
  EXPECT_EQ(added, &ps->clipRecords[0]);
  EXPECT_EQ(added->key.weapon, 999u);
  EXPECT_EQ(added->key.alt, 1);
  EXPECT_EQ(added->clip[0], 10) << "the counts are kept";

  // Clearing sets the key's weapon to 0, which marks the record as free for the next unknown key.
  BG_ClearClipRecord(ps, rifle, false);
  EXPECT_EQ(ps->clipRecords[5].key.weapon, 0u);
  // A leftover value, put there so that the zeroing on reuse can be seen.
  ps->clipRecords[5].unsent[0] = 77;
  BG_AddClipAmmo(ps, ClipKey{555, 0}, 1, 4);
  EXPECT_EQ(ps->clipRecords[5].key.weapon, 555u) << "the freed record is reused";
  EXPECT_EQ(ps->clipRecords[5].clip[1], 4);
  EXPECT_EQ(ps->clipRecords[5].unsent[0], 0) << "and zeroed";
  BG_TakeClipAmmo(ps, ClipKey{555, 0}, 1, 3);
  EXPECT_EQ(ps->clipRecords[5].clip[1], 1);
}

// The loaded total is 12 + 7 = 19 whether or not the weapon is dual wielded. The overall total
// leaves out the second hand's 7 until the flag is set: 12 + 40 = 52, then 59.
TEST_F(WeaponPlayTest, TotalAmmoCountsTheSecondHandOnlyWhenDualWielded) {
  Equip(rifle, 12, 40);
  SetClip(rifle, 1, 7);
  EXPECT_EQ(BG_GetTotalAmmo(ps_.get(), rifle, false), 52);
  EXPECT_EQ(BG_GetPlayerTotalClipAmmo(ps_.get(), rifle, false), 19);
  // The getter returns a const record, but it is the player's own, so writing to it changes what
  // the next call counts.
  const_cast<PlayerWeaponRecord*>(BG_GetPlayerWeaponState(ps_.get(), rifle))->dualWield = 1;
  EXPECT_EQ(BG_GetTotalAmmo(ps_.get(), rifle, false), 59);
  EXPECT_FALSE(BG_WeaponClipEmpty(ps_.get(), 0));
  // The second hand still holds 7, so the clip of hand 0 is empty while not all clips are.
  SetClip(rifle, 0, 0);
  EXPECT_TRUE(BG_WeaponClipEmpty(ps_.get(), 0));
  EXPECT_FALSE(BG_WeaponClipAllEmpty(ps_.get()));
}

// ---- caps ----

TEST_F(WeaponPlayTest, MaxAmmoAndRoomBySharingAndCaps) {
  // Both draw on one stock, so their maxima add up to 75 + 40 = 115. The second Give sets that
  // stock to 30 again rather than adding to it, hence a room of 85.
  const uint32_t smgA = Add(WeaponBuilder("q7_smg_a_mp").Ammo("ammo_9mm", "a", true).Int(1600, 75));
  const uint32_t smgB = Add(WeaponBuilder("q7_smg_b_mp").Ammo("ammo_9mm", "b", true).Int(1600, 40));
  // The launchers use different ammunition but share one cap. The cap of 4 replaces their own
  // maximum of 9, and the 1 and 2 rounds held both count towards it.
  const uint32_t launcher =
      Add(WeaponBuilder("q7_gl_a_mp").Ammo("gl_a", "gl_a").SharedAmmoCap("cap_gl", 4).Int(1600, 9));
  const uint32_t launcher2 =
      Add(WeaponBuilder("q7_gl_b_mp").Ammo("gl_b", "gl_b").SharedAmmoCap("cap_gl", 4).Int(1600, 9));
  // Being clip-only, its maximum is the 5 and the 99 plays no part.
  const uint32_t knives =
      Add(WeaponBuilder("q7_knives_mp").Flag(WEAPON_KEY_CLIP_ONLY).Int(1608, 5).Int(1600, 99));
  Give(smgA, 0, 30);
  Give(smgB, 0, 30);
  Give(launcher, 0, 1);
  Give(launcher2, 0, 2);
  Give(knives, 2, 0);
  PlayerState* ps = ps_.get();
  struct Case {
    const char* name;
    int32_t got, expected;
  };
  // The results are computed as the table is built, so the perk set further down does not affect
  // them.
  const Case cases[] = {
      {"sharing weapons add their maxima", BG_GetMaxAmmo(ps, smgA, false, 0), 115},
      {"without the excluded one", BG_GetMaxAmmo(ps, smgA, false, smgB), 75},
      {"room under the shared maximum", BG_GetAmmoRoom(ps, smgA, false), 115 - 30},
      {"a capped weapon has the cap", BG_GetMaxAmmo(ps, launcher, false, 0), 4},
      {"the cap is shared by both", BG_GetAmmoRoom(ps, launcher, false), 4 - 1 - 2},
      {"ammunition towards the cap", BG_GetCapAmmo(ps, launcher2, false), 3},
      {"a clip-only weapon holds a clip", BG_GetMaxAmmo(ps, knives, false, 0), 5},
      {"room in the clip", BG_GetAmmoRoom(ps, knives, false), 3},
      {"a clip-only weapon's ammunition is its clip", BG_GetCapAmmo(ps, knives, false), 2},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
  // Perks are bits in 32-bit words: number 101 is bit 5 of word 3, which starts at 96.
  ps->perks[3] |= 1u << (101 - 96);  // stockpile: half as much again, each
  // Half of 75 is rounded down to 37, so the sum is 112 + 60 = 172.
  EXPECT_EQ(BG_GetMaxAmmo(ps, smgA, false, 0), 75 + 37 + 40 + 20);
}

TEST_F(WeaponPlayTest, ExtraLethalRaisesTheCapOfTheLethalItem) {
  const uint32_t lethal = Add(
      bg_test_weapons::CookableGrenade().String(0, "q7_lethal_mp").SharedAmmoCap("lethal", 2));
  Give(lethal, 1, 1);
  ps_->offHandPrimary = lethal;
  EXPECT_EQ(BG_GetAmmoRoom(ps_.get(), lethal, false), 2 - 1);
  ps_->perks[0] |= 1u << 22;  // extralethal, by its setting's default of 1
  EXPECT_EQ(BG_GetAmmoRoom(ps_.get(), lethal, false), 3 - 1);
  // The perk is still set; the cap falls back from 3 to 2 because the weapon is no longer the
  // player's primary off-hand item.
  ps_->offHandPrimary = 0;
  EXPECT_EQ(BG_GetAmmoRoom(ps_.get(), lethal, false), 2 - 1) << "only the lethal item";
}

TEST_F(WeaponPlayTest, ClipNeedsAmmoByStepsAndStock) {
  struct Case {
    int32_t clip, stock, step;
    bool fullSteps;
    bool needs;
  };
  const Case cases[] = {
      {5, 0, 1, false, false},  // nothing to load
      {8, 10, 1, false, false},  // full
      {5, 10, 1, false, true},
      {7, 10, 2, true, false},  // room for 1, steps of 2
      {6, 10, 2, true, true},
      {3, 10, 0, true, false},  // whole clips only: when empty
      {0, 10, 0, true, true},
  };
  for (const Case& c : cases) {
    NewRound();
    Equip(shotgun, c.clip, c.stock);
    // Step and flag are both written for each case, so none depends on the one before. With 6 of 8
    // loaded there is room for exactly one step of 2; with 7 there is not.
    Def(shotgun)->segmentedReloadAmmo = c.step;
    SetFlag(shotgun, WEAPON_KEY_RELOAD_FULL_STEPS, c.fullSteps);
    EXPECT_EQ(PM_Weapon_ClipNeedsAmmo(ps_.get(), 0), c.needs)
        << c.clip << "/8 stock " << c.stock << " step " << c.step << (c.fullSteps ? " full" : "");
  }
}

// ---- regeneration and clip-only weapons ----

TEST_F(WeaponPlayTest, RegenerationAddsOneStepEvery5Seconds) {
  Equip(rifle, 30, 5);
  Def(rifle)->ammoRegen = 2;
  Def(rifle)->maxAmmo = 8;
  PlayerState* ps = ps_.get();
  // 99 moves of 50 ms make 4950 ms, just short of the interval; the next one completes 5000 and
  // adds the step of 2.
  for (int i = 0; i < 99; ++i) PM_Weapon_RegenAmmo(ps, 50);
  EXPECT_EQ(Stock(rifle), 5);
  PM_Weapon_RegenAmmo(ps, 50);
  EXPECT_EQ(Stock(rifle), 7);
  // 12000 + 50 holds two intervals, but one call spends only one: 12050 - 5000 = 7050 remains. The
  // step would give 9 and is cut to the maximum of 8.
  ps->ammoRegenTime = 12000;  // a long time without moves
  PM_Weapon_RegenAmmo(ps, 50);
  EXPECT_EQ(Stock(rifle), 8) << "one step, up to the maximum";
  EXPECT_EQ(ps->ammoRegenTime, 7050);
  // Emptied first, since at the maximum a step would not show even if regeneration still ran.
  BG_SetPlayerAmmo(ps, BG_GetWeaponAmmoType(rifle, false), 0);
  ps->weapFlags |= WEAPFLAG_NO_AMMO_REGEN;
  PM_Weapon_RegenAmmo(ps, 5000);
  EXPECT_EQ(Stock(rifle), 0) << "switched off";

  const uint32_t knives =
      Add(WeaponBuilder("q7_knives_mp").Flag(WEAPON_KEY_CLIP_ONLY).Int(1608, 5).Int(3436, 3));
  Give(knives, 4, 0);
  // Clears the switch-off flag set above, or the knives would not regenerate either.
  ps->weapFlags = 0;
  ps->ammoRegenTime = 0;
  // One call covers the whole interval; 4 + 3 would be 7, but the clip holds 5.
  PM_Weapon_RegenAmmo(ps, 5000);
  EXPECT_EQ(Clip(knives), 5) << "a clip-only weapon fills its clip, to its size";
}

TEST_F(WeaponPlayTest, EmptyClipOnlyWeaponIsTakenAway) {
  struct Case {
    int32_t clip;
    bool detonatable;
    bool taken;
  };
  // Taken only when the clip is empty and the weapon cannot be detonated.
  const Case cases[] = {{0, false, true}, {1, false, false}, {0, true, false}};
  for (const Case& c : cases) {
    NewRound();
    const uint32_t knives = Add(WeaponBuilder("q7_knives_mp").Flag(WEAPON_KEY_CLIP_ONLY).Int(1608, 5));
    SetFlag(knives, WEAPON_KEY_DETONATE, c.detonatable);
    Equip(knives, c.clip, 0);
    PM_Weapon_DropEmptyClipOnly(ps_.get(), knives, false);
    EXPECT_EQ(!BG_PlayerHasWeapon(ps_.get(), knives), c.taken) << c.clip << c.detonatable;
    // Losing the weapon must also empty the player's hand, or he would go on holding one he no
    // longer has.
    EXPECT_EQ(ps_->weapon == 0, c.taken);
  }
}

// Takes both the flag and a lack of ammunition: empty without the flag stays selectable, and so
// does a flagged weapon with a single round in its clip.
TEST_F(WeaponPlayTest, UnselectableWhenEmpty) {
  Equip(rifle, 0, 0);
  EXPECT_FALSE(BG_IsWeaponEmptyAndUnselectable(ps_.get(), rifle));
  SetFlag(rifle, WEAPON_KEY_UNSELECTABLE_WHEN_EMPTY, true);
  EXPECT_TRUE(BG_IsWeaponEmptyAndUnselectable(ps_.get(), rifle));
  SetClip(rifle, 0, 1);
  EXPECT_FALSE(BG_IsWeaponEmptyAndUnselectable(ps_.get(), rifle));
}

}  // namespace
