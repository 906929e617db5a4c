// Online groups: how texts name groups, what joining and leaving leave in the mask, the match and
// data-centre keys, and the upload and count fetch against the test lobby with their intervals.

#include "online/community/com_groups.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "community_lobby_fixture.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "online/platform/data_centre_ping.h"
#include "online/platform/live_error.h"
#include "online/platform/live_main.h"
#include "online/platform/live_service.h"
#include "online/platform/zq_location.h"
#include "online/services/foundation/qv_byte_buffer.h"
#include "online/services/qv_content_results.h"

namespace {

std::vector<int> SetBits(int controller = 0) {
  std::vector<int> bits;
  const ComGroupMembership* m = ComGroups_GetMembership(controller);
  for (int b = 0; b < COMGROUPS_MAX_GROUPS; b++)
    if ((m->groups[b / 32] >> (b % 32)) & 1u) bits.push_back(b);
  return bits;
}

class ComGroupsTest : public ::testing::Test {
 protected:
  void SetUp() override { ComGroups_Init(); }
};

TEST_F(ComGroupsTest, TextsNameAGroupOrAWholeCategory) {
  struct Case {
    const char* text;
    int bit;  // -1 whole category, -2 does not parse
  } cases[] = {
      {"play/3", 3},          {"playlist/63", 63},     {"playlist/64", -2},     {"playlist/-1", -2},
      {"playlist/+3", -2},    {"playlist/3x", -2},     {"playlist/", -2},       {"playlist", -1},
      {"playlist_sp/31", 95}, {"ONLINE/MP", 100},      {"online/sp", 101},      {"online/xx", -2},
      {"matchtype/SystemLink", 105}, {"party/0", 110}, {"party/1", -2},         {"50ms/4", 396},
      {"sv_dcid/63", 327},    {"failed_qos_dcid/63", 775}, {"", -2},            {"/3", -2},
      {"zzz/1", -2},          {"playlists/1", -2},     {"playlist/99999999999", -2},
  };
  for (const Case& c : cases) EXPECT_EQ(ComGroups_ParseText(c.text, nullptr), c.bit) << c.text;
  int count = 0;
  ComGroups_GetCategories(&count);
  EXPECT_EQ(count, 15);
  EXPECT_EQ(ComGroups_GetTotalGroupCount(), 776);
}

TEST_F(ComGroupsTest, JoiningAndLeavingChangeTheMaskAsTheCategoryRules) {
  struct Step {
    bool join;
    const char* text;
    int changed;
    std::vector<int> bits;
  } steps[] = {
      {true, "matchtype/private", 1, {103}},
      {true, "matchtype/online", 1, {102}},  // exclusive: the other leaves
      {true, "matchtype/online", 0, {102}},
      {true, "50ms_dcid/1", 1, {102, 393}},
      {true, "50ms_dcid/2", 1, {102, 393, 394}},  // not exclusive
      {true, "online/xx", 0, {102, 393, 394}},
      {false, "50ms_dcid/1", 1, {102, 394}},
      {false, "50ms_dcid", 1, {102}},
      {false, "50ms_dcid", 0, {102}},
      {true, "playlist", 0, {102}},  // a whole exclusive category with nothing in it
      {false, "matchtype", 1, {}},
  };
  uint32_t changes = 0;
  for (const Step& s : steps) {
    const int changed = s.join ? ComGroups_Join(0, s.text) : ComGroups_Leave(0, s.text);
    EXPECT_EQ(changed != 0, s.changed != 0) << s.text;
    changes += s.changed;
    EXPECT_EQ(SetBits(), s.bits) << s.text;
  }
  EXPECT_EQ(ComGroups_GetMembership(0)->changeCount, changes);
  EXPECT_EQ(ComGroups_Join(1, "online/mp"), 0) << "no such controller";
  // Connecting leaves "online/mp" alone in the mask.
  ComGroups_Join(0, "playlist/7");
  ComGroups_ResetForController(0);
  EXPECT_EQ(SetBits(), std::vector<int>{100});
  // The console commands act for the controller that issued them.
  Cmd_ExecuteString(0, 0, "joinLiveGroup playlist/12");
  EXPECT_EQ(SetBits(), (std::vector<int>{12, 100}));
  Cmd_ExecuteString(0, 0, "leaveLiveGroup online");
  EXPECT_EQ(SetBits(), std::vector<int>{12});
  Cmd_ExecuteString(0, 0, "leaveLiveGroup");
  EXPECT_EQ(SetBits(), std::vector<int>{12}) << "no argument names no group";
}

TEST_F(ComGroupsTest, DataCentresJoinTheirLatencyAndFailureGroups) {
  DataCentrePing_Startup();
  const DataCentrePing first[] = {
      {105, 40, 1, 0, 0},   // 50 ms, fine
      {110, 60, 1, 1, 0},   // 75 ms, its last server search failed
      {250, 200, 1, 0, 0},  // above 150 ms: counted as data centre 63, no QoS
  };
  DataCentrePing_SetTableForTest(first, 3);
  ComGroups_UpdateMatchKeys(0);  // neither online nor system link
  EXPECT_EQ(SetBits(), (std::vector<int>{201, 265, 397, 466, 711, 722, 775}));
  // The failure marks are taken: the next pass finds data centre 110 fine.
  DataCentrePing table[3];
  int count = 3;
  DataCentrePing_GetTable(&count, table, 16383, true);
  for (int i = 0; i < count; i++) EXPECT_EQ(table[i].flags & 1, 0) << table[i].id;
  const DataCentrePing second[] = {{105, 120, 1, 0, 0}, {110, 60, 1, 0, 0}, {250, 200, 1, 0, 0}};
  DataCentrePing_SetTableForTest(second, 3);
  ComGroups_UpdateMatchKeys(0);
  EXPECT_EQ(SetBits(), (std::vector<int>{201, 265, 466, 589, 711, 775}));
  // A system-link game keys itself so; an online private match so.
  Live_SetSystemLink(true);
  ComGroups_UpdateMatchKeys(0);
  EXPECT_EQ(SetBits()[0], 105);
  Live_SetSystemLink(false);
  Live_SetOnlineGame(true);
  Dvar_SetBoolByHash(LIVE_DVAR_PRIVATE_MATCH, "live_privateMatch", true);
  ComGroups_UpdateMatchKeys(0);
  EXPECT_EQ(SetBits()[0], 103);
  Dvar_SetBoolByHash(LIVE_DVAR_PRIVATE_MATCH, "live_privateMatch", false);
  Live_SetOnlineGame(false);
  DataCentrePing_SetTableForTest(nullptr, 0);
}

// The upload and the count fetch as the frame sends them to the test lobby.
uint32_t s_seconds = 100000;
uint32_t Seconds() { return s_seconds; }

class ComGroupsLobbyTest : public q7test::CommunityLobbyTest {
 protected:
  void SetUp() override {
    CommunityLobbyTest::SetUp();
    Live_RegisterCoreSettings();
    Live_RegisterSessionSettings();
    Live_SetOnlineServiceConnectedForTest(true);
    zqLocation_RegisterSettings();
    Dvar_SetIntByHash(Dvar_HashName("zq_locationGraceMs"), "zq_locationGraceMs", 0);
    DataCentrePing_Startup();
    Dvar_SetIntByHash(DSPING_DVAR_REQUIRED, "dsping_required", 0);
    ComGroups_Init();
    ComGroups_SetClockForTest(Seconds);
    s_seconds = 100000;
    NewRequests();
  }
  void TearDown() override {
    ComGroups_SetClockForTest(nullptr);
    Live_ClearOnlineServiceAnswerForTest();
    CommunityLobbyTest::TearDown();
  }
  // Frames until the set's tasks have ended; the requests that reached the lobby meanwhile.
  std::vector<std::string> Run() {
    std::vector<std::string> sent;
    EXPECT_TRUE(PumpUntil([&] {
      ComGroups_Frame(0);
      for (const std::string& r : NewRequests()) sent.push_back(r);
      return !TaskManager_HasActiveTask(ComGroups_GetTaskSet());
    }));
    return sent;
  }
  // The group ids of the request's id array.
  static std::vector<uint32_t> Ids(const std::string& hex) {
    std::vector<uint8_t> b;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) b.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    for (size_t i = 0; i + QV_ARRAY_HEADER_SIZE <= b.size(); i++) {
      if (b[i] != QV_ARRAY_TAG_OFFSET + QV_TYPE_UINT32) continue;
      uint32_t n;
      memcpy(&n, &b[i + 6], 4);
      if (i + QV_ARRAY_HEADER_SIZE + 4ull * n > b.size()) continue;
      std::vector<uint32_t> ids(n);
      if (n) memcpy(ids.data(), &b[i + QV_ARRAY_HEADER_SIZE], 4ull * n);
      return ids;
    }
    return {};
  }
};

