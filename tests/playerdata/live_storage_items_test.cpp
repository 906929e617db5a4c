// Lock states of a small unlock table over the offline player's fresh data: a row per rule
// (rank, title and icon bits, prestige, challenges and their alternatives, attachment progress,
// features), the item-id forms, the challenge helpers and the challenge defaults.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/config/dvar.h"
#include "core/text/com_helpers.h"
#include "playerdata/grants.h"
#include "playerdata/live_storage_items.h"
#include "playerdata/live_storage_stats.h"
#include "playerdata/player_data.h"
#include "playerdata/player_data_access.h"
#include "playerdata/player_data_sections.h"
#include "playerdata/stats_table.h"
#include "progression_world.h"

namespace {

// Checks how unlock rules, item ids and challenges are evaluated over small tables and fresh
// offline data. The fixture registers the tables, resets the private stats and offers helpers that
// bind a data section anew on each call, so they follow whichever stats source is in force. Tests
// write progress through those helpers, then ask for a lock state, an id, a name or a tier and
// compare it. Table columns, bit numbers and expected details depend on each other, so a changed
// row usually means a changed expectation.
uint32_t H(const char* name) { return Com_HashString(name, 0); }

// Columns are read by position: 0 the item, 1 its kind, 2 the rank, 3 a challenge with its tier, 7
// alternative challenges and 8 the prestige. The count of commas therefore matters: in the
// pres_gun row seven commas follow "weapon", which puts the 1 in column 8.
constexpr const char* kUnlocks =
    "rank2_gun,weapon,2\n"
    "title_vet,title,3\n"
    "icon_x,icon,3\n"
    "pres_gun,weapon,,,,,,,1\n"
    "marks_sight,attachment,,ch_marksman_2\n"
    "alt_gun,weapon,3,,,,,ch_veteran; ch_marksman\n"
    "reflex_ak,attachmentUnlockSpecial,,ch_attach_unlock_reflex_ak_1\n"
    "feature_x,feature,3\n"
    "both_gun,weapon,3,,,,,,1\n"
    "loot_hat,loot,,ch_marksman_3\n";

// A statstable row: an index (0), class (2), name (4), id (49), replacement id (50), source (52), base weapon (59).
std::string StatsRow(const char* cls, const char* name, const char* id, const char* source, const char* base = "",
                     const char* replacement = "") {
  // The base weapon sits in the last cell, index 59, so the row needs all 60; cells not set stay
  // empty.
  std::string cells[60];
  cells[0] = "1";
  cells[2] = cls;
  cells[4] = name;
  cells[49] = id;
  cells[50] = replacement;
  cells[52] = source;
  cells[59] = base;
  std::string row;
  // Puts a comma before each cell but the first, giving 59 commas for 60 columns.
  for (int i = 0; i < 60; i++) row += (i ? "," : "") + cells[i];
  return row + "\n";
}

class LiveStorageItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.Start([this] {
      // The pointer is kept because State passes the table itself to the lock-state call, along
      // with a row number in it.
      table_ = static_cast<const StringTable*>(TestRegisterStringTable(ITEMS_UNLOCK_TABLE, kUnlocks));
      // The row's index, 1 for title_vet, is the bit that SetBit must set in titleUnlocked.
      TestRegisterStringTable("mp/callingcards.csv", "0,card_default\n1,title_vet\n");
      // Here the bit is not the index 0 but the 5 in column 13, ten commas after the name in
      // column 3.
      TestRegisterStringTable("mp/emblemsOrBackings.csv", "0,,,icon_x,,,,,,,,,,5\n");
      // The 3 in column 6 is the unlock bit, distinct from the row's index 1; the reticle row
      // below does the same with 4.
      TestRegisterStringTable("mp/camoTable.csv", "1,camo_green,,,,,3\n");
      TestRegisterStringTable("mp/reticleTable.csv", "1,dot_red,,,,,4\n");
      // Two rows share the base weapon "ak", so attachment progress for "ak" adds them up. The
      // m4_mp row carries 0x101 as its replacement id, which redirects its lookups to ak_mp.
      TestRegisterStringTable(STATS_TABLE, StatsRow("weapon_assault", "rank2_gun", "0x100", "default") +
                                               StatsRow("weapon_assault", "ak_mp", "0x101", "", "ak") +
                                               StatsRow("weapon_assault", "ak_gold_mp", "0x102", "mtx", "ak") +
                                               StatsRow("weapon_camo", "camo_green", "0x103", "") +
                                               StatsRow("weapon_reticle", "dot_red", "0x104", "loot") +
                                               StatsRow("weapon_assault", "m4_mp", "0x105", "", "m4", "0x101"));
    });
    Dvar_RegisterInt(ITEMS_DVAR_NO_RANK_LOCKS, "", 0, INT_MIN, INT_MAX, 0);
    // Sets the value explicitly, so a test starts from 0 whatever the setting held before.
    Dvar_SetIntByHash(ITEMS_DVAR_NO_RANK_LOCKS, "", 0);
    LiveStorage_ResetStatsToDefaults(0, LIVESTORAGE_SOURCE_PRIVATE);
  }
  void TearDown() override { world_.Stop(); }

  // Uses EXPECT rather than ASSERT because a gtest ASSERT returns without a value and so fits only
  // void functions.
  DDLContext Bind(int section) {
    DDLContext context{};
    EXPECT_TRUE(LiveStorage_GetPlayerDataRoot(&context, 0, section));
    return context;
  }
  // Path elements are name hashes or plain array indexes, from the section's root down to one
  // integer.
  void SetRanked(std::initializer_list<uint32_t> path, int value) {
    DDLContext match = Bind(PLAYERDATA_SECTION_RANKED);
    ASSERT_TRUE(PlayerData_SetInt(&match, path.begin(), static_cast<int>(path.size()), value, nullptr,
                                  PLAYERDATA_SECTION_RANKED));
  }
  // Writes 1 to one element of a common-data array. Which source receives it depends on the source
  // in force at the time of the call.
  void SetBit(const char* member, int index) {
    DDLContext common = Bind(PLAYERDATA_SECTION_COMMON);
    const uint32_t path[2] = {H(member), static_cast<uint32_t>(index)};
    ASSERT_TRUE(PlayerData_SetSmallNumber(&common, path, 2, 1, nullptr, PLAYERDATA_SECTION_COMMON));
  }
  int RankedInt(std::initializer_list<uint32_t> path) {
    return LiveStorage_GetInt(0, path.begin(), static_cast<int>(path.size()), PLAYERDATA_SECTION_RANKED);
  }
  // Finds the item's row by its name in column 0 and binds both sections just before asking, so
  // changed data or a forced source takes effect at once.
  int State(const char* item, int* detail) {
    DDLContext common = Bind(PLAYERDATA_SECTION_COMMON), match = Bind(PLAYERDATA_SECTION_RANKED);
    return LiveStorage_GetItemLockState(0, &common, &match, table_, StringTable_LookupRowNum(table_, 0, item), detail);
  }

  q7test::ProgressionWorld world_;
  const StringTable* table_ = nullptr;
};

