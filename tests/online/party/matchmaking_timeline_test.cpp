// The search's timelines parsed from their setting texts and looked up by key, several pings
// aggregated into one, and the data centres a lobby's members know, by ping.
#include "online/party/matchmaking_timeline.h"
#include "online/party/matchmaking_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/config/dvar.h"
#include "online/party/party_data.h"
#include "online/party/party_lobby_members.h"

namespace {

void SetText(const char* name, const char* text) { Dvar_SetStringByHash(Dvar_HashName(name), name, text); }

class MatchmakingTimelineTest : public ::testing::Test {
 protected:
  // Registration happens once for the suite, so values set by one test are still there in the next
  // unless SetUp or the test puts them back.
  static void SetUpTestSuite() {
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    Matchmaking_RegisterTimelineSettings();
    Matchmaking_RegisterPingSettings();
    Dvar_RegisterInt(Dvar_HashName("mm_datacenter_count_max"), "mm_datacenter_count_max", 5, 0, 5, 0);
  }
  void SetUp() override {
    // Emptying the texts is not enough by itself, because parsing an empty text leaves a timeline
    // as it was. The reset that follows brings the built-in steps back.
    for (const char* n : {"mm_ping_timeline_0", "mm_ping_timeline_1", "mm_ping_timeline_2",
                          "mm_ping_disparity_timeline", "mm_skill_factor_timeline"}) {
      SetText(n, "");
    }
    Matchmaking_ResetTimelines();
    memset(Party_GetLobbyParty(), 0, sizeof(PartyData));
    memset(Party_GetPartyRecord(), 0, sizeof(PartyData));
  }
  // Builds a list in the given order. A host position of -1 means that no ping in it belongs to
  // the host.
  static PingList Pings(std::initializer_list<int> pings, int host = -1) {
    PingList list{};
    for (int p : pings) list.pings[list.count++] = static_cast<uint8_t>(p);
    list.hostPosition = static_cast<int8_t>(host);
    return list;
  }
  // A present lobby member with its data-centre pings {id, ping}.
  static void AddMember(int slot, std::initializer_list<std::pair<int, int>> pings) {
    PartyMember& m = Party_GetLobbyParty()->members[slot];
    m.status = PARTY_STATUS_PRESENT;
    for (const auto& [id, ping] : pings) {
      // pingCount indexes both arrays, so it may move on only with the second store; otherwise an
      // id and its ping would land in different entries.
      m.info.pingIds[m.info.pingCount] = static_cast<uint16_t>(id);
      m.info.pings[m.info.pingCount++] = static_cast<uint8_t>(ping);
    }
  }
};

TEST_F(MatchmakingTimelineTest, DefaultPingTimelineWidensAndEnds) {
  // A step holds from its own second until the next one: timeline 0 gives 50 up to second 7 and 75
  // from second 8. A limit of -1 is the end step, reached at second 40. An unknown timeline or a
  // negative time also counts as ended, but reports 255 instead of -1.
  const struct {
    int32_t index, seconds, limit;
    bool end;
  } cases[] = {
      {0, 0, 50, false},  {0, 7, 50, false},   {0, 8, 75, false},  {0, 39, 150, false}, {0, 40, -1, true},
      {0, 900, -1, true}, {0, -1, 255, true},  {1, 24, 254, false}, {2, 29, 255, false}, {2, 30, -1, true},
      {3, 0, 255, true},  {-1, 0, 255, true},
  };
  for (const auto& c : cases) {
    const uint64_t key = Matchmaking_TimelineKey(c.index, c.seconds);
    EXPECT_EQ(Matchmaking_IndexPingTimeline(key), c.limit) << c.index << " " << c.seconds;
    EXPECT_EQ(Matchmaking_EndOfPingTimeline(key), c.end) << c.index << " " << c.seconds;
  }
  // Disparity and skill have steps for timeline 0 alone. Any other index tested gives the neutral
  // answer, 255 for disparity and -1 for skill.
  EXPECT_EQ(Matchmaking_IndexPingDisparityTimeline(Matchmaking_TimelineKey(0, 40)), 255);
  EXPECT_EQ(Matchmaking_IndexPingDisparityTimeline(Matchmaking_TimelineKey(0, 17)), 50);
  EXPECT_EQ(Matchmaking_IndexPingDisparityTimeline(Matchmaking_TimelineKey(1, 17)), 255);
  EXPECT_EQ(Matchmaking_IndexSkillTimeline(Matchmaking_TimelineKey(0, 12)), 2);
  EXPECT_EQ(Matchmaking_IndexSkillTimeline(Matchmaking_TimelineKey(1, 12)), -1);
  // The current limit takes its key from the matchmaking state: second 9 falls in the step that
  // began at 8, which is step 1 counted from zero, with the value 75.
  Matchmaking_SetTimeline(Matchmaking_TimelineKey(0, 9));
  EXPECT_EQ(Matchmaking_CurrentPingLimit(), 75);
  EXPECT_EQ(Matchmaking_GetPingTimelineStep(Matchmaking_TimelineKey(0, 9)), 1);
  EXPECT_EQ(Matchmaking_GetPingTimelineStep(Matchmaking_TimelineKey(4, 9)), -1);
}

TEST_F(MatchmakingTimelineTest, TimelineTextsParseOrRestoreEveryDefault) {
  MatchmakingTimeline t{};
  // The two numbers are the range for values, yet -1 passes although it lies below 0, because it
  // marks the end of a timeline.
  ASSERT_TRUE(Matchmaking_ParseTimeline("(0 50)(10 100)(20 -1)", 0, 255, &t));
  ASSERT_EQ(t.count, 3);
  EXPECT_EQ(t.steps[1].time, 10);
  EXPECT_EQ(t.steps[1].value, 100);
  EXPECT_EQ(t.steps[2].value, -1);
  ASSERT_TRUE(Matchmaking_ParseTimeline("  ( 5 7 (9 8)", 0, 255, &t)) << "a missing bracket is allowed";
  EXPECT_EQ(t.count, 2);
  ASSERT_TRUE(Matchmaking_ParseTimeline("", 0, 255, &t));
  EXPECT_EQ(t.count, 2) << "an empty text leaves the timeline";
  ASSERT_TRUE(Matchmaking_ParseTimeline("(0 1)(1 1)(2 1)(3 1)(4 1)(5 1)(6 1)(7 1)(8 1)(9 1)(10 1)", 0, 255, &t));
  EXPECT_EQ(t.count, MATCHMAKING_TIMELINE_STEPS) << "steps past the limit are not read";
  // One fault each: a value above 255, a negative time, and a negative value other than -1.
  const char* bad[] = {"(0 50) (10 300)", "(-5 50)", "(0 -2)"};
  for (const char* text : bad) EXPECT_FALSE(Matchmaking_ParseTimeline(text, 0, 255, &t)) << text;
  // The range reaches up to 0x7FFFFFFF here, so the saturated number is still inside it and the
  // parse succeeds.
  EXPECT_TRUE(Matchmaking_ParseTimeline("(0 99999999999999999999999999999)", 0, 0x7FFFFFFF, &t))
      << "a long number saturates";

  // A good text, then a bad one in the same parse: every timeline goes back to its default.
  SetText("mm_ping_timeline_0", "(0 10)");
  Matchmaking_ParseTimelines();
  // The built-in timeline gives 120 at second 30, so 10 can only come from the text.
  EXPECT_EQ(Matchmaking_IndexPingTimeline(Matchmaking_TimelineKey(0, 30)), 10);
  EXPECT_EQ(Matchmaking_GetTimelines()->timelinesInvalid, 0);
  SetText("mm_ping_timeline_1", "(0 50) (10 300)");
  SetText("mm_script_setting_8", "99");
  Matchmaking_ParseTimelines();
  EXPECT_EQ(Matchmaking_GetTimelines()->timelinesInvalid, 1);
  // Timeline 0 had a valid text, but the bad text of timeline 1 takes it down too: 120 instead of
  // 10.
  EXPECT_EQ(Matchmaking_IndexPingTimeline(Matchmaking_TimelineKey(0, 30)), 120);
  EXPECT_EQ(Dvar_GetIntByHash(Dvar_HashName("mm_script_setting_8")), 30) << "the script settings reset too";
}

TEST_F(MatchmakingTimelineTest, SkillStepsAndTheLongestPing) {
  const struct {
    int32_t n, value;
  } steps[] = {{0, -1}, {1, 1}, {4, 4}, {5, -1}, {9, -1}, {10, -1}, {-1, -1}};
  for (const auto& c : steps) EXPECT_EQ(Matchmaking_GetSkillTimelineStep(c.n), c.value) << c.n;
  // Both later steps are zero, so the search goes back to the step with the value 3.
  SetText("mm_skill_factor_timeline", "(0 3)(5 0)(10 0)");
  Matchmaking_ParseTimelines();
  EXPECT_EQ(Matchmaking_GetSkillTimelineStep(2), 3) << "a zero step gives the earlier non-zero one";

  // The end step is not a ping, so timeline 0 gives its last real limit, 150. An unknown timeline
  // gives 0 here, unlike the limit lookup, which gives 255.
  EXPECT_EQ(Matchmaking_GetTimelineMaxPing(Matchmaking_TimelineKey(0, 0)), 150);
  EXPECT_EQ(Matchmaking_GetTimelineMaxPing(Matchmaking_TimelineKey(2, 0)), 255);
  EXPECT_EQ(Matchmaking_GetTimelineMaxPing(Matchmaking_TimelineKey(7, 0)), 0);
  // The end step comes first, so the 90 behind it is never reached and no ping is left.
  SetText("mm_ping_timeline_2", "(0 -1)(5 90)");
  Matchmaking_ParseTimelines();
  EXPECT_EQ(Matchmaking_GetTimelineMaxPing(Matchmaking_TimelineKey(2, 0)), 0);
}

TEST_F(MatchmakingTimelineTest, PingsAggregateByType) {
  // The median sorts first: 200, 10, 30 gives 30. Two pings give their mean, 210 / 2 = 105, while
  // four give the upper of the middle pair, so 1, 5, 7, 9 gives 7. A missing host, an empty list
  // and an unknown type all give 255, and a computed 0 is raised to 1.
  const struct {
    int type;
    PingList list;
    int result;
  } cases[] = {
      {MATCHMAKING_PING_WEIGHTED, Pings({40, 60, 200}), 150},
      {MATCHMAKING_PING_AVERAGE, Pings({40, 60, 200}), 100},
      {MATCHMAKING_PING_MEDIAN, Pings({200, 10, 30}), 30},
      {MATCHMAKING_PING_MEDIAN, Pings({10, 200}), 105},
      {MATCHMAKING_PING_MEDIAN, Pings({9, 1, 5, 7}), 7},
      {MATCHMAKING_PING_HOST, Pings({40, 60}, 1), 60},
      {MATCHMAKING_PING_HOST, Pings({40, 60}), 255},
      {MATCHMAKING_PING_AVERAGE, Pings({0, 0}), 1},
      {MATCHMAKING_PING_AVERAGE, Pings({}), 255},
      {4, Pings({40}), 255},
  };
  for (const auto& c : cases) EXPECT_EQ(Matchmaking_AggregatePing(c.type, &c.list), c.result) << c.type;

  PingList overlong = Pings({40});
  overlong.count = 900;  // a list count past its pings reads only the pings there are
  EXPECT_GE(Matchmaking_AggregatePing(MATCHMAKING_PING_MEDIAN, &overlong), 1);

  const uint32_t scale = Dvar_HashName("mm_aggregate_ping_scale");
  const uint32_t offset = Dvar_HashName("mm_aggregate_ping_offset");
  // A 32-bit product of ping and scale would overflow here and could come out small or negative,
  // so the result has to reach the upper bound of 255 instead.
  Dvar_SetIntByHash(scale, "mm_aggregate_ping_scale", 0x7FFFFFFF);
  const PingList list = Pings({40, 60, 200});
  EXPECT_EQ(Matchmaking_AggregatePing(MATCHMAKING_PING_WEIGHTED, &list), 255) << "a huge scale does not wrap";
  Dvar_SetIntByHash(scale, "mm_aggregate_ping_scale", 256);
  Dvar_SetIntByHash(offset, "mm_aggregate_ping_offset", -1000);
  EXPECT_EQ(Matchmaking_AggregatePing(MATCHMAKING_PING_WEIGHTED, &list), 1);
  // The offset outlives this test. Left at -1000, it would press later weighted results down to 1.
  Dvar_SetIntByHash(offset, "mm_aggregate_ping_offset", 0);
}

TEST_F(MatchmakingTimelineTest, DataCentresSortByTheMembersWeightedPing) {
  // Id 0 gets no entry in the list, even though its ping of 5 would be the best of all.
  AddMember(0, {{1, 40}, {2, 160}, {0, 5}});
  // Id 1 is listed twice and the first ping counts, 60 and not 9. An id that only one of the two
  // members knows takes 255 for the other.
  AddMember(3, {{1, 60}, {3, 100}, {1, 9}});
  Party_GetLobbyParty()->members[5].status = PARTY_STATUS_IN_MATCH;  // not counted
  DataCenterPing list[MATCHMAKING_MAX_DATA_CENTERS];
  // The list comes back with the lowest ping first. For two members the weighted ping lies halfway
  // between their mean and the higher one: 40 and 60 give 50, then 55.
  ASSERT_EQ(Matchmaking_BuildDataCenterList(Party_GetLobbyParty(), list), 3);
  // id 1: (40, 60) -> 55; id 3: (255, 100) -> 216; id 2: (160, 255) -> 231.
  const DataCenterPing expected[] = {{1, 55}, {3, 216}, {2, 231}};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(list[i].id, expected[i].id) << i;
    EXPECT_EQ(list[i].ping, expected[i].ping) << i;
  }
  EXPECT_EQ(Matchmaking_BuildDataCenterList(nullptr, list), 0);
}

