// The SocialGroups rows over the social-group records: list windows by absolute position, the
// group id texts in and out, a request refused while one of its kind is pending, and the
// exact argument counts.

#include <string>

#include "lui_test_support.h"
#include "online/community/social_groups.h"
#include "ui/lui/lui_community.h"

namespace {

class LuiSocialGroupsTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    AddStartFiles();
    Start(true);
    SocialGroups_ResetForTest();
    SocialGroups_SetServiceForTest(true);
  }
  void TearDown() override {
    SocialGroups_ResetForTest();
    LuiTest::TearDown();
  }
  std::string Call(const std::string& call) { return Global(("SocialGroups." + call).c_str()); }
};

TEST_F(LuiSocialGroupsTest, AGroupListAnswersOnlyInsideItsWindow) {
  ASSERT_EQ(Call("GetGroups(0, '0000001100000022', 20, 10)"), "true");
  EXPECT_EQ(SocialGroups_GetRequestForTest()->playerId, 0x0000001100000022ull);
  EXPECT_EQ(Call("GetGroupCount()"), "0");  // pending
  EXPECT_EQ(Call("GetGroupID(20)"), "");
  const SocialGroupEntry groups[] = {{0xabc, "alpha"}, {0x1, "beta"}, {0xffffffffffffffffull, "gamma"}, {0x10, "delta"}};
  SocialGroups_FinishGroupsForTest(true, groups, 4, 57);
  EXPECT_EQ(Call("GetGroupCount()"), "4");
  const struct {
    int index;
    const char *id, *name;
  } cases[] = {
      {19, "", ""}, {20, "abc", "alpha"}, {21, "1", "beta"}, {22, "ffffffffffffffff", "gamma"}, {23, "10", "delta"},
      {24, "", ""}, {-1, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Call("GetGroupID(" + std::to_string(c.index) + ")"), c.id) << c.index;
    EXPECT_EQ(Call("GetGroupName(" + std::to_string(c.index) + ")"), c.name) << c.index;
  }
}

TEST_F(LuiSocialGroupsTest, AnAnswerLongerThanTheRequestKeepsTheRequestedCount) {
  ASSERT_EQ(Call("GetMembers(0, '77', 0, 2)"), "true");
  const uint64_t ids[] = {0x0000000100000002ull, 0xa, 0xb};
  SocialGroups_FinishMembersForTest(true, ids, 3, 3);
  EXPECT_EQ(Call("GetMemberCount()"), "2");
  EXPECT_EQ(Call("GetMemberXUID(0)"), "0000000100000002");
  EXPECT_EQ(Call("GetMemberXUID(1)"), "000000000000000a");
  EXPECT_EQ(Call("GetMemberXUID(2)"), "");
}

TEST_F(LuiSocialGroupsTest, AFailedListReadsEmpty) {
  ASSERT_EQ(Call("GetGroups(0, '', 0, 5)"), "true");
  EXPECT_EQ(SocialGroups_GetRequestForTest()->playerId, 0u);  // an empty id text is 0
  const SocialGroupEntry groups[] = {{5, "x"}};
  SocialGroups_FinishGroupsForTest(false, groups, 1, 1);
  EXPECT_EQ(Call("GetGroupCount()"), "0");
  EXPECT_EQ(Call("GetGroupID(0)"), "");
}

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
    ASSERT_EQ(Call(std::string("JoinGroup(0, '") + c.text + "')"), "true") << c.text;
    EXPECT_EQ(SocialGroups_GetRequestForTest()->groupId, c.id) << c.text;
    SocialGroups_FinishTaskForTest(SOCIALGROUPS_TASK_JOIN, true);
  }
  ASSERT_EQ(Call("LeaveGroup(1, 456)"), "true");  // a number stands as its text
  EXPECT_EQ(SocialGroups_GetRequestForTest()->groupId, 456u);
  EXPECT_EQ(SocialGroups_GetRequestForTest()->controller, 1);
}

TEST_F(LuiSocialGroupsTest, ASecondRequestWhileOneIsPendingIsRefusedAndLeavesTheFirst) {
  ASSERT_EQ(Call("GetMembers(0, '100', 3, 4)"), "true");
  EXPECT_EQ(Call("GetMembers(0, '200', 9, 1)"), "false");
  EXPECT_EQ(SocialGroups_GetRequestForTest()->groupId, 100u);
  const SocialGroupMemberList* list = SocialGroups_GetMemberList();
  EXPECT_EQ(list->state, SOCIALGROUPS_PENDING);
  EXPECT_EQ(list->firstIndex, 3);
  // Another kind is not held up by it.
  EXPECT_EQ(Call("JoinGroup(0, '5')"), "true");
  const uint64_t ids[] = {1, 2, 3, 4};
  SocialGroups_FinishMembersForTest(true, ids, 4, 4);
  EXPECT_EQ(Call("GetMemberXUID(3)"), "0000000000000001");
  EXPECT_EQ(Call("GetMembers(0, '200', 9, 1)"), "true");
}

TEST_F(LuiSocialGroupsTest, ARefusedStartFailsTheRecord) {
  SocialGroups_SetServiceForTest(false);
  EXPECT_EQ(Call("CreateGroup(0, 'clan')"), "false");
  EXPECT_EQ(SocialGroups_GetCreated()->state, SOCIALGROUPS_FAILED);
  EXPECT_EQ(Call("GetGroups(0, '', 0, 4)"), "false");
  EXPECT_EQ(SocialGroups_GetGroupList()->state, SOCIALGROUPS_FAILED);
  SocialGroups_SetServiceForTest(true);
  EXPECT_EQ(Call("CreateGroup(0, '" + std::string(SOCIALGROUPS_NAME_SIZE, 'n') + "')"), "false");  // no room
}

TEST_F(LuiSocialGroupsTest, TheCreatedGroupShowsOnceDone) {
  ASSERT_EQ(Call("CreateGroup(0, 'squad')"), "true");
  EXPECT_EQ(SocialGroups_GetRequestForTest()->name, std::string("squad"));
  EXPECT_EQ(Call("GetCreatedGroupID()"), "");
  EXPECT_EQ(Call("GetCreatedGroupName()"), "");
  SocialGroups_FinishCreateForTest(true, 0x12ab, "squad");
  EXPECT_EQ(Call("GetCreatedGroupID()"), "12ab");
  EXPECT_EQ(Call("GetCreatedGroupName()"), "squad");
}

TEST_F(LuiSocialGroupsTest, WrongArgumentsRaise) {
  for (const char* call : {"GetCreatedGroupID(1)", "GetCreatedGroupName(1)", "GetGroupCount(0)", "GetMemberCount(0)",
                           "GetGroupID()", "GetGroupID('x')", "GetMemberXUID(1, 2)", "CreateGroup(0)",
                           "CreateGroup('a', 'b')", "JoinGroup(0, nil)", "JoinGroup(0, '1', 2)",
                           "GetGroups(0, '', 1)", "GetGroups(0, '', 'a', 1)", "GetMembers(0, {}, 1, 1)"}) {
    EXPECT_EQ(Run(std::string("SocialGroups.") + call), "(empty)") << call;
  }
  EXPECT_EQ(SocialGroups_GetMemberList()->state, SOCIALGROUPS_FAILED);  // nothing started
}

}  // namespace