TEST_F(LiveStorageItemsTest, EachRuleOfTheDecision) {
  struct Case {
    const char* what;
    const char* item;
    int xp, prestige, veteran, marksman, attachmentUsed, noRankLocks;
    const char* bit;
    // The detail explains the state: the rank or prestige needed, or for a challenge its number
    // times 100 plus the tier, so 302 is tier 2 of challenge 3. It is 0 for unlocked and for not
    // owned.
    int state, detail;
  } const cases[] = {
      {"below the rank", "rank2_gun", 100, 0, 0, 0, 0, 0, nullptr, LOCK_STATE_RANK, 2},
      {"at the rank", "rank2_gun", 300, 0, 0, 0, 0, 0, nullptr, LOCK_STATE_UNLOCKED, 0},
      {"the setting lifts rank rules", "rank2_gun", 0, 0, 0, 0, 0, 1, nullptr, LOCK_STATE_UNLOCKED, 0},
      {"a title needs its rank", "title_vet", 0, 0, 0, 0, 0, 0, nullptr, LOCK_STATE_RANK, 3},
      {"a prestiged title skips its rank", "title_vet", 0, 1, 0, 0, 0, 0, nullptr, LOCK_STATE_UNLOCKED, 0},
      {"a private title bit wins", "title_vet", 0, 0, 0, 0, 0, 0, "titleUnlocked", LOCK_STATE_UNLOCKED, 0},
      {"an icon's bit is its column 13", "icon_x", 0, 0, 0, 0, 0, 0, "iconUnlocked", LOCK_STATE_UNLOCKED, 0},
      {"below the prestige", "pres_gun", 0, 0, 0, 0, 0, 0, nullptr, LOCK_STATE_PRESTIGE, 1},
      {"at the prestige", "pres_gun", 0, 1, 0, 0, 0, 0, nullptr, LOCK_STATE_UNLOCKED, 0},
      {"the setting keeps prestige rules", "both_gun", 0, 0, 0, 0, 0, 1, nullptr, LOCK_STATE_PRESTIGE, 1},
      {"a challenge tier not passed", "marks_sight", 0, 0, 0, 2, 0, 0, nullptr, LOCK_STATE_CHALLENGE, 302},
      {"a challenge tier passed", "marks_sight", 0, 0, 0, 3, 0, 0, nullptr, LOCK_STATE_UNLOCKED, 0},
      {"the first alternative passed", "alt_gun", 0, 0, 2, 0, 0, 0, nullptr, LOCK_STATE_UNLOCKED, 0},
      {"only the first alternative counts", "alt_gun", 0, 0, 1, 9, 0, 0, nullptr, LOCK_STATE_RANK, 3},
      {"attachment progress reached", "reflex_ak", 0, 0, 0, 0, 5, 0, nullptr, LOCK_STATE_UNLOCKED, 0},
      {"attachment progress used up", "reflex_ak", 0, 0, 0, 0, 6, 0, nullptr, LOCK_STATE_CHALLENGE, 501},
      {"a prestiged feature", "feature_x", 0, 1, 0, 0, 0, 0, nullptr, LOCK_STATE_UNLOCKED, 0},
      {"loot sets no challenge", "loot_hat", 0, 0, 0, 0, 0, 0, nullptr, LOCK_STATE_NOT_OWNED, 0},
  };
  for (const Case& c : cases) {
    // Starts each case from defaults, otherwise a title bit set by one case would unlock the title
    // in the next.
    LiveStorage_ResetStatsToDefaults(0, LIVESTORAGE_SOURCE_PRIVATE);
    // The gun's rank 2 is not yet reached with 100 experience but is with 300.
    SetRanked({H("experience")}, c.xp);
    SetRanked({H("prestige")}, c.prestige);
    SetRanked({H("challengeState"), H("ch_veteran")}, c.veteran);
    // A tier counts as passed once the state is above it: marks_sight asks for tier 2, so state 2
    // stays locked and 3 unlocks. For alt_gun a marksman state of 9 does not help while veteran is
    // at 1.
    SetRanked({H("challengeState"), H("ch_marksman")}, c.marksman);
    // 20 + 15 reflex kills over the two "ak" weapons, less those already spent; the target is 30.
    SetRanked({H("weaponStats"), H("ak_mp"), H("reflex")}, 20);
    SetRanked({H("weaponStats"), H("ak_gold_mp"), H("reflex")}, 15);
    // Belongs to another base weapon and must not count. With 6 spent the two "ak" weapons leave
    // 35 - 6 = 29, below 30; these 40 would lift the sum over the target and unlock the item
    // wrongly.
    SetRanked({H("weaponStats"), H("m4_mp"), H("reflex")}, 40);
    SetRanked({H("attachUnlock_reflex"), H("ak")}, c.attachmentUsed);
    // The bit has to match the tables in SetUp: 5 from the emblem row's column 13, 1 from the
    // calling card's index.
    if (c.bit) SetBit(c.bit, !strcmp(c.bit, "iconUnlocked") ? 5 : 1);
    Dvar_SetIntByHash(ITEMS_DVAR_NO_RANK_LOCKS, "", c.noRankLocks);
    // Starts at -1, so the unlocked cases also prove that the detail gets written as 0.
    int detail = -1;
    EXPECT_EQ(State(c.item, &detail), c.state) << c.what;
    EXPECT_EQ(detail, c.detail) << c.what;
  }
}

