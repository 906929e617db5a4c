/*
 * Builds small weapons in memory, asks the rule functions about them and compares the answers with
 * numbers worked out by hand. The fixture sets up the weapon table before the settings and takes
 * them down in the opposite order. Within a test, perks, settings, records and attachment
 * combinations change between calls, so a later expectation often rests on the lines above it. The
 * penetration table and the animation types come from text registered in the test asset database;
 * the penetration table is loaded once per process, so its tests reset it before and after use.
 */
#include "bgame/weapons/bg_weapon_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "bgame/bg_dvars.h"
#include "bgame/bg_penetration.h"
#include "bgame/bg_perks.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_playeranimtypes.h"
#include "bgame/bg_settings.h"
#include "bgame/bg_view_model.h"
#include "bgame/weapons/bg_weapon_test_support.h"
#include "core/config/dvar.h"
#include "core/config/game_messages.h"
#include "core/memory/hunk.h"
#include "fx/fx_types.h"
#include "support/expect_error.h"

namespace {

using namespace bg_test_weapons;

// An effect with no elements: the weapon's references to it are walked as whole effect records.
struct TestEffect {
  // The zeroed tail brings the struct up to the size of EffectDef, so reading a whole effect
  // record through a cast pointer stays inside the object and finds zeros after the name.
  const char* name;
  uint8_t rest[sizeof(EffectDef) - sizeof(const char*)]{};
};

// The memset also clears the padding bytes, which value-initialisation need not do. A zeroed state
// has no weapons, no perks and free ammunition records, and the tests below build on that.
std::unique_ptr<PlayerState> NewPlayerState() {
  auto ps = std::make_unique<PlayerState>();
  std::memset(ps.get(), 0, sizeof(PlayerState));
  return ps;
}

// Each test starts from freshly registered settings: SetUp shuts the dvars down before
// initialising them, so nothing set earlier is left, and TearDown drops whatever the test changed.
// The base class runs first in SetUp and last in TearDown, so the weapon table exists for as long
// as the settings do.
class BgWeaponRules : public WeaponTableTest {
 protected:
  void SetUp() override {
    WeaponTableTest::SetUp();
    Dvar_Shutdown();
    Dvar_Init();
    BG_RegisterSharedSettings();
  }
  void TearDown() override {
    Dvar_Shutdown();
    WeaponTableTest::TearDown();
  }
  // The weapon with a combination of these attachments.
  WeaponValue With(uint32_t index, std::vector<const AttachmentDef*> list) {
    // The counter is raised before use, giving the names combo1, combo2 and so on, so two calls in
    // one test never register the same combo name.
    const uint32_t combo = BG_AddAttachmentCombo(("combo" + std::to_string(++combos_)).c_str(),
                                                 static_cast<int>(list.size()), list.data());
    // A weapon value packs two numbers: the table index below bit 22 and the combo number from bit
    // 22 up. Index 3 with combo 1 gives 3 + 4194304 = 4194307. The shift binds tighter than the
    // or, so no brackets are needed, but the index must stay below 2^22 or it would run into the
    // combo.
    return index | combo << 22;
  }
  // The two overloads let a test pass either a named builder or a temporary one. Both return the
  // definition of the builder that Keep hands back, not of the argument itself.
  const AttachmentDef* Attachment(AttachmentBuilder& builder) { return Keep(builder).def(); }
  const AttachmentDef* Attachment(AttachmentBuilder&& builder) { return Keep(builder).def(); }
  int combos_ = 0;
};

}  // namespace

// The perk's bonus depends on the weapon class. With the default settings the rifle goes from 30
// to 40 and the sniper from 5 to 15, ten rounds each; the shotgun goes from 8 to 13 and the pistol
// from 12 to 17, five each. The launcher gains nothing, and neither does a rifle whose clip is one
// round.
TEST_F(BgWeaponRules, ClipSizesWithPerksAndSettings) {
  const uint32_t rifle = Add(AutomaticRifle());                                  // 30
  const uint32_t sniper = Add(BoltActionSniper());                               // 5
  const uint32_t shotgun = Add(SegmentedShotgun());                              // 8
  const uint32_t pistol = Add(WeaponBuilder("q7_pistol_mp").Int(1344, WEAPCLASS_PISTOL).Int(1608, 12));
  const uint32_t launcher = Add(WeaponBuilder("q7_rpg_mp").Int(1344, WEAPCLASS_ROCKETLAUNCHER).Int(1608, 2));
  const uint32_t single = Add(WeaponBuilder("q7_single_mp").Int(1344, WEAPCLASS_RIFLE).Int(1608, 1));
  auto plain = NewPlayerState();
  auto mags = NewPlayerState();
  BG_SetPerk(mags->perks, PERK_EXTENDEDMAGS);

  // The last row repeats the first one after the perk rows, so a bonus carried over from an
  // earlier call would show up as a wrong 30.
  const struct {
    uint32_t weapon;
    const PlayerState* ps;
    int32_t expected;
  } cases[] = {
      {rifle, nullptr, 30}, {rifle, plain.get(), 30}, {rifle, mags.get(), 40},  {sniper, mags.get(), 15},
      {shotgun, mags.get(), 13}, {pistol, mags.get(), 17}, {launcher, mags.get(), 2}, {single, mags.get(), 1},
      {rifle, nullptr, 30},
  };
  for (const auto& c : cases) EXPECT_EQ(BG_GetClipSize(c.ps, c.weapon, false), c.expected) << c.weapon;

  // The rifle and the sniper class share one setting.
  Dvar_SetInt(Dvar_FindByHash(PERK_DVAR_EXTENDED_MAGS_RIFLE), 3);
  // Both weapons follow the one changed setting: 5 + 3 = 8 and 30 + 3 = 33.
  EXPECT_EQ(BG_GetClipSize(mags.get(), sniper, false), 8);
  EXPECT_EQ(BG_GetClipSize(mags.get(), rifle, false), 33);

  // Doubling replaces the perk's rounds; a clip of one stays one.
  Dvar_SetBool(const_cast<Dvar*>(BG_RegisterExtendedMovementDvar()), true);
  // The perk is still set with its 3 rounds, yet the result is 30 x 2 = 60 and not 63 or 66.
  EXPECT_EQ(BG_GetClipSize(mags.get(), rifle, false), 60);
  // Doubling is a setting and not a perk, so it reaches a call without a player too: 8 x 2 = 16.
  EXPECT_EQ(BG_GetClipSize(nullptr, shotgun, false), 16);
  EXPECT_EQ(BG_GetClipSize(mags.get(), single, false), 1);
}

