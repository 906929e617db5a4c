// Matchmaking skill over small parties and the settings at their defaults: the lobby's window
// as the backoff widens it, the tiers of skills and parties, the buckets a search sends, which
// joiner tiers a lobby takes, and the members' skill cache on a fake clock.
#include "online/party/matchmaking_skill.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/sys_time.h"
#include "online/party/matchmaking_timeline.h"
#include "online/party/party_data.h"
#include "online/party/party_lobby_members.h"

namespace {

uint64_t s_clock;
uint64_t ReadClock() { return s_clock; }

// Tests change settings without putting them back, because SetUp returns every one to its reset
// value.
void SetInt(const char* name, int value) { Dvar_SetIntByHash(Dvar_HashName(name), name, value); }
void SetFloat(const char* name, float value) { Dvar_SetFloatByHash(Dvar_HashName(name), name, value); }

// Settings are registered once for the suite, while their values, the timelines, the skill state
// and both party records start afresh for each test.
class MatchmakingSkillTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The flags are opened up before anything is registered or set.
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    Matchmaking_InitSkill();
    Matchmaking_RegisterTimelineSettings();
  }
  void SetUp() override {
    Dvar_ForEach([](Dvar* d, void*) { Dvar_SetFromReset(d, DVAR_SOURCE_INTERNAL); }, nullptr);
    Matchmaking_ResetTimelines();
    // The skill state and the two party records are globals shared by the whole process. Zeroing
    // them leaves no present members, no groups and an empty skill cache.
    memset(Matchmaking_GetSkillState(), 0, sizeof(MatchmakingSkillGlobals));
    memset(Party_GetLobbyParty(), 0, sizeof(PartyData));
    memset(Party_GetPartyRecord(), 0, sizeof(PartyData));
    s_clock = 5000000;
    Sys_SetTimeSourceForTest(ReadClock, 0.001);
    Sys_GetTimeMs();
    s_clock += 1000;  // time 0 would read as never fetched
  }
  // The time source is process-wide and is handed back after each test.
  void TearDown() override { Sys_SetTimeSourceForTest(nullptr, 0.0); }

  static MatchmakingSkillGlobals& State() { return *Matchmaking_GetSkillState(); }
  // The lobby skill and backoff stay set after the call, so later checks in the same test see them
  // unless they set their own.
  static void Window(int lobbySkill, uint32_t backoff, int* lo, int* hi) {
    State().lobbySkill = static_cast<int16_t>(lobbySkill);
    State().skillBackoff = backoff;
    Matchmaking_GetSkillWindow(lo, hi);
  }
  // The player id is 1000 plus the slot, so an id in a result tells which slot it came from: 1002
  // is slot 2. Groups are not touched; a test that needs them calls Group.
  static PartyMember& Member(PartyData* party, int slot, uint8_t status, int skill, bool newPlayer = false) {
    PartyMember& m = party->members[slot];
    m.status = status;
    m.info.skill = static_cast<int16_t>(skill);
    m.info.newPlayer = newPlayer;
    m.xuid = 1000 + static_cast<uint64_t>(slot);
    return m;
  }
  // Appends to the zeroed record, so groups are numbered in call order. Slot numbers are stored
  // unchecked, which lets a test put in one past the record.
  static void Group(PartyData* party, std::initializer_list<int> slots) {
    PartyGroup& g = party->groups[party->groupCount++];
    for (int s : slots) g.slots[g.count++] = static_cast<uint8_t>(s);
  }
  // The order is kept as returned, so a comparison also checks which bucket comes first.
  static std::vector<int> Buckets(uint32_t tier) {
    int32_t out[8];
    const int n = Matchmaking_GetSkillBuckets(tier, out);
    return std::vector<int>(out, out + n);
  }
  // Takes its tier from the skill state instead of an argument, so set skillTier before calling.
  static std::vector<int> SearchBuckets() {
    int32_t out[8];
    const int n = Matchmaking_GetSearchSkillBuckets(out);
    return std::vector<int>(out, out + n);
  }
};