// Sets the title bit in both sources, then asks with the ranked one forced and again without the
// force. Experience stays at its default, so only the bit could unlock the title.
TEST_F(LiveStorageItemsTest, TheRankedSourceDoesNotConsultThePrivateBits) {
  // Fresh ranked data pushes the profile's marks into the private source: its own bit comes after.
  LiveStorage_ResetStatsToDefaults(0, LIVESTORAGE_SOURCE_RANKED);
  SetBit("titleUnlocked", 1);
  // From here the helpers bind the ranked data, so the next bit goes there and not into the
  // private source.
  LiveStorage_SetForcedStatsSource(0, LIVESTORAGE_SOURCE_RANKED);
  SetBit("titleUnlocked", 1);
  int detail = 0;
  EXPECT_EQ(State("title_vet", &detail), LOCK_STATE_RANK);
  // Must come before the second question: with the force gone, State reads the private data, where
  // the bit decides.
  LiveStorage_ClearForcedStatsSource(0);
  EXPECT_EQ(State("title_vet", &detail), LOCK_STATE_UNLOCKED) << "the private source's own bit";
}

TEST_F(LiveStorageItemsTest, ByNameAndByIdAndTheirTexts) {
  // A name without an unlock row has no rule to fail and so counts as unlocked.
  EXPECT_EQ(LiveStorage_GetItemLockStateByName(0, "not_in_the_table"), LOCK_STATE_UNLOCKED);
  EXPECT_EQ(LiveStorage_GetItemLockStateByName(0, "rank2_gun"), LOCK_STATE_RANK);
  EXPECT_EQ(LiveStorage_GetItemLockStateById(0, 0x100), LOCK_STATE_RANK) << "a default item by its name";
  EXPECT_EQ(LiveStorage_GetItemLockStateById(0, 0x104), LOCK_STATE_HIDDEN) << "loot the inventory does not hold";
  // The lock-state command takes any hexadecimal text as the id, ids no row holds too.
  const struct {
    const char* text;
    uint64_t id;
  } ids[] = {{"0x100", 0x100},      {"100", 0x100}, {"100zz", 0x100}, {"zz", 0}, {"", 0},
             {"0X5bce8540", 0x5BCE8540}, {"123456789abcdef01", UINT64_MAX}};
  // Parsing stops at the first character that is no hexadecimal digit, so "100zz" gives 0x100 and
  // a text without digits gives 0. The last text has 17 digits, more than 64 bits hold, and ends
  // at the maximum instead of wrapping.
  for (const auto& id : ids) EXPECT_EQ(PlayerData_ParseHex64(id.text), id.id) << id.text;
  // An id of no row is no default item, and the inventory holds none of it.
  EXPECT_EQ(LiveStorage_GetItemLockStateById(0, 0x7777), LOCK_STATE_HIDDEN);
  EXPECT_EQ(LiveStorage_GetItemLockStateById(0, UINT32_MAX), LOCK_STATE_HIDDEN);
  // The rank rule of rank2_gun supplies this text, while ak_mp has no row in the unlock table and
  // gets an empty string rather than null.
  EXPECT_STREQ(LiveStorage_GetLockDescription(0, 0x100), "LUA_MENU_ITEM_LEVEL_UNLOCK_DESC");
  EXPECT_STREQ(LiveStorage_GetLockDescription(0, 0x101), "") << "no unlock row";
  const struct {
    int code;
    const char* name;
  } names[] = {{0, "Unlocked"}, {1, "Locked"}, {2, "Locked"}, {3, "Locked"}, {5, "Locked"},
               {13, "Locked"},  {15, "Hidden"}, {16, "Hidden"}};
  for (const auto& n : names) EXPECT_STREQ(LiveStorage_GetLockStateName(n.code), n.name) << n.code;
  // With the source invalid, an item that has a rule answers "unbound" since its data cannot be
  // read, but an unlisted name is still unlocked because no data is needed for it.
  LiveStorage_SetSourceValidForTest(0, LIVESTORAGE_SOURCE_PRIVATE, false);
  EXPECT_EQ(LiveStorage_GetItemLockStateByName(0, "rank2_gun"), LOCK_STATE_UNBOUND);
  EXPECT_EQ(LiveStorage_GetItemLockStateByName(0, "not_in_the_table"), LOCK_STATE_UNLOCKED);
}