TEST_F(MatchmakingTimelineTest, QueriesNameTheDataCentresWithinTheTimeline) {
  uint16_t ids[MATCHMAKING_MAX_DATA_CENTERS];
  EXPECT_EQ(Matchmaking_GetDataCenters(Matchmaking_TimelineKey(0, 0), ids), 0) << "no members, none known";
  EXPECT_FALSE(Matchmaking_AnyAvailableDataCenters(Matchmaking_TimelineKey(0, 0)));
  // With a single member the mean and the highest ping are the same, so each weighted ping is
  // simply the one given here.
  AddMember(0, {{7, 160}, {8, 180}, {9, 200}});
  // Timeline 0 ends before reaching 160; timeline 1 reaches 180 at once.
  EXPECT_EQ(Matchmaking_GetDataCenters(Matchmaking_TimelineKey(0, 0), ids), 0);
  EXPECT_FALSE(Matchmaking_AnyAvailableDataCenters(Matchmaking_TimelineKey(0, 0)));
  ASSERT_EQ(Matchmaking_GetDataCenters(Matchmaking_TimelineKey(1, 0), ids), 2);
  EXPECT_EQ(ids[0], 7);
  EXPECT_EQ(ids[1], 8);
  EXPECT_TRUE(Matchmaking_AnyAvailableDataCenters(Matchmaking_TimelineKey(1, 0)));
  // The limit now raises the threshold past the first step that reaches the best ping.
  EXPECT_EQ(Matchmaking_GetDataCenters(Matchmaking_TimelineKey(1, 16), ids), 3);

  // Adds seven ids, each known to one member only, so that many more data centres are known than
  // the two the setting then lets through.
  for (int i = 0; i < 7; i++) AddMember(i + 1, {{20 + i, 10}});
  Dvar_SetIntByHash(Dvar_HashName("mm_datacenter_count_max"), "mm_datacenter_count_max", 2);
  EXPECT_EQ(Matchmaking_GetDataCenters(Matchmaking_TimelineKey(2, 0), ids), 2) << "cut to the setting";
  // Set back by hand, since SetUp does not touch this setting and the suite registers it only
  // once.
  Dvar_SetIntByHash(Dvar_HashName("mm_datacenter_count_max"), "mm_datacenter_count_max", 5);
}

}  // namespace
