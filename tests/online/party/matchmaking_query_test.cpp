// The lobby's session search through the matchmaking service: the query of each search space,
// the answer's sessions converted into the result list (hosts missing, local or cut short, slot
// counts beyond their range, more than the list holds), and the search carried through the
// session layer to the results matchmaking rates, with the errors the player sees.

#include "online/party/matchmaking_query.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "online/party/matchmaking_skill.h"
#include "online/party/matchmaking_state.h"
#include "online/party/party_data.h"
#include "online/party/party_lobby_members.h"
#include "online/platform/live_session.h"
#include "online/platform/matchmaking_info.h"
#include "online/platform/online_task.h"
#include "online/platform/server_acquire.h"
#include "online/platform/zq_task.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/foundation/qv_byte_buffer.h"
#include "online/services/qv_test_lobby.h"
#include "support/expect_error.h"

namespace {

// A host whose 37-byte form differs by i.
qvReference<qvPeerAddress> Host(int i) {
  const std::string text = "10.0." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1) + ":3074";
  const qvSocketAddress local(text.c_str());
  qvReference<qvPeerAddress> host = new qvPeerAddress();
  EXPECT_TRUE(host->initFromAddresses(&local, 1, 1, qvSocketAddress("81.2.3.4:3074"), 1));
  return host;
}

std::vector<uint8_t> HostBytes(int i) {
  std::vector<uint8_t> bytes(QV_PEER_ADDRESS_SIZE);
  EXPECT_TRUE(Host(i)->serialize(bytes.data(), QV_PEER_ADDRESS_SIZE));
  return bytes;
}

struct Listed {
  int host;  // -1: none
  uint32_t publicTotal, publicUsed, privateTotal, privateUsed, dataCenter;
};

MatchMakingInfo Info(const Listed& l, uint8_t id) {
  MatchMakingInfo m;
  if (l.host >= 0) m.setHostAddress(Host(l.host));
  m.keyId[0] = id;
  m.key[15] = id;
  m.publicSlots = l.publicTotal, m.publicSlotsUsed = l.publicUsed;
  m.privateSlots = l.privateTotal, m.privateSlotsUsed = l.privateUsed;
  m.dataCenterId = l.dataCenter;
  return m;
}

class MatchmakingQueryConvertTest : public q7test::QvMemoryTest {};

