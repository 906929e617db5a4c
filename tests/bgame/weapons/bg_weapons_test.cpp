/*
 * Checks the weapon table and what hangs on it: packed weapon values, registration by name, the
 * link pass that shares ammunition, attachment combinations, custom kits, the full-name cache and
 * the ammunition keys of a player. The table tests start from the fixture's state, where entry 0
 * is "none" and nothing else is in the table, so the first weapon added gets index 1. A weapon has
 * to be in the asset registry before the table can take it by name; Add does both steps, while
 * Keep with Register does only the first. Index 0 doubles as the answer for "not found" or
 * "refused" throughout.
 */
#include "bgame/weapons/bg_weapons.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_test_support.h"
#include "support/expect_error.h"

namespace {

using namespace bg_test_weapons;

// The rows pin the layout: index in bits 0 to 7, variant in bit 8, camo in bits 9 to 15, scope in
// bits 16 to 21, combination in bits 22 to 30. Bit 31 belongs to no field, so 0x80000000 reads as
// all zeros and 0x7FFFFFFF gives each field its maximum. In 0x105 the low byte is index 5 and the
// next bit is the variant.
TEST(BgWeaponValue, BitFields) {
  struct Case {
    WeaponValue value;
    uint32_t index, variant, camo, scope, combo;
    bool hasCombo;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0, false},
      {0x7FFFFFFF, 255, 1, 127, 63, 511, true},
      {0x80000000, 0, 0, 0, 0, 0, false},
      {0x00000105, 5, 1, 0, 0, 0, false},
      {5u << 9 | 12u << 16 | 3, 3, 0, 5, 12, 0, false},
      {1u << 22 | 7, 7, 0, 0, 0, 1, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BG_GetWeaponIndex(c.value), c.index) << std::hex << c.value;
    EXPECT_EQ(BG_GetWeaponVariantBit(c.value), c.variant) << std::hex << c.value;
    EXPECT_EQ(BG_GetWeaponCamo(c.value), c.camo) << std::hex << c.value;
    EXPECT_EQ(BG_GetWeaponScope(c.value), c.scope) << std::hex << c.value;
    EXPECT_EQ(BG_GetWeaponComboIndex(c.value), c.combo) << std::hex << c.value;
    EXPECT_EQ(BG_WeaponHasCombo(c.value), c.hasCombo) << std::hex << c.value;
  }
  // The arguments are index, camo, scope and combination, so this builds the value of the fifth
  // row above. Both calls leave the variant bit clear.
  EXPECT_EQ(BG_MakeWeaponValue(3, 5, 12, 0), 5u << 9 | 12u << 16 | 3);
  EXPECT_EQ(BG_MakeWeaponValue(7, 0, 0, 1), (1u << 22) | 7);
}

TEST(BgWeaponValue, NameHash) {
  // h = 5381, h = h * 33 ^ tolower(c) over the bytes and the terminator.
  EXPECT_EQ(BG_HashWeaponName(""), 5381u * 33);
  // 5381 * 33 is 177573; XOR with 'a' (97) gives 177604. The terminator's XOR with 0 changes
  // nothing, so the last step only multiplies by 33, to 5860932.
  EXPECT_EQ(BG_HashWeaponName("a"), ((5381u * 33) ^ 'a') * 33);
  EXPECT_EQ(BG_HashWeaponName("ACOG"), BG_HashWeaponName("acog"));
  // The combination and kit tests below need this pair to collide. If the hash changes, they need
  // a new pair, or they no longer reach the comparison of names.
  EXPECT_EQ(BG_HashWeaponName("ac_"), BG_HashWeaponName("alp"));  // a known collision
}

class BgWeapons : public WeaponTableTest {};

