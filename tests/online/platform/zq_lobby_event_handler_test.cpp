// The lobby's pushes through the test lobby to the game's handler: a lost connection, a login
// elsewhere with its setting on and off, the text notifications' prefixes, bodies that do not
// read, and a service made for a controller without a handler; the economy and publisher pushes
// handed to their modules.

#include "online/platform/zq_lobby_event_handler.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "online/platform/live_user.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_lobby_service.h"
#include "online/services/qv_test_lobby.h"

namespace {

// Refreshes asked for, in order, as text such as "clan 2", where the number is the controller the
// hook was given.
std::vector<std::string> s_refreshes;
void Clan(int controller) { s_refreshes.push_back("clan " + std::to_string(controller)); }
void Groups(int controller) { s_refreshes.push_back("groups " + std::to_string(controller)); }

// Sends pushes over a real link to the test lobby and watches which hooks run. The handler is the
// instance for controller 2, so the 2 in the expected texts comes from the handler and not from
// the push.
class ZqLobbyEventTest : public q7test::QvLoggedInLobbyTest {
 protected:
  static void SetUpTestSuite() { zqLobbyConnection_RegisterSettings(); }
  void SetUp() override {
    QvLoggedInLobbyTest::SetUp();
    zqLobbyConnection_ResetForTest();
    // Zeroed first, so hooks that are not set here stay null.
    zqLobbyEventHooks hooks = {};
    hooks.clanRequestRefresh = Clan;
    hooks.userGroupsRequestRefresh = Groups;
    zqLobbyEvent_SetHooks(hooks);
    s_refreshes.clear();
    Dvar_SetBoolByHash(Dvar_HashName(ZQ_LOBBY_LOGIN_ELSEWHERE_SETTING), ZQ_LOBBY_LOGIN_ELSEWHERE_SETTING, true);
    // Installed after the base SetUp has logged the service in; pushes sent from here on go to
    // this instance.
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
      // At least 100 ms of pumping in all. Cases that expect no refresh depend on it: an empty
      // list means something only once the push has had time to arrive.
      service.pump();
      usleep(500);
    }
  }
  // Writes the notification in the order it is read: type, a 64-bit id, the sender, the body. The
  // body goes as a blob with its own length, so an empty one or a very long one is sent as it
  // stands.
  void Text(const std::string& body) {
    Push([&](qvByteBuffer& b) {
      b.writeUInt32(QV_PUSH_TEXT_NOTIFICATION);
      b.writeUInt64(7);
      b.writeString("sender", 65);
      b.writeBlob(body.data(), static_cast<uint32_t>(body.size()));
    });
  }
};

// The prefix is five characters with the colon and is matched by case, so "SOEC", "SOECx" and
// "soec:" do nothing. What follows it does not matter, even when the body is cut to fit.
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
    // Each case must see only its own refreshes, since the list keeps growing over the test.
    s_refreshes.clear();
    Text(c.body);
    if (c.refresh) {
      // Exactly one: a push that refreshed twice would fail here too.
      ASSERT_EQ(s_refreshes.size(), 1u) << c.body.substr(0, 16);
      EXPECT_EQ(s_refreshes[0], c.refresh);
    } else {
      EXPECT_TRUE(s_refreshes.empty()) << c.body.substr(0, 16);
    }
  }
}

TEST_F(ZqLobbyEventTest, AClanPushRefreshesTheHandlersController) {
  // A complete body holds two pairs of id and name. The handler asks for the refresh only when all
  // of it reads.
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

// The server's notice always ends the connection, while a login elsewhere does so only with its
// setting on. With the setting off, neither the block nor a reason may be recorded.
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
    // Lifts the block and the reason left by the case before; otherwise the last case, which
    // expects neither, would see them.
    zqLobbyConnection_ResetForTest();
    Dvar_SetBoolByHash(Dvar_HashName(ZQ_LOBBY_LOGIN_ELSEWHERE_SETTING), ZQ_LOBBY_LOGIN_ELSEWHERE_SETTING, c.settingOn);
    Push([&](qvByteBuffer& b) {
      b.writeUInt32(c.type);
      // The two types carry different bodies: the notice a 64-bit number, the login elsewhere an
      // account. Each has to be written in its own form to be read.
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
    // The handler is chosen when the service is made, so the old service must go before another
    // controller can have an effect.
    zqLobbyService_Destroy();
    qvLobbyService* service = zqLobbyService_Get(controller);
    ASSERT_NE(service, nullptr);
    // Controllers 0 to 3 get their own handler; 4 and 5 get a service without one.
    EXPECT_EQ(service->getEventHandler(), controller < 4 ? zqLobbyEventHandler_Get(controller) : nullptr) << controller;
    // Later calls do not change it.
    EXPECT_EQ(zqLobbyService_Get(0)->getEventHandler(), service->getEventHandler());
  }
  zqLobbyService_Destroy();
  // Handler instances go up to 7, further than the controllers a service is given one for; 8 is
  // past the end and yields null.
  EXPECT_NE(zqLobbyEventHandler_Get(7), nullptr);
  EXPECT_EQ(zqLobbyEventHandler_Get(8), nullptr);
}

}  // namespace

