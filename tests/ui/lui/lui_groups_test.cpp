// The Groups rows over the online groups manager and a teams service that answers when the
// test says: what each request asks the service, what the answers leave for the list rows, the
// follow-up requests of a create and of a refused auto-join, and the requests that never start.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "lui_test_support.h"
#include "online/platform/live_service.h"
#include "online/platform/online_groups.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_memory.h"
#include "online/services/qv_teams.h"

namespace {

class LuiGroupsTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    zqMemory_InstallHooks();  // the teams stand-in's tasks are middleware objects
    AddStartFiles();
    Start(true);
    Reset();
    Live_SetOnlineServiceConnectedForTest(true);
    zqLobbyService_SetTeamsServiceForTest(qvTeams_GetServiceForTest());
  }
  void TearDown() override {
    Reset();
    Live_SetOnlineServiceConnectedForTest(false);
    zqLobbyService_SetTeamsServiceForTest(nullptr);
    LuiTest::TearDown();
  }
  static void Reset() {
    OnlineGroupsManager_Get()->ResetForTest();
    qvTeams_ResetForTest();
  }
  std::string Call(const std::string& call) { return Global(("Groups." + call).c_str()); }
  static GroupRecord* Record() { return OnlineGroupsManager_Get()->RecordForTest(0); }
  static const qvTeamsCallForTest* Last() { return qvTeams_GetLastCallForTest(); }
  // The service finishes the newest call; the manager's frame takes the answer.
  static void Answer(uint32_t error, uint32_t count = 0, uint32_t total = 0) {
    qvRemoteTask* task = Last()->task;
    task->setOutcomeForTest(QV_TASK_DONE, error, count, total);
    OnlineGroupsManager_Get()->Frame();
  }
  static void Name(char (&out)[QV_TEAM_NAME_SIZE], const char* name) { snprintf(out, sizeof(out), "%s", name); }
};

TEST_F(LuiGroupsTest, ListsShowOnlyWhatTheLastAnswerLeft) {
  Record()->membershipCount = 2;  // memberships on the service before any answer
  Name(Record()->memberships[0].name, "First");
  EXPECT_EQ(Call("GetName(0, 0)"), "");
  EXPECT_EQ(Call("GetMembershipCount(0)"), "0");

  ASSERT_EQ(Run("Groups.UpdateMemberships(0)"), "");
  ASSERT_EQ(Last()->call, 46);
  EXPECT_EQ(Last()->maxResults, 10u);
  OnlineGroupsManager_Get()->Frame();  // still pending: nothing changes
  EXPECT_EQ(Call("GetMembershipCount(0)"), "0");
  Answer(0, 2);
  EXPECT_EQ(Call("GetName(0, 0, 'extra')"), "First");
  EXPECT_EQ(Call("GetMembershipCount(0, 1, 2)"), "2");
  EXPECT_EQ(Call("GetName(0, 2)"), "");
  EXPECT_EQ(Call("GetName(1, 0)"), "");
  EXPECT_EQ(Call("GetName(9, 0)"), "");  // no such controller

  // A failed membership answer empties the list; a count past the list's room reads no further.
  ASSERT_EQ(Run("Groups.UpdateMemberships(0)"), "");
  Answer(7);
  EXPECT_EQ(Call("GetMembershipCount(0)"), "0");
  ASSERT_EQ(Run("Groups.UpdateMemberships(0)"), "");
  Answer(0, 500);
  EXPECT_EQ(Call("GetMembershipCount(0)"), "10");
  EXPECT_EQ(Call("GetName(0, 10)"), "");

  ASSERT_EQ(Call("Search(0, '', false)"), "1");
  Record()->searchResults[1] = {0x180000001ull, "Found", 3};
  Answer(0, 2, 40);
  EXPECT_EQ(Call("GetSearchResultCount(0)"), "2");
  EXPECT_EQ(Call("GetSearchResultName(0, 1)"), "Found");
  EXPECT_EQ(Call("GetSearchResultType(0, 1)"), "3");
  EXPECT_EQ(Call("GetSearchResultId(0, 1)"), "-2147483648");  // the low half, signed
  EXPECT_EQ(Call("GetSearchResultId(0, 2)"), "0");
  EXPECT_EQ(Call("GetSearchResultName(0, -1)"), "");
}