TEST_F(BgWeapons, NoneAndEmptyNamesAreTheEmptyWeapon) {
  // The fixture registers "defaultweapon_mp" too, but that is only an asset in the registry; the
  // table holds just "none".
  EXPECT_EQ(BG_GetNumWeapons(), 1u);
  // The cast gives the null the same type as the strings; a bare nullptr would keep the compiler
  // from deducing one element type for the list.
  for (const char* name : {"none", "NONE", "", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(BG_GetOrRegisterWeaponIndex(name, nullptr), 0u);
  }
  EXPECT_EQ(BG_GetNumWeapons(), 1u);
  EXPECT_STREQ(BG_GetWeaponDef(0)->internalName, "none");
  // A weapon no zone holds gets a default placeholder, which is not registered.
  EXPECT_EQ(BG_GetOrRegisterWeaponIndex("q7_missing_mp", nullptr), 0u);
  EXPECT_EQ(BG_GetNumWeapons(), 1u);
}

TEST_F(BgWeapons, RegisteringTwiceGivesTheSameIndex) {
  // A lambda without captures can change only a static or global counter. Being static, it
  // outlives one run of the test, so it is set to 0 again when the test is repeated.
  static int registered;
  registered = 0;
  // Registered as an asset only: Add would put it into the table without the callback this test
  // counts.
  Keep(AutomaticRifle()).Register();
  const uint32_t first = BG_GetOrRegisterWeaponIndex("q7_ar_mp", [](uint32_t) { ++registered; });
  EXPECT_EQ(first, 1u);
  // The name is found whatever its case, and the callback runs only for a new entry, so the
  // counter stays at 1.
  EXPECT_EQ(BG_GetOrRegisterWeaponIndex("Q7_AR_MP", [](uint32_t) { ++registered; }), first);
  EXPECT_EQ(registered, 1);
  EXPECT_EQ(BG_GetNumWeapons(), 2u);
  EXPECT_EQ(BG_FindWeaponIndexForName("q7_AR_mp"), first);
  // A failed search answers 0, the index of "none"; a caller cannot tell the two apart by the
  // result.
  EXPECT_EQ(BG_FindWeaponIndexForName("q7_burst_mp"), 0u);
  EXPECT_EQ(BG_FindWeaponIndexForName(nullptr), 0u);
}

TEST_F(BgWeapons, WellKnownWeaponsFillTheirSlotsOnce) {
  const uint32_t claymore = Add(WeaponBuilder("q7_claymore_mp"));
  const uint32_t frag = Add(WeaponBuilder("q7_fraggrenadeshort_mp"));
  Add(AutomaticRifle());
  const uint32_t c4 = Add(WeaponBuilder("Q7_C4_MP"));
  // The slots go by name, not by order of registration, and ignore case: claymore is 1, frag 2,
  // the rifle 3, and "Q7_C4_MP" 4.
  EXPECT_EQ(BG_GetFragGrenadeShortWeaponIndex(), frag);
  EXPECT_EQ(BG_GetC4WeaponIndex(), c4);
  EXPECT_EQ(BG_GetClaymoreWeaponIndex(), claymore);
  // A second definition of the same name does not take the slot.
  const uint32_t again = BG_SetupWeaponDef(Keep(WeaponBuilder("q7_c4_mp")).def(), nullptr, true);
  // BG_SetupWeaponDef takes a definition directly and does not look for an entry of the same name,
  // so the table now has two C4 entries and the slot must keep pointing at the first.
  EXPECT_NE(again, c4);
  EXPECT_EQ(BG_GetC4WeaponIndex(), c4);
  // Reloading the definitions for a new level empties the slots.
  BG_LoadWeaponDefs(true);
  EXPECT_EQ(BG_GetC4WeaponIndex(), 0u);
}

TEST_F(BgWeapons, TableHoldsEntryZeroAnd199Weapons) {
  // Each definition goes straight into the table, in order, so weapon "w1" gets index 1 and "w199"
  // gets 199, the last one. With entry 0 that makes 200 entries.
  for (int i = 1; i <= 199; ++i) {
    WeaponDef* def = Keep(WeaponBuilder(("w" + std::to_string(i)).c_str())).def();
    ASSERT_EQ(BG_SetupWeaponDef(def, nullptr, true), static_cast<uint32_t>(i));
  }
  EXPECT_EQ(BG_GetNumWeapons(), 200u);
  EXPECT_STREQ(BG_GetWeaponDef(199)->internalName, "w199");
  // The next one is refused by name of the limit instead of wrapping into the table.
  WeaponDef* extra = Keep(WeaponBuilder("w200")).def();
  Q7_EXPECT_COM_ERROR(BG_SetupWeaponDef(extra, nullptr, true), ERR_DROP, "MAX_WEAPONS");
  // The refused call must leave no trace: the count, the last entry and entry 0 are all as before.
  EXPECT_EQ(BG_GetNumWeapons(), 200u);
  EXPECT_STREQ(BG_GetWeaponDef(199)->internalName, "w199");
  EXPECT_STREQ(BG_GetWeaponDef(0)->internalName, "none");
}

TEST_F(BgWeapons, IndexesWithoutAnEntryReadAsNone) {
  Add(AutomaticRifle());
  // With one rifle the table holds indexes 0 and 1. 2 is the first without an entry, 199 the last
  // place in the table, 200 the first beyond it, 255 the most the index bits of a weapon value
  // hold, and 100000 does not fit those bits at all.
  for (uint32_t index : {2u, 150u, 199u, 200u, 255u, 100000u}) {
    EXPECT_STREQ(BG_GetWeaponDef(index)->internalName, "none") << index;
  }
  EXPECT_STREQ(BG_GetWeaponDefForMode(0xFF, true)->internalName, "none");
}

TEST_F(BgWeapons, AClearedTablesEntriesReadAsNoneUntilRegisteredAgain) {
  // The cleared entries' definitions belong to the last level's zone, which may be gone.
  Add(AutomaticRifle());
  Add(BurstRifle());
  BG_ClearWeaponTable();
  // Both places held rifles a moment ago. Reading them as "none" shows that the lookup does not
  // hand out what an earlier registration left there.
  for (uint32_t index : {1u, 2u}) EXPECT_STREQ(BG_GetWeaponDef(index)->internalName, "none") << index;
  EXPECT_STREQ(BG_GetWeaponDefForMode(1, false)->internalName, "none");
  Add(BurstRifle());
  // Numbering starts again at 1, so the burst rifle moves from index 2 to 1, and its former place
  // has to read as "none".
  EXPECT_STREQ(BG_GetWeaponDef(1)->internalName, "q7_burst_mp");
  EXPECT_STREQ(BG_GetWeaponDef(2)->internalName, "none");
}

TEST_F(BgWeapons, FindCacheDoesNotOutliveTheTable) {
  Add(AutomaticRifle());
  EXPECT_EQ(BG_FindWeaponIndexForName("q7_ar_mp"), 1u);
  BG_ClearWeaponTable();
  // The search before the clearing succeeded, so a remembered answer of 1 would surface here.
  EXPECT_EQ(BG_FindWeaponIndexForName("q7_ar_mp"), 0u);
  Add(BurstRifle());
  // Index 1 is in use again, now by the burst rifle. A remembered answer would look valid and name
  // the wrong weapon.
  EXPECT_EQ(BG_FindWeaponIndexForName("q7_ar_mp"), 0u);
  EXPECT_EQ(BG_FindWeaponIndexForName("q7_burst_mp"), 1u);
}

TEST_F(BgWeapons, LinkSharesAmmunitionAndClipsByName) {
  const uint32_t a = Add(AutomaticRifle().Ammo("ammo_556", "mag_556", true));
  const uint32_t b = Add(BurstRifle().Ammo("ammo_556", "mag_556", true));
  // Same names, but this one does not share: it keeps its own indexes.
  const uint32_t c =
      Add(WeaponBuilder("q7_lone_mp").Ammo("ammo_556", "mag_556").AltWeapon("q7_ar_mp"));
  // Clip names compare byte for byte.
  const uint32_t d =
      Add(WeaponBuilder("q7_d_mp").Ammo("ammo_556", "MAG_556", true).AltWeapon("q7_ar_mp"));
  // No alternate weapon and no flag: the loaded clip index stays.
  const uint32_t e = Add(WeaponBuilder("q7_e_mp").Ammo("ammo_9mm", "mag_9mm").Int(1592, 77));
  // Runs once all five weapons are in the table, because sharing looks for an earlier weapon with
  // the same name and takes its index.
  BG_LinkAllWeapons();
  struct Case {
    uint32_t index, ammo, clip;
  };
  // The first sharer has no one to share with and no alternate weapon: it keeps its loaded
  // clip index (0) too.
  const Case cases[] = {{a, a, 0}, {b, a, a}, {c, c, c}, {d, a, d}, {e, e, 77}};
  // With a to e at indexes 1 to 5: b finds both of a's names and gets 1 and 1. The lone weapon
  // does not share and gets 3 and 3. The fourth shares the ammunition (1), but its clip name
  // differs in case, so the clip is its own (4). The last gets ammunition 5 and keeps the loaded
  // 77.
  for (const Case& k : cases) {
    const WeaponDef* def = BG_GetWeaponDef(k.index);
    EXPECT_EQ(def->ammoKey.weapon, k.ammo) << def->internalName;
    EXPECT_EQ(def->ammoKey.alt, 0);
    EXPECT_EQ(def->ammoKey.second, 0);
    EXPECT_EQ(def->clipKey.weapon, k.clip) << def->internalName;
    EXPECT_EQ(def->clipKey.alt, 0);
  }
}

TEST_F(BgWeapons, FinishedZoneBatchRelinksTheWeapons) {
  const uint32_t a = Add(AutomaticRifle().Ammo("ammo_556", "mag_556", true));
  const uint32_t b = Add(BurstRifle().Ammo("ammo_762", "mag_762", true));
  // Registration alone already sets the key: the ammunition names differ, so the second rifle has
  // its own index.
  EXPECT_EQ(BG_GetWeaponDef(b)->ammoKey.weapon, b);
  // A zone brought a new version of the second record, now sharing the first one's ammunition.
  BG_GetWeaponDef(b)->ammoName = BG_GetWeaponDef(a)->ammoName;
  g_dbLoad.batchFinished = 0;
  // The test does not call BG_LinkAllWeapons itself; finishing the batch has to do it, which moves
  // the second rifle's key from 2 to 1.
  DB_FinishLoadedZones(false);
  EXPECT_EQ(BG_GetWeaponDef(b)->ammoKey.weapon, a);
}

TEST_F(BgWeapons, SharedAmmoCapsMustAgree) {
  const uint32_t a = Add(AutomaticRifle().SharedAmmoCap("rifle_cap", 300));
  const uint32_t b = Add(BurstRifle().SharedAmmoCap("RIFLE_CAP", 300));
  const uint32_t c = Add(SegmentedShotgun());
  // The cap index is that of the first weapon to use the cap's name, itself included, with case
  // ignored: both rifles get 1. A weapon without a shared cap has -1, since 0 would be a table
  // index.
  EXPECT_EQ(BG_GetWeaponDef(a)->sharedAmmoCapIndex, static_cast<int32_t>(a));
  EXPECT_EQ(BG_GetWeaponDef(b)->sharedAmmoCapIndex, static_cast<int32_t>(a));
  EXPECT_EQ(BG_GetWeaponDef(c)->sharedAmmoCapIndex, -1);
  // Only registered as an asset, so that the mismatch is raised inside the macro below and not by
  // an Add before it.
  Keep(BoltActionSniper().SharedAmmoCap("rifle_cap", 120)).Register();
  Q7_EXPECT_COM_ERROR(
      BG_GetOrRegisterWeaponIndex("q7_bolt_mp", nullptr), ERR_DROP,
      "Shared ammo cap mismatch for \"rifle_cap\" shared ammo cap: 'q7_bolt_mp\" set it to 120, "
      "but \"q7_ar_mp\" already set it to 300.\n");
}

TEST_F(BgWeapons, AlternateWeaponIsRegisteredWithItsWeapon) {
  // The launcher is left out of the table on purpose: adding the rifle has to bring it in. Its
  // index is then looked up by name, so the test does not depend on which of the two is entered
  // first.
  Keep(WeaponBuilder("q7_gl_mp").Int(1340, WEAPTYPE_PROJECTILE)).Register();
  const uint32_t rifle = Add(AutomaticRifle().AltWeapon("q7_gl_mp"));
  const uint32_t gl = BG_FindWeaponIndexForName("q7_gl_mp");
  ASSERT_NE(gl, 0u);
  EXPECT_EQ(BG_GetWeaponDef(rifle)->altWeapon, gl);
  EXPECT_EQ(BG_GetWeaponDefForMode(rifle, true), BG_GetWeaponDef(gl));
  EXPECT_EQ(BG_GetWeaponDefForMode(rifle, false), BG_GetWeaponDef(rifle));
  EXPECT_EQ(BG_GetAltWeapon(rifle), gl);
  // The link pass resolves it again after the zones changed.
  BG_LinkAllWeapons();
  EXPECT_EQ(BG_GetWeaponDef(rifle)->altWeapon, gl);

  // An alternate weapon that cannot be found stops the registration with an error; the weapon is
  // not quietly linked to "none".
  Keep(BurstRifle().AltWeapon("q7_nowhere_mp")).Register();
  Q7_EXPECT_COM_ERROR(BG_GetOrRegisterWeaponIndex("q7_burst_mp", nullptr), ERR_DROP,
                      "could not find altWeapon 'q7_nowhere_mp' for weapon 'q7_burst_mp'");
}

// ---- combinations ----

TEST_F(BgWeapons, UnderBarrelAttachmentsSortLast) {
  struct Case {
    std::vector<std::pair<const char*, uint32_t>> attachments;  // name, type
    std::vector<const char*> order;
  };
  // Attachments are ordered by type, with type 1 moved to the end, then by name without regard to
  // case. In the second row the types 3, 1, 2, 0 come out as 0, 2, 3, 1. In the third all types
  // are equal, and comparing bytes would have put "Silencer" first, as capitals come before small
  // letters.
  const Case cases[] = {
      {{{"gl", 1}, {"acog", 2}, {"silencer", 0}}, {"silencer", "acog", "gl"}},
      {{{"grip", 3}, {"shotgun", 1}, {"reflex", 2}, {"fmj", 0}},
       {"fmj", "reflex", "grip", "shotgun"}},
      {{{"Silencer", 0}, {"akimbo", 0}, {"barrel", 0}}, {"akimbo", "barrel", "Silencer"}},
      {{{"gl", 1}}, {"gl"}},
  };
  for (const Case& c : cases) {
    std::vector<const AttachmentDef*> list;
    for (const auto& [name, type] : c.attachments)
      list.push_back(Keep(AttachmentBuilder(name, type)).def());
    const uint32_t combo = BG_AddAttachmentCombo("x", static_cast<int>(list.size()), list.data());
    ASSERT_NE(combo, 0u);
    const AttachmentDef* out[MAX_ATTACHMENTS_PER_COMBO];
    // A value with only the combination bits set is enough here: the list depends on the
    // combination, not on the weapon index.
    ASSERT_EQ(BG_GetWeaponAttachments(combo << 22, out), static_cast<int>(c.order.size()));
    for (size_t i = 0; i < c.order.size(); ++i) EXPECT_STREQ(out[i]->name, c.order[i]);
  }
}

TEST_F(BgWeapons, TableOfCombinationsFillsAt512) {
  const AttachmentDef* acog = Keep(AttachmentBuilder("acog", 2)).def();
  // Entry 0 is the empty combination, so 511 can be added. The highest index, 511, is also the
  // most that the nine combination bits of a weapon value can hold.
  for (uint32_t i = 1; i < MAX_ATTACHMENT_COMBOS; ++i) {
    ASSERT_EQ(BG_AddAttachmentCombo(("c" + std::to_string(i)).c_str(), 1, &acog), i);
  }
  EXPECT_EQ(BG_GetNumAttachmentCombos(), 512u);
  // A full table answers 0, the empty combination, and raises no error, unlike the weapon table. A
  // caller that puts the result into a weapon value gets a weapon without attachments.
  EXPECT_EQ(BG_AddAttachmentCombo("one more", 1, &acog), 0u);
  EXPECT_EQ(BG_GetNumAttachmentCombos(), 512u);
  EXPECT_EQ(BG_FindAttachmentComboByName("c511"), 511u);
  EXPECT_EQ(BG_FindAttachmentComboByName("c7"), 7u);
  EXPECT_EQ(BG_FindAttachmentComboByName("one more"), 0u);
}

TEST_F(BgWeapons, CombinationPastTheCountReadsEntryZero) {
  const AttachmentDef* acog = Keep(AttachmentBuilder("acog", 2)).def();
  ASSERT_EQ(BG_AddAttachmentCombo("acog", 1, &acog), 1u);
  const AttachmentDef* out[MAX_ATTACHMENTS_PER_COMBO];
  EXPECT_EQ(BG_GetWeaponAttachments(1u << 22, out), 1);
  // The table holds entries 0 and 1: 2 is the first past the count and 511 the last a weapon value
  // can express.
  for (uint32_t combo : {2u, 300u, 511u}) {
    EXPECT_EQ(BG_GetWeaponAttachments(combo << 22, out), 0) << combo;
    EXPECT_EQ(BG_GetWeaponAttachmentOfType(combo << 22, 2), nullptr) << combo;
  }
  // Entry 0 and an entry past the count compare as the same empty combination.
  EXPECT_TRUE(BG_SameAttachmentCombo(0, 300u << 22));
  EXPECT_FALSE(BG_SameAttachmentCombo(0, 1u << 22));
}

TEST_F(BgWeapons, CollidingCombinationNamesStayApart) {
  const AttachmentDef* first = Keep(AttachmentBuilder("ac_", 0)).def();
  const AttachmentDef* second = Keep(AttachmentBuilder("alp", 0)).def();
  const uint32_t a = BG_AddAttachmentCombo("ac_", 1, &first);
  // While the hashes are distinct a hash match is taken at once.
  EXPECT_EQ(BG_FindAttachmentComboByName("ac_"), a);
  // "alp" has not been added yet, but its hash equals that of "ac_", so the search answers with
  // that entry. A result other than 0 is therefore no proof that the name exists.
  EXPECT_EQ(BG_FindAttachmentComboByName("alp"), a);
  // Adding must not take the hash match for a duplicate. From here on the table has two equal
  // hashes, and the searches have to compare names.
  const uint32_t b = BG_AddAttachmentCombo("alp", 1, &second);
  EXPECT_EQ(BG_FindAttachmentComboByName("alp"), b);
  EXPECT_EQ(BG_FindAttachmentComboByName("ac_"), a);
  EXPECT_EQ(BG_FindAttachmentComboByName("alp"), b);
}

TEST_F(BgWeapons, SameCombinationComparesRecords) {
  const AttachmentDef* acog = Keep(AttachmentBuilder("acog", 2)).def();
  const AttachmentDef* fmj = Keep(AttachmentBuilder("fmj", 0)).def();
  const AttachmentDef* pair[2] = {acog, fmj};
  const uint32_t one = BG_AddAttachmentCombo("acog fmj", 2, pair);
  const uint32_t two = BG_AddAttachmentCombo("fmj acog", 2, pair);
  const uint32_t single = BG_AddAttachmentCombo("acog", 1, &acog);
  // The low bits differ (weapon index 0 and 5), but only the combination bits are compared. The
  // next line compares two entries with different names and indexes that list the same
  // attachments.
  EXPECT_TRUE(BG_SameAttachmentCombo(one << 22, one << 22 | 5));
  EXPECT_TRUE(BG_SameAttachmentCombo(one << 22, two << 22));
  EXPECT_FALSE(BG_SameAttachmentCombo(one << 22, single << 22));
}

TEST_F(BgWeapons, KitKeysThatCollideCompareNames) {
  EXPECT_EQ(BG_FindCustomWeaponKit("ac_", "stock"), 0u);
  // The kit names "ac_" and "alp" have the same hash; with the same second name their keys are
  // equal as well, and only the names tell the two kits apart.
  const uint32_t a = BG_AddCustomWeaponKit("ac_", "stock");
  EXPECT_EQ(BG_FindCustomWeaponKit("AC_", "STOCK"), a);
  const uint32_t b = BG_AddCustomWeaponKit("alp", "stock");
  EXPECT_NE(a, b);
  EXPECT_EQ(BG_FindCustomWeaponKit("alp", "stock"), b);
  EXPECT_EQ(BG_FindCustomWeaponKit("ac_", "stock"), a);
  // Long names are cut to the record.
  const uint32_t c = BG_AddCustomWeaponKit("k234567890123456789012345678901234567890", "f");
  // The name passed has 40 characters; 31 of them are kept.
  EXPECT_EQ(std::strlen(BG_GetCustomWeaponKit(c)->kitName), 31u);
}

// ---- the full-name cache ----

TEST_F(BgWeapons, NameCacheRing) {
  const uint32_t rifle = Add(AutomaticRifle());
  WeaponValue value = 0;
  EXPECT_FALSE(BG_LookupWeaponNameCache("q7_ar_mp+acog", &value));
  BG_StoreWeaponNameCache("q7_ar_mp", rifle);
  ASSERT_TRUE(BG_LookupWeaponNameCache("Q7_AR_MP", &value));
  EXPECT_EQ(value, rifle);
  // A value whose weapon or combination is no longer in the tables is not handed out.
  BG_StoreWeaponNameCache("stale_weapon", 5);
  // Lookups check the stored value against the tables: index 5 has no entry while the table holds
  // only 0 and 1. The next record fails in the same way, as no combination 3 exists.
  EXPECT_FALSE(BG_LookupWeaponNameCache("stale_weapon", &value));
  BG_StoreWeaponNameCache("stale_combo", rifle | 3u << 22);
  EXPECT_FALSE(BG_LookupWeaponNameCache("stale_combo", &value));
  // The same name with a new value is stored again and found first.
  BG_StoreWeaponNameCache("q7_ar_mp", rifle | 1u << 9);
  ASSERT_TRUE(BG_LookupWeaponNameCache("q7_ar_mp", &value));
  EXPECT_EQ(value, rifle | 1u << 9);
  // 64 further names push the oldest records out of the ring.
  for (int i = 0; i < WEAPON_NAME_CACHE_SIZE; ++i) {
    BG_StoreWeaponNameCache(("name" + std::to_string(i)).c_str(), rifle);
  }
  EXPECT_FALSE(BG_LookupWeaponNameCache("q7_ar_mp", &value));
  // "name0" is now the oldest record still held; one more store would push it out.
  EXPECT_TRUE(BG_LookupWeaponNameCache("name0", &value));
  BG_LoadWeaponDefs(true);
  // "name63" was the newest record, so its loss comes from the reload and not from the ring's
  // turning.
  EXPECT_FALSE(BG_LookupWeaponNameCache("name63", &value));
}

// ---- player-state slots and ammunition keys ----

TEST_F(BgWeapons, PlayerSlotsAndAmmunition) {
  const uint32_t rifle = Add(AutomaticRifle());
  const uint32_t shotgun = Add(SegmentedShotgun());
  const AttachmentDef* gl =
      Keep(
          AttachmentBuilder("gl", 1).WeaponClass(WEAPCLASS_GRENADE).WeaponType(WEAPTYPE_PROJECTILE))
          .def();
  const uint32_t combo = BG_AddAttachmentCombo("gl", 1, &gl);
  const WeaponValue rifleGl = rifle | combo << 22;

  auto ps = std::make_unique<PlayerState>();
  std::memset(ps.get(), 0, sizeof(PlayerState));
  // The places are scattered on purpose: weapon in 4, clips in 2 and 5, stock in 7 and 8. Clip and
  // stock records are found by key, while weaponRecords runs parallel to weapons and shares its
  // index.
  ps->weapons[4] = rifleGl;
  ps->weaponRecords[4].dualWield = 1;
  // Without a stored clip index the clip key is the whole value; the stock key is the index.
  ps->clipRecords[2] = {{rifleGl, 0}, {27, 3}, {0, 0}};
  ps->clipRecords[5] = {{rifleGl, 1}, {1, 0}, {0, 0}};
  // The stock key holds the bare weapon index, so the combination does not split the stock. The
  // under-barrel stock in the next record differs only in the last member of its key.
  ps->ammoRecords[7] = {{rifle, 0, 0}, 120};
  ps->ammoRecords[8] = {{rifle, 0, 1}, 4};

  // The under-barrel mode has its own byte in both keys.
  EXPECT_EQ(BG_PlayerClipAmmo(ps.get(), rifleGl, false, 0), 27);
  // The last argument picks one of the two clip counts in the same record, 27 or 3.
  EXPECT_EQ(BG_PlayerClipAmmo(ps.get(), rifleGl, false, 1), 3);
  EXPECT_EQ(BG_PlayerClipAmmo(ps.get(), rifleGl, true, 0), 1);
  EXPECT_EQ(BG_PlayerStockAmmo(ps.get(), rifleGl, false), 120);
  EXPECT_EQ(BG_PlayerStockAmmo(ps.get(), rifleGl, true), 4);
  EXPECT_EQ(BG_PlayerWeaponDualWield(ps.get(), rifleGl), 1);
  EXPECT_TRUE(BG_PlayerHasWeapon(ps.get(), rifleGl));
  // ps->weapon is still 0 here, so the answer has to come from the weapons the player carries, not
  // from the one in hand.
  EXPECT_TRUE(BG_HasUnderbarrelWeapon(ps.get()));

  // A weapon outside the 15 slots has no record, clip 0 and stock 0.
  EXPECT_FALSE(BG_PlayerHasWeapon(ps.get(), shotgun));
  EXPECT_EQ(BG_GetPlayerWeaponState(ps.get(), shotgun), nullptr);
  EXPECT_EQ(BG_PlayerClipAmmo(ps.get(), shotgun, false, 0), 0);
  EXPECT_EQ(BG_PlayerStockAmmo(ps.get(), shotgun, false), 0);
  EXPECT_EQ(BG_PlayerWeaponDualWield(ps.get(), shotgun), 0);
  // The empty weapon never matches an empty slot, except for the client game's form.
  EXPECT_FALSE(BG_PlayerHasWeapon(ps.get(), 0));
  // The first four slots are empty and hold 0, so a search for weapon 0 matches the first one.
  // This form returns that record, where the check above says the player has no such weapon.
  EXPECT_EQ(BG_GetPlayerWeaponStateAnyIndex(ps.get(), 0), &ps->weaponRecords[0]);

  ps->weapFlags = WEAPFLAG_ALT_MODE;
  EXPECT_TRUE(BG_PlayerInAltMode(ps.get()));
  ps->weapon = rifle;
  ps->offHandWeapon = shotgun;
  // The alternate mode is on, but the active weapon is still the value in hand; the mode does not
  // swap in the alternate weapon's index.
  EXPECT_EQ(BG_GetPlayerActiveWeapon(ps.get()), rifle);
  ps->weapFlags |= WEAPFLAG_OFFHAND_ACTIVE;
  EXPECT_EQ(BG_GetPlayerActiveWeapon(ps.get()), shotgun);
}

TEST_F(BgWeapons, AmmunitionKeysOfAlternateModes) {
  // Registered only as an asset; adding the rifle enters it into the table, and its index is
  // looked up afterwards.
  Keep(WeaponBuilder("q7_gl_mp").Ammo("ammo_40mm", "clip_40mm")).Register();
  const uint32_t rifle = Add(AutomaticRifle().AltWeapon("q7_gl_mp"));
  const uint32_t gl = BG_FindWeaponIndexForName("q7_gl_mp");
  const uint32_t plain = Add(BurstRifle());
  const AttachmentDef* shared =
      Keep(AttachmentBuilder("masterkey", 1).WeaponClass(WEAPCLASS_SPREAD).KeepsOthersInAltMode())
          .def();
  const uint32_t combo = BG_AddAttachmentCombo("masterkey", 1, &shared);
  struct Case {
    WeaponValue weapon;
    bool alt;
    AmmoKey ammo;
    ClipKey clip;
  };
  // The two keys differ in what they keep of the value: with the burst rifle at index 3 and
  // combination 1, the stock key holds 3, while the clip key holds the whole value, 0x400003. The
  // last row has no alternate weapon and no attachment, so asking for the alternate mode gives the
  // primary keys.
  const Case cases[] = {
      {rifle, false, {rifle, 0, 0}, {rifle, 0}},
      // The alternate weapon's stored stock key; it stores no clip index, so the clip key is
      // the weapon's, marked as the alternate one.
      {rifle, true, {gl, 0, 0}, {rifle, 1}},
      // An attachment that shares the primary's ammunition changes neither key.
      {plain | combo << 22, true, {plain, 0, 0}, {plain | combo << 22, 0}},
      {plain, true, {plain, 0, 0}, {plain, 0}},
  };
  for (const Case& c : cases) {
    const AmmoKey ammo = BG_GetWeaponAmmoType(c.weapon, c.alt);
    const ClipKey clip = BG_GetWeaponClipType(c.weapon, c.alt);
    EXPECT_EQ(ammo.weapon, c.ammo.weapon) << std::hex << c.weapon << " " << c.alt;
    EXPECT_EQ(ammo.alt, c.ammo.alt);
    EXPECT_EQ(ammo.second, c.ammo.second) << std::hex << c.weapon << " " << c.alt;
    EXPECT_EQ(clip.weapon, c.clip.weapon) << std::hex << c.weapon << " " << c.alt;
    EXPECT_EQ(clip.alt, c.clip.alt) << std::hex << c.weapon << " " << c.alt;
  }
}

}  // namespace