TEST_F(MatchmakingSkillTest, SimpleWindowWidensByStepAndIsWholeWithoutEnforcement) {
  // Each side reaches (backoff + 1) * 6553 from the lobby's skill, cut to the range. At 10000 with
  // backoff 0 that is 3447 to 16553. With backoff 2 it is 19659, so the low end falls to 0 and the
  // high end is 29659. At 30000 with backoff 1 the high end is cut to 32767.
  const struct {
    int enforcement, skillType, skill;
    uint32_t backoff;
    int lo, hi;
  } cases[] = {
      {1, 0, 10000, 0, 3447, 16553},
      {1, 0, 10000, 2, 0, 29659},
      {1, 0, 30000, 1, 16894, 32767},
      {1, 0, 10000, MATCHMAKING_SKILL_UNENFORCED, 10000, 10000},  // the step wraps to 0
      {1, 2, 5000, 0, 0, 6000},                                    // kill ratios top out at 6000
      {0, 0, 10000, 2, 0, 32767},
  };
  for (const auto& c : cases) {
    SetInt("mm_skill_enforcement", c.enforcement);
    SetInt("mm_skill_type", c.skillType);
    int lo = -1, hi = -1;
    Window(c.skill, c.backoff, &lo, &hi);
    EXPECT_EQ(lo, c.lo) << c.skill << " " << c.backoff;
    EXPECT_EQ(hi, c.hi) << c.skill << " " << c.backoff;
  }
  // The last row switched enforcement off, so it is set back before the edges are tried. Both
  // edges belong to the window.
  State().lobbySkill = 10000;
  State().skillBackoff = 0;
  SetInt("mm_skill_enforcement", 1);
  SetInt("mm_skill_type", 0);
  EXPECT_TRUE(Matchmaking_IsSkillInWindow(3447));
  EXPECT_TRUE(Matchmaking_IsSkillInWindow(16553));
  EXPECT_FALSE(Matchmaking_IsSkillInWindow(16554));
  EXPECT_FALSE(Matchmaking_IsSkillInWindow(3446));
}

TEST_F(MatchmakingSkillTest, DistributionWindowFollowsTheSkillTimelineStep) {
  // Leaves simple mode, where the window comes from the skill distribution and not from a fixed
  // step.
  SetInt("mm_skill_simple_mode", 0);
  // Expected from the distribution computed apart, in double precision (hence the tolerance).
  const struct {
    int skill;
    uint32_t backoff;
    int lo, hi;
  } cases[] = {
      {1000, 1, 988, 1011}, {1000, 4, 956, 1046}, {500, 2, 466, 530}, {3000, 4, 1922, 32767}, {100, 4, 0, 354},
  };
  for (const auto& c : cases) {
    int lo = -1, hi = -1;
    Window(c.skill, c.backoff, &lo, &hi);
    EXPECT_NEAR(lo, c.lo, 2) << c.skill << " " << c.backoff;
    EXPECT_NEAR(hi, c.hi, 2) << c.skill << " " << c.backoff;
  }
  int lo = -1, hi = -1;
  // Here an unenforced backoff opens the whole range, whereas the simple window shrinks to the
  // lobby's own skill.
  Window(1000, MATCHMAKING_SKILL_UNENFORCED, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 32767);
  SetFloat("mm_skill_param_lambda", 0.0f);  // no distribution: the whole range, never a wild number
  Window(1000, 1, &lo, &hi);
  // Only the limits and their order are checked, since a lambda of 0 leaves no distribution to
  // compute from.
  EXPECT_GE(lo, 0);
  EXPECT_LE(hi, 32767);
  EXPECT_LE(lo, hi);
}