// Covers lookups between ids and names with the replacement column, the class tests, and the
// unlock bits that camos and reticles set.
TEST_F(LiveStorageItemsTest, ItemIdsNamesClassesAndTheirBits) {
  EXPECT_EQ(LiveStorage_GetItemIdForName("ak_mp"), 0x101u);
  EXPECT_EQ(LiveStorage_GetItemIdForName("m4_mp"), 0x101u) << "through the replacement column";
  EXPECT_EQ(LiveStorage_GetItemIdForName("nothing"), 0u);
  EXPECT_STREQ(LiveStorage_GetItemNameForId(0x105), "ak_mp") << "the replacement's name";
  // An id carrying the copy bit must find the same row as the plain 0x102.
  EXPECT_STREQ(LiveStorage_GetItemNameForId(0x102 | ITEM_GUID_COPY_BIT), "ak_gold_mp");
  EXPECT_TRUE(LiveStorage_IsDefaultItem(0x100));
  EXPECT_FALSE(LiveStorage_IsDefaultItem(0x104));
  EXPECT_TRUE(LiveStorage_IsWeaponCamo(0x103));
  EXPECT_FALSE(LiveStorage_IsWeaponCamo(0x104));
  EXPECT_TRUE(LiveStorage_IsWeaponReticle(0x104));
  // Clears the flag left by earlier work, so the last check can only be satisfied by the unlocks
  // below.
  LiveStorage_ClearStatsChanged(0);
  LiveStorage_UnlockCamo(0, 0x103);
  LiveStorage_UnlockReticle(0, 0x104);
  LiveStorage_UnlockReticle(0, 0x100);  // no reticle row: nothing
  // The bit numbers come from column 6 of the camo and reticle tables, not from their index
  // column, which is 1 in both.
  const uint32_t camo[2] = {H("unlockedCamo"), 3}, reticle[2] = {H("unlockedReticles"), 4};
  EXPECT_TRUE(LiveStorage_GetBool(0, camo, 2, PLAYERDATA_SECTION_COMMON));
  EXPECT_TRUE(LiveStorage_GetBool(0, reticle, 2, PLAYERDATA_SECTION_COMMON));
  EXPECT_TRUE(LiveStorage_IsStatsChanged(0, LIVESTORAGE_SOURCE_PRIVATE));
}