TEST_F(LuiGroupsTest, NamesFromTheServiceReachTheScriptsCleanedAndWithinTheirField) {
  GroupRecord* r = Record();
  r->membershipsValid = 1;
  r->membershipCount = r->searchResultCount = r->applicationCount = r->memberCount = 1;
  char* const fields[] = {r->memberships[0].name, r->searchResults[0].name, r->applications[0].name,
                          r->members[0].name};
  const char* const rows[] = {"GetName(0, 0)", "GetSearchResultName(0, 0)", "GetApplicationName(0, 0)",
                              "GetMemberName(0, 0)"};
  const std::string full(QV_TEAM_NAME_SIZE, 'g');  // fills the field, no terminator
  const std::string splitChar = std::string(QV_TEAM_NAME_SIZE - 2, 'a') + "\xC3\xA9";
  struct Case {
    std::string stored, shown;
  } const cases[] = {
      {"^1Red^7Fox", "RedFox"},
      {"Tab\tand\x1fmark", "Tabandmark"},
      {full, full.substr(0, QV_TEAM_NAME_SIZE - 1)},
      {splitChar, std::string(QV_TEAM_NAME_SIZE - 2, 'a')},  // half a character is not kept
      {"^", "^"},
  };
  for (const Case& c : cases) {
    for (int list = 0; list < 4; list++) {
      memset(fields[list], 0, QV_TEAM_NAME_SIZE);
      memcpy(fields[list], c.stored.data(), std::min<size_t>(c.stored.size(), QV_TEAM_NAME_SIZE));
      EXPECT_EQ(Call(rows[list]), c.shown) << rows[list] << " " << c.stored;
    }
  }
}

TEST_F(LuiGroupsTest, ASearchSendsOneFramedFilterOnlyForAText) {
  const std::string longText(70, 'x');
  struct Case {
    std::string text;
    uint32_t filters;
    std::string value;
  } const cases[] = {
      {"", 0, ""},
      {"abc", 1, "%abc%"},
      {longText, 1, "%" + std::string(62, 'x')},  // cut to the value's 63 characters
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Call("Search(0, '" + c.text + "', true)"), "1");
    ASSERT_EQ(Last()->call, 120) << c.text;
    EXPECT_EQ(Last()->filterCount, c.filters) << c.text;
    EXPECT_EQ(Last()->maxResults, 20u);
    EXPECT_STREQ(Last()->sortField, "teamID");
    EXPECT_STREQ(Last()->order, "DESC");
    if (c.filters == 0) continue;
    EXPECT_STREQ(Last()->filter.field, "teamName");
    EXPECT_STREQ(Last()->filter.op, "LIKE");
    EXPECT_EQ(Last()->filter.value, c.value);
  }
}

TEST_F(LuiGroupsTest, ACreatedGroupSetsItsFlagThenRefreshesTheMemberships) {
  ASSERT_EQ(Call("CreateNew(0, 'Team', true, 'a', 'b')"), "true");
  ASSERT_EQ(Last()->call, 122);
  EXPECT_STREQ(Last()->name, "Team");
  EXPECT_EQ(Record()->createFlag, 1);
  Record()->createdTeam.teamId = 0x4455;
  Answer(0);
  ASSERT_EQ(Last()->call, 91);
  EXPECT_EQ(Last()->teamId, 0x4455u);
  EXPECT_TRUE(Last()->flag);
  Answer(0);
  EXPECT_EQ(Last()->call, 46);

  // A create the service refuses asks nothing more.
  const int calls = qvTeams_GetCallCountForTest();
  ASSERT_EQ(Call("CreateNew(0, 'Taken', false, '', '')"), "true");
  Answer(301);
  EXPECT_EQ(qvTeams_GetCallCountForTest(), calls + 1);
}

TEST_F(LuiGroupsTest, AnAutoJoinTheTeamRefusesBecomesAnApplication) {
  Record()->searchResultCount = 2;
  Record()->searchResults[1].teamId = 0x99;
  ASSERT_EQ(Call("AutoJoin(0, 1, 0)"), "true");
  ASSERT_EQ(Last()->call, 68);
  EXPECT_EQ(Last()->teamId, 0x99u);
  EXPECT_EQ(Record()->autoJoinTeam, 0x99u);
  Answer(QV_AUTO_JOINING_DISABLED);
  ASSERT_EQ(Last()->call, 63);
  EXPECT_EQ(Last()->teamId, 0x99u);

  // Another failure ends there.
  ASSERT_EQ(Call("AutoJoin(0, 1, 0)"), "true");
  const int calls = qvTeams_GetCallCountForTest();
  Answer(5);
  EXPECT_EQ(qvTeams_GetCallCountForTest(), calls);
}

