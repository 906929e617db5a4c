// What the online layer answers about the sessions the two party records hold.

#include <gtest/gtest.h>

#include "core/config/dvar.h"
#include "core/platform/com_frame.h"
#include "online/party/party_data.h"
#include "online/party/party_join.h"
#include "online/party/party_session.h"
#include "online/platform/live_error.h"
#include "online/platform/live_loading.h"
#include "online/platform/live_main.h"
#include "online/platform/live_session.h"
#include "support/party_records_fixture.h"

namespace {

// Holds the two party records for the tests and puts back the two settings they change outside the
// records: the hosting dvar and the online game flag.
class PartySessionQueriesTest : public partytest::PartyRecordsTest {
 protected:
  PartySessionQueriesTest() : PartyRecordsTest("Host", 0x1100000000000001ull) {}
  void SetUp() override {
    PartyRecordsTest::SetUp();
    Dvar_RegisterBool(COM_DVAR_SERVER_RUNNING, "client_hosting", false, 0);
    lobby = Party_GetLobbyParty();
    party = Party_GetPartyRecord();
  }
  // Both settings go back to false before the base class tears down, the reverse of the order in
  // SetUp.
  void TearDown() override {
    Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "client_hosting", false);
    Live_SetOnlineGame(false);
    PartyRecordsTest::TearDown();
  }
  // Borrowed pointers, fetched again for each test and not freed here.
  PartyData* lobby = nullptr;
  PartyData* party = nullptr;
};

// Only two of the sessions lead to a record. The search session, the party join session and null
// give null, so a caller has to check the result.
TEST_F(PartySessionQueriesTest, EachSessionBelongsToTheRecordThatHoldsIt) {
  EXPECT_EQ(Party_FromSession(Session_GetGameSession()), lobby);
  EXPECT_EQ(Party_FromSession(Session_GetPartySession()), party);
  EXPECT_EQ(Party_FromSession(Session_GetSearchSession()), nullptr) << "a search belongs to no party";
  EXPECT_EQ(Party_FromSession(Session_GetPartyJoinSession()), nullptr);
  EXPECT_EQ(Party_FromSession(nullptr), nullptr);
}

// A record counts only when it is in use and its session is active. The game session without the
// lobby counts only in online play. In the last row the party is in use but its session is
// inactive, so the answer falls through to the active online game.
TEST_F(PartySessionQueriesTest, TheCurrentSessionIsTheLobbysThenThePartysThenAnOnlineGames) {
  SessionData* game = Session_GetGameSession();
  SessionData* partySession = Session_GetPartySession();
  const struct Case {
    const char* name;
    bool lobbyInUse, gameActive, partyInUse, partyActive, online;
    SessionData* expected;
  } cases[] = {
      {"nothing held", false, false, false, false, false, nullptr},
      {"an active game outside online play", false, true, false, false, false, nullptr},
      {"an active online game", false, true, false, false, true, game},
      {"the lobby holds the game session offline", true, true, false, false, false, game},
      {"a lobby in use without an active session", true, false, false, false, true, nullptr},
      {"the party holds its session", false, false, true, true, false, partySession},
      {"the lobby comes before the party", true, true, true, true, false, game},
      {"a party whose session is gone", false, true, true, false, true, game},
  };
  // Each row sets all five inputs, so no row depends on the one before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lobby->inUse = c.lobbyInUse;
    game->active = c.gameActive;
    party->inUse = c.partyInUse;
    partySession->active = c.partyActive;
    Live_SetOnlineGame(c.online);
    EXPECT_EQ(Live_GetCurrentSession(), c.expected);
  }
  // This class's TearDown resets only the dvar and the online flag, so the records and sessions
  // are cleared here.
  lobby->inUse = party->inUse = 0;
  game->active = partySession->active = 0;
}

