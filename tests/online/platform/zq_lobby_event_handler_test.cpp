// The lobby's pushes through the test lobby to the game's handler: a lost connection, a login
// elsewhere with its setting on and off, the text notifications' prefixes, bodies that do not
// read, and a service made for a controller without a handler.

#include "online/platform/zq_lobby_event_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/qv_test_lobby.h"

namespace {

std::vector<std::string> s_refreshes;
void Clan(int controller) { s_refreshes.push_back("clan " + std::to_string(controller)); }
void Groups(int controller) { s_refreshes.push_back("groups " + std::to_string(controller)); }

class ZqLobbyEventTest : public q7test::QvLoggedInLobbyTest {
 protected:
  static void SetUpTestSuite() { zqLobbyConnection_RegisterSettings(); }
  void SetUp() override {
    QvLoggedInLobbyTest::SetUp();
    zqLobbyConnection_ResetForTest();
    zqLobbyEvent_SetHooks({Clan, Groups});
    s_refreshes.clear();
    Dvar_SetBoolByHash(Dvar_HashName(ZQ_LOBBY_LOGIN_ELSEWHERE_SETTING), ZQ_LOBBY_LOGIN_ELSEWHERE_SETTING, true);
    service.setEventHandler(zqLobbyEventHandler_Get(2));
  }
  void TearDown() override {
    zqLobbyEvent_SetHooks({});
    zqLobbyConnection_ResetForTest();
    QvLoggedInLobbyTest::TearDown();
  }
  // Sends the push and pumps until a push sent after it (an unhandled type 20) has arrived.
  void Push(const std::function<void(qvByteBuffer&)>& write) {
    qvByteBuffer b(1u << 16, true);
    write(b);
    ASSERT_EQ(lobby.Control("{\"cmd\": \"push_bytes\", \"hex\": \"" + q7test::QvHex(b) + "\"}"), "{\"ok\": true}");
    qvByteBuffer marker(64u, true);
    marker.writeUInt32(QV_PUSH_SERVER_NOTICE + 1000);
    ASSERT_EQ(lobby.Control("{\"cmd\": \"push_bytes\", \"hex\": \"" + q7test::QvHex(marker) + "\"}"), "{\"ok\": true}");
    // Both pushes come in one pump at most a few pumps apart; pumping a while takes them.
    for (int i = 0; i < 200; i++) {
      service.pump();
      usleep(500);
    }
  }
  void Text(const std::string& body) {
    Push([&](qvByteBuffer& b) {
      b.writeUInt32(QV_PUSH_TEXT_NOTIFICATION);
      b.writeUInt64(7);
      b.writeString("sender", 65);
      b.writeBlob(body.data(), static_cast<uint32_t>(body.size()));
    });
  }
};

TEST_F(ZqLobbyEventTest, TextNotificationsRefreshByTheirPrefixOnly) {
  struct Case {
    std::string body;
    const char* refresh;  // null: nothing
  } const cases[] = {
      {"SOEC:", "clan 2"},
      {"SOEC:anything at all", "clan 2"},
      {"SOECx", nullptr},
      {"SOEC", nullptr},
      {"SOUG:7", "groups 2"},
      {"soec:", nullptr},
      {"", nullptr},
      {"SOEC:" + std::string(5000, 'x'), "clan 2"},  // over the body's room: it arrives cut
  };
  for (const Case& c : cases) {
    s_refreshes.clear();
    Text(c.body);
    if (c.refresh) {
      ASSERT_EQ(s_refreshes.size(), 1u) << c.body.substr(0, 16);
      EXPECT_EQ(s_refreshes[0], c.refresh);
    } else {
      EXPECT_TRUE(s_refreshes.empty()) << c.body.substr(0, 16);
    }
  }
}

TEST_F(ZqLobbyEventTest, AClanPushRefreshesTheHandlersController) {
  Push([](qvByteBuffer& b) {
    b.writeUInt32(QV_PUSH_CLAN_CHANGED);
    b.writeUInt64(1);
    b.writeString("clan", 65);
    b.writeUInt64(2);
    b.writeString("player", 65);
  });
  ASSERT_EQ(s_refreshes.size(), 1u);
  EXPECT_EQ(s_refreshes[0], "clan 2");
  // Cut after the first id: not handed on.
  s_refreshes.clear();
  Push([](qvByteBuffer& b) {
    b.writeUInt32(QV_PUSH_CLAN_LEFT);
    b.writeUInt64(1);
  });
  EXPECT_TRUE(s_refreshes.empty());
}

TEST_F(ZqLobbyEventTest, TheServersNoticeAndALoginElsewhereEndTheConnection) {
  struct Case {
    uint32_t type;
    bool settingOn;
    bool lost;
    uint32_t reason;
  } const cases[] = {
      {QV_PUSH_SERVER_NOTICE, true, true, ZQ_LOBBY_LOST_SERVER_NOTICE},
      {QV_PUSH_LOGIN_ELSEWHERE, true, true, ZQ_LOBBY_LOST_LOGIN_ELSEWHERE},
      {QV_PUSH_LOGIN_ELSEWHERE, false, false, 0},
  };
  for (const Case& c : cases) {
    zqLobbyConnection_ResetForTest();
    Dvar_SetBoolByHash(Dvar_HashName(ZQ_LOBBY_LOGIN_ELSEWHERE_SETTING), ZQ_LOBBY_LOGIN_ELSEWHERE_SETTING, c.settingOn);
    Push([&](qvByteBuffer& b) {
      b.writeUInt32(c.type);
      if (c.type == QV_PUSH_SERVER_NOTICE)
        b.writeUInt64(99);
      else
        qvAccountId(76561197960287930ull, "steam").serialize(b);
    });
    EXPECT_EQ(zqLobbyConnection_IsBlocked(), c.lost) << c.type << " " << c.settingOn;
    EXPECT_EQ(zqLobbyConnection_Get().lostReason, c.reason) << c.type;
  }
}

TEST(ZqLobbyEventHandlerTest, AServiceMadeForControllerNHasInstanceNAndAboveThreeNone) {
  for (int controller = 0; controller < 6; controller++) {
    zqLobbyService_Destroy();
    qvLobbyService* service = zqLobbyService_Get(controller);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->getEventHandler(), controller < 4 ? zqLobbyEventHandler_Get(controller) : nullptr) << controller;
    // Later calls do not change it.
    EXPECT_EQ(zqLobbyService_Get(0)->getEventHandler(), service->getEventHandler());
  }
  zqLobbyService_Destroy();
  EXPECT_NE(zqLobbyEventHandler_Get(7), nullptr);
  EXPECT_EQ(zqLobbyEventHandler_Get(8), nullptr);
}

}  // namespace
