// A hosted private match answers the quality-of-service probes of its session, as a searching
// or joining machine sends them: the test reads the session from the host's platform lobby, as
// a member does, and probes the address it names.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "online/peer/qv_qos.h"
#include "online/platform/live_match_attributes.h"
#include "online/platform/qz_steam_raw_link.h"
#include "online/platform/zq_memory.h"
#include "support/engine_online_services.h"
#include "support/engine_process.h"
#include "support/platform_lobby_data.h"

namespace {

using q7test::EngineProcess;
using q7test::OutputHas;

constexpr int kPatienceMs = 60000;
using q7test::LobbyValue;
constexpr uint64_t kFirstLobbyId = q7test::kFirstPlatformLobbyId;

class EngineQosAnswerTest : public q7test::EngineOnlineServicesTest {
 protected:
  void SetUp() override {
    q7test::EngineOnlineServicesTest::SetUp();
    ASSERT_NE(stun.port(), 0);
    ASSERT_EQ(lobby.Control("{\"cmd\": \"documents\", \"set\": {\"mp_tu1\": {}, \"mm_tu1\": {}, \"qos_tu1\": {}}}"),
              "{\"ok\": true}");
    ASSERT_EQ(lobby.Control("{\"cmd\": \"title_files\", \"set\": {}}"), "{\"ok\": true}");
  }
  // The peer network learns its public address (loopback) from the project's STUN server, so the
  // lobby names an address the test can reach.
  std::vector<std::string> HostArguments() const {
    return OnlineArguments({"+set", "net_stunServer0", "127.0.0.1", "+set", "net_upnp", "0", "+set", "net_stunPort",
                            std::to_string(stun.port()), "+set", "ui_mapname", "mp_testmap", "+set", "ui_gametype",
                            "dm", "+unattended"});
  }
  q7test::TestService stun{"probe_server.py"};
};

// One probe request of the session id from a socket of the test; the reply, or none within the
// patience.
bool Probe(const qvSocketAddress& host, uint32_t sessionId, qvQoSProbeReply* reply) {
  qvUDPSocket searcher;
  if (!searcher.createIPv4(false, false) || searcher.bind(qvSocketAddress("127.0.0.1:0")) != QV_SOCK_OK) return false;
  qvQoSProbeRequest request;
  request.timestamp = 0x0102030405060708ull;
  request.probeId = 77;
  request.sessionId = sessionId;
  request.wantsData = 1;
  uint8_t bytes[QV_QOS_MAX_REPLY_SIZE];
  request.serialize(bytes, sizeof(bytes));
  // Sent again every half second while unanswered: the host reads its socket once a frame.
  int polls = 0;
  return q7test::WaitUntil(
      [&] {
        if (polls++ % 25 == 0) searcher.sendTo(host, bytes, QV_QOS_REQUEST_SIZE);
        qvSocketAddress from;
        uint8_t in[QV_QOS_MAX_REPLY_SIZE];
        const int n = searcher.receiveFrom(from, in, sizeof(in));
        return n > 0 && from == host && reply->deserialize(in, static_cast<uint32_t>(n));
      },
      10000, 20);
}

TEST_F(EngineQosAnswerTest, AHostedMatchAnswersProbesOfItsSessionWithItsAttributes) {
  EngineProcess host("qos_host", HostArguments(), q7test::EngineStdout::kFile);
  ASSERT_TRUE(host.Started());
  ASSERT_TRUE(OutputHas(host, "online: lobby connected", kPatienceMs)) << host.Stderr();
  // The online menu's mark of an online game, which the host's platform lobby needs to stay.
  host.Send("set 0xF19B6082 1");
  ASSERT_TRUE(q7test::StartPrivateMatch(host, "Tester connected")) << host.Stdout() << host.Stderr();

  // The host's session as its platform lobby tells a member.
  q7test::RawLink member(platform.port());
  ASSERT_TRUE(member.ok());
  member.Send("{\"type\":\"logon\"}");
  ASSERT_NE(member.WaitFor("\"logon\""), "");
  member.Send("{\"type\":\"lobby_join\",\"call\":\"1\",\"lobbyId\":\"" + std::to_string(kFirstLobbyId) + "\"}");
  const std::string data = member.WaitFor("zq_sec_kid");
  const std::string keyId = LobbyValue(data, "zq_sec_kid");
  const std::string address = LobbyValue(data, "zq_serialized_addr");
  ASSERT_EQ(keyId.size(), 16u) << data;
  ASSERT_EQ(address.size(), 2u * QV_PEER_ADDRESS_SIZE) << data;
  // The low word of the key id is the session id probes name.
  const uint32_t sessionId = static_cast<uint32_t>(std::stoul(keyId.substr(8), nullptr, 16));
  uint8_t bytes[QV_PEER_ADDRESS_SIZE];
  for (uint32_t i = 0; i < QV_PEER_ADDRESS_SIZE; i++) {
    bytes[i] = static_cast<uint8_t>(std::stoul(address.substr(2 * i, 2), nullptr, 16));
  }
  zqMemory_InstallHooks();  // the record's addresses are the middleware's allocations
  qvPeerAddress peer;
  ASSERT_TRUE(peer.deserialize(static_cast<const qvPeerAddress*>(nullptr), bytes, sizeof(bytes)));
  const qvSocketAddress at = peer.getPublicAddress();
  ASSERT_TRUE(at.isValid()) << data;

  qvQoSProbeReply reply;
  ASSERT_TRUE(Probe(at, sessionId, &reply)) << host.Stderr();
  EXPECT_EQ(reply.probeId, 77u);
  EXPECT_EQ(reply.timestamp, 0x0102030405060708ull) << "echoed for the searcher's round trip";
  EXPECT_EQ(reply.accepting, 1);
  ASSERT_EQ(reply.dataLength, MATCH_ATTRIBUTES_BLOCK_SIZE);
  const uint32_t word = reply.data[0] | reply.data[1] << 8 | reply.data[2] << 16 | static_cast<uint32_t>(reply.data[3]) << 24;
  EXPECT_FALSE(word & MATCH_ATTR_MIGRATING) << word;

  EXPECT_EQ(host.Quit(kPatienceMs), 0) << host.Stderr();
}

}  // namespace