// The two grenades are built alike apart from the name, and the player carries one in each offhand
// slot. The lethal perk raises only the item in the primary slot, the tactical perk only the one
// in the secondary slot.
TEST_F(BgWeaponRules, OffhandClipsGainTheirExtraItems) {
  const uint32_t frag = Add(CookableGrenade());
  const uint32_t flash = Add(CookableGrenade().Pointer(0, "q7_flash_mp"));
  auto ps = NewPlayerState();
  ps->offHandPrimary = frag;
  ps->offHandSecondary = flash;
  EXPECT_EQ(BG_GetClipSize(ps.get(), frag, false), 1);
  EXPECT_EQ(BG_GetClipSize(ps.get(), flash, false), 1);
  BG_SetPerk(ps->perks, PERK_EXTRALETHAL);
  EXPECT_EQ(BG_GetClipSize(ps.get(), frag, false), 2);
  EXPECT_EQ(BG_GetClipSize(ps.get(), flash, false), 1);
  BG_SetPerk(ps->perks, PERK_EXTRATACTICAL);
  // The setting is the number of items added, not the total: one flash grenade plus 2 gives 3.
  Dvar_SetInt(Dvar_FindByHash(PERK_DVAR_EXTRA_TACTICAL), 2);
  EXPECT_EQ(BG_GetClipSize(ps.get(), flash, false), 3);
  // Without a player there are no slots and no perks to look at, so the weapon's own clip of 1
  // comes back.
  EXPECT_EQ(BG_GetClipSize(nullptr, frag, false), 1);
}

// The rifle's ordinary fire time is 100 ms. With interpolation on, the time climbs from 60 ms to
// 100 ms over four shots, 10 ms a shot: shot 2 takes 60 + 40 x 2 / 4 = 80. With it off, shots 0 to
// 3 take 60 ms and shot 4 jumps to 100. The fast weapon has times of 30 and 40 ms, but 50 is
// returned, the lower limit. Akimbo swaps in its own pair, 120 ms and a delay of 15.
TEST_F(BgWeaponRules, FireTimeChangesOverTheFirstShots) {
  const uint32_t ramp = Add(AutomaticRifle().Pointer(0, "q7_ramp_mp").Float(3424, 0.06f).Int(3428, 4).Int(3432, 1));
  const uint32_t fast = Add(AutomaticRifle().Pointer(0, "q7_fast_mp").Int(1656, 40).Float(3424, 0.03f).Int(3428, 4).Int(3432, 1));
  const uint32_t burst = Add(AutomaticRifle().Pointer(0, "q7_burst0_mp").Float(3424, 0.06f).Int(3428, 4).Int(3432, 0));
  const uint32_t twin = Add(AutomaticRifle().Pointer(0, "q7_twin_mp").Int(1940, 15).Int(1956, 120).Int(1640, 7));
  const struct {
    uint32_t weapon;
    bool akimbo;
    int32_t shots, time, delay;
  } cases[] = {
      {ramp, false, 0, 60, 0},  {ramp, false, 1, 70, 0},  {ramp, false, 2, 80, 0},  {ramp, false, 3, 90, 0},
      {ramp, false, 4, 100, 0}, {ramp, false, 9, 100, 0}, {fast, false, 0, 50, 0},  {fast, false, 4, 50, 0},
      {burst, false, 3, 60, 0}, {burst, false, 4, 100, 0}, {twin, true, 0, 120, 15}, {twin, false, 0, 100, 7},
  };
  for (const auto& c : cases) {
    // Neither output is expected to be -1, so a call that leaves one unwritten fails the
    // comparison.
    int32_t time = -1, delay = -1;
    BG_GetWeaponFireTiming(c.weapon, false, c.akimbo, c.shots, &time, &delay);
    EXPECT_EQ(time, c.time) << c.weapon << " shot " << c.shots;
    EXPECT_EQ(delay, c.delay) << c.weapon << " shot " << c.shots;
  }
  // Whole sequences: the per-shot times added up.
  EXPECT_EQ(BG_GetWeaponFireSequenceTime(ramp, false, false, 3), 60 + 70 + 80);
  EXPECT_EQ(BG_GetWeaponFireSequenceTime(ramp, false, false, 6), 60 + 70 + 80 + 90 + 100 + 100);
  EXPECT_EQ(BG_GetWeaponFireSequenceTime(burst, false, false, 6), 4 * 60 + 2 * 100);
  EXPECT_EQ(BG_GetWeaponFireSequenceTime(burst, false, false, 2), 2 * 60);
  // Three shots of 120 ms make 360: the akimbo delay of 15 is not part of the sequence time, just
  // as the delay of 7 is missing from the 300 below.
  EXPECT_EQ(BG_GetWeaponFireSequenceTime(twin, false, true, 3), 360);
  EXPECT_EQ(BG_GetWeaponFireSequenceTime(twin, false, false, 3), 300);
}

