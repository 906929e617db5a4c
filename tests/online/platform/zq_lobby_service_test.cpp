// The lobby service singleton's accessors: each gives its service object while the lobby is
// logged in, and none while it is not.

#include "online/platform/zq_lobby_service.h"

#include <gtest/gtest.h>

#include "online/platform/zq_lobby_connection.h"
#include "online/services/qv_teams.h"
#include "online/services/qv_test_lobby.h"

namespace {

struct Accessor {
  const char* name;
  bool (*gives)();
};

template <class T>
bool Gives(T* (*get)(int)) {
  return get(0) != nullptr;
}

const Accessor kAccessors[] = {
    {"content streaming", [] { return Gives(zqLobbyService_GetContentStreamingService); }},
    {"counters", [] { return Gives(zqLobbyService_GetCountersService); }},
    {"location", [] { return Gives(zqLobbyService_GetLocationService); }},
    {"leaderboard queries", [] { return Gives(zqLobbyService_GetLeaderboardQueryService); }},
    {"service 52", [] { return Gives(zqLobbyService_GetService52); }},
    {"service 12", [] { return Gives(zqLobbyService_GetService12); }},
    {"service 6", [] { return Gives(zqLobbyService_GetService6); }},
    {"service 8", [] { return Gives(zqLobbyService_GetService8); }},
    {"service 68", [] { return Gives(zqLobbyService_GetService68); }},
    {"service 86", [] { return Gives(zqLobbyService_GetService86); }},
    {"service 95", [] { return Gives(zqLobbyService_GetService95); }},
    {"account linking", [] { return Gives(zqLobbyService_GetAccountLinkingService); }},
    {"matchmaking", [] { return Gives(zqLobbyService_GetMatchmakingService); }},
    {"marketplace", [] { return Gives(zqLobbyService_GetMarketplaceService); }},
    {"commerce", [] { return Gives(zqLobbyService_GetCommerceService); }},
    {"content listing", [] { return Gives(zqLobbyService_GetContentListingService); }},
    {"messaging", [] { return Gives(zqLobbyService_GetMessagingService); }},
    {"marketing", [] { return Gives(zqLobbyService_GetMarketingService); }},
    {"leaderboards over groups", [] { return Gives(zqLobbyService_GetLeaderboardService); }},
    {"user storage", [] { return zqLobbyService_GetUserStorageService(0, "stats") != nullptr; }},
    {"data records", [] { return zqLobbyService_GetDataRecordService(zqLobbyService_Peek()) != nullptr; }},
    {"teams", [] { return Gives(zqLobbyService_GetTeamsService); }},
};

class ZqLobbyServiceTest : public q7test::QvLoggedInLobbyTest {
 protected:
  static void SetUpTestSuite() { zqLobbyConnection_RegisterSettings(); }
  void TearDown() override {
    zqLobbyService_SetForTest(nullptr);
    QvLoggedInLobbyTest::TearDown();
  }
};

TEST_F(ZqLobbyServiceTest, EachAccessorGivesItsObjectOnlyWhileLoggedIn) {
  zqLobbyService_SetForTest(&service);
  ASSERT_EQ(qvLobby_GetService(0), &service);
  for (const Accessor& a : kAccessors) EXPECT_TRUE(a.gives()) << a.name;
  service.disconnect();
  EXPECT_EQ(qvLobby_GetService(0), nullptr);
  for (const Accessor& a : kAccessors) EXPECT_FALSE(a.gives()) << a.name;
}

TEST_F(ZqLobbyServiceTest, TheTeamsServiceIsTheLobbysUnderTheEmptyName) {
  zqLobbyService_SetForTest(&service);
  qvTeamsService* teams = zqLobbyService_GetTeamsService(0);
  ASSERT_NE(teams, nullptr);
  EXPECT_EQ(teams, service.getTeamsService(""));
  EXPECT_STREQ(teams->getContextName(), "");
  qvTeamsService other(nullptr, "other");
  zqLobbyService_SetTeamsServiceForTest(&other);
  EXPECT_EQ(zqLobbyService_GetTeamsService(0), &other);
  zqLobbyService_SetTeamsServiceForTest(nullptr);
  EXPECT_EQ(zqLobbyService_GetTeamsService(0), teams);
}

}  // namespace
