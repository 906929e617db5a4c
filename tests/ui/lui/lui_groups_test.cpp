// The Groups rows over the online groups manager and a teams service whose requests the test
// reads and answers: what each request puts on the wire, what the answers leave for the list
// rows, the follow-up requests of a create and of a refused auto-join, and the requests that
// never start.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "lui_test_support.h"
#include "online/platform/live_service.h"
#include "online/platform/online_groups.h"
#include "online/platform/qz_steam.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_memory.h"
#include "online/platform/zq_user.h"
#include "online/services/qv_remote_task_manager.h"
#include "online/services/qv_teams.h"
#include "online/services/qv_test_connection.h"

namespace {

constexpr uint64_t kUser = 0x1100000000000042ull;

// An account is its id followed by a type field of fixed size, left blank here. Requests and
// answers share this layout, so the same helper builds both; id 0 gives the empty account.
void Account(qvByteBuffer& b, uint64_t id) {
  b.writeUInt64(id);
  b.writeString("", QV_ACCOUNT_TYPE_SIZE);
}
// One row of a membership answer. The fields are read back in the order they are written, so a
// field added or moved here shifts what follows it in the row.
void Info(qvByteBuffer& b, uint64_t team, const char* name) {
  b.writeUInt64(team), b.writeString(name, QV_TEAM_NAME_SIZE), Account(b, 1), b.writeUChar8(0);
}
// The longer row that search and create answers use. It starts like Info, and the type comes only
// after the bool and four numbers; GetSearchResultType reads it from there.
void Details(qvByteBuffer& b, uint64_t team, const char* name, uint8_t type) {
  b.writeUInt64(team), b.writeString(name, QV_TEAM_NAME_SIZE), Account(b, 1), b.writeUChar8(0), b.writeBool(false);
  for (int i = 0; i < 4; i++) b.writeUInt32(0);
  b.writeUChar8(type), b.writeUInt32(0);
}
void Member(qvByteBuffer& b, uint64_t team, uint64_t account, const char* name) {
  b.writeUInt64(team), Account(b, account), b.writeString(name, QV_TEAM_NAME_SIZE), b.writeBool(false);
  b.writeUChar8(0);
}

// Each test drives the script rows through Call or Run, reads the bytes that went out with Last,
// and plays the service with Answer. No network is involved: the connection just keeps what is
// sent.
class LuiGroupsTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    // The teams service's tasks and the link's buffers are middleware objects.
    qvMemory::setAllocateHook(q7test::QvCountingAllocate);
    qvMemory::setDeallocateHook(q7test::QvCountingFree);
    qvMemory::setReallocateHook(q7test::QvCountingReallocate);
    AddStartFiles();
    Start(true);
    Reset();
    QZSteam_SetUserForTest(kUser, "Player");
    zqUser_ResetForTest();
    // The connection, the task manager and the teams service are built in this order because each
    // is handed to the next, and after the hooks above so that their memory goes through the
    // counting functions.
    connection = new q7test::TakingConnection();
    manager = new qvRemoteTaskManager(qvReference<qvLobbyConnection>(connection.get()), 0);
    teams = new qvTeamsService(manager, "");
    // Requests need both this connected state and the teams service set on the next line; with
    // either one absent nothing is sent.
    Live_SetOnlineServiceConnectedForTest(true);
    zqLobbyService_SetTeamsServiceForTest(teams);
  }
  void TearDown() override {
    // The groups manager outlives a single test, so its state is cleared first, while the teams
    // service and task manager still exist. The service pointer is then withdrawn before the
    // object behind it is deleted.
    Reset();
    Live_SetOnlineServiceConnectedForTest(false);
    zqLobbyService_SetTeamsServiceForTest(nullptr);
    delete teams;
    delete manager;
    connection.reset();
    zqUser_ResetForTest();
    // The hooks change only after the middleware objects are gone, so that their blocks are
    // released through the functions that pair with their allocation.
    zqMemory_InstallHooks();
    LuiTest::TearDown();
  }
  static void Reset() { OnlineGroupsManager_Get()->ResetForTest(); }
  // Gives the script result as text, which is why counts and booleans are compared with strings
  // such as "2" and "true".
  std::string Call(const std::string& call) { return Global(("Groups." + call).c_str()); }
  static GroupRecord* Record() { return OnlineGroupsManager_Get()->RecordForTest(0); }
  // Counts everything sent since SetUp and never goes back, so a test that wants to show that
  // nothing followed takes the count before the answer and compares it after.
  int Calls() const { return static_cast<int>(connection->sent.size()); }
  // The newest request, and a request of the teams service as it should read.
  std::string Last() const { return connection->sent.empty() ? "" : q7test::QvHex(connection->sent.back()); }
  // The context name field comes ahead of the task's own parameters in these requests. It is added
  // here so that the tests spell out only what differs from task to task.
  static std::string Request(uint8_t task, const std::function<void(qvByteBuffer&)>& parameters) {
    return q7test::QvRequestHex(QV_TEAMS_SERVICE, task, [&](qvByteBuffer& b) {
      b.writeString("", QV_CONTEXT_NAME_SIZE);
      parameters(b);
    });
  }
  // The service answers the oldest request still waiting; the manager's frame takes the answer.
  void Answer(uint32_t error, uint32_t count = 0, uint32_t total = 0,
              const std::function<void(qvByteBuffer&)>& results = nullptr) {
    // The count is the number of rows this answer claims, the total what the service says exists.
    // The Frame call after it matters: that is where the manager picks up the result and sends any
    // follow-up, so Last can be read straight after Answer.
    q7test::QvAnswerOldest(*manager, ++transaction, error, count, total, results);
    OnlineGroupsManager_Get()->Frame();
  }

  qvReference<q7test::TakingConnection> connection;
  qvRemoteTaskManager* manager = nullptr;
  qvTeamsService* teams = nullptr;
  uint64_t transaction = 0;
};