// Between the two ranges the damage drops in a straight line and the fraction is cut off. At 1400
// units three quarters of the way are gone: 30 - 10 x 0.75 = 22.5, which gives 22. The flat
// weapon's minimum equals its full damage, so distance changes nothing for it.
TEST_F(BgWeaponRules, DamageFallsOffBetweenTheRanges) {
  // Full damage 30 up to 800 units, minimum 20 from 1600.
  const uint32_t rifle = Add(AutomaticRifle());
  const uint32_t flat = Add(AutomaticRifle().Pointer(0, "q7_flat_mp").Int(3236, 30));
  const struct {
    uint32_t weapon;
    float distance;
    int32_t damage;
  } cases[] = {{rifle, 0, 30},    {rifle, 799, 30},  {rifle, 800, 30},   {rifle, 1200, 25},
               {rifle, 1400, 22}, {rifle, 1600, 20}, {rifle, 5000, 20}, {flat, 5000, 30}};
  const float start[3] = {10, 20, 30};
  for (const auto& c : cases) {
    // Only the second coordinate moves, so the distance between the two points is exactly the one
    // in the row.
    const float end[3] = {10, 20 + c.distance, 30};
    EXPECT_EQ(BG_GetWeaponDamageAtDistance(c.weapon, false, start, end), c.damage) << c.distance;
  }
  float minRange, maxRange;
  BG_GetWeaponDamageRanges(rifle, false, &minRange, &maxRange);
  // The names follow the damage and not the distance: minRange is where the minimum damage begins,
  // so it is the larger of the two.
  EXPECT_EQ(minRange, 1600.0f);
  EXPECT_EQ(maxRange, 800.0f);
  uint32_t perks[PERK_WORD_COUNT] = {};
  BG_SetPerk(perks, PERK_LONGERRANGE);
  // The perk stretches both ranges by a quarter: 1600 becomes 2000 and 800 becomes 1000.
  BG_GetWeaponDamageRangesForPlayer(perks, rifle, false, &minRange, &maxRange);
  EXPECT_EQ(minRange, 2000.0f);
  EXPECT_EQ(maxRange, 1000.0f);
  EXPECT_EQ(BG_GetWeaponMidDamage(rifle, false), 25);
  EXPECT_EQ(BG_GetWeaponMinDamage(rifle, false), 20);

  const uint32_t pistol = Add(AutomaticRifle().Pointer(0, "q7_pistol_mp").Int(1344, WEAPCLASS_PISTOL));
  const uint32_t frag = Add(CookableGrenade());
  // This point lies 1600 units from start, exactly where the minimum damage begins, so both guns
  // give 20.
  const float far[3] = {10, 1620, 30};
  int32_t mod = -1;
  EXPECT_EQ(BG_GetWeaponBulletDamage(rifle, false, start, far, &mod), 20);
  EXPECT_EQ(mod, MOD_RIFLE_BULLET);
  EXPECT_EQ(BG_GetWeaponBulletDamage(pistol, false, start, far, &mod), 20);
  EXPECT_EQ(mod, MOD_PISTOL_BULLET);
  // The grenade takes neither bullet kind: its hit is reported as an impact, with its own damage
  // of 130. The pistol above shares the rifle's numbers and differs only in the kind its class
  // selects.
  EXPECT_EQ(BG_GetWeaponBulletDamage(frag, false, start, far, &mod), 130);
  EXPECT_EQ(mod, MOD_IMPACT);
}

// The tag depends on the weapon's kind and its silencer flag. The silenced tag also needs its
// setting: once that is off, the same weapon falls back on the ordinary tag.
TEST_F(BgWeaponRules, FlashTags) {
  const uint32_t rifle = Add(AutomaticRifle());
  const uint32_t silenced = Add(AutomaticRifle().Pointer(0, "q7_quiet_mp").Flag(3513));
  const uint32_t frag = Add(CookableGrenade());
  EXPECT_STREQ(BG_GetWeaponFlashTag(rifle, false), "tag_flash");
  EXPECT_STREQ(BG_GetWeaponFlashTag(silenced, false), "tag_flash_silenced");
  EXPECT_STREQ(BG_GetWeaponFlashTag(frag, false), "tag_flash_launcher");
  Dvar_SetBool(Dvar_FindByHash(BG_DVAR_SILENCED_FLASH), false);
  EXPECT_STREQ(BG_GetWeaponFlashTag(silenced, false), "tag_flash");
}

