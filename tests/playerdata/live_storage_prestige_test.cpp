// Promotion, the stats reset, the prestige-max challenge and the daily rotation over the offline
// player's data, read back through the definitions: what a promotion keeps is what the prestige
// definitions declare.
#include <gtest/gtest.h>

#include <set>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/text/com_helpers.h"
#include "playerdata/live_storage.h"
#include "playerdata/live_storage_prestige.h"
#include "playerdata/live_storage_stats.h"
#include "playerdata/player_data_access.h"
#include "playerdata/player_data_sections.h"
#include "progression_world.h"

namespace {

// Path steps are either these hashes or plain array indexes. Both are uint32_t, so
// {H("lootOverflow"), 1} means entry 1 of that array.
uint32_t H(const char* name) { return Com_HashString(name, 0); }
// Pinned as the server time in SetUp, so a promotion's stamp can be compared with an exact value.
constexpr uint32_t kNow = 500000;

// Each test starts from default stats at a fixed server time. Tests write fields directly through
// Set, run the operation, then read the same fields back through Get or Ranked.
class LiveStoragePrestigeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.Start();
    LiveStorage_SetServerTimeForTest(kNow);
    LiveStorage_ResetStatsToDefaults(0, LIVESTORAGE_SOURCE_PRIVATE);
  }
  void TearDown() override {
    LiveStorage_SetServerTimeForTest(0);
    world_.Stop();
  }
  // The root is resolved anew for each write, so callers need no context of their own. An ASSERT
  // here ends only this helper: the failure is recorded, but the calling test carries on with the
  // field unset.
  void Set(int section, std::initializer_list<uint32_t> path, int value) {
    DDLContext context{};
    ASSERT_TRUE(LiveStorage_GetPlayerDataRoot(&context, 0, section));
    ASSERT_TRUE(PlayerData_SetInt(&context, path.begin(), static_cast<int>(path.size()), value, nullptr, section));
  }
  int Get(int section, std::initializer_list<uint32_t> path) {
    return LiveStorage_GetInt(0, path.begin(), static_cast<int>(path.size()), section);
  }
  int Ranked(std::initializer_list<uint32_t> path) { return Get(PLAYERDATA_SECTION_RANKED, path); }
  // A player at the top rank with some of everything.
  void Played(int prestige) {
    // The values are chosen to differ from what a reset leaves behind. For example, ch_marksman
    // gets 3 while its default is 1, and score gets 9999 while a reset gives 0, so a kept field
    // can be told from a cleared one.
    const int r = PLAYERDATA_SECTION_RANKED;
    Set(r, {H("experience")}, 1700);
    Set(r, {H("prestige")}, prestige);
    Set(r, {H("kills")}, 321);
    Set(r, {H("score")}, 9999);
    Set(r, {H("mmr")}, 1234);
    Set(r, {H("prestigeShopTokens")}, 4);
    Set(r, {H("challengeState"), H("ch_marksman")}, 3);
    Set(r, {H("challengeState"), H("ch_prestige")}, 7);
    Set(PLAYERDATA_SECTION_PRIVATE, {H("experience")}, 55);
    Set(PLAYERDATA_SECTION_COMMON, {H("cardIcon")}, 6);
    Set(PLAYERDATA_SECTION_COMMON, {H("lootOverflow"), 1}, 0x77);
  }
  q7test::ProgressionWorld world_;
};

