// The Engine library's progression rows over a player-data image built in code: challenges,
// promotion slots, the in-game message word, breadcrumbs and reward switches; the combat record
// over a list of weapons and the most-earned streak; time played in the gamer profile.

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "client/cl_gamer_profile.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/config/localize.h"
#include "core/text/ddl_test_support.h"
#include "lui_test_support.h"
#include "playerdata/breadcrumbs.h"
#include "playerdata/live_storage_stats.h"
#include "playerdata/player_data_sections.h"
#include "ui/lui/lui.h"

namespace {

// SetWeapon fills the stats by position in this list, so a change of order here changes the
// meaning of each row of numbers in the combat record tests.
constexpr const char* kWeaponStats[] = {"shots", "kills", "timeInUse", "hits", "deaths", "headShots", "hipfirekills"};

// 207 characters in all. The definition and the streak test share this one text, so the member
// name and the name looked up cannot drift apart.
const std::string kLongStreak = std::string(200, 'x') + "_earned";

// Ranked and common data in one definition: every section's root is the definition's root.
struct ProgressDef {
  DDLDefBuilder b{"mp/lui_progress.ddl", 1};
  DDLDef* def;
  // AddStruct returns the index that externalIndex refers to, so a record is added before the
  // member that uses it. Index 0 is the root, where the paths given to At begin.
  explicit ProgressDef(const std::vector<std::string>& weapons) {
    const int record = b.AddStruct("weaponRecord");
    for (const char* stat : kWeaponStats) b.Add(record, {.name = stat, .type = DDL_INT_TYPE, .bits = 32});
    // Its shots member is a float where the real weapons have an integer. The path can therefore
    // be found, but reading it as an integer fails, which is a different error from an unknown
    // name.
    const int odd = b.AddStruct("oddRecord");
    b.Add(odd, {.name = "shots", .type = DDL_FLOAT_TYPE, .bits = 32});
    const int stats = b.AddStruct("weaponStatsRecord");
    for (const std::string& w : weapons) b.Add(stats, {.name = w.c_str(), .type = DDL_STRUCT_TYPE, .externalIndex = record});
    b.Add(stats, {.name = "odd", .type = DDL_STRUCT_TYPE, .externalIndex = odd});
    const int awards = b.AddStruct("awardsRecord");
    // The streak row takes names without the ending: a script's 'uav' is looked up here as
    // uav_earned.
    for (const char* a : {"uav_earned", "airstrike_earned", "heli_earned"}) b.Add(awards, {.name = a, .type = DDL_INT_TYPE, .bits = 32});
    b.Add(awards, {.name = kLongStreak.c_str(), .type = DDL_INT_TYPE, .bits = 32});
    const int challengeState = b.AddStruct("challengeStateRecord");
    b.Add(challengeState, {.name = "ch_marksman", .type = DDL_INT_TYPE, .bits = 32});
    const int challengeProgress = b.AddStruct("challengeProgressRecord");
    b.Add(challengeProgress, {.name = "ch_marksman", .type = DDL_INT_TYPE, .bits = 32});
    b.Add(0, {.name = "weaponStats", .type = DDL_STRUCT_TYPE, .externalIndex = stats});
    b.Add(0, {.name = "awards", .type = DDL_STRUCT_TYPE, .externalIndex = awards});
    b.Add(0, {.name = "challengeState", .type = DDL_STRUCT_TYPE, .externalIndex = challengeState});
    b.Add(0, {.name = "challengeProgress", .type = DDL_STRUCT_TYPE, .externalIndex = challengeProgress});
    b.Add(0, {.name = "divisionChallengePlayed", .type = DDL_INT_TYPE, .bits = 32});
    b.Add(0, {.name = "divisionChallengeWon", .type = DDL_INT_TYPE, .bits = 32});
    b.Add(0, {.name = "inGameMessage", .type = DDL_INT_TYPE, .bits = 32});
    const int crumbs = b.AddStruct("unlockBreadcrumbsRecord");
    // The two arrays hold counts of new items, and unlockableState holds one bit for each item.
    // Tests have to keep categories and sub-categories below 16 and items below 64.
    b.Add(crumbs, {.name = "categoriesState", .type = DDL_SHORT_TYPE, .bits = 16, .arraySize = 16});
    b.Add(crumbs, {.name = "subCategoriesState", .type = DDL_SHORT_TYPE, .bits = 16, .arraySize = 16});
    b.Add(crumbs, {.name = "unlockableState", .type = DDL_UINT_TYPE, .bits = 1, .arraySize = 64});
    b.Add(0, {.name = "unlockBreadcrumbs", .type = DDL_STRUCT_TYPE, .externalIndex = crumbs});
    def = b.Build();
  }
};

const std::map<std::string, std::string> kTexts = {
    {"MENU_SP_TIME_PLAYED_DHMS", "&&1d &&2h &&3m &&4s"},
    {"MENU_SP_TIME_PLAYED_HMS", "&&1:&&2:&&3"},
};
// The language plays no part here. A key other than the two above gives nullptr, which means no
// translation.
const char* Lookup(const char* key) {
  const auto it = kTexts.find(key);
  return it == kTexts.end() ? nullptr : it->second.c_str();
}

class LuiProgressTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    DDL_TestReset(true);
    Loc_ResetForTest();
    Loc_RegisterDvars();
    Loc_SetTranslationSourceForTest(Lookup);
    Breadcrumbs_Init();
    // A zeroed image makes every stat start at 0, so a test sets just the values it needs. The
    // context set up next works on this memory, so image_ must not be resized afterwards.
    image_.assign(static_cast<size_t>(def_.def->byteSize), 0);
    ASSERT_TRUE(DDL_BufferInit(image_.data(), def_.def->byteSize, def_.def, &context_, nullptr, nullptr));
    // Controller 0 alone gets data. Controller 1 is left without it and serves the tests as the
    // case of a player with no data.
    LiveStorage_SetPlayerDataForTest(0, &context_);
    LiveStorage_SetSectionDef(PLAYERDATA_SECTION_RANKED, def_.def, 0);
    LiveStorage_SetSectionDef(PLAYERDATA_SECTION_COMMON, def_.def, 0);
    // Some rows ask whether the stats are valid before they read them; GetRankedPromotionSlot
    // returns nothing otherwise.
    for (int source = 0; source < LIVESTORAGE_SOURCE_COUNT; source++) LiveStorage_SetSourceValidForTest(0, source, true);
    AddStartFiles();
    Start(true);
  }
  // The image, the context and the definition are members of the fixture, so the storage has to
  // let go of them before they are destroyed. Connection state, server flag and played times are
  // global and would carry over into the next test.
  void TearDown() override {
    LiveStorage_SetPlayerDataForTest(0, nullptr);
    LiveStorage_SetSectionDef(PLAYERDATA_SECTION_RANKED, nullptr, 0);
    LiveStorage_SetSectionDef(PLAYERDATA_SECTION_COMMON, nullptr, 0);
    for (int source = 0; source < LIVESTORAGE_SOURCE_COUNT; source++) LiveStorage_SetSourceValidForTest(0, source, false);
    Loc_SetTranslationSourceForTest(nullptr);
    g_clLocal[0].connectionState = 0;
    CL_SetLocalServerRunning(false);
    GamerProfile_Get(0)->timePlayedMP = GamerProfile_Get(0)->timePlayedSO = 0;
    LuiTest::TearDown();
  }

  // Walks down from the root one name at a time, using the same state as source and target. A
  // wrong name is reported with its text, but the walk goes on, so the first failure is the one to
  // look at.
  DDLState At(std::initializer_list<const char*> path) {
    DDLState state;
    DDL_StateInit(&state, def_.def);
    for (const char* name : path) EXPECT_TRUE(DDL_StateMoveToName(&state, &state, name)) << name;
    return state;
  }
  // Writes to the image without going through a row. The fatal check leaves this helper but not
  // the test that called it.
  void SetInt(std::initializer_list<const char*> path, int value) {
    const DDLState state = At(path);
    ASSERT_TRUE(DDL_SetInt(&state, &context_, value));
  }
  // Reads the image directly, so a check on it shows what a row really stored and not what the row
  // reports.
  int GetInt(std::initializer_list<const char*> path) {
    const DDLState state = At(path);
    return DDL_GetInt(&state, &context_);
  }
  // Values follow the order of kWeaponStats, at most seven of them. With a shorter list the
  // remaining stats keep what they had.
  void SetWeapon(const char* weapon, std::initializer_list<int> values) {
    int i = 0;
    for (int v : values) SetInt({"weaponStats", weapon, kWeaponStats[i++]}, v);
  }

  static inline const std::vector<std::string> kWeapons = {"ak", "m4", "knife", "smg"};
  // Built from kWeapons when the fixture is constructed, so the definition's size is known by the
  // time SetUp allocates the image.
  ProgressDef def_{kWeapons};
  std::vector<uint8_t> image_;
  DDLContext context_;
};