// A weapon's override table is asked first and its own keys second. The effects and the table are
// static because the weapon definitions hold their addresses.
TEST_F(BgWeaponRules, FlashEffectsFromTheTableThenTheKeys) {
  static const TestEffect plain{"fx_plain"}, quiet{"fx_quiet"}, quietView{"fx_quiet_view"}, second{"fx_second"},
      quietSecond{"fx_quiet_second"}, tableQuiet{"fx_table_quiet"}, tableQuiet2{"fx_table_quiet2"},
      tableView{"fx_table_view"}, tableView2{"fx_table_view2"}, tablePlain{"fx_table_plain"};
  const AttachmentDef* suppressor = Attachment(AttachmentBuilder("silencer", 0));
  // The rows belong to the weapon's first attachment and differ in their slot, the third number. A
  // silenced shot reads slots 1 and 2 seen from outside and 9 and 10 in the first-person view; a
  // shot that is not silenced reads slot 3 and has no second effect.
  static const WeaponAssetOverride table[] = {
      {1, 0, 1, {}, &tableQuiet, &tableQuiet},  {1, 0, 2, {}, &tableQuiet2, &tableQuiet2},
      {1, 0, 9, {}, &tableView, &tableView},    {1, 0, 10, {}, &tableView2, &tableView2},
      {1, 0, 3, {}, &tablePlain, &tablePlain},
  };
  WeaponBuilder keyed = AutomaticRifle();
  // For a silenced shot the keys are read in pairs: 968 with 240 from outside, 952 with 264 in the
  // first-person view. An ordinary shot takes 248 alone, and the alternate mode ignores the view
  // and has no second effect.
  keyed.Pointer(248, &plain).Pointer(968, &quiet).Pointer(952, &quietView).Pointer(264, &second).Pointer(240, &quietSecond);
  const uint32_t rifle = Add(std::move(keyed));
  WeaponBuilder tabled = AutomaticRifle();
  // The count byte must equal the number of rows in the table, five here, because the pointer
  // alone does not carry the length.
  tabled.Pointer(0, "q7_tabled_mp")
      .Attachments({suppressor})
      .Pointer(static_cast<int>(offsetof(WeaponDef, effectOverrides)), table)
      .Byte(static_cast<int>(offsetof(WeaponDef, numEffectOverrides)), 5)
      .Pointer(248, &plain);
  const uint32_t withTable = Add(std::move(tabled));
  // This is the same weapon index as withTable, with the suppressor combo added. Without the
  // attachment the table's rows do not apply, and the plain effect of key 248 is returned.
  const WeaponValue quietGun = With(withTable, {suppressor});

  const struct {
    WeaponValue weapon;
    bool alt, silenced, view;
    const TestEffect* fx;
    const TestEffect* second;
  } cases[] = {
      {rifle, false, false, false, &plain, nullptr},
      {rifle, false, true, false, &quiet, &quietSecond},
      {rifle, false, true, true, &quietView, &second},
      {rifle, true, true, true, &quiet, nullptr},
      {rifle, true, false, false, &plain, nullptr},
      {quietGun, false, true, true, &tableView, &tableView2},
      {quietGun, false, true, false, &tableQuiet, &tableQuiet2},
      {quietGun, false, false, false, &tablePlain, nullptr},
      {withTable, false, false, false, &plain, nullptr},
  };
  for (const auto& c : cases) {
    // The second output starts as a real effect, so the rows that expect null prove that the call
    // clears it.
    const EffectDef* got2 = reinterpret_cast<const EffectDef*>(&plain);
    const EffectDef* got = BG_GetWeaponFlashEffect(c.weapon, c.alt, c.silenced, c.view, &got2);
    EXPECT_EQ(got, reinterpret_cast<const EffectDef*>(c.fx)) << c.weapon << c.alt << c.silenced << c.view;
    EXPECT_EQ(got2, reinterpret_cast<const EffectDef*>(c.second)) << c.weapon << c.alt << c.silenced << c.view;
  }

  // A weapon that names an alternate weapon reads slots 1 and 3, then keys 232 and 248.
  static const TestEffect first{"fx_first"};
  WeaponBuilder withAlt = AutomaticRifle();
  withAlt.Pointer(0, "q7_dual_mp").AltWeapon("q7_frag_mp").Pointer(232, &first).Pointer(240, &quietSecond).Pointer(248, &plain);
  Add(CookableGrenade());
  const uint32_t dual = Add(std::move(withAlt));
  const EffectDef* got2 = nullptr;
  EXPECT_EQ(BG_GetWeaponFlashEffect(dual, false, true, true, &got2), reinterpret_cast<const EffectDef*>(&first));
  EXPECT_EQ(got2, reinterpret_cast<const EffectDef*>(&quietSecond));
  EXPECT_EQ(BG_GetWeaponFlashEffect(dual, false, false, false, &got2), reinterpret_cast<const EffectDef*>(&plain));
  EXPECT_EQ(got2, nullptr);
}