namespace {

// The economy and publisher pushes, decoded by the middleware and handed to the game's modules:
// what each hook received, as text.
std::vector<std::string> s_calls;
// Receives the player's id instead of a controller, so it can be told about players who are not
// local users.
void Granted(uint64_t player, uint32_t value, uint32_t count, const uint32_t* ids) {
  std::string s = "granted " + std::to_string(player) + " " + std::to_string(value) + " " + std::to_string(count);
  for (uint32_t i = 0; i < count; i++) s += " " + std::to_string(ids[i]);
  s_calls.push_back(s);
}
// Receives a controller, so it runs only for an account that belongs to a local user. Items are
// written as id x quantity, as in "501x3".
void ItemList(int controller, uint32_t count, const qvMarketplaceItem* items) {
  std::string s = "list " + std::to_string(controller) + " " + std::to_string(count);
  for (uint32_t i = 0; i < count; i++) s += " " + std::to_string(items[i].itemId) + "x" + std::to_string(items[i].quantity);
  s_calls.push_back(s);
}
// Each balance becomes currency=amount, so currency 4 with 900 reads "4=900".
void Records(int controller, uint32_t count, const qvCurrencyBalance* balances) {
  std::string s = "records " + std::to_string(controller) + " " + std::to_string(count);
  for (uint32_t i = 0; i < count; i++) s += " " + std::to_string(balances[i].currency) + "=" + std::to_string(balances[i].balance);
  s_calls.push_back(s);
}
void InventoryEvent(uint64_t player, uint32_t value, uint32_t count, const qvMarketplaceItem* items) {
  std::string s = "event " + std::to_string(player) + " " + std::to_string(value) + " " + std::to_string(count);
  for (uint32_t i = 0; i < count; i++) s += " " + std::to_string(items[i].itemId);
  s_calls.push_back(s);
}
// Runs once for each action in a push, with the push's context text and the action's JSON.
void Action(int controller, const char* text, const qvCommerceJsonAction& document) {
  s_calls.push_back("action " + std::to_string(controller) + " " + text + " " + document.text);
}
void FileChanged(const char* name, uint16_t high, uint16_t low) {
  s_calls.push_back(std::string("file ") + name + " " + std::to_string(high) + " " + std::to_string(low));
}

using Writer = std::function<void(qvByteBuffer&)>;

// Hands pushes straight to the service's dispatcher with no lobby or link, so there is nothing to
// pump and the hooks' calls can be read as soon as dispatch returns.
class ZqLobbyEconomyPushTest : public q7test::QvMemoryTest {
 protected:
  void SetUp() override {
    q7test::QvMemoryTest::SetUp();
    // Filled by position: the clan and groups hooks are null, and the other six must keep the
    // order of the structure's fields.
    zqLobbyEvent_SetHooks({nullptr, nullptr, Granted, ItemList, Records, InventoryEvent, Action, FileChanged});
    // The local player is user 0 while the handler is instance 2. The 0 in "list 0" or "records 0"
    // therefore shows that the controller was found from the account in the push.
    Live_SetUserForTest(0, "local", LOCAL);
    service.setEventHandler(zqLobbyEventHandler_Get(2));
  }
  void TearDown() override {
    service.setEventHandler(nullptr);
    zqLobbyEvent_SetHooks({});
    Live_SetUserForTest(0, "", 0);
    q7test::QvMemoryTest::TearDown();
  }
  // Builds one push with its type ahead of the payload, dispatches it and returns the calls it
  // caused. Clearing the list first keeps the cases apart.
  std::vector<std::string> Deliver(uint32_t type, const Writer& payload) {
    qvByteBuffer b(1u << 16, true);
    b.writeUInt32(type);
    payload(b);
    s_calls.clear();
    // Passes on just the bytes written, not the 64 KiB work buffer, so the reader meets the end of
    // the data where the payload ends.
    service.dispatchPush(new qvByteBuffer(b.getData(), b.getDataSize(), true));
    return s_calls;
  }
  static constexpr uint64_t LOCAL = 0x0110000100000077ull;
  qvLobbyService service;
};

// Writes an item's fields in the order the reader takes them. Only the id and quantity show up in
// the hooks' texts; the rest are plain fillers, but leaving one out would shift everything after
// it.
void WriteItem(qvByteBuffer& b, uint32_t id, uint32_t quantity) {
  b.writeUInt32(id), b.writeUInt32(quantity), b.writeUInt32(0), b.writeBlob("d", 1), b.writeUInt32(0);
  b.writeInt64(0), b.writeUInt16(1), b.writeUInt32(0);
}

// Two rules are checked: pushes 48 and 51 are passed on by player id, even for a stranger, while
// 49, 52 and 57 need a local user and are otherwise dropped. Push 59 names no player.
TEST_F(ZqLobbyEconomyPushTest, EachPushReachesItsModuleAndAForeignPlayersChangesNothing) {
  const qvAccountId local(LOCAL, "steam");
  const qvAccountId foreign(5, "steam");
  // The returned writer keeps its own copy of the account, so it does not depend on the reference
  // it was made from.
  const auto account = [](const qvAccountId& a) { return [a](qvByteBuffer& b) { a.serialize(b); }; };
  struct Case {
    const char* name;
    uint32_t type;
    Writer payload;
    std::vector<std::string> calls;
  } const cases[] = {
      {"48 granted items, by player id", 48,
       [&](qvByteBuffer& b) {
         // After the context come the value 8 and the count 2, then two ids, which gives "granted
         // 5 8 2 11 12". The comma operator keeps the writes in order from left to right.
         account(foreign)(b), b.writeString("ctx", 16), b.writeUInt32(8), b.writeUInt32(2);
         b.writeUInt32(11), b.writeUInt32(12);
       },
       {"granted 5 8 2 11 12"}},
      {"49 an item list for the local player", 49,
       [&](qvByteBuffer& b) {
         account(local)(b), b.writeString("ctx", 16), b.writeUInt32(2), WriteItem(b, 501, 3), WriteItem(b, 502, 1);
       },
       {"list 0 2 501x3 502x1"}},
      {"49 for a player with no local user", 49,
       [&](qvByteBuffer& b) { account(foreign)(b), b.writeString("ctx", 16), b.writeUInt32(1), WriteItem(b, 501, 3); },
       {}},
      {"52 records for the local player", 52,
       [&](qvByteBuffer& b) { account(local)(b), b.writeUInt32(1), b.writeUChar8(4), b.writeUInt32(900); },
       {"records 0 1 4=900"}},
      {"52 for a foreign player", 52,
       [&](qvByteBuffer& b) { account(foreign)(b), b.writeUInt32(1), b.writeUChar8(4), b.writeUInt32(900); }, {}},
      {"51 an inventory event, by player id", 51,
       [&](qvByteBuffer& b) {
         // The value is 3 and the count is 1, followed by one item; the foreign id 5 is passed on
         // as it is.
         account(foreign)(b), b.writeString("ctx", 16), b.writeUInt32(3), b.writeUInt32(1), WriteItem(b, 77, 1);
       },
       {"event 5 3 1 77"}},
      {"57 each action for the local player", 57,
       [&](qvByteBuffer& b) {
         // The last number is the count of action documents that follow. Two documents give two
         // hook calls, in the order they were written.
         b.writeUChar8(1), account(local)(b), b.writeString("ctx", 16), b.writeInt32(1), b.writeUInt32(2);
         qvCommerceJsonAction("{\"Action\":\"ReportCurrency\"}").serialize(b);
         qvCommerceJsonAction("{}").serialize(b);
       },
       {"action 0 ctx {\"Action\":\"ReportCurrency\"}", "action 0 ctx {}"}},
      {"57 for a foreign player", 57,
       [&](qvByteBuffer& b) {
         // The same layout as above with one document, so only the foreign account can be the
         // reason that nothing is called.
         b.writeUChar8(1), account(foreign)(b), b.writeString("ctx", 16), b.writeInt32(1), b.writeUInt32(1);
         qvCommerceJsonAction("{}").serialize(b);
       },
       {}},
      {"59 a changed file's halves", 59,
       [](qvByteBuffer& b) {
         // The version travels as one word and is split in two: 0x00030004 gives 3 for the upper
         // half and 4 for the lower.
         b.writeString("r1", 16), b.writeString("mp_tu1", 16), b.writeUInt32(0x00030004), b.writeBool(false);
       },
       {"file mp_tu1 3 4"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Deliver(c.type, c.payload), c.calls) << c.name;
}

}  // namespace