// ---- challenges, promotion slots and rewards ----

TEST_F(LuiProgressTest, ChallengesReadTheRankedDataAndFallBackWithoutIt) {
  // The two values differ from each other and from the fallbacks, 1 for the state and 0 for the
  // progress, so a row that read the wrong record or no data at all would show.
  SetInt({"challengeState", "ch_marksman"}, 3);
  SetInt({"challengeProgress", "ch_marksman"}, 250);
  const struct {
    const char* call;
    const char* result;
  } cases[] = {
      {"Engine.GetChallengeState(0, 'ch_marksman')", "3"},
      {"Engine.GetChallengeProgress(0, 'ch_marksman')", "250"},
      {"Engine.GetChallengeState(-1, 'ch_marksman')", "1"},
      {"Engine.GetChallengeProgress(-1, 'ch_marksman')", "0"},
      {"Engine.GetChallengeState(1, 'ch_marksman')", "1"},  // controller 1 has no player data
      {"Engine.GetChallengeProgress(1, 'ch_marksman')", "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Global(c.call), c.result) << c.call;
}

TEST_F(LuiProgressTest, PromotionSlotsAreUnplayedWonOrLost) {
  // Both members are bit masks with one bit for each slot. Slot 0 is played and won and gives 1,
  // slot 2 is played but not won and gives 2, and slots 1 and 7 are unplayed and give 0.
  SetInt({"divisionChallengePlayed"}, 0b101);
  SetInt({"divisionChallengeWon"}, 0b001);
  EXPECT_EQ(Global("table.concat({Engine.GetRankedPromotionSlot(0, 0), Engine.GetRankedPromotionSlot(0, 1), "
                   "Engine.GetRankedPromotionSlot(0, 2), Engine.GetRankedPromotionSlot(0, 7)}, ' ')"),
            "1 0 2 0");
  // Slots run from 0 to 7. One outside that range is an argument error and does not read as
  // unplayed.
  for (const char* call : {"Engine.GetRankedPromotionSlot(0, 8)", "Engine.GetRankedPromotionSlot(0, -1)",
                           "Engine.GetRankedPromotionSlot(0)", "Engine.GetRankedPromotionSlot('a', 0)"}) {
    EXPECT_EQ(Run(call), "(empty)") << call;
  }
  for (int source = 0; source < LIVESTORAGE_SOURCE_COUNT; source++) LiveStorage_SetSourceValidForTest(0, source, false);
  EXPECT_EQ(Global("select('#', Engine.GetRankedPromotionSlot(0, 0))"), "0") << "stats not valid: no result";
}

TEST_F(LuiProgressTest, RewardBitsSpanTwoSettingsAndTheDeadlineRowsAreFixed) {
  // Rewards 0 to 31 are the bits of the first setting and 32 to 63 those of the second. Here bit 2
  // of the first is set, and bits 0 and 31 of the second, which are rewards 32 and 63. Reward 63
  // sits in the sign bit, so the second value is stored as a negative integer and must still read
  // as set.
  Dvar_RegisterInt(0xDE8D18AC, "csd_low", 0b100, INT32_MIN, INT32_MAX, 0);
  Dvar_RegisterInt(0x3F10B047, "csd_high", static_cast<int>(0x80000001u), INT32_MIN, INT32_MAX, 0);
  EXPECT_EQ(Global("table.concat({tostring(Engine.ShouldGrantCSDReward(2)), tostring(Engine.ShouldGrantCSDReward(0)), "
                   "tostring(Engine.ShouldGrantCSDReward(32)), tostring(Engine.ShouldGrantCSDReward(34)), "
                   "tostring(Engine.ShouldGrantCSDReward(63))}, ' ')"),
            "true false true false true");
  for (const char* call : {"Engine.ShouldGrantCSDReward(64)", "Engine.ShouldGrantCSDReward(-1)",
                           "Engine.ShouldGrantCSDReward()"}) {
    EXPECT_EQ(Run(call), "(empty)") << call;
  }
  // The query returns four separate zeros and not a table, so the braces are needed to collect
  // them. The other two rows return nothing at all.
  EXPECT_EQ(Global("table.concat({Engine.GetOperationsDeadline()}, ' ')"), "0 0 0 0");
  EXPECT_EQ(Global("select('#', Engine.CheckOperationsDeadline())"), "0");
  EXPECT_EQ(Global("select('#', Engine.SetOperationsDeadline(1))"), "0");
}

// ---- player messages ----

TEST_F(LuiProgressTest, UnreadMessagesListInTableOrderAndSeenClearsTheUnreadBits) {
  // 0x1000000 is an unread bit, while 0x2 and 0x10 say which messages there are. Without an unread
  // bit the same message bits list nothing, as the check after the marking shows.
  SetInt({"inGameMessage"}, 0x1000000 | 0x2 | 0x10);
  EXPECT_EQ(Global("table.concat(Engine.GetGavelMessages(0), ' ')"), "SR_StatRevert IV_LootIncidentApproved");
  EXPECT_EQ(Global("Engine.SetGavelMessagesSeen(0)"), "true");
  // Marking swaps 0x1000000 for 0x2000000 and keeps the message bits, so 0x1000012 becomes
  // 0x2000012.
  EXPECT_EQ(GetInt({"inGameMessage"}), 0x2000000 | 0x2 | 0x10);
  EXPECT_EQ(Global("#Engine.GetGavelMessages(0)"), "0");
  EXPECT_EQ(Global("select('#', Engine.SetGavelMessagesSeen(0))"), "0") << "nothing unread: no result";

  // Every group at once, bits 26 and 27 among them.
  SetInt({"inGameMessage"}, 0x1000000 | 0x4000000 | 0x8000000 | 0x6 | 0x300 | 0x30000 | 0x6000);
  // 0x2 alone listed SR_StatRevert above. With 0x4 added that text is gone and another takes its
  // place, so the bits of a group are read together as one value and not one message for each bit.
  EXPECT_EQ(Global("table.concat(Engine.GetGavelMessages(0), ' ')"),
            "SR_StatResetRequestDenied EM_EmblemVeryOffensive GL_GlitchingExtremeOffense BM_ReverseBoostingThirdOffense");
  EXPECT_EQ(Global("Engine.SetGavelMessagesSeen(0)"), "true");
  // All three unread bits are cleared, but 0x2000000 is the one seen bit that is set.
  EXPECT_EQ(GetInt({"inGameMessage"}), 0x2000000 | 0x6 | 0x300 | 0x30000 | 0x6000);

  // Without player data the row returns nothing, which differs from the empty table it gives when
  // there is no unread message.
  EXPECT_EQ(Global("select('#', Engine.GetGavelMessages(1))"), "0") << "no player data";
}

TEST_F(LuiProgressTest, MarkingMessagesSeenUnderAnotherMachinesServerDrops) {
  // An unread message has to be present, since with nothing unread the row returns early and would
  // not reach the write that drops.
  SetInt({"inGameMessage"}, 0x1000000 | 0x1);
  g_clLocal[0].connectionState = CA_CONNECTED;
  Q7_EXPECT_COM_ERROR(Run("Engine.SetGavelMessagesSeen(0)"), ERR_DROP, "LUI_SetPlayerData");
  EXPECT_EQ(GetInt({"inGameMessage"}), 0x1000000 | 0x1) << "nothing written";
  // The refused call left the word unread, so the same call now has something to mark and succeeds
  // while still connected.
  CL_SetLocalServerRunning(true);
  EXPECT_EQ(Global("Engine.SetGavelMessagesSeen(0)"), "true") << "this machine's own server";
}

// ---- breadcrumbs ----

TEST_F(LuiProgressTest, AnItemMadeNewTwiceCountsOnceInItsCategories) {
  // The arguments are controller, item, category, sub-category and whether the item is new. The
  // second identical call must not raise the counts, or clearing the item once would leave its
  // category marked as new.
  const char* kNew = "Engine.SetNewItemBreadcrumbState(0, 7, 3, 12, true)";
  ASSERT_EQ(Run(kNew), "");
  ASSERT_EQ(Run(kNew), "");
  EXPECT_EQ(Breadcrumbs_GetCategoryCount(0, 3), 1);
  EXPECT_EQ(Breadcrumbs_GetSubCategoryCount(0, 12), 1);
  // nil as sub-category leaves the sub-category counts alone, and the number 1 counts as true by
  // Lua's rules.
  ASSERT_EQ(Run("Engine.SetNewItemBreadcrumbState(0, 8, 3, nil, 1)"), "");
  EXPECT_EQ(Breadcrumbs_GetCategoryCount(0, 3), 2);
  EXPECT_EQ(Breadcrumbs_GetSubCategoryCount(0, 12), 1) << "no sub-category";
  const struct {
    const char* call;
    const char* result;
  } cases[] = {
      {"Engine.GetNewItemBreadcrumbState(0, 7)", "true"},
      {"Engine.GetNewItemBreadcrumbState(0, 9)", "false"},
      {"Engine.GetNewItemCategoryBreadcrumbState(0, 3)", "true"},
      {"Engine.GetNewItemCategoryBreadcrumbState(0, 4)", "false"},
      {"Engine.GetNewItemSubCategoryBreadcrumbState(0, 12)", "true"},
      {"Engine.GetAnyNewCACItemBreadcrumbState(0)", "true"},
      {"Engine.GetAnyNewCACItemBreadcrumbState(1)", "false"},  // no player data
      {"Engine.GetNewItemBreadcrumbState(-1, 7)", "false"},
  };
  for (const auto& c : cases) EXPECT_EQ(Global(c.call), c.result) << c.call;

  // Each clearing takes one from category 3, so its count goes from 2 to 0. A nil state clears
  // like false, but it has to be passed: with four arguments the row raises an error.
  ASSERT_EQ(Run("Engine.SetNewItemBreadcrumbState(0, 7, 3, 12, false)"), "");
  ASSERT_EQ(Run("Engine.SetNewItemBreadcrumbState(0, 8, 3, nil, nil)"), "");
  EXPECT_EQ(Breadcrumbs_GetCategoryCount(0, 3), 0);
  EXPECT_EQ(Global("Engine.GetAnyNewCACItemBreadcrumbState(0)"), "false");
  for (const char* call : {"Engine.SetNewItemBreadcrumbState(0, 7, 3, 12)", "Engine.SetNewItemBreadcrumbState(0, 7, 3, 'a', true)",
                           "Engine.GetNewItemBreadcrumbState(0)", "Engine.GetAnyNewCACItemBreadcrumbState()"}) {
    EXPECT_EQ(Run(call), "(empty)") << call;
  }
}

TEST_F(LuiProgressTest, ConfirmingTheStatsResetDropsToTheMenusWithTheUiLockFree) {
  // The lock is taken first so that there is something to release. An error that left the depth at
  // 1 would keep the UI locked after the drop to the menus.
  LUI_Lock("test");
  ASSERT_EQ(LUI_GetLockDepth(), 1);
  Q7_EXPECT_COM_ERROR(Run("Engine.ResetStatsConfirm(0)"), ERR_DROP, "MENU_RESETCUSTOMCLASSES");
  EXPECT_EQ(LUI_GetLockDepth(), 0);
  EXPECT_EQ(Run("Engine.ResetStatsConfirm()"), "(empty)");
}

// ---- combat record ----

TEST_F(LuiProgressTest, TheCombatRecordTakesEachCategorysFirstBestWeaponAndSumsTheTotals) {
  //                shots kills time hits deaths heads hipfire
  SetWeapon("ak", {10, 10, 100, 4, 0, 2, 3});
  // Its 10 kills tie with the ak, and the earlier weapon in the list keeps the title. Kills while
  // aiming are kills less hip-fire kills: 10 - 3 = 7 for the ak and 10 - 12 = -2 here, so the ak
  // leads there as well.
  SetWeapon("m4", {5, 10, 50, 0, 0, 5, 12});
  // The nines would show in the totals if they were counted: head shots stay at 2 + 5 = 7, and
  // with no deaths the ratio is the 20 kills themselves. Its 30 do enter the time, 100 + 50 + 30 =
  // 180.
  SetWeapon("knife", {0, 0, 30, 9, 9, 9, 9});  // counts only its time in use
  // The result is kept in a Lua global, so the later calls can read its fields one by one.
  ASSERT_EQ(Run("r = Engine.GetCombatRecordWeaponStatsData(0, {'ak', 'm4', 'knife'})"), "");
  const struct {
    const char* field;
    const char* value;
  } cases[] = {
      {"r.MostLethal.name", "ak"},       {"r.MostLethal.val", "10"},          {"r.MostLethal.gotWeapon", "true"},
      {"r.MostLethal.showValAsPercent", "false"},
      {"r.MostUsed.name", "ak"},         {"r.MostAccurate.name", "ak"},        {"string.format('%.6f', r.MostAccurate.val)", "0.400000"},
      {"r.MostAccurate.showValAsPercent", "true"},
      {"r.MostHeadshots.name", "m4"},    {"r.MostADSKills.name", "ak"},        {"r.MostADSKills.val", "7"},
      {"r.MostHipfireKills.name", "m4"}, {"r.MostHipfireKills.val", "12"},     {"r.MostTimeInUse.name", "ak"},
      {"r.TotalKills", "20"},            {"r.TotalHeadShots", "7"},            {"r.TotalShots", "15"},
      {"r.TotalKD", "20"},  // no deaths: the kills
      {"r.TimeInUse", "180"},
  };
  for (const auto& c : cases) EXPECT_EQ(Global(c.field), c.value) << c.field;
  // All hits are divided by all shots, 4 / 15. The mean of the two weapons' accuracies would be
  // 0.2.
  EXPECT_NEAR(std::stod(Global("r.TotalAccuracy")), 4.0 / 15.0, 1e-6);

  // With 4 deaths the ratio becomes a division: 20 / 4 = 5.
  SetWeapon("ak", {10, 10, 100, 4, 4, 2, 3});
  ASSERT_EQ(Run("r = Engine.GetCombatRecordWeaponStatsData(0, {'ak', 'm4'})"), "");
  EXPECT_EQ(Global("r.TotalKD"), "5");
}

TEST_F(LuiProgressTest, AWeaponOnlyHeldCountsItsTimeAndNothingQualifiesInAnEmptyList) {
  SetWeapon("knife", {0, 0, 30, 0, 0, 0, 0});
  SetWeapon("smg", {5, 0, 0, 0, 2, 0, 0});  // shots without a hit: not the most accurate
  ASSERT_EQ(Run("r = Engine.GetCombatRecordWeaponStatsData(0, {'knife', 'smg'})"), "");
  EXPECT_EQ(Global("r.MostTimeInUse.name"), "knife");
  EXPECT_EQ(Global("r.MostTimeInUse.val"), "30");
  EXPECT_EQ(Global("r.MostUsed.name"), "smg");
  // A category in which no weapon has more than zero has no record at all, so a script has to test
  // for nil before it reads a name. The totals are present even when they are 0.
  for (const char* absent : {"r.MostLethal", "r.MostAccurate", "r.MostHeadshots", "r.MostADSKills", "r.MostHipfireKills"}) {
    EXPECT_EQ(Global(absent), "nil") << absent;
  }
  EXPECT_EQ(Global("table.concat({r.TotalKills, r.TotalKD, r.TotalAccuracy, r.TotalShots, r.TimeInUse}, ' ')"), "0 0 0 5 30");

  // An empty list is valid: the result is still a table, with totals of 0 and no category records.
  ASSERT_EQ(Run("r = Engine.GetCombatRecordWeaponStatsData(0, {})"), "");
  EXPECT_EQ(Global("r.MostTimeInUse"), "nil");
  EXPECT_EQ(Global("r.TotalKills"), "0");
  // A list whose metatable supplies the names; the walk ends at the first nil.
  SetWeapon("m4", {5, 10, 50, 0, 0, 5, 12});
  // The table itself is empty, so its length is 0 and a raw read finds nothing. The row has to
  // index it the ordinary way, through __index, from 1 until nil comes back at 3. The time is then
  // 50 + 30 = 80.
  ASSERT_EQ(Run("r = Engine.GetCombatRecordWeaponStatsData(0, setmetatable({}, {__index = function(t, i) "
                "return ({'m4', 'knife'})[i] end}))"),
            "");
  EXPECT_EQ(Global("r.MostLethal.name"), "m4");
  EXPECT_EQ(Global("r.TimeInUse"), "80");
  EXPECT_EQ(Global("select('#', Engine.GetCombatRecordWeaponStatsData(1, {'ak'}))"), "0") << "no player data";
}

TEST_F(LuiProgressTest, ABadStatPathDropsThroughTheRow) {
  // A valid weapon before the bad one does not help: the whole call drops and no partial result is
  // returned.
  Q7_EXPECT_COM_ERROR(Run("Engine.GetCombatRecordWeaponStatsData(0, {'ak', 'no_such_weapon'})"), ERR_DROP,
                      "Error getting persistent data: see console\n");
  Q7_EXPECT_COM_ERROR(Run("Engine.GetCombatRecordWeaponStatsData(0, {''})"), ERR_DROP,
                      "Error getting persistent data: see console\n");
  Q7_EXPECT_COM_ERROR(Run("Engine.GetCombatRecordWeaponStatsData(0, {'odd'})"), ERR_DROP,
                      "Error getting persistent data: result type was a 5, expected int; see console\n");
  // Wrong arguments are Lua errors, which Run hands back as text, unlike the drops above. The
  // list's elements are checked too, so a table inside it is refused.
  for (const char* call : {"Engine.GetCombatRecordWeaponStatsData(0)", "Engine.GetCombatRecordWeaponStatsData('a', {})",
                           "Engine.GetCombatRecordWeaponStatsData(0, 'ak')", "Engine.GetCombatRecordWeaponStatsData(0, {{}})",
                           "Engine.GetScoreStreaksStatsData(0, 5)"}) {
    EXPECT_EQ(Run(call), "(empty)") << call;
  }
}

TEST_F(LuiProgressTest, TheFirstStreakEarnedAtLeastOnceIsTheMostEarned) {
  // uav stays at 0 and is passed over. airstrike is the next in the list with at least 1, so it
  // wins over the 5 of heli.
  SetInt({"awards", "airstrike_earned"}, 3);
  SetInt({"awards", "heli_earned"}, 5);
  SetInt({"awards", kLongStreak.c_str()}, 7);
  ASSERT_EQ(Run("r = Engine.GetScoreStreaksStatsData(0, {'uav', 'airstrike', 'heli'})"), "");
  EXPECT_EQ(Global("r.MostEarned.name"), "airstrike") << "a later, larger count does not replace it";
  EXPECT_EQ(Global("r.MostEarned.val"), "3");
  EXPECT_EQ(Global("r.MostEarned.showValAsPercent"), "false");
  // With nothing earned the result is an empty table and not nil.
  ASSERT_EQ(Run("r = Engine.GetScoreStreaksStatsData(0, {'uav'})"), "");
  EXPECT_EQ(Global("next(r)"), "nil");
  Q7_EXPECT_COM_ERROR(Run("Engine.GetScoreStreaksStatsData(0, {'nuke'})"), ERR_DROP, "Error getting persistent data");
  // A name longer than a record's name text still reaches its own member.
  ASSERT_EQ(Run("r = Engine.GetScoreStreaksStatsData(0, {'uav', string.rep('x', 200), 'heli'})"), "");
  // The lookup used all 200 characters plus the ending, since a shortened name would not have
  // found the member that holds 7. heli comes later in the list and does not replace it.
  EXPECT_EQ(Global("r.MostEarned.val"), "7");
  EXPECT_EQ(Global("#r.MostEarned.name"), "119") << "the name text is cut, not the lookup";
}

// ---- time played ----

TEST_F(LuiProgressTest, TimePlayedInUnitsAndTexts) {
  // No game mode's counter runs: each is whole seconds.
  Dvar_RegisterInt(GAMER_PROFILE_DVAR_GAME_MODE, "gamemode", 0, 0, 3, 0);
  // 26 hours are 1 day and 2 hours, so 'hours' gives the 2 left over after whole days. With the 61
  // seconds below, the total is 1 day, 2 hours, 1 minute and 1 second.
  GamerProfile_Get(0)->timePlayedMP = 26 * 3600;
  GamerProfile_Get(0)->timePlayedSO = 61;
  // The plain form is days, hours, minutes, seconds and hundredths, and it is also what a second
  // argument that is no text gives. Mode and unit match without regard to case. An unknown mode,
  // the number 3 among them, counts as zero time and raises no error.
  const struct {
    const char* call;
    const char* result;
  } cases[] = {
      {"Engine.GetTimePlayed('mp', 'hours')", "2"},
      {"Engine.GetTimePlayed('MP', 'DAYS')", "1"},
      {"Engine.GetTimePlayed('mp', 'minutes')", "0"},
      {"Engine.GetTimePlayed('mp', 'dhms')", "1d 02h 00m 00s"},
      {"Engine.GetTimePlayed('mp', 'hms')", "02:00:00"},
      {"Engine.GetTimePlayed('mp')", "1:02:00:00:00"},
      {"Engine.GetTimePlayed('mp', {})", "1:02:00:00:00"},
      {"Engine.GetTimePlayed('mp', 5)", "1:02:00:00:00"},
      {"Engine.GetTimePlayed('so', 'minutes')", "1"},
      {"Engine.GetTimePlayed('so', 'seconds')", "1"},
      {"Engine.GetTimePlayed('so', 'centiseconds')", "0"},
      {"Engine.GetTimePlayed('other')", "0:00:00:00:00"},
      {"Engine.GetTimePlayed(3, 'hours')", "0"},
      {"Engine.GetTimePlayed('total')", "1:02:01:01:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(Global(c.call), c.result) << c.call;
  Loc_SetTranslationSourceForTest(nullptr);
  EXPECT_EQ(Global("Engine.GetTimePlayed('mp', 'dhms')"), "") << "no translation";
  // The mode is required and a table is refused, although a number is let through as an unknown
  // mode.
  EXPECT_EQ(Run("Engine.GetTimePlayed()"), "(empty)");
  EXPECT_EQ(Run("Engine.GetTimePlayed({})"), "(empty)");
}

}  // namespace