// Asks for table indices with a clip of six of which hand 0 has two left and hand 1 none. The
// reload animations 20 to 23 have parallel blocks in the table: the plain ones start at 24, the
// dual-clip ones at 28 and the alternate ones at 32.
TEST_F(BgWeaponRules, ViewAnimationsMapOntoTheAnimationTable) {
  static TestXAnim staged{"staged_3", {}};
  const uint32_t rifle = Add(AutomaticRifle().Int(1608, 6));
  const uint32_t stagedGun = Add(AutomaticRifle().Pointer(0, "q7_staged_mp").Int(1608, 6).Flag(3511).Anim(116, reinterpret_cast<const XAnim*>(&staged)));
  const uint32_t dualGun = Add(AutomaticRifle().Pointer(0, "q7_dualclip_mp").Byte(3543, 1));
  auto ps = NewPlayerState();
  ps->weapons[0] = rifle;
  ps->weapons[1] = stagedGun;
  ps->weapons[2] = dualGun;
  // A clip record holds one count per hand, so the same rifle is partly loaded in hand 0 and empty
  // in hand 1.
  ps->clipRecords[0] = {BG_GetWeaponClipType(rifle, false), {2, 0}, {0, 0}};
  ps->clipRecords[1] = {BG_GetWeaponClipType(stagedGun, false), {2, 0}, {0, 0}};
  ps->ammoRecords[0] = {BG_GetWeaponAmmoType(stagedGun, false), 10};

  const struct {
    uint32_t anim;
    int index;
  } plain[] = {{1, 1}, {2, 3}, {5, 64}, {8, 7}, {9, 8}, {16, 15}, {17, 39}, {24, 35}, {38, 4},
               {42, 63}, {43, 92}, {56, 105}, {57, 107}, {58, 112}, {59, 1}, {1000, 1}};
  // The numbers 59 and 1000 lie past the known animations and fall back on index 1, the index that
  // animation 1 has.
  for (const auto& c : plain) EXPECT_EQ(BG_GetWeaponAnimTableIndex(ps.get(), c.anim, rifle, false, 0, true), c.index) << c.anim;
  // Idle with an empty clip in that hand.
  EXPECT_EQ(BG_GetWeaponAnimTableIndex(ps.get(), 0, rifle, false, 1, true), 2);
  EXPECT_EQ(BG_GetWeaponAnimTableIndex(ps.get(), 20, rifle, false, 0, true), 24);
  EXPECT_EQ(BG_GetWeaponAnimTableIndex(ps.get(), 21, rifle, false, 0, true), 25);
  // The weapon records run parallel to the weapon slots, so record 0 belongs to the rifle in slot
  // 0. The flag moves its reloads from 24 and 25 to 32 and 33.
  ps->weaponRecords[0].altReload = 1;
  EXPECT_EQ(BG_GetWeaponAnimTableIndex(ps.get(), 20, rifle, false, 0, true), 32);
  EXPECT_EQ(BG_GetWeaponAnimTableIndex(ps.get(), 21, rifle, false, 0, true), 33);
  // Staged: four rounds fit and ten are in stock, so the fourth stage; without its animation the
  // plain reload.
  EXPECT_EQ(BG_GetWeaponAnimTableIndex(ps.get(), 20, stagedGun, false, 0, true), 116);
  EXPECT_EQ(BG_GetWeaponAnimTableIndex(ps.get(), 20, stagedGun, false, 0, false), 24);
  // The stage follows the smaller of free room and stock. With one round in stock it is no longer
  // the fourth stage, and the plain reload 24 is the answer.
  ps->ammoRecords[0].count = 1;
  EXPECT_EQ(BG_GetWeaponAnimTableIndex(ps.get(), 20, stagedGun, false, 0, true), 24);
  // Dual-clip reloads need the perk and the weapon's byte.
  EXPECT_EQ(BG_GetWeaponAnimTableIndex(ps.get(), 22, dualGun, false, 0, true), 26);
  BG_SetPerk(ps->perks, PERK_FASTRELOAD);
  // The perk alone is not enough: the rifle, whose byte is not set, is refused with the same
  // player.
  EXPECT_TRUE(BG_WeaponUsesDualClipReload(ps.get(), dualGun, false));
  EXPECT_FALSE(BG_WeaponUsesDualClipReload(ps.get(), rifle, false));
  const struct {
    uint32_t anim;
    int index;
  } dual[] = {{20, 28}, {21, 29}, {22, 30}, {23, 31}};
  for (const auto& c : dual) EXPECT_EQ(BG_GetWeaponAnimTableIndex(ps.get(), c.anim, dualGun, false, 0, true), c.index) << c.anim;
}

// The view model plays the reload the rules pick: a staged one only when the player's current
// set has it, the alternate reload of the carried weapon, the dual-clip ones with the perk.
TEST_F(BgWeaponRules, TheViewModelPlaysTheReloadTheRulesPickFromThePlayersSet) {
  static TestXAnim staged{"staged_vm_3", {}};
  const uint32_t stagedGun = Add(AutomaticRifle().Pointer(0, "q7_vm_staged_mp").Int(1608, 6).Flag(3511));
  const uint32_t dualGun = Add(AutomaticRifle().Pointer(0, "q7_vm_dualclip_mp").Byte(3543, 1));
  auto ps = NewPlayerState();
  ps->weapons[0] = stagedGun;
  ps->weapons[1] = dualGun;
  ps->clipRecords[0] = {BG_GetWeaponClipType(stagedGun, false), {2, 0}, {0, 0}};
  ps->ammoRecords[0] = {BG_GetWeaponAmmoType(stagedGun, false), 10};
  EXPECT_EQ(BG_GetViewModelAnim(ps.get(), 20, stagedGun, false, 0, 0), 24) << "the set has no staged reload";
  // Filling slot 116 of the player's own animation set is the only change between the two
  // expectations, so the answer moves from 24 to 116 because of the set and not because of the
  // weapon.
  ps->weaponAnimTable[0][116] = reinterpret_cast<const XAnim*>(&staged);
  EXPECT_EQ(BG_GetViewModelAnim(ps.get(), 20, stagedGun, false, 0, 0), 116) << "four rounds fit: the fourth stage";
  EXPECT_EQ(BG_GetViewModelAnim(ps.get(), 21, dualGun, false, 0, 0), 25) << "empty reload";
  // Record 1 goes with the dual-clip weapon in slot 1. The flag affects animation 20 but not the
  // reload start 22, which stays at 26.
  ps->weaponRecords[1].altReload = 1;
  EXPECT_EQ(BG_GetViewModelAnim(ps.get(), 20, dualGun, false, 0, 0), 32) << "alternate reload";
  EXPECT_EQ(BG_GetViewModelAnim(ps.get(), 22, dualGun, false, 0, 0), 26) << "reload start without the perk";
  // The alternate flag is still set from above. The empty reload nevertheless gives 29 and not 33,
  // so the dual-clip reload wins over the alternate one.
  BG_SetPerk(ps->perks, PERK_FASTRELOAD);
  EXPECT_EQ(BG_GetViewModelAnim(ps.get(), 23, dualGun, false, 0, 0), 31) << "dual-clip reload end";
  EXPECT_EQ(BG_GetViewModelAnim(ps.get(), 21, dualGun, false, 0, 0), 29) << "dual-clip empty reload";
  // No clip record was written for this weapon, and a missing record counts as an empty clip.
  EXPECT_EQ(BG_GetViewModelAnim(ps.get(), 0, dualGun, false, 0, 0), 2) << "idle with an empty clip";
}