TEST_F(ComGroupsLobbyTest, TheMaskGoesUpOncePerIntervalAndAFailedUploadIsRepaired) {
  ComGroups_ResetForController(0);
  ComGroups_Join(0, "playlist/5");
  // In the menus the keys are data centre 1 for client and server.
  const std::vector<uint32_t> mask = {5, 100, 201, 265};
  Script(R"({"code": 5})");
  std::vector<std::string> sent = Run();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Ids(sent[0]), mask);
  EXPECT_EQ(ComGroups_GetMembership(0)->changeCount, 1u) << "the failed upload is owed";
  s_seconds += 300;
  EXPECT_TRUE(Run().empty()) << "not before the interval";
  s_seconds += 1;
  sent = Run();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Ids(sent[0]), mask);
  EXPECT_EQ(ComGroups_GetMembership(0)->changeCount, 0u);
  s_seconds += 301;
  EXPECT_TRUE(Run().empty()) << "nothing changed";
}

TEST_F(ComGroupsLobbyTest, CountsAreFetchedOnlyWhenAskedAndAtMostOncePerInterval) {
  EXPECT_EQ(Run().size(), 1u) << "the first upload";
  EXPECT_TRUE(Run().empty()) << "nobody asked for a count";
  EXPECT_EQ(ComGroups_GetCount("online"), 0);
  qvLiveGroupCount results[3];
  results[0].groupId = 100, results[0].count = 7;
  results[1].groupId = 3, results[1].count = 5;
  results[2].groupId = 5000, results[2].count = 9;  // no such group: dropped
  Answer({{3, [&](qvByteBuffer& b) {
             for (qvLiveGroupCount& r : results) ASSERT_TRUE(r.serialize(b));
           }}});
  const std::vector<std::string> sent = Run();
  ASSERT_EQ(sent.size(), 1u);
  const std::vector<uint32_t> ids = Ids(sent[0]);
  ASSERT_EQ(ids.size(), 683u) << "every group of every category";
  EXPECT_EQ(ids.front(), 0u);
  EXPECT_EQ(ids.back(), 775u);
  struct Case {
    const char* text;
    int count;
  } cases[] = {{"online/mp", 7}, {"online", 7}, {"playlist/3", 5}, {"playlist", 5}, {"online/sp", 0}, {"x/1", 0}};
  for (const Case& c : cases) EXPECT_EQ(ComGroups_GetCount(c.text), c.count) << c.text;
  s_seconds += 900;
  EXPECT_TRUE(Run().empty()) << "asked again, but within the interval";
  s_seconds += 1;
  EXPECT_EQ(Run().size(), 1u) << "the fetch, the mask unchanged";
}

