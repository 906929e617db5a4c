// Player names for display: the clan and membership tags of lobby and party members, the
// snapshot's client states on a remote server, and agents' names.

#include "client/cl_names.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "client/cl_input_fixture.h"
#include "online/party/party_members.h"

namespace {

class NamesTest : public cltest::ClientInputTest {
 protected:
  void SetUp() override {
    ClientInputTest::SetUp();
    g_clLocal[0].connectionState = CA_DISCONNECTED;  // not on a remote server: the parties answer
  }
  void TearDown() override {
    Party_SetMemberNamesForTest(true, 0, nullptr);
    Party_SetMemberNamesForTest(false, 0, nullptr);
    g_clSnap[0].snap.numClients = g_clSnap[0].snap.numAgents = 0;
    ClientInputTest::TearDown();
  }
  static PartyMemberNames Member(const char* tag, uint8_t type, const char* membership) {
    PartyMemberNames m{};
    strcpy(m.name, "Bob");
    strcpy(m.clanTag, tag);
    m.tagType = type;
    strcpy(m.membershipTag, membership);
    return m;
  }
};

TEST_F(NamesTest, ClanAndMembershipTagsOfPartyMembers) {
  struct Case {
    const char* name;
    bool lobby;
    PartyMemberNames member;
    char reset;
    const char* clan;
    const char* combined;
  };
  const Case cases[] = {
      {"normal tag", true, Member("ABC", 0, ""), '7', "[ABC]", "[ABC]Bob"},
      {"normal tag in the party", false, Member("ABC", 0, ""), '7', "[ABC]", "[ABC]Bob"},
      {"membership type 2", true, Member("", 2, "VIP"), '7', "[^3VIP^7]", "[^3VIP^7]Bob"},
      {"membership type 3, reset 2", false, Member("ABC", 3, "VIP"), '2', "[^1VIP^2]", "[^1VIP^2]Bob"},
      {"lobby membership type 1", true, Member("", 1, "MEM"), '7', "", "[MEM]Bob"},
      {"party membership type 1", false, Member("", 1, "MEM"), '7', "", "Bob"},
      {"type 2 without its text", true, Member("", 2, ""), '7', "", "Bob"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Party_SetMemberNamesForTest(true, 0, nullptr);
    Party_SetMemberNamesForTest(false, 0, nullptr);
    Party_SetMemberNamesForTest(c.lobby, 3, &c.member);
    char name[64], clan[32], combined[64];
    ASSERT_TRUE(CL_GetPlayerNameAndClanTag(0, 3, name, sizeof(name), clan, sizeof(clan), c.reset));
    EXPECT_STREQ(name, "Bob");
    EXPECT_STREQ(clan, c.clan);
    ASSERT_TRUE(CL_GetPlayerNameWithClanTag(0, 3, combined, sizeof(combined), c.reset));
    EXPECT_STREQ(combined, c.combined);
  }
  // The default reset colour is '7'.
  char combined[64];
  const PartyMemberNames vip = Member("", 2, "VIP");
  Party_SetMemberNamesForTest(true, 3, &vip);
  ASSERT_TRUE(CL_GetPlayerNameWithClanTagDefault(0, 3, combined, sizeof(combined)));
  EXPECT_STREQ(combined, "[^3VIP^7]Bob");
}

TEST_F(NamesTest, UnknownClientsHaveNoName) {
  char name[64] = "x", clan[32] = "y";
  EXPECT_FALSE(CL_GetPlayerNameAndClanTag(0, 3, name, sizeof(name), clan, sizeof(clan), '7'));  // no party
  EXPECT_STREQ(name, "");
  EXPECT_STREQ(clan, "");
  // The lobby party in use but its slot free: the party is not asked.
  const PartyMemberNames bob = Member("", 0, "");
  Party_SetMemberNamesForTest(true, 4, &bob);
  Party_SetMemberNamesForTest(false, 3, &bob);
  EXPECT_FALSE(CL_GetPlayerNameWithClanTag(0, 3, name, sizeof(name), '7'));
  // A short output is cut and terminated.
  char tiny[4];
  const PartyMemberNames tagged = Member("ABC", 0, "");
  Party_SetMemberNamesForTest(true, 3, &tagged);
  ASSERT_TRUE(CL_GetPlayerNameWithClanTag(0, 3, tiny, sizeof(tiny), '7'));
  EXPECT_STREQ(tiny, "[AB");
}

// On a remote server the snapshot's client states answer, found by their client number.
TEST_F(NamesTest, RemoteServersNameTheSnapshotsClients) {
  g_clLocal[0].connectionState = CA_ACTIVE;
  g_clFlags.localServerRunning = 0;
  ClientSnapshotState* st = &g_clSnap[0];
  st->snap.firstClient = CL_MAX_PARSE_CLIENTS - 1;  // the ring wraps
  st->snap.numClients = 2;
  st->parseClients[CL_MAX_PARSE_CLIENTS - 1].clientNum = 4;
  st->parseClients[0].clientNum = 9;
  EXPECT_EQ(CL_FindSnapshotClient(0, 9), &st->parseClients[0]);
  EXPECT_EQ(CL_FindSnapshotClient(0, 5), nullptr);
  char name[32];
  EXPECT_TRUE(CL_GetPlayerNameWithClanTag(0, 4, name, sizeof(name), '7'));
  EXPECT_FALSE(CL_GetPlayerNameWithClanTag(0, 5, name, sizeof(name), '7'));
}

// In the match this process hosts the party's records name the players while a party is in use;
// a match started without one (from the console) has no records: the snapshot names them.
TEST_F(NamesTest, AHostedMatchNamesFromThePartyOrWithoutOneFromTheSnapshot) {
  g_clLocal[0].connectionState = CA_ACTIVE;
  g_clFlags.localServerRunning = 1;
  ClientSnapshotState* st = &g_clSnap[0];
  st->snap.firstClient = 0;
  st->snap.numClients = 1;
  st->parseClients[0].clientNum = 4;
  // The name's bytes begin at this member.
  memcpy(reinterpret_cast<char*>(&st->parseClients[0]) + offsetof(ClientState, csMember48), "Ann", 4);
  char name[32];
  char clan[16];
  ASSERT_TRUE(CL_GetPlayerNameWithClanTag(0, 4, name, sizeof(name), '7'));
  EXPECT_STREQ(name, "Ann");
  ASSERT_TRUE(CL_GetPlayerNameAndClanTag(0, 4, name, sizeof(name), clan, sizeof(clan), '7'));
  EXPECT_STREQ(name, "Ann");
  EXPECT_FALSE(CL_GetPlayerNameWithClanTag(0, 5, name, sizeof(name), '7')) << "not in the snapshot";
  const PartyMemberNames bob = Member("ABC", 0, "");
  Party_SetMemberNamesForTest(false, 4, &bob);
  ASSERT_TRUE(CL_GetPlayerNameWithClanTag(0, 4, name, sizeof(name), '7'));
  EXPECT_STREQ(name, "[ABC]Bob") << "a party in use answers";
  g_clFlags.localServerRunning = 0;
}

TEST_F(NamesTest, AgentsNames) {
  ClientSnapshotState* st = &g_clSnap[0];
  char out[64] = "x";
  st->snap.valid = 0;
  EXPECT_FALSE(CL_GetClientName(0, 100, CL_RELATED_CLIENT_NONE, out, sizeof(out)));
  st->snap.valid = 1;
  EXPECT_FALSE(CL_GetClientName(0, 100, CL_RELATED_CLIENT_NONE, out, sizeof(out)));  // no agents
  st->snap.firstAgent = 0;
  st->snap.numAgents = 1;
  st->parseAgents[0] = {};
  st->parseAgents[0].agentNum = 100;
  EXPECT_FALSE(CL_GetClientName(0, 101, CL_RELATED_CLIENT_NONE, out, sizeof(out)));
  // No name index and nobody related: an empty name, and found.
  strcpy(out, "x");
  EXPECT_TRUE(CL_GetClientName(0, 100, CL_RELATED_CLIENT_NONE, out, sizeof(out)));
  EXPECT_STREQ(out, "");
  // Related to a lobby member: that member's name in brackets.
  const PartyMemberNames bob = Member("ABC", 0, "");
  Party_SetMemberNamesForTest(true, 5, &bob);
  EXPECT_TRUE(CL_GetClientName(0, 100, 5, out, sizeof(out)));
  EXPECT_STREQ(out, "[Bob]");
}

TEST_F(NamesTest, ConnectionInfoForTheConnectingScreens) {
  g_clLocal[0].connectionState = CA_CHALLENGING;
  g_clConn[0].connectPacketCount = 3;
  strcpy(g_clRuntime.serverName, "Remote PC");
  strcpy(g_clConn[0].serverMessage, "Awaiting challenge");
  ClConnectionInfo info;
  CL_GetConnectionInfo(0, &info);
  EXPECT_EQ(info.connectionState, CA_CHALLENGING);
  EXPECT_EQ(info.connectPacketCount, 3);
  EXPECT_STREQ(info.serverName, "Remote PC");
  EXPECT_STREQ(info.serverMessage, "Awaiting challenge");
  char key[32];
  CL_GetKeyDisplayName(0, key, sizeof(key), 'a');
  EXPECT_STREQ(key, "A");
}

}  // namespace