TEST_F(BgWeaponRules, AkimboAndWeaponKinds) {
  const AttachmentDef* grip = Attachment(AttachmentBuilder("grip", 0));
  const AttachmentDef* akimbo = Attachment(AttachmentBuilder("akimbo_q7", 0));
  const AttachmentDef* shield = Attachment(AttachmentBuilder("shieldmount", 0).MakesShield());
  const uint32_t pistol = Add(AutomaticRifle().Pointer(0, "q7_pistol_mp").Attachments({grip, akimbo, shield}));
  EXPECT_TRUE(BG_IsWeaponAkimbo(With(pistol, {grip, akimbo})));
  // Attachment numbers count from 1, and akimbo stands second here; 0 means that no akimbo
  // attachment is fitted.
  EXPECT_EQ(BG_GetAkimboAttachmentNumber(With(pistol, {grip, akimbo}), BG_GetWeaponDef(pistol)), 2);
  EXPECT_FALSE(BG_IsWeaponAkimbo(With(pistol, {grip})));
  EXPECT_EQ(BG_GetAkimboAttachmentNumber(With(pistol, {grip}), BG_GetWeaponDef(pistol)), 0);

  const uint32_t riot = Add(RiotShield());
  const uint32_t shieldClass = Add(AutomaticRifle().Pointer(0, "q7_shieldclass_mp").Int(1344, WEAPCLASS_SHIELD));
  const uint32_t ball = Add(AutomaticRifle().Pointer(0, "q7_ball_mp").Int(1344, WEAPCLASS_BALL));
  const uint32_t beam = Add(AutomaticRifle().Pointer(0, "q7_beam_mp").Int(1344, WEAPCLASS_BEAM));
  const uint32_t turret = Add(AutomaticRifle().Pointer(0, "q7_turret_mp").Int(1344, WEAPCLASS_TURRET).Int(1340, WEAPTYPE_ENERGY));
  const uint32_t bulletTurret = Add(AutomaticRifle().Pointer(0, "q7_gunturret_mp").Int(1344, WEAPCLASS_TURRET));
  // A weapon counts as a riot shield in three ways: the shield weapon itself, the shield class, or
  // a fitted attachment that makes it one. The pistol with only the grip shows that merely
  // allowing the shield attachment is not enough.
  EXPECT_TRUE(BG_IsRiotShieldWeapon(riot, false));
  EXPECT_TRUE(BG_IsRiotShieldWeapon(shieldClass, false));
  EXPECT_TRUE(BG_IsRiotShieldWeapon(With(pistol, {shield}), false));
  EXPECT_FALSE(BG_IsRiotShieldWeapon(With(pistol, {grip}), false));
  EXPECT_TRUE(BG_IsBallWeapon(ball, false));
  EXPECT_FALSE(BG_IsBallWeapon(beam, false));
  EXPECT_TRUE(BG_IsBeamWeapon(beam, false));
  EXPECT_TRUE(BG_IsEnergyTurretWeapon(turret, false));
  // The energy turret needs both the turret class and the energy type; this one shares only the
  // class.
  EXPECT_FALSE(BG_IsEnergyTurretWeapon(bulletTurret, false));

  auto ps = NewPlayerState();
  // Fully aimed means a fraction of 1: at 0.99 the answer is still no.
  ps->adsFraction = 0.99f;
  EXPECT_FALSE(BG_IsPlayerFullyAds(ps.get()));
  ps->adsFraction = 1.0f;
  EXPECT_TRUE(BG_IsPlayerFullyAds(ps.get()));
}

// Two rifles name the same ammunition, so after linking they have one ammunition key and draw on
// one stock. Rounds belong to the key: they leave the player only with the last weapon that uses
// it.
TEST_F(BgWeaponRules, GivingAndTakingWeaponsKeepsSharedAmmunition) {
  const uint32_t rifle = Add(AutomaticRifle().Ammo("ammo_556", "mag_556", true));
  const uint32_t burst = Add(BurstRifle().Ammo("ammo_556", "mag_556", true));
  const uint32_t shotgun = Add(SegmentedShotgun());
  BG_LinkAllWeapons();
  auto ps = NewPlayerState();
  const AmmoKey rifleAmmo = BG_GetWeaponAmmoType(rifle, false);
  const AmmoKey burstAmmo = BG_GetWeaponAmmoType(burst, false);
  // The key is compared field by field. The rest of the test makes no sense unless the two weapons
  // really share it, hence the assertion that stops here.
  ASSERT_TRUE(rifleAmmo.weapon == burstAmmo.weapon && rifleAmmo.alt == burstAmmo.alt &&
              rifleAmmo.second == burstAmmo.second);

  ps->weapons[0] = shotgun;
  // A stale value is left in the record of the slot that is still free. Giving the rifle takes
  // that slot and must clear the record, or the new weapon would inherit the old zoom level.
  ps->weaponRecords[1].zoomLevel = 7;
  EXPECT_TRUE(BG_GiveWeaponToPlayer(ps.get(), rifle));
  EXPECT_EQ(ps->weapons[1], rifle);
  EXPECT_EQ(ps->weaponRecords[1].zoomLevel, 0u);
  EXPECT_EQ(BG_PlayerStockAmmo(ps.get(), rifle, false), 0);
  BG_AddPlayerAmmo(ps.get(), rifleAmmo, 90);
  EXPECT_TRUE(BG_GiveWeaponToPlayer(ps.get(), burst));
  EXPECT_EQ(BG_PlayerStockAmmo(ps.get(), burst, false), 90);
  EXPECT_TRUE(BG_PlayerSharesAmmo(ps.get(), rifle, false));
  EXPECT_FALSE(BG_PlayerSharesAmmo(ps.get(), shotgun, false));
  EXPECT_EQ(BG_CountPrimaryWeapons(ps.get()), 3);
  EXPECT_TRUE(BG_HasTwoPrimaryWeapons(ps.get()));

  // The burst rifle still uses the rounds: they stay.
  EXPECT_TRUE(BG_TakePlayerWeapon(ps.get(), rifle));
  EXPECT_FALSE(BG_PlayerHasWeapon(ps.get(), rifle));
  EXPECT_EQ(BG_PlayerStockAmmo(ps.get(), burst, false), 90);
  // With the second rifle gone no weapon uses the 90 rounds, and the stock drops to 0. Taking the
  // same weapon again returns false.
  EXPECT_TRUE(BG_TakePlayerWeapon(ps.get(), burst));
  EXPECT_EQ(BG_PlayerStockAmmo(ps.get(), burst, false), 0);
  EXPECT_FALSE(BG_TakePlayerWeapon(ps.get(), burst));
  EXPECT_FALSE(BG_HasTwoPrimaryWeapons(ps.get()));

  for (int i = 0; i < PS_WEAPON_SLOTS; i++) ps->weapons[i] = shotgun;
  // Every slot holds a shotgun by now, so there is no free one and the weapon is refused.
  EXPECT_FALSE(BG_GiveWeaponToPlayer(ps.get(), rifle));
}

