// The SocialGroups rows over the social-group module against the test lobby: list windows by
// absolute position, the group id texts in and out, a request refused while one of its kind is
// pending, answers the records cannot hold, and the exact argument counts.

#include <functional>
#include <string>

#include "lui_test_support.h"
#include "online/community/community_lobby_fixture.h"
#include "online/community/social_groups.h"
#include "online/services/qv_common_records.h"
#include "online/services/qv_small_services.h"
#include "online/services/qv_test_connection.h"
#include "online/services/qv_test_lobby.h"
#include "online/services/qv_user_groups.h"
#include "ui/lui/lui_community.h"

namespace {

using Writer = std::function<void(qvByteBuffer&)>;

// Runs SocialGroups script calls against a test lobby and checks both ends: what the script reads
// back and which request bytes reached the lobby. A test queues the lobby's answer, makes the
// call, runs frames until the task's record leaves the pending state, and then compares. The
// module keeps its records outside the fixture, so they are reset before and after each test.
// Answers and expected requests are written field by field, so the order and width of the writes
// must match the protocol.
void WriteLink(qvByteBuffer& b, uint64_t id, const char* name) {
  b.writeUInt64(id);
  b.writeString(name, QV_USER_LINK_NAME_SIZE);
  b.writeUInt64(0);
  b.writeInt16(0);
}

// Setup order matters: the service must be logged in before the community player is connected to
// it, since requests go out through that player's service.
class LuiSocialGroupsTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    AddStartFiles();
    Start(true);
    q7test::QvInstallCountingHooks();
    ASSERT_NO_FATAL_FAILURE(q7test::QvLogInToTestLobby(lobby, service));
    q7test::ConnectCommunityPlayer(&service);
    SocialGroups_Init();
    SocialGroups_ResetForTest();
  }
  // Undoes the setup in reverse: the records are reset and the player is detached before the
  // service disconnects.
  void TearDown() override {
    SocialGroups_ResetForTest();
    q7test::DisconnectCommunityPlayer();
    service.disconnect();
    LuiTest::TearDown();
  }
  std::string Call(const std::string& call) { return Global(("SocialGroups." + call).c_str()); }
  // The next answer of the lobby: an error code, or code 0 with count results and a total.
  void Answer(uint32_t code, uint32_t count = 0, uint32_t total = 0, const Writer& write = nullptr) {
    // The results travel as hex inside a JSON command. The count is passed separately from the
    // bytes, so it must agree with the number of records the writer produced.
    qvByteBuffer b(1u << 16, true);
    if (write) write(b);
    const std::string script = "{\"code\": " + std::to_string(code) + ", \"count\": " + std::to_string(count) +
                               ", \"total\": " + std::to_string(total) + ", \"results\": \"" + q7test::QvHex(b) + "\"}";
    // A failed ASSERT leaves only this helper, not the calling test, unless the call is wrapped in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(lobby.Control("{\"cmd\": \"answers\", \"list\": [" + script + "]}"), "{\"ok\": true}");
  }
  // Frames until the record is no longer pending.
  void Settle(SocialGroupsTask type) {
    // The module's frame runs inside the condition, so service and module advance together and the
    // state is read after each step.
    EXPECT_TRUE(q7test::PumpLobbyUntil(service, [&] {
      SocialGroups_Frame();
      return SocialGroups_GetStatus(type) != SOCIALGROUPS_PENDING;
    }));
  }
  // Whether a request of service 65 with this task and these parameters reached the lobby.
  bool Arrived(uint8_t task, const Writer& parameters) {
    // Builds the expected request and looks for its hex text among the arrivals, so the parameters
    // need the same order and widths as the real request.
    const std::string hex = q7test::QvRequestHex(QV_USER_GROUP_SERVICE, task, parameters);
    return lobby.Control(R"({"cmd": "arrived"})").find(hex) != std::string::npos;
  }
  q7test::TestService lobby{"lobby_server.py"};
  // Declared after the lobby and therefore destroyed before it, so the server object outlives its
  // client.
  qvLobbyService service;
};