TEST_F(MatchmakingSkillTest, TiersOfSkillsAndParties) {
  // In simple mode skills 1 to 13433 are tier 0, while 0 and anything from 13434 are tier 1.
  // Otherwise 484 is the last skill of tier 1 and 1085 the last of tier 2. The rows sit on both
  // sides of each border.
  const struct {
    int simple, skill, tier;
  } skills[] = {
      {1, 0, 1}, {1, 1, 0}, {1, 13433, 0}, {1, 13434, 1}, {0, 484, 1}, {0, 485, 2}, {0, 1085, 2}, {0, 1086, 3},
  };
  for (const auto& c : skills) {
    SetInt("mm_skill_simple_mode", c.simple);
    EXPECT_EQ(Matchmaking_GetSkillTierOfSkill(c.skill), c.tier) << c.simple << " " << c.skill;
  }

  PartyData* party = Party_GetPartyRecord();
  SetInt("mm_skill_simple_mode", 1);
  EXPECT_EQ(Matchmaking_ComputeSkillTier(nullptr), 1) << "simple, nobody present";
  SetInt("mm_skill_simple_mode", 0);
  // An empty party lands in the middle tier here, but in tier 1 in simple mode.
  EXPECT_EQ(Matchmaking_ComputeSkillTier(party), 2) << "no used slot";
  // Skills of 900 and 5000 would give higher tiers, but a party of new players alone is tier 0
  // whatever their skill.
  Member(party, 0, PARTY_STATUS_PRESENT, 900, true);
  Member(party, 1, PARTY_STATUS_JOINING, 5000, true);
  Group(party, {0, 1});
  EXPECT_EQ(Matchmaking_ComputeSkillTier(party), 0) << "only new players";
  // 300 is tier 1 and 700 is tier 2. The low group decides, and the group of new players no longer
  // does.
  Member(party, 2, PARTY_STATUS_PRESENT, 300);
  Member(party, 3, PARTY_STATUS_PRESENT, 700);
  Group(party, {2});
  Group(party, {3});
  EXPECT_EQ(Matchmaking_ComputeSkillTier(party), 1) << "a low group before a middle one";
  // 2000 is tier 3, and one such group outweighs the low one.
  Member(party, 4, PARTY_STATUS_PRESENT, 2000);
  Group(party, {4, 40});  // a slot number past the record is skipped
  EXPECT_EQ(Matchmaking_ComputeSkillTier(party), 3);
}

TEST_F(MatchmakingSkillTest, PartySkillByCalculationType) {
  PartyData* party = Party_GetLobbyParty();
  // With nobody present each type returns its starting value, so the lowest is the top of the
  // range and not 0.
  EXPECT_EQ(Matchmaking_AggregateSkill(party, MATCHMAKING_SKILL_AVERAGE), 0);
  EXPECT_EQ(Matchmaking_AggregateSkill(party, MATCHMAKING_SKILL_LOWEST), 32767);
  EXPECT_EQ(Matchmaking_AggregateSkill(party, MATCHMAKING_SKILL_HIGHEST), 0);
  Member(party, 0, PARTY_STATUS_PRESENT, 1000);
  Member(party, 5, PARTY_STATUS_PRESENT, 3000);
  Member(party, 7, PARTY_STATUS_IN_MATCH, 30000);  // not present: left out
  // The scale for two players applies, as two are present, and only to the average: (1000 + 3000)
  // / 2 * 1.5 = 3000. The lowest and highest are taken as they are.
  SetFloat("mm_skill_party_size_scale_2", 1.5f);
  EXPECT_EQ(Matchmaking_AggregateSkill(party, MATCHMAKING_SKILL_AVERAGE), 3000);
  EXPECT_EQ(Matchmaking_AggregateSkill(party, MATCHMAKING_SKILL_LOWEST), 1000);
  EXPECT_EQ(Matchmaking_AggregateSkill(party, MATCHMAKING_SKILL_HIGHEST), 3000);
  EXPECT_EQ(Matchmaking_GetLobbySkill(), 3000) << "highest by default";
  // 2000 * 100 is far over the range and is cut to 32767 before it is stored as a skill.
  SetFloat("mm_skill_party_size_scale_2", 100.0f);
  EXPECT_EQ(Matchmaking_AggregateSkill(party, MATCHMAKING_SKILL_AVERAGE), 32767);
}