TEST_F(LiveStoragePrestigeTest, APromotionKeepsWhatThePrestigeDefinitionsDeclare) {
  // stampIndex is the pantsSize entry expected to hold the promotion time: going from prestige 0
  // to 1 fills entry 0, while promoting at the maximum of 2 fills entry 1.
  struct Case {
    const char* what;
    int prestige, newPrestige, prestigeState, prestigeProgress, stampIndex;
  } const cases[] = {
      {"to the next prestige", 0, 1, 2, 1, 0},
      {"at the maximum the prestige stays", 2, 2, 0, 0, 1},
  };
  for (const Case& c : cases) {
    // Played writes neither challengeProgress nor pantsSize, so without this reset the second case
    // could read what the first one left there.
    LiveStorage_ResetStatsToDefaults(0, LIVESTORAGE_SOURCE_PRIVATE);
    Played(c.prestige);
    LiveStorage_PrestigeUp(0, 3);
    EXPECT_EQ(Ranked({H("prestige")}), c.newPrestige) << c.what;
    EXPECT_EQ(Ranked({H("experience")}), 0) << c.what << ": the first rank's experience";
    // Played gave 4 tokens and each promotion adds one, even at the maximum where the prestige
    // number does not move.
    EXPECT_EQ(Ranked({H("prestigeShopTokens")}), 5) << c.what;
    EXPECT_EQ(Ranked({H("kills")}), 321) << c.what << ": declared, kept";
    EXPECT_EQ(Ranked({H("score")}), 0) << c.what << ": not declared";
    EXPECT_EQ(Ranked({H("mmr")}), 1234) << c.what << ": the rating survives";
    EXPECT_EQ(Ranked({H("challengeState"), H("ch_marksman")}), 1) << c.what << ": back to its default";
    // Played stored 7, so both expected values, 2 and 0, show that the promotion rewrote this
    // state.
    EXPECT_EQ(Ranked({H("challengeState"), H("ch_prestige")}), c.prestigeState) << c.what;
    EXPECT_EQ(Ranked({H("challengeProgress"), H("ch_prestige")}), c.prestigeProgress) << c.what;
    EXPECT_EQ(static_cast<uint32_t>(Ranked({H("pantsSize"), static_cast<uint32_t>(c.stampIndex)})), kNow) << c.what;
    EXPECT_EQ(Get(PLAYERDATA_SECTION_PRIVATE, {H("experience")}), 55) << c.what;
    EXPECT_EQ(Get(PLAYERDATA_SECTION_COMMON, {H("cardIcon")}), 0) << c.what << ": not declared";
    EXPECT_EQ(Get(PLAYERDATA_SECTION_COMMON, {H("lootOverflow"), 1}), 0x77) << c.what;
  }
}

TEST_F(LiveStoragePrestigeTest, NoPromotionBelowTheTopRankWithoutStatsOrWithAnArgument) {
  Played(0);
  LiveStorage_PrestigeUp(0, 2);
  EXPECT_EQ(Ranked({H("prestige")}), 0) << "below the top rank";
  // A promotion clears score, so finding 9999 intact shows that the whole operation was refused,
  // not just the prestige step.
  EXPECT_EQ(Ranked({H("score")}), 9999);
  Cmd_ExecuteString(0, 0, "prestigeReset now");
  EXPECT_EQ(Ranked({H("prestige")}), 0) << "an argument";
  Cmd_ExecuteString(0, 0, "statsReset now");
  EXPECT_EQ(Ranked({H("score")}), 9999) << "an argument";
  // The console form promotes at the player's own rank: the top one with 1700 experience offline.
  Cmd_ExecuteString(0, 0, "prestigeReset");
  // Score cleared with kills kept marks a promotion. A stats reset would have cleared the kills as
  // well.
  EXPECT_EQ(Ranked({H("score")}), 0);
  EXPECT_EQ(Ranked({H("kills")}), 321);
  // With the source marked invalid, both calls just have to return; no value is read afterwards.
  LiveStorage_SetSourceValidForTest(0, LIVESTORAGE_SOURCE_PRIVATE, false);
  LiveStorage_PrestigeUp(0, 3);
  Cmd_ExecuteString(0, 0, "statsReset");
}

TEST_F(LiveStoragePrestigeTest, TheStatsResetKeepsOnlyWhatTheResetDefinitionDeclares) {
  Played(1);
  Cmd_ExecuteString(0, 0, "statsReset");
  EXPECT_EQ(Ranked({H("score")}), 0);
  EXPECT_EQ(Ranked({H("kills")}), 0);
  EXPECT_EQ(Ranked({H("prestige")}), 0);
  EXPECT_EQ(Ranked({H("challengeState"), H("ch_marksman")}), 1);
  EXPECT_EQ(Get(PLAYERDATA_SECTION_COMMON, {H("cardIcon")}), 6) << "common data is not touched";
  // Played stored 55 here. The stats reset clears the private section too, whereas a promotion
  // leaves it alone.
  EXPECT_EQ(Get(PLAYERDATA_SECTION_PRIVATE, {H("experience")}), 0);
}