// Fifteen records are filled in order. Keys start at weapon 1, since a zeroed key marks a free
// record.
TEST_F(BgWeaponRules, AmmunitionRecordsFillThenOverwriteTheFirst) {
  auto ps = NewPlayerState();
  for (uint32_t i = 1; i <= PS_WEAPON_SLOTS; i++) BG_SetPlayerAmmo(ps.get(), {i, 0, 0}, static_cast<int32_t>(i));
  for (uint32_t i = 1; i <= PS_WEAPON_SLOTS; i++) EXPECT_EQ(ps->ammoRecords[i - 1].count, static_cast<int32_t>(i));
  BG_AddPlayerAmmo(ps.get(), {3, 0, 0}, 10);
  EXPECT_EQ(ps->ammoRecords[2].count, 13);
  BG_AddPlayerAmmo(ps.get(), {3, 0, 0}, INT32_MAX);
  // The sum stops at the largest 32-bit value: 13 + INT32_MAX would otherwise wrap around to a
  // negative count.
  EXPECT_EQ(ps->ammoRecords[2].count, INT32_MAX);
  // A sixteenth key: record 0 is taken over.
  BG_AddPlayerAmmo(ps.get(), {99, 1, 0}, 5);
  EXPECT_EQ(ps->ammoRecords[0].key.weapon, 99u);
  EXPECT_EQ(ps->ammoRecords[0].key.alt, 1);
  // The count is 5 and not 1 + 5: the rounds kept under the old key are lost with it.
  EXPECT_EQ(ps->ammoRecords[0].count, 5);
  // A freed record is the first free one again.
  ps->ammoRecords[6] = PlayerAmmoRecord{};
  BG_SetPlayerAmmo(ps.get(), {77, 0, 1}, 8);
  EXPECT_EQ(ps->ammoRecords[6].key.weapon, 77u);
  EXPECT_EQ(ps->ammoRecords[6].count, 8);
}

// The depth is the table's value for the weapon's size and the surface, times the weapon's own
// multiplier: medium bark is 3 x 2 = 6 and waist-deep water 20 x 2 = 40. A weapon type without
// penetration, an unknown type, surface 0 and a surface past the end all give 0.
TEST_F(BgWeaponRules, PenetrationTableFromItsInfoFile) {
  std::string text = "BULLET_PEN_TABLE";
  text += "\\small_bark\\1.5\\medium_bark\\3\\large_bark\\6\\medium_water_waist\\20\\large_default\\50";
  TestRegisterRawFile(BULLET_PEN_TABLE_FILE, text);
  // Without the reset a table loaded earlier in the process would be kept and the text above never
  // read.
  BG_ResetBulletPenetrationTable();
  BG_LoadBulletPenetrationTable();
  const uint32_t medium = Add(AutomaticRifle().Float(1352, 2.0f));
  const uint32_t large = Add(BoltActionSniper().Float(1352, 1.0f));
  const uint32_t none = Add(AutomaticRifle().Pointer(0, "q7_none_mp").Int(1348, PENETRATE_TYPE_NONE).Float(1352, 1.0f));
  const uint32_t bad = Add(AutomaticRifle().Pointer(0, "q7_bad_mp").Int(1348, 9).Float(1352, 1.0f));
  const int bark = Com_SurfaceTypeFromName("bark");
  const int water = Com_SurfaceTypeFromName("water_waist");
  ASSERT_EQ(water, 21);
  EXPECT_FLOAT_EQ(BG_GetWeaponPenetrationDepth(medium, false, bark), 6.0f);
  EXPECT_FLOAT_EQ(BG_GetWeaponPenetrationDepth(medium, false, water), 40.0f);
  EXPECT_FLOAT_EQ(BG_GetWeaponPenetrationDepth(large, false, bark), 6.0f);
  // The text does give a large default of 50, but surface 0 still gives no depth.
  EXPECT_FLOAT_EQ(BG_GetWeaponPenetrationDepth(large, false, 0), 0.0f);
  EXPECT_FLOAT_EQ(BG_GetWeaponPenetrationDepth(none, false, bark), 0.0f);
  EXPECT_FLOAT_EQ(BG_GetWeaponPenetrationDepth(bad, false, bark), 0.0f);
  EXPECT_FLOAT_EQ(BG_GetWeaponPenetrationDepth(large, false, BULLET_PEN_SURFACE_COUNT), 0.0f);

  // Loaded once per process: with the file gone a second load reads nothing.
  ResetDatabase();
  BeginZone(1, "common_mp", 0x4);
  BG_LoadBulletPenetrationTable();
  BG_ResetBulletPenetrationTable();
}