// The window starts at 20 and asks for 10, but four groups arrive, so positions 20 to 23 answer
// and 19 and 24 are empty. Group ids read back as unsigned hex without leading zeros.
TEST_F(LuiSocialGroupsTest, AGroupListAnswersOnlyInsideItsWindow) {
  Answer(0, 4, 57, [](qvByteBuffer& b) {
    WriteLink(b, 0xabc, "alpha"), WriteLink(b, 0x1, "beta"), WriteLink(b, 0xfffffffffffffffeull, "gamma");
    WriteLink(b, 0x10, "delta");
  });
  ASSERT_EQ(Call("GetGroups(0, '0000001100000022', 20, 10)"), "true");
  EXPECT_EQ(Call("GetGroupCount()"), "0");  // pending
  EXPECT_EQ(Call("GetGroupID(20)"), "");
  Settle(SOCIALGROUPS_TASK_GROUPS);
  EXPECT_TRUE(Arrived(9, [](qvByteBuffer& b) { b.writeUInt64(0x0000001100000022ull); })) << "the player id, read as hex";
  EXPECT_EQ(Call("GetGroupCount()"), "4");
  // The lobby's total is kept apart from the count: 57 groups exist, 4 of them are in this window.
  EXPECT_EQ(SocialGroups_GetGroupList()->total, 57);
  const struct {
    int index;
    const char *id, *name;
  } cases[] = {
      {19, "", ""}, {20, "abc", "alpha"}, {21, "1", "beta"}, {22, "fffffffffffffffe", "gamma"}, {23, "10", "delta"},
      {24, "", ""}, {-1, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Call("GetGroupID(" + std::to_string(c.index) + ")"), c.id) << c.index;
    EXPECT_EQ(Call("GetGroupName(" + std::to_string(c.index) + ")"), c.name) << c.index;
  }
}

// The count is the smaller of what was asked for and what arrived: 20 and 7 give 7, 2 and 3 give
// 2. In the second case the third member did arrive, yet position 2 reads empty.
TEST_F(LuiSocialGroupsTest, AListCountsWhatArrivedUpToTheRequest) {
  const struct {
    int requested, answered, count;
  } cases[] = {{20, 7, 7}, {2, 3, 2}, {5, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested);
    Answer(0, static_cast<uint32_t>(c.answered), static_cast<uint32_t>(c.answered), [&](qvByteBuffer& b) {
      // The first id has bits in both 32-bit halves, which shows that member ids are padded to 16
      // digits, unlike group ids.
      for (int i = 0; i < c.answered; i++) WriteLink(b, i == 0 ? 0x0000000100000002ull : 0xa + static_cast<uint64_t>(i), "");
    });
    ASSERT_EQ(Call("GetMembers(0, '77', 0, " + std::to_string(c.requested) + ")"), "true");
    Settle(SOCIALGROUPS_TASK_MEMBERS);
    EXPECT_EQ(Call("GetMemberCount()"), std::to_string(c.count));
    EXPECT_EQ(Call("GetMemberXUID(0)"), c.count ? "0000000100000002" : "");
    EXPECT_EQ(Call("GetMemberXUID(" + std::to_string(c.count) + ")"), "");
  }
  // Matches the first case, the one that asked for 20. Read as hex, '77' would have been sent as
  // 119.
  EXPECT_TRUE(Arrived(8, [](qvByteBuffer& b) {
    b.writeUInt64(77), b.writeInt16(0), b.writeUInt64(0), b.writeUInt16(20);
  })) << "the group id, read as decimal";
}