TEST_F(LiveStoragePrestigeTest, ThePrestigeMaxChallenge) {
  // A result of 1 is shared by rows that leave the challenge at 0 and by the 1600 row that moves
  // it to state 2, so state and progress have to be checked beside the result.
  struct Case {
    int prestige, xp, result, state, progress;
  } const cases[] = {
      {0, 0, 0, 0, 0},
      {1, 5000, 1, 0, 0},      // not the maximum prestige
      {2, 1500, 1, 0, 0},      // below the top rank's experience
      {2, 1600, 1, 2, 1},      // the top rank, paragon ranks to go
      {2, 8600, 2, 3, 2},      // the last paragon rank complete
  };
  for (const Case& c : cases) {
    // Without a fresh start the last row's state 3 and progress 2 could build on the 2 and 1 left
    // by the row before.
    LiveStorage_ResetStatsToDefaults(0, LIVESTORAGE_SOURCE_PRIVATE);
    Set(PLAYERDATA_SECTION_RANKED, {H("prestige")}, c.prestige);
    Set(PLAYERDATA_SECTION_RANKED, {H("experience")}, c.xp);
    DDLContext match{};
    ASSERT_TRUE(LiveStorage_GetPlayerDataRoot(&match, 0, PLAYERDATA_SECTION_RANKED));
    EXPECT_EQ(LiveStorage_UpdatePrestigeMaxChallenge(&match, nullptr), c.result) << c.prestige << " " << c.xp;
    EXPECT_EQ(Ranked({H("challengeState"), H("ch_prestige_max")}), c.state) << c.prestige << " " << c.xp;
    EXPECT_EQ(Ranked({H("challengeProgress"), H("ch_prestige_max")}), c.progress) << c.prestige << " " << c.xp;
  }
}

TEST_F(LiveStoragePrestigeTest, TheDailyRotation) {
  const int r = PLAYERDATA_SECTION_RANKED;
  // Sets up one complete rotation and returns the chosen id. low and high are the masks of
  // available challenges, previous is the last id, and usedLow marks ids already used. Bit n
  // stands for id n + 1, so 0b11 offers ids 1 and 2.
  auto rotate = [&](int low, int high, int previous, int usedLow, uint32_t now) {
    Dvar_SetIntByHash(LIVESTORAGE_DVAR_DAILY_MASK_LOW, "", low);
    Dvar_SetIntByHash(LIVESTORAGE_DVAR_DAILY_MASK_HIGH, "", high);
    Set(r, {H("dailyChallengeId"), 0}, previous);
    // Entry 1 holds the time of the last rotation. Zero puts it far enough before now that a
    // rotation is due.
    Set(r, {H("dailyChallengeId"), 1}, 0);
    Set(r, {H("weeklyChallengeId"), 0}, usedLow);
    Set(r, {H("weeklyChallengeId"), 1}, 0);
    LiveStorage_SetServerTimeForTest(now);
    LiveStorage_RotateDailyChallenge(0);
    return Ranked({H("dailyChallengeId"), 0});
  };
  EXPECT_EQ(rotate(0b1, 0, 1, 0, 100000), 1) << "yesterday's again: the only one";
  EXPECT_EQ(Ranked({H("weeklyChallengeId"), 0}), 0b1);
  EXPECT_EQ(Ranked({H("dailyChallengeId"), 1}), 100000);
  // Ids 1 and 2 are on offer and 1 was the previous one, which leaves 2.
  EXPECT_EQ(rotate(0b11, 0, 1, 0, 100000), 2);
  // The previous id was stored as 0, so the -1 read back was written by the rotation itself.
  EXPECT_EQ(rotate(0, 1 << 15, 0, 0, 100000), -1) << "the only free bit is 46";
  // Every one used: the cycle starts again, never with yesterday's.
  std::set<int> picked;
  // The pick varies with the time, so forty successive seconds are tried to collect every id that
  // can come up.
  for (uint32_t now = 100000; now < 100040; now++) {
    const int id = rotate(0b111, 0, 2, 0b111, now);
    picked.insert(id);
    // The used mask started as 0b111 and must restart with the new id alone: id 3 gives 1 << 2,
    // which is 4.
    EXPECT_EQ(Ranked({H("weeklyChallengeId"), 0}), 1 << (id - 1)) << "only the new one is used";
  }
  EXPECT_EQ(picked, (std::set<int>{1, 3}));
  // Within the period nothing changes.
  Dvar_SetIntByHash(LIVESTORAGE_DVAR_DAILY_PERIOD, "", 86400);
  Set(r, {H("dailyChallengeId"), 1}, 100000);
  Set(r, {H("dailyChallengeId"), 0}, 3);
  // Exactly one period after the stamp still counts as within it. A rotation would have moved off
  // the previous id, as 1 and 2 are also on offer, so the 3 staying put shows that none took
  // place.
  LiveStorage_SetServerTimeForTest(100000 + 86400);
  LiveStorage_RotateDailyChallenge(0);
  EXPECT_EQ(Ranked({H("dailyChallengeId"), 0}), 3);
}