TEST_F(LuiGroupsTest, ListsShowOnlyWhatTheLastAnswerLeft) {
  EXPECT_EQ(Call("GetName(0, 0)"), "");
  EXPECT_EQ(Call("GetMembershipCount(0)"), "0");

  ASSERT_EQ(Run("Groups.UpdateMemberships(0)"), "");
  // The service answers for the signed-in player: the empty account, at most 10 from 0.
  EXPECT_EQ(Last(), Request(46, [](qvByteBuffer& b) { Account(b, 0), b.writeUInt32(10), b.writeUInt32(0); }));
  OnlineGroupsManager_Get()->Frame();  // still pending: nothing changes
  EXPECT_EQ(Call("GetMembershipCount(0)"), "0");
  Answer(0, 2, 2, [](qvByteBuffer& b) { Info(b, 5, "First"), Info(b, 6, "Second"); });
  EXPECT_EQ(Call("GetName(0, 0, 'extra')"), "First");
  EXPECT_EQ(Call("GetMembershipCount(0, 1, 2)"), "2");
  EXPECT_EQ(Call("GetName(0, 1)"), "Second");
  EXPECT_EQ(Call("GetName(0, 2)"), "");
  EXPECT_EQ(Call("GetName(1, 0)"), "");
  EXPECT_EQ(Call("GetName(9, 0)"), "");  // no such controller

  // A failed membership answer empties the list; an answer past the list's room fills only it.
  ASSERT_EQ(Run("Groups.UpdateMemberships(0)"), "");
  Answer(7);
  EXPECT_EQ(Call("GetMembershipCount(0)"), "0");
  ASSERT_EQ(Run("Groups.UpdateMemberships(0)"), "");
  // The answer claims 500 rows but carries only as many as the list holds, so the reader has to
  // stop at the list's room and not trust the count.
  Answer(0, 500, 500, [](qvByteBuffer& b) {
    for (int i = 0; i < ONLINE_GROUPS_MAX_MEMBERSHIPS; i++) Info(b, 10 + i, "Many");
  });
  EXPECT_EQ(Call("GetMembershipCount(0)"), "10");
  EXPECT_EQ(Call("GetName(0, 10)"), "");

  ASSERT_EQ(Call("Search(0, '', false)"), "1");
  // Two rows of a total of 40: the result count follows the rows received. The second id has the
  // low half 0x80000001, which is -2147483647 as a signed integer and -2147483648 once rounded to
  // single precision.
  Answer(0, 2, 40, [](qvByteBuffer& b) { Details(b, 9, "Other", 1), Details(b, 0x180000001ull, "Found", 3); });
  EXPECT_EQ(Call("GetSearchResultCount(0)"), "2");
  EXPECT_EQ(Call("GetSearchResultName(0, 1)"), "Found");
  EXPECT_EQ(Call("GetSearchResultType(0, 1)"), "3");
  EXPECT_EQ(Call("GetSearchResultId(0, 1)"), "-2147483648");  // the low half, signed
  EXPECT_EQ(Call("GetSearchResultId(0, 2)"), "0");
  EXPECT_EQ(Call("GetSearchResultName(0, -1)"), "");
}