// The call answers true because the request did start; the error code comes with the reply and
// turns the record to failed, after which the readers give 0 and empty text.
TEST_F(LuiSocialGroupsTest, AFailedListReadsEmpty) {
  Answer(6001);
  ASSERT_EQ(Call("GetGroups(0, '', 0, 5)"), "true");
  Settle(SOCIALGROUPS_TASK_GROUPS);
  EXPECT_TRUE(Arrived(9, [](qvByteBuffer& b) { b.writeUInt64(0); })) << "an empty id text is 0";
  EXPECT_EQ(SocialGroups_GetGroupList()->state, SOCIALGROUPS_FAILED);
  EXPECT_EQ(Call("GetGroupCount()"), "0");
  EXPECT_EQ(Call("GetGroupID(0)"), "");
}

// Leading blanks and a sign are accepted, reading stops at the first character that isn't a digit,
// and text without digits is 0. Values beyond the signed 64-bit range stop at its ends, and
// negative ones go out as their two's complement, so "-1" is sent with all bits set.
TEST_F(LuiSocialGroupsTest, GroupIdTextsConvertAsSignedDecimals) {
  const struct {
    const char* text;
    uint64_t id;
  } cases[] = {
      {"123abc", 123},
      {"abc", 0},
      {"", 0},
      {"  42", 42},
      {"+7", 7},
      {"-1", 0xffffffffffffffffull},
      {"9223372036854775807", 0x7fffffffffffffffull},
      {"99999999999999999999999", 0x7fffffffffffffffull},  // saturated
      {"-99999999999999999999999", 0x8000000000000000ull},
  };
  for (const auto& c : cases) {
    Answer(0);
    ASSERT_EQ(Call(std::string("JoinGroup(0, '") + c.text + "')"), "true") << c.text;
    Settle(SOCIALGROUPS_TASK_JOIN);
    EXPECT_TRUE(Arrived(3, [&](qvByteBuffer& b) {
      b.writeUInt64(c.id), b.writeUInt64(q7test::kCommunityOwnId), b.writeInt16(1);
    })) << c.text;
  }
  Answer(0);
  ASSERT_EQ(Call("LeaveGroup(0, 456)"), "true");  // a number stands as its text
  Settle(SOCIALGROUPS_TASK_LEAVE);
  // Leaving sends the group and the player's own id, without the 16-bit value that ends a join
  // request.
  EXPECT_TRUE(Arrived(4, [](qvByteBuffer& b) { b.writeUInt64(456), b.writeUInt64(q7test::kCommunityOwnId); }));
}

TEST_F(LuiSocialGroupsTest, ASecondRequestWhileOneIsPendingIsRefusedAndLeavesTheFirst) {
  ASSERT_NO_FATAL_FAILURE(Answer(0, 4, 4, [](qvByteBuffer& b) {
    for (uint64_t id : {1, 2, 3, 4}) WriteLink(b, id, "");
  }));
  ASSERT_EQ(Call("GetMembers(0, '100', 3, 4)"), "true");
  EXPECT_EQ(Call("GetMembers(0, '200', 9, 1)"), "false");
  const SocialGroupMemberList* list = SocialGroups_GetMemberList();
  EXPECT_EQ(list->state, SOCIALGROUPS_PENDING);
  // Still the first request's start; had the refused call written its 9 here, the arriving members
  // would be read at the wrong positions.
  EXPECT_EQ(list->firstIndex, 3);
  // Another kind is not held up by it.
  Answer(0);
  EXPECT_EQ(Call("JoinGroup(0, '5')"), "true");
  Settle(SOCIALGROUPS_TASK_MEMBERS);
  EXPECT_EQ(Call("GetMemberXUID(3)"), "0000000000000001");
  // The refused request must not have been sent either, not merely answered with false.
  EXPECT_FALSE(Arrived(8, [](qvByteBuffer& b) { b.writeUInt64(200), b.writeInt16(0), b.writeUInt64(9), b.writeUInt16(1); }));
  Settle(SOCIALGROUPS_TASK_JOIN);
  Answer(0);
  // Once the first list has settled, the same request is accepted.
  EXPECT_EQ(Call("GetMembers(0, '200', 9, 1)"), "true");
}

