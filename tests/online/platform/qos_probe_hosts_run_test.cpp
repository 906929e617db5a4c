// The probe run of a searching machine against two running engines, each hosting a private match
// with its session in its platform lobby, and a third address that never answers: the test reads
// both sessions as a member does and measures all three with the engine's own probe run.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/sys_time.h"
#include "net/net_peer.h"
#include "net/net_socket.h"
#include "net/net_test_peer.h"
#include "online/party/matchmaking_search.h"
#include "online/party/matchmaking_skill.h"
#include "online/party/qos_probe.h"
#include "online/peer/qv_qos.h"
#include "online/platform/online_net.h"
#include "online/platform/qz_steam_raw_link.h"
#include "online/services/foundation/qv_address.h"
#include "support/engine_online_services.h"
#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/party_records_fixture.h"
#include "support/platform_lobby_data.h"

namespace {

using q7test::EngineProcess;
using q7test::OutputHas;

constexpr int kPatienceMs = 60000;
constexpr int kHosts = 2;
using q7test::LobbyValue;
constexpr uint64_t kFirstLobbyId = q7test::kFirstPlatformLobbyId;

void PutLittleWord(uint8_t* to, uint32_t word) {
  for (int b = 0; b < 4; b++) to[b] = static_cast<uint8_t>(word >> (8 * b));
}

// A host's services of its own: the test lobby takes one link at a time, and the platform
// service's first lobby is the host's.
struct HostServices {
  q7test::TestService platform{"platform_service.py"};
  q7test::TestService auth{"auth_server.py"};
  q7test::TestService lobby{"lobby_server.py"};
};

// The searcher is this process: a running peer stack, a hosted lobby whose search results are
// the hosts, and the real clock the hosts' answers arrive on.
class EngineQosProbeHostsTest : public partytest::PartyRecordsTest {
 protected:
  EngineQosProbeHostsTest() : PartyRecordsTest("Searcher", 0x3300000000000019ull) {}
  void SetUp() override {
    NET_GetLocalAddress();
    PartyRecordsTest::SetUp();
    if (NET_GetLocalAddressCount() == 0) GTEST_SKIP() << "no interface address";
    Sys_SetTimeSourceForTest(nullptr, 0);
    QosProbe_RegisterSettings();
    Matchmaking_ResetForTest();
    HostRunningLobby();
    ASSERT_NE(stun.port(), 0);
    for (int i = 0; i < kHosts; i++) {
      services[i] = std::make_unique<HostServices>();
      ASSERT_NE(services[i]->platform.port(), 0);
      ASSERT_NO_FATAL_FAILURE(q7test::ReadyServicesForSignIn(services[i]->auth, services[i]->lobby, 4660 + i));
      ASSERT_EQ(services[i]->lobby.Control(
                    "{\"cmd\": \"documents\", \"set\": {\"mp_tu1\": {}, \"mm_tu1\": {}, \"qos_tu1\": {}}}"),
                "{\"ok\": true}");
      ASSERT_EQ(services[i]->lobby.Control("{\"cmd\": \"title_files\", \"set\": {}}"), "{\"ok\": true}");
    }
  }
  void TearDown() override {
    QosProbe_Stop();
    PartyRecordsTest::TearDown();
  }
  // Each peer network learns its public address (loopback) from the project's STUN server, so
  // its lobby names an address this process can reach.
  std::vector<std::string> HostArguments(int i) const {
    return q7test::OnlineServiceArguments(
        services[i]->platform, services[i]->auth, services[i]->lobby,
        {"+set", "net_stunServer0", "127.0.0.1", "+set", "net_upnp", "0", "+set", "net_stunPort",
         std::to_string(stun.port()), "+set", "ui_mapname", "mp_testmap", "+set", "ui_gametype", "dm", "+unattended"});
  }
  // The host's session as its platform lobby tells a member: key id and address, the address
  // read against this machine's own as the lobby's member reads it.
  ::testing::AssertionResult ReadSession(int i, PartySessionInfo* session) {
    q7test::RawLink member(services[i]->platform.port());
    if (!member.ok()) return ::testing::AssertionFailure() << "no link to the platform service";
    member.Send("{\"type\":\"logon\"}");
    if (member.WaitFor("\"logon\"").empty()) return ::testing::AssertionFailure() << "no logon";
    member.Send("{\"type\":\"lobby_join\",\"call\":\"1\",\"lobbyId\":\"" + std::to_string(kFirstLobbyId) + "\"}");
    const std::string data = member.WaitFor("zq_sec_kid");
    const std::string keyId = LobbyValue(data, "zq_sec_kid");
    const std::string address = LobbyValue(data, "zq_serialized_addr");
    if (keyId.size() != 16 || address.size() != 2u * QV_PEER_ADDRESS_SIZE) {
      return ::testing::AssertionFailure() << "lobby data: " << data;
    }
    *session = PartySessionInfo{};
    // Written high word first.
    PutLittleWord(session->keyId + 4, static_cast<uint32_t>(std::stoul(keyId.substr(0, 8), nullptr, 16)));
    PutLittleWord(session->keyId, static_cast<uint32_t>(std::stoul(keyId.substr(8), nullptr, 16)));
    uint8_t bytes[QV_PEER_ADDRESS_SIZE];
    for (uint32_t b = 0; b < QV_PEER_ADDRESS_SIZE; b++) {
      bytes[b] = static_cast<uint8_t>(std::stoul(address.substr(2 * b, 2), nullptr, 16));
    }
    qvPeerAddress own, host;
    if (!Online_PollNetStack(&own) || !host.deserialize(&own, bytes, sizeof(bytes)) ||
        !host.serialize(session->hostInfo, sizeof(session->hostInfo))) {
      return ::testing::AssertionFailure() << "address " << address;
    }
    return ::testing::AssertionSuccess();
  }
  // One online frame of the searcher: the prober's turn, its socket read, the run's step.
  static void Frame() {
    NET_PeerNetworkFrame();
    qvAddrHandleRef from;
    uint8_t buffer[2048];
    Online_GetConnectionManager()->receive(&from, buffer, sizeof(buffer));
    QosProbe_Frame();
  }