TEST_F(MatchmakingSkillTest, BucketsByEnforcementModeAndFlags) {
  // Enforcement 2 keeps a search to its own tier. With enforcement 1 outside simple mode the
  // neighbouring tiers are added. Flag 1 keeps tier 0 to itself until onboarding has timed out,
  // and flag 2 drops the tier below from tier 2 and the tier above from tier 1. An unknown tier
  // gives no buckets.
  const struct {
    int enforcement, simple, flags;
    uint32_t backoff;
    bool onboarded;
    uint32_t tier;
    std::vector<int> buckets;
  } cases[] = {
      {1, 1, 0, 0, false, 0, {0}},
      {2, 0, 0, 0, false, 3, {3}},
      {1, 0, 0, 0, false, 0, {0, 1}},
      {1, 0, 1, 0, false, 0, {0}},
      {1, 0, 1, 0, true, 0, {0, 1}},
      {1, 0, 0, 0, false, 1, {1, 2}},
      {1, 0, 2, 0, false, 1, {1}},
      {1, 0, 0, 0, false, 2, {2, 3, 1}},
      {1, 0, 2, 0, false, 2, {2, 3}},
      {1, 0, 0, 0, false, 3, {2, 3}},
      {1, 0, 0, 0, false, 9, {}},
      {0, 1, 0, 0, false, 0, {0, 1}},
      {1, 1, 0, MATCHMAKING_SKILL_UNENFORCED, false, 1, {1}},
      {0, 0, 0, 0, false, 0, {1, 2, 3, 0}},
      {0, 0, 0, 0, false, 2, {1, 2, 3}},
  };
  // Every input is set for each row, so no row depends on the one before.
  for (const auto& c : cases) {
    SetInt("mm_skill_enforcement", c.enforcement);
    SetInt("mm_skill_simple_mode", c.simple);
    SetInt("mm_skill_tier_flags", c.flags);
    State().skillBackoff = c.backoff;
    State().onboardingTimedOut = c.onboarded;
    EXPECT_EQ(Buckets(c.tier), c.buckets) << c.enforcement << c.simple << c.flags << " tier " << c.tier;
  }

  SetInt("mm_skill_enforcement", 1);
  SetInt("mm_skill_simple_mode", 1);
  State().skillBackoff = 0;
  State().skillTier = 1;
  EXPECT_EQ(SearchBuckets(), std::vector<int>({1}));
  // The bucket sent is not simply the lobby's tier: for the same tier 1 it changes from 1 to 0.
  SetInt("mm_skill_tiers_active", 1);  // tier matching on
  EXPECT_EQ(SearchBuckets(), std::vector<int>({0}));
  SetInt("mm_skill_tier_queries", 1);
  // With tier queries on there is one entry even when nothing fits. The absence is sent as
  // MATCHMAKING_NO_BUCKET and not as an empty list.
  const struct {
    int enforcement;
    uint32_t tier;
    int bucket;
  } queries[] = {{1, 0, 3}, {1, 1, 3}, {1, 2, MATCHMAKING_NO_BUCKET}, {1, 3, 1}, {2, 0, MATCHMAKING_NO_BUCKET}};
  for (const auto& c : queries) {
    SetInt("mm_skill_enforcement", c.enforcement);
    State().skillTier = c.tier;
    EXPECT_EQ(SearchBuckets(), std::vector<int>({c.bucket})) << c.enforcement << " " << c.tier;
  }
}