// A running server is enough alone. Otherwise the lobby must be in use, hosting and past map start
// state 0: the fourth row has all three, and the rows around it each lack one.
TEST_F(PartySessionQueriesTest, LobbyHostingNeedsTheLocalServerOrABegunMapStart) {
  const struct Case {
    bool serverRunning, inUse, hosting;
    uint32_t mapStartState;
    bool expected;
  } cases[] = {
      {false, false, false, 0, false}, {true, false, false, 0, true},  {false, true, true, 0, false},
      {false, true, true, 1, true},    {false, true, false, 1, false}, {false, false, true, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "running " << c.serverRunning << " in use " << c.inUse << " hosting "
                                    << c.hosting << " map start " << c.mapStartState);
    Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "client_hosting", c.serverRunning);
    lobby->inUse = c.inUse;
    lobby->hosting = c.hosting;
    lobby->mapStartState = c.mapStartState;
    EXPECT_EQ(Live_IsLobbyHosting(), c.expected);
    EXPECT_EQ(Live_IsLobbyHostingPreMatch(), c.expected) << "no local server runs in this test";
  }
  lobby->inUse = lobby->hosting = lobby->mapStartState = 0;
}

// The closing call also leaves the server unadvertised for later tests.
TEST_F(PartySessionQueriesTest, AdvertisingAServerIsWhatTheQuerySees) {
  EXPECT_FALSE(Live_IsServerAdvertised());
  Live_SetServerAdvertised(0, true, "test");
  EXPECT_TRUE(Live_IsServerAdvertised());
  Live_SetServerAdvertised(0, false, "test");
  EXPECT_FALSE(Live_IsServerAdvertised());
}

// The query is narrower than "not idle": the QoS and accepted states also answer false.
TEST_F(PartySessionQueriesTest, APartyJoinIsInProgressWhileItRequestsOrAwaitsTheReply) {
  PartyJoinRecord* join = PartyJoin_GetRecord();
  const struct Case {
    uint32_t state;
    bool expected;
  } cases[] = {{PARTY_JOIN_IDLE, false},      {PARTY_JOIN_REQUEST, true},  {PARTY_JOIN_WAIT_REPLY, true},
               {PARTY_JOIN_QOS_START, false}, {PARTY_JOIN_ACCEPTED, false}};
  for (const Case& c : cases) {
    PartyJoin_SetState(join, c.state, 1000);
    EXPECT_EQ(Live_IsPartyJoinInProgress(), c.expected) << "state " << c.state;
  }
  PartyJoin_SetState(join, PARTY_JOIN_IDLE, 0);
}

// Members 2, 3 and 6 of the game session; 3 hears 2, 2 hears nobody. The host (slot 0 without a
// lobby in use, else the lobby's host slot) reaches everyone, others only whom they hear.
TEST_F(PartySessionQueriesTest, PeersAreConnectedThroughTheHostOrByWhomTheyHear) {
  SessionData* game = Session_GetGameSession();
  Session_Create(game, 0, 33, 0, 8);
  Session_WaitForCreate(game);
  NetAdr address = {};
  address.type = NA_IP;
  for (int slot : {2, 3, 6}) {
    address.port = static_cast<uint16_t>(5000 + slot);
    ASSERT_TRUE(Session_AddMember(0, game, 0x1100000000000010ull + slot, false, slot, 0, nullptr, address));
  }
  // Bit n of a member's mask stands for slot n, so this lets member 3 hear slot 2.
  ASSERT_TRUE(Session_SetMemberTalkerMask(game, 3, 1u << 2));
  ASSERT_TRUE(Session_SetMemberTalkerMask(game, 2, 0));
  struct Case {
    int hostSlot;  // -1: the lobby not in use
    int a, b, connected;
  };
  // The question has a direction: for a = 2, b = 3 the mask of 3 holds bit 2, while for a = 3, b =
  // 2 the mask of 2 is empty. With the host in slot 6, slot 0 loses its reach. A negative slot is
  // connected to nobody.
  const Case cases[] = {
      {-1, 0, 7, 1}, {-1, 7, 0, 1}, {-1, 2, 3, 1}, {-1, 3, 2, 0}, {-1, 2, 7, 0}, {-1, 6, 3, 0},
      {6, 6, 9, 1},  {6, 3, 6, 1},  {6, 0, 3, 0},  {6, 2, 3, 1},  {-1, -1, 3, 0},
  };
  for (const Case& c : cases) {
    // The last row has host slot -1, so the loop ends with the lobby out of use.
    lobby->inUse = c.hostSlot >= 0;
    lobby->hostSlot = static_cast<int8_t>(c.hostSlot >= 0 ? c.hostSlot : 0);
    EXPECT_EQ(Party_ArePeersConnected(game, c.a, c.b), c.connected) << c.hostSlot << ": " << c.a << " " << c.b;
  }
}

}  // namespace