// A request that can't start answers false at once and leaves its record failed rather than
// pending, so a script waiting on it isn't held up.
TEST_F(LuiSocialGroupsTest, ARefusedStartFailsTheRecord) {
  q7test::DisconnectCommunityPlayer();  // no service to send through
  EXPECT_EQ(Call("CreateGroup(0, 'clan')"), "false");
  EXPECT_EQ(SocialGroups_GetCreatedGroup()->state, SOCIALGROUPS_FAILED);
  EXPECT_EQ(Call("GetGroups(0, '', 0, 4)"), "false");
  EXPECT_EQ(SocialGroups_GetGroupList()->state, SOCIALGROUPS_FAILED);
  // Connected again, so the refusals below come from the arguments and not from the absent
  // service.
  q7test::ConnectCommunityPlayer(&service);
  // A name of exactly SOCIALGROUPS_NAME_SIZE characters leaves no place for the terminating zero.
  EXPECT_EQ(Call("CreateGroup(0, '" + std::string(SOCIALGROUPS_NAME_SIZE, 'n') + "')"), "false");  // no room
  // The values just outside the accepted range of 1 to SOCIALGROUPS_LIST_MAX, and a negative one.
  for (int count : {0, -1, SOCIALGROUPS_LIST_MAX + 1}) {
    EXPECT_EQ(Call("GetGroups(0, '', 0, " + std::to_string(count) + ")"), "false") << count;
    EXPECT_EQ(SocialGroups_GetGroupList()->state, SOCIALGROUPS_FAILED);
  }
}

// While the create is pending, id and name read empty, so a script can't pick up a half-made
// group. Once it is done, they come from the lobby's answer, with the id as hex.
TEST_F(LuiSocialGroupsTest, TheCreatedGroupShowsOnceDone) {
  Answer(0, 1, 1, [](qvByteBuffer& b) { b.writeUInt64(0x12ab), b.writeString("squad", QV_USER_NAME_SIZE); });
  ASSERT_EQ(Call("CreateGroup(0, 'squad')"), "true");
  EXPECT_EQ(Call("CreateGroup(0, 'other')"), "false") << "one create at a time";
  EXPECT_EQ(Call("GetCreatedGroupID()"), "");
  EXPECT_EQ(Call("GetCreatedGroupName()"), "");
  Settle(SOCIALGROUPS_TASK_CREATE);
  EXPECT_TRUE(Arrived(1, [](qvByteBuffer& b) {
    b.writeString("squad", QV_USER_GROUP_NAME_MAX), b.writeUInt64(q7test::kCommunityOwnId), b.writeInt16(1);
  }));
  EXPECT_EQ(Call("GetCreatedGroupID()"), "12ab");
  EXPECT_EQ(Call("GetCreatedGroupName()"), "squad");
}

// Covers missing and surplus arguments as well as wrong types: a text where an index belongs, and
// nil or a table where an id text belongs.
TEST_F(LuiSocialGroupsTest, WrongArgumentsRaise) {
  for (const char* call : {"GetCreatedGroupID(1)", "GetCreatedGroupName(1)", "GetGroupCount(0)", "GetMemberCount(0)",
                           "GetGroupID()", "GetGroupID('x')", "GetMemberXUID(1, 2)", "CreateGroup(0)",
                           "CreateGroup('a', 'b')", "JoinGroup(0, nil)", "JoinGroup(0, '1', 2)",
                           "GetGroups(0, '', 1)", "GetGroups(0, '', 'a', 1)", "GetMembers(0, {}, 1, 1)"}) {
    EXPECT_EQ(Run(std::string("SocialGroups.") + call), "(empty)") << call;
  }
  // A reset record reads as failed too, so this state shows that none of the GetMembers calls
  // above went pending.
  EXPECT_EQ(SocialGroups_GetMemberList()->state, SOCIALGROUPS_FAILED);  // nothing started
}

}  // namespace