TEST_F(MatchmakingSkillTest, JoinerTiersByLobbyTierAndStrictness) {
  SetInt("mm_skill_simple_mode", 0);
  // Joiner tiers 0..3 allowed, as a string of 0 and 1.
  const struct {
    uint32_t lobby;
    int flags;
    bool onboarded;
    const char* allowed;
  } cases[] = {
      {0, 0, false, "1100"}, {0, 1, false, "1000"}, {0, 1, true, "1100"},
      {1, 0, false, "1110"}, {1, 2, false, "1100"}, {1, 3, false, "0100"},
      {2, 0, false, "1111"}, {2, 2, false, "0011"}, {3, 0, false, "0011"},
      {3, 2, false, "0011"}, {4, 0, false, "0000"},
  };
  for (const auto& c : cases) {
    SetInt("mm_skill_tier_flags", c.flags);
    State().onboardingTimedOut = c.onboarded;
    std::string got;
    for (uint32_t j = 0; j < 4; j++) {
      // Set again for each joiner so that all four are asked of the same lobby tier.
      State().skillTier = c.lobby;
      got += Matchmaking_CanTierJoin(j) ? '1' : '0';
    }
    EXPECT_EQ(got, c.allowed) << "lobby " << c.lobby << " flags " << c.flags;
  }
  // The lobby starts at tier 2 each time. It takes on the tier of a joiner from 1 to 3 that is let
  // in. A tier 0 joiner may enter but leaves the tier alone, and with flag 2 a tier 1 joiner is
  // refused, so the tier stays 2.
  const struct {
    int flags;
    uint32_t joiner, tierAfter;
  } adopt[] = {{0, 1, 1}, {0, 3, 3}, {0, 2, 2}, {0, 0, 2}, {2, 3, 3}, {2, 1, 2}};
  for (const auto& c : adopt) {
    SetInt("mm_skill_tier_flags", c.flags);
    State().skillTier = 2;
    Matchmaking_CanTierJoinAndAdopt(c.joiner);
    EXPECT_EQ(State().skillTier, c.tierAfter) << c.flags << " " << c.joiner;
  }

  // Full enforcement admits only the lobby's own tier, with no neighbours.
  SetInt("mm_skill_enforcement", 2);
  State().skillTier = 1;
  EXPECT_FALSE(Matchmaking_CanTierJoin(2));
  EXPECT_TRUE(Matchmaking_CanTierJoin(1));
  SetInt("mm_skill_simple_mode", 1);
  SetInt("mm_skill_enforcement", 1);
  State().skillTier = 0;
  EXPECT_TRUE(Matchmaking_CanTierJoin(0));
  EXPECT_FALSE(Matchmaking_CanTierJoin(1));
  State().skillTier = 1;
  EXPECT_TRUE(Matchmaking_CanTierJoin(0)) << "a tier 1 lobby takes every joiner in simple mode";
  // Two ways to lift the rule: enforcement switched off, or switched on with the backoff at its
  // unenforced value. Either lets tier 3 into a tier 0 lobby.
  for (const int enforcement : {0, 1}) {
    SetInt("mm_skill_enforcement", enforcement);
    State().skillBackoff = enforcement ? MATCHMAKING_SKILL_UNENFORCED : 0;
    State().skillTier = 0;
    EXPECT_TRUE(Matchmaking_CanTierJoin(3)) << enforcement;
  }
}

