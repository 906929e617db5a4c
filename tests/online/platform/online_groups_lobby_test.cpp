// The online groups manager against the test lobby: the search request a text makes, and an
// auto-join the lobby refuses becoming an application to the same group.

#include "online/platform/online_groups.h"

#include <gtest/gtest.h>

#include <string>

#include "online/platform/live_service.h"
#include "online/platform/qz_steam.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_user.h"
#include "online/services/qv_teams.h"
#include "online/services/qv_test_connection.h"
#include "online/services/qv_test_lobby.h"

namespace {

constexpr uint64_t kUser = 0x1100000000000042ull;

void Account(qvByteBuffer& b, uint64_t id) {
  b.writeUInt64(id);
  b.writeString("", QV_ACCOUNT_TYPE_SIZE);
}
void Details(qvByteBuffer& b, uint64_t team, const char* name) {
  b.writeUInt64(team), b.writeString(name, QV_TEAM_NAME_SIZE), Account(b, 1), b.writeUChar8(0), b.writeBool(false);
  for (int i = 0; i < 4; i++) b.writeUInt32(0);
  b.writeUChar8(0), b.writeUInt32(0);
}
// A teams request's parameters as they reach the lobby, after the empty context name.
std::string Parameters(const std::function<void(qvByteBuffer&)>& write) {
  qvByteBuffer b(1u << 16, true);
  b.writeString("", QV_CONTEXT_NAME_SIZE);
  write(b);
  return q7test::QvHex(b);
}
std::string SearchParameters(uint32_t filters, const char* value) {
  return Parameters([&](qvByteBuffer& b) {
    b.writeUInt64(kUser), b.writeString("", QV_ACCOUNT_TYPE_SIZE);
    b.writeUInt32(0), b.writeUInt32(20), b.writeString("teamID", 64), b.writeString("DESC", 5);
    b.writeBool(false), b.writeUInt32(0), b.writeUInt32(filters);
    if (filters) b.writeString("teamName", 64), b.writeString("LIKE", 10), b.writeString(value, 64);
    b.writeUInt32(0);
  });
}

class OnlineGroupsLobbyTest : public q7test::QvLoggedInLobbyTest {
 protected:
  void SetUp() override {
    QvLoggedInLobbyTest::SetUp();
    zqLobbyService_SetForTest(&service);
    zqLobbyConnection_SetState(ZQ_LOBBY_CONNECTED);
    QZSteam_SetUserForTest(kUser, "Player");
    zqUser_ResetForTest();
    Live_SetOnlineServiceConnectedForTest(true);
    OnlineGroupsManager_Get()->OnlineGroupManager_Init();
    OnlineGroupsManager_Get()->ResetForTest();
  }
  void TearDown() override {
    OnlineGroupsManager_Get()->ResetForTest();
    Live_SetOnlineServiceConnectedForTest(false);
    zqUser_ResetForTest();
    zqLobbyConnection_SetState(ZQ_LOBBY_IDLE);
    zqLobbyService_SetForTest(nullptr);
    QvLoggedInLobbyTest::TearDown();
  }
  std::string Arrived() { return lobby.Control(R"({"cmd": "arrived"})"); }
  // Pumps the link and the manager until the manager holds no task of that kind any more.
  bool Settles() {
    return PumpUntil([] {
      OnlineGroupsManager_Get()->Frame();
      return !OnlineGroupsManager_Get()->HasTasksForTest();
    });
  }
};

TEST_F(OnlineGroupsLobbyTest, ASearchAsksForTheNameOnlyWhenGivenAText) {
  struct Case {
    const char* text;
    uint32_t filters;
    const char* value;
  } const cases[] = {{"", 0, ""}, {"abc", 1, "%abc%"}};
  for (const Case& c : cases) {
    Script(R"({"code": 0, "count": 0})");
    ASSERT_TRUE(OnlineGroupsManager_Get()->Search(0, c.text)) << c.text;
    ASSERT_TRUE(Settles()) << c.text;
    EXPECT_NE(Arrived().find(SearchParameters(c.filters, c.value)), std::string::npos) << c.text;
  }
  EXPECT_EQ(Arrived().find(SearchParameters(1, "%%")), std::string::npos) << "no filter for the empty text";
}

TEST_F(OnlineGroupsLobbyTest, ARefusedAutoJoinBecomesAnApplication) {
  Answer({{2, [](qvByteBuffer& b) { Details(b, 0x98, "A"), Details(b, 0x99, "B"); }}});
  ASSERT_TRUE(OnlineGroupsManager_Get()->Search(0, ""));
  ASSERT_TRUE(Settles());
  ASSERT_EQ(Groups_GetSearchResultCount(0), 2);

  const std::string apply = Parameters([](qvByteBuffer& b) { b.writeUInt64(0x99), b.writeUInt64(0), Account(b, 0); });
  Script(R"({"code": )" + std::to_string(QV_AUTO_JOINING_DISABLED) + R"(}, {"code": 0})");
  ASSERT_TRUE(OnlineGroupsManager_Get()->AutoJoin(0, 1));
  ASSERT_TRUE(Settles());
  EXPECT_NE(Arrived().find(Parameters([](qvByteBuffer& b) { b.writeUInt64(0x99), Account(b, 0); })), std::string::npos)
      << "the auto-join of the second result";
  EXPECT_NE(Arrived().find(apply), std::string::npos) << "then the application to the same group";

  // Refused for another reason, the join ends there.
  const size_t before = Arrived().size();
  Script(R"({"code": )" + std::to_string(QV_TEAM_FULL) + "}");
  ASSERT_TRUE(OnlineGroupsManager_Get()->AutoJoin(0, 0));
  ASSERT_TRUE(Settles());
  const std::string after = Arrived();
  EXPECT_EQ(after.find(Parameters([](qvByteBuffer& b) { b.writeUInt64(0x98), b.writeUInt64(0), Account(b, 0); })),
            std::string::npos);
  EXPECT_GT(after.size(), before) << "the auto-join itself arrived";
}

}  // namespace
