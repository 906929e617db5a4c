/*
 * Checks how a weapon's fields are read: the getter takes the number, flag, text or asset from the
 * definition and applies the records of the attachments in the weapon value's combination. Most
 * tests build a weapon with a builder, register attachments whose records name a field by key,
 * join the two through With() and compare the getter's answer with a value worked out by hand.
 * Further tests cover the alternate mode, the choice between competing animation, sound and time
 * overrides, and scaling by perks and player speed. The last one compares results bit for bit
 * between two threads.
 */
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_laser.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_keys.h"
#include "bgame/weapons/bg_weapon_test_support.h"

namespace {

using namespace bg_test_weapons;

// Keys are plain numbers that double as byte offsets into WeaponDef, which is why other tests can
// pass offsetof as a key. The key carries no type: the caller must pick the getter that fits the
// field, here int, string, byte and float in that order.
constexpr int kDropTime = 1748;
constexpr int kString = 1144;
constexpr int kAnimType = 1338;
constexpr int kFloat = 2540;

// Fixture for the tests below. It turns a weapon and a list of attachments into one weapon value,
// and keeps the attachment builders so that the pointers taken from them stay usable through the
// test.
class BgWeaponFields : public WeaponTableTest {
 protected:
  // A combination of these attachments on the weapon.
  WeaponValue With(uint32_t weapon, std::vector<const AttachmentDef*> list) {
    // A fresh name per call, so two combinations in one test stay apart even when they list the
    // same attachments.
    const uint32_t combo = BG_AddAttachmentCombo(("combo" + std::to_string(++combos_)).c_str(),
                                                 static_cast<int>(list.size()), list.data());
    // The combination's index goes in from bit 22 up, above the weapon's index. Tests that pass
    // the bare index therefore ask for the weapon without attachments.
    return weapon | combo << 22;
  }
  const AttachmentDef* Attachment(AttachmentBuilder& builder) { return Keep(builder).def(); }
  // Needed for a builder with no chained call, such as AttachmentBuilder("acog", 2): that is a
  // true temporary and cannot bind to the overload above, while a chained call can.
  const AttachmentDef* Attachment(AttachmentBuilder&& builder) { return Keep(builder).def(); }
  int combos_ = 0;
};

TEST_F(BgWeaponFields, WithoutOverridesTheFieldComesBackExactly) {
  // 16777217 is 2^24 + 1, the first whole number a float cannot hold. If an int field took a
  // detour through float it would come back as 16777216.
  const uint32_t rifle = Add(AutomaticRifle().Int(3060, 16777217).Float(kFloat, 0.1f));
  // Has a record, but for the damage key. The fields read in the loop must stay untouched both
  // with no combination and with one that has nothing to say about them.
  const AttachmentDef* acog = Attachment(AttachmentBuilder("acog", 2).Override(1624, 4, 1.0f));
  for (WeaponValue value : {WeaponValue{rifle}, With(rifle, {acog})}) {
    EXPECT_EQ(BG_GetWeaponIntField(value, false, 3060), 16777217);
    EXPECT_EQ(BG_GetWeaponFloatField(value, false, kFloat), 0.1f);
    EXPECT_EQ(BG_GetWeaponIntField(value, false, kDropTime), 500);
  }
  // Shows that the attachment really is active: operation 4 adds 1 to a damage of 30.
  EXPECT_EQ(BG_GetWeaponDamage(With(rifle, {acog}), false), 31);
}

// The operations used here are 0 and 9 to replace, 4 to add, 5 to add a fraction of the
// definition's value, and 6 to multiply. The weapon's own drop time is 100.
TEST_F(BgWeaponFields, NumericOperationsChainInCombinationOrder) {
  const uint32_t rifle = Add(AutomaticRifle().Int(kDropTime, 100));
  auto att = [&](const char* name, uint8_t op, float value, uint8_t kind = 0) {
    return Attachment(AttachmentBuilder(name, 0).Override(kDropTime, op, value, kind));
  };
  struct Case {
    std::vector<const AttachmentDef*> attachments;
    int expected;
  };
  // Two adds of a tenth give 100 + 10 + 10 = 120, not the 121 of compounding; a later doubling
  // takes the running value, so 240. After a set to 75 the tenth is still 10, giving 85 and not
  // 82.5. In the last row 100 - 30.7 = 69.3 becomes 69; dropping the operand's fraction first
  // would give 70. The names rise in list order, so sorting them by name would not change a
  // result.
  const Case cases[] = {
      // Each scaled add takes the definition's own value, whatever came before it.
      {{att("a1", 5, 0.1f), att("a2", 5, 0.1f)}, 120},
      {{att("b1", 5, 0.1f), att("b2", 5, 0.1f), att("b3", 6, 2.0f)}, 240},
      {{att("c1", 5, 0.1f), att("c2", 5, 0.1f), att("c3", 0, 75.0f)}, 75},
      {{att("d1", 0, 75.0f), att("d2", 5, 0.1f)}, 85},
      // Seconds become milliseconds for adds and sets, not for the relative operations.
      {{att("e1", 4, 0.5f, OVERRIDE_KIND_SECONDS)}, 600},
      {{att("f1", 6, 0.5f, OVERRIDE_KIND_SECONDS)}, 50},
      {{att("g1", 9, 0.25f, OVERRIDE_KIND_SECONDS)}, 250},
      {{att("h1", 4, -30.7f)}, 69},
  };
  // The seconds rows: 0.5 added is 100 + 500 = 600, and 0.25 set is 250, but multiplying by 0.5
  // stays a plain factor and gives 50.
  for (const Case& c : cases) {
    EXPECT_EQ(BG_GetWeaponIntField(With(rifle, c.attachments), false, kDropTime), c.expected)
        << c.attachments[0]->name;
  }
  // Miles per hour become inches per second.
  const uint32_t plain = Add(BurstRifle());
  // One mile per hour is 63360 inches in 3600 seconds, or 17.6 inches per second, so 10 becomes
  // 176. The result is the converted number alone because this weapon's own value is 0.
  const AttachmentDef* speed =
      Attachment(AttachmentBuilder("speed", 0).Override(kFloat, 4, 10.0f, OVERRIDE_KIND_MPH));
  EXPECT_FLOAT_EQ(BG_GetWeaponFloatField(With(plain, {speed}), false, kFloat), 176.0f);
}

// A result outside the field's range must stop at the limit and not wrap. A byte of 260 would
// otherwise turn into 4, and converting a float too large for an int is undefined in C++.
TEST_F(BgWeaponFields, ByteAndIntResultsAreClamped) {
  const uint32_t rifle = Add(AutomaticRifle().Byte(kAnimType, 250));
  const AttachmentDef* up = Attachment(AttachmentBuilder("up", 0).Override(kAnimType, 4, 10.0f));
  const AttachmentDef* down =
      Attachment(AttachmentBuilder("zdown", 0).Override(kAnimType, 4, -300.0f));
  // The drop time is 500, so these two factors give about 5e12 and -5e12, far outside the int
  // range on either side.
  const AttachmentDef* huge =
      Attachment(AttachmentBuilder("huge", 0).Override(kDropTime, 6, 1e10f));
  const AttachmentDef* tiny =
      Attachment(AttachmentBuilder("tiny", 0).Override(kDropTime, 6, -1e10f));
  EXPECT_EQ(BG_GetWeaponByteField(rifle, false, kAnimType), 250);
  // 250 + 10 = 260 stops at 255. With the second attachment the sum falls below zero and stops at
  // 0.
  EXPECT_EQ(BG_GetWeaponByteField(With(rifle, {up}), false, kAnimType), 255);
  EXPECT_EQ(BG_GetWeaponByteField(With(rifle, {up, down}), false, kAnimType), 0);
  // The named getter must clamp in the same way as the generic byte getter it stands for.
  EXPECT_EQ(BG_GetWeaponPlayerAnimType(With(rifle, {up}), false), 255);
  EXPECT_EQ(BG_GetWeaponIntField(With(rifle, {huge}), false, kDropTime), INT_MAX);
  EXPECT_EQ(BG_GetWeaponIntField(With(rifle, {tiny}), false, kDropTime), INT_MIN);
}

// For a flag the record's number replaces the value and its operation is ignored. Done as
// arithmetic, multiplying an unset flag by 1 would leave it unset, and adding 0 to a set one would
// leave it set; the expected answers are the opposite.
TEST_F(BgWeaponFields, FlagsTakeTheLastRecord) {
  const uint32_t rifle = Add(AutomaticRifle());  // aims down the sights, not silenced
  const AttachmentDef* on = Attachment(AttachmentBuilder("a_on", 0).Override(3513, 6, 1.0f));
  const AttachmentDef* off = Attachment(AttachmentBuilder("b_off", 0).Override(3513, 4, 0.0f));
  const AttachmentDef* noAds = Attachment(AttachmentBuilder("c_noads", 0).Override(3489, 0, 0.0f));
  EXPECT_FALSE(BG_IsWeaponSilenced(rifle, false));
  EXPECT_TRUE(BG_IsWeaponSilenced(With(rifle, {on}), false));
  EXPECT_FALSE(BG_IsWeaponSilenced(With(rifle, {on, off}), false));
  // A record for the silencer flag must leave the sights flag alone.
  EXPECT_TRUE(BG_WeaponHasAds(With(rifle, {on}), false));
  EXPECT_FALSE(BG_WeaponHasAds(With(rifle, {noAds}), false));
}

// The tracker flag is an ordinary definition flag: a weapon carries it or not, and an attachment
// can fit or remove one; the alternate mode reads the alternate weapon's definition.
TEST_F(BgWeaponFields, TheMotionTrackerFlagFollowsTheDefinitionAndItsAttachments) {
  const uint32_t plain = Add(AutomaticRifle());
  const uint32_t tracker = Add(WeaponBuilder("q7_tracker_test_mp").Flag(WEAPON_KEY_MOTION_TRACKER));
  const AttachmentDef* fit = Attachment(AttachmentBuilder("trk_fit", 0).Override(WEAPON_KEY_MOTION_TRACKER, 0, 1.0f));
  const AttachmentDef* strip = Attachment(AttachmentBuilder("trk_strip", 0).Override(WEAPON_KEY_MOTION_TRACKER, 0, 0.0f));
  // Lacks the flag itself, so the two launcher rows show which definition was read: false in
  // normal mode, true in alternate mode. The last row asks with value 0, which must answer false.
  const uint32_t launcher = Add(WeaponBuilder("q7_trk_launcher_mp").AltWeapon("q7_tracker_test_mp"));
  const struct {
    WeaponValue value;
    bool alternate;
    bool carries;
  } kCases[] = {
      {plain, false, false},
      {tracker, false, true},
      {With(plain, {fit}), false, true},
      {With(tracker, {strip}), false, false},
      {launcher, false, false},
      {launcher, true, true},
      {0, false, false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(BG_WeaponHasMotionTracker(c.value, c.alternate), c.carries)
        << "value " << c.value << " alternate " << c.alternate;
  }
}
TEST_F(BgWeaponFields, RecordSearchFindsTheFirstOfARun) {
  // The reference points at the kept builder, so records can still be added to it. The definition
  // is taken after the last of them, and the record pointers compared below come from that one
  // array.
  AttachmentBuilder& builder = Keep(AttachmentBuilder("many", 0));
  for (int key = 100; key < 140; key += 4) builder.Override(key, 4, static_cast<float>(key));
  // These four are added after the keys up to 136, yet must end up beside the first record for key
  // 120. The run then holds five records: the loop's 120 and the numbers 1000, 1001, 1001 and
  // 1002.
  for (uint8_t index : {0, 1, 1, 2}) builder.Override(120, 0, 1000.0f + index, 0, index);
  const AttachmentDef* a = builder.def();
  const AttachmentOverride* first = BG_FindOverrideRecord(a, 120);
  ASSERT_NE(first, nullptr);
  // Five keys come before it: 100, 104, 108, 112 and 116. A search that lands in the middle of the
  // run has to walk back to its start, or later records would be skipped.
  EXPECT_EQ(first, &a->overrides[5]);  // the first of key 120's five records
  int count = 0;
  // Narrows the run to one array index: two records carry index 1, so the count is 2 and the
  // pointer is the first of them.
  const AttachmentOverride* indexed = BG_FindIndexedOverrideRecord(a, 120, 1, &count);
  ASSERT_NE(indexed, nullptr);
  EXPECT_EQ(indexed->number, 1001.0f);
  EXPECT_EQ(count, 2);
  // Index -1 means no filter and returns the whole run. Where nothing matches, the count is set to
  // 0 as well, so a caller may loop on the count without testing the pointer.
  EXPECT_EQ(BG_FindIndexedOverrideRecord(a, 120, -1, &count), first);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(BG_FindIndexedOverrideRecord(a, 120, 3, &count), nullptr);
  EXPECT_EQ(count, 0);
  // A miss between two existing keys, then the last and the first key, and then an attachment
  // without records: the edges where a search over sorted keys tends to go wrong.
  EXPECT_EQ(BG_FindOverrideRecord(a, 122), nullptr);
  EXPECT_EQ(BG_FindOverrideRecord(a, 136)->number, 136.0f);
  EXPECT_EQ(BG_FindOverrideRecord(a, 100)->number, 100.0f);
  EXPECT_EQ(BG_FindOverrideRecord(Keep(AttachmentBuilder("none", 0)).def(), 120), nullptr);
}

// Operation 0 sets the text, 1 replaces and 2 appends. The text of a replace holds what to find
// and what to put there, split by a space; with nothing after the space, or no space, the found
// text is removed.
TEST_F(BgWeaponFields, StringOperations) {
  struct Case {
    const char* base;
    std::vector<std::pair<uint8_t, const char*>> records;  // operation, text
    const char* expected;
  };
  const std::string longText(200, 'x');
  // Each occurrence is replaced, but the inserted text is not searched again: "_lobby_mp" itself
  // contains "_mp" and would otherwise never end, and "aaa" gives "aa", not "a". In the mixed row
  // "base" is set first, its a becomes b, and "_x" goes on the end. Of two sets, "zeta" wins
  // although "Alpha" is listed after it.
  const Case cases[] = {
      {"gun_mp", {{1, "_mp _lobby_mp"}}, "gun_lobby_mp"},
      {"gun_mp_mp", {{1, "_mp "}}, "gun"},
      {"gun_mp_mp", {{1, "_mp"}}, "gun"},
      {"aaa", {{1, "aa a"}}, "aa"},
      // Set, then replace, then append, whatever the order of the attachments.
      {"old", {{2, "_x"}, {1, "a b"}, {0, "base"}}, "bbse_x"},
      {"old", {{0, "zeta"}, {0, "Alpha"}}, "zeta"},
      {"", {{2, longText.c_str()}}, nullptr},
  };
  const uint32_t rifle = Add(AutomaticRifle());
  int n = 0;
  for (const Case& c : cases) {
    WeaponDef* def = BG_GetWeaponDef(rifle);
    // Writes into the shared definition, so each row replaces the text of the row before. Slot 0
    // of this array is the field that kString names.
    def->strings[0] = c.base;
    std::vector<const AttachmentDef*> list;
    for (const auto& [op, text] : c.records) {
      list.push_back(Attachment(AttachmentBuilder(("s" + std::to_string(n++)).c_str(), 0)
                                    .StringOverride(kString, op, text)));
    }
    char out[BG_STRING_OVERRIDE_SIZE];
    // The result has to be read through the returned pointer, not through the buffer: as the end
    // of this test shows, the buffer is not used when there is nothing to change.
    const char* result =
        BG_GetWeaponStringField(With(rifle, list), false, out, sizeof(out), kString);
    // A null expectation marks the overflow row: 200 characters do not fit, so the text is cut to
    // 127 and still ends with a terminator.
    if (c.expected) {
      EXPECT_STREQ(result, c.expected) << c.base;
    } else {
      EXPECT_EQ(std::string(result), std::string(127, 'x'));
    }
  }
  // Without records the definition's own text is handed back, not a copy.
  const char* own = BG_GetWeaponDef(rifle)->strings[0];
  char out[BG_STRING_OVERRIDE_SIZE];
  EXPECT_EQ(BG_GetWeaponStringField(rifle, false, out, sizeof(out), kString), own);
}

TEST_F(BgWeaponFields, UnderBarrelModeHidesOtherOverrides) {
  const uint32_t rifle = Add(AutomaticRifle().Int(kDropTime, 100));
  const AttachmentDef* acog = Attachment(AttachmentBuilder("acog", 2).Override(kDropTime, 4, 100));
  // The weapon class and type are what make this attachment give an alternate mode; the grip below
  // sits in the same slot without them. The builder is a named local because one call on it is
  // conditional, and it goes through Keep before the lambda returns.
  auto gl = [&](bool keeps) {
    AttachmentBuilder b(keeps ? "gl_keep" : "gl", 1);
    b.WeaponClass(WEAPCLASS_GRENADE).WeaponType(WEAPTYPE_PROJECTILE).Override(kDropTime, 4, 1);
    if (keeps) b.KeepsOthersInAltMode();
    return Attachment(b);
  };
  // An under-barrel attachment that gives no alternate mode (a grip) always applies.
  const AttachmentDef* grip = Attachment(AttachmentBuilder("grip", 1).Override(kDropTime, 4, 10));
  struct Case {
    std::vector<const AttachmentDef*> attachments;
    int normal, alt;
  };
  // The base is 100 and the sight adds 100. With the launcher, normal mode leaves out its +1 and
  // gives 200; alternate mode drops the sight instead and gives 101, or 201 when the launcher
  // keeps the others. The grip's +10 counts in both modes.
  const Case cases[] = {
      {{acog, gl(false)}, 200, 101},
      {{acog, gl(true)}, 200, 201},
      {{acog, grip}, 210, 210},
      {{acog}, 200, 200},
  };
  for (const Case& c : cases) {
    const WeaponValue value = With(rifle, c.attachments);
    EXPECT_EQ(BG_GetWeaponIntField(value, false, kDropTime), c.normal)
        << c.attachments.back()->name;
    EXPECT_EQ(BG_GetWeaponIntField(value, true, kDropTime), c.alt) << c.attachments.back()->name;
  }
  const WeaponValue launcher = With(rifle, {acog, gl(false)});
  EXPECT_TRUE(BG_WeaponHasAltMode(launcher));
  EXPECT_TRUE(BG_HasUnderBarrelAltMode(launcher));
  EXPECT_TRUE(BG_IsUnderBarrelGrenadeLauncher(launcher));
  EXPECT_FALSE(BG_IsUnderBarrelShotgun(launcher));
  // This alternate mode is not a second weapon: the alternate weapon is the same value and the
  // definition stays the rifle's. Just the class and type come from the attachment, and only while
  // the mode is on.
  EXPECT_EQ(BG_GetAltWeapon(launcher), launcher);
  EXPECT_EQ(BG_GetWeaponDefForMode(launcher, true), BG_GetWeaponDef(rifle));
  EXPECT_EQ(BG_GetWeaponClass(launcher, true), WEAPCLASS_GRENADE);
  EXPECT_EQ(BG_GetWeaponType(launcher, true), WEAPTYPE_PROJECTILE);
  EXPECT_EQ(BG_GetWeaponClass(launcher, false), WEAPCLASS_RIFLE);
  EXPECT_EQ(BG_GetWeaponType(launcher, false), WEAPTYPE_BULLET);
  EXPECT_FALSE(BG_WeaponHasAltMode(With(rifle, {acog, grip})));
  // Without an under-barrel launcher or a named alternate weapon the answer is 0, the value for no
  // weapon.
  EXPECT_EQ(BG_GetAltWeapon(rifle), 0u);
  // The getters that follow an under-barrel attachment read the alternate mode.
  EXPECT_TRUE(BG_UnderBarrelMode(With(rifle, {acog, grip}), false));
  EXPECT_FALSE(BG_UnderBarrelMode(With(rifle, {acog}), false));
}

// These fields are not changed by keyed records: the attachment carries a stat level or weapon
// type of its own, which takes the place of the definition's.
TEST_F(BgWeaponFields, ReplacementFields) {
  const uint32_t rifle = Add(AutomaticRifle().Int(1380, WEAPSTATLEVEL_ACCURACY1));
  const AttachmentDef* rof =
      Attachment(AttachmentBuilder("rof", 0).StatLevel(WEAPSTATLEVEL_FIRERATE2));
  const AttachmentDef* shield =
      Attachment(AttachmentBuilder("shield", 3).WeaponType(WEAPTYPE_RIOTSHIELD));
  EXPECT_STREQ(BG_GetWeaponStatLevelName(rifle, false), "accuracy_level1");
  EXPECT_STREQ(BG_GetWeaponStatLevelName(With(rifle, {rof}), false), "firerate_level2");
  // The first attachment sets no weapon type, so it must be passed over and not hide the shield's.
  EXPECT_EQ(BG_GetWeaponType(With(rifle, {rof, shield}), false), WEAPTYPE_RIOTSHIELD);
  EXPECT_EQ(BG_GetWeaponType(rifle, false), WEAPTYPE_BULLET);
}

// One row for a getter: how to call it, and the key it must read for a single weapon and for
// akimbo. Equal keys mean that akimbo makes no difference to that getter.
struct TimingCase {
  const char* name;
  std::function<int(WeaponValue, bool akimbo)> get;
  int key, akimboKey;
};

// Every timing getter reads the key its table gives; each key holds its own number.
TEST_F(BgWeaponFields, TimingGettersReadTheirKeys) {
  WeaponBuilder builder("q7_keys_mp");
  // Since the value equals the key, a wrong answer names the field that was read by mistake. The
  // loop covers both the single block and the akimbo block; the three keys after it lie outside
  // that range.
  for (int key = 1640; key <= 2168; key += 4) builder.Int(key, key);
  builder.Int(2648, 2648).Int(2652, 2652).Int(2656, 2656);
  const uint32_t w = Add(builder);
// Builds a row for getters that share the signature (value, alternate, akimbo). The alternate mode
// is fixed to false, so no alternate time can get in the way of the key.
#define T(getter, key, akimboKey)                                                      \
  {                                                                                    \
#getter, [](WeaponValue v, bool a) { return getter(v, false, a); }, key, akimboKey \
  }
  // In the rows made by the macro the akimbo key is 300 above the single one, as in 1748 and 2048.
  // The longhand rows are for getters with other parameters, and some break that pattern: the fuse
  // time uses 1836 and 1840, and the reload variants read one key for both.
  const TimingCase cases[] = {
      T(BG_GetWeaponDropTime, 1748, 2048),
      T(BG_GetWeaponRaiseTime, 1752, 2052),
      T(BG_GetWeaponAltDropTime, 1756, 2056),
      T(BG_GetWeaponAltRaiseTime, 1760, 2060),
      T(BG_GetWeaponQuickDropTime, 1764, 2064),
      T(BG_GetWeaponQuickRaiseTime, 1768, 2068),
      T(BG_GetWeaponFirstRaiseTime, 1772, 2072),
      T(BG_GetWeaponSlot38Time, 1776, 2076),
      T(BG_GetWeaponEmptyRaiseTime, 1780, 2080),
      T(BG_GetWeaponEmptyDropTime, 1784, 2084),
      T(BG_GetWeaponSprintInTime, 1788, 2088),
      T(BG_GetWeaponSprintLoopTime, 1792, 2092),
      T(BG_GetWeaponSprintOutTime, 1796, 2096),
      T(BG_GetWeaponForcedLowerTime, 1800, 2100),
      T(BG_GetWeaponLoweredLoopTime, 1804, 2104),
      T(BG_GetWeaponForcedRaiseTime, 1808, 2108),
      T(BG_GetWeaponSlot62Time, 1812, 2112),
      T(BG_GetWeaponSlot63Time, 1824, 2124),
      T(BG_GetWeaponSlot67Time, 1856, 2156),
      T(BG_GetWeaponSlot68Time, 1860, 2160),
      T(BG_GetWeaponSlot69Time, 1864, 2164),
      T(BG_GetWeaponSlot70Time, 1868, 2168),
      T(BG_GetWeaponReloadStartTime, 1712, 2012),
      T(BG_GetWeaponReloadEndTime, 1720, 2020),
      T(BG_GetWeaponRechamberTime, 1660, 1960),
      T(BG_GetWeaponRechamberTimeNoOverride, 1664, 1964),
      T(BG_GetWeaponRechamberBrassTime, 1668, 1968),
      {"ReloadTime",
       [](WeaponValue v, bool a) { return BG_GetWeaponReloadTime(v, false, a, false); }, 1692,
       1992},
      {"ReloadTime variant",
       [](WeaponValue v, bool a) { return BG_GetWeaponReloadTime(v, false, a, true); }, 1724, 1724},
      {"ReloadEmptyTime",
       [](WeaponValue v, bool a) { return BG_GetWeaponReloadEmptyTime(v, false, a, false); }, 1700,
       2000},
      {"ReloadEmptyTime variant",
       [](WeaponValue v, bool a) { return BG_GetWeaponReloadEmptyTime(v, false, a, true); }, 1732,
       1732},
      {"ReloadAddTime",
       [](WeaponValue v, bool a) { return BG_GetWeaponReloadAddTime(v, false, a, false); }, 1704,
       2004},
      {"ReloadAddTime variant",
       [](WeaponValue v, bool a) { return BG_GetWeaponReloadAddTime(v, false, a, true); }, 1728,
       1728},
      {"ReloadEmptyAddTime",
       [](WeaponValue v, bool a) { return BG_GetWeaponReloadEmptyAddTime(v, false, a, false); },
       1708, 2008},
      {"ReloadEmptyAddTime variant",
       [](WeaponValue v, bool a) { return BG_GetWeaponReloadEmptyAddTime(v, false, a, true); },
       1736, 1736},
      {"ReloadStartAddTime",
       [](WeaponValue v, bool a) { return BG_GetWeaponReloadStartAddTime(v, false, a); }, 1716,
       2016},
      {"FuseTime", [](WeaponValue v, bool a) { return BG_GetWeaponFuseTime(v, false, a); }, 1836,
       1840},
      {"OffhandStartTime",
       [](WeaponValue v, bool) { return BG_GetWeaponOffhandStartTime(v, false); }, 1676, 1676},
      {"InspectTime", [](WeaponValue v, bool) { return BG_GetWeaponInspectTime(v, false); }, 2656,
       2656},
      {"MeleeTime",
       [](WeaponValue v, bool a) {
         // One call fills both the time and the delay, so each gets a row that returns just its
         // half. With a null perk list the raw field values come back, with no perk factor
         // applied.
         int t, d;
         BG_GetWeaponMeleeTimes(nullptr, v, false, a, &t, &d);
         return t;
       },
       1684, 1984},
      {"MeleeDelay",
       [](WeaponValue v, bool a) {
         int t, d;
         BG_GetWeaponMeleeTimes(nullptr, v, false, a, &t, &d);
         return d;
       },
       1644, 1944},
      {"MeleeVariantTime",
       [](WeaponValue v, bool a) {
         // The variant has its own pair of fields, 4 above the plain melee's: 1688 for the time
         // and 1648 for the delay.
         int t, d;
         BG_GetWeaponMeleeVariantTimes(nullptr, v, false, a, 12, &t, &d);
         return t;
       },
       1688, 1988},
      {"MeleeVariantDelay",
       [](WeaponValue v, bool a) {
         int t, d;
         BG_GetWeaponMeleeVariantTimes(nullptr, v, false, a, 12, &t, &d);
         return d;
       },
       1648, 1948},
      {"FireAnimTime",
       [](WeaponValue v, bool a) {
         // The two outputs follow different layouts: the time's akimbo key is the next int, 2652
         // after 2648, while the delay's is 300 higher, 1940 after 1640.
         int t, d;
         BG_GetWeaponFireAnimTimes(v, false, a, 3, &t, &d);
         return t;
       },
       2648, 2652},
      {"FireAnimDelay",
       [](WeaponValue v, bool a) {
         int t, d;
         BG_GetWeaponFireAnimTimes(v, false, a, 3, &t, &d);
         return d;
       },
       1640, 1940},
  };
#undef T
  for (const TimingCase& c : cases) {
    EXPECT_EQ(c.get(w, false), c.key) << c.name;
    EXPECT_EQ(c.get(w, true), c.akimboKey) << c.name << " akimbo";
  }
}

// An override record names one or two attachments by their place in the weapon's list, counted
// from 1, with 0 for none. Its score is the share of the named attachments that are fitted, and
// the record with the highest score wins.
TEST_F(BgWeaponFields, AnimationOverridesPickTheBestRecord) {
  const AttachmentDef* acog = Attachment(AttachmentBuilder("acog", 2));
  const AttachmentDef* fmj = Attachment(AttachmentBuilder("fmj", 0));
  const AttachmentDef* grip = Attachment(AttachmentBuilder("grip", 3));
  static TestXAnim one = {"one", {}}, two = {"two", {}}, base = {"base", {}};
  // Builds the same weapon with the pair's record before or after the single one. The winner must
  // be the same both times, so it is chosen by score and not by position.
  auto weapon = [&](const char* name, bool pairFirst) {
    WeaponBuilder b = AutomaticRifle();
    // Key 0 is the weapon's name; changing it gives the two variants separate entries.
    b.Pointer(0, name)
        .Attachments({acog, fmj, grip})
        .Anim(5, reinterpret_cast<const XAnim*>(&base));
    const XAnim* a1 = reinterpret_cast<const XAnim*>(&one);
    const XAnim* a2 = reinterpret_cast<const XAnim*>(&two);
    if (pairFirst) b.AnimOverride(0, 1, 2, 5, 0, 0, a2, a2);
    b.AnimOverride(0, 1, 0, 5, 0, 0, a1, a1);
    if (!pairFirst) b.AnimOverride(0, 1, 2, 5, 0, 0, a2, a2);
    // Drop-time records: the best score wins, time 0 keeps the field, alternate time in alt.
    b.AnimOverride(0, 3, 0, 39, 450, 470)
        .AnimOverride(0, 2, 3, 39, 420)
        .AnimOverride(1, 3, 0, 39, 1)
        .AnimOverride(0, 3, 0, 40, 2);
    return Add(b);
  };
  for (bool pairFirst : {true, false}) {
    const uint32_t w = weapon(pairFirst ? "q7_pair_first_mp" : "q7_pair_last_mp", pairFirst);
    const XAnim* main[WEAPON_ANIM_COUNT];
    const XAnim* mainAlt[WEAPON_ANIM_COUNT];
    const XAnim* other[WEAPON_ANIM_COUNT] = {};
    const XAnim* otherAlt[WEAPON_ANIM_COUNT] = {};
    struct Case {
      std::vector<const AttachmentDef*> attachments;
      const char* slot5;
    };
    const Case cases[] = {
        {{acog, fmj}, "two"},  // both named: the pair (2 of 2) beats the single (1 of 1)
        {{acog}, "one"},       // one of the pair (1 of 2) loses to the single that matches
        {{fmj}, "two"},        // only the pair names fmj (1 of 2)
        {{grip}, "base"},
    };
    for (const Case& c : cases) {
      // True with attachments fitted, also for the grip, which leaves slot 5 as it was. The result
      // therefore says nothing about one particular slot.
      ASSERT_TRUE(
          BG_BuildWeaponAnimSet(With(w, c.attachments), false, main, mainAlt, other, otherAlt));
      // Reads the animation's name through its first member, so the name must stay first in
      // TestXAnim for this cast to work.
      EXPECT_STREQ(*reinterpret_cast<const char* const*>(main[5]), c.slot5)
          << pairFirst << " " << c.attachments[0]->name;
    }
    // Without attachments the result is false, but the set is still filled from the definition.
    // False means that no override applied, not that the call failed.
    EXPECT_FALSE(BG_BuildWeaponAnimSet(w, false, main, mainAlt, other, otherAlt));
    EXPECT_STREQ(*reinterpret_cast<const char* const*>(main[5]), "base");

    // The grip alone matches its own record fully and gives 450, or 470 in alternate mode, against
    // half of the fmj pair. With both fitted the pair scores 2 of 2, so 420. The sight has no
    // drop-time record and the field's 500 stays.
    EXPECT_EQ(BG_GetWeaponDropTime(With(w, {grip}), false, false), 450);
    EXPECT_EQ(BG_GetWeaponDropTime(With(w, {grip}), true, false), 470);
    EXPECT_EQ(BG_GetWeaponDropTime(With(w, {fmj, grip}), false, false), 420);
    EXPECT_EQ(BG_GetWeaponDropTime(With(w, {acog}), false, false), 500);
    EXPECT_EQ(BG_GetWeaponDropTime(w, false, false), 500);
  }
}

TEST_F(BgWeaponFields, SoundOverridesAndTimeTriples) {
  const AttachmentDef* acog = Attachment(AttachmentBuilder("acog", 2));
  const AttachmentDef* fmj = Attachment(AttachmentBuilder("fmj", 0));
  // Only the addresses matter: they stand for sound lists and are compared, not read.
  static int quiet, quietAlt, both;
  // The time override belongs to attachment 2, the fmj, and holds three times: reload add, empty
  // reload add and reload start add.
  const uint32_t w = Add(AutomaticRifle()
                             .Attachments({acog, fmj})
                             .SoundOverride(1, 0, 4, &quiet, &quietAlt)
                             .SoundOverride(1, 2, 4, &both, &both)
                             .TimeOverride(2, 900, 910, 920)
                             .Int(1704, 300));
  EXPECT_EQ(BG_FindSoundOverride(With(w, {acog}), false, 4),
            reinterpret_cast<SndAliasList*>(&quiet));
  EXPECT_EQ(BG_FindSoundOverride(With(w, {acog}), true, 4),
            reinterpret_cast<SndAliasList*>(&quietAlt));
  // Both records fit here, one by 1 of 1 and the other by 2 of 2. The one that names more fitted
  // attachments must win such a tie in share.
  EXPECT_EQ(BG_FindSoundOverride(With(w, {acog, fmj}), false, 4),
            reinterpret_cast<SndAliasList*>(&both));
  // No record for the slot, or no attachments, gives null, so callers must be ready for it.
  EXPECT_EQ(BG_FindSoundOverride(With(w, {acog}), false, 5), nullptr);
  EXPECT_EQ(BG_FindSoundOverride(w, false, 4), nullptr);

  const WeaponValue withFmj = With(w, {fmj});
  // The three times replace the fields only in alternate mode with the fmj fitted. Normal mode
  // returns the field's 300, and akimbo reads its own field, which is 0 here.
  EXPECT_EQ(BG_GetWeaponReloadAddTime(withFmj, true, false, false), 900);
  EXPECT_EQ(BG_GetWeaponReloadEmptyAddTime(withFmj, true, false, false), 910);
  EXPECT_EQ(BG_GetWeaponReloadStartAddTime(withFmj, true, false), 920);
  EXPECT_EQ(BG_GetWeaponReloadAddTime(withFmj, false, false, false), 300);
  EXPECT_EQ(BG_GetWeaponReloadAddTime(withFmj, true, true, false), 0);  // the akimbo key
  EXPECT_EQ(BG_GetWeaponReloadAddTime(With(w, {acog}), true, false, false), 300);
}

TEST_F(BgWeaponFields, MeleeAndPlayerScaledTimes) {
  const uint32_t rifle = Add(AutomaticRifle().Int(1848, 1000));
  const uint32_t shield = Add(RiotShield());
  uint32_t perks[4] = {};
  int time, delay;
  // No perk bit is set yet, so these are the weapon's own times.
  BG_GetWeaponMeleeTimes(perks, rifle, false, false, &time, &delay);
  EXPECT_EQ(time, 600);
  EXPECT_EQ(delay, 150);
  // Perks are bits in 32-bit words: number 39 is bit 7 of word 1. It scales both times by 0.65:
  // 600 becomes 390, and 150 becomes 97.5, cut to 97.
  perks[39 >> 5] |= 1u << (39 & 31);  // specialty_fastermelee
  BG_GetWeaponMeleeTimes(perks, rifle, false, false, &time, &delay);
  EXPECT_EQ(time, 390);
  EXPECT_EQ(delay, 97);
  // The faster melee perk is still set and must not change the range. The shield has a shorter
  // reach, 48 against 64, until the extended melee perk raises it to 125.
  EXPECT_EQ(BG_GetWeaponMeleeRange(perks, rifle, false), 64.0f);
  EXPECT_EQ(BG_GetWeaponMeleeRange(perks, shield, false), 48.0f);
  perks[18 >> 5] |= 1u << (18 & 31);  // specialty_extendedmelee
  EXPECT_EQ(BG_GetWeaponMeleeRange(perks, shield, false), 125.0f);

  auto ps = std::make_unique<PlayerState>();
  std::memset(ps.get(), 0, sizeof(PlayerState));
  ps->weaponSpeedScale = 0.5f;
  EXPECT_EQ(BG_GetWeaponSlot7Time(ps.get(), rifle, false), 2000);
  // The time is divided by the speed, 1000 / 0.5 = 2000. A speed of 0 must count as 1, or this
  // would divide by zero.
  ps->weaponSpeedScale = 0.0f;
  EXPECT_EQ(BG_GetWeaponSlot7Time(ps.get(), rifle, false), 1000);
}

TEST_F(BgWeaponFields, FloatArraysAndAssetFields) {
  // The field holds a pointer to this table, not the numbers themselves, so the table must outlive
  // the weapon's use and is static.
  static const float table[WEAPON_FLOAT_TABLE_COUNT] = {0.5f, 1.5f, 2.5f};
  // The last argument is the array index, so the doubling touches entry 1 alone: 1.5 becomes 3,
  // while entry 2 stays 2.5.
  const AttachmentDef* heavy =
      Attachment(AttachmentBuilder("heavy", 0).Override(2816, 6, 2.0f, 0, 1));
  const uint32_t w = Add(AutomaticRifle().Pointer(2816, table));
  EXPECT_EQ(BG_GetWeaponFloatArrayField(w, false, 2816, 1), 1.5f);
  EXPECT_EQ(BG_GetWeaponFloatArrayField(With(w, {heavy}), false, 2816, 1), 3.0f);
  EXPECT_EQ(BG_GetWeaponFloatArrayField(With(w, {heavy}), false, 2816, 2), 2.5f);
  // An index one past the end and a field with no table both give 0 instead of reading memory that
  // is not there.
  EXPECT_EQ(BG_GetWeaponFloatArrayField(w, false, 2816, WEAPON_FLOAT_TABLE_COUNT), 0.0f);
  EXPECT_EQ(BG_GetWeaponFloatArrayField(w, false, 2824, 0), 0.0f);

  // A material renamed by an attachment is looked up by its new name.
  XAssetHeader scope = TestRegister(ASSET_TYPE_MATERIAL, "mtl_scope_red");
  XAssetHeader plain = TestRegister(ASSET_TYPE_MATERIAL, "mtl_scope");
  BG_GetWeaponDef(w)->scopeMaterials[0] = static_cast<Material*>(plain);
  // Appends to the material's name, so mtl_scope turns into mtl_scope_red. The definition's own
  // pointer is not changed, and the bare weapon still returns the plain material.
  const AttachmentDef* red =
      Attachment(AttachmentBuilder("red", 0).StringOverride(2616, 2, "_red"));
  EXPECT_EQ(BG_GetWeaponMaterialField(w, false, 2616), plain);
  EXPECT_EQ(BG_GetWeaponMaterialField(With(w, {red}), false, 2616), scope);

  // The laser likewise; no weapon carries none.
  XAssetHeader laser = TestRegister(ASSET_TYPE_LASER, "laser_rifle");
  XAssetHeader green = TestRegister(ASSET_TYPE_LASER, "laser_rifle_green");
  BG_GetWeaponDef(w)->laser = static_cast<LaserDef*>(laser);
  const AttachmentDef* greenLaser =
      Attachment(AttachmentBuilder("greenlaser", 0).StringOverride(offsetof(WeaponDef, laser), 2, "_green"));
  EXPECT_EQ(BG_GetWeaponLaser(w, false), laser);
  EXPECT_EQ(BG_GetWeaponLaser(With(w, {greenLaser}), false), green);
  EXPECT_EQ(BG_GetWeaponLaser(0, false), nullptr);
}

// Server and prediction run the same rules on different threads: the answers must be the same
// to the bit.
TEST_F(BgWeaponFields, SameAnswersOnEveryThread) {
  const uint32_t rifle = Add(AutomaticRifle().Float(kFloat, 0.3f));
  // The float field chains both attachments: 0.3 plus a tenth of it, times 1.3. Such a chain shows
  // a difference in rounding or in order in its last bits.
  const AttachmentDef* a =
      Attachment(AttachmentBuilder("a", 0).Override(kFloat, 5, 0.1f).Override(kDropTime, 6, 1.7f));
  const AttachmentDef* b = Attachment(AttachmentBuilder("b", 2)
                                          .Override(kFloat, 6, 1.3f)
                                          .Override(kDropTime, 4, 0.37f, OVERRIDE_KIND_SECONDS));
  const WeaponValue value = With(rifle, {a, b});
  auto compute = [value]() {
    std::vector<uint32_t> bits;
    // The seed is local, so both runs draw the same random numbers. A seed shared between the
    // threads would make the answers depend on timing.
    uint32_t seed = 0x5EED;
    for (int i = 0; i < 64; ++i) {
      const float f =
          BG_GetWeaponFloatField(value, i & 1, kFloat) * BG_SeededRandomFloat(-1, 1, &seed);
      uint32_t word;
      // Copies the float's bits into an integer because comparing floats would treat 0 and -0 as
      // equal and a NaN as different from itself.
      std::memcpy(&word, &f, sizeof(word));
      bits.push_back(word);
      bits.push_back(static_cast<uint32_t>(BG_GetWeaponDropTime(value, false, false)));
    }
    return bits;
  };
  const std::vector<uint32_t> here = compute();
  std::vector<uint32_t> there;
  std::thread other([&] { there = compute(); });
  // The join must come before the comparison: until the thread has ended, reading its vector would
  // be a data race.
  other.join();
  EXPECT_EQ(here, there);
  // Equal answers could still be equally wrong, so one is checked by value. Entry 1 is the first
  // drop time: 500 * 1.7 = 850, plus 0.37 seconds as 370, gives 1220.
  EXPECT_EQ(here[1], static_cast<uint32_t>(500.0f * 1.7f + 0.37f * 1000.0f));
}

}  // namespace