// A stats table of another layout (too few columns for the GUID) holds no items: its lookups
// answer "none" instead of a drop error on every frame that asks.
class NarrowStatsTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Seven columns put ak_mp in the name column 4, so a search by name could match, but there is
    // no column 49 to take an id from.
    world_.Start([] { TestRegisterStringTable(STATS_TABLE, "0,weapon,x,y,ak_mp,z,w\n"); });
  }
  void TearDown() override { world_.Stop(); }
  q7test::ProgressionWorld world_;
};

TEST_F(NarrowStatsTableTest, HoldsNoItems) {
  // In these tests a drop error travels as a C++ exception, so this catches a lookup that reads
  // past the last column.
  EXPECT_NO_THROW({
    EXPECT_EQ(LiveStorage_GetItemSource(0x101), ITEM_TYPE_UNKNOWN);
    EXPECT_EQ(LiveStorage_GetItemIdForName("ak_mp"), 0u);
    EXPECT_STREQ(LiveStorage_GetItemNameForId(0x101), "");
  });
}

TEST_F(LiveStorageItemsTest, ChallengeTiersAndAttachmentProgress) {
  // The tiers of ch_marksman begin at 10, 50 and 100: 49 is still tier 2 and 50 is tier 3.
  // Progress far beyond the last target stays at 4, and an unknown challenge gives 1.
  const struct {
    int progress;
    const char* challenge;
    int tier;
  } tiers[] = {{0, "ch_marksman", 1},   {10, "ch_marksman", 2},  {49, "ch_marksman", 2}, {50, "ch_marksman", 3},
               {100, "ch_marksman", 4}, {5000, "ch_marksman", 4}, {5000, "unknown", 1}};
  for (const auto& t : tiers) {
    EXPECT_EQ(LiveStorage_GetChallengeTierForProgress(t.progress, t.challenge), t.tier) << t.challenge << " " << t.progress;
  }
  // Leaves 40 kills less 5 spent, so 35 is expected below, with or without a tier at the end of
  // the name. Names lacking an attachment or weapon, or naming a weapon without stats, give 0.
  SetRanked({H("weaponStats"), H("ak_mp"), H("reflex")}, 40);
  SetRanked({H("attachUnlock_reflex"), H("ak")}, 5);
  DDLContext match = Bind(PLAYERDATA_SECTION_RANKED);
  const struct {
    const char* name;
    int progress;
  } names[] = {{"ch_attach_unlock_reflex_ak", 35}, {"ch_attach_unlock_reflex_ak_2", 35}, {"ch_attach_unlock_", 0},
               {"ch_attach_unlock_reflex", 0},     {"short", 0},                       {"ch_attach_unlock_reflex_m9", 0}};
  for (const auto& n : names) EXPECT_EQ(LiveStorage_GetAttachmentProgress(&match, n.name), n.progress) << n.name;
  // 40 - 100 would be -60, which is held at 0.
  SetRanked({H("attachUnlock_reflex"), H("ak")}, 100);
  EXPECT_EQ(LiveStorage_GetAttachmentProgress(&match, "ch_attach_unlock_reflex_ak"), 0) << "never below 0";
  // Gives back the spent kills so the full 40 counts; that is past the target of 30, hence state 2
  // below.
  SetRanked({H("attachUnlock_reflex"), H("ak")}, 0);
  // The attachment challenge reads its progress and its tier from the weapons.
  EXPECT_EQ(LiveStorage_GetChallengeProgress(&match, "ch_attach_unlock_reflex_ak"), 40);
  EXPECT_EQ(LiveStorage_GetChallengeState(&match, "ch_attach_unlock_reflex_ak"), 2);
  // An ordinary challenge, unlike the attachment one, is read from its stored state and progress.
  SetRanked({H("challengeState"), H("ch_marksman")}, 3);
  SetRanked({H("challengeProgress"), H("ch_marksman")}, 77);
  EXPECT_EQ(LiveStorage_GetChallengeState(&match, "ch_marksman"), 3);
  EXPECT_EQ(LiveStorage_GetChallengeProgress(&match, "ch_marksman"), 77);
  // Composed as in the lock details: 3 * 100 + 2.
  EXPECT_EQ(LiveStorage_GetChallengeNumber("ch_marksman", 2), 302);
}