TEST_F(LuiGroupsTest, MemberAndApplicationRowsActOnTheirEntries) {
  GroupRecord* r = Record();
  r->membershipsValid = 1;
  r->membershipCount = 2;
  r->memberships[1].teamId = 0x77;
  r->memberCount = 2;
  r->members[0] = {0x77, qvAccountId(0x501, ""), "Boss"};
  r->members[1] = {0x77, qvAccountId(0x502, ""), "Second"};
  r->applicationCount = 2;
  r->applications[0] = {0x77, qvAccountId(0x601, ""), "Applicant"};
  r->applications[1] = {0x78, qvAccountId(0x602, ""), "Other"};
  EXPECT_EQ(Call("GetMemberName(0, 1)"), "Second");
  EXPECT_EQ(Call("GetApplicationName(0, 1)"), "Other");
  EXPECT_EQ(Call("GetApplicationName(0, 16)"), "");

  // Kick and reject act on their third argument, index 0 when it is absent.
  struct Case {
    const char* call;
    int serviceCall;
    uint64_t team, account;
  } const cases[] = {
      {"Groups.KickMember(0, 5)", 33, 0x77, 0x501},
      {"Groups.KickMember(0, 5, 1)", 33, 0x77, 0x502},
      {"Groups.RejectApplication(0, 1)", 66, 0x77, 0x601},
      {"Groups.RejectApplication(0, 0, 1)", 66, 0x78, 0x602},
      {"Groups.AcceptApplication(0, 1)", 65, 0x78, 0x602},
      {"Groups.Leave(0, 1)", 34, 0x77, 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Run(c.call), "") << c.call;
    EXPECT_EQ(Last()->call, c.serviceCall) << c.call;
    EXPECT_EQ(Last()->teamId, c.team) << c.call;
    EXPECT_EQ(Last()->account.id, c.account) << c.call;
  }

  ASSERT_EQ(Run("Groups.GetMembers(0, 1, 42, 0)"), "");
  ASSERT_EQ(Last()->call, 47);
  EXPECT_EQ(Last()->teamId, 0x77u);
  EXPECT_EQ(Last()->offset, 42u);
  EXPECT_EQ(Last()->maxResults, 20u);
  Answer(0, 3, 9);
  EXPECT_EQ(Call("GetMemberCount(0)"), "3");

  EXPECT_EQ(Call("GetApplications(0, 1, 6)"), "true");
  ASSERT_EQ(Last()->call, 93);
  EXPECT_EQ(Last()->teamId, 0x77u);
  EXPECT_EQ(Last()->teamCount, 1u);
  EXPECT_EQ(Last()->value, 6);
  EXPECT_EQ(Last()->maxResults, 16u);
  Answer(2);  // a failed application answer empties the list
  EXPECT_EQ(Call("GetApplicationCount(0)"), "0");
}

TEST_F(LuiGroupsTest, RequestsOutsideTheirListOrOfflineAskNothing) {
  Record()->memberCount = 2;
  Record()->searchResultCount = 1;
  struct Case {
    const char* call;
    const char* result;
  } const cases[] = {  // "" for the rows without a result
      {"KickMember(0, 0, 40)", ""},  // past the members: nobody is kicked
      {"KickMember(0, 0, -1)", ""},
      {"RejectApplication(0, 0, 3)", ""},
      {"Leave(0, 0)", "true"},  // no membership answer yet
      {"AutoJoin(0, 1, 0)", "true"},
      {"GetMembers(0, 10, 0, 0)", ""},
      {"GetApplications(0, -5, 0)", "true"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result[0] ? Call(c.call) : Run(std::string("Groups.") + c.call), c.result) << c.call;
  }
  EXPECT_EQ(qvTeams_GetCallCountForTest(), 0);
  EXPECT_EQ(Record()->autoJoinTeam, 0u);

  // Offline, or without a teams service, nothing starts and nothing is kept.
  for (bool connected : {false, true}) {
    Live_SetOnlineServiceConnectedForTest(connected);
    zqLobbyService_SetTeamsServiceForTest(connected ? nullptr : qvTeams_GetServiceForTest());
    EXPECT_EQ(Call("CreateNew(0, 'Team', true, 'a', 'b')"), "true");
    EXPECT_EQ(Call("AutoJoin(0, 0, 1)"), "true");
    EXPECT_EQ(Call("Search(0, 'x', false)"), "1");
  }
  EXPECT_EQ(qvTeams_GetCallCountForTest(), 0);
  EXPECT_EQ(Record()->createFlag, 0);
  EXPECT_EQ(Record()->autoJoinTeam, 0u);
}

TEST_F(LuiGroupsTest, AFullTaskSetStartsNothingMore) {
  for (int i = 0; i < ONLINE_TASKS_PER_SET; i++) ASSERT_EQ(Run("Groups.UpdateMemberships(0)"), "");
  EXPECT_EQ(qvTeams_GetCallCountForTest(), ONLINE_TASKS_PER_SET);
  ASSERT_EQ(Call("Search(0, '', false)"), "1");
  EXPECT_EQ(qvTeams_GetCallCountForTest(), ONLINE_TASKS_PER_SET);
  Answer(0, 1);  // one task ends and frees its slot
  ASSERT_EQ(Call("Search(0, '', false)"), "1");
  EXPECT_EQ(Last()->call, 120);
}

TEST_F(LuiGroupsTest, WrongArgumentsRaiseButExtraOnesAreIgnored) {
  for (const char* call : {"Groups.CreateNew(0, 'name', true)", "Groups.CreateNew(0, 'name', 1, 'a', 'b')",
                           "Groups.GetName(0)", "Groups.Search(0, 'x')", "Groups.KickMember(0)",
                           "Groups.GetMembers(0, 1, 2)", "Groups.AutoJoin(0, 1)", "Groups.UpdateMemberships('a')"}) {
    EXPECT_EQ(Run(call), "(empty)") << call;
  }
  EXPECT_EQ(qvTeams_GetCallCountForTest(), 0);
  EXPECT_EQ(Call("GetMemberCount(0, 'extra', {})"), "0");
}

}  // namespace