TEST_F(MatchmakingQueryConvertTest, OnlySessionsWithAForeignHostAreListedWithTheirOpenSlotsInRange) {
  const std::vector<uint8_t> own = HostBytes(99);
  const struct Case {
    const char* name;
    Listed in;
    bool listed;
    int openPublic, openPrivate, publicUsed, privateUsed;
    uint16_t dataCenter;
  } cases[] = {
      {"an ordinary lobby", {1, 12, 3, 2, 1, 41}, true, 9, 1, 3, 1, 41},
      {"no host address", {-1, 12, 3, 2, 1, 41}, false, 0, 0, 0, 0, 0},
      {"this machine's own session", {99, 12, 3, 2, 1, 41}, false, 0, 0, 0, 0, 0},
      {"more used than there are slots: none open", {2, 4, 6, 0, 3, 0}, true, 0, 0, 6, 3, 0},
      {"counts past eight bits keep their low byte", {3, 310, 300, 0, 0, 0x12345}, true, 10, 0, 44, 0, 0x2345},
      {"open slots past eight bits keep their low byte", {4, 300, 0, 0, 0, 0}, true, 44, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MatchMakingInfo info = Info(c.in, 7);
    PartySessionInfo sessions[MATCHMAKING_MAX_RESULTS] = {};
    MatchmakingResultList list{};
    ASSERT_EQ(Matchmaking_ConvertResults(&info, 1, own.data(), sessions, &list), c.listed ? 1 : 0);
    if (!c.listed) continue;
    const MatchmakingResultEntry& e = list.entries[0];
    ASSERT_EQ(e.session, &sessions[0]);
    EXPECT_EQ(e.session->keyId[0], 7);
    EXPECT_EQ(e.session->key[15], 7);
    EXPECT_EQ(memcmp(e.session->hostInfo, HostBytes(c.in.host).data(), QV_PEER_ADDRESS_SIZE), 0);
    EXPECT_EQ(e.openPublic, c.openPublic);
    EXPECT_EQ(e.openPrivate, c.openPrivate);
    EXPECT_EQ(e.publicUsed, c.publicUsed);
    EXPECT_EQ(e.privateUsed, c.privateUsed);
    EXPECT_EQ(e.dataCenterId, c.dataCenter);
  }
}

TEST_F(MatchmakingQueryConvertTest, TheListKeepsTheAnswersOrderAndStopsAtItsSize) {
  std::vector<MatchMakingInfo> infos;
  for (int i = 0; i < MATCHMAKING_MAX_RESULTS + 10; i++)
    infos.push_back(Info({i % 7 == 3 ? -1 : i, 8, 1, 0, 0, 0}, static_cast<uint8_t>(i)));
  PartySessionInfo sessions[MATCHMAKING_MAX_RESULTS] = {};
  MatchmakingResultList list{};
  ASSERT_EQ(Matchmaking_ConvertResults(infos.data(), static_cast<int>(infos.size()), nullptr, sessions, &list),
            MATCHMAKING_MAX_RESULTS);
  int expected = 0;
  for (int i = 0; i < MATCHMAKING_MAX_RESULTS; i++, expected++) {
    if (expected % 7 == 3) expected++;
    EXPECT_EQ(list.entries[i].session->keyId[0], expected) << i;
  }
}

TEST_F(MatchmakingQueryConvertTest, AnUnsetSessionInfoHoldsOnesInItsKeyIdAndKey) {
  PartySessionInfo info{};
  memset(info.hostInfo, 0x5A, sizeof(info.hostInfo));
  Matchmaking_InitSessionInfo(&info);
  for (uint8_t b : info.keyId) EXPECT_EQ(b, 0x01);
  for (uint8_t b : info.key) EXPECT_EQ(b, 0x01);
  EXPECT_EQ(info.hostInfo[0], 0x5A) << "the host stays";
}

// The script's answer to "IsInDedicatedServerSpace".
bool s_dedicatedSpace = false;
bool ScriptBool(const char* name) { return !strcmp(name, "IsInDedicatedServerSpace") && s_dedicatedSpace; }

class MatchmakingQueryLobbyTest : public q7test::QvLoggedInLobbyTest {
 protected:
  void SetUp() override {
    QvLoggedInLobbyTest::SetUp();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    if (!Dvar_FindByHash(Dvar_HashName("mm_skill_tier_queries")))
      Dvar_RegisterInt(Dvar_HashName("mm_skill_tier_queries"), "mm_skill_tier_queries", 0, 0, 1, 0);
    Dvar_SetIntByHash(Dvar_HashName("mm_skill_tier_queries"), "mm_skill_tier_queries", 0);
    s_dedicatedSpace = false;
    Matchmaking_SetHooks({nullptr, ScriptBool, nullptr, nullptr, nullptr});
    Session_Init();
    Session_ResetAll();
    Matchmaking_ResetForTest();
    zqLobbyService_SetForTest(&service);
    PartyData* lobby = Party_GetLobbyParty();
    memset(lobby, 0, sizeof(PartyData));
    lobby->inUse = lobby->running = lobby->hosting = 1;
    lobby->members[0].status = PARTY_STATUS_PRESENT;
  }
  void TearDown() override {
    for (OnlineTask& task : Session_GetTaskSet()->tasks) TaskManager_ReleaseTask(&task);
    Session_ResetAll();
    Matchmaking_SetHooks({});
    zqLobbyService_SetForTest(nullptr);
    memset(Party_GetLobbyParty(), 0, sizeof(PartyData));
    QvLoggedInLobbyTest::TearDown();
  }
  // count sessions with hosts first.., each with slots open, of the playlist.
  static void WriteSessions(qvByteBuffer& b, int count, int first = 0, int32_t playlist = 1, bool hosted = true) {
    for (int i = first; i < first + count; i++) {
      const std::vector<uint8_t> host = HostBytes(i);
      const uint8_t id[8] = {static_cast<uint8_t>(i), 0, 0, 0, 0, 0, 0, 1};
      const uint8_t key[16] = {static_cast<uint8_t>(i)};
      const uint8_t none[16] = {};
      b.writeBlob(host.data(), hosted ? QV_PEER_ADDRESS_SIZE : 0), b.writeBlob(id, 8);
      b.writeUInt32(1), b.writeUInt32(12), b.writeUInt32(2);
      for (int32_t v : {playlist, 1, 5, 0, 10, 1000}) b.writeInt32(v);
      b.writeUInt32(21333), b.writeUInt32(0), b.writeFloat32(0), b.writeFloat32(0);
      b.writeInt32(0), b.writeInt32(0), b.writeBlob(key, 16), b.writeBlob(none, 16);
      b.writeUInt32(0), b.writeUInt32(0), b.writeUInt32(0), b.writeInt32(2);
    }
  }
  // Polls the session tasks until none is left; the text of a raised error, "" for none.
  std::string PollUntilIdle() {
    std::string raised;
    EXPECT_TRUE(PumpUntil([&] {
      try {
        ComErrorJumpPoint point;
        Session_PollTasks();
      } catch (const ComErrorJump&) {
        raised = Com_GetErrorText();
        Com_ResetErrorState();
      }
      return !Session_HasAnyTask();
    }));
    return raised;
  }
  // Starts the lobby's search and polls the session tasks until it is over.
  void Search() {
    ASSERT_TRUE(Session_StartMatchmakingSearch(0, 1, 1000, 0));
    EXPECT_EQ(PollUntilIdle(), "");
  }
  std::string Arrived() { return lobby.Control(R"({"cmd": "arrived"})"); }
};

TEST_F(MatchmakingQueryLobbyTest, TheAnswersSessionsBecomeTheLobbysSearchResults) {
  const struct Case {
    int answered;  // sessions in the answer
    int listed;
  } cases[] = {{0, 0}, {1, 1}, {50, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answered);
    Matchmaking_ClearSearch();
    Answer({{static_cast<uint32_t>(c.answered), [&](qvByteBuffer& b) { WriteSessions(b, c.answered); }}});
    Search();
    EXPECT_EQ(Matchmaking_GetSessionSearchEndReason(), nullptr) << "results delivered";
    ASSERT_EQ(Matchmaking_GetResultCount(), c.listed);
    if (c.listed) {
      const MatchmakingSearchRecord* last = Matchmaking_GetRecord(c.listed - 1);
      EXPECT_EQ(last->session.keyId[0], c.listed - 1);
      EXPECT_EQ(last->session.key[0], c.listed - 1);
      EXPECT_EQ(last->publicTotal, 12u);
      EXPECT_EQ(last->publicUsed, 2u);
    }
  }
}

TEST_F(MatchmakingQueryLobbyTest, TheSameSessionTwiceIsListedOnce) {
  Answer({{2, [&](qvByteBuffer& b) { WriteSessions(b, 1), WriteSessions(b, 1); }}});
  Search();
  EXPECT_EQ(Matchmaking_GetResultCount(), 1);
}

// A failed search lists nothing; too many tasks and a lost lobby connection are told.
TEST_F(MatchmakingQueryLobbyTest, AFailedSearchListsNothingAndTellsTheErrorsThePlayerMustSee) {
  const struct Case {
    const char* name;
    std::string script;
    const char* raised;  // null: nothing
  } cases[] = {
      {"too many tasks", R"({"code": 1})", "XBOXLIVE_TOOMANYTASKS"},
      {"the lobby connection failed", R"({"code": 2101})", "XBOXLIVE_LOBBY_CONNECTION_ERR"},
      {"another code is quiet", R"({"code": 101})", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script(c.script);
    ASSERT_TRUE(Session_StartMatchmakingSearch(0, 1, 1000, 0));
    const std::string raised = PollUntilIdle();
    if (c.raised)
      EXPECT_NE(raised.find(c.raised), std::string::npos) << raised;
    else
      EXPECT_EQ(raised, "");
    EXPECT_STREQ(Matchmaking_GetSessionSearchEndReason(), "");
    EXPECT_EQ(Matchmaking_GetResultCount(), 0);
  }
}

// An answer whose second session is cut short fails the search: nothing is listed from it.
TEST_F(MatchmakingQueryLobbyTest, AnAnswerCutShortListsNothing) {
  qvByteBuffer whole(1u << 16, true);
  WriteSessions(whole, 2);
  const std::string hex = q7test::QvHex(whole);
  Script(R"({"code": 0, "count": 2, "results": ")" + hex.substr(0, hex.size() - 20) + R"("})");
  Search();
  EXPECT_STREQ(Matchmaking_GetSessionSearchEndReason(), "");
  EXPECT_EQ(Matchmaking_GetResultCount(), 0);
}

// Cancelled while its answer is on the way, the search lists nothing when the answer comes.
TEST_F(MatchmakingQueryLobbyTest, ACancelledSearchListsNothingOfItsLateAnswer) {
  qvByteBuffer b(1u << 16, true);
  WriteSessions(b, 3);
  Script(R"({"code": 0, "count": 3, "delay": 0.2, "results": ")" + q7test::QvHex(b) + R"("})");
  ASSERT_TRUE(Session_StartMatchmakingSearch(0, 1, 1000, 0));
  Matchmaking_CancelLobbySearch();
  EXPECT_FALSE(Session_HasAnyTask());
  // A later search is answered after the late one: only its own session is listed.
  Answer({{1, [&](qvByteBuffer& one) { WriteSessions(one, 1, 7); }}});
  Search();
  ASSERT_EQ(Matchmaking_GetResultCount(), 1);
  EXPECT_EQ(Matchmaking_GetRecord(0)->session.keyId[0], 7);
}

// Results that come while the lobby no longer hosts and runs are refused with error 5.
TEST_F(MatchmakingQueryLobbyTest, ResultsForALobbyThatStoppedAreRefused) {
  Answer({{1, [&](qvByteBuffer& b) { WriteSessions(b, 1); }}});
  ASSERT_TRUE(Session_StartMatchmakingSearch(0, 1, 1000, 0));
  Party_GetLobbyParty()->hosting = 0;
  EXPECT_NE(PollUntilIdle().find("LOBBY_CONNECTION_ERR"), std::string::npos);
  EXPECT_EQ(Matchmaking_GetResultCount(), 0);
}

// The server allocation asks for servers in the given data centres and keeps those with a host
// and a usable playlist; acquisition reads each as its key id, host address and session key.
TEST_F(MatchmakingQueryLobbyTest, AServerSearchSendsItsDataCentresAndKeepsTheUsableServers) {
  Answer({{4, [&](qvByteBuffer& b) {
             WriteSessions(b, 1, 20);
             WriteSessions(b, 1, 21, 1, false);
             WriteSessions(b, 1, 22, MATCHMAKING_SERVER_PLAYLIST_UNUSABLE);
             WriteSessions(b, 1, 23);
           }}});
  OnlineTask slot{};
  slot.active = 1;
  const uint16_t centres[] = {11, 12, 13};
  Matchmaking_FindServerToAllocate(&slot, 9000, 0x1234, centres, 3);
  ASSERT_NE(slot.remoteTask, nullptr);
  MatchmakingResultList list{};
  ASSERT_TRUE(PumpUntil([&] { return Matchmaking_PollFindServerToAllocate(&slot, &list) != ONLINE_TASK_IN_PROGRESS; }));
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.entries[0].session->keyId[0], 20);
  EXPECT_EQ(list.entries[1].session->keyId[0], 23);
  // The request after the service's name: query id, at most 20, then the block.
  qvByteBuffer block(256, true);
  block.writeUInt32(3), block.writeUInt32(20), block.writeInt32(9000), block.writeInt32(0x1234), block.writeInt32(0);
  block.writeArrayStart(QV_TYPE_UINT32, 3, 4);
  for (uint32_t c : {11u, 12u, 13u}) block.writeUInt32(c);
  block.writeArrayEnd();
  const std::string arrived = Arrived();
  EXPECT_NE(arrived.find("\"8a0305"), std::string::npos) << "task 5";
  EXPECT_NE(arrived.find(q7test::QvHex(block)), std::string::npos) << arrived;
  // Read for acquisition: each entry's host block is the server's session record.
  slot.active = 1;
  Answer({{1, [&](qvByteBuffer& b) { WriteSessions(b, 1, 30); }}});
  Matchmaking_FindServerToAllocate(&slot, 9000, 0x1234, centres, 3);
  ASSERT_TRUE(PumpUntil([&] { return zqTask_GetResult(&slot) != ONLINE_TASK_IN_PROGRESS; }));
  ServerListEntry entries[SERVER_ACQUIRE_MAX_SERVERS] = {};
  ASSERT_EQ(Matchmaking_ReadServerList(&slot, entries, SERVER_ACQUIRE_MAX_SERVERS), 1);
  EXPECT_EQ(entries[0].hostInfo[0], 30) << "the key id first";
  EXPECT_EQ(memcmp(entries[0].hostInfo + 8, HostBytes(30).data(), QV_PEER_ADDRESS_SIZE), 0);
  EXPECT_EQ(entries[0].hostInfo[8 + QV_PEER_ADDRESS_SIZE], 30) << "then the session key";
  TaskManager_ReleaseTask(&slot);
}

// The query id of the last search the lobby recorded (-1 none) and the task byte of the last
// request (-1 none), from its "arrived" answer.
std::pair<int, int> LastSearch(const std::string& arrived) {
  const size_t event = arrived.rfind("\"event\": \"search\"");
  const size_t query = event == std::string::npos ? std::string::npos : arrived.rfind("\"query\": ", event);
  const size_t requestsEnd = arrived.find(']');
  const size_t open = arrived.rfind('"', arrived.rfind('"', requestsEnd) - 1);
  const std::string request = arrived.substr(open + 1, 6);
  return {query == std::string::npos ? -1 : std::stoi(arrived.substr(query + 9)),
          request.size() == 6 && request.compare(0, 4, "8a03") == 0 ? std::stoi(request.substr(4), nullptr, 16) : -1};
}

// Each search space sends its query ids: two ids go as task 16, one as task 5. Skill matching
// runs while the skill back-off is enforced.
TEST_F(MatchmakingQueryLobbyTest, EachSearchSpaceSendsItsQuery) {
  const struct Case {
    bool dedicated, tiers, skill;
    int query, task;
  } cases[] = {
      {false, false, false, 7, 16}, {false, false, true, 13, 16}, {false, true, true, 4, 16},
      {true, false, false, 6, 5},   {true, false, true, 12, 5},   {true, true, true, 2, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dedicated ? "dedicated" : "lobbies") + (c.tiers ? ", tiers" : "") +
                 (c.skill ? ", skill" : ""));
    s_dedicatedSpace = c.dedicated;
    Dvar_SetIntByHash(Dvar_HashName("mm_skill_tier_queries"), "mm_skill_tier_queries", c.tiers ? 1 : 0);
    Matchmaking_GetSkillState()->skillBackoff = c.skill ? 0 : MATCHMAKING_SKILL_UNENFORCED;
    ASSERT_EQ(Matchmaking_IsSkillMatchingActive(), c.skill);
    Search();
    const std::pair<int, int> last = LastSearch(Arrived());
    EXPECT_EQ(last.first, c.query);
    EXPECT_EQ(last.second, c.task);
  }
  // The lobbies' plain search: ids 7 and 5, at most 50, then the block from the playlist's record.
  qvByteBuffer head(64, true);
  head.writeUInt32(7), head.writeUInt32(5), head.writeUInt32(50), head.writeInt32(1);
  EXPECT_NE(Arrived().find(q7test::QvHex(head)), std::string::npos) << Arrived();
}

}  // namespace