TEST_F(LiveStoragePrestigeTest, SmallValues) {
  LiveStorage_SetLootOverflow(0, 1, 0xABCD);
  LiveStorage_SetLootOverflow(0, 2, 0x1);  // past the two entries: nothing
  // Filled with 9 so that the 0 expected in the first entry must have been written by the getter.
  uint32_t overflow[2] = {9, 9};
  LiveStorage_GetLootOverflow(0, overflow);
  EXPECT_EQ(overflow[0], 0u);
  EXPECT_EQ(overflow[1], 0xABCDu);
  char zone[32];
  Dvar_SetIntByHash(LIVESTORAGE_DVAR_VO_ZONE, "", 0);
  EXPECT_FALSE(LiveStorage_GetVoiceOverZoneName(zone, sizeof(zone)));
  Dvar_SetIntByHash(LIVESTORAGE_DVAR_VO_ZONE, "", 1);
  ASSERT_TRUE(LiveStorage_GetVoiceOverZoneName(zone, sizeof(zone)));
  EXPECT_STREQ(zone, "common_vo_mtx1_mp");
  LiveStorage_StampLastPlayed(0);
  DDLContext common{};
  ASSERT_TRUE(LiveStorage_GetPlayerDataRoot(&common, 0, PLAYERDATA_SECTION_COMMON));
  // Taking the stamp also clears it, which is why the same call right after gives 0.
  EXPECT_GT(LiveStorage_TakeLastPlayed(&common, nullptr), 0);
  EXPECT_EQ(LiveStorage_TakeLastPlayed(&common, nullptr), 0) << "taken once";
}

// The end of play stamps when the player last played, which the server's script later takes once.
TEST_F(LiveStoragePrestigeTest, EndingPlayStampsTheLastPlayedTime) {
  DDLContext common{};
  ASSERT_TRUE(LiveStorage_GetPlayerDataRoot(&common, 0, PLAYERDATA_SECTION_COMMON));
  // Confirms that the default data carries no stamp, so a later non-zero value can only come from
  // ending play.
  ASSERT_EQ(LiveStorage_TakeLastPlayed(&common, nullptr), 0);
  LiveStorage_EndPlay(0);
  EXPECT_EQ(LiveStorage_TakeLastPlayed(&common, nullptr), 0) << "not playing: nothing to stamp";
  // Ending play stamps the time only when play had begun, so the order of these two calls matters.
  LiveStorage_BeginPlay(0);
  LiveStorage_EndPlay(0);
  ASSERT_TRUE(LiveStorage_GetPlayerDataRoot(&common, 0, PLAYERDATA_SECTION_COMMON));
  EXPECT_GT(LiveStorage_TakeLastPlayed(&common, nullptr), 0);
}

}  // namespace