TEST_F(LiveStorageItemsTest, ChallengeDefaultsAndTheSeasonalReset) {
  // Most of these would start at 1; the prestige names and the attachment challenge are left at 0.
  const struct {
    const char* challenge;
    int state;
  } fresh[] = {{"ch_prestige", 0}, {"ch_prestige_max", 0}, {"ch_marksman", 1}, {"ch_veteran", 1},
               {"ch_attach_unlock_reflex_ak", 0}};
  for (const auto& f : fresh) EXPECT_EQ(RankedInt({H("challengeState"), H(f.challenge)}), f.state) << f.challenge;
  // Gives each kind a state other than its default, so a reset and a state left alone can be told
  // apart afterwards.
  SetRanked({H("challengeState"), H("ch_veteran")}, 3);
  SetRanked({H("challengeProgress"), H("ch_veteran")}, 7);
  SetRanked({H("challengeState"), H("ch_marksman")}, 2);
  SetRanked({H("challengeState"), H("ch_prestige")}, 4);
  LiveStorage_InitChallengeStates(0, true);
  EXPECT_EQ(RankedInt({H("challengeState"), H("ch_veteran")}), 1) << "seasonal: cleared, then the default";
  EXPECT_EQ(RankedInt({H("challengeProgress"), H("ch_veteran")}), 0);
  EXPECT_EQ(RankedInt({H("challengeState"), H("ch_marksman")}), 2) << "a set state stays";
  EXPECT_EQ(RankedInt({H("challengeState"), H("ch_prestige")}), 4) << "kept out of the defaults";
  // Without the seasonal flag the clearing is wider: the marksman state that survived the call
  // above goes back to 1.
  LiveStorage_InitChallengeStates(0, false);
  EXPECT_EQ(RankedInt({H("challengeState"), H("ch_marksman")}), 1);
}

}  // namespace