TEST_F(MatchmakingSkillTest, CacheEntriesAreFetchedAgainOnlyPastTheirAge) {
  PartyData* party = Party_GetPartyRecord();
  party->inUse = 1;
  Member(party, 0, PARTY_STATUS_PRESENT, 0);
  Member(party, 2, PARTY_STATUS_PRESENT, 0);
  // Sized for the whole cache, since every slot could need fetching at once.
  uint64_t ids[MATCHMAKING_SKILL_CACHE_SIZE];
  // The ids come in slot order, and the empty slot 1 is passed over.
  ASSERT_EQ(Matchmaking_CollectSkillFetches(ids), 2);
  EXPECT_EQ(ids[0], 1000u);
  EXPECT_EQ(ids[1], 1002u);
  EXPECT_EQ(State().cache[0].skill, 16383) << "a fetched entry starts at the middle";
  // Skills from outside are cut to the range before they are stored.
  Matchmaking_SetMemberSkill(1002, 40000);
  EXPECT_EQ(State().cache[2].skill, 32767);
  // Empty entries also carry player id 0, so a lookup that let 0 through would write to slot 1.
  Matchmaking_SetMemberSkill(0, 5);  // no player: nothing
  EXPECT_EQ(State().cache[1].skill, 0);

  s_clock += MATCHMAKING_SKILL_CACHE_MS;
  // Hearing a skill renews the entry's age. After this slot 0 is at exactly the limit and slot 2
  // is new, so one more millisecond makes only slot 0 due.
  Matchmaking_SetMemberSkill(1002, 900);  // slot 2 heard again now
  EXPECT_EQ(Matchmaking_CollectSkillFetches(ids), 0) << "exactly the age: kept";
  s_clock += 1;
  ASSERT_EQ(Matchmaking_CollectSkillFetches(ids), 1);
  EXPECT_EQ(ids[0], 1000u);
  EXPECT_EQ(State().cache[2].skill, 900);

  // The entry is cleared by the next collection, not by the change of status.
  party->members[0].status = PARTY_STATUS_IN_MATCH;
  Matchmaking_CollectSkillFetches(ids);
  EXPECT_EQ(State().cache[0].playerId, 0u) << "a slot without a present member is cleared";
}

TEST_F(MatchmakingSkillTest, PlayerSkillRatingsAndTestType) {
  SetInt("mm_skill_type", 1);
  EXPECT_EQ(Matchmaking_GetPlayerSkill(0), MATCHMAKING_SKILL_UNKNOWN) << "no statistics";
  SetInt("mm_skill_type", 0);
  EXPECT_EQ(Matchmaking_GetPlayerSkill(0), 0) << "party record not in use";
  // Ratings from -1 to 1 spread over 0 to 32767, so 0 becomes 16383. Ratings beyond either end
  // give the end itself.
  const struct {
    float rating;
    int skill;
  } ratings[] = {{-1.0f, 0}, {-7.0f, 0}, {0.0f, 16383}, {1.0f, 32767}, {3.0f, 32767}};
  for (const auto& c : ratings) EXPECT_EQ(Matchmaking_SkillFromRating(c.rating), c.skill) << c.rating;

  SetInt("mm_test_type", 3);
  EXPECT_EQ(Matchmaking_GetTestType(), 3);
  SetInt("mm_test_country_gate", 1);
  EXPECT_EQ(Matchmaking_GetTestType(), 3) << "the default country passes the gate";
  // With the gate on, another country code turns the test type off although the setting is still
  // 3.
  SetInt("mm_country_code", 17477);
  EXPECT_EQ(Matchmaking_GetTestType(), 0);
}

// At namespace scope so that the hook lambdas can read them without captures, and so that a row
// can change the answer without setting new hooks.
int g_rank = 0, g_prestige = 0;

// A new player has never prestiged and sits below the rank setting, with the onboarding rules on
// and outside simple mode; the member information it sends carries the answer.
TEST_F(MatchmakingSkillTest, NewPlayersByRankPrestigeAndSettings) {
  Matchmaking_SetPlayerRankHooks(nullptr, nullptr);
  SetInt("mm_use_onboarding_skill", 1);
  SetInt("mm_skill_simple_mode", 0);
  EXPECT_FALSE(Matchmaking_IsNewPlayer(0)) << "without player data nobody is new";
  Matchmaking_SetPlayerRankHooks([](int) { return g_rank; }, [](int) { return g_prestige; });
  // The rank must be strictly below the setting: 5 is new at 6, but 6 is not. A setting of 0
  // therefore makes nobody new, not even rank 0. The other rows each break one condition with the
  // rank still low enough.
  const struct {
    int onboarding, simple, rank, prestige, newRank;
    bool isNew;
  } cases[] = {
      {1, 0, 5, 0, 6, true},  {1, 0, 6, 0, 6, false}, {1, 0, 0, 1, 6, false}, {0, 0, 0, 0, 6, false},
      {1, 1, 0, 0, 6, false}, {1, 0, 0, 0, 0, false}, {1, 0, 20, 0, 21, true},
  };
  for (const auto& c : cases) {
    SetInt("mm_use_onboarding_skill", c.onboarding);
    SetInt("mm_skill_simple_mode", c.simple);
    SetInt("mm_skill_new_player_rank", c.newRank);
    g_rank = c.rank;
    g_prestige = c.prestige;
    SCOPED_TRACE(testing::Message() << "onboarding " << c.onboarding << " simple " << c.simple << " rank " << c.rank
                                    << " prestige " << c.prestige << " below " << c.newRank);
    EXPECT_EQ(Matchmaking_IsNewPlayer(0), c.isNew);
    PartyMemberInfo info;
    Party_BuildLocalMemberInfo(Party_GetLobbyParty(), 0, &info);
    EXPECT_EQ(info.newPlayer != 0, c.isNew);
  }
  // Settings are reset for each test but hooks are not, so they are removed here by hand.
  Matchmaking_SetPlayerRankHooks(nullptr, nullptr);
}