  q7test::TestService stun{"probe_server.py"};
  std::unique_ptr<HostServices> services[kHosts];
};

TEST_F(EngineQosProbeHostsTest, TwoHostedMatchesAreMeasuredAndASilentAddressFails) {
  std::unique_ptr<EngineProcess> hosts[kHosts];
  for (int i = 0; i < kHosts; i++) {
    hosts[i] = std::make_unique<EngineProcess>("qos_probed_host_" + std::to_string(i), HostArguments(i),
                                               q7test::EngineStdout::kFile);
    ASSERT_TRUE(hosts[i]->Started());
  }
  for (auto& host : hosts) {
    ASSERT_TRUE(OutputHas(*host, "online: lobby connected", kPatienceMs)) << host->Stderr();
    // The online menu's mark of an online game, which the host's platform lobby needs to stay.
    host->Send("set 0xF19B6082 1");
    host->Send("xblive_privatematch 1");
    host->Send("xstartprivatematch");
  }
  // Both matches start at once: "go" counts only once the lobby's session is created, so it is
  // asked again of a host not yet in its map.
  bool inMap[kHosts] = {};
  for (int attempt = 0; attempt < 6 && !(inMap[0] && inMap[1]); attempt++) {
    for (int i = 0; i < kHosts; i++) {
      if (!inMap[i]) hosts[i]->Send("xpartygo");
    }
    q7test::WaitUntil(
        [&] {
          bool all = true;
          for (int i = 0; i < kHosts; i++) {
            inMap[i] = inMap[i] || hosts[i]->Stdout().find("Tester connected") != std::string::npos;
            all = all && inMap[i];
          }
          return all;
        },
        10000, 50);
  }
  for (int i = 0; i < kHosts; i++) ASSERT_TRUE(inMap[i]) << hosts[i]->Stdout() << hosts[i]->Stderr();

  // Both hosts, then an address where nothing answers.
  PartySessionInfo sessions[kHosts + 1];
  for (int i = 0; i < kHosts; i++) ASSERT_TRUE(ReadSession(i, &sessions[i])) << hosts[i]->Stderr();
  nettest::UdpPeer silent;
  sessions[kHosts] = PartySessionInfo{};
  sessions[kHosts].keyId[0] = 0x5A;
  std::memcpy(sessions[kHosts].hostInfo, nettest::PeerAddressBytes(nettest::kLocalhost, silent.port).data(),
              PARTY_HOST_INFO_SIZE);

  // A private match publishes no open slots: a searching lobby with its player present is
  // refused by both blocks, though both hosts answered and were measured. A lobby that counts
  // nobody fits any block and keeps each host's answer in its record.
  const struct {
    const char* what;
    bool memberPresent;
    MatchmakingRecordState hostRecord;
  } cases[] = {
      {"a lobby of one", true, MATCHMAKING_RECORD_FAILED},
      {"a lobby counting nobody", false, MATCHMAKING_RECORD_MEASURED},
  };
  for (const auto& c : cases) {
    Matchmaking_ClearSearch();
    Party_GetLobbyParty()->members[0].status = c.memberPresent ? PARTYSTATUS_PRESENT : PARTYSTATUS_EMPTY;
    for (PartySessionInfo& s : sessions) {
      const MatchmakingResultEntry entry = {&s, 0, 5, 1, 3, 2};
      ASSERT_TRUE(Matchmaking_AddResult(&entry)) << c.what;
    }
    ASSERT_TRUE(QosProbe_Start(sessions, kHosts + 1)) << c.what;
    uint32_t firstAnswerMs = 0, lastAnswerMs = 0;
    int answers = 0;
    ASSERT_TRUE(q7test::WaitUntil(
        [&] {
          Frame();
          int now = 0;
          for (int i = 0; i <= kHosts; i++) now += QosProbe_HasResult(i) ? 1 : 0;
          if (now != answers) {
            lastAnswerMs = Sys_GetTimeMs();
            if (answers == 0) firstAnswerMs = lastAnswerMs;
            answers = now;
          }
          return QosProbe_IsIdle();
        },
        20000, 2))
        << c.what << ": the run never ended";
    const uint32_t endMs = Sys_GetTimeMs();
    EXPECT_EQ(answers, kHosts) << c.what;
    EXPECT_GE(endMs - firstAnswerMs, 1000u) << c.what << ": the run waits a second after the first answer";
    EXPECT_GE(endMs - lastAnswerMs, 250u) << c.what << ": and a quarter second after the last";

    const MatchmakingSearchGlobals* mm = Matchmaking_GetSearchGlobals();
    for (int i = 0; i < kHosts; i++) {
      const MatchmakingSearchRecord& r = mm->records[i];
      EXPECT_TRUE(QosProbe_HasResult(i)) << c.what << " host " << i;
      EXPECT_GT(QosProbe_GetLatencyMs(i), 0) << c.what << " host " << i;
      EXPECT_EQ(r.state, c.hostRecord) << c.what << " host " << i;
      if (c.hostRecord == MATCHMAKING_RECORD_MEASURED) {
        EXPECT_NE(r.lobbyPing, 255) << c.what << " host " << i << ": the block's ping byte";
        EXPECT_NE(r.skillRating, 0x7FFFFFFFu) << c.what << " host " << i << ": the distance to the block's skill";
      }
    }
    const MatchmakingSearchRecord& lost = mm->records[kHosts];
    EXPECT_FALSE(QosProbe_HasResult(kHosts)) << c.what;
    EXPECT_EQ(lost.state, MATCHMAKING_RECORD_FAILED) << c.what << ": still waiting when the run ended";
    EXPECT_EQ(lost.lobbyPing, 255) << c.what;
  }

  for (auto& host : hosts) EXPECT_EQ(host->Quit(q7test::kEngineQuitPatienceMs), 0) << host->Stderr();
}

}  // namespace