TEST_F(LuiGroupsTest, NamesFromTheServiceReachTheScriptsCleanedAndWithinTheirField) {
  // The names are put straight into the record, with the counts and the valid flag set by hand, so
  // that fields can hold bytes no normal answer would leave there.
  GroupRecord* r = Record();
  r->membershipsValid = 1;
  r->membershipCount = r->searchResultCount = r->applicationCount = r->memberCount = 1;
  // This array and the one below run in step: the row at an index reads the field at the same
  // index.
  char* const fields[] = {r->memberships[0].name, r->searchResults[0].name, r->applications[0].name,
                          r->members[0].name};
  const char* const rows[] = {"GetName(0, 0)", "GetSearchResultName(0, 0)", "GetApplicationName(0, 0)",
                              "GetMemberName(0, 0)"};
  const std::string full(QV_TEAM_NAME_SIZE, 'g');  // fills the field, no terminator
  // The two-byte character ends exactly at the field's last byte. Keeping one byte less than the
  // field would leave the lone lead byte 0xC3, so the expected name drops it and ends after the
  // last 'a'.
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
  // A caret with a digit and control characters vanish from the shown name, while a caret with
  // nothing after it stays. The same cases run over four lists because each has its own getter.
  for (const Case& c : cases) {
    for (int list = 0; list < 4; list++) {
      // Clearing first keeps the tail of a longer earlier case from showing behind a shorter one.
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
  // The wildcards are added before the cut: 70 characters become 72 with both percent signs, and
  // the first 63 are the opening sign and 62 of the text. The closing sign is lost.
  for (const Case& c : cases) {
    ASSERT_EQ(Call("Search(0, '" + c.text + "', true)"), "1");
    EXPECT_EQ(Last(), Request(120, [&](qvByteBuffer& b) {
                // The search names the player by the full id, unlike the other requests here,
                // which send the empty account.
                b.writeUInt64(kUser), b.writeString("", QV_ACCOUNT_TYPE_SIZE);
                b.writeUInt32(0), b.writeUInt32(20), b.writeString("teamID", 64), b.writeString("DESC", 5);
                b.writeBool(false), b.writeUInt32(0), b.writeUInt32(c.filters);
                // With a filter count of 0 these three fields are absent altogether, not sent
                // blank, and the closing number follows the count directly.
                if (c.filters) b.writeString("teamName", 64), b.writeString("LIKE", 10), b.writeString(c.value.c_str(), 64);
                b.writeUInt32(0);
              }))
        << c.text;
  }
}

TEST_F(LuiGroupsTest, ACreatedGroupSetsItsFlagThenRefreshesTheMemberships) {
  ASSERT_EQ(Call("CreateNew(0, 'Team', false, 'a', 'b')"), "true");
  EXPECT_EQ(Last(), Request(122, [](qvByteBuffer& b) { b.writeString("Team", 64), Account(b, 0), b.writeBool(true); }));
  // The flag passed by the script is not in the create request; it waits in the record until the
  // answer brings the new team's id, and then goes out with that id.
  EXPECT_EQ(Record()->createFlag, 0);
  Answer(0, 1, 1, [](qvByteBuffer& b) { Details(b, 0x4455, "Team", 0); });
  EXPECT_EQ(Last(), Request(91, [](qvByteBuffer& b) { b.writeUInt64(0x4455), b.writeBool(false); }));
  Answer(0);
  EXPECT_EQ(Last(), Request(46, [](qvByteBuffer& b) { Account(b, 0), b.writeUInt32(10), b.writeUInt32(0); }));
  Answer(0, 1, 1, [](qvByteBuffer& b) { Info(b, 0x4455, "Team"); });
  EXPECT_EQ(Call("GetName(0, 0)"), "Team");

  // A create the service refuses asks nothing more.
  ASSERT_EQ(Call("CreateNew(0, 'Taken', true, '', '')"), "true");
  EXPECT_EQ(Record()->createFlag, 1);
  // Taken after the create has gone out, so an unchanged count shows that neither the flag request
  // nor the membership refresh followed.
  const int calls = Calls();
  Answer(QV_TEAMNAME_ALREADY_EXISTS);
  EXPECT_EQ(Calls(), calls);
}

TEST_F(LuiGroupsTest, AnAutoJoinTheTeamRefusesBecomesAnApplication) {
  ASSERT_EQ(Call("Search(0, '', false)"), "1");
  Answer(0, 2, 2, [](qvByteBuffer& b) { Details(b, 0x98, "A", 0), Details(b, 0x99, "B", 0); });
  // The second argument picks the search result: index 1 is team 0x99, not 0x98.
  ASSERT_EQ(Call("AutoJoin(0, 1, 0)"), "true");
  EXPECT_EQ(Last(), Request(68, [](qvByteBuffer& b) { b.writeUInt64(0x99), Account(b, 0); }));
  // The refusal brings no rows, so the team for the application that follows has to be remembered
  // on this side.
  EXPECT_EQ(Record()->autoJoinTeam, 0x99u);
  Answer(QV_AUTO_JOINING_DISABLED);
  EXPECT_EQ(Last(), Request(63, [](qvByteBuffer& b) { b.writeUInt64(0x99), b.writeUInt64(0), Account(b, 0); }));
  Answer(0);

  // Another failure ends there.
  ASSERT_EQ(Call("AutoJoin(0, 1, 0)"), "true");
  const int calls = Calls();
  Answer(QV_TEAM_FULL);
  EXPECT_EQ(Calls(), calls);
}

TEST_F(LuiGroupsTest, MemberAndApplicationRowsActOnTheirEntries) {
  ASSERT_EQ(Run("Groups.UpdateMemberships(0)"), "");
  // Two memberships, so that index 1 in the calls below must resolve to 0x77 and a row that used
  // the first entry would show up as 0x76.
  Answer(0, 2, 2, [](qvByteBuffer& b) { Info(b, 0x76, "Mine"), Info(b, 0x77, "Ours"); });
  ASSERT_EQ(Run("Groups.GetMembers(0, 1, 42, 0)"), "");
  EXPECT_EQ(Last(), Request(47, [](qvByteBuffer& b) {
              b.writeUInt64(0x77), b.writeUInt32(42), b.writeUInt32(20), b.writeBool(false);
            }));
  Answer(0, 2, 9, [](qvByteBuffer& b) { Member(b, 0x77, 0x501, "Boss"), Member(b, 0x77, 0x502, "Second"); });
  EXPECT_EQ(Call("GetMemberCount(0)"), "2");
  EXPECT_EQ(Call("GetMemberName(0, 1)"), "Second");

  // The value's low bits choose the states asked for: 6 asks 2 then 0.
  EXPECT_EQ(Call("GetApplications(0, 1, 6)"), "true");
  EXPECT_EQ(Last(), Request(93, [](qvByteBuffer& b) {
              b.writeUInt32(1), b.writeUInt64(0x77), b.writeUInt32(0), b.writeUInt32(16);
              b.writeUInt32(2), b.writeUInt32(2), b.writeUInt32(0);
            }));
  // Builds an application row, with the applicant ahead of the team and an empty blob between the
  // team and the state byte. State 0 is accepted; the 3 used at the end of this test is not.
  const auto application = [](qvByteBuffer& b, uint64_t team, uint64_t applicant, const char* name) {
    Account(b, applicant), b.writeString(name, 64), b.writeUInt64(team), b.writeBlob(nullptr, 0);
    b.writeUChar8(0), b.writeUInt32(0);
  };
  // The applications belong to different teams, which shows that reject and accept take the team
  // from the application's own entry and not from a membership.
  Answer(0, 2, 2, [&](qvByteBuffer& b) { application(b, 0x77, 0x601, "Applicant"), application(b, 0x78, 0x602, "Other"); });
  EXPECT_EQ(Call("GetApplicationName(0, 1)"), "Other");
  EXPECT_EQ(Call("GetApplicationName(0, 16)"), "");

  // Kick and reject act on their third argument, index 0 when it is absent.
  struct Case {
    const char* call;
    uint8_t task;
    uint64_t team, account;
  } const cases[] = {
      {"Groups.KickMember(0, 5)", 33, 0x77, 0x501},
      {"Groups.KickMember(0, 5, 1)", 33, 0x77, 0x502},
      {"Groups.RejectApplication(0, 1)", 66, 0x77, 0x601},
      {"Groups.RejectApplication(0, 0, 1)", 66, 0x78, 0x602},
      {"Groups.AcceptApplication(0, 1)", 65, 0x78, 0x602},
      {"Groups.Leave(0, 1)", 34, 0x77, 0},
  };
  // Each request is answered before the next call because Answer serves the oldest one waiting.
  // The answers leave the member and application lists as they were, so later cases can still use
  // the same indexes.
  for (const Case& c : cases) {
    ASSERT_EQ(Run(c.call), "") << c.call;
    EXPECT_EQ(Last(), Request(c.task, [&](qvByteBuffer& b) { b.writeUInt64(c.team), Account(b, c.account); }))
        << c.call;
    Answer(0);
  }

  EXPECT_EQ(Call("GetApplications(0, 1, 1)"), "true");
  Answer(2);  // a failed application answer empties the list
  EXPECT_EQ(Call("GetApplicationCount(0)"), "0");
  // An application in a state the service does not know fails the whole answer.
  EXPECT_EQ(Call("GetApplications(0, 1, 1)"), "true");
  // The error code is 0 and the row is complete; the state byte 3 alone is what keeps it out of
  // the list.
  Answer(0, 1, 1, [](qvByteBuffer& b) {
    Account(b, 0x603), b.writeString("Odd", 64), b.writeUInt64(0x77), b.writeBlob(nullptr, 0);
    b.writeUChar8(3), b.writeUInt32(0);
  });
  EXPECT_EQ(Call("GetApplicationCount(0)"), "0");
}

TEST_F(LuiGroupsTest, RequestsOutsideTheirListOrOfflineAskNothing) {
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
    // Rows with a result are read through Call; the others go through Run, which gives an empty
    // text when the call raises nothing. A "true" here does not mean that a request started.
    EXPECT_EQ(c.result[0] ? Call(c.call) : Run(std::string("Groups.") + c.call), c.result) << c.call;
  }
  EXPECT_EQ(Calls(), 0);
  EXPECT_EQ(Record()->autoJoinTeam, 0u);

  // Offline, or without a teams service, nothing starts and nothing is kept.
  for (bool connected : {false, true}) {
    Live_SetOnlineServiceConnectedForTest(connected);
    zqLobbyService_SetTeamsServiceForTest(connected ? nullptr : teams);
    EXPECT_EQ(Call("CreateNew(0, 'Team', true, 'a', 'b')"), "true");
    EXPECT_EQ(Call("AutoJoin(0, 0, 1)"), "true");
    EXPECT_EQ(Call("Search(0, 'x', false)"), "1");
  }
  EXPECT_EQ(Calls(), 0);
  // The create above passed true, so 0 shows that the flag is not stored when the request cannot
  // start.
  EXPECT_EQ(Record()->createFlag, 0);
  EXPECT_EQ(Record()->autoJoinTeam, 0u);
}

TEST_F(LuiGroupsTest, AFullTaskSetStartsNothingMore) {
  // Repeating the same request is enough to fill the set, since identical requests are not merged
  // and each takes a slot.
  for (int i = 0; i < ONLINE_TASKS_PER_SET; i++) ASSERT_EQ(Run("Groups.UpdateMemberships(0)"), "");
  EXPECT_EQ(Calls(), ONLINE_TASKS_PER_SET);
  // The script gets the same result as for a search that starts, so only the number of requests
  // tells them apart.
  ASSERT_EQ(Call("Search(0, '', false)"), "1");
  EXPECT_EQ(Calls(), ONLINE_TASKS_PER_SET);
  Answer(0);  // one task ends and frees its slot
  ASSERT_EQ(Call("Search(0, '', false)"), "1");
  EXPECT_EQ(Calls(), ONLINE_TASKS_PER_SET + 1);
}

TEST_F(LuiGroupsTest, WrongArgumentsRaiseButExtraOnesAreIgnored) {
  // These calls have either too few arguments or one of the wrong type, such as the number 1 for a
  // boolean or a text for the controller.
  for (const char* call : {"Groups.CreateNew(0, 'name', true)", "Groups.CreateNew(0, 'name', 1, 'a', 'b')",
                           "Groups.GetName(0)", "Groups.Search(0, 'x')", "Groups.KickMember(0)",
                           "Groups.GetMembers(0, 1, 2)", "Groups.AutoJoin(0, 1)", "Groups.UpdateMemberships('a')"}) {
    EXPECT_EQ(Run(call), "(empty)") << call;
  }
  EXPECT_EQ(Calls(), 0);
  EXPECT_EQ(Call("GetMemberCount(0, 'extra', {})"), "0");
}

}  // namespace