// The file may be absent, begin with the wrong header, or hold a value that does not parse; each
// has its own message. No reset is needed between the cases, so a failed load does not use up the
// one load per process.
TEST_F(BgWeaponRules, PenetrationTableFileErrors) {
  BG_ResetBulletPenetrationTable();
  const struct {
    const char* text;  // null: no file
    const char* message;
  } cases[] = {
      {nullptr, "Could not load bullet penetration table file [info/bullet_penetration_mp]"},
      {"GRAPH_FLOAT_FILE\\small_bark\\1", "File [info/bullet_penetration_mp] is not a bullet penetration table file"},
      {"BULLET_PEN_TABLE\\small_bark\\1;2", "File [info/bullet_penetration_mp] is not a valid bullet penetration table"},
  };
  for (const auto& c : cases) {
    ResetDatabase();
    BeginZone(1, "common_mp", 0x4);
    TestRegisterRawFile("codescripts/$default", "");
    if (c.text) TestRegisterRawFile(BULLET_PEN_TABLE_FILE, c.text);
    Q7_EXPECT_COM_ERROR(BG_LoadBulletPenetrationTable(), ERR_DROP, c.message);
  }
  BG_ResetBulletPenetrationTable();
}

// The function writes the next starting point and returns whether the bullet goes on. The point is
// moved even when the answer is no, as the grazing wood case shows with x = 16. The surface type
// sits from bit 20 up in the surface word.
TEST(BgBulletPenetration, WhereABulletContinues) {
  const float down[3] = {0, 0, -1};
  const float flat[3] = {1, 0, 0};
  const uint32_t water = SURF_TYPE_WATER_KNEE << 20;
  const uint32_t wood = 5u << 20;
  const struct {
    const float* dir;
    float normalZ;
    uint32_t surface;
    uint16_t entity;
    float depth;
    float x, z;
    bool goesOn;
  } cases[] = {
      // An entity, or no depth: on from the hit.
      {down, 1, wood, 12, 10, 0, 100, true},
      {down, 1, wood, 2046, 0, 0, 100, true},
      // Straight through: depth / cos.
      {down, 1, wood, 2046, 10, 0, 90, true},
      // Grazing: 8 x depth along the direction, and only water lets it on.
      {flat, 1, wood, 2046, 2, 16, 100, false},
      {flat, 1, water, 2046, 2, 16, 100, true},
  };
  for (const auto& c : cases) {
    BulletTrace bullet = {{0, 0, 200}, {c.dir[0], c.dir[1], c.dir[2]}, {}};
    const BulletHit hit = {{0, 0, 100}, {0, 0, c.normalZ}, c.surface, c.entity};
    EXPECT_EQ(BG_GetBulletPenetrationStart(&bullet, &hit, c.depth), c.goesOn);
    EXPECT_FLOAT_EQ(bullet.point[0], c.x);
    EXPECT_FLOAT_EQ(bullet.point[2], c.z);
  }
  // A slanted surface: the depth grows by 1 / cos.
  BulletTrace bullet = {{0, 0, 0}, {0, 0.6f, -0.8f}, {}};
  const BulletHit hit = {{0, 0, 0}, {0, 0, 1}, wood, 2046};
  // The cosine is 0.8, so a depth of 8 becomes 10 units along the direction: 10 x 0.6 = 6 and 10 x
  // -0.8 = -8.
  EXPECT_TRUE(BG_GetBulletPenetrationStart(&bullet, &hit, 8));
  EXPECT_FLOAT_EQ(bullet.point[1], 6.0f);
  EXPECT_FLOAT_EQ(bullet.point[2], -8.0f);
}

TEST_F(BgWeaponRules, PlayerAnimationTypesComeFromTheirFile) {
  // The fixture's file: three types.
  EXPECT_EQ(BG_GetPlayerAnimTypeCount(), 3);
  EXPECT_STREQ(BG_GetPlayerAnimTypeName(1), "rifle");
  // Three types have the indices 0 to 2; the first index past them gives null, not an empty name.
  EXPECT_EQ(BG_GetPlayerAnimTypeName(3), nullptr);
  // A level start that keeps the combos registers the types again after the hunk has gone.
  Hunk_Reset();
  // The freed hunk memory is taken again and overwritten, so a name that still pointed into it
  // would no longer read "rifle".
  memset(Hunk_Alloc(4096), 0xFF, 4096);
  BG_LoadWeaponDefs(true);
  EXPECT_STREQ(BG_GetPlayerAnimTypeName(1), "rifle");

  std::string full;
  // Names are separated by spaces and line breaks in turn, so both have to work as separators. The
  // file holds exactly as many types as fit, the last being type63.
  for (int i = 0; i < PLAYER_ANIM_TYPE_MAX; i++) full += "type" + std::to_string(i) + (i % 2 ? "\n" : " ");
  ResetDatabase();
  BeginZone(1, "common_mp", 0x4);
  TestRegisterRawFile(PLAYER_ANIM_TYPE_FILE, full);
  BG_LoadPlayerAnimTypes();
  EXPECT_EQ(BG_GetPlayerAnimTypeCount(), PLAYER_ANIM_TYPE_MAX);
  EXPECT_STREQ(BG_GetPlayerAnimTypeName(63), "type63");
  ResetDatabase();
  BeginZone(1, "common_mp", 0x4);
  // One name more than fits raises an error; the surplus is not silently dropped.
  TestRegisterRawFile(PLAYER_ANIM_TYPE_FILE, full + " type64");
  Q7_EXPECT_COM_ERROR(BG_LoadPlayerAnimTypes(), ERR_DROP, "Player anim type array size exceeded");

  ResetDatabase();
  BeginZone(1, "common_mp", 0x4);
  TestRegisterRawFile("codescripts/$default", "");
  Q7_EXPECT_COM_ERROR(BG_LoadPlayerAnimTypes(), ERR_DROP, "Couldn't load file 'mp/playeranimtypes.txt'");
}