TEST_F(ComGroupsLobbyTest, AnUnansweredUploadEndsSoThatTheNextIntervalTriesAgain) {
  for (const bool timeOut : {true, false}) {
    ComGroups_Join(0, timeOut ? "playlist/1" : "playlist/2");
    s_seconds += 301;
    Script(R"({"code": 0, "delay": 0.3})");
    ASSERT_TRUE(PumpUntil([&] {
      ComGroups_Frame(0);
      return !NewRequests().empty();
    }));
    // The answer comes too late: the call has timed out, or was cancelled.
    OnlineTaskSet* set = const_cast<OnlineTaskSet*>(ComGroups_GetTaskSet());
    for (OnlineTask& t : set->tasks) {
      if (!t.active || !t.remoteTask) continue;
      if (timeOut) t.remoteTask->setTimeout(0.001f);
      else t.remoteTask->setCancelled();
    }
    ASSERT_TRUE(PumpUntil([] {
      ComGroups_Frame(0);
      return !TaskManager_HasActiveTask(ComGroups_GetTaskSet());
    })) << timeOut;
    EXPECT_EQ(ComGroups_GetMembership(0)->changeCount, 1u) << "still owed";
    s_seconds += 301;
    EXPECT_EQ(Run().size(), 1u) << timeOut;
    EXPECT_EQ(ComGroups_GetMembership(0)->changeCount, 0u) << timeOut;
  }
}

TEST_F(ComGroupsLobbyTest, WithoutTheOnlineServiceNothingIsSent) {
  Live_SetOnlineServiceConnectedForTest(false);
  ComGroups_Join(0, "playlist/3");
  EXPECT_EQ(ComGroups_GetCount("playlist"), 0);
  EXPECT_TRUE(Run().empty());
  EXPECT_GT(ComGroups_GetMembership(0)->changeCount, 0u);
}

}  // namespace