TEST_F(MatchmakingSkillTest, BackoffAndMatchingActive) {
  EXPECT_TRUE(Matchmaking_IsSkillMatchingActive()) << "simple, tier 0";
  // The same timeline key is read again below, where the unenforced backoff turns the answer from
  // 2 into 0.
  EXPECT_EQ(Matchmaking_GetSkillBackoff(Matchmaking_TimelineKey(0, 12)), 2);
  Matchmaking_SetSkillBackoff(MATCHMAKING_SKILL_UNENFORCED);
  EXPECT_TRUE(Matchmaking_IsSkillUnenforced());
  EXPECT_FALSE(Matchmaking_IsSkillMatchingActive());
  EXPECT_EQ(Matchmaking_GetSkillBackoff(Matchmaking_TimelineKey(0, 12)), 0);
  Matchmaking_SetOnboardingTimeout();
  // Clears the backoff and the onboarding time-out together, so the tier alone decides the
  // matching checks that follow.
  Matchmaking_ResetSkillBackoff();
  EXPECT_EQ(State().skillBackoff, 0u);
  EXPECT_EQ(State().onboardingTimedOut, 0);
  // In simple mode tier 1 by itself means no skill matching; the active tiers setting brings it
  // back.
  State().skillTier = 1;
  EXPECT_FALSE(Matchmaking_IsSkillMatchingActive());
  SetInt("mm_skill_tiers_active", 1);
  EXPECT_TRUE(Matchmaking_IsSkillMatchingActive());
}

TEST_F(MatchmakingSkillTest, InitialLobbySkillKeepsANewHostsTierAcrossAMigration) {
  PartyData* lobby = Party_GetLobbyParty();
  // A skill of 5000 is tier 0 in simple mode, the default, so the chance setting decides whether
  // the lobby stays there.
  Member(lobby, 0, PARTY_STATUS_PRESENT, 5000);
  lobby->hostSlot = 0;
  SetFloat("mm_skill_new_tier_chance", 0.0f);  // always moved out of tier 0
  // Any value but 0 would do here; it shows that a new lobby starts its backoff over.
  State().skillBackoff = 7;
  Matchmaking_SetInitialLobbySkill();
  EXPECT_EQ(State().skillTier, 1u);
  EXPECT_EQ(State().lobbySkill, 5000);
  EXPECT_EQ(State().skillBackoff, 0u);
  lobby->migration.migrating = 1;
  // During a migration the tier comes from the bucket in the host's member information. The chance
  // is still 0 and would have given tier 1 again.
  lobby->members[0].info.skillBucket = 0;
  Matchmaking_SetInitialLobbySkill();
  EXPECT_EQ(State().skillTier, 0u);
  SetFloat("mm_skill_new_tier_chance", 1.0f);
  lobby->migration.migrating = 0;
  Matchmaking_SetInitialLobbySkill();
  EXPECT_EQ(State().skillTier, 0u) << "always kept";
}

}  // namespace
